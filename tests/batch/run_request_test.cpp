/*
 * Checks how the texts a user enters become the parameters of a run, or a titled warning when one
 * of them is unusable. The fixture builds a small input folder and a request that passes; the
 * tests spoil or replace parts of it and pass it to check_run_request. Covered are the order of
 * the checks, the trimming of blanks and quotes, the parsing of numbers and colours, and the
 * choice of targets.
 */
#include "batch/run_request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "batch/paths.h"
#include "support/system.h"

namespace fs = std::filesystem;

namespace {

// Common start of the colour warnings; each case appends the detail that differs.
const std::string kBadColour = "カラーコードの形式が不正です（例: #d1d8dc）:\n";

class RunRequest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        root = fs::temp_directory_path() / ("sc_run_request_" + std::to_string(sc::testing::current_process_id()));
        fs::create_directories(root / "in");
        std::ofstream(root / "in" / "a.png") << "x";  // only the name counts here
        std::ofstream(root / "in" / "notes.txt") << "x";
    }
    void TearDown() override { fs::remove_all(root); }

    // A request that passes every check; each case spoils some of it.
    sc::RunRequestTexts good() const {
        // The order is file, folder, then the named fields. With no file given the folder supplies
        // the targets, and of its two files only a.png has a default extension.
        return {"",
                (root / "in").string(),
                {{"output_dir", "/tmp/out"},
                 {"min_area", "15"},
                 {"color_tol", "38.0"},
                 {"min_extent", "0.45"},
                 {"detect_hollow", "true"},
                 {"hex_gray", "#d0d7db"},
                 {"hex_red", "#c83838"},
                 {"hex_pink", "#f2cbd1"}}};
    }

    fs::path root;
};

// The cases pin the order of the checks: output folder, targets, numbers, then the gray, red and
// pink codes. Cases that break several things at once must still report only the earliest, so
// moving a check changes the expected warning.
TEST_F(RunRequest, EachProblemGivesItsWarningAndTheFirstProblemWins) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*spoil)(sc::RunRequestTexts&);
        std::string title;
        std::string text;
    };
    const Case cases[] = {
        {"blank output folder, everything else wrong too",
         [](sc::RunRequestTexts& t) {
             // U+3000 is the full-width space; it counts as blank just like the ASCII ones around
             // it.
             t.fields["output_dir"] = " \u3000 ";
             t.folder.clear();
             t.fields["min_area"] = "x";
             t.fields["hex_gray"] = "x";
         },
         "入力エラー", "出力フォルダーを指定してください。"},
        {"no file and no folder, numbers and colours wrong too",
         [](sc::RunRequestTexts& t) {
             t.folder.clear();
             t.fields["min_area"] = "x";
             t.fields["hex_gray"] = "x";
         },
         "入力エラー", "対象の画像ファイルまたは入力フォルダを指定してください。"},
        {"a folder that does not exist", [](sc::RunRequestTexts& t) { t.folder += "/missing"; }, "入力エラー",
         "対象の画像ファイルまたは入力フォルダを指定してください。"},
        {"min_area not an integer, colours wrong too",
         [](sc::RunRequestTexts& t) {
             // The area must be an integer, so even a whole number written with a decimal point is
             // refused.
             t.fields["min_area"] = "15.0";
             t.fields["hex_gray"] = "x";
         },
         "設定エラー", "設定項目には有効な数値を入力してください。"},
        {"color_tol not a number", [](sc::RunRequestTexts& t) { t.fields["color_tol"] = "abc"; }, "設定エラー",
         "設定項目には有効な数値を入力してください。"},
        {"min_extent empty", [](sc::RunRequestTexts& t) { t.fields["min_extent"] = ""; }, "設定エラー",
         "設定項目には有効な数値を入力してください。"},
        {"gray code too short, red wrong too",
         [](sc::RunRequestTexts& t) {
             // Five digits after the '#', one short of the required six.
             t.fields["hex_gray"] = "#12345";
             t.fields["hex_red"] = "#zz0000";
         },
         "HEX指定エラー", kBadColour + "6桁のカラーコードを指定してください。"},
        {"red code with a bad pair, pink wrong too",
         [](sc::RunRequestTexts& t) {
             // Six characters long, so it passes the length check and fails on its first pair,
             // which the warning quotes.
             t.fields["hex_red"] = "#zz0000";
             t.fields["hex_pink"] = "#12345";
         },
         "HEX指定エラー", kBadColour + "16進数として読めない部分があります: 'zz'"},
        {"pink code too long", [](sc::RunRequestTexts& t) { t.fields["hex_pink"] = "#1234567"; }, "HEX指定エラー",
         kBadColour + "6桁のカラーコードを指定してください。"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh good request, so no damage carries over to the next.
        sc::RunRequestTexts texts = good();
        c.spoil(texts);
        const auto checked = sc::check_run_request(texts, sc::default_valid_exts());
        // This must stop the test, since the lines below read the error, which only a refused
        // request has.
        ASSERT_FALSE(checked.ok()) << c.what;
        EXPECT_EQ(checked.error().title, c.title) << c.what;
        EXPECT_EQ(checked.error().text, c.text) << c.what;
    }
}

TEST_F(RunRequest, GoodRequestGivesTheRunsParameters) {
    // The file is given and the folder left empty, and the values carry blanks, a tab, a
    // full-width digit and colour codes with two, one or no '#', all of which must be accepted.
    sc::RunRequestTexts texts{"  " + (root / "in" / "a.png").string() + " ",
                              "",
                              {{"output_dir", " /tmp/out\t"},
                               {"min_area", " ７ "},
                               {"color_tol", "12"},
                               {"min_extent", "0.5"},
                               {"detect_hollow", "false"},
                               {"hex_gray", "##AABBCC"},
                               {"hex_red", " 010203 "},
                               {"hex_pink", "fFfFfF"}}};
    const auto checked = sc::check_run_request(texts, sc::default_valid_exts());
    ASSERT_TRUE(checked.ok()) << checked.error().text;
    const sc::RunParams& run = checked.value();
    EXPECT_EQ(run.targets, std::vector<std::string>{(root / "in" / "a.png").string()});
    EXPECT_EQ(run.out_dir, "/tmp/out");
    // The full-width digit ７ between blanks is read as 7.
    EXPECT_EQ(run.analysis.min_area, 7);
    EXPECT_EQ(run.analysis.color_tol, 12.0);
    EXPECT_EQ(run.analysis.min_extent, 0.5);
    EXPECT_FALSE(run.analysis.detect_hollow);
    // Both leading '#' are dropped, then the pairs are read as hex: AA = 170, BB = 187, CC = 204.
    EXPECT_EQ(run.analysis.t_gray, (sc::Rgb{170, 187, 204}));
    EXPECT_EQ(run.analysis.t_red, (sc::Rgb{1, 2, 3}));
    EXPECT_EQ(run.analysis.t_pink, (sc::Rgb{255, 255, 255}));
    // The request has no text for these two; it leaves copies switched on and one job.
    EXPECT_TRUE(run.write_images);
    EXPECT_EQ(run.jobs, 1u);

    // A folder gives the images among its files, with the extensions asked for.
    texts.file.clear();
    // The file text had to be cleared first, because an existing file would win over the folder.
    texts.folder = (root / "in").string();
    // With .txt as the only extension, notes.txt becomes the target and a.png is passed over.
    const auto walked = sc::check_run_request(texts, {".txt"});
    ASSERT_TRUE(walked.ok()) << walked.error().text;
    EXPECT_EQ(walked.value().targets, std::vector<std::string>{(root / "in" / "notes.txt").string()});
}

// A path pasted with Windows' "copy as path" comes in double quotes; the run takes it without them,
// the window's fields and the command line's arguments alike.
TEST_F(RunRequest, PathsInOnePairOfQuotesAreTakenWithoutThem) {
    const std::string in = (root / "in").string();
    const std::string image = (root / "in" / "a.png").string();
    struct Case {
        const char* what;
        std::string file, folder, out_dir;
        std::vector<std::string> targets;  // empty: refused for want of targets
        std::string taken_out_dir;
    };
    // Blanks go first, then one pair of quotes if it encloses the whole text. A lone quote or a
    // second pair stays part of the path, which then names no existing file. In the last case
    // "/tmp/a"b" loses its outer quotes and keeps the inner one.
    const Case cases[] = {
        {"quoted file", "\"" + image + "\"", "", "/tmp/out", {image}, "/tmp/out"},
        {"quoted folder, blanks around", "", " \"" + in + "\"\u3000", "/tmp/out", {image}, "/tmp/out"},
        {"quoted output folder", "", in, "\"/tmp/出力\"", {image}, "/tmp/出力"},
        {"only the start quoted", "\"" + image, "", "/tmp/out", {}, ""},
        {"only the end quoted", image + "\"", "", "/tmp/out", {}, ""},
        {"two pairs: one stays", "\"\"" + image + "\"\"", "", "/tmp/out", {}, ""},
        {"inner quotes stay", "", in, "\"/tmp/a\"b\"", {image}, "/tmp/a\"b"},
    };
    for (const Case& c : cases) {
        sc::RunRequestTexts texts = good();
        texts.file = c.file;
        // This also replaces the good request's folder; otherwise a file case that should be
        // refused would fall back to that folder and find a.png.
        texts.folder = c.folder;
        texts.fields["output_dir"] = c.out_dir;
        const auto checked = sc::check_run_request(texts, sc::default_valid_exts());
        if (c.targets.empty()) {
            ASSERT_FALSE(checked.ok()) << c.what;
            EXPECT_EQ(checked.error().text, "対象の画像ファイルまたは入力フォルダを指定してください。") << c.what;
            // A refused request has no parameters, so the checks below are skipped.
            continue;
        }
        ASSERT_TRUE(checked.ok()) << c.what << ": " << checked.error().text;
        EXPECT_EQ(checked.value().targets, c.targets) << c.what;
        EXPECT_EQ(checked.value().out_dir, c.taken_out_dir) << c.what;
    }

    // An output folder of nothing but a pair of quotes is no output folder.
    sc::RunRequestTexts empty_quotes = good();
    // Nothing remains once the pair is removed, so the warning is the same as for a blank field.
    empty_quotes.fields["output_dir"] = "\"\"";
    const auto refused = sc::check_run_request(empty_quotes, sc::default_valid_exts());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text, "出力フォルダーを指定してください。");
}

}  // namespace
