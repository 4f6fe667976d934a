// Whole runs over a generated folder of photo-like pictures with squares drawn in: images per second
// with one and with two images in flight, beside the time the codecs alone take for the same files.
//
//   run_bench [--images N] [google benchmark flags]     (default 200 images, half JPEG, half PNG)
//   run_bench --write-pictures DIR [--images N] [--size WxH] [--png]
//       only writes the pictures into DIR (for measuring the command-line program on them), PNG
//       alone with --png; default size 2000x1500

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "batch/paths.h"
#include "batch/run.h"
#include "imageio/image_io.h"

namespace fs = std::filesystem;

namespace {

int g_image_count = 200;
int g_width = 2000;
int g_height = 1500;
bool g_png_only = false;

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
    img.width = g_width;
    img.height = g_height;
    img.pixels.resize(static_cast<std::size_t>(g_width) * g_height * 3);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0.0, 6.283);
    const double ph[3] = {phase(rng), phase(rng), phase(rng)};
    for (int y = 0; y < g_height; ++y) {
        for (int x = 0; x < g_width; ++x) {
            std::uint8_t* p = img.at(x, y);
            for (int k = 0; k < 3; ++k) {
                const double field = 150.0 + 60.0 * std::sin(4.0 * x / g_width + 3.0 * y / g_height + ph[k]) +
                                     20.0 * std::sin(17.0 * y / g_height - 9.0 * x / g_width + ph[k]);
                const int v = static_cast<int>(field) + static_cast<int>(rng() % 9) - 4;
                p[k] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    const sc::Rgb colours[3] = {{208, 215, 219}, {200, 56, 56}, {242, 203, 209}};
    for (int s = 0; s < 300; ++s) {
        const int size = 6 + static_cast<int>(rng() % 20);
        const int x0 = static_cast<int>(rng() % (g_width - size));
        const int y0 = static_cast<int>(rng() % (g_height - size));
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
            const std::string name = "photo" + std::to_string(i) + (i % 2 == 0 && !g_png_only ? ".jpg" : ".png");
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
    // As both front ends run: the default budget, so the header probes are part of the time.
    params.memory_budget = sc::default_memory_budget();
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

// Writes the pictures alone, numbered, into `dir`.
int write_pictures(const fs::path& dir) {
    fs::create_directories(dir);
    for (int i = 0; i < g_image_count; ++i) {
        const std::string name = "photo" + std::to_string(i) + (i % 2 == 0 && !g_png_only ? ".jpg" : ".png");
        const sc::Status written =
            sc::write_image_file((dir / name).string(), photo_with_squares(static_cast<unsigned>(i)));
        if (!written) {
            std::fprintf(stderr, "cannot write %s: %s\n", name.c_str(), written.error().c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    const char* pictures_dir = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--images") == 0 && i + 1 < argc) {
            g_image_count = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--write-pictures") == 0 && i + 1 < argc) {
            pictures_dir = argv[++i];
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
                   std::sscanf(argv[i + 1], "%dx%d", &g_width, &g_height) == 2) {
            ++i;
        } else if (std::strcmp(argv[i], "--png") == 0) {
            g_png_only = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (pictures_dir != nullptr) return write_pictures(pictures_dir);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
