// Runs the real square-counter-cli program on small generated folders.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "analysis/image_io.h"
#include "support/files.h"
#include "support/images.h"
#include "support/param_names.h"
#include "support/temp_folder.h"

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
using sc::testing::shell_quote;
using sc::testing::write_bytes;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class CliRun : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(root / "in" / "nested"); }

    Result run(const std::vector<std::string>& args) {
        std::string cmd = shell_quote(SC_CLI_PATH);
        for (const auto& a : args) cmd += " " + shell_quote(a);
        cmd += " >" + shell_quote((root / "stdout").string()) + " 2>" + shell_quote((root / "stderr").string());
        Result r;
        const int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = read_bytes(root / "stdout");
        r.err = read_bytes(root / "stderr");
        return r;
    }

    // A white picture with `n` filled gray 6x6 squares and one red outline of 12x12.
    void image(const fs::path& p, int n) {
        sc::RgbImage img = make_image(80, 30);
        for (int i = 0; i < n; ++i) fill_rect(img, 2 + 8 * i, 2, 6, 6, kGray);
        outline_rect(img, 60, 12, 12, 12, kRed);
        set_pixel(img, 65, 17, {10, 10, 10});  // an interior that is not pure white
        const sc::Status written = sc::write_image_file(p.string(), img);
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

    const Result one = run({"-j", "1", "-o", (root / "out1").string(), (root / "in").string()});
    const Result two = run({"--jobs", "2", "-o", (root / "out2").string(), (root / "in").string()});
    ASSERT_EQ(one.status, 3) << one.err;  // two images unreadable
    ASSERT_EQ(two.status, 3) << two.err;
    EXPECT_EQ(one.err, "");
    // Output folders differ only in the lines naming them.
    std::string two_out = two.out;
    for (std::size_t pos; (pos = two_out.find("out2")) != std::string::npos;) two_out.replace(pos, 4, "out1");
    EXPECT_EQ(one.out, two_out);
    EXPECT_EQ(files_in(root / "out1"), files_in(root / "out2"));

    std::istringstream lines(one.out);
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);) got.push_back(l);
    ASSERT_EQ(got.size(), 3u + 9u + 2u);
    EXPECT_EQ(got[0], "[処理開始] 対象画像: 9 件");
    EXPECT_EQ(got[1], "[出力フォルダー] " + (root / "out1").string());
    EXPECT_EQ(got[2], "[検出色RGB] 灰:(208, 215, 219), 赤:(200, 56, 56), 桃:(242, 203, 209)");
    EXPECT_EQ(got[3], "[1/9] broken.jpg: 読み込み失敗");
    EXPECT_EQ(got[4], "[2/9] p0.png: 灰=0, 赤=1, 桃=0 (合計=1) -> p0_Output.png 保存");
    EXPECT_EQ(got[9], "[7/9] p5.png: 灰=5, 赤=1, 桃=0 (合計=6) -> p5_Output.png 保存");
    EXPECT_EQ(got[12], "");
    EXPECT_EQ(got[13], "[完了] 解析結果CSVを保存しました: " + (root / "out1" / "square_results.csv").string());
}

TEST_F(CliRun, DetailsListEverySquareInOrder) {
    image(root / "in" / "a,b.png", 2);
    const fs::path details = root / "details.csv";
    const Result r = run({"-q", "--no-images", "--details", details.string(), "-o", (root / "out").string(),
                          (root / "in" / "a,b.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_bytes(details),
              "\xEF\xBB\xBF画像ファイル名,色,min_x,min_y,max_x,max_y,面積\n"
              "\"a,b.png\",灰,2,2,7,7,36\n"
              "\"a,b.png\",灰,10,2,15,7,36\n"
              "\"a,b.png\",赤,60,12,71,23,44\n");
    EXPECT_EQ(files_in(root / "out").size(), 1u);  // the table only
}

// Where a case puts a picture (a gray square and a red outline), junk bytes or a folder.
struct Entry {
    enum What { Picture, Junk, Folder } what;
    std::string path;  // under the test folder
};

// The program runs with `options`, then "-o <root>/out <root>/in"; "{root}" in the options and the
// lines stands for the test folder. A line ending in "*" ends with the system's reason, which must be
// there but is not compared.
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
    std::string expand(const std::string& text) const {
        const std::size_t at = text.find("{root}");
        if (at == std::string::npos) return text;
        return text.substr(0, at) + root.string() + text.substr(at + 6);
    }
    bool matches(const std::string& line, const std::string& pattern) const {
        const std::string expected = expand(pattern);
        if (!expected.ends_with('*')) return line == expected;
        return line.size() >= expected.size() && line.starts_with(expected.substr(0, expected.size() - 1));
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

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
    args.insert(args.end(), {"-o", (root / "out").string(), (root / "in").string()});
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
        ExitCase{"AllGoodWithDetails", {{Entry::Picture, "in/a.png"}}, {"--details", "{root}/d.csv"}, 0, false, {}},
        ExitCase{"SomeUnreadableQuiet",
                 {{Entry::Picture, "in/a.png"}, {Entry::Junk, "in/b.png"}},
                 {"-q"},
                 3,
                 true,
                 {"[2/2] b.png: 読み込み失敗"}},
        ExitCase{"SomeUnreadable",
                 {{Entry::Picture, "in/a.png"}, {Entry::Junk, "in/b.png"}},
                 {},
                 3,
                 false,
                 {"[2/2] b.png: 読み込み失敗"}},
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
                 {"[1/1] x.png: 読み込み失敗", "", "[結果なし] 読み込める画像がありませんでした"}},
        ExitCase{"TableNotWrittenQuiet",
                 {{Entry::Picture, "in/a.png"}, {Entry::Folder, "out/square_results.csv"}},
                 {"-q"},
                 1,
                 true,
                 {"", "[CSV保存エラー] *"}},
        ExitCase{"DetailsNotWritten",
                 {{Entry::Picture, "in/a.png"}, {Entry::Folder, "d.csv"}},
                 {"-q", "--details", "{root}/d.csv"},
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
                 {"出力フォルダーを作成できません: {root}/out: *"}},
        ExitCase{
            "UnknownOption", {}, {"--what"}, 2, true, {"不明なオプションです: --what (unknown option; see --help)"}}),
    sc::testing::NameField());

TEST_F(CliRun, RefusedRunWritesNothing) {
    write_bytes(root / "in" / "junk.png", "garbage");
    EXPECT_EQ(run({"--gray", "#12", "-o", (root / "never").string(), (root / "in").string()}).status, 2);
    EXPECT_FALSE(fs::exists(root / "never"));
    EXPECT_EQ(run({"--version"}).status, 0);
}

}  // namespace
