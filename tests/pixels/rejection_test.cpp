// The report of the regions that were not counted: the first square test each one fails, with the
// value it failed on, and a run without the report counting the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pixels/analyze.h"
#include "pixels/color.h"
#include "support/images.h"
#include "support/param_names.h"
#include "support/printers.h"

namespace sc {
namespace {

using namespace sc::testing;

struct RejectionCase {
    std::string name;
    RgbImage image;
    AnalysisParams params;
    RejectedRegion expected;
};

RgbImage with_rect(int w, int h, int x, int y, int rw, int rh, Rgb colour) {
    RgbImage image = make_image(w, h);
    fill_rect(image, x, y, rw, rh, colour);
    return image;
}

RgbImage ring(int size, Rgb colour, bool marked) {
    RgbImage image = make_image(size + 4, size + 4);
    outline_rect(image, 2, 2, size, size, colour);
    if (marked) set_pixel(image, 2 + size / 2, 2 + size / 2, kBlack);
    return image;
}

RgbImage sparse_cross() {
    // Two crossing one-pixel lines in a 30 x 30 box: 59 of 900 pixels.
    RgbImage image = make_image(34, 34);
    fill_rect(image, 2, 16, 30, 1, kPink);
    fill_rect(image, 16, 2, 1, 30, kPink);
    return image;
}

AnalysisParams no_hollow() {
    AnalysisParams params;
    params.detect_hollow = false;
    return params;
}

std::vector<RejectionCase> cases() {
    return {
        // 3 x 4 = 12 pixels against the default 15.
        {"TooSmall", with_rect(10, 10, 2, 3, 3, 4, kRed), {}, {2, 3, 4, 6, ColorClass::Red, 12, Verdict::TooSmall, 12}},
        // 10 x 50: ratio 0.2, below 0.25.
        {"RatioPointTwo",
         with_rect(20, 60, 5, 5, 10, 50, kPink),
         {},
         {5, 5, 14, 54, ColorClass::Pink, 500, Verdict::AspectOutOfRange, 0.2}},
        {"RatioFive",
         with_rect(60, 20, 5, 5, 50, 10, kGray),
         {},
         {5, 5, 54, 14, ColorClass::Gray, 500, Verdict::AspectOutOfRange, 5.0}},
        // Sparse: below the hollow floor whatever the hollow setting.
        {"FillBelowHollowFloor",
         sparse_cross(),
         {},
         {2, 2, 31, 31, ColorClass::Pink, 59, Verdict::FillTooLow, 59.0 / 900.0}},
        // An outline with a mark inside passes as hollow, but not when hollow squares are not asked for.
        {"HollowNotAskedFor",
         ring(20, kGray, true),
         no_hollow(),
         {2, 2, 21, 21, ColorClass::Gray, 76, Verdict::FillTooLow, 76.0 / 400.0}},
        {"WhiteInterior",
         ring(20, kRed, false),
         {},
         {2, 2, 21, 21, ColorClass::Red, 76, Verdict::WhiteInterior, 76.0 / 400.0}},
    };
}

class Rejection : public ::testing::TestWithParam<RejectionCase> {};

TEST_P(Rejection, ReportsTheFirstFailedTest) {
    const RejectionCase& c = GetParam();
    AnalysisWorkspace ws;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    std::vector<RejectedRegion> rejected{RejectedRegion{}};  // replaced, not appended to
    analyze_pixels(c.image, c.params, ws, counts, boxes, &rejected);
    EXPECT_EQ(counts.total, 0);
    ASSERT_EQ(rejected.size(), 1u);
    const RejectedRegion& got = rejected[0];
    EXPECT_EQ(got.reason, c.expected.reason);
    EXPECT_NEAR(got.value, c.expected.value, 1e-9);
    RejectedRegion same_value = c.expected;
    same_value.value = got.value;
    EXPECT_EQ(got, same_value);

    // The same over a class grid.
    const std::vector<std::uint8_t> grid =
        classify_pixels(c.image, c.params.t_gray, c.params.t_red, c.params.t_pink, c.params.color_tol);
    std::vector<RejectedRegion> from_grid;
    analyze_classes(c.image, grid, c.params, ws, counts, boxes, &from_grid);
    EXPECT_EQ(from_grid, rejected);
}

INSTANTIATE_TEST_SUITE_P(Acceptance, Rejection, ::testing::ValuesIn(cases()), NameField{});

// Every region of a target colour is either counted or reported, and the report changes nothing
// of what is counted.
TEST(Rejection, CountedAndRejectedTogetherAreEveryRegion) {
    RgbImage image = make_image(80, 40);
    fill_rect(image, 2, 2, 6, 6, kGray);        // counted
    fill_rect(image, 12, 2, 2, 2, kGray);       // too small
    fill_rect(image, 20, 2, 30, 3, kRed);       // too long
    outline_rect(image, 55, 5, 12, 12, kPink);  // white inside
    fill_rect(image, 2, 20, 8, 8, kPink);       // counted
    AnalysisWorkspace ws;
    SquareCounts plain_counts, reported_counts;
    std::vector<SquareBox> plain_boxes, reported_boxes;
    std::vector<RejectedRegion> rejected;
    analyze_pixels(image, AnalysisParams{}, ws, plain_counts, plain_boxes);
    analyze_pixels(image, AnalysisParams{}, ws, reported_counts, reported_boxes, &rejected);
    EXPECT_EQ(reported_counts, plain_counts);
    EXPECT_EQ(reported_boxes, plain_boxes);
    EXPECT_EQ(plain_counts, (SquareCounts{1, 0, 1, 2}));
    std::vector<Verdict> reasons;
    for (const RejectedRegion& r : rejected) reasons.push_back(r.reason);
    std::sort(reasons.begin(), reasons.end());
    EXPECT_EQ(reasons, (std::vector<Verdict>{Verdict::TooSmall, Verdict::AspectOutOfRange, Verdict::WhiteInterior}));

    // An empty picture leaves an empty report.
    analyze_pixels(RgbImage{}, AnalysisParams{}, ws, reported_counts, reported_boxes, &rejected);
    EXPECT_TRUE(rejected.empty());
}

}  // namespace
}  // namespace sc
