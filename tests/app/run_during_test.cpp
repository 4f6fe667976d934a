// Runs held open at a chosen image, to act on the window while the worker is certainly busy.

#include <QProgressBar>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run_fixture.h"

namespace sc::testing {
namespace {

// A file the worker blocks on until the test releases it: reading a named pipe waits for a writer.
// Released (as an unreadable image) at the latest when the gate goes out of scope.
class ReadGate {
public:
    explicit ReadGate(std::filesystem::path path) : path_(std::move(path)) {
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    }
    ~ReadGate() { release(); }
    void release() {
        if (released_) return;
        released_ = true;
        // Read-write never blocks on a pipe, whether or not the worker is waiting yet.
        const int fd = ::open(path_.c_str(), O_RDWR);
        if (fd >= 0) {
            [[maybe_unused]] const auto written = ::write(fd, "not a picture", 13);
            ::close(fd);
        }
    }

private:
    std::filesystem::path path_;
    bool released_ = false;
};

TEST_F(RunTest, DuringARunASecondClickDoesNothingAndExitAnsweredNoLetsItFinish) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    ReadGate gate(input / "b_gate.png");
    write_picture(input / "c.png", {{2, 2, 6, kRed}});
    auto& w = window_for(input, output);

    QTest::mouseClick(w.btn_run, Qt::LeftButton);
    // Image 1 reported, image 2 still being read: the run is certainly under way.
    ASSERT_TRUE(process_events_until([&] { return w.txt->toPlainText().contains("[1/3] a.png"); }));
    ASSERT_TRUE(w.is_processing);
    EXPECT_FALSE(w.btn_run->isEnabled());
    QTest::mouseClick(w.btn_run, Qt::LeftButton);
    w.start();  // refused while the run is under way, even when called directly
    EXPECT_EQ(w.txt->toPlainText().count("[処理開始]"), 1);

    dialogs->answer_yes = false;
    QTest::mouseClick(w.btn_exit, Qt::LeftButton);
    ASSERT_EQ(dialogs->of_kind("ask_yes_no").size(), 1u);
    EXPECT_TRUE(w.isVisible());

    gate.release();
    ASSERT_TRUE(process_events_until([&] { return w.btn_run->isEnabled(); }));
    QStringList expected = header_lines(3, output);
    expected << QStringLiteral("[1/3] a.png: 灰=1, 赤=0, 桃=0 (合計=1) -> a_Output.png 保存")
             << QStringLiteral("[2/3] b_gate.png: 読み込み失敗")
             << QStringLiteral("[3/3] c.png: 灰=0, 赤=1, 桃=0 (合計=1) -> c_Output.png 保存") << QString()
             << QStringLiteral("[完了] 解析結果CSVを保存しました: ") + q((output / "square_results.csv").string());
    EXPECT_EQ(lines_of(w.txt), expected);
    EXPECT_EQ(dialogs->of_kind("information").size(), 1u);
    EXPECT_EQ(w.pbar->value(), 3);
}

TEST_F(RunTest, ARunOutlivingItsWindowTouchesNothingOfIt) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    ReadGate gate(input / "b_gate.png");
    auto& w = window_for(input, output);
    QTest::mouseClick(w.btn_run, Qt::LeftButton);
    ASSERT_TRUE(process_events_until([&] { return w.txt->toPlainText().contains("[1/2] a.png"); }));
    window.reset();  // the worker is still reading b_gate.png
    gate.release();
    ASSERT_TRUE(process_events_until([&] { return std::filesystem::exists(output / "square_results.csv"); }));
    drain_events();
    EXPECT_TRUE(dialogs->calls.empty());  // the closing message box went nowhere
}

}  // namespace
}  // namespace sc::testing
