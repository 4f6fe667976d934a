#include "batch/annotate.h"

#include <algorithm>

namespace sc {

namespace {

void paint_red(RgbImage& image, int x, int y) {
    std::uint8_t* p = image.at(x, y);
    p[0] = 255;
    p[1] = 0;
    p[2] = 0;
}

void paint_row(RgbImage& image, int y, int x0, int x1) {
    for (int x = x0; x <= x1; ++x) paint_red(image, x, y);
}

void paint_column(RgbImage& image, int x, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) paint_red(image, x, y);
}

}  // namespace

void draw_box_outlines(RgbImage& image, const std::vector<SquareBox>& boxes) {
    for (const SquareBox& box : boxes) {
        const int x0 = std::max(box.min_x, 0);
        const int y0 = std::max(box.min_y, 0);
        const int x1 = std::min(box.max_x, image.width - 1);
        const int y1 = std::min(box.max_y, image.height - 1);
        if (x0 > x1 || y0 > y1) continue;
        for (int ring = 0; ring < 2; ++ring) {
            const int top = y0 + ring, bottom = y1 - ring, left = x0 + ring, right = x1 - ring;
            if (top > bottom || left > right) break;
            paint_row(image, top, left, right);
            paint_row(image, bottom, left, right);
            paint_column(image, left, top, bottom);
            paint_column(image, right, top, bottom);
        }
    }
}

}  // namespace sc
