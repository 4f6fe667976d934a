// Why a file could not be read reaches the log: the image's failure line is followed by a line with
// the reason in the user's words, one for each kind of trouble.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/run.h"
#include "imageio/image_io.h"
#include "pixels/types.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/images.h"
#include "support/param_names.h"
#include "support/printers.h"
#include "support/temp_folder.h"
#include "text/failure_reasons.h"

// POSIX only: running as another user for a file without read permission.
#ifndef _WIN32
#include "support/unprivileged.h"
#endif

namespace fs = std::filesystem;

namespace {

using sc::FailureCause;
using sc::testing::write_bytes;

struct RecordingReporter : sc::RunReporter {
    std::vector<std::string> lines;
    std::vector<std::string> failures;  // the lines logged as failures, also in `lines`
    std::vector<std::string> failed;    // "index kind reason" of each image reported as failed
    void log(const std::string& line) override { lines.push_back(line); }
    void image_failed(std::size_t index, sc::ImageFailure failure, const std::string& reason) override {
        failed.push_back(std::to_string(index) +
                         (failure == sc::ImageFailure::Unreadable ? " unreadable " : " not saved ") + reason);
    }
    void log_failure(const std::string& line) override {
        lines.push_back(line);
        failures.push_back(line);
    }
    void progress(std::size_t) override {}
};

const std::string kNoResults = "\n[結果なし] 読み込める画像がありませんでした";

std::string text_of(FailureCause cause) { return std::string(sc::failure_text(cause)); }

// A 40 × 20 PNG, white with one red square, made without the image library (so that a test may still
// hand its work to a child process afterwards).
std::string png_bytes() {
    const sc::RgbImage picture = [] {
        sc::RgbImage p = sc::testing::make_image(40, 20);
        sc::testing::fill_rect(p, 2, 2, 6, 6, sc::testing::kRed);
        return p;
    }();
    std::string raw;
    for (int y = 0; y < picture.height; ++y) {
        raw += '\0';  // no filter
        raw.append(reinterpret_cast<const char*>(picture.at(0, y)), static_cast<std::size_t>(picture.width) * 3);
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    sc::testing::put_be32(ihdr, static_cast<std::uint32_t>(picture.width));
    sc::testing::put_be32(ihdr, static_cast<std::uint32_t>(picture.height));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    sc::testing::append_png_chunk(png, "IHDR", ihdr);
    sc::testing::append_png_chunk(png, "IDAT", sc::testing::zlib_stored(raw));
    sc::testing::append_png_chunk(png, "IEND", std::string());
    return png;
}

// A PNG of the given size whose header is complete and whose pixels are missing.
std::string png_header(std::uint32_t width, std::uint32_t height) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    sc::testing::put_be32(ihdr, width);
    sc::testing::put_be32(ihdr, height);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    sc::testing::append_png_chunk(png, "IHDR", ihdr);
    sc::testing::append_png_chunk(png, "IDAT", std::string("\x78\x9c\x63\x00\x00", 5));
    sc::testing::append_png_chunk(png, "IEND", std::string());
    return png;
}

// The headers of an 8-bit BMP of the given size and compression (1: RLE8), with its colour table and
// a few bytes of pixels.
std::string bmp_header(std::uint32_t width, std::uint32_t height, std::uint32_t compression) {
    const std::uint32_t palette = 256 * 4;
    const std::uint32_t pixels_at = 14 + 40 + palette;
    std::string bmp = "BM";
    sc::testing::put_le32(bmp, pixels_at + 16);  // file size
    sc::testing::put_le32(bmp, 0);
    sc::testing::put_le32(bmp, pixels_at);
    sc::testing::put_le32(bmp, 40);
    sc::testing::put_le32(bmp, width);
    sc::testing::put_le32(bmp, height);
    sc::testing::put_le16(bmp, 1);  // planes
    sc::testing::put_le16(bmp, 8);  // bits per pixel
    sc::testing::put_le32(bmp, compression);
    sc::testing::put_le32(bmp, 16);  // bytes of pixel data
    sc::testing::put_le32(bmp, 2835);
    sc::testing::put_le32(bmp, 2835);
    sc::testing::put_le32(bmp, 256);
    sc::testing::put_le32(bmp, 0);
    bmp += std::string(palette + 16, '\0');
    return bmp;
}

struct UnreadableCase {
    std::string name;
    std::string file;                           // the target's name in the input folder
    std::function<void(const fs::path&)> make;  // makes the target; not called for a missing file
    std::function<std::string()> reason;        // the text after "  -> "
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableReason : public ::testing::TestWithParam<UnreadableCase> {
protected:
    sc::testing::TempFolder folder_{"unreadable-reason"};
};

TEST_P(UnreadableReason, FollowsTheFailureLineInTheLogAndAmongTheFailures) {
    const UnreadableCase& c = GetParam();
    fs::create_directories(folder_ / "in");
    const fs::path target = folder_ / "in" / c.file;
    if (c.make) c.make(target);
    for (const bool write_images : {true, false}) {
        SCOPED_TRACE(write_images ? "with copies" : "counting only");
        sc::RunParams params;
        params.targets = {target.string()};
        params.out_dir = (folder_ / "out").string();
        params.write_images = write_images;
        fs::create_directories(params.out_dir);
        RecordingReporter reporter;
        const sc::RunOutcome outcome = sc::run_batch(params, reporter);

        const std::vector<std::string> expected{"[1/1] " + c.file + ": 読み込み失敗", "  -> " + c.reason(), kNoResults};
        EXPECT_EQ(reporter.lines, expected);
        // Both lines are failures: a quiet command line still shows them on standard error.
        EXPECT_EQ(reporter.failures, expected);
        // And the image's failure with the same reason, for whoever lists the images.
        EXPECT_EQ(reporter.failed, std::vector<std::string>{"0 unreadable " + c.reason()});
        EXPECT_EQ(outcome.unreadable, 1u);
        EXPECT_TRUE(sc::testing::names_in(params.out_dir).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, UnreadableReason,
    ::testing::Values(
        UnreadableCase{"TruncatedPng", "cut.png",
                       [](const fs::path& file) {
                           const std::string png = png_bytes();
                           write_bytes(file, png.substr(0, png.size() / 2));
                       },
                       [] { return text_of(FailureCause::Damaged); }},
        UnreadableCase{"RleBmp", "rle.bmp", [](const fs::path& file) { write_bytes(file, bmp_header(4, 4, 1)); },
                       [] { return text_of(FailureCause::RleBmp); }},
        // Decoded whole: above the limit of whole pictures.
        UnreadableCase{"BmpAboveTheLimit", "huge.bmp",
                       [](const fs::path& file) { write_bytes(file, bmp_header(20000, 15000, 0)); },
                       [] { return sc::too_large_text(20000, 15000, sc::kMaxPixels); }},
        // Read strip by strip: above the limit of that road.
        UnreadableCase{"PngAboveTheStripLimit", "huge.png",
                       [](const fs::path& file) { write_bytes(file, png_header(80000, 60000)); },
                       [] { return sc::too_large_text(80000, 60000, sc::kMaxStripPixels); }},
        // Formats that no reader of the program takes, named in the reason.
        UnreadableCase{"Ico", "icon.ico",
                       [](const fs::path& file) {
                           write_bytes(file, std::string("\0\0\1\0\1\0\2\2\0\0\1\0\x20\0", 14) + std::string(24, '\0'));
                       },
                       [] { return text_of(FailureCause::IcoImage); }},
        UnreadableCase{"TextPpm", "text.ppm",
                       [](const fs::path& file) { write_bytes(file, "P3\n1 1\n255\n200 56 56\n"); },
                       [] { return text_of(FailureCause::OtherPnm); }},
        UnreadableCase{"NotAnImage", "notes.png", [](const fs::path& file) { write_bytes(file, "not an image"); },
                       [] { return text_of(FailureCause::UnsupportedFormat); }},
        // A single file chosen through "all files" is analysed whatever its extension.
        UnreadableCase{"UnsupportedExtension", "notes.txt",
                       [](const fs::path& file) { write_bytes(file, "plain text\n"); },
                       [] { return text_of(FailureCause::UnsupportedFormat); }},
        UnreadableCase{"EmptyFile", "empty.png", [](const fs::path& file) { write_bytes(file, ""); },
                       [] { return text_of(FailureCause::EmptyFile); }},
        UnreadableCase{"Missing", "gone.png", nullptr, [] { return text_of(FailureCause::NotFound); }},
        UnreadableCase{"FolderNamedLikeAnImage", "x.png", [](const fs::path& file) { fs::create_directories(file); },
                       [] { return text_of(FailureCause::IsAFolder); }}),
    sc::testing::NameField{});

// A picture read through a format that the image writer cannot write: counted and listed, its copy
// refused as an extension the writer does not know, since the copy keeps the input's extension.
TEST(UnwritableCopy, TgaInputIsCountedAndItsCopyRefused) {
    sc::testing::TempFolder folder("tga-copy");
    // 40 x 20 white with a 6 x 6 red square: an uncompressed, bottom-up 24-bit TGA.
    sc::RgbImage picture = sc::testing::make_image(40, 20);
    sc::testing::fill_rect(picture, 2, 2, 6, 6, sc::testing::kRed);
    std::string tga("\0\0\2\0\0\0\0\0\0\0\0\0", 12);
    sc::testing::put_le16(tga, 40);
    sc::testing::put_le16(tga, 20);
    tga += std::string("\x18\0", 2);
    for (int y = picture.height - 1; y >= 0; --y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            tga += static_cast<char>(p[2]);
            tga += static_cast<char>(p[1]);
            tga += static_cast<char>(p[0]);
        }
    const fs::path image = folder / "a.tga";
    write_bytes(image, tga);
    sc::RunParams params;
    params.targets = {image.string()};
    params.out_dir = (folder / "out").string();
    fs::create_directories(params.out_dir);
    RecordingReporter reporter;
    sc::run_batch(params, reporter);

    ASSERT_EQ(reporter.lines.size(), 3u);
    EXPECT_EQ(reporter.lines[0], "[1/1] a.tga: 灰=0, 赤=1, 桃=0 (合計=1) -> a_Output.tga 保存失敗");
    EXPECT_EQ(reporter.lines[1], "  -> 画像保存失敗 (a.tga): 未対応の拡張子です: .tga");
    EXPECT_EQ(sc::testing::names_in(params.out_dir), std::vector<std::string>{"square_results.csv"});
}

// POSIX only: permission bits bind only there (and need a user for whom they bind: the tests run as
// root in CI), and renaming a file over a folder fails as "is a directory" only there (Windows says
// access denied).
#ifndef _WIN32

void set_mode(const fs::path& path, fs::perms mode) { fs::permissions(path, mode, fs::perm_options::replace); }

// The run's lines as one text, each line ended by a line feed.
std::string run_as_text(const sc::RunParams& params) {
    RecordingReporter reporter;
    sc::run_batch(params, reporter);
    std::string text;
    for (const std::string& line : reporter.lines) text += line + "\n";
    return text;
}

TEST(UnreadableReasonUnprivileged, FileWithoutReadPermission) {
    if (!sc::testing::can_run_unprivileged()) GTEST_SKIP() << "no unprivileged user to run as";
    sc::testing::TempFolder folder("unreadable-locked");
    set_mode(folder.path(), fs::perms::all);
    const fs::path locked = folder / "locked.png";
    write_bytes(locked, png_bytes());
    set_mode(locked, fs::perms::owner_write);
    fs::create_directories(folder / "out");
    set_mode(folder / "out", fs::perms::all);
    sc::RunParams params;
    params.targets = {locked.string()};
    params.out_dir = (folder / "out").string();

    EXPECT_EQ(sc::testing::run_unprivileged([&] { return run_as_text(params); }),
              "[1/1] locked.png: 読み込み失敗\n  -> " + text_of(FailureCause::NoPermission) + "\n" + kNoResults + "\n");
}

// The system's reason for a copy and a table that cannot be written, after their fixed texts: a folder
// in the place of each.
TEST(WriteFailureReason, CopyAndTableWhoseNamesAreTakenByFolders) {
    sc::testing::TempFolder folder("taken-names");
    const fs::path image = folder / "a.png";
    write_bytes(image, png_bytes());
    const fs::path out = folder / "out";
    const fs::path copy = out / "a_Output.png";
    const fs::path csv = out / "square_results.csv";
    fs::create_directories(copy);
    fs::create_directories(csv);
    sc::RunParams params;
    params.targets = {image.string()};
    params.out_dir = out.string();

    const std::string taken = text_of(FailureCause::IsAFolder);
    EXPECT_EQ(run_as_text(params),
              "[1/1] a.png: 灰=0, 赤=1, 桃=0 (合計=1) -> a_Output.png 保存失敗\n"
              "  -> 画像保存失敗 (a.png): ファイルを書き込めません (" +
                  copy.string() + ": " + taken + ")\n\n[CSV保存エラー] ファイルを書き込めません (" + csv.string() +
                  ": " + taken + ")\n");
}

#endif

}  // namespace
