// How a run's end reaches the user in the window: the last lines of the log and the closing message
// box, for every way a run can come out.

#include <gtest/gtest.h>

#include "run_fixture.h"
#include "support/param_names.h"

namespace sc::testing {
namespace {

// Something a case puts into the input or the output folder before the run.
struct Entry {
    enum What { Picture, Junk, Folder } what;
    bool in_output;
    std::string name;
};

// In the lines and the box text "{out}" stands for the output folder and "{csv}" for its table; a
// "*" for the system's reason, which must be there but is not compared.
struct EndCase {
    std::string name;
    std::vector<Entry> entries;
    std::string file_field;  // the input folder's file to take alone; empty: the whole folder
    QStringList lines;       // the log after the three header lines
    std::string box_kind;
    QString box_title;
    QString box_text;
};

class RunEnd : public RunTest, public ::testing::WithParamInterface<EndCase> {
protected:
    void expect_matches(const QString& actual, QString pattern) const {
        pattern.replace(QStringLiteral("{out}"), q(output.string()));
        pattern.replace(QStringLiteral("{csv}"), q((output / "square_results.csv").string()));
        if (!pattern.contains(QLatin1Char('*'))) {
            EXPECT_EQ(actual, pattern);
            return;
        }
        // The fixed parts in their order, each reason between them at least one character long.
        const QStringList parts = pattern.split(QLatin1Char('*'));
        bool matches = actual.startsWith(parts.first());
        qsizetype at = parts.first().size();
        for (qsizetype i = 1; matches && i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            const qsizetype found = last ? actual.size() - parts[i].size() : actual.indexOf(parts[i], at + 1);
            matches = found > at && actual.mid(found, parts[i].size()) == parts[i];
            at = found + parts[i].size();
        }
        EXPECT_TRUE(matches) << actual.toStdString();
    }
};

TEST_P(RunEnd, LogsHowTheRunEndedAndShowsItsBox) {
    const EndCase& c = GetParam();
    std::filesystem::create_directories(output);
    for (const Entry& e : c.entries) {
        const std::filesystem::path path = (e.in_output ? output : input) / e.name;
        if (e.what == Entry::Picture) {
            // Drawn under a known extension first, so that names without one are pictures too.
            write_picture(folder / "picture.png", {{2, 2, 6, kGray}});
            std::filesystem::rename(folder / "picture.png", path);
        } else if (e.what == Entry::Junk) {
            write_bytes(path, "garbage");
        } else {
            std::filesystem::create_directories(path);
        }
    }
    auto& w = window_for(input, output);
    if (!c.file_field.empty()) find_widget<QLineEdit>(w, "ent_file")->setText(q((input / c.file_field).string()));
    click_run_and_wait(w);

    const QStringList lines = lines_of(find_widget<QPlainTextEdit>(w, "txt"));
    ASSERT_EQ(lines.size(), 3 + c.lines.size()) << lines.join(QLatin1Char('\n')).toStdString();
    for (qsizetype i = 0; i < c.lines.size(); ++i) expect_matches(lines[3 + i], c.lines[i]);
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, c.box_kind);
    EXPECT_EQ(dialogs->calls[0].title, c.box_title);
    expect_matches(dialogs->calls[0].text, c.box_text);
    // A box that names the output folder offers to open it.
    EXPECT_EQ(dialogs->calls[0].offers_folder, c.box_text.contains(QStringLiteral("{out}")));
    // An earlier table is left as it was when the run writes none.
    for (const Entry& e : c.entries) {
        if (e.in_output && e.what == Entry::Junk) {
            EXPECT_EQ(read_bytes(output / e.name), "garbage") << e.name;
        }
    }
}

const QString kTableSaved = QStringLiteral("[完了] 解析結果CSVを保存しました: {csv}");
const QString kSomeFailed = QStringLiteral("解析は完了しましたが、処理できなかった画像があります。\n\n");
const QString kFolder = QStringLiteral("\n出力先フォルダー:\n{out}");
const QString kNoResult = QStringLiteral("[結果なし] 読み込める画像がありませんでした");
const QString kNoTable = QStringLiteral("読み込める画像がなかったため、結果の表は作成していません。");

INSTANTIATE_TEST_SUITE_P(
    Table, RunEnd,
    ::testing::Values(
        EndCase{"AllGood",
                {{Entry::Picture, false, "a.png"}},
                "",
                {"[1/1] a.png: 灰=1, 赤=0, 桃=0 (合計=1) -> a_Output.png 保存", "", kTableSaved},
                "information",
                "完了",
                "解析と画像出力が正常に完了しました！\n\n出力先フォルダー:\n{out}"},
        EndCase{
            "SomeUnreadable",
            {{Entry::Picture, false, "a.png"}, {Entry::Junk, false, "b.png"}, {Entry::Junk, false, "c.png"}},
            "",
            {"[1/3] a.png: 灰=1, 赤=0, 桃=0 (合計=1) -> a_Output.png 保存", "[2/3] b.png: 読み込み失敗", kNotAPicture,
             "[3/3] c.png: 読み込み失敗", kNotAPicture, "", kTableSaved},
            "warning",
            "完了（一部エラー）",
            kSomeFailed + "読み込み失敗: 2 件\n" + kFolder +
                failed_images_text("失敗した画像:", {"b.png — " + kNotAPictureState, "c.png — " + kNotAPictureState})},
        EndCase{"CopyWithoutExtension",
                {{Entry::Picture, false, "scan"}},
                "scan",
                {"[1/1] scan: 灰=1, 赤=0, 桃=0 (合計=1) -> scan_Output 保存失敗",
                 "  -> 画像保存失敗 (scan): 拡張子がありません", "", kTableSaved},
                "warning",
                "完了（一部エラー）",
                kSomeFailed + "画像保存失敗: 1 件\n" + kFolder +
                    failed_images_text("失敗した画像:", {"scan — 画像保存失敗: 拡張子がありません"})},
        EndCase{
            "CopyPlaceTakenByAFolderAndOneUnreadable",
            {{Entry::Picture, false, "a.png"}, {Entry::Junk, false, "b.png"}, {Entry::Folder, true, "a_Output.png"}},
            "",
            {"[1/2] a.png: 灰=1, 赤=0, 桃=0 (合計=1) -> a_Output.png 保存失敗", "  -> 画像保存失敗 (a.png): *",
             "[2/2] b.png: 読み込み失敗", kNotAPicture, "", kTableSaved},
            "warning",
            "完了（一部エラー）",
            kSomeFailed + "読み込み失敗: 1 件\n画像保存失敗: 1 件\n" + kFolder +
                failed_images_text("失敗した画像:", {"a.png — 画像保存失敗: *", "b.png — " + kNotAPictureState})},
        EndCase{"NothingReadable",
                {{Entry::Junk, false, "x.png"}},
                "",
                {"[1/1] x.png: 読み込み失敗", kNotAPicture, "", kNoResult},
                "warning",
                "完了（結果なし）",
                kNoTable + failed_images_text("失敗した画像:", {"x.png — " + kNotAPictureState})},
        EndCase{"NothingReadableBesideAnEarlierTable",
                {{Entry::Junk, false, "x.png"}, {Entry::Junk, true, "square_results.csv"}},
                "",
                {"[1/1] x.png: 読み込み失敗", kNotAPicture, "", kNoResult},
                "warning",
                "完了（結果なし）",
                kNoTable + "\n\n出力先フォルダーにある square_results.csv は以前の解析の結果です。" +
                    failed_images_text("失敗した画像:", {"x.png — " + kNotAPictureState})}),
    NameField());

}  // namespace
}  // namespace sc::testing
