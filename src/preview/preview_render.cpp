/*
 * Draws the visible part of a picture by walking the view's pixels and looking up the picture
 * pixel under each, then lays rings around boxes. render_picture turns the transform into tables
 * of column and row indices, and the orientation into one byte offset and two signed steps, so its
 * loops need no case for the orientation. draw_detections takes stored boxes through to_display
 * and box_in_view to the ring helpers, which clip to the image. Both round by pixel centres, which
 * makes rings meet the pixels they frame. render_picture overwrites the whole image, so it has to
 * run first. Pixels are written as QRgb, so the image must have 32 bits per pixel.
 */
#include "preview/preview_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pixels/pixel_classifier.h"

namespace sc {

namespace {

constexpr QRgb kBackground = 0xff3c3c3c;

// The picture column (or row) shown at view position `view` (a pixel centre or a sample inside
// the pixel), or -1 outside the picture.
int picture_index(double origin, double scale, double view, int size) {
    // Rounded down, not cut towards zero: -0.3 must become -1, or column 0 would also show just
    // outside the picture's left edge.
    const double p = std::floor(origin + view / scale);
    // The range is tested while the value is still a double, because converting one that does not
    // fit an int is undefined.
    return p >= 0.0 && p < static_cast<double>(size) ? static_cast<int>(p) : -1;
}

// For each view column (or row) and each of `k` samples across it, the picture index, clamped to
// the picture; the centre sample decides whether the column shows the picture at all (`inside`).
void sample_positions(double origin, double scale, int view_size, int picture_size, int k, std::vector<int>& samples,
                      std::vector<std::uint8_t>& inside) {
    // Laid out flat: sample j of column v is at v * k + j. Needs k and picture_size of at least 1;
    // the early return in render_picture sees to the latter.
    samples.resize(static_cast<std::size_t>(view_size) * static_cast<std::size_t>(k));
    inside.resize(static_cast<std::size_t>(view_size));
    for (int v = 0; v < view_size; ++v) {
        inside[static_cast<std::size_t>(v)] = picture_index(origin, scale, v + 0.5, picture_size) >= 0;
        for (int j = 0; j < k; ++j) {
            // The samples sit at the middles of k equal parts of the view pixel. With k = 2, scale
            // 0.5 and origin 0, view pixel 3 samples 3.25 and 3.75, which are picture pixels 6 and
            // 7. With k = 1 the sample is the centre itself.
            const double p = std::floor(origin + (v + (j + 0.5) / k) / scale);
            // At the picture's edge a centre can lie inside while an outer sample lies beyond.
            // Clamping also gives columns outside the picture an index that can be read, which the
            // mask pass relies on.
            samples[static_cast<std::size_t>(v) * static_cast<std::size_t>(k) + static_cast<std::size_t>(j)] =
                static_cast<int>(std::clamp(p, 0.0, static_cast<double>(picture_size - 1)));
        }
    }
}

QRgb rgb_at(const std::uint8_t* p) { return qRgb(p[0], p[1], p[2]); }

// The frame's pixels, taken once per drawing: scanLine() checks for sharing on every call.
struct Canvas {
    // Borrowed from the image: the pointer holds only while the image lives and keeps its buffer.
    QRgb* bits;
    std::size_t stride;  // pixels per row
    int width;
    int height;

    // bits() detaches a shared image here, once, so later writes do not reach other copies of it.
    explicit Canvas(QImage& image)
        : bits(reinterpret_cast<QRgb*>(image.bits())),
          stride(static_cast<std::size_t>(image.bytesPerLine()) / sizeof(QRgb)),
          width(image.width()),
          height(image.height()) {}
    QRgb* row(int y) const { return bits + static_cast<std::size_t>(y) * stride; }
};

// Fills the half-open rectangle [x0, x1) x [y0, y1), cut to the image, so callers may pass
// coordinates that lie partly or wholly outside.
void fill_span(const Canvas& out, int x0, int y0, int x1, int y1, QRgb colour) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, out.width);
    y1 = std::min(y1, out.height);
    // Clipping can leave x1 below x0, and std::fill must not get a reversed range. Reversed rows
    // need no test, as the loop then does not run.
    if (x1 <= x0) return;
    for (int y = y0; y < y1; ++y) std::fill(out.row(y) + x0, out.row(y) + x1, colour);
}

// A ring `thickness` wide around [l, r) x [t, b), outside it.
void fill_ring(const Canvas& out, int l, int t, int r, int b, int thickness, QRgb colour) {
    // The top and bottom strips take the corners and the sides run only from t to b, so no strip
    // overlaps another. A box of no width still gets a mark: with l == r and thickness 1 the top
    // strip is two pixels wide.
    fill_span(out, l - thickness, t - thickness, r + thickness, t, colour);
    fill_span(out, l - thickness, b, r + thickness, b + thickness, colour);
    fill_span(out, l - thickness, t, l, b, colour);
    fill_span(out, r, t, r + thickness, b, colour);
}

// Mixes one quarter of what is there with three quarters of the colour, so the picture shows
// through a little: 100 under 255 gives (100 + 765) / 4 = 216.
void blend_pixel(const Canvas& out, int x, int y, QRgb colour) {
    if (x < 0 || y < 0 || x >= out.width || y >= out.height) return;
    QRgb* p = out.row(y) + x;
    *p = qRgb((qRed(*p) + 3 * qRed(colour)) / 4, (qGreen(*p) + 3 * qGreen(colour)) / 4,
              (qBlue(*p) + 3 * qBlue(colour)) / 4);
}

// A one-pixel dashed ring just outside [l, r) x [t, b), walked only where it is in the view.
void dashed_ring(const Canvas& out, int l, int t, int r, int b, QRgb colour) {
    // Three pixels on, three off. The callers count from the ring's own corner, not from the
    // view's edge, so the dashes move with the box when the view is panned, and i is never
    // negative.
    const auto dash = [](int i) { return (i / 3) % 2 == 0; };
    const int x_from = std::max(l - 1, 0), x_to = std::min(r, out.width - 1);
    for (int x = x_from; x <= x_to; ++x) {
        if (!dash(x - l + 1)) continue;
        blend_pixel(out, x, t - 1, colour);
        blend_pixel(out, x, b, colour);
    }
    // The rows t - 1 and b, corners included, are done above. Leaving them out here keeps a pixel
    // from being blended twice and coming out stronger.
    const int y_from = std::max(t, 0), y_to = std::min(b - 1, out.height - 1);
    for (int y = y_from; y <= y_to; ++y) {
        if (!dash(y - t)) continue;
        blend_pixel(out, l - 1, y, colour);
        blend_pixel(out, r, y, colour);
    }
}

// `margin` is how far the ring reaches beyond the box. The test is a shortcut and slightly
// generous: a ring that just touches the view's edge from outside passes and is clipped while
// drawing.
bool ring_outside_view(const Canvas& out, const ViewSpan& s, int margin) {
    return s.right + margin < 0 || s.bottom + margin < 0 || s.left - margin > out.width || s.top - margin > out.height;
}

}  // namespace

// An orientation outside 1 to 8 becomes 1, which the switches below handle in their default branch
// as no turn.
DisplayOrientation::DisplayOrientation(int orientation_, int width_, int height_)
    : orientation(orientation_ >= 1 && orientation_ <= 8 ? orientation_ : 1), width(width_), height(height_) {}

// w and h are the stored sides, also where the turn swaps them. For a stored picture of 4 x 3 and
// orientation 6, pixel (0, 0) goes to (3 - 1 - 0, 0) = (2, 0), the top right corner of the shown 3
// x 4 picture.
QPoint DisplayOrientation::to_display(QPoint p) const {
    const int x = p.x(), y = p.y(), w = width, h = height;
    switch (orientation) {
        case 2: return {w - 1 - x, y};
        case 3: return {w - 1 - x, h - 1 - y};
        case 4: return {x, h - 1 - y};
        case 5: return {y, x};
        case 6: return {h - 1 - y, x};
        case 7: return {h - 1 - y, w - 1 - x};
        case 8: return {y, w - 1 - x};
        default: return p;
    }
}

// The inverse of to_display, and the two must change together. Orientations 2 to 5 undo themselves
// and have the same formulas in both; 6 to 8 do not. In the 4 x 3 example, shown (2, 0) under
// orientation 6 gives (0, 3 - 1 - 2) = (0, 0).
QPoint DisplayOrientation::to_stored(QPoint p) const {
    const int x = p.x(), y = p.y(), w = width, h = height;
    switch (orientation) {
        case 2: return {w - 1 - x, y};
        case 3: return {w - 1 - x, h - 1 - y};
        case 4: return {x, h - 1 - y};
        case 5: return {y, x};
        case 6: return {y, h - 1 - x};
        case 7: return {w - 1 - y, h - 1 - x};
        case 8: return {w - 1 - y, x};
        default: return p;
    }
}

QRect box_between(QPoint a, QPoint b) {
    // QRect built from two points takes both as inclusive corners, so equal points give a box of
    // one pixel.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// A turn can make the top left corner any of the four, so the turned corners are put in order
// again. In a 10 x 10 picture under orientation 3, (1, 1)-(2, 3) becomes (8, 8) and (7, 6), hence
// the box (7, 6)-(8, 8).
QRect DisplayOrientation::to_display(const QRect& stored) const {
    return box_between(to_display(stored.topLeft()), to_display(stored.bottomRight()));
}

QRect DisplayOrientation::to_stored(const QRect& shown) const {
    return box_between(to_stored(shown.topLeft()), to_stored(shown.bottomRight()));
}

Rgb median_colour(const RgbImage& image, int x, int y, int size) {
    // A size below 1 counts as 1, and an even size reaches as far as the next odd one: 4 gives
    // half = 2, a 5 x 5 square.
    const int half = std::max(size, 1) / 2;
    const int x0 = std::max(x - half, 0), x1 = std::min(x + half, image.width - 1);
    const int y0 = std::max(y - half, 0), y1 = std::min(y + half, image.height - 1);
    std::vector<std::uint8_t> channel[3];
    for (int yy = y0; yy <= y1; ++yy) {
        for (int xx = x0; xx <= x1; ++xx) {
            const std::uint8_t* p = image.at(xx, yy);
            for (int c = 0; c < 3; ++c) channel[c].push_back(p[c]);
        }
    }
    int median[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        std::vector<std::uint8_t>& values = channel[c];
        // Nothing is gathered when the square lies wholly outside the picture; the middle element
        // must not be read then.
        if (values.empty()) return Rgb{};
        // With an even count this is the upper of the two middle values: a 3 x 3 square cut to 4
        // pixels at a corner takes the third smallest. As the channels are sorted apart, the
        // result may be a colour no single pixel has.
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        median[c] = *middle;
    }
    return Rgb{median[0], median[1], median[2]};
}

ViewSpan box_in_view(const ViewTransform& t, int min_x, int min_y, int max_x, int max_y) {
    // The first view pixel whose centre is at or past v. With scale 2.5 and origin 0, picture
    // column 1 runs from 2.5 to 5.0, giving 2 and 5: view columns 2, 3 and 4. The far edge is
    // taken from max + 1, so neighbouring boxes share an edge without gap or overlap.
    const auto first = [](double v) { return static_cast<int>(std::ceil(v - 0.5)); };
    return ViewSpan{first(t.view_x(min_x)), first(t.view_y(min_y)), first(t.view_x(max_x + 1.0)),
                    first(t.view_y(max_y + 1.0))};
}

QColor outline_colour(ColorClass color) {
    switch (color) {
        case ColorClass::Gray: return QColor(20, 90, 255);
        case ColorClass::Red: return QColor(0, 210, 170);
        case ColorClass::Pink: return QColor(255, 130, 0);
        case ColorClass::Unmatched: break;
    }
    return QColor(255, 255, 255);
}

// Expects tightly packed RGB bytes, three to a pixel, and a scale above zero. Averaging starts
// only at scale 0.5 or below: at 0.7, 1 / 0.7 is cut to 1 and one sample is taken.
void render_picture(const RgbImage& image, const ViewTransform& t, bool mask, const AnalysisParams& params,
                    QImage& out) {
    const int width = out.width(), height = out.height();
    if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) {
        out.fill(kBackground);
        return;
    }
    const DisplayOrientation turn(image);
    // Zoomed out, a view pixel averages a few samples across the picture pixels it covers, so that
    // thin lines do not vanish; the mask shows classes, which do not average.
    const int k = mask || t.scale >= 1.0 ? 1 : std::clamp(static_cast<int>(1.0 / t.scale), 1, 2);
    // Kept between calls so that redrawing does not allocate anew, and per thread so that two
    // drawings do not share them. What they hold is stale until refilled below.
    thread_local std::vector<int> xs, ys;
    thread_local std::vector<std::uint8_t> x_inside, y_inside, row_rgb, row_classes;
    sample_positions(t.origin_x, t.scale, width, turn.display_width(), k, xs, x_inside);
    sample_positions(t.origin_y, t.scale, height, turn.display_height(), k, ys, y_inside);
    // The stored pixel of shown pixel (x, y) is at origin + x * step_x + y * step_y bytes: each
    // orientation walks the stored rows and columns forwards or backwards, one for the other.
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(image.width) * 3;
    // Signed, because some orientations step backwards through the bytes.
    const std::ptrdiff_t last_row = static_cast<std::ptrdiff_t>(image.height - 1) * row;
    const std::ptrdiff_t last_column = static_cast<std::ptrdiff_t>(image.width - 1) * 3;
    std::ptrdiff_t origin = 0, step_x = 3, step_y = row;
    switch (turn.orientation) {
        case 2: origin = last_column, step_x = -3, step_y = row; break;
        case 3: origin = last_row + last_column, step_x = -3, step_y = -row; break;
        case 4: origin = last_row, step_x = 3, step_y = -row; break;
        case 5: origin = 0, step_x = row, step_y = 3; break;
        // For a stored 4 x 3 picture, row = 12 and the origin is 24. Shown pixel (2, 0) is at 24 -
        // 2 * 12 = 0, stored pixel (0, 0), as in to_stored. The cases here must agree with that
        // method.
        case 6: origin = last_row, step_x = -row, step_y = 3; break;
        case 7: origin = last_row + last_column, step_x = -row, step_y = -3; break;
        case 8: origin = last_column, step_x = row, step_y = -3; break;
        default: break;
    }
    const std::uint8_t* pixels = image.pixels.data() + origin;
    const std::size_t uk = static_cast<std::size_t>(k);

    const PixelClassifier classifier(params.t_gray, params.t_red, params.t_pink, params.color_tol);
    // Indexed by the classifier's class byte. Entry 0 is a filler, since unmatched pixels are
    // dimmed instead of tinted.
    QRgb tints[4] = {0, outline_colour(ColorClass::Gray).rgb(), outline_colour(ColorClass::Red).rgb(),
                     outline_colour(ColorClass::Pink).rgb()};
    if (mask) {
        row_rgb.resize(static_cast<std::size_t>(width) * 3);
        row_classes.resize(static_cast<std::size_t>(width));
    }

    for (int vy = 0; vy < height; ++vy) {
        auto* out_row = reinterpret_cast<QRgb*>(out.scanLine(vy));
        if (!y_inside[static_cast<std::size_t>(vy)]) {
            std::fill(out_row, out_row + width, kBackground);
            continue;
        }
        const std::size_t yk = static_cast<std::size_t>(vy) * uk;
        if (k == 1) {
            const std::uint8_t* src = pixels + ys[yk] * step_y;
            if (!mask) {
                for (int vx = 0; vx < width; ++vx) {
                    out_row[vx] = x_inside[static_cast<std::size_t>(vx)]
                                      ? rgb_at(src + xs[static_cast<std::size_t>(vx)] * step_x)
                                      : kBackground;
                }
                continue;
            }
            // Copies columns outside the picture too, so the classifier gets one unbroken row;
            // they are painted over with the background afterwards.
            for (int vx = 0; vx < width; ++vx) {
                const std::uint8_t* p = src + xs[static_cast<std::size_t>(vx)] * step_x;
                std::copy(p, p + 3, row_rgb.data() + static_cast<std::size_t>(vx) * 3);
            }
            classifier.classify(row_rgb.data(), static_cast<std::size_t>(width), row_classes.data());
            for (int vx = 0; vx < width; ++vx) {
                const std::size_t ux = static_cast<std::size_t>(vx);
                if (!x_inside[ux]) {
                    out_row[vx] = kBackground;
                    continue;
                }
                const std::uint8_t* p = row_rgb.data() + ux * 3;
                const std::uint8_t cls = row_classes[ux];
                if (cls == 0) {
                    out_row[vx] = qRgb(p[0] / 4, p[1] / 4, p[2] / 4);
                } else {
                    const QRgb tint = tints[cls];
                    // The tint takes three quarters and the dimmed picture one, lifted by 16. The
                    // largest result is (63 + 765) / 4 + 16 = 223, so no channel can pass 255 and
                    // wrap.
                    out_row[vx] = qRgb((p[0] / 4 + 3 * qRed(tint)) / 4 + 16, (p[1] / 4 + 3 * qGreen(tint)) / 4 + 16,
                                       (p[2] / 4 + 3 * qBlue(tint)) / 4 + 16);
                }
            }
            continue;
        }
        for (int vx = 0; vx < width; ++vx) {
            const std::size_t ux = static_cast<std::size_t>(vx);
            if (!x_inside[ux]) {
                out_row[vx] = kBackground;
                continue;
            }
            unsigned sum[3] = {0, 0, 0};
            for (std::size_t i = 0; i < uk; ++i) {
                const std::uint8_t* src = pixels + ys[yk + i] * step_y;
                for (std::size_t j = 0; j < uk; ++j) {
                    const std::uint8_t* p = src + xs[ux * uk + j] * step_x;
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            // The divisor stays k * k at the picture's edge as well, because clamped samples
            // repeat an edge pixel instead of dropping out.
            const unsigned n = static_cast<unsigned>(k * k);
            out_row[vx] =
                qRgb(static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n));
        }
    }
}

void draw_detections(QImage& out, const ViewTransform& t, const std::vector<SquareBox>& boxes,
                     const std::vector<RejectedRegion>& rejected, const OverlayOptions& options,
                     const DisplayOrientation& turn) {
    const auto shown = [&](ColorClass c) { return options.show_class[static_cast<std::size_t>(c)]; };
    const Canvas canvas(out);
    QRgb colours[4];
    for (std::size_t c = 0; c < 4; ++c) colours[c] = outline_colour(static_cast<ColorClass>(c)).rgb();
    // Drawn before the counted squares, so that their solid rings lie on top where the two meet.
    if (options.show_rejected) {
        for (const RejectedRegion& r : rejected) {
            if (!shown(r.color)) continue;
            const QRect turned = turn.to_display(QRect(QPoint(r.min_x, r.min_y), QPoint(r.max_x, r.max_y)));
            const ViewSpan s = box_in_view(t, turned.left(), turned.top(), turned.right(), turned.bottom());
            if (ring_outside_view(canvas, s, 1)) continue;
            dashed_ring(canvas, s.left, s.top, s.right, s.bottom,
                        options.copy_frames ? kMaskRejected.rgb() : colours[static_cast<std::size_t>(r.color)]);
        }
    }
    const QRgb edge = kOutlineEdge.rgb();
    for (const SquareBox& box : boxes) {
        if (!shown(box.color)) continue;
        const QRect turned = turn.to_display(QRect(QPoint(box.min_x, box.min_y), QPoint(box.max_x, box.max_y)));
        const ViewSpan s = box_in_view(t, turned.left(), turned.top(), turned.right(), turned.bottom());
        // 3 is the widest reach: a ring of two pixels and the dark edge.
        if (ring_outside_view(canvas, s, 3)) continue;
        // Small on screen: a one-pixel ring, so that neighbouring squares stay apart.
        const int ring = s.right - s.left >= 6 && s.bottom - s.top >= 6 ? 2 : 1;
        fill_ring(canvas, s.left, s.top, s.right, s.bottom, ring,
                  options.copy_frames ? kCopyFrame.rgb() : colours[static_cast<std::size_t>(box.color)]);
        // Drawn round the box grown by the ring, so it does not cover the colour. For columns 10
        // to 19 and a ring of 2, the colour takes 8-9 and 20-21, the edge 7 and 22.
        fill_ring(canvas, s.left - ring, s.top - ring, s.right + ring, s.bottom + ring, 1, edge);
    }
}

}  // namespace sc
