// Pictures of a gigapixel read strip by strip: peak memory and time of one-image runs, each in a
// child process of its own (peak resident set from wait4), beside the time the codecs alone take
// for the same file (a plain strip-by-strip decode; decode and encode of a copy with nothing drawn),
// and the whole-picture road on a 256-megapixel picture for comparison.
//
//   strip_bench [--tiles N] [--keep] [--only jpg|png]
//
// The pictures are the 6000 x 4000 chart of the analysis benchmark tiled N times (default 42, six
// across) with 64-pixel white gutters, written as JPEG and PNG into the temporary folder once
// (kept with --keep for the next start; written anew otherwise). Figures go to standard output as a
// table: wall seconds, CPU seconds (all threads), peak resident memory in MB, and the run's time
// over the codecs' time.
//
// A measuring program rather than a Google Benchmark one: each figure is one run of several seconds
// that must start from a fresh process to measure its peak memory.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <vips/vips8>

#include "../analysis/bench_pictures.h"
#include "analysis/analyze_file.h"
#include "batch/run.h"
#include "imageio/image_io.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr int kGutter = 64;

// The chart tiled `tiles` times, `across` a row, with white gutters, cut to crop_w x crop_h when
// those are not 0; from the chart in memory when `in_memory`, so that making it costs next to nothing.
vips::VImage tiled_picture(const std::string& tile, int tiles, int across, int crop_w, int crop_h, bool in_memory) {
    vips::VImage chart = vips::VImage::new_from_file(tile.c_str());
    if (in_memory) chart = chart.copy_memory();
    chart = chart.embed(0, 0, chart.width() + kGutter, chart.height() + kGutter,
                        vips::VImage::option()->set("extend", VIPS_EXTEND_WHITE));
    std::vector<vips::VImage> copies(static_cast<std::size_t>(tiles), chart);
    vips::VImage all = vips::VImage::arrayjoin(copies, vips::VImage::option()->set("across", across));
    if (crop_w > 0) all = all.extract_area(0, 0, crop_w, crop_h);
    return all;
}

// ---- In the child: one measured task; prints "seconds <wall>" and a detail line.

struct NullReporter : sc::RunReporter {
    std::string last;
    void log(const std::string& line) override { last = line; }
    void progress(std::size_t) override {}
};

int child_main(const std::vector<std::string>& args) {
    sc::init_image_library();
    const std::string& task = args.at(0);
    const std::string& file = args.at(1);
    const Clock::time_point start = Clock::now();
    std::string detail;
    if (task == "decode-strips") {
        sc::StripReader reader;
        if (!reader.open(file)) return 2;
        const int rows = sc::default_strip_rows(reader.width());
        std::uint64_t sum = 0;
        for (int y = 0; y < reader.height(); y += rows) {
            const std::uint8_t* pixels = nullptr;
            std::size_t stride = 0;
            if (!reader.read(y, std::min(rows, reader.height() - y), pixels, stride)) return 3;
            sum += pixels[0];
        }
        detail = std::to_string(reader.width()) + " x " + std::to_string(reader.height()) + " (" +
                 std::to_string(sum % 10) + ")";
    } else if (task == "decode-whole") {
        sc::RgbImage image;
        if (!sc::decode_image_file(file, image)) return 2;
        detail = std::to_string(image.width) + " x " + std::to_string(image.height);
    } else if (task == "copy-strips") {
        // Decoding and encoding strip by strip, nothing drawn: the codecs' share of a run with copies.
        const sc::Status written = sc::write_image_copy(file, args.at(2), [](const sc::PixelStrip&) { return true; });
        if (!written) {
            std::fprintf(stderr, "%s\n", written.error().c_str());
            return 2;
        }
    } else if (task == "encode") {
        // Encoding alone: the same picture built again from the chart held in memory.
        const vips::VImage tiled = tiled_picture(args.at(3), std::atoi(args.at(4).c_str()),
                                                 std::atoi(args.at(5).c_str()), std::atoi(args.at(6).c_str()),
                                                 std::atoi(args.at(7).c_str()), true);
        const Clock::time_point encode_start = Clock::now();
        tiled.write_to_file(args.at(2).c_str());
        std::printf("seconds %.3f\n%d x %d\n", seconds_since(encode_start), tiled.width(), tiled.height());
        return 0;
    } else if (task == "copy-whole") {
        sc::RgbImage image;
        if (!sc::decode_image_file(file, image)) return 2;
        if (!sc::write_image_file(args.at(2), image)) return 3;
    } else if (task == "run") {
        sc::RunParams params;
        params.targets = {file};
        params.out_dir = args.at(2);
        params.write_images = args.at(3) == "copy";
        params.memory_budget = sc::default_memory_budget();
        if (args.at(4) == "whole") {
            params.strip_pixels = std::numeric_limits<std::uint64_t>::max();
            params.memory_budget = 0;
        }
        NullReporter reporter;
        const sc::RunOutcome outcome = sc::run_batch(params, reporter);
        if (outcome.unreadable != 0 || outcome.not_saved != 0) return 2;
        detail = sc::plan_image(file, params).road == sc::ReadRoad::Strips ? "strips" : "whole";
    } else {
        return 1;
    }
    std::printf("seconds %.3f\n%s\n", seconds_since(start), detail.c_str());
    return 0;
}

// ---- In the parent.

struct Measure {
    double wall = 0;  // the child's own time for the task, start-up excluded
    double cpu = 0;   // user and system time of the child, every thread
    double peak_mb = 0;
    std::string detail;
    bool ok = false;
};

Measure spawn_child(const std::vector<std::string>& args) {
    Measure m;
    const fs::path output = fs::temp_directory_path() / ("sc-strip-bench-child-" + std::to_string(getpid()));
    std::vector<std::string> all{"/proc/self/exe", "--child"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) != 0) return m;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return m;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    std::ifstream in(output);
    std::string word;
    in >> word >> m.wall;
    in.ignore();
    std::getline(in, m.detail);
    fs::remove(output);
    return m;
}

// The chart tiled `tiles` times, six across, with white gutters; written once per format.
std::string tiled_file(const std::string& ext, int tiles, int across, bool keep, int crop_w = 0, int crop_h = 0) {
    const std::string name = "sc-strip-bench-" + std::to_string(tiles) + (crop_w ? "-crop" : "") + ext;
    const fs::path path = fs::temp_directory_path() / name;
    if (keep && fs::exists(path)) return path.string();
    const fs::path tile = fs::temp_directory_path() / "sc-strip-bench-tile.png";
    if (!fs::exists(tile)) {
        if (!sc::write_image_file(tile.string(), sc::bench::make_chart())) return {};
    }
    const Clock::time_point start = Clock::now();
    const vips::VImage all = tiled_picture(tile.string(), tiles, across, crop_w, crop_h, false);
    all.write_to_file(path.string().c_str());
    std::printf("# wrote %s: %d x %d, %.0f MB, in %.0f s\n", path.string().c_str(), all.width(), all.height(),
                static_cast<double>(fs::file_size(path)) / 1e6, seconds_since(start));
    std::fflush(stdout);
    return path.string();
}

void print_row(const char* what, const Measure& m, double reference_wall = 0) {
    std::printf("%-44s %8.2f %8.2f %9.0f", what, m.wall, m.cpu, m.peak_mb);
    if (reference_wall > 0)
        std::printf("   %5.2f", m.wall / reference_wall);
    else
        std::printf("        ");
    std::printf("  %s%s\n", m.ok ? "" : "FAILED ", m.detail.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--child") return child_main({args.begin() + 1, args.end()});

    int tiles = 42;
    bool keep = false;
    std::string only;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--tiles" && i + 1 < args.size())
            tiles = std::atoi(args[++i].c_str());
        else if (args[i] == "--keep")
            keep = true;
        else if (args[i] == "--only" && i + 1 < args.size())
            only = args[++i];
    }
    sc::init_image_library();
    const fs::path out_dir = fs::temp_directory_path() / ("sc-strip-bench-out-" + std::to_string(getpid()));
    fs::create_directories(out_dir);

    std::printf("%-44s %8s %8s %9s   %5s\n", "", "wall s", "cpu s", "peak MB", "ratio");
    for (const std::string ext : {".jpg", ".png"}) {
        if (!only.empty() && ext != "." + only) continue;
        // About a gigapixel on the strip road (the default road above 64 megapixels).
        const std::string big = tiled_file(ext, tiles, 6, keep);
        if (big.empty()) return 1;
        const std::string copy = (out_dir / ("copy" + ext)).string();
        const std::string tile = (fs::temp_directory_path() / "sc-strip-bench-tile.png").string();
        const Measure decode = spawn_child({"decode-strips", big});
        print_row(("decode strip by strip " + ext).c_str(), decode);
        const Measure count = spawn_child({"run", big, out_dir.string(), "count", "default"});
        print_row("  run, count only (ratio: over the decode)", count, decode.wall);
        const Measure encode = spawn_child({"encode", big, copy, tile, std::to_string(tiles), "6", "0", "0"});
        print_row(("encode alone " + ext).c_str(), encode);
        const Measure codecs = spawn_child({"copy-strips", big, copy});
        print_row(("decode + encode strip by strip " + ext).c_str(), codecs);
        const Measure with_copy = spawn_child({"run", big, out_dir.string(), "copy", "default"});
        print_row("  run, annotated copy (ratio: over decode + encode)", with_copy, decode.wall + encode.wall);
        print_row("  the same (ratio: over decoding while encoding)", with_copy, codecs.wall);
        if (!keep) fs::remove(big);

        // 256 megapixels (16000 x 16000, the whole-picture limit) on both roads.
        const std::string mid = tiled_file(ext, 12, 3, keep, 16000, 16000);
        if (mid.empty()) return 1;
        const Measure whole_decode = spawn_child({"decode-whole", mid});
        print_row(("256 MP: decode whole " + ext).c_str(), whole_decode);
        print_row("  run, count only, whole picture", spawn_child({"run", mid, out_dir.string(), "count", "whole"}),
                  whole_decode.wall);
        const Measure strip_decode = spawn_child({"decode-strips", mid});
        print_row(("256 MP: decode strip by strip " + ext).c_str(), strip_decode);
        print_row("  run, count only, strips", spawn_child({"run", mid, out_dir.string(), "count", "default"}),
                  strip_decode.wall);
        const Measure whole_codecs = spawn_child({"copy-whole", mid, copy});
        print_row(("256 MP: decode + encode whole " + ext).c_str(), whole_codecs);
        print_row("  run, annotated copy, whole picture", spawn_child({"run", mid, out_dir.string(), "copy", "whole"}),
                  whole_codecs.wall);
        const Measure strip_codecs = spawn_child({"copy-strips", mid, copy});
        print_row(("256 MP: decode + encode strip by strip " + ext).c_str(), strip_codecs);
        print_row("  run, annotated copy, strips", spawn_child({"run", mid, out_dir.string(), "copy", "default"}),
                  strip_codecs.wall);
        if (!keep) fs::remove(mid);
    }
    std::error_code ec;
    fs::remove_all(out_dir, ec);
    if (!keep) fs::remove(fs::temp_directory_path() / "sc-strip-bench-tile.png", ec);
    return 0;
}
