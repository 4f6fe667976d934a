// Runs the real square-counter-cli program on small generated folders.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "analysis/image_io.h"
#include "support/files.h"
#include "support/images.h"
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
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(two.status, 0) << two.err;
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

TEST_F(CliRun, ExitStatusTellsHowTheRunEnded) {
    write_bytes(root / "in" / "junk.png", "garbage");
    const Result nothing = run({"-o", (root / "out").string(), (root / "in").string()});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_FALSE(fs::exists(root / "out" / "square_results.csv"));

    const Result bad = run({"--gray", "#12", "-o", (root / "never").string(), (root / "in").string()});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "カラーコードの形式が不正です（例: #d1d8dc）:\n6桁のカラーコードを指定してください。\n");
    EXPECT_EQ(bad.out, "");
    EXPECT_FALSE(fs::exists(root / "never"));

    write_bytes(root / "a-file", "x");
    const Result blocked = run({"-o", (root / "a-file").string(), (root / "in").string()});
    EXPECT_EQ(blocked.status, 2);
    EXPECT_NE(blocked.err.find("出力フォルダーを作成できません"), std::string::npos) << blocked.err;
    EXPECT_EQ(blocked.out, "");

    EXPECT_EQ(run({"--what"}).status, 2);
    EXPECT_EQ(run({"--version"}).status, 0);
}

}  // namespace
