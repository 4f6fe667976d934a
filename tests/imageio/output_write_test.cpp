// How the program's output files reach the disk, on both roads of a copy (encoded whole in memory,
// or streamed strip by strip) and for the table: under any name the file system takes, replacing a
// link in their place rather than the file it points to, and with failures that name the file the
// user asked for and the true reason.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "platform/file_replace.h"
#include "platform/path_text.h"
#include "platform/temporary_files.h"
#include "support/files.h"
#include "support/images.h"
#include "support/param_names.h"
#include "support/system.h"
#include "support/temp_folder.h"
#include "text/failure_reasons.h"

// POSIX only: a small tmpfs stands for a full disk, and mounting one needs the superuser.
#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace sc::testing {
namespace {

namespace fs = std::filesystem;

// A picture that compresses badly, so that its file is about as large as its pixels.
RgbImage noisy_picture(int width, int height) {
    RgbImage image = make_image(width, height);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> value(0, 255);
    for (std::uint8_t& v : image.pixels) v = static_cast<std::uint8_t>(value(rng));
    return image;
}

// One way an output file is written: the copy's two roads and the table.
struct Writer {
    const char* name;
    const char* extension;
    // Writes to `path`; `source` is a PNG picture that the streamed copy decodes again.
    std::function<Status(const std::string& source, const std::string& path)> write;
};

const Writer kWriters[] = {
    {"WholePicture", ".png",
     [](const std::string& source, const std::string& path) {
         RgbImage picture;
         if (Status decoded = decode_image_file(source, picture); !decoded) return decoded;
         return write_image_file(path, picture);
     }},
    {"Streamed", ".tif",
     [](const std::string& source, const std::string& path) {
         return write_image_copy(source, path, [](const PixelStrip&) { return true; });
     }},
    {"Table", ".csv", [](const std::string&, const std::string& path) { return replace_file_utf8(path, "a,1\n"); }},
};

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

class OutputWrite : public ::testing::TestWithParam<Writer> {
protected:
    void SetUp() override {
        init_image_library();
        source_ = path_to_utf8(folder_ / "source.png");
        ASSERT_TRUE(write_image_file(source_, make_image(40, 30, kRed)).ok());
        fs::create_directories(folder_ / "out");
    }

    Status write(const fs::path& target) const { return GetParam().write(source_, path_to_utf8(target)); }

    const TempFolder folder_{"output-write"};
    std::string source_;
};

// POSIX only: Windows limits a whole path to 260 characters unless long paths are enabled, so a
// name this long fails there for its folder's length.
#ifndef _WIN32
// The longest name most file systems take (255 bytes) leaves no room for a temporary name built
// from it; the temporary name is short, so that every such name can be written.
TEST_P(OutputWrite, TheLongestNamesCanBeWritten) {
    const std::string extension = GetParam().extension;
    for (const std::size_t length : {std::size_t{247}, std::size_t{255}}) {
        const fs::path target = folder_ / "out" /
                                (std::string(length - 10 - extension.size(), 'd') + "_Output" + "_ab" + extension);
        ASSERT_EQ(target.filename().string().size(), length);
        const Status written = write(target);
        ASSERT_TRUE(written.ok()) << written.error();
        EXPECT_GT(fs::file_size(target), 0u);
        EXPECT_EQ(names_in(folder_ / "out"), std::vector<std::string>{target.filename().string()});
        fs::remove(target);
    }
}
#endif

// A link planted at an output name is replaced by the output; the file it points to stays as it was.
TEST_P(OutputWrite, ALinkInThePlaceIsReplacedAndItsTargetLeftAlone) {
    const fs::path notes = folder_ / "notes.txt";
    write_bytes(notes, "my notes");
    const fs::path link = folder_ / "out" / (std::string("c_Output") + GetParam().extension);
    std::string why;
    if (!make_file_symlink(fs::path("..") / "notes.txt", link, why)) GTEST_SKIP() << "no symbolic links: " << why;
    if (!is_file_symlink(link)) GTEST_SKIP() << "the link made is not seen as one (wine)";

    const Status written = write(link);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(read_bytes(notes), "my notes");
    EXPECT_FALSE(is_file_symlink(link));
    EXPECT_GT(fs::file_size(link), 0u);
    EXPECT_EQ(names_in(folder_ / "out"), std::vector<std::string>{link.filename().string()});
}

INSTANTIATE_TEST_SUITE_P(Writers, OutputWrite, ::testing::ValuesIn(kWriters), NameField{});

// The same marks on a pixel, on both roads: every pixel whose coordinates sum to a multiple of 5.
bool marked(int x, int y) { return (x + y) % 5 == 0; }
constexpr Rgb kMark{255, 0, 0};

// A BMP copy is the same file whichever road wrote it: written whole from memory, or a part at a
// time while the picture is decoded again (which must put the rows bottom up); every row padding,
// and pictures of many parts.
TEST(BmpCopy, StreamedCopyIsByteForByteTheWholePictures) {
    init_image_library();
    const TempFolder folder{"bmp-copy"};
    for (const auto& [width, height] : {std::pair{1, 3}, {2, 5}, {3, 2}, {4, 4}, {203, 517}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const std::string source = path_to_utf8(folder / "source.png");
        RgbImage picture = noisy_picture(width, height);
        ASSERT_TRUE(write_image_file(source, picture).ok());

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (marked(x, y)) set_pixel(picture, x, y, kMark);
        const std::string whole = path_to_utf8(folder / "whole_Output.bmp");
        const Status whole_written = write_image_file(whole, picture);
        ASSERT_TRUE(whole_written.ok()) << whole_written.error();

        const std::string streamed = path_to_utf8(folder / "streamed_Output.BMP");
        const Status streamed_written = write_image_copy(source, streamed, [](const PixelStrip& part) {
            for (int r = 0; r < part.rows; ++r) {
                for (int c = 0; c < part.width; ++c) {
                    if (!marked(part.x + c, part.y + r)) continue;
                    std::uint8_t* p = part.pixels + part.stride * static_cast<std::size_t>(r) + 3 * c;
                    p[0] = static_cast<std::uint8_t>(kMark.r);
                    p[1] = static_cast<std::uint8_t>(kMark.g);
                    p[2] = static_cast<std::uint8_t>(kMark.b);
                }
            }
            return true;
        });
        ASSERT_TRUE(streamed_written.ok()) << streamed_written.error();

        const std::string bytes = read_bytes(path_from_utf8(whole));
        EXPECT_EQ(bytes.size(), 54 + (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4 * height);
        EXPECT_TRUE(read_bytes(path_from_utf8(streamed)) == bytes) << "the streamed copy differs";
        RgbImage back;
        ASSERT_TRUE(decode_image_file(streamed, back).ok());
        EXPECT_EQ(back.pixels, picture.pixels);
    }
    EXPECT_EQ(names_in(folder.path()),
              (std::vector<std::string>{"source.png", "streamed_Output.BMP", "whole_Output.bmp"}));
}

// POSIX only: mounting a small tmpfs (as the superuser) makes a disk that fills up.
#ifndef _WIN32
// Both roads of a copy say the same when the disk fills up: the copy's own path and the cause,
// never the temporary file's name nor the encoder's words; and they leave nothing behind.
TEST(OutputWriteFullDisk, BothRoadsNameTheCopyAndTheFullDisk) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser may mount a tmpfs";
    init_image_library();
    const TempFolder folder{"full-disk"};
    const fs::path disk = folder / "disk";
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        fs::path dir;
        ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
    } unmount{disk};

    const std::string source = path_to_utf8(folder / "noise.png");
    ASSERT_TRUE(write_image_file(source, noisy_picture(400, 300)).ok());
    for (const char* extension : {".png", ".tif", ".jpg", ".bmp"}) {
        for (const Writer& writer : {kWriters[0], kWriters[1]}) {
            SCOPED_TRACE(std::string(writer.name) + " " + extension);
            const std::string target = path_to_utf8(disk / (std::string("d_t100_Output") + extension));
            const Status written = writer.write(source, target);
            ASSERT_FALSE(written.ok());
            EXPECT_EQ(written.error(), "ファイルを書き込めません (" + target + ": " +
                                           std::string(failure_text(FailureCause::DiskFull)) + ")");
            EXPECT_TRUE(names_in(disk).empty());
        }
    }
}
#endif

}  // namespace
}  // namespace sc::testing
