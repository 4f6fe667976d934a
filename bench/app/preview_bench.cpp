// Speed of the preview on 24-megapixel pictures (6000 x 4000), on the offscreen platform:
//
//   QT_QPA_PLATFORM=offscreen build/bin/preview_bench --benchmark_min_time=1
//
// - BM_Recompute: what the worker does after a field changes: classification, regions, the square
//   tests and the report of the regions not counted.
// - BM_Render: drawing the view (1100 x 700) from the decoded picture with the outlines: fitted,
//   at 100 % and the mask.
// - BM_FieldToOverlay: the whole road in the real windows, from a changed field to the new outlines
//   painted (the view grabbed).
// - BM_BurstOfChanges: ten changes of a field in a row, one every 40 ms as when typing, on the noisy
//   photo (about 230 000 regions): the time from the last change to its outlines painted. Each
//   change stops the analysis under way for the one before.
// - BM_OpenJpeg against BM_DecodeJpeg: a 24-megapixel JPEG opened in the preview until its
//   outlines are painted, and its decoding alone.
// - BM_HoverExplain: the status line's explanation of the point under the pointer (the smallest
//   region holding it, its reason, the pixel's distances) on the noisy photo's regions (about
//   230 000), at points spread over the picture.
// - BM_OpenManyListed: the preview opened on a folder of 1000 small pictures, until the first one
//   is shown.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "app/app_constants.h"
#include "app/main_window.h"
#include "bench_pictures.h"
#include "imageio/image_io.h"
#include "pixels/analyze.h"
#include "preview/preview_render.h"
#include "preview/preview_view.h"
#include "preview/preview_window.h"
#include "ui/dialogs.h"
#include "ui/verbatim_spin_box.h"

namespace {

namespace fs = std::filesystem;
using namespace sc;

// A widget of the window by its object name, as the tests find it.
template <class T>
T* find_widget(const QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

const RgbImage& picture(int which) {
    static std::map<int, RgbImage> cache;
    auto it = cache.find(which);
    if (it == cache.end()) it = cache.emplace(which, which == 0 ? bench::make_chart() : bench::make_photo()).first;
    return it->second;
}

const char* picture_name(int which) { return which == 0 ? "chart" : "photo"; }

fs::path bench_folder() {
    static const fs::path folder = [] {
        const fs::path f = fs::temp_directory_path() / "sc-preview-bench";
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

const fs::path& chart_jpeg() {
    static const fs::path file = [] {
        const fs::path f = bench_folder() / "chart.jpg";
        if (!write_image_file(f.string(), picture(0))) return fs::path();
        return f;
    }();
    return file;
}

void BM_Recompute(benchmark::State& state) {
    const RgbImage& image = picture(static_cast<int>(state.range(0)));
    AnalysisParams params;
    AnalysisWorkspace ws;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    std::vector<RejectedRegion> rejected;
    for (auto _ : state) {
        params.min_area = params.min_area == 15 ? 16 : 15;
        analyze_pixels(image, params, ws, counts, boxes, &rejected);
        benchmark::DoNotOptimize(rejected.data());
    }
    state.SetLabel(picture_name(static_cast<int>(state.range(0))));
    state.counters["squares"] = static_cast<double>(counts.total);
    state.counters["not_counted"] = static_cast<double>(rejected.size());
    state.counters["list_MB"] =
        static_cast<double>(boxes.capacity() * sizeof(SquareBox) + rejected.capacity() * sizeof(RejectedRegion)) / 1e6;
}

// range(0): 0 fitted, 1 at 100 %, 2 the mask (fitted), with the outlines and the regions not counted;
// 3 fitted, the picture alone.
void BM_Render(benchmark::State& state) {
    const RgbImage& image = picture(0);
    const AnalysisParams params;
    AnalysisWorkspace ws;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    std::vector<RejectedRegion> rejected;
    analyze_pixels(image, params, ws, counts, boxes, &rejected);
    QImage frame(1100, 700, QImage::Format_RGB32);
    ViewTransform t;
    t.scale = state.range(0) == 1 ? 1.0 : 1100.0 / image.width;
    t.origin_x = state.range(0) == 1 ? 2500.0 : 0.0;
    t.origin_y = state.range(0) == 1 ? 1600.0 : (image.height - 700.0 / t.scale) / 2.0;
    OverlayOptions options;
    options.show_rejected = true;
    for (auto _ : state) {
        render_picture(image, t, state.range(0) == 2, params, frame);
        if (state.range(0) != 3) draw_detections(frame, t, boxes, rejected, options);
        benchmark::DoNotOptimize(frame.constBits());
    }
    const char* const labels[] = {"fitted", "100%", "mask", "fitted, picture alone"};
    state.SetLabel(labels[state.range(0)]);
}

// The main window and its preview on the chart's JPEG, for the timings through the real widgets.
struct Windows {
    // On the chart's JPEG alone, or with `folder`, on the images in it.
    explicit Windows(const fs::path& folder = {}) {
        const fs::path home = bench_folder() / "home";
        window = std::make_unique<TargetColorSquareCounterGUI>(
            AppConstants{bench_folder() / "config.json", build_defaults(home)}, std::make_shared<QtDialogs>());
        window->show();
        if (folder.empty()) {
            find_widget<QLineEdit>(*window, "ent_file")->setText(QString::fromStdString(chart_jpeg().string()));
        } else {
            find_widget<QLineEdit>(*window, "ent_dir")->setText(QString::fromStdString(folder.string()));
        }
        window->open_preview();
        preview = window->findChild<PreviewWindow*>();
        preview->resize(1400, 860);
    }
    ~Windows() { window.reset(); }

    std::unique_ptr<TargetColorSquareCounterGUI> window;
    PreviewWindow* preview = nullptr;
};

// Runs the event loop until `done` holds, sleeping in it between events so that the preview's
// worker has the processor to itself.
bool run_until(PreviewWindow* preview, const std::function<bool()>& done) {
    if (done()) return true;
    QEventLoop loop;
    const auto check = [&] {
        if (done()) loop.quit();
    };
    QObject::connect(preview, &PreviewWindow::result_shown, &loop, check);
    QObject::connect(preview, &PreviewWindow::list_shown, &loop, check);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void BM_FieldToOverlay(benchmark::State& state) {
    Windows w;
    const auto shown_min_area = [&] {
        const PreviewResult* r = w.preview->view->result();
        return r != nullptr && r->image != nullptr ? r->params.min_area : -1;
    };
    if (!run_until(w.preview, [&] { return shown_min_area() == 15; })) return state.SkipWithError("no picture");
    std::int64_t next = 16;
    for (auto _ : state) {
        find_widget<VerbatimSpinBox>(*w.window, "spin_min")->setText(QString::number(next));
        if (!run_until(w.preview, [&] { return shown_min_area() == next; })) return state.SkipWithError("no result");
        benchmark::DoNotOptimize(w.preview->view->grab());
        next = next == 16 ? 15 : 16;
    }
}

// A folder holding the photo alone, as a PNG file.
const fs::path& photo_folder() {
    static const fs::path folder = [] {
        const fs::path f = bench_folder() / "photo";
        fs::create_directories(f);
        if (!fs::exists(f / "photo.png")) (void)write_image_file((f / "photo.png").string(), picture(1));
        return f;
    }();
    return folder;
}

void BM_BurstOfChanges(benchmark::State& state) {
    Windows w(photo_folder());
    const auto shown_min_area = [&] {
        const PreviewResult* r = w.preview->view->result();
        return r != nullptr && r->image != nullptr ? r->params.min_area : -1;
    };
    if (!run_until(w.preview, [&] { return shown_min_area() == 15; })) return state.SkipWithError("no picture");
    std::int64_t first = 16;
    int answers = 0;
    QObject::connect(w.preview, &PreviewWindow::result_shown, [&] { ++answers; });
    for (auto _ : state) {
        answers = 0;
        for (int i = 0; i < 10; ++i) {
            find_widget<VerbatimSpinBox>(*w.window, "spin_min")->setText(QString::number(first + i));
            if (i == 9) break;
            QElapsedTimer typing;
            typing.start();
            while (typing.elapsed() < 40) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QElapsedTimer timer;
        timer.start();
        const std::int64_t newest = first + 9;
        if (!run_until(w.preview, [&] { return shown_min_area() == newest; })) return state.SkipWithError("no result");
        benchmark::DoNotOptimize(w.preview->view->grab());
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        state.counters["answers"] = answers;  // results shown during the burst, the newest included
        first = first == 16 ? 40 : 16;
    }
    state.counters["analysis_ms"] = w.preview->view->result()->analysis_ms;
}

// Two copies of the chart's JPEG listed; each iteration chooses the other one in the list.
void BM_OpenJpeg(benchmark::State& state) {
    const fs::path folder = bench_folder() / "two";
    fs::create_directories(folder);
    for (const char* name : {"a.jpg", "b.jpg"})
        fs::copy_file(chart_jpeg(), folder / name, fs::copy_options::overwrite_existing);
    Windows w(folder);
    const auto shown = [&](const fs::path& file) {
        const PreviewResult* r = w.preview->view->result();
        return r != nullptr && r->image != nullptr && r->path == file.string();
    };
    if (!run_until(w.preview, [&] { return shown(folder / "a.jpg"); })) return state.SkipWithError("no picture");
    int row = 1;
    for (auto _ : state) {
        w.preview->image_list->setCurrentRow(row);
        if (!run_until(w.preview, [&] { return shown(folder / (row == 0 ? "a.jpg" : "b.jpg")); })) {
            return state.SkipWithError("not opened");
        }
        benchmark::DoNotOptimize(w.preview->view->grab());
        row = 1 - row;
    }
    state.counters["decode_ms"] = w.preview->view->result()->decode_ms;
    state.counters["analysis_ms"] = w.preview->view->result()->analysis_ms;
}

void BM_DecodeJpeg(benchmark::State& state) {
    RgbImage image;
    for (auto _ : state) {
        if (!decode_image_file(chart_jpeg().string(), image)) return state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

// The photo as a PNG (lossless: its regions are the bench picture's own).
const fs::path& photo_png() {
    static const fs::path file = [] {
        const fs::path folder = bench_folder() / "photo";
        fs::create_directories(folder);
        const fs::path f = folder / "photo.png";
        if (!fs::exists(f) && !write_image_file(f.string(), picture(1))) return fs::path();
        return f;
    }();
    return file;
}

void BM_HoverExplain(benchmark::State& state) {
    if (photo_png().empty()) return state.SkipWithError("no photo");
    Windows w(photo_png().parent_path());
    if (!run_until(w.preview, [&] {
            const PreviewResult* r = w.preview->view->result();
            return r != nullptr && r->image != nullptr;
        }))
        return state.SkipWithError("no picture");
    const PreviewResult* r = w.preview->view->result();
    QString said;
    QObject::connect(w.preview->view, &PreviewView::hover_text, [&said](const QString& text) { said = text; });
    const QSize size = w.preview->view->size();
    std::uint32_t seed = 12345;
    for (auto _ : state) {
        seed = seed * 1664525u + 1013904223u;
        const QPointF at((seed >> 8) % static_cast<std::uint32_t>(size.width()),
                         (seed >> 20) % static_cast<std::uint32_t>(size.height()));
        QMouseEvent move(QEvent::MouseMove, at, w.preview->view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(w.preview->view, &move);
        benchmark::DoNotOptimize(said.size());
    }
    if (!said.startsWith(QLatin1Char('('))) return state.SkipWithError("no explanation");
    state.counters["regions"] = static_cast<double>(r->rejected.size() + r->boxes.size());
}

// 1000 small pictures in a folder; each iteration opens a new preview on it.
void BM_OpenManyListed(benchmark::State& state) {
    const fs::path folder = bench_folder() / "many";
    if (!fs::exists(folder / "p0999.png")) {
        fs::create_directories(folder);
        RgbImage small;
        small.width = 64;
        small.height = 48;
        small.pixels.assign(static_cast<std::size_t>(64 * 48 * 3), 255);
        for (int i = 0; i < 1000; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "p%04d.png", i);
            if (!write_image_file((folder / name).string(), small)) return state.SkipWithError("cannot write");
        }
    }
    for (auto _ : state) {
        Windows w(folder);
        if (!run_until(w.preview, [&] {
                const PreviewResult* r = w.preview->view->result();
                return r != nullptr && r->image != nullptr;
            }))
            return state.SkipWithError("no picture");
        state.counters["listed"] = w.preview->image_list->count();
        state.PauseTiming();
        w.preview->close();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_Recompute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Render)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FieldToOverlay)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BurstOfChanges)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HoverExplain)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OpenManyListed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    init_image_library();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
