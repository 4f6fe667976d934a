// A folder of awkward files, generated here: damaged and disguised pictures, unusual pixel formats,
// odd names, links, a FIFO and folders that cannot be read. Each file has its expected result, and a
// run over the whole folder must finish, report every file and tabulate exactly the readable ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analyze_file.h"
#include "batch/paths.h"
#include "batch/run.h"
#include "fixtures.h"
#include "imageio/image_io.h"
#include "platform/path_text.h"
#include "support/printers.h"
#include "support/temp_folder.h"

// POSIX only: the system calls behind FIFOs, permission bits and links below.
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace reliability {
namespace {

struct HostileFile {
    std::string name;  // path below the corpus folder
    bool readable = false;
    SquareSet squares;
    int width = kPictureWidth;  // of the decoded picture
    int height = kPictureHeight;
    bool walked = true;        // taken by the folder walk
    bool write_fails = false;  // no annotated copy can be written under its output name
};

HostileFile unreadable(std::string name, bool walked = true) {
    HostileFile file;
    file.name = std::move(name);
    file.walked = walked;
    return file;
}

HostileFile readable(std::string name, SquareSet squares) {
    HostileFile file;
    file.name = std::move(name);
    file.readable = true;
    file.squares = squares;
    return file;
}

// Palette index per pixel of square_picture(): 0 white, 1 gray, 2 red, 3 pink.
std::vector<std::uint8_t> palette_indices(const sc::RgbImage& image) {
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* px = image.at(x, y);
            const sc::Rgb c{px[0], px[1], px[2]};
            indices.push_back(c == kGray ? 1 : c == kRed ? 2 : c == kPink ? 3 : 0);
        }
    return indices;
}

// One byte per pixel: `background`, and `value` in the first `count` slots.
std::vector<std::uint8_t> slot_plane(int count, std::uint8_t background, std::uint8_t value) {
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, background);
    for (int s = 0; s < count; ++s)
        for (int y = slot_y(s); y < slot_y(s) + 16; ++y)
            for (int x = slot_x(s); x < slot_x(s) + 16; ++x) plane[y * kPictureWidth + x] = value;
    return plane;
}

std::string utf8(const fs::path& path) { return sc::path_to_utf8(path); }

// POSIX only: FIFOs, symbolic links (which MinGW's std::filesystem cannot make on Windows), permission
// bits, and a double quote in a file name (which Windows does not allow).
#ifndef _WIN32
bool can_list(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    ::closedir(dir);
    return true;
}

bool can_open(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void add_posix_only_files(const fs::path& root, std::vector<HostileFile>& files) {
    const auto add = [&](HostileFile file, std::string_view bytes) {
        write_bytes(root / sc::path_from_utf8(file.name), bytes);
        files.push_back(std::move(file));
    };
    const SquareSet plain_png{2, 1, 1};
    add(readable("double\"quote.png", {1, 0, 1}), png_rgb(square_picture({1, 0, 1})));

    // Things that are not plain files.
    if (::mkfifo((root / "pipe.png").c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
    files.push_back(unreadable("pipe.png"));
    fs::create_symlink("self_loop.png", root / "self_loop.png");
    files.push_back(unreadable("self_loop.png"));
    fs::create_symlink("missing.png", root / "dangling.png");
    files.push_back(unreadable("dangling.png"));
    fs::create_symlink("plain.png", root / "link_to_plain.png");
    files.push_back(readable("link_to_plain.png", plain_png));
    fs::create_directory_symlink(".", root / "loop");  // must be neither walked nor taken

    // Permissions: for root they stop nothing, so the expectation follows what this process can do.
    fs::create_directory(root / "locked");
    write_bytes(root / "locked" / "inside.png", png_rgb(square_picture({1, 1, 0})));
    fs::permissions(root / "locked", fs::perms::none);
    HostileFile inside = readable("locked/inside.png", {1, 1, 0});
    inside.walked = can_list(root / "locked");
    inside.readable = can_open(root / "locked" / "inside.png");
    if (!inside.readable) inside.squares = {};
    files.push_back(inside);
    write_bytes(root / "no_permission.png", png_rgb(square_picture({0, 1, 1})));
    fs::permissions(root / "no_permission.png", fs::perms::none);
    HostileFile no_permission = readable("no_permission.png", {0, 1, 1});
    no_permission.readable = can_open(root / "no_permission.png");
    if (!no_permission.readable) no_permission.squares = {};
    files.push_back(no_permission);
}
#else
void add_posix_only_files(const fs::path&, std::vector<HostileFile>&) {}

// No FIFOs to wait on.
template <typename Work>
bool ran_without_waiting_on_fifo(Work&& work, const fs::path&) {
    work();
    return true;
}
#endif

// Builds the corpus in `root` and returns every file in it with its expected result.
std::vector<HostileFile> build_corpus(const fs::path& root) {
    std::vector<HostileFile> files;
    const auto add = [&](HostileFile file, std::string_view bytes) {
        write_bytes(root / sc::path_from_utf8(file.name), bytes);
        files.push_back(std::move(file));
    };

    const SquareSet plain_png{2, 1, 1};
    const std::string png = png_rgb(square_picture(plain_png));
    const std::string jpeg = encode(square_picture({1, 2, 1}), ".jpg");
    const std::string tiff = encode(square_picture({1, 1, 2}), ".tif");
    add(readable("plain.png", plain_png), png);
    add(readable("plain.jpg", {1, 2, 1}), jpeg);
    add(readable("plain.tif", {1, 1, 2}), tiff);

    // Damaged or not pictures at all.
    add(unreadable("empty.png"), "");
    add(unreadable("text.png"), "This is a text file that only looks like a picture by its name.\n");
    add(unreadable("truncated.jpg"), std::string_view(jpeg).substr(0, jpeg.size() / 2));
    const std::string deflated_png = encode(square_picture({1, 1, 1}), ".png");
    add(unreadable("truncated.png"), std::string_view(deflated_png).substr(0, deflated_png.size() * 2 / 3));
    add(unreadable("truncated.tif"), std::string_view(tiff).substr(0, tiff.size() / 2));
    const std::string bmp = bmp_direct(square_picture({1, 2, 0}), 24, false);
    add(unreadable("truncated.bmp"), std::string_view(bmp).substr(0, bmp.size() * 2 / 3));
    std::string bad_crc = png;
    const std::size_t idat = bad_crc.find("IDAT");
    bad_crc[idat + 4 + 100] ^= 0x01;  // a pixel byte inside the stored block: the chunk's CRC no longer fits
    add(unreadable("bad_crc.png"), bad_crc);
    add(unreadable("huge_header.png"), png_claiming(100000, 100000));
    add(unreadable("signature_only.png"), std::string_view("\x89PNG\r\n\x1a\n", 8));
    add(unreadable("zero_width.png"), png_claiming(0, 16));

    // Unusual pixel formats.
    HostileFile one_pixel = readable("one_pixel.png", {});
    one_pixel.width = one_pixel.height = 1;
    sc::RgbImage dot;
    dot.width = dot.height = 1;
    dot.pixels = {200, 56, 56};
    add(one_pixel, png_rgb(dot));
    add(readable("deep16.png", {2, 1, 1}), png16(square_picture({2, 1, 1})));
    // Grey 214 lies within the tolerance of the gray target (208, 215, 219).
    add(readable("grey.png", {3, 0, 0}), png_grey(kPictureWidth, kPictureHeight, slot_plane(3, 255, 214), nullptr));
    {
        // Half-transparent background; the second square fully transparent but still counted.
        std::vector<std::uint8_t> alpha = slot_plane(1, 128, 255);
        for (int y = slot_y(1); y < slot_y(1) + 16; ++y)
            for (int x = slot_x(1); x < slot_x(1) + 16; ++x) alpha[y * kPictureWidth + x] = 0;
        add(readable("grey_alpha.png", {2, 0, 0}),
            png_grey(kPictureWidth, kPictureHeight, slot_plane(2, 255, 214), &alpha));
    }
    {
        const sc::RgbImage picture = square_picture({1, 2, 1});
        // Red fully transparent, pink half: the stored colours count, never a blend.
        add(readable("palette_trns.png", {1, 2, 1}),
            png_palette(picture.width, picture.height, palette_indices(picture), {{255, 255, 255}, kGray, kRed, kPink},
                        {255, 255, 0, 128}));
    }
    {
        // CMYK values that the conversion to sRGB brings within the tolerance of each target.
        std::vector<std::uint8_t> cmyk(static_cast<std::size_t>(kPictureWidth) * kPictureHeight * 4, 0);
        const std::uint8_t inks[3][4] = {{30, 20, 17, 15}, {0, 230, 210, 50}, {0, 45, 20, 3}};
        for (int s = 0; s < 3; ++s)
            for (int y = slot_y(s); y < slot_y(s) + 16; ++y)
                for (int x = slot_x(s); x < slot_x(s) + 16; ++x)
                    std::copy(inks[s], inks[s] + 4, &cmyk[(y * kPictureWidth + x) * 4]);
        add(readable("cmyk.jpg", {1, 1, 1}), jpeg_cmyk(kPictureWidth, kPictureHeight, cmyk));
    }
    // Orientation 6 would turn it to 80 x 144; the pixels are analysed as stored.
    add(readable("exif_rotated.jpg", {2, 1, 0}), jpeg_with_orientation(square_picture({2, 1, 0}), 6));
    add(readable("multipage.tif", {1, 0, 2}),
        multi_page({square_picture({1, 0, 2}), square_picture({3, 3, 0})}, ".tif"));
    HostileFile gif = readable("animated.gif", {0, 2, 1});
    gif.walked = false;
    add(gif, multi_page({square_picture({0, 2, 1}), square_picture({4, 0, 0})}, ".gif"));
    HostileFile webp = readable("lossy.webp", {1, 1, 1});
    webp.walked = false;
    add(webp, encode(square_picture({1, 1, 1}), ".webp"));
    // BMP, through the program's own reader.
    add(readable("bmp24.bmp", {1, 2, 0}), bmp);
    add(readable("bmp32.bmp", {2, 0, 1}), bmp_direct(square_picture({2, 0, 1}), 32, false));
    const sc::RgbImage picture = square_picture({1, 1, 1});
    add(readable("bmp8_palette.bmp", {1, 1, 1}),
        bmp_palette(picture.width, picture.height, palette_indices(picture), {{255, 255, 255}, kGray, kRed, kPink}));
    add(readable("top_down.BMP", {0, 1, 2}), bmp_direct(square_picture({0, 1, 2}), 24, true));

    // Names.
    add(readable("png_named.jpg", {2, 2, 0}), png_rgb(square_picture({2, 2, 0})));
    HostileFile no_extension = readable("no_extension", {1, 0, 0});
    no_extension.walked = false;
    no_extension.write_fails = true;
    add(no_extension, png_rgb(square_picture({1, 0, 0})));
    // libvips would read "[1]" after a file name as options; the program reads the bytes itself.
    HostileFile bracket = readable("frame.png[1]", {1, 0, 0});
    bracket.walked = false;
    bracket.write_fails = true;
    add(bracket, png_rgb(square_picture({1, 0, 0})));
    add(readable("with space.png", {1, 1, 0}), png_rgb(square_picture({1, 1, 0})));
    add(readable("comma,name.png", {0, 0, 1}), png_rgb(square_picture({0, 0, 1})));
    add(readable("single'quote.png", {0, 1, 0}), png_rgb(square_picture({0, 1, 0})));
    add(readable("日本語の画像.png", {2, 0, 0}), png_rgb(square_picture({2, 0, 0})));
    add(readable("😀 emoji.jpg", {1, 1, 1}), encode(square_picture({1, 1, 1}), ".jpg"));

    fs::create_directory(root / "folder.png");
    add(readable("folder.png/inner.png", {1, 0, 0}), png_rgb(square_picture({1, 0, 0})));
    add_posix_only_files(root, files);
    return files;
}

#ifndef _WIN32  // POSIX only: FIFOs
// Calls `work` on its own thread while watching the FIFO: a reader that opens it waits for a writer
// for ever, so the watcher opens it for writing (which succeeds only while a reader is there),
// releasing that reader, and notes that it had to.
template <typename Work>
bool ran_without_waiting_on_fifo(Work&& work, const fs::path& fifo) {
    std::future<void> done = std::async(std::launch::async, std::forward<Work>(work));
    bool reader_seen = false;
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            reader_seen = true;
            ::close(fd);
        }
    }
    done.get();
    return !reader_seen;
}
#endif

class RecordingReporter : public sc::RunReporter {
public:
    void log(const std::string& line) override { lines.push_back(line); }
    void progress(std::size_t done) override { progress_values.push_back(done); }
    std::vector<std::string> lines;
    std::vector<std::size_t> progress_values;
};

std::string summary_line(std::size_t i, std::size_t n, const std::string& name, const sc::SquareCounts& c, bool saved) {
    return "[" + std::to_string(i) + "/" + std::to_string(n) + "] " + name + ": 灰=" + std::to_string(c.gray) +
           ", 赤=" + std::to_string(c.red) + ", 桃=" + std::to_string(c.pink) + " (合計=" + std::to_string(c.total) +
           ") -> " + sc::output_image_name(name) + (saved ? " 保存" : " 保存失敗");
}

class HostileFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sc::init_image_library();
        folder_ = std::make_unique<sc::testing::TempFolder>("hostile");
        root_ = folder_->path();
        fs::create_directories(root_ / "corpus");
        files_ = build_corpus(root_ / "corpus");
    }
    // The folder goes with everything in it, "locked" included.
    static void TearDownTestSuite() { folder_.reset(); }

    // As the folder walk gives it: the platform's separators throughout.
    static std::string corpus_path(const HostileFile& file) {
        return utf8((root_ / "corpus" / sc::path_from_utf8(file.name)).make_preferred());
    }
    static const HostileFile& file_named(const std::string& name) {
        return *std::find_if(files_.begin(), files_.end(), [&](const HostileFile& f) { return f.name == name; });
    }

    static std::unique_ptr<sc::testing::TempFolder> folder_;
    static fs::path root_;
    static std::vector<HostileFile> files_;
};

std::unique_ptr<sc::testing::TempFolder> HostileFiles::folder_;
fs::path HostileFiles::root_;
std::vector<HostileFile> HostileFiles::files_;

TEST_F(HostileFiles, CorpusIsLargeAndMixed) {
    const auto readable_count =
        std::count_if(files_.begin(), files_.end(), [](const HostileFile& f) { return f.readable; });
    EXPECT_GE(files_.size(), 25u);
    EXPECT_GE(readable_count, 10);
    EXPECT_GE(static_cast<long>(files_.size()) - readable_count, 10);
}

TEST_F(HostileFiles, EveryFileGivesItsExpectedResult) {
    for (const HostileFile& file : files_) {
        SCOPED_TRACE(file.name);
        sc::AnalysisResult result;
        const sc::AnalysisParams p;
        const bool no_wait = ran_without_waiting_on_fifo(
            [&] {
                result = sc::analyze_image(corpus_path(file), p.min_area, p.color_tol, p.min_extent, p.detect_hollow,
                                           p.t_gray, p.t_red, p.t_pink);
            },
            root_ / "corpus" / "pipe.png");
        EXPECT_TRUE(no_wait) << "reading the file opened the FIFO and waited for a writer";
        ASSERT_EQ(result.readable, file.readable);
        if (!file.readable) continue;
        EXPECT_EQ(result.counts, file.squares.counts());
        EXPECT_EQ(result.image.width, file.width);
        EXPECT_EQ(result.image.height, file.height);
    }
}

TEST_F(HostileFiles, HugeHeaderIsRefusedBeforeDecoding) {
    sc::RgbImage image;
    const sc::Status decoded = sc::decode_image_file(corpus_path(file_named("huge_header.png")), image);
    EXPECT_FALSE(decoded.ok());
    // The reason names the claimed size: refused at the header, not by a failed allocation later.
    EXPECT_NE(decoded.error().find("100000"), std::string::npos) << decoded.error();
    EXPECT_TRUE(image.pixels.empty());
}

TEST_F(HostileFiles, FolderWalkTakesImageNamesAndSkipsWhatItCannotList) {
    const std::vector<std::string> walk = sc::collect_targets("", utf8(root_ / "corpus"), sc::default_valid_exts());
    std::set<std::string> expected;
    for (const HostileFile& file : files_)
        if (file.walked) expected.insert(corpus_path(file));
    EXPECT_EQ(std::set<std::string>(walk.begin(), walk.end()), expected);
    EXPECT_EQ(walk.size(), expected.size()) << "a file was taken twice";
}

TEST_F(HostileFiles, RunOverTheWholeCorpusReportsEveryFileAndTabulatesTheReadableOnes) {
    // The folder walk, then the files that only a single-file choice would take.
    sc::RunParams params;
    params.targets = sc::collect_targets("", utf8(root_ / "corpus"), sc::default_valid_exts());
    std::map<std::string, const HostileFile*> by_path;
    for (const HostileFile& file : files_) by_path[corpus_path(file)] = &file;
    for (const HostileFile& file : files_)
        if (!file.walked) params.targets.push_back(corpus_path(file));
    ASSERT_EQ(params.targets.size(), files_.size());
    const fs::path out = root_ / "out";
    fs::create_directories(out);
    params.out_dir = utf8(out);
    params.jobs = 2;

    RecordingReporter reporter;
    sc::RunOutcome outcome;
    EXPECT_TRUE(
        ran_without_waiting_on_fifo([&] { outcome = sc::run_batch(params, reporter); }, root_ / "corpus" / "pipe.png"))
        << "the run opened the FIFO and waited for a writer";

    // The log: per file its line, followed by the reason for an unreadable file and by the write
    // failure line where one is expected; then the end.
    const std::size_t n = params.targets.size();
    std::vector<std::string> expected_rows_names;
    std::size_t line = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const HostileFile& file = *by_path.at(params.targets[i]);
        SCOPED_TRACE(file.name);
        const std::string name = sc::final_component(params.targets[i]);
        ASSERT_LT(line, reporter.lines.size());
        if (!file.readable) {
            EXPECT_EQ(reporter.lines[line++],
                      "[" + std::to_string(i + 1) + "/" + std::to_string(n) + "] " + name + ": 読み込み失敗");
            // Then why, in a line of its own.
            ASSERT_LT(line, reporter.lines.size());
            const std::string& reason = reporter.lines[line++];
            EXPECT_TRUE(reason.rfind("  -> ", 0) == 0 && reason.size() > 5) << reason;
            continue;
        }
        expected_rows_names.push_back(name);
        EXPECT_EQ(reporter.lines[line++], summary_line(i + 1, n, name, file.squares.counts(), !file.write_fails));
        if (file.write_fails) {
            ASSERT_LT(line, reporter.lines.size());
            EXPECT_EQ(reporter.lines[line++].rfind("  -> 画像保存失敗 (" + name + "): ", 0), 0u);
        }
    }
    const std::string csv_path = sc::join_path(utf8(out), kTableName);
    ASSERT_EQ(reporter.lines.size(), line + 1);
    EXPECT_EQ(reporter.lines.back(), "\n[完了] 解析結果CSVを保存しました: " + csv_path);
    std::vector<std::size_t> one_to_n(n);
    for (std::size_t i = 0; i < n; ++i) one_to_n[i] = i + 1;
    EXPECT_EQ(reporter.progress_values, one_to_n);
    EXPECT_EQ(outcome.table, sc::TableStatus::Written);
    EXPECT_EQ(outcome.unreadable, n - expected_rows_names.size());
    const auto not_saved =
        std::count_if(files_.begin(), files_.end(), [](const HostileFile& f) { return f.readable && f.write_fails; });
    EXPECT_EQ(outcome.not_saved, static_cast<std::size_t>(not_saved));

    // The table: exactly the readable files, in the order of the run, with their counts.
    const ResultsTable table = read_results_table(read_bytes(sc::path_from_utf8(csv_path)));
    ASSERT_TRUE(table.ok) << table.problem;
    std::vector<std::vector<std::string>> expected_rows;
    for (const std::string& target : params.targets) {
        const HostileFile& file = *by_path.at(target);
        if (!file.readable) continue;
        const sc::SquareCounts c = file.squares.counts();
        expected_rows.push_back({sc::final_component(target), std::to_string(c.gray), std::to_string(c.red),
                                 std::to_string(c.pink), std::to_string(c.total)});
    }
    EXPECT_EQ(table.rows, expected_rows);

    // The annotated copies: one complete picture per readable file with a usable name, nothing else.
    std::set<std::string> expected_outputs{kTableName};
    for (const HostileFile& file : files_) {
        if (!file.readable || file.write_fails) continue;
        const std::string output = sc::output_image_name(sc::final_component(file.name));
        expected_outputs.insert(output);
        SCOPED_TRACE(output);
        sc::RgbImage image;
        const sc::Status decoded = sc::decode_image_file(utf8(out / sc::path_from_utf8(output)), image);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(image.width, file.width);
        EXPECT_EQ(image.height, file.height);
    }
    const std::vector<std::string> present = sc::testing::names_in(out);
    EXPECT_EQ(std::set<std::string>(present.begin(), present.end()), expected_outputs);
}

}  // namespace
}  // namespace reliability
