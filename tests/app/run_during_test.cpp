// Runs held at their start, to act on the window while the worker is certainly busy.

#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/program_end.h"
#include "run_fixture.h"

namespace sc::testing {
namespace {

TEST_F(RunTest, DuringARunASecondClickDoesNothingAndExitAnsweredNoLetsItFinish) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    write_picture(input / "c.png", {{2, 2, 6, kRed}});
    RunGate gate;
    auto& w = window_for(input, output, gate.runner());

    QTest::mouseClick(w.btn_run, Qt::LeftButton);
    ASSERT_TRUE(w.is_processing);
    EXPECT_FALSE(w.btn_run->isEnabled());
    QTest::mouseClick(w.btn_run, Qt::LeftButton);
    w.start();  // refused while the run is under way, even when called directly
    drain_events();
    EXPECT_EQ(w.txt->toPlainText().count("[処理開始]"), 1);
    EXPECT_TRUE(dialogs->calls.empty());

    dialogs->answer_yes = false;
    QTest::mouseClick(w.btn_exit, Qt::LeftButton);
    ASSERT_EQ(dialogs->of_kind("ask_yes_no").size(), 1u);
    EXPECT_EQ(dialogs->of_kind("ask_yes_no")[0].default_answer, DefaultAnswer::No);
    EXPECT_TRUE(w.isVisible());

    gate.release();
    ASSERT_TRUE(process_events_until([&] { return w.btn_run->isEnabled(); }));
    QStringList expected = header_lines(2, output);
    expected << QStringLiteral("[1/2] a.png: 灰=1, 赤=0, 桃=0 (合計=1) -> a_Output.png 保存")
             << QStringLiteral("[2/2] c.png: 灰=0, 赤=1, 桃=0 (合計=1) -> c_Output.png 保存") << QString()
             << QStringLiteral("[完了] 解析結果CSVを保存しました: ") + q((output / "square_results.csv").string());
    EXPECT_EQ(lines_of(w.txt), expected);
    EXPECT_EQ(dialogs->of_kind("information").size(), 1u);
    EXPECT_EQ(w.pbar->value(), 2);
    EXPECT_FALSE(w.is_processing);
}

TEST_F(RunTest, ARunOutlivingItsWindowTouchesNothingOfIt) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    RunGate gate;
    auto& w = window_for(input, output, gate.runner());
    QTest::mouseClick(w.btn_run, Qt::LeftButton);
    window.reset();  // every report of the run comes after this
    gate.release();
    ASSERT_TRUE(process_events_until([&] { return gate.runs_finished() == 1; }));
    EXPECT_TRUE(std::filesystem::exists(output / "square_results.csv"));
    drain_events();
    EXPECT_TRUE(dialogs->calls.empty());  // the closing message box went nowhere
}

// Runs in a child process: the window is closed (answered yes) while its run is held, and the
// program's end must then end the process without waiting for the worker.
void close_during_run_then_end_program(TargetColorSquareCounterGUI& w, FakeDialogs& dialogs, RunGate& gate,
                                       const std::filesystem::path& config_file,
                                       const std::filesystem::path& output) {
    // Should the process wait for the worker after all, the gate opens late, the run finishes and
    // the statement returns: the test then fails instead of hanging.
    std::thread([&gate] {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        gate.release();
    }).detach();
    QTest::mouseClick(w.btn_run, Qt::LeftButton);
    dialogs.answer_yes = true;
    QTimer::singleShot(0, &w, [&w] { QTest::mouseClick(w.btn_exit, Qt::LeftButton); });
    const int status = QApplication::exec();
    std::cerr << "asked=" << dialogs.of_kind("ask_yes_no").size() << " saved=" << std::filesystem::exists(config_file)
              << " table=" << std::filesystem::exists(output / "square_results.csv") << std::endl;
    end_after_event_loop(w, status);
}

TEST_F(RunTest, ClosingDuringARunEndsTheProcessWithoutWaitingForTheWorker) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    RunGate gate;
    auto& w = window_for(input, output, gate.runner());
    EXPECT_EXIT(close_during_run_then_end_program(w, *dialogs, gate, config_file, output),
                ::testing::ExitedWithCode(0), "asked=1 saved=1 table=0");
}

}  // namespace
}  // namespace sc::testing
