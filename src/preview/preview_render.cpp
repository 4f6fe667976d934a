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
    const double p = std::floor(origin + view / scale);
    return p >= 0.0 && p < static_cast<double>(size) ? static_cast<int>(p) : -1;
}

// For each view column (or row) and each of `k` samples across it, the picture index, clamped to
// the picture; the centre sample decides whether the column shows the picture at all (`inside`).
void sample_positions(double origin, double scale, int view_size, int picture_size, int k, std::vector<int>& samples,
                      std::vector<std::uint8_t>& inside) {
    samples.resize(static_cast<std::size_t>(view_size) * static_cast<std::size_t>(k));
    inside.resize(static_cast<std::size_t>(view_size));
    for (int v = 0; v < view_size; ++v) {
        inside[static_cast<std::size_t>(v)] = picture_index(origin, scale, v + 0.5, picture_size) >= 0;
        for (int j = 0; j < k; ++j) {
            const double p = std::floor(origin + (v + (j + 0.5) / k) / scale);
            samples[static_cast<std::size_t>(v) * static_cast<std::size_t>(k) + static_cast<std::size_t>(j)] =
                static_cast<int>(std::clamp(p, 0.0, static_cast<double>(picture_size - 1)));
        }
    }
}

QRgb rgb_at(const std::uint8_t* p) { return qRgb(p[0], p[1], p[2]); }

// The frame's pixels, taken once per drawing: scanLine() checks for sharing on every call.
struct Canvas {
    QRgb* bits;
    std::size_t stride;  // pixels per row
    int width;
    int height;

    explicit Canvas(QImage& image)
        : bits(reinterpret_cast<QRgb*>(image.bits())),
          stride(static_cast<std::size_t>(image.bytesPerLine()) / sizeof(QRgb)),
          width(image.width()),
          height(image.height()) {}
    QRgb* row(int y) const { return bits + static_cast<std::size_t>(y) * stride; }
};

void fill_span(const Canvas& out, int x0, int y0, int x1, int y1, QRgb colour) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, out.width);
    y1 = std::min(y1, out.height);
    if (x1 <= x0) return;
    for (int y = y0; y < y1; ++y) std::fill(out.row(y) + x0, out.row(y) + x1, colour);
}

// A ring `thickness` wide around [l, r) x [t, b), outside it.
void fill_ring(const Canvas& out, int l, int t, int r, int b, int thickness, QRgb colour) {
    fill_span(out, l - thickness, t - thickness, r + thickness, t, colour);
    fill_span(out, l - thickness, b, r + thickness, b + thickness, colour);
    fill_span(out, l - thickness, t, l, b, colour);
    fill_span(out, r, t, r + thickness, b, colour);
}

void blend_pixel(const Canvas& out, int x, int y, QRgb colour) {
    if (x < 0 || y < 0 || x >= out.width || y >= out.height) return;
    QRgb* p = out.row(y) + x;
    *p = qRgb((qRed(*p) + 3 * qRed(colour)) / 4, (qGreen(*p) + 3 * qGreen(colour)) / 4,
              (qBlue(*p) + 3 * qBlue(colour)) / 4);
}

// A one-pixel dashed ring just outside [l, r) x [t, b), walked only where it is in the view.
void dashed_ring(const Canvas& out, int l, int t, int r, int b, QRgb colour) {
    const auto dash = [](int i) { return (i / 3) % 2 == 0; };
    const int x_from = std::max(l - 1, 0), x_to = std::min(r, out.width - 1);
    for (int x = x_from; x <= x_to; ++x) {
        if (!dash(x - l + 1)) continue;
        blend_pixel(out, x, t - 1, colour);
        blend_pixel(out, x, b, colour);
    }
    const int y_from = std::max(t, 0), y_to = std::min(b - 1, out.height - 1);
    for (int y = y_from; y <= y_to; ++y) {
        if (!dash(y - t)) continue;
        blend_pixel(out, l - 1, y, colour);
        blend_pixel(out, r, y, colour);
    }
}

bool ring_outside_view(const Canvas& out, const ViewSpan& s, int margin) {
    return s.right + margin < 0 || s.bottom + margin < 0 || s.left - margin > out.width || s.top - margin > out.height;
}

}  // namespace

ViewSpan box_in_view(const ViewTransform& t, int min_x, int min_y, int max_x, int max_y) {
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

void render_picture(const RgbImage& image, const ViewTransform& t, bool mask, const AnalysisParams& params,
                    QImage& out) {
    const int width = out.width(), height = out.height();
    if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) {
        out.fill(kBackground);
        return;
    }
    // Zoomed out, a view pixel averages a few samples across the picture pixels it covers, so that
    // thin lines do not vanish; the mask shows classes, which do not average.
    const int k = mask || t.scale >= 1.0 ? 1 : std::clamp(static_cast<int>(1.0 / t.scale), 1, 2);
    thread_local std::vector<int> xs, ys;
    thread_local std::vector<std::uint8_t> x_inside, y_inside, row_rgb, row_classes;
    sample_positions(t.origin_x, t.scale, width, image.width, k, xs, x_inside);
    sample_positions(t.origin_y, t.scale, height, image.height, k, ys, y_inside);
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
    const std::uint8_t* pixels = image.pixels.data();
    const std::size_t uk = static_cast<std::size_t>(k);

    const PixelClassifier classifier(params.t_gray, params.t_red, params.t_pink, params.color_tol);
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
            const std::uint8_t* src = pixels + static_cast<std::size_t>(ys[yk]) * row_bytes;
            if (!mask) {
                for (int vx = 0; vx < width; ++vx) {
                    out_row[vx] = x_inside[static_cast<std::size_t>(vx)]
                                      ? rgb_at(src + static_cast<std::size_t>(xs[static_cast<std::size_t>(vx)]) * 3)
                                      : kBackground;
                }
                continue;
            }
            for (int vx = 0; vx < width; ++vx) {
                const std::uint8_t* p = src + static_cast<std::size_t>(xs[static_cast<std::size_t>(vx)]) * 3;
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
                const std::uint8_t* src = pixels + static_cast<std::size_t>(ys[yk + i]) * row_bytes;
                for (std::size_t j = 0; j < uk; ++j) {
                    const std::uint8_t* p = src + static_cast<std::size_t>(xs[ux * uk + j]) * 3;
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            const unsigned n = static_cast<unsigned>(k * k);
            out_row[vx] =
                qRgb(static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n));
        }
    }
}

void draw_detections(QImage& out, const ViewTransform& t, const std::vector<SquareBox>& boxes,
                     const std::vector<RejectedRegion>& rejected, const OverlayOptions& options) {
    const auto shown = [&](ColorClass c) { return options.show_class[static_cast<std::size_t>(c)]; };
    const Canvas canvas(out);
    QRgb colours[4];
    for (std::size_t c = 0; c < 4; ++c) colours[c] = outline_colour(static_cast<ColorClass>(c)).rgb();
    if (options.show_rejected) {
        for (const RejectedRegion& r : rejected) {
            if (!shown(r.color)) continue;
            const ViewSpan s = box_in_view(t, r.min_x, r.min_y, r.max_x, r.max_y);
            if (ring_outside_view(canvas, s, 1)) continue;
            dashed_ring(canvas, s.left, s.top, s.right, s.bottom, colours[static_cast<std::size_t>(r.color)]);
        }
    }
    const QRgb edge = kOutlineEdge.rgb();
    for (const SquareBox& box : boxes) {
        if (!shown(box.color)) continue;
        const ViewSpan s = box_in_view(t, box.min_x, box.min_y, box.max_x, box.max_y);
        if (ring_outside_view(canvas, s, 3)) continue;
        // Small on screen: a one-pixel ring, so that neighbouring squares stay apart.
        const int ring = s.right - s.left >= 6 && s.bottom - s.top >= 6 ? 2 : 1;
        fill_ring(canvas, s.left, s.top, s.right, s.bottom, ring, colours[static_cast<std::size_t>(box.color)]);
        fill_ring(canvas, s.left - ring, s.top - ring, s.right + ring, s.bottom + ring, 1, edge);
    }
}

}  // namespace sc
