#pragma once
// A window with an input folder and an output folder in its temporary folder, tiny pictures made
// on the spot, and the log panel read back line by line.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "imageio/image_io.h"
#include "support/images.h"
#include "text/failure_reasons.h"
#include "window_fixture.h"

namespace sc::testing {

struct FilledSquare {
    int x, y, side;
    Rgb colour;
};

// A white picture with filled squares in the target colours.
inline void write_picture(const std::filesystem::path& file, const std::vector<FilledSquare>& squares) {
    RgbImage image = make_image(48, 32);
    for (const FilledSquare& s : squares) fill_rect(image, s.x, s.y, s.side, s.side, s.colour);
    const Status written = write_image_file(file.string(), image);
    ASSERT_TRUE(written.ok()) << written.error();
}

inline QStringList lines_of(const QPlainTextEdit* txt) {
    QStringList lines = txt->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.last(), QString());  // every line ends with a line break
    lines.removeLast();
    return lines;
}

inline QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The line after an unreadable image's line: why it could not be read.
inline QString reason_line(FailureCause cause) { return QStringLiteral("  -> ") + q(std::string(failure_text(cause))); }
// A file that holds no picture ("garbage") is refused with this line.
inline const QString kNotAPicture = reason_line(FailureCause::UnsupportedFormat);

// Why a file that holds no picture could not be read, as the results tab and the closing box give it.
inline const QString kNotAPictureState = QStringLiteral("読み込み失敗: ") +
                                         q(std::string(failure_text(FailureCause::UnsupportedFormat)));

// The paragraph that the closing box gains when images failed: `heading`, each failed image named
// with why ("name — state"), and where the whole list is.
inline QString failed_images_text(const QString& heading, const QStringList& named) {
    QString text = QStringLiteral("\n\n") + heading + QStringLiteral("\n");
    for (const QString& line : named) text += QStringLiteral("・") + line + QStringLiteral("\n");
    return text + QStringLiteral("一覧は「結果」タブにあります。");
}

struct CountOnReturn {
    std::atomic<int>& count;
    ~CountOnReturn() { ++count; }
};

// Holds the runs of a window at their start until released, so that a test can act while the
// worker is certainly busy. Released at the latest when the gate goes out of scope.
class RunGate {
public:
    ~RunGate() { release(); }

    BatchRun runner() const {
        return [state = state_](const RunParams& params, RunReporter& reporter) {
            {
                std::unique_lock<std::mutex> lock(state->mutex);
                state->changed.wait(lock, [&] { return state->open; });
            }
            // Counted however the run is left.
            const CountOnReturn count{state->runs_finished};
            return run_batch(params, reporter);
        };
    }

    int runs_finished() const { return state_->runs_finished; }

    void release() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        std::atomic<int> runs_finished{0};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Holds a run right after its first `hold_after` images until the run is stopped. One image at a
// time, so that a stop while held leaves exactly those images done.
class StopGate {
public:
    BatchRun runner(std::size_t hold_after) const {
        return [state = state_, hold_after](const RunParams& params, RunReporter& reporter) {
            const CountOnReturn count{state->runs_returned};
            RunParams one_at_a_time = params;
            one_at_a_time.jobs = 1;
            Holding holding(reporter, *state, params.stop, hold_after);
            return run_batch(one_at_a_time, holding);
        };
    }

    bool holding() const { return state_->holding; }
    int runs_returned() const { return state_->runs_returned; }

private:
    struct State {
        std::atomic<bool> holding{false};
        std::atomic<int> runs_returned{0};
    };

    class Holding : public RunReporter {
    public:
        Holding(RunReporter& next, State& state, StopToken stop, std::size_t hold_after)
            : next_(next), state_(state), stop_(stop), hold_after_(hold_after) {}
        void log(const std::string& line) override { next_.log(line); }
        void log_failure(const std::string& line) override { next_.log_failure(line); }
        void image_analysed(std::size_t index, const std::string& name, const SquareCounts& counts,
                            const std::vector<SquareBox>& boxes) override {
            next_.image_analysed(index, name, counts, boxes);
        }
        void image_failed(std::size_t index, ImageFailure failure, const std::string& reason) override {
            next_.image_failed(index, failure, reason);
        }
        void progress(std::size_t done) override {
            next_.progress(done);
            if (done != hold_after_ || !stop_.stop_possible()) return;
            state_.holding = true;
            // The limit only keeps a broken stop from hanging the tests.
            for (int waited_ms = 0; !stop_.stop_requested() && waited_ms < 30000; ++waited_ms) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            state_.holding = false;
        }

    private:
        RunReporter& next_;
        State& state_;
        StopToken stop_;
        std::size_t hold_after_;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class RunTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        input = folder / "in";
        output = folder / "out" / "nested";
        std::filesystem::create_directories(input / "sub");
    }

    void TearDown() override {
        // A window must not be destroyed under a run that the test still waits for.
        if (window) {
            EXPECT_TRUE(process_events_until([&] { return !window->run_in_flight(); }));
        }
    }

    TargetColorSquareCounterGUI& window_for(const std::filesystem::path& in, const std::filesystem::path& out,
                                            BatchRun batch_run = run_batch) {
        auto& w = open_window(std::move(batch_run));
        find_widget<QLineEdit>(w, "ent_dir")->setText(q(in.string()));
        find_widget<QLineEdit>(w, "ent_out_dir")->setText(q(out.string()));
        return w;
    }

    void click_run_and_wait(TargetColorSquareCounterGUI& w) {
        QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
        ASSERT_TRUE(process_events_until([&] { return find_widget<QPushButton>(w, "btn_run")->isEnabled(); }));
    }

    QStringList header_lines(int n, const std::filesystem::path& out) const {
        return {QStringLiteral("[処理開始] 対象画像: %1 件").arg(n),
                QStringLiteral("[出力フォルダー] ") + q(out.string()),
                QStringLiteral("[検出色RGB] 灰:(208, 215, 219), 赤:(200, 56, 56), 桃:(242, 203, 209)")};
    }

    std::filesystem::path input;
    std::filesystem::path output;
};

}  // namespace sc::testing
