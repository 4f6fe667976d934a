// Speed of the analysis on generated 6000 x 4000 pictures, one thread: classification, region
// growing with the square tests, the whole analysis without decoding, the tests' plain flood fill
// for scale, and decoding the chart and the photo from JPEG and PNG bytes. Megapixels per second
// in the "MP/s" column.
//
//   build/bin/analysis_bench --benchmark_min_time=1
//
// Peak memory of analyze_image on the 24-megapixel chart (Linux), in a process of its own:
//
//   build/bin/analysis_bench --write-chart /tmp/chart.jpg
//   build/bin/analysis_bench --peak-memory /tmp/chart.jpg

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "analysis/analyze_file.h"
#include "bench_pictures.h"
#include "imageio/image_io.h"
#include "pixels/color.h"
#include "pixels/ink_components.h"
#include "pixels/reference_analysis.h"  // the tests' plain flood fill, for scale

namespace {

namespace fs = std::filesystem;
using namespace sc;

enum Picture { kChart, kPhoto, kSingleRegion, kCheckerboard, kSpeckle, kUnmatched, kPictureCount };

const char* const kPictureNames[kPictureCount] = {"chart",        "photo",   "single_region",
                                                  "checkerboard", "speckle", "unmatched"};

const RgbImage& picture(int which) {
    static std::map<int, RgbImage> cache;
    auto it = cache.find(which);
    if (it == cache.end()) {
        RgbImage image;
        switch (which) {
            case kChart: image = bench::make_chart(); break;
            case kPhoto: image = bench::make_photo(); break;
            case kSingleRegion: image = bench::make_single_region(); break;
            case kCheckerboard: image = bench::make_checkerboard(); break;
            case kSpeckle: image = bench::make_speckle(); break;
            default: image = bench::make_unmatched(); break;
        }
        it = cache.emplace(which, std::move(image)).first;
    }
    return it->second;
}

void set_counters(benchmark::State& state, const RgbImage& image) {
    state.SetLabel(kPictureNames[state.range(0)]);
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(image.width) * image.height / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Classify(benchmark::State& state) {
    const RgbImage& image = picture(static_cast<int>(state.range(0)));
    const AnalysisParams params;
    std::vector<std::uint8_t> grid;
    for (auto _ : state) {
        classify_pixels(image, params.t_gray, params.t_red, params.t_pink, params.color_tol, grid);
        benchmark::DoNotOptimize(grid.data());
    }
    std::size_t matched = 0;
    for (std::uint8_t cls : grid) matched += cls != 0;
    set_counters(state, image);
    state.counters["matched%"] = 100.0 * static_cast<double>(matched) / static_cast<double>(grid.size());
}

// Region growing and the square tests over a class grid computed beforehand.
void BM_RegionsAndTests(benchmark::State& state) {
    const RgbImage& image = picture(static_cast<int>(state.range(0)));
    const AnalysisParams params;
    const std::vector<std::uint8_t> grid =
        classify_pixels(image, params.t_gray, params.t_red, params.t_pink, params.color_tol);
    AnalysisWorkspace ws;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    for (auto _ : state) {
        analyze_classes(image, grid, params, ws, counts, boxes);
        benchmark::DoNotOptimize(boxes.data());
    }
    set_counters(state, image);
    state.counters["squares"] = static_cast<double>(counts.total);
}

// The whole analysis of a decoded picture, with a workspace kept from one image to the next.
void BM_AnalyzePixels(benchmark::State& state) {
    const RgbImage& image = picture(static_cast<int>(state.range(0)));
    const AnalysisParams params;
    AnalysisWorkspace ws;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    for (auto _ : state) {
        analyze_pixels(image, params, ws, counts, boxes);
        benchmark::DoNotOptimize(boxes.data());
    }
    set_counters(state, image);
    state.counters["squares"] = static_cast<double>(counts.total);
    const double workspace =
        static_cast<double>(ws.labeller.memory_bytes() + ws.box_order.capacity() * sizeof(std::int64_t) +
                            ws.unordered_boxes.capacity() * sizeof(SquareBox) +
                            ws.scratch.capacity() * sizeof(std::int32_t) + boxes.capacity() * sizeof(SquareBox));
    state.counters["work_B/px"] = workspace / (static_cast<double>(image.width) * image.height);
}

// The same with every further detection setting on, as settings learned from examples have them:
// a tolerance per colour, a paper colour, stretches towards the paper, 3 x 3 median smoothing, edge
// removal, size limits and the tests that look around each region. Compare with BM_AnalyzePixels.
void BM_AnalyzePixelsAllSettings(benchmark::State& state) {
    const RgbImage& image = picture(static_cast<int>(state.range(0)));
    AnalysisParams params;
    params.color_tol_gray = 25.0;
    params.color_tol_red = 50.0;
    params.color_tol_pink = 25.0;
    params.background = Rgb{255, 255, 255};
    params.toward_paper = 0.3;
    params.smoothing = 3;
    params.fringe_radius = 2;
    params.min_side = 4;
    params.max_side = 80;
    params.min_surround = 0.85;
    params.min_core_share = 0.35;
    params.min_contrast = 0.6;
    AnalysisWorkspace ws;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    for (auto _ : state) {
        analyze_pixels(image, params, ws, counts, boxes);
        benchmark::DoNotOptimize(boxes.data());
    }
    set_counters(state, image);
    state.counters["squares"] = static_cast<double>(counts.total);
}

// The same with squares read as pieces of ink on their local paper, as settings learned from
// examples have them now: the paper from the surroundings, the ink level, a tolerance per colour,
// the stretch towards white and towards stronger colours, size limits, squareness, the edge cover and
// hue tests (a hue tolerance per colour), paper beside each square. Compare with BM_AnalyzePixels.
AnalysisParams ink_params() {
    AnalysisParams params;
    params.ink_contrast = 30.0;
    params.min_edge_cover = 0.85;
    params.color_tol_gray = 20.0;
    params.color_tol_red = 40.0;
    params.color_tol_pink = 20.0;
    params.toward_paper = 0.6;
    params.min_side = 4;
    params.max_side = 80;
    params.min_aspect = 0.6;
    params.hue_tol = 12.0;
    params.hue_tol_red = 12.0;
    params.hue_tol_pink = 14.0;
    params.toward_ink = 0.3;
    params.min_surround = 0.3;
    return params;
}

void BM_AnalyzePixelsInk(benchmark::State& state) {
    const RgbImage& image = picture(static_cast<int>(state.range(0)));
    const AnalysisParams params = ink_params();
    AnalysisWorkspace ws;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    for (auto _ : state) {
        analyze_pixels(image, params, ws, counts, boxes);
        benchmark::DoNotOptimize(boxes.data());
    }
    set_counters(state, image);
    state.counters["squares"] = static_cast<double>(counts.total);
}

// Reading a picture against its paper alone (the first step of BM_AnalyzePixelsInk): the paper of
// every place (first argument 0), and with every row read against it (1).
void BM_ReadAgainstPaper(benchmark::State& state) {
    const RgbImage& image = picture(static_cast<int>(state.range(0)));
    InkPicture ink;
    for (auto _ : state) {
        if (state.range(1) == 0)
            begin_reading_against_paper(image, ink);
        else
            read_against_paper(image, ink);
        benchmark::DoNotOptimize(ink.strength.data());
    }
    set_counters(state, image);
}

// The tests' reference: per-pixel classification, explicit-stack flood fill over the eight
// neighbours, the square tests written out. What a straightforward implementation achieves.
void BM_PlainFloodFill(benchmark::State& state) {
    const RgbImage& image = picture(static_cast<int>(state.range(0)));
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    for (auto _ : state) {
        sc::testing::reference_analyze(image, AnalysisParams{}, counts, boxes);
        benchmark::DoNotOptimize(boxes.data());
    }
    set_counters(state, image);
    state.counters["squares"] = static_cast<double>(counts.total);
}

const std::vector<char>& encoded(int which, const char* ext) {
    static std::map<std::string, std::vector<char>> cache;
    const std::string key = std::string(kPictureNames[which]) + ext;
    auto it = cache.find(key);
    if (it == cache.end()) {
        const fs::path path = fs::temp_directory_path() / ("sc-analysis-bench-" + key);
        std::vector<char> bytes;
        if (write_image_file(path.string(), picture(which))) {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            fs::remove(path);
        }
        it = cache.emplace(key, std::move(bytes)).first;
    }
    return it->second;
}

// Decoding from bytes in memory into a picture buffer kept from one image to the next.
void BM_Decode(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const char* ext = state.range(1) == 0 ? ".jpg" : ".png";
    const std::vector<char>& bytes = encoded(which, ext);
    if (bytes.empty()) return state.SkipWithError("could not encode the picture");
    RgbImage image;
    for (auto _ : state) {
        if (!decode_image_bytes(bytes.data(), bytes.size(), image)) return state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.pixels.data());
    }
    set_counters(state, image);
    state.SetLabel(std::string(kPictureNames[which]) + ext + ", " + std::to_string(bytes.size() / 1024) + " KiB");
}

// Reading and analysing a JPEG file, buffers kept: what a run's worker does per image; with the
// default settings (second argument 0) or with squares read as pieces of ink (1), as
// BM_AnalyzePixelsInk.
void BM_AnalyzeImageFile(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const AnalysisParams params = state.range(1) == 0 ? AnalysisParams{} : ink_params();
    const std::vector<char>& bytes = encoded(which, ".jpg");
    const fs::path path = fs::temp_directory_path() / "sc-analysis-bench-file.jpg";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    AnalysisWorkspace ws;
    AnalysisResult result;
    for (auto _ : state) {
        analyze_image(path.string(), params, ws, result);
        if (!result.readable) return state.SkipWithError("unreadable");
    }
    set_counters(state, result.image);
    state.counters["squares"] = static_cast<double>(result.counts.total);
    fs::remove(path);
}

void all_pictures(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < kPictureCount; ++i) b->Arg(i);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The chart and the photo, each with the second argument 0 and 1 (the format, or the settings).
void chart_and_photo_two_ways(benchmark::internal::Benchmark* b) {
    for (const int which : {kChart, kPhoto})
        for (const int way : {0, 1}) b->Args({which, way});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Classify)->Apply(all_pictures);
BENCHMARK(BM_RegionsAndTests)->Apply(all_pictures);
BENCHMARK(BM_AnalyzePixels)->Apply(all_pictures);
BENCHMARK(BM_AnalyzePixelsAllSettings)->Apply(all_pictures);
BENCHMARK(BM_AnalyzePixelsInk)->Apply(all_pictures);
BENCHMARK(BM_ReadAgainstPaper)->Apply(chart_and_photo_two_ways);
BENCHMARK(BM_PlainFloodFill)->Apply(all_pictures);
BENCHMARK(BM_Decode)->Apply(chart_and_photo_two_ways);
BENCHMARK(BM_AnalyzeImageFile)->Apply(chart_and_photo_two_ways);

// Peak resident memory of this process so far, in bytes (Linux), or -1.
long long peak_resident_bytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atoll(line + 6);
    std::fclose(status);
    return kib < 0 ? -1 : kib * 1024;
}

int write_chart(const char* path) {
    if (const Status written = write_image_file(path, picture(kChart)); !written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    return 0;
}

// Run in a fresh process, so that nothing but the library set-up precedes the analysis.
int report_peak_memory(const char* path) {
    init_image_library();
    const long long base = peak_resident_bytes();
    AnalysisResult result = analyze_image(path, 15, 38.0, 0.45, true, {208, 215, 219}, {200, 56, 56}, {242, 203, 209});
    const long long after_first = peak_resident_bytes();
    if (!result.readable || base < 0) {
        std::fprintf(stderr, "unreadable picture or no peak memory figure on this system\n");
        return 1;
    }
    const double pixels = static_cast<double>(result.image.width) * result.image.height;
    std::printf("picture %d x %d, %lld squares\n", result.image.width, result.image.height,
                static_cast<long long>(result.counts.total));
    std::printf("peak memory above the process's base: %.1f MB = %.2f bytes per pixel (picture alone: 3)\n",
                static_cast<double>(after_first - base) / 1e6, static_cast<double>(after_first - base) / pixels);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-chart") == 0) return write_chart(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) return report_peak_memory(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
