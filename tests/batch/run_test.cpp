#include "batch/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "batch/paths.h"
#include "imageio/image_io.h"
#include "platform/conventions.h"
#include "platform/temporary_files.h"
#include "support/files.h"
#include "support/images.h"
#include "support/printers.h"
#include "support/system.h"
#include "support/temp_folder.h"
#include "text/failure_reasons.h"
#include "text/text_rules.h"

namespace fs = std::filesystem;

namespace {

// The results table with these rows, as the platform's text files are written.
std::string table(std::initializer_list<std::string> rows) {
    std::string text = "\xEF\xBB\xBF画像ファイル名,灰色四角数,赤色四角数,ピンク四角数,合計四角数";
    text += sc::kLineEnd;
    for (const std::string& row : rows) text += row + std::string(sc::kLineEnd);
    return text;
}

// The reason line after a file that is not a picture.
const std::string kNotAnImage = "  -> " + std::string(sc::failure_text(sc::FailureCause::UnsupportedFormat));

using sc::testing::files_in;
using sc::testing::names_in;
using sc::testing::read_bytes;
using sc::testing::write_bytes;

struct RecordingReporter : sc::RunReporter {
    std::vector<std::string> lines;
    std::vector<std::string> failures;  // the lines logged as failures, also in `lines`
    std::vector<std::size_t> progress_values;
    std::vector<std::pair<std::size_t, std::vector<sc::SquareBox>>> analysed;
    void log(const std::string& line) override { lines.push_back(line); }
    void log_failure(const std::string& line) override {
        lines.push_back(line);
        failures.push_back(line);
    }
    void progress(std::size_t done) override { progress_values.push_back(done); }
    void image_analysed(std::size_t index, const std::string&, const sc::SquareCounts&,
                        const std::vector<sc::SquareBox>& boxes) override {
        analysed.emplace_back(index, boxes);
    }
};

// White picture with filled squares: `gray` gray ones in the top row band, `red` red ones below.
sc::RgbImage chart(int gray, int red) {
    sc::RgbImage img = sc::testing::make_image(40, 20);
    for (int i = 0; i < gray; ++i) sc::testing::fill_rect(img, 1 + 7 * i, 1, 5, 5, {208, 215, 219});
    for (int i = 0; i < red; ++i) sc::testing::fill_rect(img, 1 + 7 * i, 12, 5, 5, {200, 56, 56});
    return img;
}

class RunBatch : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "in");
        fs::create_directories(out);
    }

    std::string add_image(const std::string& name, int gray, int red) {
        const fs::path p = root / "in" / name;
        // Encode as PNG whatever the name says, so names without a known extension work too.
        const fs::path tmp = root / "tmp.png";
        const sc::Status written = sc::write_image_file(tmp.string(), chart(gray, red));
        EXPECT_TRUE(written.ok()) << written.error();
        fs::rename(tmp, p);
        return p.string();
    }
    std::string add_junk(const std::string& name) {
        const fs::path p = root / "in" / name;
        write_bytes(p, "not an image");
        return p.string();
    }
    sc::RunParams params(std::vector<std::string> targets, unsigned jobs = 1) {
        sc::RunParams p;
        p.targets = std::move(targets);
        p.out_dir = out.string();
        p.jobs = jobs;
        return p;
    }

    sc::testing::TempFolder folder{"run"};
    fs::path root = folder.path();
    fs::path out = root / "out";
};

TEST_F(RunBatch, LogsEveryImageWritesAnnotatedCopiesAndTheTable) {
    const auto a = add_image("a.png", 2, 1);
    const auto bad = add_junk("broken.png");
    const auto c = add_image("c, d.png", 0, 3);
    RecordingReporter rep;
    const sc::RunOutcome outcome = sc::run_batch(params({a, bad, c}), rep);

    const std::string csv = (out / "square_results.csv").string();
    EXPECT_EQ(outcome.table, sc::TableStatus::Written);
    EXPECT_EQ(outcome.csv_path, csv);
    EXPECT_EQ(rep.lines, (std::vector<std::string>{
                             "[1/3] a.png: 灰=2, 赤=1, 桃=0 (合計=3) -> a_Output.png 保存",
                             "[2/3] broken.png: 読み込み失敗",
                             kNotAnImage,
                             "[3/3] c, d.png: 灰=0, 赤=3, 桃=0 (合計=3) -> c, d_Output.png 保存",
                             "\n[完了] 解析結果CSVを保存しました: " + csv,
                         }));
    EXPECT_EQ(rep.failures, (std::vector<std::string>{"[2/3] broken.png: 読み込み失敗", kNotAnImage}));
    EXPECT_EQ(outcome.unreadable, 1u);
    EXPECT_EQ(outcome.not_saved, 0u);
    EXPECT_EQ(rep.progress_values, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(read_bytes(csv), table({"a.png,2,1,0,3", "\"c, d.png\",0,3,0,3"}));
    EXPECT_FALSE(fs::exists(out / "broken_Output.png"));

    // The annotated copy carries a red frame on the square's edge, its inside and the rest untouched.
    sc::RgbImage annotated;
    ASSERT_TRUE(sc::decode_image_file((out / "a_Output.png").string(), annotated).ok());
    ASSERT_EQ(annotated.width, 40);
    const auto px = [&](int x, int y) { return sc::testing::pixel(annotated, x, y); };
    EXPECT_EQ(px(1, 1), (sc::Rgb{255, 0, 0}));
    EXPECT_EQ(px(2, 2), (sc::Rgb{255, 0, 0}));
    EXPECT_EQ(px(3, 3), (sc::Rgb{208, 215, 219}));
    EXPECT_EQ(px(0, 0), (sc::Rgb{255, 255, 255}));
    // Only files under final names are left: no temporary files.
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"a_Output.png", "c, d_Output.png", "square_results.csv"}));
}

TEST_F(RunBatch, ParallelRunReportsAndWritesExactlyLikeASerialOne) {
    std::vector<std::string> targets;
    for (int i = 0; i < 9; ++i) {
        targets.push_back(i % 3 == 1 ? add_junk("img" + std::to_string(i) + ".png")
                                     : add_image("img" + std::to_string(i) + ".png", i % 5, (i * 2) % 5));
    }
    std::map<unsigned, std::pair<RecordingReporter, std::map<std::string, std::string>>> runs;
    for (unsigned jobs : {1u, 2u, 4u}) {
        fs::remove_all(out);
        fs::create_directories(out);
        auto& [rep, files] = runs[jobs];
        auto p = params(targets, jobs);
        sc::run_batch(p, rep);
        files = files_in(out);
    }
    for (unsigned jobs : {2u, 4u}) {
        EXPECT_EQ(runs[jobs].first.lines, runs[1].first.lines) << jobs;
        EXPECT_EQ(runs[jobs].first.progress_values, runs[1].first.progress_values) << jobs;
        EXPECT_EQ(runs[jobs].first.analysed, runs[1].first.analysed) << jobs;
        EXPECT_EQ(runs[jobs].second, runs[1].second) << jobs;
    }
    EXPECT_EQ(runs[1].second.size(), 7u);  // six annotated images and the table
}

// Windows refuses paths of MAX_PATH (260) characters and more unless they are given in their long
// form, and MinGW's std::filesystem cannot list such folders at all: a tree that deep is walked, read
// and copied whole like any other, on every platform.
TEST_F(RunBatch, TreeDeeperThanWindowsPathLimitIsCountedWhole) {
    // Removed here, deepest first: MinGW's remove_all, which the temporary folder uses, cannot list it.
    std::vector<fs::path> made_paths;
    struct RemovedDeepestFirst {
        std::vector<fs::path>& paths;
        ~RemovedDeepestFirst() {
            std::error_code ignored;
            for (auto it = paths.rbegin(); it != paths.rend(); ++it) fs::remove(*it, ignored);
        }
    } remove_tree{made_paths};
    fs::path deep = root / "in";
    std::vector<std::string> rows;
    std::vector<std::string> copies;
    for (int level = 0; level < 8; ++level) {
        deep /= std::string(40, static_cast<char>('a' + level));
        fs::create_directory(deep);
        made_paths.push_back(deep);
        const int gray = 1 + level % 4;
        const std::string name = "d" + std::to_string(level) + ".png";
        const fs::path made = root / "made.png";
        ASSERT_TRUE(sc::write_image_file(made.string(), chart(gray, 1)).ok());
        fs::rename(made, deep / name);
        made_paths.push_back(deep / name);
        rows.push_back(name + "," + std::to_string(gray) + ",1,0," + std::to_string(gray + 1));
        copies.push_back("d" + std::to_string(level) + "_Output.png");
    }
    ASSERT_GT((deep / "d7.png").string().size(), 300u);

    const sc::CollectedTargets collected = sc::find_targets("", (root / "in").string(), sc::default_valid_exts());
    EXPECT_TRUE(collected.unlisted.empty());
    ASSERT_EQ(collected.targets.size(), 8u);
    // The copies and the table go to an ordinary output folder, and to one as deep as the inputs.
    fs::path deep_out = root;
    for (int level = 0; level < 7; ++level) {
        deep_out /= std::string(40, static_cast<char>('k' + level));
        fs::create_directory(deep_out);
        made_paths.push_back(deep_out);
    }
    copies.push_back("square_results.csv");
    for (const std::string& name : copies) made_paths.push_back(deep_out / name);
    for (const fs::path& out_dir : {out, deep_out}) {
        SCOPED_TRACE(out_dir.string());
        sc::RunParams p = params(collected.targets);
        p.out_dir = out_dir.string();
        RecordingReporter rep;
        const sc::RunOutcome outcome = sc::run_batch(p, rep);
        EXPECT_EQ(rep.failures, std::vector<std::string>{});
        EXPECT_EQ(outcome.unreadable, 0u);
        EXPECT_EQ(outcome.not_saved, 0u);
        EXPECT_EQ(read_bytes(out_dir / "square_results.csv"),
                  table({rows[0], rows[1], rows[2], rows[3], rows[4], rows[5], rows[6], rows[7]}));
        for (const std::string& name : copies) EXPECT_TRUE(fs::is_regular_file(out_dir / name)) << name;
    }
    EXPECT_EQ(names_in(out), copies);
}

// The folders the walk could not list are named first, as failures, before any image's line.
TEST_F(RunBatch, UnlistedFoldersAreNamedBeforeTheFirstImage) {
    const auto a = add_image("a.png", 1, 0);
    sc::RunParams p = params({a});
    p.unlisted_folders = {{"in/locked", "アクセス権がありません"}, {"in/x/y", "理由"}};
    RecordingReporter rep;
    sc::run_batch(p, rep);
    const std::vector<std::string> named = {"[フォルダー読み込み失敗] in/locked (アクセス権がありません)",
                                            "[フォルダー読み込み失敗] in/x/y (理由)"};
    EXPECT_EQ(rep.failures, named);
    ASSERT_GE(rep.lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(rep.lines.begin(), rep.lines.begin() + 2), named);
    EXPECT_EQ(rep.lines[2], "[1/1] a.png: 灰=1, 赤=0, 桃=0 (合計=1) -> a_Output.png 保存");
}

TEST_F(RunBatch, NothingReadableWritesNoTableKeepsTheOldOneAndSaysSo) {
    const std::vector<std::string> targets{add_junk("x.png"), (root / "in" / "missing.jpg").string()};
    const std::vector<std::string> lines{"[1/2] x.png: 読み込み失敗", kNotAnImage, "[2/2] missing.jpg: 読み込み失敗",
                                         "  -> " + std::string(sc::failure_text(sc::FailureCause::NotFound)),
                                         "\n[結果なし] 読み込める画像がありませんでした"};
    RecordingReporter first;
    const auto without = sc::run_batch(params(targets), first);
    EXPECT_FALSE(without.earlier_table);
    EXPECT_FALSE(fs::exists(out / "square_results.csv"));

    write_bytes(out / "square_results.csv", "old");
    RecordingReporter rep;
    const auto outcome = sc::run_batch(params(targets), rep);
    EXPECT_EQ(outcome.table, sc::TableStatus::NoReadableImage);
    EXPECT_TRUE(outcome.earlier_table);
    EXPECT_EQ(outcome.unreadable, 2u);
    EXPECT_EQ(rep.lines, lines);
    EXPECT_EQ(rep.failures, lines);
    EXPECT_EQ(first.lines, lines);
    EXPECT_EQ(read_bytes(out / "square_results.csv"), "old");
}

TEST_F(RunBatch, NameWithoutExtensionFailsToSaveButIsCounted) {
    const auto p = add_image("scan", 1, 0);
    RecordingReporter rep;
    const auto outcome = sc::run_batch(params({p}), rep);
    ASSERT_EQ(rep.lines.size(), 3u);
    EXPECT_EQ(rep.lines[0], "[1/1] scan: 灰=1, 赤=0, 桃=0 (合計=1) -> scan_Output 保存失敗");
    EXPECT_TRUE(rep.lines[1].starts_with("  -> 画像保存失敗 (scan): ")) << rep.lines[1];
    EXPECT_GT(rep.lines[1].size(), std::string("  -> 画像保存失敗 (scan): ").size());
    EXPECT_EQ(rep.failures, (std::vector<std::string>{rep.lines[0], rep.lines[1]}));
    EXPECT_EQ(outcome.table, sc::TableStatus::Written);
    EXPECT_EQ(outcome.not_saved, 1u);
    EXPECT_EQ(outcome.unreadable, 0u);
    EXPECT_EQ(read_bytes(out / "square_results.csv"), table({"scan,1,0,0,1"}));
    EXPECT_FALSE(fs::exists(out / "scan_Output"));
}

TEST_F(RunBatch, RerunReplacesTheTable) {
    const auto p = add_image("a.png", 1, 0);
    RecordingReporter first;
    sc::run_batch(params({p}), first);
    add_image("a.png", 3, 2);
    RecordingReporter second;
    sc::run_batch(params({p}), second);
    EXPECT_EQ(read_bytes(out / "square_results.csv"), table({"a.png,3,2,0,5"}));
}

TEST_F(RunBatch, TableThatCannotBeWrittenIsReportedAndTheRunStillEnds) {
    fs::create_directories(out / "square_results.csv" / "occupied");  // a folder where the table should go
    const auto p = add_image("a.png", 1, 0);
    RecordingReporter rep;
    const auto outcome = sc::run_batch(params({p}), rep);
    EXPECT_EQ(outcome.table, sc::TableStatus::Failed);
    EXPECT_FALSE(outcome.table_write.error().empty());
    ASSERT_EQ(rep.lines.size(), 2u);
    EXPECT_EQ(rep.lines[1], "\n[CSV保存エラー] " + outcome.table_write.error());
    EXPECT_EQ(rep.failures, (std::vector<std::string>{rep.lines[1]}));
    EXPECT_TRUE(fs::is_directory(out / "square_results.csv" / "occupied"));
    EXPECT_EQ(rep.progress_values, (std::vector<std::size_t>{1}));
}

TEST_F(RunBatch, CountOnlyRunWritesNoImages) {
    const auto p = add_image("a.png", 2, 0);
    auto prm = params({p});
    prm.write_images = false;
    RecordingReporter rep;
    sc::run_batch(prm, rep);
    EXPECT_EQ(rep.lines[0], "[1/1] a.png: 灰=2, 赤=0, 桃=0 (合計=2)");
    EXPECT_FALSE(fs::exists(out / "a_Output.png"));
    EXPECT_TRUE(fs::exists(out / "square_results.csv"));
}

TEST_F(RunBatch, AnnotatedCopyIsTurnedByViewersLikeTheOriginal) {
    // A picture stored sideways with an EXIF orientation (PNG, lossless, so the counts are exact):
    // counted as stored, and its copy carries the same orientation over the same unturned pixels.
    sc::RgbImage original = chart(2, 1);
    original.orientation = 6;
    const fs::path p = root / "in" / "sideways.png";
    ASSERT_TRUE(sc::write_image_file(p.string(), original).ok());
    RecordingReporter rep;
    sc::run_batch(params({p.string()}), rep);
    EXPECT_EQ(rep.lines[0], "[1/1] sideways.png: 灰=2, 赤=1, 桃=0 (合計=3) -> sideways_Output.png 保存");

    sc::RgbImage copy;
    ASSERT_TRUE(sc::decode_image_file((out / "sideways_Output.png").string(), copy).ok());
    EXPECT_EQ(copy.orientation, 6);
    ASSERT_EQ(copy.width, 40);
    ASSERT_EQ(copy.height, 20);
    EXPECT_EQ(sc::testing::pixel(copy, 1, 1), (sc::Rgb{255, 0, 0}));  // the frame where the square is stored
    EXPECT_EQ(sc::testing::pixel(copy, 3, 3), (sc::Rgb{208, 215, 219}));
}

// Stops the run from inside it, as a stop button would: after the report of the `after`-th image
// (0: before the run starts).
struct StoppingReporter : RecordingReporter {
    sc::StopSource stop;
    std::size_t after = 0;
    void progress(std::size_t done) override {
        RecordingReporter::progress(done);
        if (done == after) stop.request_stop();
    }
};

TEST_F(RunBatch, StoppedRunStartsNoFurtherImageAndTabulatesThoseDone) {
    std::vector<std::string> targets;
    for (int i = 0; i < 6; ++i) targets.push_back(add_image("p" + std::to_string(i) + ".png", i % 3, 1));
    struct Case {
        unsigned jobs;
        std::size_t after;
    };
    for (const Case c : {Case{1, 2}, Case{1, 0}, Case{2, 0}, Case{2, 2}}) {
        SCOPED_TRACE("jobs " + std::to_string(c.jobs) + ", stop after " + std::to_string(c.after));
        fs::remove_all(out);
        fs::create_directories(out);
        StoppingReporter rep;
        rep.after = c.after;
        if (c.after == 0) rep.stop.request_stop();
        sc::RunParams p = params(targets, c.jobs);
        p.stop = rep.stop.token();
        const sc::RunOutcome outcome = sc::run_batch(p, rep);

        // One at a time the stop comes exactly between two images. With two jobs the workers may have
        // finished images ahead of the reports; those are reported too, the ones still under way are
        // cut short, and nothing else is started.
        const std::size_t k = outcome.processed;
        if (c.jobs == 1) {
            EXPECT_EQ(k, c.after);
        }
        if (c.after == 0) {
            EXPECT_EQ(k, 0u);
        }
        EXPECT_GE(k, c.after);
        EXPECT_EQ(rep.progress_values.size(), k);
        if (k == targets.size()) continue;  // the workers were through before the flag was seen
        EXPECT_TRUE(outcome.stopped);
        ASSERT_GE(rep.lines.size(), 2u);
        EXPECT_EQ(rep.lines[rep.lines.size() - 2], "\n[中止] " + std::to_string(k) + "/6 件で中止しました");
        // The copies are those of the images reported, whichever they are.
        std::vector<std::string> expected_files;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const std::string name = "p" + std::to_string(i);
            for (const std::string& line : rep.lines) {
                if (line.find("] " + name + ".png:") != std::string::npos)
                    expected_files.push_back(name + "_Output.png");
            }
        }
        EXPECT_EQ(expected_files.size(), k);
        if (k == 0) {
            EXPECT_EQ(rep.lines.back(), "\n[結果なし] 読み込める画像がありませんでした");
        } else {
            expected_files.push_back("square_results.csv");
            EXPECT_EQ(rep.lines.back(), "\n[完了] 解析結果CSVを保存しました: " + (out / "square_results.csv").string());
            const std::string table = read_bytes((out / "square_results.csv").string());
            EXPECT_EQ(static_cast<std::size_t>(std::count(table.begin(), table.end(), '\n')), k + 1);
        }
        std::sort(expected_files.begin(), expected_files.end());
        EXPECT_EQ(names_in(out), expected_files);
    }
}

TEST_F(RunBatch, StopNeverAskedForRunsEveryImage) {
    const sc::StopSource stop;
    sc::RunParams p = params({add_image("a.png", 1, 0), add_image("b.png", 0, 1)}, 2);
    p.stop = stop.token();
    RecordingReporter rep;
    const sc::RunOutcome outcome = sc::run_batch(p, rep);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.processed, 2u);
}

// ---- Order: whatever the jobs, the files are those of a run one image at a time.

// A noisy picture (slow to decode and encode) with `gray` gray squares: one of these takes long
// enough that a small picture after it finishes first when both run at once.
sc::RgbImage slow_chart(int side, int gray) {
    sc::RgbImage img = sc::testing::make_image(side, side);
    std::uint32_t seed = 12345;
    for (std::uint8_t& v : img.pixels) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(seed >> 26);  // dark noise, far from every target colour
    }
    for (int i = 0; i < gray; ++i) sc::testing::fill_rect(img, 4 + 12 * i, 4, 8, 8, {208, 215, 219});
    return img;
}

class OrderedRun : public RunBatch {
protected:
    void write_picture(const fs::path& p, const sc::RgbImage& img) {
        fs::create_directories(p.parent_path());
        const sc::Status written = sc::write_image_file(p.string(), img);
        ASSERT_TRUE(written.ok()) << written.error();
    }
    // Runs the targets one at a time and with `jobs`, each time on a fresh copy of `setup` (which
    // builds the folder under the given root and returns the targets and the output folder), and
    // expects the same lines, the same analysed boxes and the same files everywhere under the root.
    template <typename Setup>
    void expect_serial_result(Setup&& setup, unsigned jobs, int rounds) {
        std::map<std::string, std::string> serial_files;
        std::vector<std::string> serial_lines;
        for (int round = 0; round <= rounds; ++round) {
            const unsigned j = round == 0 ? 1 : jobs;
            SCOPED_TRACE("jobs " + std::to_string(j) + ", round " + std::to_string(round));
            const fs::path base = root / "case";
            fs::remove_all(base);
            const auto [targets, out_dir] = setup(base);
            fs::create_directories(out_dir);
            sc::RunParams p = params(targets, j);
            p.out_dir = out_dir.string();
            RecordingReporter rep;
            sc::run_batch(p, rep);
            std::map<std::string, std::string> files;
            for (const auto& entry : fs::recursive_directory_iterator(base)) {
                if (entry.is_regular_file())
                    files[fs::relative(entry.path(), base).string()] = read_bytes(entry.path());
            }
            // The lines name the folder, which is the same path in every round.
            if (round == 0) {
                serial_files = files;
                serial_lines = rep.lines;
            } else {
                EXPECT_EQ(rep.lines, serial_lines);
                EXPECT_TRUE(files == serial_files) << "the files differ from those of a serial run";
            }
        }
    }
};

TEST_F(OrderedRun, TwoTargetsWithOneOutputNameLeaveTheLaterOnesCopy) {
    const sc::RgbImage big = slow_chart(700, 3);
    const sc::RgbImage small = chart(1, 0);
    expect_serial_result(
        [&](const fs::path& base) {
            write_picture(base / "in" / "x.png", big);
            write_picture(base / "in" / "sub" / "x.png", small);
            return std::pair{sc::collect_targets("", (base / "in").string(), sc::default_valid_exts()), base / "out"};
        },
        2, 4);
    // One at a time the later (small) picture's copy replaces the earlier one.
    sc::RgbImage copy;
    ASSERT_TRUE(sc::decode_image_file((root / "case" / "out" / "x_Output.png").string(), copy).ok());
    EXPECT_EQ(copy.width, 40);
}

TEST_F(OrderedRun, OutputFolderThatIsTheInputFolderIsReadAfterItsEarlierWriters) {
    const sc::RgbImage big = slow_chart(700, 3);
    const sc::RgbImage stale = chart(0, 2);  // what an earlier run left under a_Output.png
    expect_serial_result(
        [&](const fs::path& base) {
            write_picture(base / "a.png", big);
            write_picture(base / "a_Output.png", stale);
            return std::pair{sc::collect_targets("", base.string(), sc::default_valid_exts()), base};
        },
        2, 4);
    // One at a time, target a_Output.png is the copy that target a.png has just written.
    sc::RgbImage read_back;
    ASSERT_TRUE(sc::decode_image_file((root / "case" / "a_Output_Output.png").string(), read_back).ok());
    EXPECT_EQ(read_back.width, 700);
}

TEST_F(OrderedRun, TargetIsReadBeforeALaterTargetReplacesIt) {
    // x_Output.png (an earlier copy) is read first; sub/x.png then writes over it.
    const sc::RgbImage earlier = chart(2, 0);
    const sc::RgbImage slow = slow_chart(500, 1);
    expect_serial_result(
        [&](const fs::path& base) {
            write_picture(base / "x_Output.png", earlier);
            write_picture(base / "sub" / "x.png", slow);
            write_picture(base / "sub" / "y.png", chart(1, 1));
            return std::pair{sc::collect_targets("", base.string(), sc::default_valid_exts()), base};
        },
        3, 3);
}

TEST_F(OrderedRun, OutputFolderReachedThroughALinkCountsAsTheSameFolder) {
    const sc::RgbImage big = slow_chart(700, 3);
    const sc::RgbImage stale = chart(0, 2);
    expect_serial_result(
        [&](const fs::path& base) {
            write_picture(base / "in" / "a.png", big);
            write_picture(base / "in" / "a_Output.png", stale);
            std::error_code ec;
            fs::create_directory_symlink(base / "in", base / "link", ec);
            return std::pair{sc::collect_targets("", (base / "in").string(), sc::default_valid_exts()), base / "link"};
        },
        2, 3);
}

TEST_F(OrderedRun, CountOnlyRunWithSharedNamesMatchesASerialRun) {
    const sc::RgbImage big = slow_chart(400, 2);
    std::vector<std::string> targets{(root / "in" / "x.png").string(), (root / "in" / "sub" / "x.png").string()};
    write_picture(targets[0], big);
    write_picture(targets[1], chart(1, 2));
    RecordingReporter one, two;
    auto p = params(targets, 1);
    p.write_images = false;
    sc::run_batch(p, one);
    p.jobs = 2;
    sc::run_batch(p, two);
    EXPECT_EQ(two.lines, one.lines);
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"square_results.csv"}));
}

// A link planted at an output name is replaced by the copy, whatever it points to (an input picture,
// a text of the user's), which stays as it was; and a parallel run does as a serial one.
TEST_F(OrderedRun, LinkAtAnOutputNameIsReplacedAndWhatItPointsToIsKept) {
    std::string why;
    if (!sc::testing::make_file_symlink("a.png", root / "probe", why)) GTEST_SKIP() << "no symbolic links: " << why;
    if (!sc::testing::is_file_symlink(root / "probe")) GTEST_SKIP() << "the link made is not seen as one (wine)";
    const sc::RgbImage big = slow_chart(600, 2);
    expect_serial_result(
        [&](const fs::path& base) {
            write_picture(base / "a.png", big);
            write_picture(base / "b.png", chart(1, 0));
            write_picture(base / "c.png", chart(0, 1));
            write_bytes(base / "notes.txt", "my notes");
            std::string ignored;
            sc::testing::make_file_symlink("a.png", base / "b_Output.png", ignored);
            sc::testing::make_file_symlink("notes.txt", base / "c_Output.png", ignored);
            return std::pair{sc::collect_targets("", base.string(), sc::default_valid_exts()), base};
        },
        2, 3);
    const fs::path base = root / "case";
    sc::RgbImage input;
    ASSERT_TRUE(sc::decode_image_file((base / "a.png").string(), input).ok());
    EXPECT_EQ(input.width, 600);
    EXPECT_EQ(read_bytes(base / "notes.txt"), "my notes");
    for (const char* copy : {"b_Output.png", "c_Output.png"}) {
        EXPECT_FALSE(sc::testing::is_file_symlink(base / copy)) << copy;
        sc::RgbImage written;
        ASSERT_TRUE(sc::decode_image_file((base / copy).string(), written).ok()) << copy;
        EXPECT_EQ(written.width, 40) << copy;
    }
}

// ---- Files left by earlier runs and names that are no UTF-8.

// Temporary files that a killed writer left behind go when the next run starts, with one line; those
// of a writer still running stay.
TEST_F(RunBatch, TemporaryFilesOfWritersNoLongerRunningAreRemovedWithOneLine) {
    char running[32];
    std::snprintf(running, sizeof running, ".sc-%08x-00000003.tmp", static_cast<unsigned>(sc::current_process_id()));
    for (const std::string& name :
         {std::string(".sc-7ffffff1-00000001.tmp"), std::string(".sc-7ffffff1-00000002.tmp"), std::string(running)})
        write_bytes(out / name, "partial");
    const auto a = add_image("a.png", 1, 0);

    RecordingReporter first;
    sc::run_batch(params({a}), first);
    ASSERT_FALSE(first.lines.empty());
    EXPECT_EQ(first.lines.front(), "古い一時ファイルを 2 件削除しました。");
    EXPECT_EQ(names_in(out), (std::vector<std::string>{running, "a_Output.png", "square_results.csv"}));

    RecordingReporter second;
    sc::run_batch(params({a}), second);
    ASSERT_FALSE(second.lines.empty());
    EXPECT_EQ(second.lines.front().rfind("[1/1] a.png: ", 0), 0u) << second.lines.front();
}

// POSIX only: a name there may hold any bytes; Windows' names are UTF-16 and always convert.
#ifndef _WIN32
// The table and the log show a byte that is no UTF-8 as U+FFFD, so that strict readers take them;
// the file itself is read, and its copy written, under its real name.
TEST_F(RunBatch, NameThatIsNoUtf8IsShownWithReplacementCharactersAndKeptOnDisk) {
    const auto bad = add_image("bad\xFF.png", 2, 1);
    RecordingReporter rep;
    const sc::RunOutcome outcome = sc::run_batch(params({bad}), rep);
    ASSERT_EQ(outcome.table, sc::TableStatus::Written);

    const std::string shown = "bad\xEF\xBF\xBD";
    ASSERT_FALSE(rep.lines.empty());
    EXPECT_EQ(rep.lines.front(), "[1/1] " + shown + ".png: 灰=2, 赤=1, 桃=0 (合計=3) -> " + shown + "_Output.png 保存");
    for (const std::string& line : rep.lines) EXPECT_TRUE(sc::decode_utf8(line).has_value()) << line;
    const std::string csv = read_bytes(out / "square_results.csv");
    EXPECT_EQ(csv, table({shown + ".png,2,1,0,3"}));
    EXPECT_TRUE(sc::decode_utf8(csv).has_value());

    sc::RgbImage copy;
    const sc::Status decoded = sc::decode_image_file((out / "bad\xFF_Output.png").string(), copy);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(copy.width, 40);
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"bad\xFF_Output.png", "square_results.csv"}));
}
#endif

// ---- The memory budget of the images in flight.

TEST_F(RunBatch, EstimateIsThePixelsWorkingMemoryPlusTheFileBytes) {
    const auto a = add_image("a.png", 1, 0);  // 40 x 20
    const auto size = static_cast<std::uint64_t>(fs::file_size(a));
    EXPECT_EQ(sc::estimate_image_memory(a), 40u * 20u * 47u / 10u + size);
    // A file whose header cannot be read counts as its bytes alone; a missing one as nothing.
    EXPECT_EQ(sc::estimate_image_memory(add_junk("junk.png")), 12u);
    EXPECT_EQ(sc::estimate_image_memory((root / "in" / "missing.png").string()), 0u);
}

TEST(MemoryBudget, DefaultIsAQuarterOfSomethingReal) {
    EXPECT_GE(sc::default_memory_budget(), std::uint64_t{16} << 20);
}

TEST_F(RunBatch, BudgetKeepsTheImagesInFlightWithinIt) {
    std::vector<std::string> targets;
    for (int i = 0; i < 8; ++i) targets.push_back(add_image("m" + std::to_string(i) + ".png", i % 3, 1));
    std::uint64_t largest = 0;
    for (const auto& t : targets) largest = std::max(largest, sc::estimate_image_memory(t));

    RecordingReporter serial;
    sc::run_batch(params(targets, 1), serial);
    const auto serial_files = files_in(out);

    struct Case {
        std::uint64_t budget;
        std::size_t most;  // images that fit at most
    };
    // Estimates differ by a few file bytes only: 1.5 of the largest fits one, 2.5 fits two.
    for (const Case c : {Case{largest + largest / 2, 1}, Case{2 * largest + largest / 2, 2}, Case{1, 1}}) {
        SCOPED_TRACE("budget " + std::to_string(c.budget));
        fs::remove_all(out);
        fs::create_directories(out);
        auto p = params(targets, 4);
        p.memory_budget = c.budget;
        RecordingReporter rep;
        const sc::RunOutcome outcome = sc::run_batch(p, rep);
        EXPECT_GE(outcome.peak_in_flight, 1u);
        EXPECT_LE(outcome.peak_in_flight, c.most);
        // One image is always allowed, even above the budget; more only within it.
        if (outcome.peak_in_flight > 1) {
            EXPECT_LE(outcome.peak_estimated_bytes, c.budget);
        }
        EXPECT_EQ(outcome.processed, targets.size());
        EXPECT_EQ(outcome.unreadable, 0u);
        EXPECT_EQ(rep.lines, serial.lines);
        EXPECT_EQ(files_in(out), serial_files);
    }
}

TEST_F(RunBatch, ImageAboveTheBudgetStillRuns) {
    const auto a = add_image("a.png", 2, 1);
    const auto junk = add_junk("junk.png");
    auto p = params({a, junk, add_image("b.png", 0, 1)}, 2);
    p.memory_budget = 1;
    RecordingReporter rep;
    const sc::RunOutcome outcome = sc::run_batch(p, rep);
    EXPECT_EQ(outcome.peak_in_flight, 1u);
    EXPECT_EQ(outcome.processed, 3u);
    EXPECT_EQ(outcome.unreadable, 1u);
    EXPECT_EQ(rep.lines[0], "[1/3] a.png: 灰=2, 赤=1, 桃=0 (合計=3) -> a_Output.png 保存");
    EXPECT_EQ(rep.lines[1], "[2/3] junk.png: 読み込み失敗");
    EXPECT_EQ(rep.lines[2], kNotAnImage);
}

TEST_F(RunBatch, StopWhileImagesWaitForMemoryReportsEveryImageStarted) {
    std::vector<std::string> targets;
    for (int i = 0; i < 12; ++i) targets.push_back(add_image("p" + std::to_string(i) + ".png", i % 3, 1));
    StoppingReporter rep;
    rep.after = 1;
    sc::RunParams p = params(targets, 3);
    p.stop = rep.stop.token();
    p.memory_budget = 1;  // one image at a time: the others wait for memory when the stop comes
    const sc::RunOutcome outcome = sc::run_batch(p, rep);
    EXPECT_GE(outcome.processed, 1u);
    EXPECT_EQ(rep.progress_values.size(), outcome.processed);
    // Every copy written belongs to an image reported: none started without being reported.
    std::size_t copies = 0;
    for (const std::string& name : names_in(out)) copies += name.ends_with("_Output.png") ? 1 : 0;
    EXPECT_EQ(copies, outcome.processed);
    if (outcome.processed < targets.size()) {
        EXPECT_TRUE(outcome.stopped);
    }
}

TEST(RunHeader, ThreeLinesWithColoursInDecimal) {
    EXPECT_EQ(sc::run_header_lines(12, "/tmp/out", {208, 215, 219}, {200, 56, 56}, {242, 203, 209}),
              (std::vector<std::string>{"[処理開始] 対象画像: 12 件", "[出力フォルダー] /tmp/out",
                                        "[検出色RGB] 灰:(208, 215, 219), 赤:(200, 56, 56), 桃:(242, 203, 209)"}));
}

}  // namespace
