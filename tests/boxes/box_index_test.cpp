/*
 * Checks sc::BoxIndex against plain scans over the same boxes: the row query must visit the boxes
 * a scan selects, and the point query must return the box a scan picks. An index is built from a
 * box count, a picture size and a callable giving the bounds of box i, and the queries take such a
 * callable again. The fixed seeds bring a failing round back on the next run.
 */
#include "boxes/box_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<sc::BoxBounds> random_boxes(std::mt19937& rng, int count, int width, int height) {
    // Some boxes stick out of the picture or lie wholly outside it; some are very tall.
    std::uniform_int_distribution<int> x(-20, width + 20), y(-20, height + 20), side(0, 40), tall(0, 300);
    std::vector<sc::BoxBounds> boxes;
    for (int i = 0; i < count; ++i) {
        const int x0 = x(rng), y0 = y(rng);
        // Bounds are inclusive, so a side of 0 still makes a box one pixel wide. A braced list is
        // evaluated from left to right, which keeps the order of the random draws fixed.
        boxes.push_back({x0, y0, x0 + side(rng), y0 + (i % 7 == 0 ? tall(rng) : side(rng))});
    }
    return boxes;
}

bool in_picture(const sc::BoxBounds& b, int width, int height) {
    // The maxima are inclusive: a box ending at column 0 still touches the picture, while one
    // starting at column width does not.
    return b.max_x >= 0 && b.min_x < width && b.max_y >= 0 && b.min_y < height;
}

TEST(BoxIndex, RowsVisitEachBoxReachingThemOnce) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        const int width = 50 + round * 13, height = 30 + round * 37;
        const auto boxes = random_boxes(rng, 200, width, height);
        const auto bounds = [&](std::size_t i) { return boxes[i]; };
        const sc::BoxIndex index(boxes.size(), width, height, bounds);
        std::uniform_int_distribution<int> row(-10, height + 10), rows(0, 150);
        for (int q = 0; q < 30; ++q) {
            const int y0 = row(rng), y1 = y0 + rows(rng);
            std::vector<std::size_t> seen;
            index.for_each_in_rows(y0, y1, bounds, [&](std::size_t i) { seen.push_back(i); });
            // Rows outside the picture reach no box.
            const int top = std::max(y0, 0), bottom = std::min(y1, height - 1);
            std::vector<std::size_t> expected;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const auto& b = boxes[i];
                // Query rows -10..-3 give top 0 and bottom -3, so nothing is expected, not even
                // boxes that reach above the picture.
                if (top <= bottom && in_picture(b, width, height) && b.max_y >= top && b.min_y <= bottom)
                    expected.push_back(i);
            }
            // The visits may come in any order, so they are sorted first. A box visited twice
            // leaves a duplicate, and the two lists differ.
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(seen, expected) << "rows " << y0 << ".." << y1 << " of " << height;
        }
    }
}

TEST(BoxIndex, SmallestBoxUnderAPointAsAScanFindsIt) {
    std::mt19937 rng(11);
    const int width = 300, height = 400;
    const auto boxes = random_boxes(rng, 2000, width, height);
    const auto bounds = [&](std::size_t i) { return boxes[i]; };
    const sc::BoxIndex index(boxes.size(), width, height, bounds);
    const auto odd_only = [](std::size_t i) { return i % 2 == 1; };
    for (int y = 0; y < height; y += 3) {
        for (int x = 0; x < width; x += 5) {
            for (const bool filtered : {false, true}) {
                std::int64_t best = -1;
                double best_area = 1e300;
                for (std::size_t i = 0; i < boxes.size(); ++i) {
                    const auto& b = boxes[i];
                    if (x < b.min_x || x > b.max_x || y < b.min_y || y > b.max_y || (filtered && !odd_only(i)))
                        continue;
                    const double area = double(b.max_x - b.min_x + 1) * double(b.max_y - b.min_y + 1);
                    // The strict comparison keeps the lowest index among boxes of equal area, so
                    // smallest_at must settle ties the same way. With no box under the point, best
                    // stays -1.
                    if (area < best_area) best_area = area, best = static_cast<std::int64_t>(i);
                }
                const std::int64_t got = filtered ? index.smallest_at(x, y, bounds, odd_only)
                                                  : index.smallest_at(x, y, bounds);
                ASSERT_EQ(got, best) << "(" << x << ", " << y << ")" << (filtered ? " filtered" : "");
            }
        }
    }
}

TEST(BoxIndex, EmptyIndexAndEmptyPictureFindNothing) {
    const sc::BoxIndex none;
    EXPECT_EQ(none.smallest_at(0, 0, [](std::size_t) { return sc::BoxBounds{}; }), -1);
    const std::vector<sc::BoxBounds> boxes{{0, 0, 5, 5}};
    const sc::BoxIndex zero_rows(boxes.size(), 10, 0, [&](std::size_t i) { return boxes[i]; });
    EXPECT_EQ(zero_rows.band_count(), 0);
    // The point (1, 1) lies inside the box, so -1 comes from the picture having no rows and not
    // from a miss.
    EXPECT_EQ(zero_rows.smallest_at(1, 1, [&](std::size_t i) { return boxes[i]; }), -1);
}

}  // namespace
