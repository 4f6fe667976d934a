/*
 * Paints box outlines two pixels wide in red, either over a whole image at once or strip by strip.
 * For strips, the OutlinePainter constructor sorts box indices into bands of kBandRows rows, and
 * paint() visits only the bands its part touches. Both ways get their spans from
 * for_each_outline_piece(), so they colour the same pixels.
 */
#include "batch/annotate.h"

#include <algorithm>

namespace sc {

namespace {

// A rectangle of pixels, bounds inclusive.
struct Span {
    int x0, y0, x1, y1;
};

// Calls `paint(span)` for each piece of the box's outline within a picture of the given size: per
// ring its top and bottom rows and its left and right columns. Pieces may overlap.
template <typename Paint>
void for_each_outline_piece(const SquareBox& box, int width, int height, Paint&& paint) {
    // The box is clipped before the rings are laid, so a box reaching past the picture still gets
    // a closed outline along the picture's edge: min_x = -5 puts its left line in column 0.
    const int x0 = std::max(box.min_x, 0);
    const int y0 = std::max(box.min_y, 0);
    const int x1 = std::min(box.max_x, width - 1);
    const int y1 = std::min(box.max_y, height - 1);
    if (x0 > x1 || y0 > y1) return;
    for (int ring = 0; ring < 2; ++ring) {
        const int top = y0 + ring, bottom = y1 - ring, left = x0 + ring, right = x1 - ring;
        // In a box 3 pixels wide the second ring has left == right and fills the middle column; in
        // one 2 pixels wide left passes right and only the first ring is drawn.
        if (top > bottom || left > right) break;
        paint(Span{left, top, right, top});
        paint(Span{left, bottom, right, bottom});
        paint(Span{left, top, left, bottom});
        paint(Span{right, top, right, bottom});
    }
}

void paint_red(std::uint8_t* p) {
    p[0] = 255;
    p[1] = 0;
    p[2] = 0;
}

}  // namespace

void draw_box_outlines(RgbImage& image, const std::vector<SquareBox>& boxes) {
    for (const SquareBox& box : boxes) {
        for_each_outline_piece(box, image.width, image.height, [&](const Span& s) {
            for (int y = s.y0; y <= s.y1; ++y)
                for (int x = s.x0; x <= s.x1; ++x) paint_red(image.at(x, y));
        });
    }
}

OutlinePainter::OutlinePainter(const std::vector<SquareBox>& boxes, int width, int height)
    : boxes_(boxes), width_(std::max(width, 0)), height_(std::max(height, 0)) {
    // Rounded up so that a partly filled last band counts: with bands of 10 rows, 25 rows would
    // give (25 + 9) / 10 = 3.
    const std::size_t bands = static_cast<std::size_t>((height_ + kBandRows - 1) / kBandRows);
    band_start_.assign(bands + 1, 0);
    // The bands a box's rows reach within the picture, or none.
    const auto band_range = [&](const SquareBox& box, int& first, int& last) {
        const int y0 = std::max(box.min_y, 0);
        const int y1 = std::min(box.max_y, height_ - 1);
        if (y0 > y1 || box.min_x > box.max_x || box.max_x < 0 || box.min_x >= width_) return false;
        first = y0 / kBandRows;
        last = y1 / kBandRows;
        return true;
    };
    int first = 0, last = 0;
    // Counts go one slot late, so that the running sum below turns them into start offsets. Counts
    // of 2, 0 and 3 stand as {0, 2, 0, 3} and become {0, 2, 2, 5}: band 2 owns entries 2 to 4, and
    // the last element is the total.
    for (const SquareBox& box : boxes_)
        if (band_range(box, first, last))
            for (int b = first; b <= last; ++b) ++band_start_[static_cast<std::size_t>(b) + 1];
    for (std::size_t b = 0; b < bands; ++b) band_start_[b + 1] += band_start_[b];
    band_boxes_.resize(band_start_[bands]);
    // The next free place in each band. The pass below must accept exactly the boxes that were
    // counted, hence the shared band_range(); otherwise indices would spill into the next band's
    // entries.
    std::vector<std::uint32_t> fill(band_start_.begin(), band_start_.end() - 1);
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        if (band_range(boxes_[i], first, last))
            for (int b = first; b <= last; ++b)
                band_boxes_[fill[static_cast<std::size_t>(b)]++] = static_cast<std::uint32_t>(i);
}

void OutlinePainter::paint(const PixelStrip& part) const {
    if (part.width <= 0 || part.rows <= 0) return;
    const int px0 = part.x, py0 = part.y;
    const int px1 = part.x + part.width - 1, py1 = part.y + part.rows - 1;
    const int first_band = std::max(py0, 0) / kBandRows;
    const int last_band = std::min(py1, height_ - 1) / kBandRows;
    // The check against band_start_ matters for a picture without rows: there the division can
    // truncate -1 to band 0, which does not exist.
    for (int b = first_band; b <= last_band && b + 1 < static_cast<int>(band_start_.size()); ++b) {
        for (std::uint32_t k = band_start_[static_cast<std::size_t>(b)];
             k < band_start_[static_cast<std::size_t>(b) + 1]; ++k) {
            const SquareBox& box = boxes_[band_boxes_[k]];
            // A box in several bands of this part is painted from the first of them only.
            if (std::max(std::max(box.min_y, py0), 0) / kBandRows != b) continue;
            // Sharing a band does not mean sharing rows or columns with the part, so the exact
            // bounds are compared here.
            if (box.max_y < py0 || box.min_y > py1 || box.max_x < px0 || box.min_x > px1) continue;
            // The outline is laid out against the whole picture and only then cut to the part.
            // Clipping the box to the part first would draw false lines along the seams between
            // strips.
            for_each_outline_piece(box, width_, height_, [&](const Span& s) {
                const int x0 = std::max(s.x0, px0), x1 = std::min(s.x1, px1);
                const int y0 = std::max(s.y0, py0), y1 = std::min(s.y1, py1);
                for (int y = y0; y <= y1; ++y) {
                    std::uint8_t* row = part.pixels + static_cast<std::size_t>(y - py0) * part.stride;
                    for (int x = x0; x <= x1; ++x) paint_red(row + static_cast<std::size_t>(x - px0) * 3);
                }
            });
        }
    }
}

}  // namespace sc
