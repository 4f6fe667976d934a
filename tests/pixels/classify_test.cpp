#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "pixels/color.h"
#include "pixels/reference_analysis.h"
#include "support/images.h"

namespace sc {
namespace {

using namespace sc::testing;

constexpr std::uint8_t kUnmatched = 0, kGrayClass = 1, kRedClass = 2, kPinkClass = 3;

std::uint8_t classify_one(Rgb pixel_colour, double tol, Rgb g = kGray, Rgb r = kRed, Rgb p = kPink) {
    // Wide enough that the vector kernel, not only its scalar tail, sees the pixel.
    RgbImage image = make_image(70, 1, pixel_colour);
    const std::vector<std::uint8_t> grid = classify_pixels(image, g, r, p, tol);
    for (std::uint8_t cls : grid) EXPECT_EQ(cls, grid[0]);
    return grid[0];
}

TEST(ClassifyPixels, WorkedValuesWithDefaults) {
    EXPECT_EQ(classify_one({200, 210, 215}, 38.0), kGrayClass);
    EXPECT_EQ(classify_one({230, 180, 190}, 38.0), kPinkClass);
    EXPECT_EQ(classify_one({255, 255, 255}, 38.0), kUnmatched);
    EXPECT_EQ(classify_one({215, 100, 100}, 38.0), kUnmatched);
    EXPECT_EQ(classify_one(kRed, 38.0), kRedClass);
    // Pink lies 1400 from gray, inside 1444, but is nearer to itself.
    EXPECT_EQ(classify_one(kPink, 38.0), kPinkClass);
    EXPECT_EQ(classify_one(kGray, 38.0), kGrayClass);
}

TEST(ClassifyPixels, SquaredDistanceEqualToTolSqMatches) {
    const Rgb at_1444{170, 215, 219};  // 38 below gray in red: 1444 from gray, far from pink and red
    EXPECT_EQ(classify_one(at_1444, 38.0), kGrayClass);
    EXPECT_EQ(classify_one(at_1444, -38.0), kGrayClass);  // only the square counts
    EXPECT_EQ(classify_one(at_1444, std::nextafter(38.0, 0.0)), kUnmatched);
    EXPECT_EQ(classify_one(at_1444, std::sqrt(1444.5)), kGrayClass);
    const Rgb at_1445{170, 214, 219};
    EXPECT_EQ(classify_one(at_1445, 38.0), kUnmatched);
    EXPECT_EQ(classify_one(at_1445, 38.02), kGrayClass);
    // At and around the largest threshold the 16-bit kernel handles (104^2 = 10816).
    const Rgb at_10816{104, 215, 219};
    EXPECT_EQ(classify_one(at_10816, 104.0), kGrayClass);
    EXPECT_EQ(classify_one(at_10816, std::nextafter(104.0, 0.0)), kUnmatched);
    EXPECT_EQ(classify_one(Rgb{105, 215, 219}, std::nextafter(104.0, 0.0)), kGrayClass);  // 103^2
    EXPECT_EQ(classify_one(Rgb{103, 215, 219}, 104.0), kUnmatched);                       // 105^2
    EXPECT_EQ(classify_one(Rgb{103, 215, 219}, std::sqrt(11025.0)), kGrayClass);
}

TEST(ClassifyPixels, ToleranceZeroMatchesOnlyTargetColours) {
    EXPECT_EQ(classify_one(kGray, 0.0), kGrayClass);
    EXPECT_EQ(classify_one(kRed, 0.0), kRedClass);
    EXPECT_EQ(classify_one(kPink, -0.0), kPinkClass);
    EXPECT_EQ(classify_one({209, 215, 219}, 0.0), kUnmatched);
    EXPECT_EQ(classify_one({200, 56, 57}, 0.0), kUnmatched);
}

TEST(ClassifyPixels, NanMatchesNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(classify_one(kGray, nan), kUnmatched);
    EXPECT_EQ(classify_one(kRed, nan), kUnmatched);
}

TEST(ClassifyPixels, LargeToleranceLeavesNothingUnmatched) {
    std::mt19937 rng(7);
    RgbImage image = make_image(97, 13);
    for (auto& byte : image.pixels) byte = static_cast<std::uint8_t>(rng());
    set_pixel(image, 0, 0, kBlack);
    set_pixel(image, 1, 0, kWhite);
    for (double tol : {500.0, std::sqrt(195075.0), std::numeric_limits<double>::infinity()}) {
        const auto grid = classify_pixels(image, kGray, kRed, kPink, tol);
        const auto expected = reference_classify(image, kGray, kRed, kPink, tol);
        EXPECT_EQ(grid, expected) << tol;
        for (std::uint8_t cls : grid) ASSERT_NE(cls, kUnmatched) << tol;
    }
}

TEST(ClassifyPixels, EqualTargetsPreferEarlierClass) {
    // Gray and red the same: red is never chosen, pink still is.
    EXPECT_EQ(classify_one(kRed, 38.0, kRed, kRed, kPink), kGrayClass);
    EXPECT_EQ(classify_one(kPink, 38.0, kRed, kRed, kPink), kPinkClass);
    // Red and pink the same: pink is never chosen.
    EXPECT_EQ(classify_one(kRed, 38.0, kGray, kRed, kRed), kRedClass);
    EXPECT_EQ(classify_one({201, 57, 57}, 38.0, kGray, kRed, kRed), kRedClass);
    // All three the same.
    EXPECT_EQ(classify_one(kPink, 500.0, kPink, kPink, kPink), kGrayClass);
    // A pixel half-way between two targets goes to the earlier one.
    EXPECT_EQ(classify_one({100, 100, 100}, 500.0, {90, 100, 100}, {110, 100, 100}, {0, 0, 0}), kGrayClass);
    EXPECT_EQ(classify_one({100, 100, 100}, 500.0, {0, 0, 0}, {90, 100, 100}, {110, 100, 100}), kRedClass);
}

TEST(ClassifyPixels, GridLayoutAndReuse) {
    RgbImage image = make_image(5, 3);
    set_pixel(image, 4, 0, kRed);
    set_pixel(image, 0, 2, kPink);
    set_pixel(image, 2, 1, kGray);
    std::vector<std::uint8_t> grid(1000, 9);
    classify_pixels(image, kGray, kRed, kPink, 38.0, grid);
    ASSERT_EQ(grid.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        const std::uint8_t expected = i == 4 ? kRedClass : i == 10 ? kPinkClass : i == 7 ? kGrayClass : kUnmatched;
        EXPECT_EQ(grid[i], expected) << i;
    }
    classify_pixels(RgbImage{}, kGray, kRed, kPink, 38.0, grid);
    EXPECT_TRUE(grid.empty());
}

// The vector kernels against the per-pixel reference: random targets, pixels scattered around
// them (so that every distance range and both kernels are reached), widths with and without a
// scalar tail, and tolerances on both sides of every switch point.
TEST(ClassifyPixels, MatchesReferenceOnRandomPictures) {
    std::mt19937 rng(12345);
    const double tolerances[] = {0.0,   1.0,   5.5,   38.0,  -38.0, 60.25, 103.99, 104.0, 104.01,
                                 147.0, 150.5, 255.0, 300.0, 441.0, 441.7, 442.0,  1e9};
    for (int round = 0; round < 60; ++round) {
        const int width = 1 + static_cast<int>(rng() % 140);
        const int height = 1 + static_cast<int>(rng() % 6);
        const auto random_colour = [&] {
            return Rgb{static_cast<int>(rng() % 256), static_cast<int>(rng() % 256), static_cast<int>(rng() % 256)};
        };
        Rgb targets[3] = {random_colour(), random_colour(), random_colour()};
        if (round % 5 == 0) targets[2] = targets[round % 2];
        RgbImage image = make_image(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int spread = 1 << (rng() % 9);  // 1 .. 256
                const Rgb t = targets[rng() % 3];
                const auto near = [&](int c) {
                    return std::clamp(c + static_cast<int>(rng() % (2 * spread + 1)) - spread, 0, 255);
                };
                set_pixel(image, x, y, rng() % 8 == 0 ? random_colour() : Rgb{near(t.r), near(t.g), near(t.b)});
            }
        for (double tol : tolerances) {
            const auto fast = classify_pixels(image, targets[0], targets[1], targets[2], tol);
            const auto expected = reference_classify(image, targets[0], targets[1], targets[2], tol);
            ASSERT_EQ(fast, expected) << "round " << round << " tol " << tol;
        }
    }
}

}  // namespace
}  // namespace sc
