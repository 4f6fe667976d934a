// How long a stop takes to come through, on 8 noisy PNG pictures of 6000 x 4000 with copies and two
// images at once, stopped once the first image is done (the next ones are then in the middle of
// their decode, analysis or encode):
//
//   QT_QPA_PLATFORM=offscreen build/bin/stop_bench
//
// - BM_StopRunBatch: the engine alone, from the request to run_batch's return (table written).
// - BM_StopButton: the window, from the stop button's action to the idle window (run button enabled
//   again), the closing box answered at once.
// - BM_TerminateCli: the command-line program, from a termination request (SIGTERM, which takes the
//   same road as Ctrl+C) to the end of the process.
//
// The pictures are written once into the temporary folder (sc-stop-bench) and kept for later runs.

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "app/app_constants.h"
#include "app/main_window.h"
#include "base/stop_token.h"
#include "batch/run.h"
#include "bench_pictures.h"
#include "imageio/image_io.h"
#include "ui/dialogs.h"

namespace {

namespace fs = std::filesystem;
using namespace sc;

// A widget of the window by its object name, as the tests find it.
template <class T>
T* find_widget(const QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

constexpr int kPictures = 8;

fs::path bench_folder() { return fs::temp_directory_path() / "sc-stop-bench"; }

// The input folder with the pictures, written on first use.
const fs::path& input_folder() {
    static const fs::path folder = [] {
        const fs::path in = bench_folder() / "in";
        fs::create_directories(in);
        const RgbImage photo = bench::make_photo();
        for (int i = 0; i < kPictures; ++i) {
            const fs::path file = in / ("p" + std::to_string(i) + ".png");
            if (!fs::exists(file)) (void)write_image_file(file.string(), photo);
        }
        return in;
    }();
    return folder;
}

fs::path fresh_output_folder() {
    const fs::path out = bench_folder() / "out";
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out);
    return out;
}

std::vector<std::string> targets() {
    std::vector<std::string> list;
    for (int i = 0; i < kPictures; ++i) list.push_back((input_folder() / ("p" + std::to_string(i) + ".png")).string());
    return list;
}

struct Progress : RunReporter {
    std::atomic<std::size_t> done{0};
    void log(const std::string&) override {}
    void progress(std::size_t d) override { done = d; }
};

void BM_StopRunBatch(benchmark::State& state) {
    for (auto _ : state) {
        RunParams params;
        params.targets = targets();
        params.out_dir = fresh_output_folder().string();
        params.jobs = 2;
        StopSource stop;
        params.stop = stop.token();
        Progress reporter;
        RunOutcome outcome;
        std::thread run([&] { outcome = run_batch(params, reporter); });
        while (reporter.done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto asked = std::chrono::steady_clock::now();
        stop.request_stop();
        run.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
        state.counters["done"] = static_cast<double>(outcome.processed);
    }
}

// Answers every box at once, as if the user pressed its default button.
class NoDialogs : public UiDialogs {
public:
    std::optional<QString> open_file(QWidget*, const QString&, const QString&, const QStringList&) override {
        return std::nullopt;
    }
    std::optional<QString> save_file(QWidget*, const QString&, const QString&, const QStringList&) override {
        return std::nullopt;
    }
    std::optional<QString> choose_folder(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    void warning(QWidget*, const QString&, const QString&) override {}
    void information(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&) override {}
    bool ask_yes_no(QWidget*, const QString&, const QString&, DefaultAnswer) override { return true; }
    bool offer_folder(QWidget*, BoxKind, const QString&, const QString&) override { return false; }
    bool open_folder(const QUrl&) override { return true; }
};

bool process_events_until(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 120000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void BM_StopButton(benchmark::State& state) {
    const fs::path home = bench_folder() / "home";
    TargetColorSquareCounterGUI window(AppConstants{bench_folder() / "config.json", build_defaults(home)},
                                       std::make_shared<NoDialogs>());
    window.show();
    find_widget<QLineEdit>(window, "ent_dir")->setText(QString::fromStdString(input_folder().string()));
    for (auto _ : state) {
        find_widget<QLineEdit>(window, "ent_out_dir")->setText(QString::fromStdString(fresh_output_folder().string()));
        window.start();
        // The first image's line has reached the window: the next ones are under way.
        if (!process_events_until([&] {
                return find_widget<QPlainTextEdit>(window, "txt")->toPlainText().contains(QStringLiteral("[1/"));
            }))
            return state.SkipWithError("no image done");
        QElapsedTimer timer;
        timer.start();
        window.stop_run();
        if (!process_events_until([&] { return find_widget<QPushButton>(window, "btn_run")->isEnabled(); }))
            return state.SkipWithError("no end");
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_TerminateCli(benchmark::State& state) {
    for (auto _ : state) {
        QProcess cli;
        cli.start(QStringLiteral(SC_CLI_PATH), {QStringLiteral("-j"), QStringLiteral("2"), QStringLiteral("-o"),
                                                QString::fromStdString(fresh_output_folder().string()),
                                                QString::fromStdString(input_folder().string())});
        if (!cli.waitForStarted()) return state.SkipWithError("not started");
        QByteArray out;
        while (!out.contains("\n[1/")) {
            if (!cli.waitForReadyRead(120000)) return state.SkipWithError("no image done");
            out += cli.readAllStandardOutput();
        }
        QElapsedTimer timer;
        timer.start();
        cli.terminate();
        if (!cli.waitForFinished(120000)) return state.SkipWithError("not ended");
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        state.counters["status"] = cli.exitCode();
    }
}

BENCHMARK(BM_StopRunBatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StopButton)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TerminateCli)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    init_image_library();
    input_folder();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
