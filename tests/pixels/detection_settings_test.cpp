// The detection settings beyond the eight: each one's failure on a small drawn picture and its
// fix, the whole picture and the rows one at a time giving the same result with them on, and the
// settings at their defaults changing nothing.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pixels/analyze.h"
#include "pixels/reference_analysis.h"
#include "support/images.h"
#include "support/printers.h"

namespace sc {
namespace {

using namespace sc::testing;

Rgb mix(Rgb a, Rgb b, double share_of_b) {
    const auto m = [&](int x, int y) { return static_cast<int>(x + (y - x) * share_of_b + 0.5); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

struct Outcome {
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    std::vector<RejectedRegion> rejected;
};

Outcome analyse(const RgbImage& image, const AnalysisParams& params) {
    Outcome out;
    AnalysisWorkspace ws;
    analyze_pixels(image, params, ws, out.counts, out.boxes, &out.rejected);
    return out;
}

Outcome analyse_rows(const RgbImage& image, const AnalysisParams& params) {
    Outcome out;
    AnalysisWorkspace ws;
    std::vector<std::uint8_t> row;  // a fresh copy per call, as a reader hands its rows over
    const bool complete = analyze_rows(
        image.width, image.height,
        [&](int y) -> const std::uint8_t* {
            row.assign(image.at(0, y), image.at(0, y) + static_cast<std::size_t>(image.width) * 3);
            return row.data();
        },
        params, ws, out.counts, out.boxes);
    EXPECT_TRUE(complete);
    return out;
}

SquareCounts counts_of(std::int64_t gray, std::int64_t red, std::int64_t pink) {
    return {gray, red, pink, gray + red + pink};
}

// A picture that shows one failure of the eight settings, and the further setting that mends it.
struct FailureCase {
    std::string name;
    std::function<RgbImage()> draw;
    std::function<void(AnalysisParams&)> set;
    SquareCounts before;
    SquareCounts after;
    Verdict reason;  // the verdict the mended analysis gives the region it no longer counts
};

RgbImage tinted_patch() {
    // A large area of a near-gray tint beside a real gray square.
    RgbImage image = make_image(200, 140);
    fill_rect(image, 10, 10, 120, 120, Rgb{214, 219, 222});
    fill_rect(image, 160, 20, 12, 12, kGray);
    return image;
}

RgbImage fringed_red() {
    // A red square whose anti-aliased edge is a one-pixel ring of pink.
    RgbImage image = make_image(40, 40);
    outline_rect(image, 9, 9, 18, 18, kPink);
    fill_rect(image, 10, 10, 16, 16, kRed);
    return image;
}

RgbImage faint_outline() {
    // A 2-pixel gray outline lightened by blur to 60 % of the way to white, with a mark inside.
    RgbImage image = make_image(40, 40);
    outline_rect(image, 8, 8, 22, 22, mix(kGray, kWhite, 0.6), 2);
    fill_rect(image, 18, 18, 2, 2, kBlack);
    return image;
}

RgbImage split_square() {
    // A red square crossed by a line of noise one pixel wide, which cuts it in two.
    RgbImage image = make_image(40, 40);
    fill_rect(image, 10, 10, 16, 16, kRed);
    fill_rect(image, 18, 10, 1, 16, Rgb{250, 240, 240});
    return image;
}

RgbImage off_white_inside() {
    // An outline on paper that is not pure white: its inside is paper, not a mark.
    RgbImage image = make_image(40, 40, Rgb{250, 249, 247});
    outline_rect(image, 8, 8, 20, 20, kGray);
    return image;
}

RgbImage near_pink_distractor() {
    // A square of a colour 30 levels from pink, which the common tolerance of 38 lets through.
    RgbImage image = make_image(60, 40);
    fill_rect(image, 5, 5, 14, 14, kPink);
    fill_rect(image, 35, 5, 14, 14, Rgb{242, 203 - 30, 209});
    return image;
}

RgbImage gray_by_text() {
    // A gray square with a block of dark text right against one side.
    RgbImage image = make_image(60, 40);
    fill_rect(image, 10, 10, 14, 14, kGray);
    fill_rect(image, 26, 4, 12, 26, Rgb{40, 40, 90});
    fill_rect(image, 4, 4, 4, 26, Rgb{40, 40, 90});
    return image;
}

RgbImage soft_blob() {
    // A patch that fades from gray towards white (a shadow, a blurred spot): its pixels spread
    // over the whole tolerance instead of sitting at the colour.
    RgbImage image = make_image(60, 60);
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 40; ++x) {
            const double r = std::max(std::abs(x - 24.5), std::abs(y - 24.5)) / 15.0;
            set_pixel(image, x, y, mix(kGray, kWhite, 0.2 + 0.5 * r));
        }
    return image;
}

RgbImage square_in_shade() {
    // A gray square on a patch of paper in shade, just outside the tolerance of the gray.
    RgbImage image = make_image(60, 60);
    fill_rect(image, 5, 5, 50, 50, mix(kGray, kWhite, 0.55));
    fill_rect(image, 20, 20, 14, 14, kGray);
    return image;
}

RgbImage speck_row() {
    // A small blot of red, three pixels wide, beside a real square.
    RgbImage image = make_image(60, 40);
    fill_rect(image, 5, 5, 14, 14, kRed);
    fill_rect(image, 30, 5, 3, 6, kRed);
    return image;
}

RgbImage stroke_row() {
    // A stroke of gray text, twice as tall as wide, beside a real square.
    RgbImage image = make_image(60, 40);
    fill_rect(image, 5, 5, 14, 14, kGray);
    fill_rect(image, 30, 5, 7, 14, kGray);
    return image;
}

std::vector<FailureCase> failure_cases() {
    return {
        {"TintedAreaTooLong", tinted_patch, [](AnalysisParams& p) { p.max_side = 60; }, counts_of(2, 0, 0),
         counts_of(1, 0, 0), Verdict::SideTooLong},
        {"TintedAreaTooLarge", tinted_patch, [](AnalysisParams& p) { p.max_area = 4000; }, counts_of(2, 0, 0),
         counts_of(1, 0, 0), Verdict::TooLarge},
        {"PinkFringe", fringed_red, [](AnalysisParams& p) { p.fringe_radius = 1; }, counts_of(0, 1, 1),
         counts_of(0, 1, 0), Verdict::Counted},
        {"FaintOutline", faint_outline,
         [](AnalysisParams& p) {
             p.toward_paper = 0.6;
             p.background = kWhite;
         },
         counts_of(0, 0, 0), counts_of(1, 0, 0), Verdict::Counted},
        {"SplitByNoise", split_square, [](AnalysisParams& p) { p.smoothing = 3; }, counts_of(0, 2, 0),
         counts_of(0, 1, 0), Verdict::Counted},
        {"OffWhiteInside", off_white_inside, [](AnalysisParams& p) { p.white_level = 245; }, counts_of(1, 0, 0),
         counts_of(0, 0, 0), Verdict::WhiteInterior},
        {"NearPink", near_pink_distractor, [](AnalysisParams& p) { p.color_tol_pink = 20.0; }, counts_of(0, 0, 2),
         counts_of(0, 0, 1), Verdict::Counted},
        {"AgainstText", gray_by_text, [](AnalysisParams& p) { p.min_surround = 0.85; }, counts_of(1, 0, 0),
         counts_of(0, 0, 0), Verdict::NotIsolated},
        {"SoftBlob", soft_blob, [](AnalysisParams& p) { p.min_core_share = 0.5; }, counts_of(1, 0, 0),
         counts_of(0, 0, 0), Verdict::NotUniform},
        {"InShade", square_in_shade, [](AnalysisParams& p) { p.min_contrast = 0.7; }, counts_of(1, 0, 0),
         counts_of(0, 0, 0), Verdict::LowContrast},
        {"TextStroke", stroke_row, [](AnalysisParams& p) { p.min_aspect = 0.6; }, counts_of(2, 0, 0),
         counts_of(1, 0, 0), Verdict::TooNarrow},
        {"Speck", speck_row, [](AnalysisParams& p) { p.min_side = 4; }, counts_of(0, 2, 0), counts_of(0, 1, 0),
         Verdict::SideTooShort},
    };
}

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, TheSettingMendsWhatTheEightMiss) {
    const FailureCase& c = GetParam();
    const RgbImage image = c.draw();
    EXPECT_EQ(analyse(image, AnalysisParams{}).counts, c.before);

    AnalysisParams params;
    c.set(params);
    const Outcome mended = analyse(image, params);
    EXPECT_EQ(mended.counts, c.after);
    if (c.reason != Verdict::Counted) {
        // The region no longer counted says why, with the setting's limit.
        bool found = false;
        for (const RejectedRegion& r : mended.rejected) found = found || r.reason == c.reason;
        EXPECT_TRUE(found) << ::testing::PrintToString(mended.rejected);
    }
    // A picture handed over a row at a time comes out the same.
    const Outcome by_rows = analyse_rows(image, params);
    EXPECT_EQ(by_rows.counts, mended.counts);
    EXPECT_EQ(by_rows.boxes, mended.boxes);
}

INSTANTIATE_TEST_SUITE_P(Settings, FailureTest, ::testing::ValuesIn(failure_cases()),
                         [](const auto& case_info) { return case_info.param.name; });

TEST(DetectionSettingsTest, RejectedRegionCarriesTheLimit) {
    AnalysisParams params;
    params.max_area = 4000;
    const Outcome out = analyse(tinted_patch(), params);
    ASSERT_EQ(out.rejected.size(), 1u);
    EXPECT_EQ(out.rejected[0].reason, Verdict::TooLarge);
    EXPECT_EQ(out.rejected[0].value, 14400.0);
    EXPECT_EQ(out.rejected[0].limit, 4000.0);
}

// A busy noisy picture: squares filled and outlined in shifted colours, bars, specks, text-like
// marks, on tinted paper with noise.
RgbImage busy_picture(unsigned seed, int width, int height) {
    std::mt19937 rng(seed);
    RgbImage image = make_image(width, height, Rgb{244, 238, 228});
    const Rgb colours[] = {kGray, kRed, kPink, Rgb{40, 40, 90}, Rgb{214, 219, 222}};
    for (int i = 0; i < width * height / 400; ++i) {
        const int size = 3 + static_cast<int>(rng() % 40);
        const int x = static_cast<int>(rng() % static_cast<unsigned>(width - 2));
        const int y = static_cast<int>(rng() % static_cast<unsigned>(height - 2));
        const Rgb c = colours[rng() % 5];
        const int w = std::min(size, width - x), h = std::min(rng() % 4 == 0 ? size / 5 + 1 : size, height - y);
        if (rng() % 2 == 0)
            fill_rect(image, x, y, w, h, c);
        else
            outline_rect(image, x, y, w, h, c, 1 + static_cast<int>(rng() % 3));
    }
    for (std::uint8_t& v : image.pixels)
        v = static_cast<std::uint8_t>(std::clamp(v + static_cast<int>(rng() % 9) - 4, 0, 255));
    return image;
}

AnalysisParams all_on() {
    AnalysisParams p;
    p.color_tol_gray = 30.0;
    p.color_tol_red = 60.0;
    p.color_tol_pink = 25.0;
    p.background = Rgb{244, 238, 228};
    p.toward_paper = 0.3;
    p.smoothing = 3;
    p.fringe_radius = 2;
    p.max_side = 45;
    p.max_area = 1500;
    p.min_side = 4;
    p.white_level = 240;
    p.min_surround = 0.8;
    p.min_core_share = 0.35;
    p.min_contrast = 0.5;
    return p;
}

TEST(DetectionSettingsTest, WholeAndRowByRowAgreeWithEverySettingOn) {
    const struct {
        const char* name;
        std::function<void(AnalysisParams&)> set;
    } variants[] = {
        {"all", [](AnalysisParams&) {}},
        {"smoothing5", [](AnalysisParams& p) { p.smoothing = 5; }},
        {"no max_side", [](AnalysisParams& p) { p.max_side = 0; }},
        {"edges only", [](AnalysisParams& p) { p = AnalysisParams{}, p.fringe_radius = 3; }},
    };
    for (const unsigned seed : {1u, 2u, 3u}) {
        const RgbImage image = busy_picture(seed, 233, 171);
        for (const auto& v : variants) {
            AnalysisParams params = all_on();
            v.set(params);
            const Outcome whole = analyse(image, params);
            const Outcome rows = analyse_rows(image, params);
            EXPECT_EQ(rows.counts, whole.counts) << v.name << " seed " << seed;
            EXPECT_EQ(rows.boxes, whole.boxes) << v.name << " seed " << seed;
            EXPECT_GT(whole.counts.total + static_cast<std::int64_t>(whole.rejected.size()), 0);
        }
    }
}

TEST(DetectionSettingsTest, SettingsAtTheirDefaultsChangeNothing) {
    // Set one by one to their neutral values, the further settings leave the plain analysis (and the
    // plain reference) exactly as it is.
    AnalysisParams neutral;
    neutral.color_tol_gray.reset();
    neutral.background.reset();
    neutral.smoothing = 1;
    neutral.fringe_radius = 0;
    neutral.max_area = 0;
    neutral.max_side = 0;
    neutral.min_side = 0;
    neutral.white_level = 255;
    neutral.min_surround = 0.0;
    neutral.min_core_share = 0.0;
    neutral.min_contrast = 0.0;
    neutral.toward_paper = 0.0;
    neutral.ink_contrast = 0.0;
    neutral.min_edge_cover = 0.0;
    ASSERT_TRUE(neutral.plain_classification());
    ASSERT_FALSE(neutral.reads_ink());
    for (const unsigned seed : {4u, 5u}) {
        const RgbImage image = busy_picture(seed, 180, 140);
        SquareCounts counts;
        std::vector<SquareBox> boxes;
        reference_analyze(image, AnalysisParams{}, counts, boxes);
        const Outcome plain = analyse(image, neutral);
        EXPECT_EQ(plain.counts, counts);
        std::vector<SquareBox> sorted = plain.boxes;
        const auto by_place = [](const SquareBox& a, const SquareBox& b) {
            return std::tie(a.min_y, a.min_x, a.max_y, a.max_x) < std::tie(b.min_y, b.min_x, b.max_y, b.max_x);
        };
        std::sort(sorted.begin(), sorted.end(), by_place);
        std::sort(boxes.begin(), boxes.end(), by_place);
        EXPECT_EQ(sorted, boxes);
    }
}

TEST(DetectionSettingsTest, OwnToleranceOfOneColourLeavesTheOthersOnTheCommonOne) {
    AnalysisParams params;
    params.color_tol_red = 10.0;
    EXPECT_EQ(params.tolerance_for(ColorClass::Red), 10.0);
    EXPECT_EQ(params.tolerance_for(ColorClass::Gray), params.color_tol);
    EXPECT_EQ(params.tolerance_for(ColorClass::Pink), params.color_tol);
}

}  // namespace
}  // namespace sc
