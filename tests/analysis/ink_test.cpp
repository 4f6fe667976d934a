// Squares read as pieces of ink on their local paper (ink_contrast): pictures on which the
// per-pixel classification fails (uneven lighting, a blurred thin outline, a red square's pink rim,
// a letter-like mark of a target colour) counted right, the whole picture and the rows one at a
// time giving the same squares, and the verdicts of the pieces that are not squares.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "pixels/analyze.h"
#include "pixels/ink_components.h"
#include "support/analysed.h"
#include "support/images.h"
#include "support/printers.h"

namespace sc {
namespace {

using namespace sc::testing;

AnalysisParams ink_params() {
    AnalysisParams p;
    p.ink_contrast = 25.0;
    p.min_edge_cover = 0.85;
    p.toward_paper = 0.4;
    p.color_tol_gray = 20.0;
    p.color_tol_red = 40.0;
    p.color_tol_pink = 20.0;
    p.min_side = 6;
    p.max_side = 60;
    return p;
}

// A 3 x 3 box blur, as a lens or a scan softens a picture.
RgbImage blurred(const RgbImage& image) {
    RgbImage out = image;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += image.at(std::clamp(x + dx, 0, image.width - 1),
                                        std::clamp(y + dy, 0, image.height - 1))[c];
                out.at(x, y)[c] = static_cast<std::uint8_t>((sum + 4) / 9);
            }
    return out;
}

// Light falling off across the page: full at the left edge, `darkest` of it at the right.
void light_from_left(RgbImage& image, double darkest) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double light = 1.0 - (1.0 - darkest) * x / (image.width - 1);
            for (int c = 0; c < 3; ++c) image.at(x, y)[c] = static_cast<std::uint8_t>(image.at(x, y)[c] * light + 0.5);
        }
}

struct InkCase {
    std::string name;
    std::function<RgbImage()> draw;
    SquareCounts counts;  // with the ink settings
};

SquareCounts counts_of(std::int64_t gray, std::int64_t red, std::int64_t pink) {
    return {gray, red, pink, gray + red + pink};
}

std::vector<InkCase> ink_cases() {
    return {
        {"LightingGradient",
         [] {
             // Squares across a page whose light falls to 70 %: the right-hand ones darken out of
             // every tolerance and the paper itself turns gray.
             RgbImage image = make_image(300, 90);
             const Rgb colours[] = {kGray, kRed, kPink};
             for (int i = 0; i < 9; ++i) fill_rect(image, 10 + 32 * i, 30, 16, 16, colours[i % 3]);
             light_from_left(image, 0.7);
             return image;
         },
         counts_of(3, 3, 3)},
        {"BlurredThinOutline",
         [] {
             // A red outline 2 pixels thick with a dark dot inside, blurred: no pixel keeps the red.
             RgbImage image = make_image(60, 60);
             outline_rect(image, 15, 15, 26, 26, kRed, 2);
             fill_rect(image, 26, 26, 3, 3, Rgb{40, 40, 40});
             return blurred(image);
         },
         counts_of(0, 1, 0)},
        {"RedSquareWithPinkRim",
         [] {
             // Anti-aliasing leaves a pink ring around a red square; it is the square's edge.
             RgbImage image = make_image(50, 50);
             outline_rect(image, 14, 14, 18, 18, kPink);
             fill_rect(image, 15, 15, 16, 16, kRed);
             return image;
         },
         counts_of(0, 1, 0)},
        {"OutlineHoldingATint",
         [] {
             // A red outline filled with a pale blue tint: outline and tint are one piece of ink,
             // the tint the larger part of it.
             RgbImage image = make_image(60, 60);
             fill_rect(image, 15, 15, 30, 30, Rgb{220, 235, 250});
             outline_rect(image, 15, 15, 30, 30, kRed, 2);
             return blurred(image);
         },
         counts_of(0, 1, 0)},
        {"OutlineCrossedByMarks",
         [] {
             // A pink outline with dark strokes from side to side inside it.
             RgbImage image = make_image(60, 60);
             outline_rect(image, 15, 15, 30, 30, kPink, 2);
             for (int i = 0; i < 30; ++i) fill_rect(image, 15 + i, 15 + i, 2, 1, Rgb{50, 50, 50});
             fill_rect(image, 17, 29, 26, 2, Rgb{50, 50, 50});
             return blurred(image);
         },
         counts_of(0, 0, 1)},
        {"LetterOfTargetColour",
         [] {
             // An L drawn in the gray, hollow enough to pass for an outline, beside a gray square.
             RgbImage image = make_image(80, 40);
             fill_rect(image, 10, 10, 3, 18, kGray);
             fill_rect(image, 10, 25, 18, 3, kGray);
             fill_rect(image, 50, 10, 18, 18, kGray);
             return image;
         },
         counts_of(1, 0, 0)},
    };
}

class InkTest : public ::testing::TestWithParam<InkCase> {};

TEST_P(InkTest, CountsWhereTheNearestColourOfEachPixelFails) {
    const InkCase& c = GetParam();
    const RgbImage image = c.draw();
    AnalysisWorkspace ws;
    SquareCounts counts;
    std::vector<SquareBox> boxes;

    analyze_pixels(image, AnalysisParams{}, ws, counts, boxes);
    EXPECT_NE(counts, c.counts) << "the picture does not show the failure";

    analyze_pixels(image, ink_params(), ws, counts, boxes);
    EXPECT_EQ(counts, c.counts);

    // A picture handed over row by row is gathered and gives the same squares.
    SquareCounts row_counts;
    std::vector<SquareBox> row_boxes, found;
    int settled = 0;
    std::vector<std::uint8_t> row;
    const bool complete = analyze_rows(
        image.width, image.height,
        [&](int y) -> const std::uint8_t* {
            row.assign(image.at(0, y), image.at(0, y) + static_cast<std::size_t>(image.width) * 3);
            return row.data();
        },
        ink_params(), ws, row_counts, row_boxes,
        [&](const std::vector<SquareBox>& fresh, int settled_rows) {
            found.insert(found.end(), fresh.begin(), fresh.end());
            settled = settled_rows;
        });
    ASSERT_TRUE(complete);
    EXPECT_EQ(row_counts, counts);
    EXPECT_EQ(row_boxes, boxes);
    EXPECT_EQ(found.size(), boxes.size());
    EXPECT_EQ(settled, image.height);
}

INSTANTIATE_TEST_SUITE_P(Pictures, InkTest, ::testing::ValuesIn(ink_cases()),
                         [](const auto& case_info) { return case_info.param.name; });

TEST(InkRowsTest, OnlyTheRowsOfTheLongestSideAreKeptAndEveryPieceIsStillReadWhole) {
    // A column of squares, some as tall as the longest side: the rows kept wrap round many times,
    // and pieces straddle every place where they do.
    AnalysisParams params = ink_params();
    params.max_side = 20;
    RgbImage image = make_image(60, 400);
    const Rgb colours[] = {kGray, kRed, kPink};
    int top = 3, drawn = 0;
    for (int i = 0; top + 20 < image.height; ++i, ++drawn) {
        const int side = i % 2 == 0 ? 20 : 9 + i % 7;
        if (i % 3 == 1)
            outline_rect(image, 20, top, side, side, colours[i % 3], 2);
        else
            fill_rect(image, 20, top, side, side, colours[i % 3]);
        top += side + 4 + i % 5;
    }

    AnalysisWorkspace ws;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    analyze_pixels(image, params, ws, counts, boxes);
    // The longest side, the row below it, the newest and the rows above the box that the edge
    // cover's look at the paper round a piece reads.
    EXPECT_EQ(ws.ink.rows, params.max_side + 2 + kSurroundFar);
    EXPECT_EQ(counts.total, drawn);

    // Every row kept: the same squares.
    params.max_side = 0;
    SquareCounts all_rows_counts;
    std::vector<SquareBox> all_rows_boxes;
    analyze_pixels(image, params, ws, all_rows_counts, all_rows_boxes);
    EXPECT_EQ(ws.ink.rows, image.height);
    EXPECT_EQ(all_rows_counts, counts);
    EXPECT_EQ(all_rows_boxes, boxes);
}

TEST(InkVerdictTest, PiecesThatAreNoSquaresSayWhy) {
    RgbImage image = make_image(90, 40);
    fill_rect(image, 10, 10, 3, 18, kGray);  // an L: leaves two sides of its box open
    fill_rect(image, 10, 25, 18, 3, kGray);
    fill_rect(image, 50, 10, 18, 18, Rgb{40, 90, 200});  // a square of no target colour
    Analysed r;
    r.run(image, ink_params());
    EXPECT_EQ(r.counts.total, 0);
    ASSERT_EQ(r.rejected.size(), 2u);
    std::sort(r.rejected.begin(), r.rejected.end(),
              [](const RejectedRegion& a, const RejectedRegion& b) { return a.min_x < b.min_x; });
    EXPECT_EQ(r.rejected[0].reason, Verdict::OpenEdges);
    EXPECT_EQ(r.rejected[0].color, ColorClass::Gray);
    EXPECT_LT(r.rejected[0].value, 0.85);
    EXPECT_DOUBLE_EQ(r.rejected[0].limit, 0.85);
    EXPECT_EQ(r.rejected[1].reason, Verdict::OtherColour);
    EXPECT_EQ(r.rejected[1].color, ColorClass::Unmatched);
    EXPECT_GT(r.rejected[1].value, r.rejected[1].limit);
}

TEST(InkHueTest, MarksOfAnotherHueAreNotTheTarget) {
    // A red square, one washed out towards its own gray and one lightened towards the paper keep
    // the red's hue; an orange-brown square as near to the red in distance does not.
    RgbImage image = make_image(170, 40);
    fill_rect(image, 10, 12, 16, 16, kRed);
    fill_rect(image, 50, 12, 16, 16, Rgb{176, 70, 70});
    fill_rect(image, 90, 12, 16, 16, Rgb{222, 128, 128});
    fill_rect(image, 130, 12, 16, 16, Rgb{200, 80, 45});
    AnalysisParams p = ink_params();
    Analysed r;
    r.run(image, p);
    EXPECT_EQ(r.counts, counts_of(0, 4, 0)) << "the brown must lie within the red's tolerance";

    p.hue_tol = 12.0;
    r.run(image, p);
    EXPECT_EQ(r.counts, counts_of(0, 3, 0));
    ASSERT_EQ(r.rejected.size(), 1u);
    EXPECT_EQ(r.rejected[0].min_x, 130);
    EXPECT_EQ(r.rejected[0].reason, Verdict::OtherHue);
    EXPECT_EQ(r.rejected[0].color, ColorClass::Red);
    EXPECT_GT(r.rejected[0].value, 12.0);
    EXPECT_DOUBLE_EQ(r.rejected[0].limit, 12.0);
}

TEST(InkHueTest, EachColourIsHeldToItsOwnHueTolerance) {
    // The brown square strays from the red's hue by more than 12 and less than 40: a loose common
    // tolerance lets it pass, red's own tighter one does not, and pink's own leaves red alone.
    RgbImage image = make_image(90, 40);
    fill_rect(image, 10, 12, 16, 16, kRed);
    fill_rect(image, 50, 12, 16, 16, Rgb{200, 80, 45});
    AnalysisParams p = ink_params();
    p.hue_tol = 40.0;
    Analysed r;
    p.hue_tol_pink = 12.0;
    r.run(image, p);
    EXPECT_EQ(r.counts, counts_of(0, 2, 0));

    p.hue_tol_red = 12.0;
    r.run(image, p);
    EXPECT_EQ(r.counts, counts_of(0, 1, 0));
    ASSERT_EQ(r.rejected.size(), 1u);
    EXPECT_EQ(r.rejected[0].min_x, 50);
    EXPECT_EQ(r.rejected[0].reason, Verdict::OtherHue);
    EXPECT_DOUBLE_EQ(r.rejected[0].limit, 12.0);

    // Without any hue tolerance but red's own, red is still tested.
    p.hue_tol = 0.0;
    p.hue_tol_pink.reset();
    r.run(image, p);
    EXPECT_EQ(r.counts, counts_of(0, 1, 0));
}

TEST(InkHueTest, TowardInkTakesStrongerColoursOfTheHueButNotDullerOnesOrDarkGray) {
    // The target is the pale red that a thin outline or a small square reads as. Beside it: a
    // filled square of the strong red it stands for; a red as dark but no stronger in colour (darker
    // and grayer: where brown and dull marks lie); a brown mark; the gray target and a darker gray
    // (text).
    const Rgb pale_red{188, 100, 108};
    RgbImage image = make_image(250, 40);
    fill_rect(image, 10, 12, 16, 16, pale_red);
    fill_rect(image, 50, 12, 16, 16, Rgb{196, 52, 60});
    fill_rect(image, 90, 12, 16, 16, Rgb{150, 70, 70});
    fill_rect(image, 130, 12, 16, 16, Rgb{150, 78, 58});
    fill_rect(image, 170, 12, 16, 16, kGray);
    fill_rect(image, 210, 12, 16, 16, Rgb{190, 197, 201});
    AnalysisParams p = ink_params();
    p.t_red = pale_red;
    p.hue_tol = 14.0;
    p.color_tol_red = 20.0;
    Analysed r;
    r.run(image, p);
    EXPECT_EQ(r.counts, counts_of(1, 1, 0)) << ::testing::PrintToString(r.boxes);

    p.toward_ink = 0.3;
    r.run(image, p);
    EXPECT_EQ(r.counts, counts_of(1, 2, 0)) << ::testing::PrintToString(r.boxes);
    ASSERT_EQ(r.rejected.size(), 3u);
    EXPECT_EQ(r.rejected[0].min_x, 90);
    EXPECT_EQ(r.rejected[0].reason, Verdict::OtherColour);
    EXPECT_EQ(r.rejected[1].min_x, 130);
    EXPECT_EQ(r.rejected[2].min_x, 210);
    EXPECT_EQ(r.rejected[2].reason, Verdict::OtherColour);
}

TEST(InkHueTest, GrayMarkHasNoHueOfAStrongColourToKeep) {
    // A faded red target, whose tolerance with the stretch towards the paper reaches a gray mark: the
    // mark keeps none of the red's colour, so it has no hue to stray by, and is not red for that.
    // A pale pink target has too little colour to ask it of a washed-out mark (the gray target is
    // put out of its way).
    RgbImage image = make_image(90, 40);
    fill_rect(image, 10, 12, 16, 16, Rgb{208, 145, 133});
    fill_rect(image, 50, 12, 16, 16, Rgb{201, 200, 193});
    AnalysisParams p = ink_params();
    p.t_red = Rgb{208, 145, 133};
    p.color_tol_red = 27.0;
    p.hue_tol = 12.0;
    Analysed r;
    r.run(image, p);
    EXPECT_EQ(r.counts, counts_of(0, 1, 0)) << ::testing::PrintToString(r.boxes);
    ASSERT_EQ(r.rejected.size(), 1u);
    EXPECT_EQ(r.rejected[0].min_x, 50);
    EXPECT_EQ(r.rejected[0].reason, Verdict::OtherHue);
    EXPECT_GT(r.rejected[0].value, 40.0);

    RgbImage pale = make_image(90, 40);
    fill_rect(pale, 10, 12, 16, 16, Rgb{237, 214, 221});
    fill_rect(pale, 50, 12, 16, 16, Rgb{232, 228, 229});
    p = ink_params();
    p.t_pink = Rgb{237, 214, 221};
    p.t_gray = Rgb{120, 120, 120};
    p.hue_tol = 12.0;
    r.run(pale, p);
    EXPECT_EQ(r.counts, counts_of(0, 0, 2)) << ::testing::PrintToString(r.rejected);
}

TEST(InkHueTest, HueOffsetKeepsLightenedAndWashedOutColoursAndHasNoneForGray) {
    const Rgb red = kRed;
    const double lighter[3] = {red.r + 0.5 * (255.0 - red.r), red.g + 0.5 * (255.0 - red.g),
                               red.b + 0.5 * (255.0 - red.b)};
    const double duller[3] = {150.0, 90.0, 90.0};
    const double brown[3] = {141.0, 80.0, 59.0};
    const double green[3] = {60.0, 160.0, 60.0};
    EXPECT_LT(hue_offset(lighter, red), 1e-6);
    EXPECT_LT(hue_offset(duller, red), 1e-6);
    EXPECT_GT(hue_offset(brown, red), 12.0);
    // The opposite hue is as far as its whole colour: it does not lie along the red at all.
    EXPECT_NEAR(hue_offset(green, red), std::sqrt(2 * 33.3333 * 33.3333 + 66.6667 * 66.6667), 0.01);
    EXPECT_LT(hue_offset(brown, kGray), 0.0) << "a gray target has no hue to keep";
}

TEST(InkHueTest, PaleReadingsDoNotSpeakForTheHue) {
    // A brown mark whose outermost pixels, mixed with the paper, keep hardly any colour: their
    // small offset from the red's hue says nothing, and the brown's own one counts. An outline of
    // the red's hue whose inner side a tint turns orange keeps the red's hue on its outer side.
    PieceReading brown;
    brown.ring_fill = 1.0;
    const double brown_rgb[3] = {130, 74, 38}, pale_rim[3] = {236, 226, 220};
    std::copy(brown_rgb, brown_rgb + 3, brown.rgb);
    std::copy(brown_rgb, brown_rgb + 3, brown.ring_rgb);
    std::copy(pale_rim, pale_rim + 3, brown.rim_rgb);
    EXPECT_GT(piece_hue(brown, kRed), 20.0);

    PieceReading tinted = brown;
    const double orange[3] = {230, 110, 40}, red_rim[3] = {228, 120, 120};
    std::copy(orange, orange + 3, tinted.rgb);
    std::copy(orange, orange + 3, tinted.ring_rgb);
    std::copy(red_rim, red_rim + 3, tinted.rim_rgb);
    EXPECT_LT(piece_hue(tinted, kRed), 1e-6);
}

TEST(InkHueTest, PaleBandDoesNotVouchForTheHueOfAStrongerCore) {
    // A square whose pale band lies within the pink's tolerance and hue, around a stronger core of
    // an orange-yellow: the band keeps too little of the pink's colour to speak for the hue, and
    // the core strays from it.
    RgbImage image = make_image(60, 60);
    fill_rect(image, 15, 15, 30, 30, Rgb{240, 232, 226});
    fill_rect(image, 19, 19, 22, 22, Rgb{238, 220, 200});
    AnalysisParams p = ink_params();
    p.hue_tol = 12.0;
    Analysed r;
    r.run(image, p);
    EXPECT_EQ(r.counts.total, 0);
    ASSERT_EQ(r.rejected.size(), 1u);
    EXPECT_EQ(r.rejected[0].reason, Verdict::OtherHue);
    EXPECT_EQ(r.rejected[0].color, ColorClass::Pink);
    EXPECT_GT(r.rejected[0].value, 12.0);
}

TEST(InkColourTest, SmallDarkBlobWithAGrayEdgeIsNoGraySquare) {
    // Blurred text leaves small blobs: dark in the middle, paler towards the paper, with a ring of
    // the gray's colour on the way. On a piece this small the band along the sides is nearly all
    // of it and reads gray; the stronger half, its middle, is far darker than the gray. Beside it,
    // a gray square of the same size.
    RgbImage image = make_image(70, 40);
    fill_rect(image, 10, 10, 8, 11, Rgb{232, 236, 238});
    fill_rect(image, 11, 11, 6, 9, Rgb{204, 211, 215});
    fill_rect(image, 12, 12, 4, 7, Rgb{170, 176, 180});
    fill_rect(image, 40, 10, 8, 11, kGray);
    Analysed r;
    r.run(image, ink_params());
    EXPECT_EQ(r.counts, counts_of(1, 0, 0));
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].min_x, 40);
    ASSERT_EQ(r.rejected.size(), 1u);
    EXPECT_EQ(r.rejected[0].reason, Verdict::OtherColour);
}

TEST(InkColourTest, SmallBlurredDarkSpeckWhoseStrongerHalfIsGrayIsNoGraySquare) {
    // A dark speck blurred into the paper: a few dark pixels in the middle, ringed by the gray's
    // colour and a paler rim, so that its stronger half reads the gray. A small gray square blurred
    // the same way has a flat top at the gray, and one with two dark pixels of JPEG noise is still
    // gray.
    const Rgb pale{232, 232, 232}, gray{200, 200, 200};
    struct Case {
        const char* name;
        std::function<void(RgbImage&)> draw;
        Verdict verdict;
    };
    const Case cases[] = {
        {"dark speck",
         [&](RgbImage& image) {
             fill_rect(image, 10, 10, 7, 7, pale);
             fill_rect(image, 11, 11, 5, 5, gray);
             fill_rect(image, 12, 12, 3, 3, Rgb{120, 120, 120});
         },
         Verdict::OtherColour},
        {"blurred gray square",
         [&](RgbImage& image) {
             fill_rect(image, 10, 10, 9, 9, pale);
             fill_rect(image, 11, 11, 7, 7, gray);
         },
         Verdict::Counted},
        {"gray square with dark noise",
         [&](RgbImage& image) {
             fill_rect(image, 10, 10, 9, 9, pale);
             fill_rect(image, 11, 11, 7, 7, gray);
             fill_rect(image, 14, 13, 1, 2, Rgb{120, 120, 120});
         },
         Verdict::Counted},
    };
    AnalysisParams p = ink_params();
    p.t_gray = gray;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbImage image = make_image(40, 40);
        c.draw(image);
        Analysed r;
        r.run(image, p);
        if (c.verdict == Verdict::Counted) {
            EXPECT_EQ(r.counts, counts_of(1, 0, 0));
            continue;
        }
        EXPECT_EQ(r.counts, counts_of(0, 0, 0));
        ASSERT_EQ(r.rejected.size(), 1u);
        EXPECT_EQ(r.rejected[0].reason, c.verdict);
        EXPECT_GT(r.rejected[0].value, r.rejected[0].limit);
    }
}

TEST(InkColourTest, SmallDarkBlobThinByItsAreaIsNoGraySquareButASmallGrayOutlineIs) {
    // A small blurred glyph: a dark middle joined to a paler gray rim all round. It covers under
    // three quarters of its box, as an outline does, so its band, the gray rim, was its colour. A
    // piece this small is judged by its whole, thin or not; a small gray outline, whose band and
    // whole are alike, still r.counts.
    RgbImage image = make_image(70, 40);
    // The rim, paler along the sides than along the top and bottom.
    fill_rect(image, 10, 10, 8, 1, Rgb{200, 207, 211});
    fill_rect(image, 10, 17, 8, 1, Rgb{204, 211, 215});
    fill_rect(image, 10, 11, 1, 6, Rgb{216, 223, 227});
    fill_rect(image, 17, 11, 1, 6, Rgb{216, 223, 227});
    // The middle, without its corners, and where it joins the rim.
    const Rgb dark{150, 156, 160};
    fill_rect(image, 13, 12, 2, 4, dark);
    fill_rect(image, 12, 13, 4, 2, dark);
    fill_rect(image, 11, 13, 1, 1, dark);
    fill_rect(image, 16, 14, 1, 1, dark);
    fill_rect(image, 13, 11, 1, 1, dark);
    fill_rect(image, 14, 16, 1, 1, dark);
    outline_rect(image, 40, 10, 9, 9, kGray, 2);
    AnalysisParams p = ink_params();
    p.hue_tol = 12.0;
    Analysed r;
    r.run(image, p);
    EXPECT_EQ(r.counts, counts_of(1, 0, 0));
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].min_x, 40);
    ASSERT_EQ(r.rejected.size(), 1u);
    EXPECT_EQ(r.rejected[0].min_x, 10);
    EXPECT_EQ(r.rejected[0].reason, Verdict::OtherColour);
}

TEST(InkSurroundTest, PieceOfAFaintBarIsNoSquareWhileASquareOnThePaperIs) {
    // A light bar that barely stands out from the paper, darker over one stretch: that stretch is
    // a piece of ink the size of a square, with the rest of the bar, too faint to be ink, all round
    // it. Beside it the same gray as a square on its own.
    RgbImage image = make_image(120, 40);
    fill_rect(image, 5, 13, 70, 14, Rgb{245, 245, 245});
    fill_rect(image, 30, 15, 10, 10, Rgb{232, 232, 232});
    fill_rect(image, 95, 15, 10, 10, Rgb{232, 232, 232});
    AnalysisParams p = ink_params();
    Analysed r;
    r.run(image, p);
    EXPECT_EQ(r.counts, counts_of(2, 0, 0)) << "the stretch of the bar must be a gray piece of ink";

    p.min_surround = 0.3;
    r.run(image, p);
    EXPECT_EQ(r.counts, counts_of(1, 0, 0));
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].min_x, 95);
    ASSERT_EQ(r.rejected.size(), 1u);
    EXPECT_EQ(r.rejected[0].min_x, 30);
    EXPECT_EQ(r.rejected[0].reason, Verdict::NotIsolated);
    EXPECT_LT(r.rejected[0].value, 0.3);
}

TEST(InkEdgeTest, SmallSquareWithCornersFadedBelowTheInkLevelStillCoversItsSides) {
    // Blur rounds off the corners of a small pale square: they fall below the ink level, not to
    // the paper. A square of 9 pixels still covers its sides; a speck of 6 does not.
    AnalysisParams p = ink_params();
    p.t_pink = {240, 180, 200};
    const Rgb faded{248, 238, 242};
    struct Case {
        int side, corner;
        Verdict verdict;
    };
    for (const Case& c : {Case{9, 3, Verdict::Counted}, Case{6, 2, Verdict::OpenEdges}}) {
        SCOPED_TRACE(c.side);
        RgbImage image = make_image(40, 40);
        fill_rect(image, 15, 15, c.side, c.side, p.t_pink);
        for (const int x : {15, 15 + c.side - c.corner})
            for (const int y : {15, 15 + c.side - c.corner}) fill_rect(image, x, y, c.corner, c.corner, faded);
        Analysed r;
        r.run(image, p);
        if (c.verdict == Verdict::Counted) {
            EXPECT_EQ(r.counts, counts_of(0, 0, 1));
            continue;
        }
        EXPECT_EQ(r.counts, counts_of(0, 0, 0));
        ASSERT_EQ(r.rejected.size(), 1u);
        EXPECT_EQ(r.rejected[0].reason, Verdict::OpenEdges);
    }
}

TEST(InkEdgeTest, OutlineJoinedAtCornersAroundAMarkIsReadWholeAndAlone) {
    // A red outline whose top-right and bottom-left corners join only diagonally, around a gray
    // mark: the mark is ink of the same box but not the outline's, so the outline is followed from
    // its first pixel. All four sides are the outline's own, and its colour is red.
    const Rgb red{220, 30, 30};
    RgbImage image = make_image(24, 24);
    fill_rect(image, 2, 2, 19, 1, red);   // top, x 2..20
    fill_rect(image, 21, 3, 1, 19, red);  // right, y 3..21: meets the top at a corner
    fill_rect(image, 2, 3, 1, 18, red);   // left, y 3..20
    fill_rect(image, 3, 21, 18, 1, red);  // bottom, x 3..20: meets the left at a corner
    fill_rect(image, 8, 8, 6, 6, Rgb{120, 120, 120});
    InkPicture ink;
    read_against_paper(image, ink);
    RegionStats region;
    region.min_x = region.min_y = region.first_x = 2;
    region.max_x = region.max_y = 21;
    region.area = 19 + 19 + 18 + 18;
    const PieceReading piece = read_piece(ink, region, ink_strength(25.0));
    ASSERT_TRUE(piece.ok);
    EXPECT_DOUBLE_EQ(piece.edge_cover, 1.0);
    EXPECT_NEAR(piece.rgb[0], red.r, 1.0);
    EXPECT_NEAR(piece.rgb[1], red.g, 1.0);
    EXPECT_NEAR(piece.rgb[2], red.b, 1.0);
}

TEST(InkEdgeTest, PaleOutlineFadingBelowTheInkLevelAlongASideStillCoversIt) {
    // A pale pink outline, 2 pixels wide, whose right side fades for most of its length: below the
    // ink level there, yet not to the paper. Faded to the paper, the side is open; faded where the
    // square sits among other faint marks, the faint pixels tell nothing of its outline.
    struct Case {
        const char* name;
        Rgb gap;
        bool faint_ring;  // faint marks 2 to 3 pixels outside the box all round
        Verdict verdict;
    };
    const Case cases[] = {
        {"faded below the ink level", Rgb{248, 238, 242}, false, Verdict::Counted},
        {"faded to the paper", kWhite, false, Verdict::OpenEdges},
        {"faded among faint marks", Rgb{248, 238, 242}, true, Verdict::OpenEdges},
    };
    AnalysisParams p = ink_params();
    p.t_pink = {240, 180, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbImage image = make_image(60, 60);
        if (c.faint_ring) outline_rect(image, 17, 17, 26, 26, Rgb{245, 245, 245}, 1);
        outline_rect(image, 20, 20, 20, 20, p.t_pink, 2);
        fill_rect(image, 38, 22, 2, 16, c.gap);
        Analysed r;
        r.run(image, p);
        if (c.verdict == Verdict::Counted) {
            EXPECT_EQ(r.counts, counts_of(0, 0, 1));
            continue;
        }
        EXPECT_EQ(r.counts, counts_of(0, 0, 0));
        const auto it = std::find_if(r.rejected.begin(), r.rejected.end(),
                                     [](const RejectedRegion& g) { return g.min_x == 20 && g.min_y == 20; });
        ASSERT_NE(it, r.rejected.end());
        EXPECT_EQ(it->reason, c.verdict);
        EXPECT_LT(it->value, p.min_edge_cover);
    }
}

TEST(InkBoxTest, ColourSmearedBeyondASquareIsLeftOutOfItsBox) {
    // JPEG smears a red square's colour two rows beyond its top and bottom, narrower than the
    // square: the box is the square's own. An outline's box keeps its sides, which are as long as
    // the box.
    struct Case {
        const char* name;
        int thickness;  // 0: filled
    };
    for (const Case c : {Case{"filled", 0}, Case{"outline", 2}}) {
        SCOPED_TRACE(c.name);
        RgbImage image = make_image(60, 60);
        if (c.thickness == 0)
            fill_rect(image, 20, 20, 12, 12, kRed);
        else
            outline_rect(image, 20, 20, 12, 12, kRed, c.thickness);
        const Rgb smear{230, 150, 150};
        fill_rect(image, 24, 18, 4, 2, smear);
        fill_rect(image, 24, 32, 4, 2, smear);
        Analysed r;
        r.run(image, ink_params());
        EXPECT_EQ(r.counts, counts_of(0, 1, 0));
        ASSERT_EQ(r.boxes.size(), 1u);
        EXPECT_EQ(r.boxes[0], (SquareBox{20, 20, 31, 31, ColorClass::Red, r.boxes[0].area}));
    }
}

TEST(InkSurroundTest, StretchOfABarAsTallAsItselfIsNoSquareWhileASquareBesideTextIs) {
    // A light bar, a stretch of it darker and as tall as the bar: paper above and below it, the bar
    // on both sides. Beside it a gray square with a column of text marks close on its left only.
    RgbImage image = make_image(140, 40);
    fill_rect(image, 5, 15, 70, 10, Rgb{245, 245, 245});
    fill_rect(image, 30, 15, 10, 10, Rgb{232, 232, 232});
    fill_rect(image, 110, 15, 10, 10, Rgb{232, 232, 232});
    fill_rect(image, 107, 14, 2, 12, Rgb{150, 150, 150});
    AnalysisParams p = ink_params();
    p.min_surround = 0.45;
    Analysed r;
    r.run(image, p);
    EXPECT_EQ(r.counts, counts_of(1, 0, 0));
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].min_x, 110);
    const auto it =
        std::find_if(r.rejected.begin(), r.rejected.end(), [](const RejectedRegion& g) { return g.min_x == 30; });
    ASSERT_NE(it, r.rejected.end());
    EXPECT_EQ(it->reason, Verdict::NotIsolated);
    EXPECT_LT(it->value, 0.45);
}

TEST(InkColourTest, GrayOutlineHoldingATintIsReadByItsStroke) {
    // A 2-pixel light gray outline holding a yellow tint, as read against the paper: the tint
    // bleeds into the outline's inner side and its middle is yellower still. Whole and band read
    // a yellowish gray nearest the pink, without its hue; the outermost pixels keep too little
    // colour to tell. The stroke, two pixels along the sides and darker than what it holds, is
    // nearer the pink too without its hue; of the targets it matches, the gray is the nearest whose
    // hue it keeps. The same square painted alike to the middle is not an outline and stays out.
    const std::uint8_t stroke[3] = {228, 227, 212}, inner[3] = {238, 237, 214}, middle[3] = {234, 234, 211};
    AnalysisParams p;
    p.ink_contrast = 25.0;
    p.toward_paper = 0.4;
    p.t_gray = rgb_code("#d2d7da");
    p.t_pink = rgb_code("#f5d2d1");
    p.color_tol_gray = 17.1;
    p.color_tol_red = 37.7;
    p.color_tol_pink = 20.9;
    p.hue_tol = 12.0;
    for (const bool outline : {true, false}) {
        InkPicture ink;
        ink.width = ink.height = ink.rows = 40;
        ink.flat.assign(3 * 40 * 40, 255);
        ink.strength.assign(40 * 40, 0);
        for (int y = 5; y < 35; ++y)
            for (int x = 5; x < 35; ++x) {
                const int depth = std::min({x - 5, y - 5, 34 - x, 34 - y});
                const std::uint8_t* c = depth < 2 && outline ? stroke : depth < 4 ? inner : middle;
                const std::size_t at = static_cast<std::size_t>(y) * 40 + x;
                std::copy(c, c + 3, ink.flat.begin() + static_cast<std::ptrdiff_t>(3 * at));
                int sum = 0;
                for (int k = 0; k < 3; ++k) sum += (255 - c[k]) * (255 - c[k]);
                ink.strength[at] = static_cast<std::uint16_t>(sum / 4);
            }
        RegionStats region;
        region.min_x = region.min_y = region.first_x = 5;
        region.max_x = region.max_y = 34;
        region.area = 30 * 30;
        PieceReading piece;
        const NearestTarget n = judge_piece(ink, region, ink_strength(p.ink_contrast), p, piece);
        EXPECT_TRUE(n.matched()) << outline;
        if (outline) {
            EXPECT_EQ(n.color, ColorClass::Gray);
            EXPECT_LE(n.hue, p.hue_tol);
        } else {
            EXPECT_EQ(n.color, ColorClass::Pink);
            EXPECT_GT(n.hue, p.hue_tol);
        }
    }
}

TEST(InkPaperTest, ColouredPanelIsNoPaperWhileDimmedPaperIs) {
    // A page whose light falls to 70 % across it, with a red-brown panel of four blocks square:
    // the page reads white everywhere, the panel reads as the ink it is rather than as paper
    // against which the text on it would turn pale.
    RgbImage image = make_image(320, 192);
    fill_rect(image, 160, 32, 128, 128, Rgb{201, 99, 99});
    light_from_left(image, 0.7);
    InkPicture ink;
    read_against_paper(image, ink);
    const auto strength_at = [&](int x, int y) { return ink.strength[static_cast<std::size_t>(y) * ink.width + x]; };
    EXPECT_LT(strength_at(100, 96), ink_strength(10.0));
    EXPECT_LT(strength_at(305, 96), ink_strength(10.0));
    EXPECT_GT(strength_at(224, 96), ink_strength(60.0));
}

TEST(InkPaperTest, WhitePaperLeavesThePictureAsItIsAndTintedPaperBelowIsStillRead) {
    // White paper above, a cream paper below, both with a sprinkling of marks of every colour; 100
    // columns, so that each row ends in a few pixels short of a full run. On white paper a pixel keeps
    // its colour and its strength is its squared distance from white over 4; on the cream paper the
    // paper itself reads white.
    RgbImage image = make_image(100, 192);
    fill_rect(image, 0, 96, 100, 96, Rgb{236, 226, 204});
    for (int i = 0; i < 600; ++i) {
        const int x = (i * 37) % 100, y = (i * 53) % 192;
        const std::uint8_t v = static_cast<std::uint8_t>(40 + (i * 29) % 200);
        const Rgb c{v, static_cast<std::uint8_t>(255 - v / 2), static_cast<std::uint8_t>((v * 7) % 256)};
        fill_rect(image, x, y, 1, 1, c);
    }
    InkPicture ink;
    read_against_paper(image, ink);
    // Rows down to the middle of the third block row mix two block rows of white paper.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * 100 + x;
            const std::uint8_t* p = image.at(x, y);
            int sum = 0;
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(ink.colours(y)[3 * x + k], p[k]) << x << "," << y;
                sum += (255 - p[k]) * (255 - p[k]);
            }
            ASSERT_EQ(ink.strength[at], sum / 4) << x << "," << y;
        }
    int cream_paper = 0;
    for (int y = 112; y < 192; ++y)
        for (int x = 0; x < 100; ++x) {
            const std::uint8_t* p = image.at(x, y);
            if (p[0] != 236 || p[1] != 226 || p[2] != 204) continue;
            ++cream_paper;
            ASSERT_LT(ink.strength[static_cast<std::size_t>(y) * 100 + x], ink_strength(3.0)) << x << "," << y;
        }
    EXPECT_GT(cream_paper, 7000);
}

TEST(InkColourTest, ThinOutlinesLoseColourAtTheirBrightnessButGrayStaysGray) {
    // JPEG keeps colour coarser than brightness: a thin red outline keeps the red's brightness and
    // loses some of its colour, besides lightening towards the paper.
    const AnalysisParams p = ink_params();
    const Rgb t = p.t_red;
    const double luma = 0.299 * t.r + 0.587 * t.g + 0.114 * t.b;
    const auto washed = [&](double towards_white, double towards_gray) {
        const double c[3] = {double(t.r), double(t.g), double(t.b)};
        std::vector<double> rgb(3);
        for (int k = 0; k < 3; ++k)
            rgb[static_cast<std::size_t>(k)] = c[k] + towards_white * (255.0 - c[k]) + towards_gray * (luma - c[k]);
        return rgb;
    };
    struct Case {
        double white, gray;
        bool exact;  // within reach: no distance left
    };
    for (const Case& c : {Case{0.0, 0.1, true}, Case{0.3, 0.08, true}, Case{0.0, 0.3, false}, Case{0.0, 1.0, false}}) {
        const std::vector<double> rgb = washed(c.white, c.gray);
        const NearestTarget n = nearest_target(rgb.data(), p);
        SCOPED_TRACE(::testing::Message() << "white " << c.white << " gray " << c.gray);
        EXPECT_EQ(n.color, ColorClass::Red);
        if (c.exact)
            EXPECT_LT(n.distance, 1e-6);
        else
            EXPECT_GT(n.distance, 1.0);
    }
    // The gray of the red's own brightness (gray text) stays far outside the red's tolerance.
    const std::vector<double> text = washed(0.0, 1.0);
    EXPECT_GT(nearest_target(text.data(), p).distance, p.color_tol_red.value_or(0.0));
}

TEST(InkColourTest, ThinOutlineThatLostHalfItsColourIsStillRedButTintedTextIsNot) {
    // A 2-pixel red outline saved as JPEG keeps the red's brightness and about half of its colour
    // (the colour is kept per 2 x 2 pixels, half of them paper): further from the red than its
    // tolerance, yet of the red's hue. Gray text tinted by the paper at that brightness keeps
    // hardly any colour, a brown outline has another hue, and a filled square of the washed-out
    // colour has a core that would have kept it.
    const Rgb half_red{166, 84, 84};
    RgbImage image = make_image(200, 40);
    outline_rect(image, 10, 12, 14, 14, half_red, 2);
    outline_rect(image, 50, 12, 14, 14, Rgb{140, 95, 95}, 2);
    outline_rect(image, 90, 12, 14, 14, Rgb{150, 95, 55}, 2);
    fill_rect(image, 130, 12, 14, 14, half_red);
    AnalysisParams p = ink_params();
    p.t_red = {217, 61, 61};
    p.color_tol_red = 37.0;
    Analysed r;
    r.run(image, p);
    EXPECT_EQ(r.counts.red, 0) << "without a hue to check, washed-out colours keep their tolerance";

    p.hue_tol = 12.0;
    r.run(image, p);
    EXPECT_EQ(r.counts, counts_of(0, 1, 0));
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].min_x, 10);
    EXPECT_EQ(r.rejected.size(), 3u);
}

TEST(InkColourTest, WashedOutPinkOutlineIsPinkNotGray) {
    // A thin pink outline in a JPEG keeps its brightness but loses most of its colour: it lies a
    // little nearer to a light gray than to the pink, yet it is still pinker than the gray, while
    // gray squares, however washed out, stay gray.
    AnalysisParams p = ink_params();
    p.t_gray = {199, 205, 204};
    p.t_pink = {246, 204, 216};
    const auto toward_white = [](const Rgb& t, double s) {
        return std::vector<double>{t.r + s * (255.0 - t.r), t.g + s * (255.0 - t.g), t.b + s * (255.0 - t.b)};
    };
    struct Case {
        std::vector<double> rgb;
        ColorClass color;
    };
    const Case cases[] = {
        {{228, 211, 214}, ColorClass::Pink},
        {{225, 209, 211}, ColorClass::Pink},
        {toward_white(p.t_pink, 0.2), ColorClass::Pink},
        {toward_white(p.t_gray, 0.0), ColorClass::Gray},
        {toward_white(p.t_gray, 0.3), ColorClass::Gray},
        {{205, 205, 205}, ColorClass::Gray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2]);
        const NearestTarget n = nearest_target(c.rgb.data(), p);
        EXPECT_EQ(n.color, c.color);
        EXPECT_TRUE(n.matched());
    }
}

TEST(InkColourTest, SolidSquareOfAPinkishGrayStaysGrayBesideAPalePink) {
    // A pinkish gray and a pale pink a few steps apart, as a low-quality JPEG leaves them. A filled
    // square keeps its colour: it is the gray it is nearest to, not the pink washed out towards its
    // own gray; a thin outline of the same colour is taken as the pink that lost its colour.
    AnalysisParams p = ink_params();
    p.t_gray = rgb_code("#ddd4d7");
    p.t_pink = rgb_code("#e5ced6");
    p.color_tol_gray = p.color_tol_pink = 17.0;
    const Rgb c{224, 213, 217};
    RgbImage image = make_image(80, 40);
    fill_rect(image, 8, 10, 20, 20, c);
    fill_rect(image, 48, 10, 20, 20, c);
    fill_rect(image, 50, 12, 16, 16, kWhite);
    Analysed r;
    r.run(image, p);
    EXPECT_EQ(r.counts.gray, 1);
    EXPECT_EQ(r.counts.pink, 1);
    ASSERT_EQ(r.boxes.size(), 2u);
    EXPECT_EQ(r.boxes[0].color, ColorClass::Gray);
    EXPECT_EQ(r.boxes[0].min_x, 8);
}

}  // namespace
}  // namespace sc
