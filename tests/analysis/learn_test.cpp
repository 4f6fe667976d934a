// Settings learned from marked examples: what they must achieve on the pictures they were learned
// from (every marked square counted, the areas marked "none" empty, the drawn colours found), and
// the examples file's faults, each named with its entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "analysis/learn.h"
#include "imageio/image_io.h"
#include "pixels/analyze.h"
#include "platform/path_text.h"
#include "support/analysed.h"
#include "support/images.h"
#include "support/printers.h"
#include "support/temp_folder.h"

namespace sc {
namespace {

using namespace sc::testing;

// Draws pages whose squares and colours are known, gives some of the squares to learn_settings as
// marked examples, and judges the returned settings by running them over pictures again. draw_page
// records what it draws, mark turns such a record into an example box, and check_examples and
// analyze_pixels then show whether the learned settings find the squares. An ExamplePicture holds
// only a pointer to its image, so the page or image has to outlive it. The examples-file cases
// write JSON text beside a small picture and search the error message, whichever of the reading
// and learning steps gives it.
double distance(Rgb a, Rgb b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

// The sums are not clamped, so a shift has to leave each channel within 0..255 by itself.
Rgb shifted(Rgb c, int dr, int dg, int db) { return {c.r + dr, c.g + dg, c.b + db}; }

// x and y are the top left pixel, so the square's last column is x + side - 1. The record holds
// the exact box, without a red square's rim.
struct DrawnSquare {
    ColorClass color;
    int x, y, side;
    bool outline;
};

// A page as a scan gives it: tinted paper with noise, squares in colours shifted from the
// defaults, a red square's pink rim, dark text marks and a large tinted area.
struct Page {
    RgbImage image;
    std::vector<DrawnSquare> squares;
    // The colours as drawn, before the noise; the tests compare the learned targets with them.
    Rgb paper, gray, red, pink;
};

// Fifteen squares stand in 5 columns of 60 pixels and 3 rows of 70. The shift moves the channels
// unevenly: 12 changes gray by (-12, 0, -6), red by (-12, 6, 0) and pink by (-6, 4, -12).
Page draw_page(unsigned seed, Rgb paper, int shift) {
    Page page;
    page.paper = paper;
    page.gray = shifted(kGray, -shift, 0, -shift / 2);
    page.red = shifted(kRed, -shift, shift / 2, 0);
    page.pink = shifted(kPink, -shift / 2, shift / 3, -shift);
    page.image = make_image(360, 260, paper);
    std::mt19937 rng(seed);
    int k = 0;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col, ++k) {
            // k % 3 runs through 0, 1, 2, so each class gets five squares; Gray, Red and Pink have
            // to hold the values 1 to 3 for this cast.
            const ColorClass color = static_cast<ColorClass>(1 + k % 3);
            // The side is 10 to 29. Even the widest square, rim included, ends at x + 29, and the
            // text starts at x + 40, so the two never join into one region.
            const int side = 10 + static_cast<int>(rng() % 20);
            const int x = 10 + col * 60, y = 10 + row * 70;
            // True for k = 3, 7 and 11, whose k % 3 is 0, 1 and 2: one outline in each colour.
            const bool outline = k % 4 == 3;
            const Rgb c = color == ColorClass::Gray ? page.gray : color == ColorClass::Red ? page.red : page.pink;
            if (outline) {
                outline_rect(page.image, x, y, side, side, c, 2);
                // With the smallest side, 10, the mark covers offsets 4 to 6 and stays clear of
                // the outline's inner edge at offsets 1 and 8.
                fill_rect(page.image, x + side / 2 - 1, y + side / 2 - 1, 3, 3, Rgb{60, 60, 60});
            } else {
                fill_rect(page.image, x, y, side, side, c);
                // The rim touches the red on all sides and is not recorded as a square, so
                // counting it as a pink one would break the comparison of counts.
                if (color == ColorClass::Red) outline_rect(page.image, x - 1, y - 1, side + 2, side + 2, page.pink);
            }
            page.squares.push_back({color, x, y, side, outline});
            // Dark text to the right of the square, at a distance.
            for (int t = 0; t < 4; ++t)
                fill_rect(page.image, x + 40, y + 4 * t, 1 + static_cast<int>(rng() % 8), 2, Rgb{40, 40, 80});
        }
    // Each channel moves by -3 to 3. The cast to int has to come before the subtraction, since
    // unsigned arithmetic would wrap below zero instead of reaching the clamp. White paper ends up
    // between 252 and 255.
    for (std::uint8_t& v : page.image.pixels)
        v = static_cast<std::uint8_t>(std::clamp(v + static_cast<int>(rng() % 7) - 3, 0, 255));
    return page;
}

// An example of `color` (Unmatched: an area marked "none") with the box [x0, x1] x [y0, y1].
LearningExample example(ColorClass color, int x0, int y0, int x1, int y1) {
    LearningExample e;
    e.color = color;
    e.min_x = x0;
    e.min_y = y0;
    e.max_x = x1;
    e.max_y = y1;
    return e;
}

// The box errs outwards in x and inwards in y. A square at (10, 10) with side 10 and slack 2 gives
// columns 8 to 21 and rows 12 to 17, all inclusive. Twice the slack must stay below the side, or
// the box turns inside out.
LearningExample mark(const DrawnSquare& s, int slack) {
    LearningExample e;
    e.color = s.color;
    e.min_x = s.x - slack;
    e.min_y = s.y + slack;
    e.max_x = s.x + s.side - 1 + slack;
    e.max_y = s.y + s.side - 1 - slack;
    return e;
}

struct LearnCase {
    std::string name;
    Rgb paper;
    int shift;
    int per_colour;  // squares marked per colour
    int slack;       // how far the marked boxes lie off
};

class LearnTest : public ::testing::TestWithParam<LearnCase> {};

TEST_P(LearnTest, CountsTheMarkedSquaresAndFindsTheDrawnColours) {
    const LearnCase& c = GetParam();
    // The seed is the same in each case and the random draws do not depend on paper or shift, so
    // the cases share one layout and differ in colours and marking.
    const Page page = draw_page(7, c.paper, c.shift);
    ExamplePicture picture;
    picture.image = &page.image;
    // Indexed by the class value, 1 to 3; slot 0 stays unused. With two per colour, squares 0 to 5
    // are marked, among them the outline at k = 3, while the outlines at 7 and 11 must be found
    // unmarked.
    int taken[4] = {0, 0, 0, 0};
    for (const DrawnSquare& s : page.squares)
        if (taken[static_cast<int>(s.color)]++ < c.per_colour) picture.examples.push_back(mark(s, c.slack));
    const Result<AnalysisParams> learned = learn_settings({picture}, AnalysisParams{});
    ASSERT_TRUE(learned.ok()) << learned.error();
    const AnalysisParams& p = learned.value();

    const ExampleCheck check = check_examples(picture, p);
    EXPECT_EQ(check.squares_found, check.squares);
    // Squares are read against their paper: the targets are the drawn colours as they would be on
    // white paper, or lighter stretches of them towards white, within their tolerance.
    ASSERT_TRUE(p.reads_ink());
    // Undoes the paper's tint channel by channel, in whole numbers: 200 on a paper channel of 242
    // becomes 51000 / 242 = 210. White paper changes nothing.
    const auto on_white = [&](Rgb drawn) {
        return Rgb{drawn.r * 255 / page.paper.r, drawn.g * 255 / page.paper.g, drawn.b * 255 / page.paper.b};
    };
    // The limit is the learned tolerance itself, so the drawn colour has to lie within reach of
    // its own target.
    EXPECT_LT(distance(p.t_gray, on_white(page.gray)), p.tolerance_for(ColorClass::Gray));
    EXPECT_LT(distance(p.t_red, on_white(page.red)), p.tolerance_for(ColorClass::Red));
    EXPECT_LT(distance(p.t_pink, on_white(page.pink)), p.tolerance_for(ColorClass::Pink));

    // And the unmarked squares of the page count too, and nothing else.
    AnalysisWorkspace ws;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    analyze_pixels(page.image, p, ws, counts, boxes);
    SquareCounts drawn;
    for (const DrawnSquare& s : page.squares) {
        drawn.gray += s.color == ColorClass::Gray;
        drawn.red += s.color == ColorClass::Red;
        drawn.pink += s.color == ColorClass::Pink;
    }
    // SquareCounts is compared as a whole, so the total has to be filled in too.
    drawn.total = drawn.gray + drawn.red + drawn.pink;
    EXPECT_EQ(counts, drawn);
}

INSTANTIATE_TEST_SUITE_P(Pages, LearnTest,
                         ::testing::Values(LearnCase{"WhitePaperExactBoxes", kWhite, 0, 2, 0},
                                           LearnCase{"TintedPaperShiftedColours", Rgb{242, 236, 224}, 12, 2, 2},
                                           LearnCase{"OneEachBoxesOff", Rgb{246, 244, 238}, 8, 1, 3}),
                         [](const auto& case_info) { return case_info.param.name; });

TEST(LearnSettingsTest, AreaMarkedNoneStaysEmpty) {
    Page page = draw_page(3, kWhite, 0);
    // A pink-like square that the marked pink squares' tolerance would take in.
    fill_rect(page.image, 300, 225, 16, 16, shifted(page.pink, 0, -14, 0));
    ExamplePicture picture;
    picture.image = &page.image;
    for (const DrawnSquare& s : page.squares)
        if (s.color == ColorClass::Pink) picture.examples.push_back(mark(s, 1));
    picture.examples.push_back(example(ColorClass::Unmatched, 295, 220, 320, 245));
    const Result<AnalysisParams> learned = learn_settings({picture}, AnalysisParams{});
    ASSERT_TRUE(learned.ok()) << learned.error();
    const ExampleCheck check = check_examples(picture, learned.value());
    EXPECT_EQ(check.squares_found, check.squares);
    EXPECT_EQ(check.none_areas_clean, 1);
}

TEST(LearnSettingsTest, TwoPicturesTenExamples) {
    const Page a = draw_page(11, kWhite, 5);
    const Page b = draw_page(12, kWhite, 5);
    std::vector<ExamplePicture> pictures{{&a.image, {}}, {&b.image, {}}};
    // Picture a teaches with its top row, squares 0 to 4, and b with its middle row, 5 to 9. Each
    // half holds one outline, k = 3 and k = 7, and all three colours.
    for (int i = 0; i < 5; ++i) {
        pictures[0].examples.push_back(mark(a.squares[static_cast<std::size_t>(i)], 1));
        pictures[1].examples.push_back(mark(b.squares[static_cast<std::size_t>(i + 5)], 2));
    }
    const Result<AnalysisParams> learned = learn_settings(pictures, AnalysisParams{});
    ASSERT_TRUE(learned.ok()) << learned.error();
    // One set of settings has to serve both pictures, so each is checked by itself.
    for (const ExamplePicture& picture : pictures) {
        const ExampleCheck check = check_examples(picture, learned.value());
        EXPECT_EQ(check.squares_found, check.squares);
    }
}

TEST(LearnSettingsTest, OutlineCrossedByMarksTeachesItsOwnColourAndShape) {
    // The one pink example is an outline with dark strokes joined to it; beside it a filled pink
    // square and a pink stroke as tall as the square and a third as wide.
    RgbImage image = make_image(160, 70);
    outline_rect(image, 15, 15, 30, 30, kPink, 2);
    for (int i = 2; i < 28; ++i) fill_rect(image, 15 + i, 15 + i, 2, 1, Rgb{50, 50, 50});
    fill_rect(image, 17, 29, 26, 2, Rgb{50, 50, 50});
    fill_rect(image, 70, 20, 20, 20, kPink);
    fill_rect(image, 120, 20, 7, 20, kPink);
    ExamplePicture picture{&image, {}};
    picture.examples.push_back(example(ColorClass::Pink, 14, 14, 45, 45));
    const Result<AnalysisParams> learned = learn_settings({picture}, AnalysisParams{});
    ASSERT_TRUE(learned.ok()) << learned.error();
    const AnalysisParams& p = learned.value();
    EXPECT_LT(distance(p.t_pink, kPink), 10.0) << ::testing::PrintToString(p);
    EXPECT_GT(p.min_aspect, 0.35);

    AnalysisWorkspace ws;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    analyze_pixels(image, p, ws, counts, boxes);
    EXPECT_EQ(counts.pink, 2) << ::testing::PrintToString(boxes);
}

TEST(LearnSettingsTest, RedsTeachTheirHueAndBrownMarksStayOut) {
    // Two red squares marked, a third washed out towards its own gray (as JPEG leaves a small one)
    // and a brown mark as close to the red as that one, but of another hue.
    RgbImage image = make_image(200, 60);
    fill_rect(image, 10, 20, 16, 16, kRed);
    fill_rect(image, 50, 20, 16, 16, kRed);
    fill_rect(image, 90, 20, 16, 16, Rgb{180, 72, 72});
    fill_rect(image, 130, 20, 16, 16, Rgb{200, 80, 45});
    ExamplePicture picture{&image, {}};
    for (const int x : {10, 50}) {
        picture.examples.push_back(example(ColorClass::Red, x, 20, x + 15, 35));
    }
    const Result<AnalysisParams> learned = learn_settings({picture}, AnalysisParams{});
    ASSERT_TRUE(learned.ok()) << learned.error();
    const AnalysisParams& p = learned.value();
    EXPECT_GT(p.hue_tol, 0.0) << ::testing::PrintToString(p);

    Analysed r;
    r.run(image, p);
    EXPECT_EQ(r.counts.red, 3) << ::testing::PrintToString(r.boxes);
    ASSERT_EQ(r.rejected.size(), 1u);
    EXPECT_EQ(r.rejected[0].min_x, 130);
    EXPECT_EQ(r.rejected[0].reason, Verdict::OtherHue);
}

TEST(LearnSettingsTest, PaleMarkedOutlinesStillTeachTheirFilledSquares) {
    // Only thin red outlines are marked, in the pale red that blur and JPEG leave of them; the
    // filled squares of the same red are stronger. A brown mark stays out.
    const Rgb pale_red{188, 100, 108}, strong_red{196, 52, 60};
    RgbImage image = make_image(260, 60);
    for (const int x : {10, 50}) {
        outline_rect(image, x, 20, 20, 20, pale_red, 2);
        fill_rect(image, x + 8, 28, 4, 4, Rgb{60, 60, 60});
    }
    fill_rect(image, 90, 20, 18, 18, strong_red);
    fill_rect(image, 130, 20, 14, 14, strong_red);
    fill_rect(image, 170, 20, 16, 16, Rgb{150, 78, 58});
    outline_rect(image, 210, 20, 20, 20, kPink, 2);
    ExamplePicture picture{&image, {}};
    for (const int x : {10, 50}) {
        picture.examples.push_back(example(ColorClass::Red, x - 1, 21, x + 19, 40));
    }
    picture.examples.push_back(example(ColorClass::Pink, 210, 20, 229, 39));
    const Result<AnalysisParams> learned = learn_settings({picture}, AnalysisParams{});
    ASSERT_TRUE(learned.ok()) << learned.error();
    const AnalysisParams& p = learned.value();
    EXPECT_LT(distance(p.t_red, pale_red), 10.0) << ::testing::PrintToString(p);
    EXPECT_GT(p.toward_ink, 0.0) << ::testing::PrintToString(p);
    ASSERT_TRUE(p.hue_tol_red && p.hue_tol_pink) << ::testing::PrintToString(p);

    Analysed r;
    r.run(image, p);
    EXPECT_EQ(r.counts.red, 4) << ::testing::PrintToString(r.boxes);
    EXPECT_EQ(r.counts.pink, 1) << ::testing::PrintToString(r.boxes);
    // Of the pieces not counted, beside the dark marks inside the outlines, the brown alone.
    std::vector<RejectedRegion> others;
    for (const RejectedRegion& g : r.rejected)
        if (g.min_x >= 90) others.push_back(g);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].min_x, 170);
    EXPECT_EQ(others[0].reason, Verdict::OtherHue);
}

TEST(LearnSettingsTest, LargeMarkedSquaresStillCountTheSmallOnes) {
    // Only squares of 24 px are marked, while the page also holds squares of 7 px, as a picture
    // taken smaller gives them; a speck of 3 px stays out.
    RgbImage image = make_image(220, 60);
    fill_rect(image, 10, 18, 24, 24, kGray);
    fill_rect(image, 50, 18, 24, 24, kGray);
    for (const int x : {100, 130, 160}) fill_rect(image, x, 26, 7, 7, kGray);
    fill_rect(image, 190, 28, 3, 3, kGray);
    ExamplePicture picture{&image, {}};
    for (const int x : {10, 50}) picture.examples.push_back(example(ColorClass::Gray, x, 18, x + 23, 41));
    const Result<AnalysisParams> learned = learn_settings({picture}, AnalysisParams{});
    ASSERT_TRUE(learned.ok()) << learned.error();
    EXPECT_LE(learned.value().min_side, 7) << ::testing::PrintToString(learned.value());
    Analysed r;
    r.run(image, learned.value());
    EXPECT_EQ(r.counts.gray, 5) << ::testing::PrintToString(r.boxes);
}

TEST(LearnSettingsTest, MarkInsideAnOutlineTooPaleToSeeTeachesNoColour) {
    // Two gray squares marked, and a box marked round a gray outline that the picture lost (too
    // pale to be told from the paper), holding a strong blue dot in its middle: the dot is not that
    // square, and gray stays gray.
    RgbImage image = make_image(200, 60);
    fill_rect(image, 10, 18, 20, 20, kGray);
    fill_rect(image, 50, 18, 20, 20, kGray);
    fill_rect(image, 108, 24, 8, 8, Rgb{57, 111, 219});
    ExamplePicture picture{&image, {}};
    for (const int x : {10, 50}) picture.examples.push_back(example(ColorClass::Gray, x, 18, x + 19, 37));
    picture.examples.push_back(example(ColorClass::Gray, 101, 17, 122, 38));
    const Result<AnalysisParams> learned = learn_settings({picture}, AnalysisParams{});
    ASSERT_TRUE(learned.ok()) << learned.error();
    EXPECT_LT(distance(learned.value().t_gray, kGray), 10.0) << ::testing::PrintToString(learned.value());
    Analysed r;
    r.run(image, learned.value());
    EXPECT_EQ(r.counts.gray, 2) << ::testing::PrintToString(r.boxes);
}

TEST(LearnSettingsTest, SquaresStandApartUnlessAMarkedOneDoesNot) {
    // Two gray squares marked on the paper: the learned settings ask for paper beside a square, so
    // a stretch of a faint bar is no square. Then one marked square sits in a dark frame two pixels
    // away, as in the cell of a table: squares need not stand apart, and it counts.
    RgbImage image = make_image(200, 60);
    fill_rect(image, 10, 20, 14, 14, kGray);
    fill_rect(image, 50, 20, 14, 14, kGray);
    fill_rect(image, 90, 18, 60, 18, Rgb{245, 245, 245});
    fill_rect(image, 110, 20, 14, 14, kGray);
    ExamplePicture picture{&image, {}};
    for (const int x : {10, 50}) {
        picture.examples.push_back(example(ColorClass::Gray, x, 20, x + 13, 33));
    }
    Result<AnalysisParams> learned = learn_settings({picture}, AnalysisParams{});
    ASSERT_TRUE(learned.ok()) << learned.error();
    EXPECT_GT(learned.value().min_surround, 0.0) << ::testing::PrintToString(learned.value());
    AnalysisWorkspace ws;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    analyze_pixels(image, learned.value(), ws, counts, boxes);
    EXPECT_EQ(counts.gray, 2) << ::testing::PrintToString(boxes);

    outline_rect(image, 161, 17, 20, 20, Rgb{60, 60, 60}, 2);
    fill_rect(image, 164, 20, 14, 14, kGray);
    picture.examples.push_back(example(ColorClass::Gray, 164, 20, 177, 33));
    learned = learn_settings({picture}, AnalysisParams{});
    ASSERT_TRUE(learned.ok()) << learned.error();
    const ExampleCheck check = check_examples(picture, learned.value());
    EXPECT_EQ(check.squares_found, check.squares) << ::testing::PrintToString(learned.value());
    EXPECT_EQ(learned.value().min_surround, 0.0);
}

TEST(LearnSettingsTest, NothingMarkedIsRefused) {
    const Page page = draw_page(1, kWhite, 0);
    ExamplePicture picture{&page.image, {}};
    LearningExample none;
    // Only the far corner is set; the class and the near corner keep the defaults of
    // LearningExample.
    none.max_x = none.max_y = 5;
    picture.examples.push_back(none);
    const Result<AnalysisParams> learned = learn_settings({picture}, AnalysisParams{});
    ASSERT_FALSE(learned.ok());
    EXPECT_NE(learned.error().find("四角形"), std::string::npos) << learned.error();
}

struct FileCase {
    std::string name;
    std::string text;
    std::vector<std::string> expected;  // pieces the message must hold
};

class ExamplesFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(ExamplesFileTest, FaultIsNamedWithItsEntry) {
    init_image_library();
    const FileCase& c = GetParam();
    TempFolder folder("learn");
    ASSERT_TRUE(write_image_file(path_to_utf8(folder / "page.png"), make_image(20, 20)).ok());
    const std::string file = path_to_utf8(folder / "examples.json");
    {
        // The block closes the stream, so the text is on disk before read_examples_file opens it.
        std::ofstream out(path_from_utf8(file), std::ios::binary);
        out << c.text;
    }
    std::string message;
    const Result<std::vector<LearningExample>> read = read_examples_file(file);
    // Some faults show while the file is read and others only when learning opens the pictures;
    // either message will do, but one of the steps has to fail.
    if (!read.ok()) {
        message = read.error();
    } else {
        const Result<AnalysisParams> learned = learn_settings(read.value(), AnalysisParams{});
        ASSERT_FALSE(learned.ok());
        message = learned.error();
    }
    for (const std::string& piece : c.expected) EXPECT_NE(message.find(piece), std::string::npos) << message;
}

// A sound entry, put first in some cases so that the faulty one is the second and its number in
// the message can be told from a fixed 1. Its box fits the 20 x 20 picture, while a right edge of
// 30 does not.
const char* kGood = R"({"image": "page.png", "class": "gray", "box": [2, 2, 9, 9]})";

INSTANTIATE_TEST_SUITE_P(
    Faults, ExamplesFileTest,
    ::testing::Values(FileCase{"NotJson", "{\"examples\": [", {"JSON"}},
                      FileCase{"NoExamples", "{\"samples\": []}", {"\"examples\""}},
                      FileCase{"MissingKey",
                               std::string("{\"examples\": [") + kGood +
                                   R"(, {"image": "page.png", "class": "gray"}]})",
                               {"2 番目", "\"box\""}},
                      FileCase{"WrongClass",
                               R"({"examples": [{"image": "page.png", "class": "blue", "box": [2, 2, 9, 9]}]})",
                               {"1 番目", "\"class\""}},
                      FileCase{"BoxNotFour",
                               R"({"examples": [{"image": "page.png", "class": "red", "box": [2, 2, 9]}]})",
                               {"1 番目", "\"box\""}},
                      FileCase{"BoxOutOfPicture",
                               std::string("{\"examples\": [") + kGood +
                                   R"(, {"image": "page.png", "class": "red", "box": [2, 2, 30, 9]}]})",
                               {"2 番目", "[2, 2, 30, 9]", "はみ出し"}},
                      FileCase{"MissingImage",
                               std::string("{\"examples\": [") + kGood +
                                   R"(, {"image": "nothere.png", "class": "pink", "box": [2, 2, 9, 9]}]})",
                               {"2 番目", "nothere.png"}}),
    [](const auto& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace sc
