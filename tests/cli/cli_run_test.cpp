// Runs the real square-counter-cli program on small generated folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "imageio/image_io.h"
#include "platform/conventions.h"
#include "platform/path_text.h"
#include "support/files.h"
#include "support/images.h"
#include "support/param_names.h"
#include "support/system.h"
#include "support/temp_folder.h"
#include "text/failure_reasons.h"

namespace fs = std::filesystem;

namespace {

using sc::testing::files_in;
using sc::testing::fill_rect;
using sc::testing::kGray;
using sc::testing::kRed;
using sc::testing::make_image;
using sc::testing::outline_rect;
using sc::testing::read_bytes;
using sc::testing::set_pixel;
using sc::testing::write_bytes;

// The line after the failure line of a file that holds no picture ("garbage").
const std::string kNotAPicture = "  -> " + std::string(sc::failure_text(sc::FailureCause::UnsupportedFormat));

using Result = sc::testing::ProgramRun;

// Paths as the program is given them and prints them: UTF-8, with the platform's separators.
std::string utf8(const fs::path& path) { return sc::path_to_utf8(path); }

// The lines of a console text, each ended by the platform's line end (the console's text mode writes
// "\r\n" on Windows); a last line without one counts too.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(sc::kLineEnd, start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + sc::kLineEnd.size();
    }
    return lines;
}

// Lines joined with the platform's line end, as the program writes its tables.
std::string text_lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + std::string(sc::kLineEnd);
    return text;
}

const std::string kSeparator(1, sc::kPathSeparator);

class CliRun : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(root / "in" / "nested"); }

    Result run(const std::vector<std::string>& args) { return sc::testing::run_program(SC_CLI_PATH, args, root); }

    // A white picture with `n` filled gray 6x6 squares and one red outline of 12x12.
    void image(const fs::path& p, int n) {
        sc::RgbImage img = make_image(80, 30);
        for (int i = 0; i < n; ++i) fill_rect(img, 2 + 8 * i, 2, 6, 6, kGray);
        outline_rect(img, 60, 12, 12, 12, kRed);
        set_pixel(img, 65, 17, {10, 10, 10});  // an interior that is not pure white
        const sc::Status written = sc::write_image_file(utf8(p), img);
        ASSERT_TRUE(written.ok()) << written.error();
    }

    sc::testing::TempFolder folder{"cli-run"};
    fs::path root = folder.path();
};

TEST_F(CliRun, ParallelAndSerialRunsPrintAndWriteTheSame) {
    for (int i = 0; i < 6; ++i) image(root / "in" / ("p" + std::to_string(i) + ".png"), i);
    image(root / "in" / "nested" / "deep.tif", 2);
    write_bytes(root / "in" / "broken.jpg", "garbage");
    write_bytes(root / "in" / "nested" / "empty.bmp", "");

    const Result one = run({"-j", "1", "-o", utf8(root / "out1"), utf8(root / "in")});
    const Result two = run({"--jobs", "2", "-o", utf8(root / "out2"), utf8(root / "in")});
    ASSERT_EQ(one.status, 3) << one.err;  // two images unreadable
    ASSERT_EQ(two.status, 3) << two.err;
    EXPECT_EQ(one.err, "");
    // Output folders differ only in the lines naming them.
    std::string two_out = two.out;
    for (std::size_t pos; (pos = two_out.find("out2")) != std::string::npos;) two_out.replace(pos, 4, "out1");
    EXPECT_EQ(one.out, two_out);
    EXPECT_EQ(files_in(root / "out1"), files_in(root / "out2"));

    const std::vector<std::string> got = lines_of(one.out);
    ASSERT_EQ(got.size(), 3u + 9u + 2u + 2u);  // and a reason line after each unreadable image
    EXPECT_EQ(got[0], "[処理開始] 対象画像: 9 件");
    EXPECT_EQ(got[1], "[出力フォルダー] " + utf8(root / "out1"));
    EXPECT_EQ(got[2], "[検出色RGB] 灰:(208, 215, 219), 赤:(200, 56, 56), 桃:(242, 203, 209)");
    EXPECT_EQ(got[3], "[1/9] broken.jpg: 読み込み失敗");
    EXPECT_EQ(got[4], kNotAPicture);
    EXPECT_EQ(got[5], "[2/9] p0.png: 灰=0, 赤=1, 桃=0 (合計=1) -> p0_Output.png 保存");
    EXPECT_EQ(got[10], "[7/9] p5.png: 灰=5, 赤=1, 桃=0 (合計=6) -> p5_Output.png 保存");
    EXPECT_EQ(got[12], "[9/9] empty.bmp: 読み込み失敗");
    EXPECT_EQ(got[13], "  -> " + std::string(sc::failure_text(sc::FailureCause::EmptyFile)));
    EXPECT_EQ(got[14], "");
    EXPECT_EQ(got[15], "[完了] 解析結果CSVを保存しました: " + utf8(root / "out1" / "square_results.csv"));
}

// A folder with a Japanese name, given on the command line (UTF-16 on Windows, read back as UTF-8),
// is read, and the names come out right in the log and the table.
TEST_F(CliRun, JapaneseFolderNamesAreReadAndWritten) {
    const fs::path input = root / sc::path_from_utf8("画像");
    const fs::path output = root / sc::path_from_utf8("出力 結果");
    fs::create_directories(input);
    image(input / sc::path_from_utf8("写真.png"), 2);

    const Result r = run({"-o", utf8(output), utf8(input)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 3u + 1u + 2u) << r.out;
    EXPECT_EQ(lines[1], "[出力フォルダー] " + utf8(output));
    EXPECT_EQ(lines[3], "[1/1] 写真.png: 灰=2, 赤=1, 桃=0 (合計=3) -> 写真_Output.png 保存");
    EXPECT_EQ(read_bytes(output / "square_results.csv"),
              "\xEF\xBB\xBF" +
                  text_lines({"画像ファイル名,灰色四角数,赤色四角数,ピンク四角数,合計四角数", "写真.png,2,1,0,3"}));
    EXPECT_TRUE(fs::is_regular_file(output / sc::path_from_utf8("写真_Output.png")));
}

TEST_F(CliRun, DetailsListEverySquareInOrder) {
    image(root / "in" / "a,b.png", 2);
    const fs::path details = root / "details.csv";
    const Result r =
        run({"-q", "--no-images", "--details", utf8(details), "-o", utf8(root / "out"), utf8(root / "in" / "a,b.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_bytes(details),
              "\xEF\xBB\xBF" +
                  text_lines({"画像ファイル名,色,min_x,min_y,max_x,max_y,面積", "\"a,b.png\",灰,2,2,7,7,36",
                              "\"a,b.png\",灰,10,2,15,7,36", "\"a,b.png\",赤,60,12,71,23,44"}));
    EXPECT_EQ(files_in(root / "out").size(), 1u);  // the table only
}

// Where a case puts a picture (a gray square and a red outline), junk bytes or a folder.
struct Entry {
    enum What { Picture, Junk, Folder } what;
    std::string path;  // under the test folder
};

// The program runs with `options`, then "-o <root>/out <root>/in"; "{root}" in the options and the
// lines stands for the test folder, "{/}" for the platform's path separator. A line ending in "*" ends with the
// system's reason, which must be there but is not compared.
struct ExitCase {
    std::string name;
    std::vector<Entry> entries;
    std::vector<std::string> options;
    int status;
    bool on_stderr;  // the failure lines: all of standard error (standard output empty), or among the log
    std::vector<std::string> failure_lines;
};

class CliExit : public CliRun, public ::testing::WithParamInterface<ExitCase> {
protected:
    std::string expand(std::string text) const {
        const std::pair<std::string, std::string> marks[] = {{"{root}", utf8(root)}, {"{/}", kSeparator}};
        for (const auto& [mark, value] : marks) {
            for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), value);
        }
        return text;
    }
    bool matches(const std::string& line, const std::string& pattern) const {
        const std::string expected = expand(pattern);
        if (!expected.ends_with('*')) return line == expected;
        return line.size() >= expected.size() && line.starts_with(expected.substr(0, expected.size() - 1));
    }
};

TEST_P(CliExit, StatusAndFailureLines) {
    const ExitCase& c = GetParam();
    for (const Entry& e : c.entries) {
        const fs::path path = root / e.path;
        fs::create_directories(path.parent_path());
        if (e.what == Entry::Picture) image(path, 1);
        if (e.what == Entry::Junk) write_bytes(path, "garbage");
        if (e.what == Entry::Folder) fs::create_directories(path);
    }
    std::vector<std::string> args;
    for (const std::string& option : c.options) args.push_back(expand(option));
    args.insert(args.end(), {"-o", utf8(root / "out"), utf8(root / "in")});
    const Result r = run(args);
    EXPECT_EQ(r.status, c.status) << r.err;

    const std::vector<std::string> err = lines_of(r.err);
    if (c.on_stderr) {
        EXPECT_EQ(r.out, "");
        ASSERT_EQ(err.size(), c.failure_lines.size()) << r.err;
        for (std::size_t i = 0; i < err.size(); ++i) EXPECT_TRUE(matches(err[i], c.failure_lines[i])) << err[i];
    } else {
        EXPECT_EQ(r.err, "");
        // In their order among the log lines.
        const std::vector<std::string> out = lines_of(r.out);
        auto at = out.begin();
        for (const std::string& pattern : c.failure_lines) {
            at = std::find_if(at, out.end(), [&](const std::string& line) { return matches(line, pattern); });
            EXPECT_NE(at, out.end()) << pattern << " not in\n" << r.out;
            if (at == out.end()) break;
            ++at;
        }
    }
}

const std::string kGoodCounts = ": 灰=1, 赤=1, 桃=0 (合計=2)";

INSTANTIATE_TEST_SUITE_P(
    Table, CliExit,
    ::testing::Values(
        ExitCase{"AllGood", {{Entry::Picture, "in/a.png"}}, {"-q"}, 0, true, {}},
        ExitCase{"AllGoodWithDetails", {{Entry::Picture, "in/a.png"}}, {"--details", "{root}{/}d.csv"}, 0, false, {}},
        ExitCase{"SomeUnreadableQuiet",
                 {{Entry::Picture, "in/a.png"}, {Entry::Junk, "in/b.png"}},
                 {"-q"},
                 3,
                 true,
                 {"[2/2] b.png: 読み込み失敗", kNotAPicture}},
        ExitCase{"SomeUnreadable",
                 {{Entry::Picture, "in/a.png"}, {Entry::Junk, "in/b.png"}},
                 {},
                 3,
                 false,
                 {"[2/2] b.png: 読み込み失敗", kNotAPicture}},
        ExitCase{"CopyNotWrittenQuiet",
                 {{Entry::Picture, "in/a.png"}, {Entry::Folder, "out/a_Output.png"}},
                 {"-q"},
                 3,
                 true,
                 {"[1/1] a.png" + kGoodCounts + " -> a_Output.png 保存失敗", "  -> 画像保存失敗 (a.png): *"}},
        ExitCase{"CopyNotWritten",
                 {{Entry::Picture, "in/a.png"}, {Entry::Folder, "out/a_Output.png"}},
                 {},
                 3,
                 false,
                 {"[1/1] a.png" + kGoodCounts + " -> a_Output.png 保存失敗", "  -> 画像保存失敗 (a.png): *"}},
        ExitCase{"NothingReadableQuiet",
                 {{Entry::Junk, "in/x.png"}},
                 {"-q"},
                 1,
                 true,
                 {"[1/1] x.png: 読み込み失敗", kNotAPicture, "", "[結果なし] 読み込める画像がありませんでした"}},
        ExitCase{"TableNotWrittenQuiet",
                 {{Entry::Picture, "in/a.png"}, {Entry::Folder, "out/square_results.csv"}},
                 {"-q"},
                 1,
                 true,
                 {"", "[CSV保存エラー] *"}},
        ExitCase{"DetailsNotWritten",
                 {{Entry::Picture, "in/a.png"}, {Entry::Folder, "d.csv"}},
                 {"-q", "--details", "{root}{/}d.csv"},
                 1,
                 true,
                 {"詳細CSVの書き出しに失敗しました: *"}},
        ExitCase{"BadColourCode",
                 {{Entry::Picture, "in/a.png"}},
                 {"--gray", "#12"},
                 2,
                 true,
                 {"カラーコードの形式が不正です（例: #d1d8dc）:", "6桁のカラーコードを指定してください。"}},
        ExitCase{"OutputFolderIsAFile",
                 {{Entry::Picture, "in/a.png"}, {Entry::Junk, "out"}},
                 {},
                 2,
                 true,
                 {"出力フォルダーを作成できません: {root}{/}out: " +
                  std::string(sc::failure_text(sc::FailureCause::NotAFolder))}},
        ExitCase{
            "UnknownOption", {}, {"--what"}, 2, true, {"不明なオプションです: --what (unknown option; see --help)"}},
        ExitCase{"ConfigIsAFolder",
                 {{Entry::Picture, "in/a.png"}, {Entry::Folder, "cfg"}},
                 {"--config", "{root}{/}cfg"},
                 2,
                 true,
                 {"設定ファイルを使えません: {root}{/}cfg: " +
                  std::string(sc::failure_text(sc::FailureCause::IsAFolder)) + " (settings file cannot be used)"}}),
    sc::testing::NameField());

TEST_F(CliRun, RefusedRunWritesNothing) {
    write_bytes(root / "in" / "junk.png", "garbage");
    EXPECT_EQ(run({"--gray", "#12", "-o", utf8(root / "never"), utf8(root / "in")}).status, 2);
    EXPECT_FALSE(fs::exists(root / "never"));
    EXPECT_EQ(run({"--version"}).status, 0);
}

}  // namespace
