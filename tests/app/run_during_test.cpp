// Runs held open, to act on the window while the run is certainly under way.

#include <QProgressBar>
#include <QRegularExpression>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_fixture.h"
#include "support/files.h"
#include "support/param_names.h"

namespace sc::testing {
namespace {

TEST_F(RunTest, DuringARunASecondClickDoesNothingAndExitAnsweredNoLetsItFinish) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    write_picture(input / "c.png", {{2, 2, 6, kRed}});
    RunGate gate;
    auto& w = window_for(input, output, gate.runner());

    QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
    ASSERT_TRUE(w.is_processing());
    EXPECT_FALSE(find_widget<QPushButton>(w, "btn_run")->isEnabled());
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
    w.start();  // refused while the run is under way, even when called directly
    drain_events();
    EXPECT_EQ(find_widget<QPlainTextEdit>(w, "txt")->toPlainText().count("[処理開始]"), 1);
    EXPECT_TRUE(dialogs->calls.empty());

    dialogs->answer_yes = false;
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_exit"), Qt::LeftButton);
    ASSERT_EQ(dialogs->of_kind("ask_yes_no").size(), 1u);
    EXPECT_EQ(dialogs->of_kind("ask_yes_no")[0].default_answer, DefaultAnswer::No);
    EXPECT_TRUE(w.isVisible());

    gate.release();
    ASSERT_TRUE(process_events_until([&] { return find_widget<QPushButton>(w, "btn_run")->isEnabled(); }));
    QStringList expected = header_lines(2, output);
    expected << QStringLiteral("[1/2] a.png: 灰=1, 赤=0, 桃=0 (合計=1) -> a_Output.png 保存")
             << QStringLiteral("[2/2] c.png: 灰=0, 赤=1, 桃=0 (合計=1) -> c_Output.png 保存") << QString()
             << QStringLiteral("[完了] 解析結果CSVを保存しました: ") + q((output / "square_results.csv").string());
    EXPECT_EQ(lines_of(find_widget<QPlainTextEdit>(w, "txt")), expected);
    EXPECT_EQ(dialogs->of_kind("information").size(), 1u);
    EXPECT_EQ(find_widget<QProgressBar>(w, "pbar")->value(), 2);
    EXPECT_FALSE(w.is_processing());
}

// The table of the images done, and its data lines' first fields.
std::vector<std::string> table_names(const std::filesystem::path& csv) {
    std::vector<std::string> names;
    const QStringList rows = q(read_bytes(csv)).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < rows.size(); ++i) names.push_back(rows[i].section(QLatin1Char(','), 0, 0).toStdString());
    return names;
}

TEST_F(RunTest, ADestroyedWindowStopsAndJoinsItsRunAndKeepsTheImagesDone) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    write_picture(input / "b.png", {{2, 2, 6, kRed}});
    write_picture(input / "c.png", {{2, 2, 6, kPink}});
    StopGate gate;
    auto& w = window_for(input, output, gate.runner(1));
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
    ASSERT_TRUE(process_events_until([&] { return gate.holding(); }));
    window.reset();
    EXPECT_EQ(gate.runs_returned(), 1);  // joined, not left running
    EXPECT_EQ(names_in(output), (std::vector<std::string>{"a_Output.png", "square_results.csv"}));
    EXPECT_EQ(table_names(output / "square_results.csv"), std::vector<std::string>{"a.png"});
    drain_events();
    EXPECT_TRUE(dialogs->calls.empty());  // the closing message box went nowhere
}

struct LeaveCase {
    std::string name;
    bool by_close_button;
};

class LeaveDuringRun : public RunTest, public ::testing::WithParamInterface<LeaveCase> {};

// Leaving keeps what is done: the run stops as the stop button stops it, the table of the images
// done is written, and only then does the window close, without the run's closing box.
TEST_P(LeaveDuringRun, StopsTheRunWritesTheTableOfTheImagesDoneAndCloses) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    write_picture(input / "b.png", {{2, 2, 6, kRed}});
    write_picture(input / "c.png", {{2, 2, 6, kPink}});
    StopGate gate;
    auto& w = window_for(input, output, gate.runner(1));
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
    ASSERT_TRUE(process_events_until([&] { return gate.holding(); }));

    dialogs->answer_yes = true;
    if (GetParam().by_close_button) {
        w.close();
    } else {
        QTest::mouseClick(find_widget<QPushButton>(w, "btn_exit"), Qt::LeftButton);
    }
    ASSERT_EQ(dialogs->of_kind("ask_yes_no").size(), 1u);
    // At once, before the run's end arrives: the stop is under way.
    EXPECT_EQ(find_widget<QPushButton>(w, "btn_stop")->text(), QStringLiteral("中止中…"));
    EXPECT_FALSE(find_widget<QPushButton>(w, "btn_stop")->isEnabled());
    ASSERT_TRUE(process_events_until([&] { return !w.isVisible(); }));
    EXPECT_EQ(gate.runs_returned(), 1);
    EXPECT_FALSE(w.run_in_flight());
    EXPECT_TRUE(std::filesystem::exists(config_file));
    EXPECT_EQ(names_in(output), (std::vector<std::string>{"a_Output.png", "square_results.csv"}));
    EXPECT_EQ(table_names(output / "square_results.csv"), std::vector<std::string>{"a.png"});
    drain_events();
    EXPECT_EQ(dialogs->calls.size(), 1u);  // the question alone: no closing box
    // The last lines of the log tell of the stop and the table, as a stopped run's do.
    const QStringList lines = lines_of(find_widget<QPlainTextEdit>(w, "txt"));
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[lines.size() - 3], QStringLiteral("[中止] 1/3 件で中止しました"));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("[完了] 解析結果CSVを保存しました: ")));
}

INSTANTIATE_TEST_SUITE_P(Table, LeaveDuringRun,
                         ::testing::Values(LeaveCase{"ExitButton", false}, LeaveCase{"CloseButton", true}),
                         NameField());

struct ExitCase {
    std::string name;
    bool by_close_button;
    bool answer_yes;
};

class ExitDuringRun : public RunTest, public ::testing::WithParamInterface<ExitCase> {};

// Both ways of leaving ask first, starting on No, and say that the images done are kept; No leaves
// the run and the window as they were.
TEST_P(ExitDuringRun, AsksFirst) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    RunGate gate;
    auto& w = window_for(input, output, gate.runner());
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
    ASSERT_TRUE(w.is_processing());
    dialogs->answer_yes = GetParam().answer_yes;
    if (GetParam().by_close_button)
        w.close();
    else
        QTest::mouseClick(find_widget<QPushButton>(w, "btn_exit"), Qt::LeftButton);
    const auto asked = dialogs->of_kind("ask_yes_no");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("確認"));
    EXPECT_EQ(asked[0].text, QStringLiteral("解析処理が実行中です。終了してもよろしいですか？\n\n"
                                            "終了すると、処理済みの画像の結果を保存して解析を中止します。"));
    EXPECT_EQ(asked[0].default_answer, DefaultAnswer::No);
    gate.release();
    if (GetParam().answer_yes) {
        ASSERT_TRUE(process_events_until([&] { return !w.isVisible(); }));
    } else {
        ASSERT_TRUE(process_events_until([&] { return !w.is_processing(); }));
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(table_names(output / "square_results.csv"), std::vector<std::string>{"a.png"});
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ExitDuringRun,
                         ::testing::Values(ExitCase{"ButtonNo", false, false}, ExitCase{"ButtonYes", false, true},
                                           ExitCase{"CloseNo", true, false}, ExitCase{"CloseYes", true, true}),
                         NameField());

// A run held where no stop reaches it, as an image that cannot be interrupted would be: the window
// waits for it, open and saying that the stop is under way, and closes when it ends.
TEST_F(RunTest, LeavingWaitsForARunThatCannotStopYetAndThenCloses) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    RunGate gate;
    auto& w = window_for(input, output, gate.runner());
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
    dialogs->answer_yes = true;
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_exit"), Qt::LeftButton);
    drain_events();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.run_in_flight());
    EXPECT_EQ(find_widget<QPushButton>(w, "btn_stop")->text(), QStringLiteral("中止中…"));
    // A second request to leave while waiting asks nothing more.
    w.close();
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_exit"), Qt::LeftButton);
    EXPECT_EQ(dialogs->calls.size(), 1u);
    EXPECT_TRUE(w.isVisible());

    gate.release();
    ASSERT_TRUE(process_events_until([&] { return !w.isVisible(); }));
    EXPECT_EQ(gate.runs_finished(), 1);
    EXPECT_TRUE(std::filesystem::exists(config_file));
    // Stopped before its first image: nothing done, so no table, and no box.
    EXPECT_EQ(names_in(output), std::vector<std::string>{});
    drain_events();
    EXPECT_EQ(dialogs->calls.size(), 1u);
}

}  // namespace
}  // namespace sc::testing
