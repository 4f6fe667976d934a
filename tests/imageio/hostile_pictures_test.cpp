// Pictures that lie about their size or were damaged in the middle, and harmless oddities that every
// viewer shows: each read whole (from memory and from its file) and strip by strip, with the outcome
// and the kind of reason each must give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "imageio/image_io.h"
#include "imageio/picture_layout.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "text/failure_reasons.h"

#include <vips/vips8>

// POSIX only: the memory of the child process is capped with setrlimit, which Windows lacks.
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

namespace fs = std::filesystem;
using sc::testing::TempFolder;
using sc::testing::write_bytes;

// ---------------------------------------------------------------------------------------------
// Pictures encoded by libvips, then changed byte by byte.

enum class Sampling { S444, S420, Gray };

struct JpegKind {
    bool progressive = false;
    Sampling sampling = Sampling::S420;
    bool optimize = false;  // Huffman tables fitted to the picture: a flat picture codes in 1-bit codes
};

// A deterministic picture with detail everywhere, so that every block carries coded data.
vips::VImage busy_picture(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    std::mt19937 random(7);
    for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>(random() % 256);
    return vips::VImage::new_from_memory(pixels.data(), pixels.size(), width, height, 3, VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .copy_memory();
}

vips::VImage flat_picture(int width, int height) {
    return (vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)) + 255)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

std::string saved(const vips::VImage& picture, const char* suffix, vips::VOption* options) {
    void* buffer = nullptr;
    std::size_t size = 0;
    picture.write_to_buffer(suffix, &buffer, &size, options);
    std::string bytes(static_cast<const char*>(buffer), size);
    g_free(buffer);
    return bytes;
}

std::string jpeg_of(vips::VImage picture, const JpegKind& kind) {
    if (kind.sampling == Sampling::Gray) picture = picture.colourspace(VIPS_INTERPRETATION_B_W);
    return saved(picture, ".jpg",
                 vips::VImage::option()
                     ->set("Q", 90)
                     ->set("interlace", kind.progressive)
                     ->set("optimize_coding", kind.optimize)
                     ->set("subsample_mode",
                           kind.sampling == Sampling::S444 ? VIPS_FOREIGN_SUBSAMPLE_OFF : VIPS_FOREIGN_SUBSAMPLE_ON));
}

std::string png_of(const vips::VImage& picture, bool interlaced) {
    return saved(picture, ".png", vips::VImage::option()->set("compression", 9)->set("interlace", interlaced));
}

// Offset of the first marker `code` in a JPEG's marker sequence (std::string::npos when absent).
std::size_t find_marker(const std::string& jpeg, unsigned code, std::size_t from = 2) {
    for (std::size_t at = jpeg.find('\xff', from); at != std::string::npos && at + 1 < jpeg.size();
         at = jpeg.find('\xff', at + 1)) {
        if (static_cast<unsigned char>(jpeg[at + 1]) == code) return at;
    }
    return std::string::npos;
}

// The frame header's size replaced.
std::string jpeg_claiming(std::string jpeg, std::uint32_t width, std::uint32_t height) {
    for (unsigned sof : {0xc0u, 0xc1u, 0xc2u}) {
        const std::size_t at = find_marker(jpeg, sof);
        if (at == std::string::npos) continue;
        jpeg[at + 5] = static_cast<char>(height >> 8);
        jpeg[at + 6] = static_cast<char>(height & 255);
        jpeg[at + 7] = static_cast<char>(width >> 8);
        jpeg[at + 8] = static_cast<char>(width & 255);
        return jpeg;
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

std::string png_claiming(std::string png, std::uint32_t width, std::uint32_t height) {
    std::string ihdr = png.substr(12, 4 + 13);
    std::string sizes;
    sc::testing::put_be32(sizes, width);
    sc::testing::put_be32(sizes, height);
    ihdr.replace(4, 8, sizes);
    std::string crc;
    sc::testing::put_be32(crc, sc::testing::crc32(ihdr));
    png.replace(12, ihdr.size(), ihdr);
    png.replace(12 + ihdr.size(), 4, crc);
    return png;
}

// Where a JPEG's coded data runs: from just after its first scan header to its end marker.
std::size_t coded_start(const std::string& jpeg) {
    const std::size_t sos = find_marker(jpeg, 0xda);
    const std::size_t length = static_cast<unsigned char>(jpeg[sos + 2]) << 8 |
                               static_cast<unsigned char>(jpeg[sos + 3]);
    return sos + 2 + length;
}

std::string random_bytes_in_the_middle(std::string jpeg) {
    std::mt19937 random(11);
    const std::size_t at = coded_start(jpeg) + (jpeg.size() - coded_start(jpeg)) / 2;
    for (std::size_t i = 0; i < 64; ++i) jpeg[at + i] = static_cast<char>(random() % 256);
    return jpeg;
}

std::string end_marker_in_the_middle(std::string jpeg) {
    const std::size_t at = coded_start(jpeg) + (jpeg.size() - coded_start(jpeg)) / 2;
    jpeg.insert(at, "\xff\xd9");
    return jpeg;
}

// Zeros from a third to two thirds of the coded data: valid codes for the decoder, so that it
// finishes early without a word.
std::string zeroed_in_the_middle(std::string jpeg) {
    const std::size_t start = coded_start(jpeg);
    const std::size_t length = jpeg.size() - start;
    std::fill(jpeg.begin() + static_cast<std::ptrdiff_t>(start + length / 3),
              jpeg.begin() + static_cast<std::ptrdiff_t>(start + 2 * length / 3), '\0');
    return jpeg;
}

// A progressive file cut after its first scan and properly ended.
std::string first_scan_only(const std::string& jpeg) {
    const std::size_t second = find_marker(jpeg, 0xda, find_marker(jpeg, 0xda) + 2);
    return jpeg.substr(0, second) + "\xff\xd9";
}

// ---------------------------------------------------------------------------------------------
// The table.

// CutOff: too short for its size and without an end marker; refused as damaged, and the size alone
// keeps it from costing memory in a run.
enum class Outcome { Readable, Damaged, Implausible, NotImplausible, CutOff };

struct HostileCase {
    std::string name;
    std::string bytes;
    Outcome outcome;
    std::string reason;       // the exact reason where the test can tell it
    std::string same_pixels;  // Readable: the file whose decode it must equal (empty: none)
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name << " (" << c.bytes.size() << " bytes)"; }

std::string text(sc::FailureCause cause) { return std::string(sc::failure_text(cause)); }

std::vector<HostileCase> hostile_cases() {
    sc::init_image_library();
    std::vector<HostileCase> cases;
    const vips::VImage busy = busy_picture(256, 256);
    const vips::VImage small = busy_picture(16, 16);

    // Claims of 16000 x 14000 pixels (within both pixel limits) in files of a few hundred bytes. The
    // fewest bytes: a bit for each 8 x 8 block of every component (2000 x 1750 blocks at full size, a
    // quarter as many for each of 4:2:0's two colour components).
    struct Claim {
        const char* name;
        JpegKind kind;
        std::uint64_t blocks;
    };
    const std::uint64_t full = 2000ull * 1750;
    const Claim claims[] = {
        {"progressive_444", {true, Sampling::S444}, 3 * full},
        {"progressive_420", {true, Sampling::S420}, full + 2 * (full / 4)},
        {"progressive_gray", {true, Sampling::Gray}, full},
        {"baseline_444", {false, Sampling::S444}, 3 * full},
        {"baseline_420", {false, Sampling::S420}, full + 2 * (full / 4)},
    };
    for (const Claim& c : claims) {
        const std::string bytes = jpeg_claiming(jpeg_of(small, c.kind), 16000, 14000);
        cases.push_back({std::string("lying_jpeg_") + c.name, bytes, Outcome::Implausible,
                         sc::implausible_size_text(16000, 14000, bytes.size(), c.blocks / 8), ""});
    }
    {
        // Too short for its size and without its end marker: a file cut off (a download, a copy
        // broken off) rather than a lie, and told as such.
        std::string cut = jpeg_claiming(jpeg_of(small, {false, Sampling::S420}), 16000, 14000);
        cut.resize(cut.size() - 20);
        cases.push_back({"cut_off_before_its_end", cut, Outcome::CutOff, text(sc::FailureCause::Damaged), ""});
    }
    for (const bool interlaced : {false, true}) {
        const std::string bytes = png_claiming(png_of(small, interlaced), 16000, 14000);
        cases.push_back({interlaced ? "lying_png_interlaced" : "lying_png", bytes, Outcome::Implausible,
                         sc::implausible_size_text(16000, 14000, bytes.size(), 16000ull * 14000 * 3 / 1032), ""});
    }
    {
        // Arithmetic coding can spend less than a bit on a block: no size is implausible for it.
        std::string arithmetic = jpeg_claiming(jpeg_of(small, {true, Sampling::Gray}), 3000, 3000);
        arithmetic[find_marker(arithmetic, 0xc2) + 1] = static_cast<char>(0xca);
        cases.push_back({"arithmetic_claim_is_not_judged_by_size", arithmetic, Outcome::NotImplausible, "", ""});
    }

    // Damaged in the middle: every kind of JPEG, whichever road reads it.
    const std::string damaged = text(sc::FailureCause::Damaged);
    const JpegKind kinds[] = {
        {false, Sampling::S420}, {false, Sampling::S444}, {true, Sampling::S420}, {true, Sampling::S444}};
    for (const JpegKind& kind : kinds) {
        const std::string name = std::string(kind.progressive ? "progressive_" : "baseline_") +
                                 (kind.sampling == Sampling::S444 ? "444" : "420");
        const std::string intact = jpeg_of(busy, kind);
        cases.push_back({name + "_intact", intact, Outcome::Readable, "", ""});
        cases.push_back({name + "_random_bytes", random_bytes_in_the_middle(intact), Outcome::Damaged, damaged, ""});
        cases.push_back(
            {name + "_end_marker_inserted", end_marker_in_the_middle(intact), Outcome::Damaged, damaged, ""});
        cases.push_back({name + "_zeroed", zeroed_in_the_middle(intact), Outcome::Damaged, damaged, ""});
        if (kind.progressive)
            cases.push_back({name + "_first_scan_only", first_scan_only(intact), Outcome::Damaged, damaged, ""});
        // What viewers ignore: bytes after the end marker, a second picture after the first (as
        // cameras store their previews).
        cases.push_back({name + "_trailing_bytes", intact + std::string("\0\0garbage\xff\xff\x01", 12),
                         Outcome::Readable, "", intact});
        cases.push_back(
            {name + "_second_picture_after_the_end", intact + jpeg_of(small, kind), Outcome::Readable, "", intact});
    }

    {
        // Oddities that the decoder warns of and every viewer shows: a JFIF 2.01 header, an Adobe
        // colour transform it does not know (it assumes YCbCr, as stored), scan parameters that a
        // sequential file has no use for.
        const std::string intact = jpeg_of(busy, {false, Sampling::S420});
        const std::string jfif{"\xff\xe0\x00\x10JFIF\x00\x02\x01\x00\x00\x01\x00\x01\x00\x00", 18};
        const std::string adobe{
            "\xff\xee\x00\x0e"
            "Adobe\x00\x64\x00\x00\x00\x00\x03",
            16};
        cases.push_back(
            {"jfif_version_2", intact.substr(0, 2) + jfif + intact.substr(2), Outcome::Readable, "", intact});
        cases.push_back(
            {"unknown_adobe_transform", intact.substr(0, 2) + adobe + intact.substr(2), Outcome::Readable, "", intact});
        std::string scan_parameters = intact;
        scan_parameters[coded_start(intact) - 1] = '\x01';  // Ah = 0, Al = 1
        cases.push_back({"sequential_scan_with_approximation_bits", scan_parameters, Outcome::Readable, "", intact});
        // Lenient, such a file still fails when the decoder stops short of its coded data.
        cases.push_back({"jfif_version_2_zeroed", zeroed_in_the_middle(intact.substr(0, 2) + jfif + intact.substr(2)),
                         Outcome::Damaged, damaged, ""});
    }

    // Genuine pictures that compress as far as their formats allow are never refused by the size rule.
    const vips::VImage flat = flat_picture(2000, 1500);
    cases.push_back({"flat_png", png_of(flat, false), Outcome::Readable, "", ""});
    cases.push_back({"flat_png_interlaced", png_of(flat, true), Outcome::Readable, "", ""});
    cases.push_back(
        {"flat_jpeg_progressive_optimized", jpeg_of(flat, {true, Sampling::S444, true}), Outcome::Readable, "", ""});
    cases.push_back(
        {"flat_jpeg_baseline_optimized_gray", jpeg_of(flat, {false, Sampling::Gray, true}), Outcome::Readable, "", ""});
    return cases;
}

// The outcome of one read: pixels or a reason.
struct Read {
    sc::Status status;
    std::vector<std::uint8_t> pixels;
};

Read read_whole_from_memory(const std::string& bytes) {
    sc::RgbImage image;
    Read r{sc::decode_image_bytes(bytes.data(), bytes.size(), image), {}};
    r.pixels = image.pixels;
    return r;
}

Read read_whole_file(const fs::path& file) {
    sc::RgbImage image;
    Read r{sc::decode_image_file(file.string(), image), {}};
    r.pixels = image.pixels;
    return r;
}

Read read_in_strips(const fs::path& file) {
    sc::StripReader reader;
    Read r{reader.open(file.string()), {}};
    if (!r.status) return r;
    for (int y = 0; y < reader.height(); y += 16) {
        const int rows = std::min(16, reader.height() - y);
        const std::uint8_t* pixels = nullptr;
        std::size_t stride = 0;
        r.status = reader.read(y, rows, pixels, stride);
        if (!r.status) return r;
        for (int i = 0; i < rows; ++i) {
            const std::uint8_t* row = pixels + static_cast<std::size_t>(i) * stride;
            r.pixels.insert(r.pixels.end(), row, row + static_cast<std::size_t>(reader.width()) * 3);
        }
    }
    return r;
}

class HostilePicture : public ::testing::TestWithParam<HostileCase> {
protected:
    TempFolder folder_{"hostile-pictures"};
};

TEST_P(HostilePicture, EveryRoadGivesItsOutcome) {
    const HostileCase& c = GetParam();
    const fs::path file = folder_ / "picture";
    write_bytes(file, c.bytes);
    const std::string implausible = text(sc::FailureCause::ImplausibleSize);
    const std::pair<const char*, std::function<Read()>> roads[] = {
        {"whole, from memory", [&] { return read_whole_from_memory(c.bytes); }},
        {"whole, from the file", [&] { return read_whole_file(file); }},
        {"strips", [&] { return read_in_strips(file); }},
    };
    std::vector<std::uint8_t> first_pixels;
    for (const auto& [road, read] : roads) {
        SCOPED_TRACE(road);
        const Read r = read();
        switch (c.outcome) {
            case Outcome::Readable:
                ASSERT_TRUE(r.status.ok()) << r.status.error();
                if (first_pixels.empty()) first_pixels = r.pixels;
                EXPECT_EQ(r.pixels, first_pixels) << "the roads differ";
                break;
            case Outcome::Damaged:
            case Outcome::Implausible:
            case Outcome::CutOff:
                ASSERT_FALSE(r.status.ok());
                EXPECT_EQ(r.status.error(), c.reason);
                break;
            case Outcome::NotImplausible:
                if (!r.status) {
                    EXPECT_EQ(r.status.error().rfind(implausible, 0), std::string::npos) << r.status.error();
                }
                break;
        }
    }
    if (!c.same_pixels.empty()) {
        EXPECT_EQ(first_pixels, read_whole_from_memory(c.same_pixels).pixels);
    }

    // The run's plan reads the same refusal from the header, so that the claim costs no memory.
    const sc::Result<sc::ImageHeader> header = sc::probe_image_file(file.string());
    if (c.outcome != Outcome::NotImplausible) {
        ASSERT_TRUE(header.ok()) << header.error();
        EXPECT_EQ(header.value().size_implausible, c.outcome == Outcome::Implausible || c.outcome == Outcome::CutOff);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostilePicture, ::testing::ValuesIn(hostile_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

// ---------------------------------------------------------------------------------------------
// What the decoder keeps of the whole picture, by sampling, from frame headers built byte by byte.

struct FrameCase {
    const char* name;
    unsigned frame;                  // 0xc0 baseline, 0xc2 progressive, 0xca arithmetic progressive
    std::vector<unsigned> sampling;  // h << 4 | v per component
    std::uint64_t held;
    std::uint64_t least;
};

std::string frame_only(unsigned frame, std::uint32_t width, std::uint32_t height,
                       const std::vector<unsigned>& sampling) {
    std::string bytes = "\xff\xd8";
    bytes += '\xff';
    bytes += static_cast<char>(frame);
    sc::testing::put_be16(bytes, static_cast<std::uint32_t>(8 + 3 * sampling.size()));
    bytes += '\x08';
    sc::testing::put_be16(bytes, height);
    sc::testing::put_be16(bytes, width);
    bytes += static_cast<char>(sampling.size());
    for (std::size_t i = 0; i < sampling.size(); ++i) {
        bytes += static_cast<char>(i + 1);
        bytes += static_cast<char>(sampling[i]);
        bytes += '\0';
    }
    return bytes + "\xff\xd9";
}

TEST(PictureLayout, JpegHeldBytesAndLeastSizeFollowTheSampling) {
    // 100 x 60 pixels: 13 x 8 blocks at full size; 4:2:0 and 4:2:2 units round the luma blocks up
    // to 14 x 8, their colour components have 7 x 4 (4:2:0) or 7 x 8 (4:2:2) blocks.
    const FrameCase cases[] = {
        {"progressive 4:4:4", 0xc2, {0x11, 0x11, 0x11}, 3 * 13 * 8 * 128, 3 * 13 * 8 / 8},
        {"progressive 4:2:2", 0xc2, {0x21, 0x11, 0x11}, (14 * 8 + 2 * 7 * 8) * 128, (13 * 8 + 2 * 7 * 8) / 8},
        {"progressive 4:2:0", 0xc2, {0x22, 0x11, 0x11}, (14 * 8 + 2 * 7 * 4) * 128, (13 * 8 + 2 * 7 * 4) / 8},
        {"progressive grey", 0xc2, {0x11}, 13 * 8 * 128, 13 * 8 / 8},
        {"baseline 4:2:0", 0xc0, {0x22, 0x11, 0x11}, 0, (13 * 8 + 2 * 7 * 4) / 8},
        {"arithmetic progressive", 0xca, {0x11}, 13 * 8 * 128, 0},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = frame_only(c.frame, 100, 60, c.sampling);
        const sc::PictureLayout layout = sc::read_picture_layout(sc::MemoryBytes(bytes.data(), bytes.size()), true);
        EXPECT_EQ(layout.kind, sc::PictureLayout::Kind::Jpeg);
        EXPECT_EQ(layout.width, 100u);
        EXPECT_EQ(layout.height, 60u);
        EXPECT_EQ(layout.held_bytes, c.held);
        EXPECT_EQ(layout.least_file_bytes, c.least);
    }
}

TEST(PictureLayout, ProbeGivesWhatTheDecoderKeeps) {
    sc::init_image_library();
    TempFolder folder("picture-layout");
    const vips::VImage picture = busy_picture(64, 48);
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t held;
    };
    const Case cases[] = {
        {"baseline", jpeg_of(picture, {false, Sampling::S444}), 0},
        {"progressive 4:4:4", jpeg_of(picture, {true, Sampling::S444}), 64 * 48 * 3 * 2},
        {"progressive 4:2:0", jpeg_of(picture, {true, Sampling::S420}), 64 * 48 * 2 + 2 * 32 * 24 * 2},
        {"png", png_of(picture, false), 0},
        {"interlaced png", png_of(picture, true), 64 * 48 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(folder / "picture", c.bytes);
        const sc::Result<sc::ImageHeader> header = sc::probe_image_file((folder / "picture").string());
        ASSERT_TRUE(header.ok()) << header.error();
        EXPECT_EQ(header.value().held_bytes, c.held);
    }
}

// ---------------------------------------------------------------------------------------------
// Memory: a lying header must cost what its file costs, whichever road reads it.

#ifndef _WIN32
// POSIX only: the child's address space is capped with setrlimit. The claims would take from 1.3 GB
// (16000 x 14000, progressive 4:4:4) to over 5 GB (30000 x 30000) in the decoder; the child has 1 GiB in
// all, and every read must be refused by its size (the claim or, whole, the pixel limit), not fail
// for want of memory.
void read_lying_pictures_within_a_gigabyte(const std::string& folder) {
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 1ull << 30;
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(100);
    sc::init_image_library();
    const vips::VImage small = busy_picture(16, 16);
    const std::string implausible(sc::failure_text(sc::FailureCause::ImplausibleSize));
    const std::string too_large(sc::failure_text(sc::FailureCause::TooLarge));
    int failures = 0;
    for (const auto& [width, height] : {std::pair{16000u, 14000u}, std::pair{30000u, 30000u}}) {
        const std::string files[] = {jpeg_claiming(jpeg_of(small, {true, Sampling::S444}), width, height),
                                     jpeg_claiming(jpeg_of(small, {false, Sampling::S420}), width, height),
                                     png_claiming(png_of(small, true), width, height)};
        for (const std::string& bytes : files) {
            const std::string path = folder + "/lying";
            write_bytes(path, bytes);
            sc::RgbImage image;
            const sc::Status whole = sc::decode_image_file(path, image);
            sc::StripReader reader;
            const sc::Status strips = reader.open(path);
            for (const sc::Status* s : {&whole, &strips}) {
                const bool refused_by_size = !s->ok() && (s->error().rfind(implausible, 0) == 0 ||
                                                          (s == &whole && s->error().rfind(too_large, 0) == 0));
                if (!refused_by_size) ++failures;
            }
        }
    }
    std::exit(failures);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SC_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SC_SANITIZED_BUILD 1
#endif

TEST(HostilePictureDeathTest, LyingHeadersAreRefusedWithinAGigabyte) {
#ifdef SC_SANITIZED_BUILD
    // A sanitizer maps terabytes of shadow memory at the start: no address-space limit leaves it room.
    GTEST_SKIP() << "address-space limit under a sanitizer";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder folder("lying-memory");
    EXPECT_EXIT(read_lying_pictures_within_a_gigabyte(folder.path().string()), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
