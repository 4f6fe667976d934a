// The stop button: a run stopped between two images ends as usual on the images done.

#include <QProgressBar>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "run_fixture.h"

namespace sc::testing {
namespace {

// Drives the stop button in an offscreen window and checks what a stopped run leaves behind: log
// lines, files, closing box and progress bar. To stop at a known point, the tests pass the window
// a StopGate runner that works on one image at a time and blocks after the first. They process
// events until the gate reports that it holds, click stop, then process events until btn_run is
// enabled again, which is their sign that the run has ended. Only after that are the results
// compared.
TEST_F(RunTest, TheStopButtonIsUsableOnlyWhileARunIsUnderWay) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    auto& w = window_for(input, output);
    EXPECT_EQ(find_widget<QPushButton>(w, "btn_stop")->objectName(), QStringLiteral("btn_stop"));
    EXPECT_EQ(find_widget<QPushButton>(w, "btn_stop")->text(), QStringLiteral("中止"));
    EXPECT_FALSE(find_widget<QPushButton>(w, "btn_stop")->isEnabled());
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
    // No events are processed between the click and this check, so the button has to be switched
    // on by the click itself, not by a later message from the worker.
    EXPECT_TRUE(find_widget<QPushButton>(w, "btn_stop")->isEnabled());
    ASSERT_TRUE(process_events_until([&] { return find_widget<QPushButton>(w, "btn_run")->isEnabled(); }));
    EXPECT_FALSE(find_widget<QPushButton>(w, "btn_stop")->isEnabled());
    EXPECT_EQ(dialogs->of_kind("information").size(), 1u);
}

TEST_F(RunTest, StoppingEndsTheRunOnTheImagesDone) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    write_picture(input / "b.png", {{2, 2, 6, kRed}});
    write_picture(input / "c.png", {{2, 2, 6, kPink}});
    StopGate gate;
    // The gate holds at progress(1), with a.png done and b.png and c.png not begun, so the stop
    // gives 1/3 each time.
    auto& w = window_for(input, output, gate.runner(1));
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
    // Clicking before the gate holds could stop the run with no image done, and the counts below
    // would vary.
    ASSERT_TRUE(process_events_until([&] { return gate.holding(); }));
    ASSERT_TRUE(find_widget<QPushButton>(w, "btn_stop")->isEnabled());
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_stop"), Qt::LeftButton);
    // At once, before the run's end arrives: the stop is under way.
    EXPECT_FALSE(find_widget<QPushButton>(w, "btn_stop")->isEnabled());
    EXPECT_EQ(find_widget<QPushButton>(w, "btn_stop")->text(), QStringLiteral("中止中…"));
    ASSERT_TRUE(process_events_until([&] { return find_widget<QPushButton>(w, "btn_run")->isEnabled(); }));
    EXPECT_EQ(find_widget<QPushButton>(w, "btn_stop")->text(), QStringLiteral("中止"));

    const std::string csv = (output / "square_results.csv").string();
    // The header still gives all 3 targets; only the stop line tells how many were done.
    QStringList expected = header_lines(3, output);
    expected << QStringLiteral("[1/3] a.png: 灰=1, 赤=0, 桃=0 (合計=1) -> a_Output.png 保存") << QString()
             << QStringLiteral("[中止] 1/3 件で中止しました") << QString()
             << QStringLiteral("[完了] 解析結果CSVを保存しました: ") + q(csv);
    EXPECT_EQ(lines_of(find_widget<QPlainTextEdit>(w, "txt")), expected);
    // Either kind of line break is accepted, and skipping empty parts keeps the final break from
    // counting as a third row.
    const QStringList rows = q(read_bytes(csv)).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2);  // the header and the one image done
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("a.png,"))) << rows[1].toStdString();
    EXPECT_EQ(names_in(output), (std::vector<std::string>{"a_Output.png", "square_results.csv"}));

    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, "information");
    EXPECT_EQ(dialogs->calls[0].title, QStringLiteral("中止"));
    EXPECT_EQ(dialogs->calls[0].text,
              QStringLiteral("解析を中止しました（1/3 件処理済み）。\n\n出力先フォルダー:\n") + q(output.string()));
    EXPECT_TRUE(dialogs->calls[0].offers_folder);
    // The bar stays where the run stopped, at 1 of 3; it is neither filled nor reset.
    EXPECT_EQ(find_widget<QProgressBar>(w, "pbar")->value(), 1);
    EXPECT_EQ(find_widget<QProgressBar>(w, "pbar")->text(), QStringLiteral("1 / 3"));
    EXPECT_FALSE(w.is_processing());
    EXPECT_FALSE(find_widget<QPushButton>(w, "btn_stop")->isEnabled());
    EXPECT_FALSE(w.run_in_flight());
}

// A failed image counts as done: a.png cannot be read, yet progress reaches 1 and the gate holds.
// The readable b.png is not reached, so there are no rows for a table and the closing box is a
// warning.
TEST_F(RunTest, StoppingWithNothingReadableYetWarnsThatNoTableWasMade) {
    write_bytes(input / "a.png", "garbage");
    write_picture(input / "b.png", {{2, 2, 6, kGray}});
    StopGate gate;
    auto& w = window_for(input, output, gate.runner(1));
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
    ASSERT_TRUE(process_events_until([&] { return gate.holding(); }));
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_stop"), Qt::LeftButton);
    ASSERT_TRUE(process_events_until([&] { return find_widget<QPushButton>(w, "btn_run")->isEnabled(); }));

    QStringList expected = header_lines(2, output);
    expected << QStringLiteral("[1/2] a.png: 読み込み失敗") << kNotAPicture << QString()
             << QStringLiteral("[中止] 1/2 件で中止しました") << QString()
             << QStringLiteral("[結果なし] 読み込める画像がありませんでした");
    EXPECT_EQ(lines_of(find_widget<QPlainTextEdit>(w, "txt")), expected);
    // Neither a table nor an output picture is left in the folder.
    EXPECT_EQ(names_in(output), std::vector<std::string>{});
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, "warning");
    EXPECT_EQ(dialogs->calls[0].title, QStringLiteral("中止"));
    EXPECT_EQ(
        dialogs->calls[0].text,
        QStringLiteral("解析を中止しました（1/2 件処理済み）。\n\n読み込める画像がなかったため、結果の表は作成して"
                       "いません。") +
            failed_images_text(QStringLiteral("失敗した画像:"), {"a.png — " + kNotAPictureState}));
}

}  // namespace
}  // namespace sc::testing
