// Whole runs over a generated folder of photo-like pictures with squares drawn in: images per second
// with one and with two images in flight, beside the time the codecs alone take for the same files.
//
//   run_bench [--images N] [google benchmark flags]     (default 200 images, half JPEG, half PNG)

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "analysis/image_io.h"
#include "batch/paths.h"
#include "batch/run.h"

namespace fs = std::filesystem;

namespace {

int g_image_count = 200;
constexpr int kWidth = 2000;
constexpr int kHeight = 1500;

struct Folder {
    fs::path root;
    std::vector<std::string> targets;
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Smooth colour fields with noise, and a few hundred filled and outlined squares of the three
// default colours.
sc::RgbImage photo_with_squares(unsigned seed) {
    sc::RgbImage img;
    img.width = kWidth;
    img.height = kHeight;
    img.pixels.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0.0, 6.283);
    const double ph[3] = {phase(rng), phase(rng), phase(rng)};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = img.at(x, y);
            for (int k = 0; k < 3; ++k) {
                const double field = 150.0 + 60.0 * std::sin(4.0 * x / kWidth + 3.0 * y / kHeight + ph[k]) +
                                     20.0 * std::sin(17.0 * y / kHeight - 9.0 * x / kWidth + ph[k]);
                const int v = static_cast<int>(field) + static_cast<int>(rng() % 9) - 4;
                p[k] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    const sc::Rgb colours[3] = {{208, 215, 219}, {200, 56, 56}, {242, 203, 209}};
    for (int s = 0; s < 300; ++s) {
        const int size = 6 + static_cast<int>(rng() % 20);
        const int x0 = static_cast<int>(rng() % (kWidth - size));
        const int y0 = static_cast<int>(rng() % (kHeight - size));
        const sc::Rgb c = colours[rng() % 3];
        const bool outline = rng() % 3 == 0;
        for (int y = y0; y < y0 + size; ++y) {
            for (int x = x0; x < x0 + size; ++x) {
                const bool edge = x == x0 || y == y0 || x == x0 + size - 1 || y == y0 + size - 1;
                if (outline && !edge) continue;
                std::uint8_t* p = img.at(x, y);
                p[0] = static_cast<std::uint8_t>(c.r);
                p[1] = static_cast<std::uint8_t>(c.g);
                p[2] = static_cast<std::uint8_t>(c.b);
            }
        }
    }
    return img;
}

Folder& folder() {
    static Folder f = [] {
        Folder made;
        made.root = fs::temp_directory_path() / ("sc_run_bench_" + std::to_string(::getpid()));
        fs::create_directories(made.root / "in");
        for (int i = 0; i < g_image_count; ++i) {
            const std::string name = "photo" + std::to_string(i) + (i % 2 == 0 ? ".jpg" : ".png");
            const std::string path = (made.root / "in" / name).string();
            const sc::Status written = sc::write_image_file(path, photo_with_squares(static_cast<unsigned>(i)));
            if (!written) {
                std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), written.error().c_str());
                std::exit(1);
            }
        }
        made.targets = sc::collect_targets("", (made.root / "in").string(), sc::default_valid_exts());
        return made;
    }();
    return f;
}

struct QuietReporter : sc::RunReporter {
    void log(const std::string&) override {}
    void progress(std::size_t) override {}
};

void BM_WholeRun(benchmark::State& state) {
    Folder& f = folder();
    sc::RunParams params;
    params.targets = f.targets;
    params.out_dir = (f.root / "out").string();
    params.jobs = static_cast<unsigned>(state.range(0));
    fs::create_directories(params.out_dir);
    for (auto _ : state) {
        QuietReporter reporter;
        const sc::RunOutcome outcome = sc::run_batch(params, reporter);
        if (outcome.table != sc::TableStatus::Written) state.SkipWithError("the table was not written");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.targets.size()));
}
BENCHMARK(BM_WholeRun)->ArgName("jobs")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Decoding and encoding the same files one after another, with nothing else: the floor for a
// one-at-a-time run.
void BM_CodecsAlone(benchmark::State& state) {
    Folder& f = folder();
    const fs::path out = f.root / "codec_out";
    fs::create_directories(out);
    sc::RgbImage image;
    for (auto _ : state) {
        for (const std::string& path : f.targets) {
            if (!sc::decode_image_file(path, image)) state.SkipWithError("decode failed");
            const std::string name = sc::output_image_name(sc::final_component(path));
            if (!sc::write_image_file((out / name).string(), image)) state.SkipWithError("encode failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.targets.size()));
}
BENCHMARK(BM_CodecsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--images") == 0 && i + 1 < argc) {
            g_image_count = std::max(1, std::atoi(argv[++i]));
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
