/*
 * Draws small pictures whose regions sit on or just beside a limit of the square analysis, and
 * compares the counts and boxes with values worked out by hand. The helper `analyse` also runs the
 * reference implementation on the same picture, so a case checks both the worked numbers and the
 * agreement of the two. The tests for empty pictures and for the 2000 x 1500 one call the fast
 * path directly, without that comparison. Region pixels, box size and the pixels inside an outline
 * together decide whether a region counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pixels/analyze.h"
#include "pixels/reference_analysis.h"
#include "support/images.h"
#include "support/printers.h"

namespace sc {
namespace {

using namespace sc::testing;

// Braced counts in the expectations read gray, red, pink, total, so {0, 1, 1, 2} means one red and
// one pink.
struct Outcome {
    SquareCounts counts;
    std::vector<SquareBox> boxes;
};

// Runs the fast analysis and checks it against the reference on the same picture.
Outcome analyse(const RgbImage& image, const AnalysisParams& params = AnalysisParams{}) {
    // A fresh workspace for each call keeps one picture's state out of the next.
    AnalysisWorkspace ws;
    Outcome out;
    analyze_pixels(image, params, ws, out.counts, out.boxes);
    Outcome expected;
    reference_analyze(image, params, expected.counts, expected.boxes);
    // EXPECT rather than ASSERT: a mismatch with the reference is recorded, and the caller still
    // gets the fast result to check against its own numbers.
    EXPECT_EQ(out.counts, expected.counts);
    EXPECT_EQ(out.boxes, expected.boxes);
    return out;
}

AnalysisParams with_min_area(std::int64_t min_area) {
    AnalysisParams params;
    params.min_area = min_area;
    return params;
}

// Both corners are inclusive: a 4 x 4 square at (2, 2) ends at (5, 5). The area is the region's
// pixel count, not the box's, so an outline has far less than width times height.
SquareBox box(int x0, int y0, int x1, int y1, ColorClass c, std::int64_t area) {
    return SquareBox{x0, y0, x1, y1, c, area};
}

TEST(Acceptance, SinglePixelWithMinAreaOne) {
    RgbImage image = make_image(7, 5);
    set_pixel(image, 3, 2, kRed);
    const Outcome out = analyse(image, with_min_area(1));
    EXPECT_EQ(out.counts, (SquareCounts{0, 1, 0, 1}));
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_EQ(out.boxes[0], box(3, 2, 3, 2, ColorClass::Red, 1));
    EXPECT_EQ(analyse(image).counts.total, 0);  // below the default min_area 15
}

TEST(Acceptance, FilledFourByFourCountsThreeByThreeDoesNot) {
    RgbImage image = make_image(20, 12);
    fill_rect(image, 2, 2, 4, 4, kGray);
    // 9 pixels, below the default min_area of 15; the 4 x 4 square has 16.
    fill_rect(image, 10, 2, 3, 3, kGray);
    const Outcome out = analyse(image);
    EXPECT_EQ(out.counts, (SquareCounts{1, 0, 0, 1}));
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_EQ(out.boxes[0], box(2, 2, 5, 5, ColorClass::Gray, 16));
}

TEST(Acceptance, RatioLimitsAreInclusive) {
    RgbImage image = make_image(130, 120);
    // The ratio is width over height, so 10 / 40 = 0.25. All four areas are 400 or 500, far above
    // min_area, which leaves the ratio to decide.
    fill_rect(image, 0, 0, 10, 40, kPink);   // ratio 0.25: counted
    fill_rect(image, 20, 0, 10, 50, kPink);  // 0.2: not
    fill_rect(image, 40, 0, 40, 10, kRed);   // 4.0: counted
    fill_rect(image, 40, 60, 50, 10, kRed);  // 5.0: not
    const Outcome out = analyse(image);
    EXPECT_EQ(out.counts, (SquareCounts{0, 1, 1, 2}));
    ASSERT_EQ(out.boxes.size(), 2u);
    EXPECT_EQ(out.boxes[0], box(0, 0, 9, 39, ColorClass::Pink, 400));
    EXPECT_EQ(out.boxes[1], box(40, 0, 79, 9, ColorClass::Red, 400));
}

TEST(Acceptance, DiagonallyTouchingSquaresAreOneRegion) {
    RgbImage image = make_image(20, 20);
    fill_rect(image, 2, 2, 5, 5, kGray);
    fill_rect(image, 7, 7, 5, 5, kGray);  // corner (6, 6) touches (7, 7)
    const Outcome out = analyse(image);
    EXPECT_EQ(out.counts, (SquareCounts{1, 0, 0, 1}));
    ASSERT_EQ(out.boxes.size(), 1u);
    // The area is 25 + 25 = 50 in a 10 x 10 box: the box spans both squares, the area only their
    // own pixels.
    EXPECT_EQ(out.boxes[0], box(2, 2, 11, 11, ColorClass::Gray, 50));

    // Judged as a whole: a diagonal chain of 4 x 4 squares fails the shape tests although each
    // square alone would count (extent 256 / 4096, below the hollow floor).
    RgbImage chain = make_image(70, 70);
    // Square i ends at (4i + 3, 4i + 3) and the next starts one step further on the diagonal. The
    // last ends at 63, giving a 64 x 64 box and an extent of 0.0625, under 0.08.
    for (int i = 0; i < 16; ++i) fill_rect(chain, 4 * i, 4 * i, 4, 4, kGray);
    EXPECT_EQ(analyse(chain).counts.total, 0);
}

TEST(Acceptance, NeighbouringColoursStaySeparate) {
    RgbImage image = make_image(20, 10);
    fill_rect(image, 1, 1, 5, 5, kGray);
    fill_rect(image, 6, 1, 5, 5, kRed);    // shares an edge with the gray square
    fill_rect(image, 11, 2, 5, 5, kPink);  // and this one with the red
    const Outcome out = analyse(image);
    EXPECT_EQ(out.counts, (SquareCounts{1, 1, 1, 3}));
    ASSERT_EQ(out.boxes.size(), 3u);
    EXPECT_EQ(out.boxes[0], box(1, 1, 5, 5, ColorClass::Gray, 25));
    EXPECT_EQ(out.boxes[1], box(6, 1, 10, 5, ColorClass::Red, 25));
    EXPECT_EQ(out.boxes[2], box(11, 2, 15, 6, ColorClass::Pink, 25));
}

TEST(Acceptance, ThreeByThreeRingDependsOnItsCentre) {
    struct Case {
        Rgb centre;
        std::int64_t expected;
    };
    // Only exact white makes the centre empty: one channel at 254 is enough to count as content.
    // With a white centre the ring fails although it covers 8 of its box's 9 pixels.
    for (const Case& c : {Case{kWhite, 0}, Case{kBlack, 1}, Case{{254, 255, 255}, 1}, Case{{255, 255, 254}, 1}}) {
        RgbImage image = make_image(5, 5);
        outline_rect(image, 1, 1, 3, 3, kRed);
        set_pixel(image, 2, 2, c.centre);
        const Outcome out = analyse(image, with_min_area(1));
        EXPECT_EQ(out.counts.red, c.expected) << c.centre.r << "," << c.centre.g << "," << c.centre.b;
        if (c.expected == 1) {
            EXPECT_EQ(out.boxes.at(0), box(1, 1, 3, 3, ColorClass::Red, 8));
        }
    }
}

TEST(Acceptance, TwentyByTwentyOutline) {
    RgbImage white_inside = make_image(30, 30);
    outline_rect(white_inside, 5, 5, 20, 20, kGray);
    EXPECT_EQ(analyse(white_inside).counts.total, 0);  // hollow, but nothing inside

    RgbImage marked = white_inside;
    // Row 23 is the last one inside the outline, whose bottom edge is row 24, so a search of the
    // interior that stopped a row early would miss this pixel.
    set_pixel(marked, 14, 24 - 1, {250, 250, 250});  // one interior pixel, unmatched and not pure white
    const Outcome out = analyse(marked);
    EXPECT_EQ(out.counts, (SquareCounts{1, 0, 0, 1}));
    ASSERT_EQ(out.boxes.size(), 1u);
    // 4 x 20 - 4 = 76, as each corner belongs to two sides.
    EXPECT_EQ(out.boxes[0], box(5, 5, 24, 24, ColorClass::Gray, 76));

    AnalysisParams no_hollow;
    no_hollow.detect_hollow = false;
    EXPECT_EQ(analyse(marked, no_hollow).counts.total, 0);
    EXPECT_EQ(analyse(white_inside, no_hollow).counts.total, 0);
}

TEST(Acceptance, HollowLowerExtentLimit) {
    // An outline of side n has 4n - 4 pixels. For 48 that is 188 / 2304 = 0.0816, above the 0.08
    // floor; for 49 it is 192 / 2401 = 0.07997, just below. The black centre supplies the content,
    // so the extent alone decides.
    for (const int size : {48, 49}) {
        RgbImage image = make_image(size + 4, size + 4);
        outline_rect(image, 2, 2, size, size, kPink);
        set_pixel(image, 2 + size / 2, 2 + size / 2, kBlack);
        const Outcome out = analyse(image);
        EXPECT_EQ(out.counts.pink, size == 48 ? 1 : 0) << size;  // 188/2304 vs 192/2401
    }
}

TEST(Acceptance, HollowPixelCountAgainstPerimeter) {
    // A U of 28 pixels in a 10 x 10 box reaches 0.7 x 40 exactly; one pixel fewer does not.
    for (const int right_column_start : {0, 1}) {
        // Three sides of 10 share two corners: 30 - 2 = 28. Starting the right column one row
        // lower leaves 27 pixels, while the left column still reaches row 2 and keeps the box, and
        // so the perimeter of 40, unchanged.
        RgbImage image = make_image(14, 14);
        fill_rect(image, 2, 2, 1, 10, kRed);
        fill_rect(image, 2, 11, 10, 1, kRed);
        fill_rect(image, 11, 2 + right_column_start, 1, 10 - right_column_start, kRed);
        set_pixel(image, 6, 6, kBlack);
        const Outcome out = analyse(image);
        EXPECT_EQ(out.counts.red, right_column_start == 0 ? 1 : 0) << right_column_start;
    }
}

TEST(Acceptance, MinExtentAtOrBelowHollowFloor) {
    // The small outline counts at each of the three limits. The large one, 192 / 2401 = 0.07997,
    // misses 0.08 but passes 0.079 and 0.0 as filled, although it lies under the hollow floor.
    RgbImage image = make_image(60, 60);
    outline_rect(image, 2, 2, 49, 49, kGray);  // extent 0.07997
    set_pixel(image, 20, 20, kBlack);
    outline_rect(image, 53, 2, 5, 5, kGray);  // extent 0.64
    set_pixel(image, 55, 4, kBlack);
    for (const double min_extent : {0.08, 0.079, 0.0}) {
        AnalysisParams params;
        params.min_extent = min_extent;
        const Outcome out = analyse(image, params);
        // Nothing between 0.08 and min_extent is left for the hollow test: only "filled" counts.
        EXPECT_EQ(out.counts.gray, min_extent <= 192.0 / 2401.0 ? 2 : 1) << min_extent;
    }
    // NaN compares false with every number, so no extent can reach this limit, and even the small
    // outline that counted at each limit above is expected to drop out.
    AnalysisParams nan_extent;
    nan_extent.min_extent = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(analyse(image, nan_extent).counts.total, 0);
}

TEST(Acceptance, RegionsTouchingTheEdges) {
    RgbImage full = make_image(9, 7, kGray);
    const Outcome whole = analyse(full);
    ASSERT_EQ(whole.boxes.size(), 1u);
    EXPECT_EQ(whole.boxes[0], box(0, 0, 8, 6, ColorClass::Gray, 63));

    // The two red squares in opposite corners must stay two regions, hence a red count of 2.
    RgbImage corners = make_image(16, 12);
    fill_rect(corners, 0, 0, 4, 4, kRed);
    fill_rect(corners, 12, 0, 4, 4, kPink);
    fill_rect(corners, 0, 8, 4, 4, kGray);
    fill_rect(corners, 12, 8, 4, 4, kRed);
    const Outcome out = analyse(corners);
    EXPECT_EQ(out.counts, (SquareCounts{1, 2, 1, 4}));
    ASSERT_EQ(out.boxes.size(), 4u);
    EXPECT_EQ(out.boxes[3], box(12, 8, 15, 11, ColorClass::Red, 16));
}

TEST(Acceptance, BoxesInScanOrderOfFirstPixel) {
    // The order follows each region's first pixel, row by row and left to right within a row, not
    // the drawing order, the box's left edge or the row where the region ends.
    RgbImage image = make_image(60, 40);
    fill_rect(image, 40, 0, 5, 20, kRed);  // tall: completes last, first pixel (40, 0)
    fill_rect(image, 20, 0, 4, 4, kGray);  // first pixel (20, 0)
    fill_rect(image, 0, 2, 4, 4, kPink);   // first pixel (0, 2), leftmost box
    // A diamond: its first pixel (12, 10) lies right of its box's left edge.
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -(4 - std::abs(dy)); dx <= 4 - std::abs(dy); ++dx) set_pixel(image, 12 + dx, 14 + dy, kGray);
    fill_rect(image, 2, 12, 4, 4, kRed);  // first pixel (2, 12): after the diamond
    const Outcome out = analyse(image);
    ASSERT_EQ(out.boxes.size(), 5u);
    EXPECT_EQ(out.boxes[0], box(20, 0, 23, 3, ColorClass::Gray, 16));
    EXPECT_EQ(out.boxes[1], box(40, 0, 44, 19, ColorClass::Red, 100));
    EXPECT_EQ(out.boxes[2], box(0, 2, 3, 5, ColorClass::Pink, 16));
    // Rows of 1, 3, 5, 7, 9, 7, 5, 3 and 1 pixels make 41. This box starts at x = 8, right of the
    // red square's x = 2, yet comes first because row 10 precedes row 12.
    EXPECT_EQ(out.boxes[3], box(8, 10, 16, 18, ColorClass::Gray, 41));
    EXPECT_EQ(out.boxes[4], box(2, 12, 5, 15, ColorClass::Red, 16));
}

TEST(Acceptance, EmptyPictures) {
    AnalysisWorkspace ws;
    // Stale counts and boxes go in on purpose: an empty picture must reset both outputs, not leave
    // them untouched.
    SquareCounts counts{1, 2, 3, 6};
    std::vector<SquareBox> boxes(3);
    analyze_pixels(RgbImage{}, AnalysisParams{}, ws, counts, boxes);
    EXPECT_EQ(counts, SquareCounts{});
    EXPECT_TRUE(boxes.empty());
    // The same workspace again, now with a gray region of one pixel, below min_area.
    analyze_pixels(make_image(1, 1, kGray), AnalysisParams{}, ws, counts, boxes);
    EXPECT_EQ(counts, SquareCounts{});
}

// One region over a large picture, and a spiral whose single region winds through it: no
// recursion and no per-pixel stack in the fast path, and the same result as the reference.
TEST(Acceptance, HugeSingleRegions) {
    RgbImage full = make_image(2000, 1500, kPink);
    AnalysisWorkspace ws;
    Outcome out;
    analyze_pixels(full, AnalysisParams{}, ws, out.counts, out.boxes);
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_EQ(out.boxes[0], box(0, 0, 1999, 1499, ColorClass::Pink, 3'000'000));

    RgbImage spiral = make_image(301, 301);
    // Each pass draws a ring two pixels inside the last. Its left side starts at y0 + 2, leaving a
    // gap under the top-left corner, and the pixel at (x0 + 1, y0 + 2) leads to the next ring's
    // corner. Without that pixel the rings would be separate regions; without the gap they would
    // be closed loops, not a spiral. The two checks skip the left side and the link at the single
    // centre pixel (150, 150), where the side's height would be -1.
    int x0 = 0, y0 = 0, x1 = 300, y1 = 300;
    while (x0 <= x1 && y0 <= y1) {
        fill_rect(spiral, x0, y0, x1 - x0 + 1, 1, kRed);
        fill_rect(spiral, x1, y0, 1, y1 - y0 + 1, kRed);
        fill_rect(spiral, x0, y1, x1 - x0 + 1, 1, kRed);
        if (y0 + 2 <= y1) fill_rect(spiral, x0, y0 + 2, 1, y1 - y0 - 1, kRed);
        if (x0 + 2 <= x1) set_pixel(spiral, x0 + 1, y0 + 2, kRed);
        x0 += 2, y0 += 2, x1 -= 2, y1 -= 2;
    }
    const Outcome wound = analyse(spiral);
    EXPECT_EQ(wound.counts.total, 1);
}

}  // namespace
}  // namespace sc
