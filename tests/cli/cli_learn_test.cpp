// --learn and --save-config of the real square-counter-cli program, on a small generated picture
// whose squares are of colours the default settings do not take.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "platform/path_text.h"
#include "support/files.h"
#include "support/images.h"
#include "support/param_names.h"
#include "support/system.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using sc::testing::read_bytes;
using sc::testing::write_bytes;

std::string utf8(const fs::path& path) { return sc::path_to_utf8(path); }

// The differences 38, 35 and 29 from the default gray (208, 215, 219) give the square root of
// 3510, about 59. That is beyond the default tolerance of 38, so the default settings pass over
// these squares.
constexpr sc::Rgb kOtherGray{170, 180, 190};  // 59 from the default gray
constexpr sc::Rgb kOtherRed{230, 90, 70};     // 47 from the default red

// Gives each test a folder of its own with a picture and an examples file, and runs the program
// there, so the tests judge it by exit status, output, error text and the files it leaves. gtest
// builds a new fixture for each test, so the settings one test saves are not seen by the next.
class CliLearn : public ::testing::Test {
protected:
    void SetUp() override {
        // Three gray and two red 10 x 10 squares, and a gray block too large to be a square.
        sc::RgbImage img = sc::testing::make_image(150, 55);
        // The third gray square and the second red one are left unmarked below, so counting them
        // too shows that the learned settings hold beyond the examples.
        for (const int x : {5, 25, 45}) sc::testing::fill_rect(img, x, 5, 10, 10, kOtherGray);
        for (const int x : {5, 25}) sc::testing::fill_rect(img, x, 25, 10, 10, kOtherRed);
        // The block covers columns 95..139 and rows 5..49 in the very colour of the gray squares,
        // so colour alone cannot keep it out of the count.
        sc::testing::fill_rect(img, 95, 5, 45, 45, kOtherGray);
        const sc::Status written = sc::write_image_file(utf8(root / "a.png"), img);
        // A fatal failure in SetUp() keeps gtest from running the test body, so no test goes on
        // without its picture.
        ASSERT_TRUE(written.ok()) << written.error();
        // Two of the gray squares and one red one marked, each box a pixel off; the block marked as
        // a place where nothing counts.
        write_bytes(examples, R"({"examples": [
            {"image": "a.png", "class": "gray", "box": [4, 4, 15, 15]},
            {"image": "a.png", "class": "gray", "box": [25, 5, 34, 14]},
            {"image": "a.png", "class": "red", "box": [4, 24, 14, 34]},
            {"image": "a.png", "class": "none", "box": [93, 3, 141, 51]}
        ]})");
    }

    sc::testing::ProgramRun run(const std::vector<std::string>& args) {
        return sc::testing::run_program(SC_CLI_PATH, args, root);
    }

    // The run's line about a.png.
    static std::string image_line(const sc::testing::ProgramRun& r) {
        const std::size_t at = r.out.find("[1/1] a.png: ");
        // Without the marker the whole output is returned, so the failing comparison shows what
        // was printed. The cut stops at \r as well as \n, which makes the line the same on
        // Windows. If no line end follows, npos - at is still more than what is left, and substr
        // stops at the end.
        return at == std::string::npos ? r.out : r.out.substr(at, r.out.find_first_of("\r\n", at) - at);
    }

    // Members are initialised in the order they are declared: root needs folder, and examples
    // needs root.
    sc::testing::TempFolder folder{"cli-learn"};
    fs::path root = folder.path();
    fs::path examples = root / "examples.json";
};

TEST_F(CliLearn, RunsWithTheSettingsLearnedFromTheMarkedSquares) {
    // The control run: with the default settings the picture counts zero, so the counts of the
    // second run can only come from learning.
    const auto plain = run({"--no-images", "-o", utf8(root / "out"), utf8(root / "a.png")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(image_line(plain), "[1/1] a.png: 灰=0, 赤=0, 桃=0 (合計=0)");

    const auto learned =
        run({"--learn", utf8(examples), "--no-images", "-o", utf8(root / "out"), utf8(root / "a.png")});
    ASSERT_EQ(learned.status, 0) << learned.err;
    EXPECT_EQ(image_line(learned), "[1/1] a.png: 灰=3, 赤=2, 桃=0 (合計=5)");
}

// Without INPUT only the file is written; --config gives back the same settings, and the same counts.
TEST_F(CliLearn, SavedLearnedSettingsReadBackWithConfig) {
    const fs::path saved = root / "learned.json";
    const auto learn = run({"--learn", utf8(examples), "--save-config", utf8(saved), "-o", utf8(root / "out")});
    ASSERT_EQ(learn.status, 0) << learn.err;
    EXPECT_EQ(learn.out, "");
    EXPECT_FALSE(fs::exists(root / "out"));
    const std::string text = read_bytes(saved);
    // No example is pink, yet the pink colour has to be in the file too.
    for (const char* key : {"\"min_area\"", "\"hex_pink\"", "\"color_tol_gray\"", "\"ink_contrast\"", "\"max_side\""}) {
        EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
    }

    const fs::path again = root / "again.json";
    const auto reread = run({"--config", utf8(saved), "--save-config", utf8(again)});
    ASSERT_EQ(reread.status, 0) << reread.err;
    // Compared byte for byte, so a value rounded or dropped between reading and writing shows up
    // here.
    EXPECT_EQ(read_bytes(again), text);

    const auto counted = run({"--config", utf8(saved), "--no-images", utf8(root / "a.png")});
    ASSERT_EQ(counted.status, 0) << counted.err;
    EXPECT_EQ(image_line(counted), "[1/1] a.png: 灰=3, 赤=2, 桃=0 (合計=5)");
}

struct BadExamples {
    std::string name;
    std::string file;
    std::string named;  // what the message must name
};

class CliBadExamples : public CliLearn, public ::testing::WithParamInterface<BadExamples> {};

TEST_P(CliBadExamples, ExitWithStatusTwoNamingTheEntry) {
    // Replaces the valid examples that SetUp() wrote.
    write_bytes(examples, GetParam().file);
    const fs::path saved = root / "learned.json";
    // Both a settings file to save and an INPUT are given, to see that bad examples stop the run
    // before either: no count is printed and no file is left.
    const auto r = run({"--learn", utf8(examples), "--save-config", utf8(saved), utf8(root / "a.png")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("見本から設定を学習できません: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(GetParam().named), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(saved));
}

// Entries are numbered from 1 in the messages, so a fault placed second must be named as 2. The
// box 140..160 by 50..60 starts inside the 150 x 55 picture and crosses its right and bottom
// edges. The first field names the test, for which gtest takes only letters, digits and
// underscores and wants no name twice.
INSTANTIATE_TEST_SUITE_P(
    Table, CliBadExamples,
    ::testing::Values(BadExamples{"NoClass",
                                  R"({"examples": [{"image": "a.png", "class": "gray", "box": [4, 4, 15, 15]},
                                     {"image": "a.png", "box": [4, 4, 15, 15]}]})",
                                  "2 番目の見本: \"class\" がありません。"},
                      BadExamples{"UnknownClass",
                                  R"({"examples": [{"image": "a.png", "class": "blue", "box": [4, 4, 15, 15]}]})",
                                  "1 番目の見本: \"class\""},
                      BadExamples{"BoxOutsideThePicture",
                                  R"({"examples": [{"image": "a.png", "class": "gray", "box": [4, 4, 15, 15]},
                                     {"image": "a.png", "class": "red", "box": [140, 50, 160, 60]}]})",
                                  "2 番目"},
                      BadExamples{"NotJson", "{\"examples\": [", "JSON"}),
    sc::testing::NameField());

}  // namespace
