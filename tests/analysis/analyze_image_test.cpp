/*
 * Checks reading a picture file and counting its coloured squares end to end. Most tests draw a
 * small picture, save it in a temporary folder and compare the analysis with what was drawn. Both
 * call forms are covered: the one returning a fresh result, and the one filling a workspace and
 * result that the caller keeps between files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/analyze_file.h"
#include "imageio/image_io.h"
#include "support/files.h"
#include "support/images.h"
#include "support/printers.h"
#include "support/temp_folder.h"

namespace sc {
namespace {

namespace fs = std::filesystem;
using namespace sc::testing;

class AnalyzeImage : public ::testing::Test {
protected:
    // A lossless picture with a gray and a red square, and an outline around white that never counts.
    std::string write_fixture(RgbImage& drawn) {
        drawn = make_image(40, 30);
        fill_rect(drawn, 2, 3, 5, 5, kRed);
        fill_rect(drawn, 20, 1, 6, 6, kGray);
        outline_rect(drawn, 10, 12, 20, 15, kPink);
        const std::string path = (dir_ / "squares.png").string();
        // PNG keeps every pixel, so a test can compare the decoded picture with `drawn` byte for
        // byte. A failed write is reported with EXPECT because ASSERT macros need a function
        // returning void.
        const Status written = write_image_file(path, drawn);
        EXPECT_TRUE(written.ok()) << written.error();
        return path;
    }

    TempFolder folder_{"analyze-image"};
    // Must stay declared after folder_: members are initialised in declaration order, and this one
    // reads the folder's path.
    fs::path dir_ = folder_.path();
};

TEST_F(AnalyzeImage, ReadsAndAnalysesAFile) {
    RgbImage drawn;
    const std::string path = write_fixture(drawn);
    const AnalysisResult result =
        analyze_image(path, 15, 38.0, 0.45, true, {208, 215, 219}, {200, 56, 56}, {242, 203, 209});
    ASSERT_TRUE(result.readable);
    // Gray, red, pink, total: the 20 x 15 pink outline adds nothing.
    EXPECT_EQ(result.counts, (SquareCounts{1, 1, 0, 2}));
    ASSERT_EQ(result.detected_boxes.size(), 2u);
    // Box corners are inclusive: the gray square drawn at (20, 1) with side 6 ends at 20 + 6 - 1 =
    // 25 and 1 + 6 - 1 = 6, area 36. It is expected first although it was drawn second.
    EXPECT_EQ(result.detected_boxes[0], (SquareBox{20, 1, 25, 6, ColorClass::Gray, 36}));
    EXPECT_EQ(result.detected_boxes[1], (SquareBox{2, 3, 6, 7, ColorClass::Red, 25}));
    EXPECT_EQ(result.image.width, 40);
    EXPECT_EQ(result.image.height, 30);
    EXPECT_EQ(result.image.pixels, drawn.pixels);
}

TEST_F(AnalyzeImage, ParametersReachTheAnalysis) {
    RgbImage drawn;
    const std::string path = write_fixture(drawn);
    // Gray given as the red square's colour and the others far away: the red square now counts as
    // gray, and nothing else counts.
    const AnalysisResult swapped = analyze_image(path, 15, 38.0, 0.45, true, {200, 56, 56}, {1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(swapped.counts, (SquareCounts{1, 0, 0, 1}));
    // A minimum area above both squares.
    EXPECT_EQ(analyze_image(path, 37, 38.0, 0.45, true, {208, 215, 219}, {200, 56, 56}, {242, 203, 209}).counts.total,
              0);
}

TEST_F(AnalyzeImage, UnreadableFilesGiveOnlyTheMark) {
    const std::string missing = (dir_ / "missing.png").string();
    const std::string garbage = (dir_ / "garbage.jpg").string();
    write_bytes(garbage, "not a picture at all");
    // Three ways to fail: no such file, bytes that are no picture, and a folder in place of a
    // file.
    for (const std::string& path : {missing, garbage, dir_.string()}) {
        const AnalysisResult result =
            analyze_image(path, 15, 38.0, 0.45, true, {208, 215, 219}, {200, 56, 56}, {242, 203, 209});
        EXPECT_FALSE(result.readable) << path;
        EXPECT_EQ(result.counts, SquareCounts{});
        EXPECT_TRUE(result.detected_boxes.empty());
    }
}

TEST_F(AnalyzeImage, KeptBuffersGiveTheSameResults) {
    RgbImage drawn;
    const std::string path = write_fixture(drawn);
    AnalysisWorkspace ws;
    AnalysisResult result;
    analyze_image(path, AnalysisParams{}, ws, result);
    ASSERT_TRUE(result.readable);
    // A copy, since the calls below overwrite `result`.
    const AnalysisResult first = result;
    // An unreadable file in between clears the previous image's counts and boxes.
    analyze_image((dir_ / "missing.png").string(), AnalysisParams{}, ws, result);
    EXPECT_FALSE(result.readable);
    EXPECT_EQ(result.counts, SquareCounts{});
    EXPECT_TRUE(result.detected_boxes.empty());
    analyze_image(path, AnalysisParams{}, ws, result);
    ASSERT_TRUE(result.readable);
    EXPECT_EQ(result.counts, first.counts);
    EXPECT_EQ(result.detected_boxes, first.detected_boxes);
    EXPECT_EQ(result.image.pixels, first.image.pixels);
}

}  // namespace
}  // namespace sc
