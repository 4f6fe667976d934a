// Runs held open, to act on the window while the run is certainly under way.

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/program_end.h"
#include "platform/pending_files.h"
#include "run_fixture.h"
#include "support/files.h"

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

TEST_F(RunTest, ADestroyedWindowStopsAndJoinsItsRunAndWritesNoTable) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    write_picture(input / "b.png", {{2, 2, 6, kRed}});
    write_picture(input / "c.png", {{2, 2, 6, kPink}});
    StopGate gate;
    auto& w = window_for(input, output, gate.runner(1));
    QTest::mouseClick(w.btn_run, Qt::LeftButton);
    ASSERT_TRUE(process_events_until([&] { return gate.holding(); }));
    window.reset();
    EXPECT_EQ(gate.runs_returned(), 1);  // joined, not left running
    EXPECT_EQ(names_in(output), std::vector<std::string>{"a_Output.png"});
    drain_events();
    EXPECT_TRUE(dialogs->calls.empty());  // the closing message box went nowhere
}

// Runs in a child process: the window is closed (answered yes) while its run waits between two
// images; the run stops there and the program ends within a second, through the usual end.
void close_between_images_then_end_program(std::unique_ptr<TargetColorSquareCounterGUI>& window, FakeDialogs& dialogs,
                                           StopGate& gate, const std::filesystem::path& output) {
    TargetColorSquareCounterGUI& w = *window;
    QTest::mouseClick(w.btn_run, Qt::LeftButton);
    if (!process_events_until([&] { return gate.holding(); })) std::_Exit(3);
    QElapsedTimer timer;
    timer.start();
    dialogs.answer_yes = true;
    QTimer::singleShot(0, &w, [&w] { QTest::mouseClick(w.btn_exit, Qt::LeftButton); });
    const int status = end_after_event_loop(w, QApplication::exec());
    window.reset();
    std::cerr << "fast=" << (timer.elapsed() < 1000) << " returned=" << gate.runs_returned()
              << " table=" << std::filesystem::exists(output / "square_results.csv")
              << " files=" << names_in(output).size() << std::endl;
    std::_Exit(status);
}

TEST_F(RunTest, ClosingDuringARunStopsItAndEndsTheProgramWithinASecond) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    write_picture(input / "b.png", {{2, 2, 6, kRed}});
    StopGate gate;
    window_for(input, output, gate.runner(1));
    EXPECT_EXIT(close_between_images_then_end_program(window, *dialogs, gate, output), ::testing::ExitedWithCode(0),
                "fast=1 returned=1 table=0 files=1");
}

// Runs in a child process: the window is closed (answered yes) while its run is held where no stop
// reaches it, as an image that takes long to decode would; the program's end then waits a bounded
// time and ends the process without the run.
void close_during_run_then_end_program(TargetColorSquareCounterGUI& w, FakeDialogs& dialogs, RunGate& gate,
                                       const std::filesystem::path& config_file, const std::filesystem::path& output) {
    // Should the process wait for the run after all, the gate opens late, the run finishes and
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

TEST_F(RunTest, ClosingDuringARunThatCannotStopEndsTheProcessAfterABoundedWait) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    RunGate gate;
    auto& w = window_for(input, output, gate.runner());
    EXPECT_EXIT(close_during_run_then_end_program(w, *dialogs, gate, config_file, output), ::testing::ExitedWithCode(0),
                "asked=1 saved=1 table=0");
}

// The child of a thread-safe death test runs its test again from the start, in a temporary folder
// of its own; the parent's output folder, which the parent looks into afterwards, is handed down
// in this variable.
constexpr char kParentOutputVariable[] = "SC_TEST_PARENT_OUTPUT_FOLDER";

// Runs in a child process: the run's worker is held in the middle of writing an output file (its
// temporary file made, as replace_file makes it), and the window is closed (answered yes).
void close_during_write_then_end_program(TargetColorSquareCounterGUI& w, FakeDialogs& dialogs, RunGate& gate,
                                         const std::filesystem::path& temp) {
    std::thread([&gate] {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        gate.release();
    }).detach();
    QTest::mouseClick(w.btn_run, Qt::LeftButton);
    if (!process_events_until([&] { return std::filesystem::exists(temp); })) std::_Exit(3);
    dialogs.answer_yes = true;
    QTimer::singleShot(0, &w, [&w] { QTest::mouseClick(w.btn_exit, Qt::LeftButton); });
    end_after_event_loop(w, QApplication::exec());
}

TEST_F(RunTest, ClosingDuringAWriteLeavesNoTemporaryFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool in_child = qEnvironmentVariableIsSet(kParentOutputVariable);
    if (!in_child) qputenv(kParentOutputVariable, QByteArray::fromStdString(output.string()));
    const std::filesystem::path shared_output = qEnvironmentVariable(kParentOutputVariable).toStdString();
    const std::filesystem::path temp = shared_output / ".a_Output.png.tmp-1-0";

    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    RunGate gate;
    BatchRun held_in_a_write = [temp, held = gate.runner()](const RunParams& params, RunReporter& reporter) {
        (void)pending_temporary_files().create(temp, [&] {
            write_bytes(temp, "part of a picture");
            return true;
        });
        return held(params, reporter);
    };
    auto& w = window_for(input, shared_output, held_in_a_write);
    EXPECT_EXIT(close_during_write_then_end_program(w, *dialogs, gate, temp), ::testing::ExitedWithCode(0), "");
    qunsetenv(kParentOutputVariable);
    EXPECT_TRUE(std::filesystem::is_directory(shared_output));
    EXPECT_EQ(names_in(shared_output), std::vector<std::string>{});
}

}  // namespace
}  // namespace sc::testing
