// Decoding and encoding a 24-megapixel chart-like picture as JPEG, PNG and BMP (argument 0, 1, 2),
// into a buffer kept from one image to the next and into fresh memory.
//
//   build/bin/decode_bench --benchmark_min_time=3 --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "imageio/image_io.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// White paper with filled and outlined small squares of the three default target colours and
// slight noise, roughly a fifth of the pixels in a target colour.
sc::RgbImage make_chart() {
    sc::RgbImage img;
    img.width = kWidth;
    img.height = kHeight;
    img.pixels.assign(static_cast<std::size_t>(kWidth) * kHeight * 3, 255);
    const std::uint8_t colours[3][3] = {{208, 215, 219}, {200, 56, 56}, {242, 203, 209}};
    std::mt19937 rng(12345);
    for (int top = 4; top + 24 < kHeight; top += 30)
        for (int left = 4; left + 24 < kWidth; left += 30) {
            const auto* c = colours[rng() % 3];
            const int size = 8 + static_cast<int>(rng() % 16);
            const bool outline = rng() % 4 == 0;
            for (int y = top; y < top + size; ++y)
                for (int x = left; x < left + size; ++x) {
                    if (outline && y > top && y < top + size - 1 && x > left && x < left + size - 1) continue;
                    std::uint8_t* p = img.at(x, y);
                    for (int k = 0; k < 3; ++k) p[k] = c[k];
                }
        }
    for (std::size_t i = 0; i < img.pixels.size(); i += 7) {
        const int v = img.pixels[i] + static_cast<int>(rng() % 7) - 3;
        img.pixels[i] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return img;
}

const sc::RgbImage& chart() {
    static const sc::RgbImage img = make_chart();
    return img;
}

// The chart written once per format into the temporary folder.
const std::string& chart_file(const std::string& ext) {
    static std::string jpg, png, bmp;
    std::string& path = ext == ".jpg" ? jpg : ext == ".png" ? png : bmp;
    if (path.empty()) {
        path = (fs::temp_directory_path() / ("sc-decode-bench-chart" + ext)).string();
        if (!sc::write_image_file(path, chart())) path.clear();
    }
    return path;
}

std::vector<char> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// CPU seconds of the whole process: libvips decodes on its own worker thread, which the
// benchmark's CPU time (the calling thread only) does not see, and on a shared machine it is
// steadier than the wall clock.
double process_cpu_seconds() {
#ifdef _WIN32
    return 0.0;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
}

// Starts at construction; on destruction reports the process CPU time per iteration.
struct ProcessCpuCounter {
    benchmark::State& state;
    double start = process_cpu_seconds();
    ~ProcessCpuCounter() {
        if (state.iterations() > 0)
            state.counters["process_cpu_ms"] = (process_cpu_seconds() - start) * 1000.0 /
                                               static_cast<double>(state.iterations());
    }
};

const char* ext_of(const benchmark::State& state) {
    static const char* const exts[] = {".jpg", ".png", ".bmp"};
    return exts[state.range(0)];
}

void label(benchmark::State& state, const std::string& path) {
    state.SetLabel(std::string(ext_of(state) + 1) + ", " + std::to_string(fs::file_size(path) / 1024) + " KiB");
    state.counters["Mpx/s"] =
        benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The way a run's worker reads one image after another: file bytes and picture in kept buffers.
void BM_DecodeFile_ReusedPicture(benchmark::State& state) {
    const std::string& path = chart_file(ext_of(state));
    if (path.empty()) return state.SkipWithError("could not write the chart");
    sc::RgbImage img;
    (void)sc::decode_image_file(path, img);  // kept buffers are warm from the previous image
    ProcessCpuCounter cpu{state};
    for (auto _ : state) {
        if (!sc::decode_image_file(path, img)) return state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.pixels.data());
    }
    label(state, path);
}

void BM_DecodeFile_FreshPicture(benchmark::State& state) {
    const std::string& path = chart_file(ext_of(state));
    if (path.empty()) return state.SkipWithError("could not write the chart");
    ProcessCpuCounter cpu{state};
    for (auto _ : state) {
        sc::RgbImage img;
        if (!sc::decode_image_file(path, img)) return state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.pixels.data());
    }
    label(state, path);
}

// Bytes already in memory: the decoder alone.
void BM_DecodeBytes_ReusedPicture(benchmark::State& state) {
    const std::string& path = chart_file(ext_of(state));
    if (path.empty()) return state.SkipWithError("could not write the chart");
    const std::vector<char> bytes = file_bytes(path);
    sc::RgbImage img;
    (void)sc::decode_image_bytes(bytes.data(), bytes.size(), img);
    ProcessCpuCounter cpu{state};
    for (auto _ : state) {
        if (!sc::decode_image_bytes(bytes.data(), bytes.size(), img)) return state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.pixels.data());
    }
    label(state, path);
}

void BM_DecodeBytes_FreshPicture(benchmark::State& state) {
    const std::string& path = chart_file(ext_of(state));
    if (path.empty()) return state.SkipWithError("could not write the chart");
    const std::vector<char> bytes = file_bytes(path);
    ProcessCpuCounter cpu{state};
    for (auto _ : state) {
        sc::RgbImage img;
        if (!sc::decode_image_bytes(bytes.data(), bytes.size(), img)) return state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.pixels.data());
    }
    label(state, path);
}

// Reading the file into fresh memory every time, for comparison with the kept read buffer.
void BM_DecodeFreshFileBytes_ReusedPicture(benchmark::State& state) {
    const std::string& path = chart_file(ext_of(state));
    if (path.empty()) return state.SkipWithError("could not write the chart");
    sc::RgbImage img;
    (void)sc::decode_image_file(path, img);
    ProcessCpuCounter cpu{state};
    for (auto _ : state) {
        const std::vector<char> bytes = file_bytes(path);
        if (!sc::decode_image_bytes(bytes.data(), bytes.size(), img)) return state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.pixels.data());
    }
    label(state, path);
}

// Encoding with the writer's defaults and replacing the file in one step.
void BM_WriteFile(benchmark::State& state) {
    const std::string path =
        (fs::temp_directory_path() / (std::string("sc-decode-bench-out") + ext_of(state))).string();
    ProcessCpuCounter cpu{state};
    for (auto _ : state)
        if (const sc::Status written = sc::write_image_file(path, chart()); !written)
            return state.SkipWithError(written.error().c_str());
    label(state, path);
    fs::remove(path);
}

#define DECODE_BENCH(fn) BENCHMARK(fn)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()
DECODE_BENCH(BM_DecodeFile_ReusedPicture);
DECODE_BENCH(BM_DecodeFile_FreshPicture);
DECODE_BENCH(BM_DecodeBytes_ReusedPicture);
DECODE_BENCH(BM_DecodeBytes_FreshPicture);
DECODE_BENCH(BM_DecodeFreshFileBytes_ReusedPicture);
DECODE_BENCH(BM_WriteFile);

}  // namespace

BENCHMARK_MAIN();
