/*
 * Checks that picture reading and writing agree on pixels, orientation and refusals. Byte builders
 * make PNG, TIFF, GIF and CMYK JPEG data in memory, which `decode` hands to the reader, so those
 * expected pixels don't depend on the program's own encoders. The file tests go the other way: a
 * known chart is written, then read back by the program and, for orientation, also by libvips or a
 * small BMP header reader. Lossy results are compared only inside the chart's flat cells. Tests
 * for refused input check the returned reason together with what is left behind, be it a cleared
 * picture, an untouched target file or a folder without extra names.
 */
#include "imageio/image_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_replace.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/images.h"
#include "support/temp_folder.h"
#include "text/text_rules.h"

#include <vips/vips8>

// POSIX only: mkfifo for a pipe named like a picture.
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using sc::testing::append_png_chunk;
using sc::testing::kGray;
using sc::testing::kPink;
using sc::testing::kRed;
using sc::testing::kWhite;
using sc::testing::make_image;
using sc::testing::names_in;
using sc::testing::pixel;
using sc::testing::put_be16;
using sc::testing::put_be32;
using sc::testing::put_le16;
using sc::testing::put_le32;
using sc::testing::read_bytes;
using sc::testing::set_pixel;
using sc::testing::TempFolder;
using sc::testing::write_bytes;
using sc::testing::zlib_stored;

// ---------------------------------------------------------------------------------------------
// Small files built byte by byte, so that each fixture says exactly what it stores and does not
// depend on the encoder under test.

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
// Stops at the first zero byte, so text with zeros inside can't go through here; the two zeros
// after "Exif" are appended separately for that reason.
void append(Bytes& b, const char* text) {
    while (*text) b.push_back(static_cast<std::uint8_t>(*text++));
}

// The values are the colour type codes of the PNG format and go unchanged into the header, so they
// must not be renumbered.
enum PngColour { kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6 };

// `samples`: the rows without filter bytes, big-endian for 16-bit depth.
Bytes make_png(std::uint32_t w, std::uint32_t h, int depth, PngColour colour, const Bytes& samples,
               const Bytes& plte = {}, const Bytes& trns = {}) {
    // The fixed eight-byte PNG signature. The header chunk must follow it directly.
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put_be32(ihdr, w);
    put_be32(ihdr, h);
    // The three zeros select deflate, the standard filter set and no interlacing. The plain
    // top-to-bottom row layout below depends on the last one.
    ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colour), 0, 0, 0});
    append_png_chunk(png, "IHDR", ihdr);
    // PNG wants the palette before the transparency table and both before the pixel data, so these
    // two lines can't swap places or move down.
    if (!plte.empty()) append_png_chunk(png, "PLTE", plte);
    if (!trns.empty()) append_png_chunk(png, "tRNS", trns);
    Bytes raw;
    // The row length comes from the sample count, not from width, depth and colour, which lets a
    // fixture claim a size that its data doesn't have. Two 16-bit RGB pixels in one row give 12
    // bytes. The test for zero height avoids a division by zero.
    const std::size_t row = h ? samples.size() / h : 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        // Filter type 0 in front of the row means that its bytes are stored as they are. With
        // empty `samples` a row consists of this byte alone.
        raw.push_back(0);
        raw.insert(raw.end(), samples.begin() + y * row, samples.begin() + (y + 1) * row);
    }
    append_png_chunk(png, "IDAT", zlib_stored(raw));
    append_png_chunk(png, "IEND", Bytes{});
    return png;
}

// One page for `make_tiff`, which writes the fields without cross-checking them: `pixels` must
// hold width x height x samples_per_pixel bytes, for example 18 for a 3 x 2 RGB page.
struct TiffPage {
    std::uint32_t width;
    std::uint32_t height;
    unsigned samples_per_pixel;
    unsigned photometric;  // 1 grey, 2 RGB, 5 CMYK
    Bytes pixels;          // interleaved, 8 bits per sample
};

// Overwrites four bytes in place, lowest byte first. The buffer must already reach `at + 4`, which
// is why `make_tiff` first writes a zero there and fills in the offset later.
void patch32le(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Little-endian, uncompressed, one strip per page, pages chained in order.
Bytes make_tiff(const std::vector<TiffPage>& pages) {
    Bytes t;
    append(t, "II");
    put_le16(t, 42);
    // Position of the link still waiting for the next directory's offset. It starts at 4, in the
    // file header, and moves to the end of each directory as that is written.
    std::size_t next_ifd_field = t.size();
    put_le32(t, 0);
    for (const TiffPage& page : pages) {
        // For a first page of 3 x 2 RGB the bit depths start at 8 and take 6 bytes, the pixels
        // start at 14 and take 18, and the directory lands at 32.
        const auto bits_offset = static_cast<std::uint32_t>(t.size());
        for (unsigned s = 0; s < page.samples_per_pixel; ++s) put_le16(t, 8);
        const auto data_offset = static_cast<std::uint32_t>(t.size());
        append(t, page.pixels);
        // TIFF directories must begin at an even offset, so an odd amount of pixel data gets one
        // padding byte. The stored byte count still comes from `page.pixels` and leaves the
        // padding out.
        if (t.size() % 2) t.push_back(0);
        // TIFF keeps a value inside the entry when it fits in four bytes and stores an offset
        // otherwise. One or two 16-bit depths fit, two being packed as 0x00080008; three or four
        // need 6 or 8 bytes and are reached through `bits_offset`.
        const std::uint32_t bits_value = page.samples_per_pixel == 1   ? 8u
                                         : page.samples_per_pixel == 2 ? (8u | 8u << 16)
                                                                       : bits_offset;
        // Each row is tag, type, count and value, with type 3 for 16-bit and 4 for 32-bit numbers.
        // TIFF requires ascending tags, so a new entry must go in at its sorted place.
        const std::array<std::array<std::uint32_t, 4>, 10> entries = {{
            {256, 4, 1, page.width},
            {257, 4, 1, page.height},
            {258, 3, page.samples_per_pixel, bits_value},
            {259, 3, 1, 1},
            {262, 3, 1, page.photometric},
            {273, 4, 1, data_offset},
            {277, 3, 1, page.samples_per_pixel},
            {278, 4, 1, page.height},
            {279, 4, 1, static_cast<std::uint32_t>(page.pixels.size())},
            {284, 3, 1, 1},
        }};
        // Only now is the directory's position known, so the link left by the header or the
        // previous page is filled in here, before `next_ifd_field` moves on.
        patch32le(t, next_ifd_field, static_cast<std::uint32_t>(t.size()));
        put_le16(t, static_cast<unsigned>(entries.size()));
        for (const auto& e : entries) {
            put_le16(t, e[0]);
            put_le16(t, e[1]);
            put_le32(t, e[2]);
            // A 16-bit value can be written as 32 bits here because little-endian order puts its
            // two bytes first in the field, where TIFF expects them.
            put_le32(t, e[3]);
        }
        // The zero ends the page chain. It stays for the last page and is overwritten by the next
        // one otherwise.
        next_ifd_field = t.size();
        put_le32(t, 0);
    }
    return t;
}

// GIF with a four-colour global palette and full-size frames of palette indices. The LZW stream
// sends a clear code before every index, so the code width never grows and no compression is
// needed.
Bytes make_gif(unsigned w, unsigned h, const std::array<std::array<std::uint8_t, 3>, 4>& palette,
               const std::vector<Bytes>& frames) {
    Bytes g;
    append(g, "GIF89a");
    put_le16(g, w);
    put_le16(g, h);
    // In 0xF1 the top bit announces a global palette and the low three bits, 001, give its size as
    // 2^(1+1) = 4 entries, so this byte must change if the palette's length does.
    g.insert(g.end(), {0xF1, 0, 0});
    for (const auto& c : palette) g.insert(g.end(), c.begin(), c.end());
    for (const Bytes& frame : frames) {
        g.insert(g.end(), {0x21, 0xF9, 0x04, 0x00, 10, 0, 0, 0});  // 0.1 s per frame
        g.push_back(0x2C);
        put_le16(g, 0);
        put_le16(g, 0);
        put_le16(g, w);
        put_le16(g, h);
        g.push_back(0);
        g.push_back(2);  // minimum code size: clear = 4, end = 5, codes of 3 bits
        Bytes lzw;
        std::uint32_t acc = 0;
        int nbits = 0;
        // Packs 3-bit codes with the lowest bits first, as GIF requires. Codes 4, 0, 4 build up
        // 0x104 in nine bits: the byte 0x04 goes out and one bit with value 1 waits in `acc`.
        const auto emit = [&](unsigned code) {
            acc |= code << nbits;
            nbits += 3;
            while (nbits >= 8) {
                lzw.push_back(static_cast<std::uint8_t>(acc));
                acc >>= 8;
                nbits -= 8;
            }
        };
        // Indices must be 0 to 3, because 4 and 5 are the clear and end codes. The frame must also
        // hold w x h of them, which isn't checked here.
        for (std::uint8_t index : frame) {
            emit(4);
            emit(index);
        }
        emit(5);
        // Writes the remaining one to seven bits, filled up with zeros. Without it the end code
        // could be lost.
        if (nbits > 0) lzw.push_back(static_cast<std::uint8_t>(acc));
        // GIF data travels in blocks whose length is a single byte, hence at most 255 bytes at a
        // time; 600 bytes become 255, 255 and 90. The zero length pushed after the loop closes the
        // frame's data.
        for (std::size_t pos = 0; pos < lzw.size(); pos += 255) {
            const std::size_t n = std::min<std::size_t>(255, lzw.size() - pos);
            g.push_back(static_cast<std::uint8_t>(n));
            g.insert(g.end(), lzw.begin() + pos, lzw.begin() + pos + n);
        }
        g.push_back(0);
    }
    g.push_back(0x3B);
    return g;
}

// Baseline JPEG, 4 components (CMYK as Photoshop stores it: inverted, with an Adobe marker),
// made of 8 x 8 blocks of one colour each, so that only DC coefficients are needed and every
// block decodes exactly. `inks`: per block, left to right, the C, M, Y, K ink amounts.
Bytes make_cmyk_jpeg(const std::vector<std::array<std::uint8_t, 4>>& inks) {
    // Each entry of `inks` is one 8 x 8 block in a single row, so four entries give a 32 x 8
    // picture and no partial blocks arise.
    const unsigned w = static_cast<unsigned>(8 * inks.size()), h = 8;
    Bytes j{0xFF, 0xD8};
    // The segment length counts its own two bytes: 2 + 5 for "Adobe" + 7 more = 14. The same rule
    // gives the other lengths written in this function.
    j.insert(j.end(), {0xFF, 0xEE, 0x00, 0x0E});
    append(j, "Adobe");
    j.insert(j.end(), {0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00});  // transform 0: no colour transform
    j.insert(j.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
    // With quantisers of 1 the coefficients are coded unscaled, which keeps the DC arithmetic
    // below exact.
    j.insert(j.end(), 64, 1);  // every quantiser 1
    j.insert(j.end(), {0xFF, 0xC0, 0x00, 20, 8});
    put_be16(j, h);
    put_be16(j, w);
    j.push_back(4);
    // Sampling 0x11 for all four components means one block of each per 8 x 8 area, in component
    // order. The coding loop over `c` relies on that sequence.
    for (std::uint8_t id = 1; id <= 4; ++id) j.insert(j.end(), {id, 0x11, 0});
    // DC table: categories 0..11, all with 4-bit codes (0000, 0001, ...).
    j.insert(j.end(), {0xFF, 0xC4, 0x00, 31, 0x00});
    // JPEG lists how many codes there are of each length and assigns them in counting order.
    // Twelve codes of length 4 therefore give category s the code s, and the category can be
    // written directly as its own code.
    for (int len = 1; len <= 16; ++len) j.push_back(len == 4 ? 12 : 0);
    for (std::uint8_t s = 0; s < 12; ++s) j.push_back(s);
    // AC table: only the end-of-block symbol, coded "0".
    j.insert(j.end(), {0xFF, 0xC4, 0x00, 20, 0x10});
    for (int len = 1; len <= 16; ++len) j.push_back(len == 1 ? 1 : 0);
    j.push_back(0x00);
    j.insert(j.end(), {0xFF, 0xDA, 0x00, 14, 4});
    for (std::uint8_t id = 1; id <= 4; ++id) j.insert(j.end(), {id, 0x00});
    j.insert(j.end(), {0, 63, 0});

    std::uint32_t acc = 0;
    int nbits = 0;
    // Writes the low `count` bits, highest first, as JPEG requires; GIF's packing runs the other
    // way.
    const auto put_bits = [&](std::uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc = (acc << 1) | ((bits >> i) & 1u);
            if (++nbits == 8) {
                j.push_back(static_cast<std::uint8_t>(acc));
                // In coded JPEG data 0xFF introduces a marker, so a data byte of that value must
                // be followed by a zero or the decoder would take the next byte for a marker code.
                if ((acc & 0xFF) == 0xFF) j.push_back(0);
                acc = 0;
                nbits = 0;
            }
        }
    };
    // DC values are coded as differences from the previous block of the same component, so there
    // is one predictor per component, starting from zero.
    std::array<int, 4> previous_dc{};
    for (const auto& block : inks) {
        for (int c = 0; c < 4; ++c) {
            const int stored = 255 - block[c];
            // A flat 8 x 8 block has a DC coefficient of 8 times its level after 128 is
            // subtracted. It runs from -1024 to 1016, so differences reach at most 2040 in size
            // and categories 0 to 11 suffice.
            const int dc = 8 * (stored - 128);
            const int diff = dc - previous_dc[c];
            previous_dc[c] = dc;
            // The category is the number of bits in the difference's magnitude: 0 for no change,
            // 10 for 1016, 11 for 2040.
            int category = 0;
            while ((std::abs(diff) >> category) != 0) ++category;
            put_bits(static_cast<std::uint32_t>(category), 4);
            if (category > 0) {
                // Negative differences are stored with an offset so that their top bit is 0. Going
                // from ink 0 to ink 255 changes the DC from 1016 to -1024: the difference is
                // -2040, the category 11 and the value -2040 + 2047 = 7.
                const int value = diff > 0 ? diff : diff + (1 << category) - 1;
                put_bits(static_cast<std::uint32_t>(value), category);
            }
            put_bits(0, 1);  // end of block
        }
    }
    // Fills the last byte with one bits, as JPEG asks. Between one and seven are needed, and 0x7F
    // holds exactly seven. Going through `put_bits` also keeps the zero after a final 0xFF.
    if (nbits > 0) put_bits(0x7F, 8 - nbits);
    j.insert(j.end(), {0xFF, 0xD9});
    return j;
}

// An Exif block whose only entry is the orientation tag, placed right after the JPEG's start marker.
Bytes with_exif_orientation(const Bytes& jpeg, unsigned orientation) {
    // The length 34 covers its own 2 bytes, 6 for "Exif" and two zeros, 8 for the TIFF header, 2
    // for the entry count, 12 for the entry and 4 for the closing link. Adding an entry means
    // raising it by 12.
    Bytes app1{0xFF, 0xE1, 0x00, 34};
    append(app1, "Exif");
    app1.insert(app1.end(), {0, 0});
    append(app1, "II");
    put_le16(app1, 42);
    put_le32(app1, 8);
    put_le16(app1, 1);
    put_le16(app1, 0x0112);
    put_le16(app1, 3);
    put_le32(app1, 1);
    put_le32(app1, orientation);
    put_le32(app1, 0);
    // The input must begin with the two-byte start marker. The remaining segments follow
    // unchanged, so the coded pixels stay the same.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    append(out, app1);
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// ---------------------------------------------------------------------------------------------

// 32 x 16: four 8-pixel-wide bands in the three target colours and white, the top half as they
// are and the bottom half darker, so that rows and columns can both be told apart.
sc::RgbImage test_chart() {
    sc::RgbImage img = make_image(32, 16);
    const std::array<sc::Rgb, 4> bands{kRed, kGray, kPink, kWhite};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // The index stays within the four bands only because the chart is 32 pixels wide; a
            // wider chart needs more bands.
            const sc::Rgb c = bands[x / 8];
            set_pixel(img, x, y, y >= 8 ? sc::Rgb{c.r / 2, c.g / 2, c.b / 2} : c);
        }
    return img;
}

// Largest channel difference over the pixels at least `margin` away from any band edge (lossy
// codecs blur the edges).
int max_chart_error(const sc::RgbImage& got, const sc::RgbImage& want, int margin) {
    // `got` is read at the coordinates of `want`, so it must be at least as large. A margin of 4
    // or more would skip the whole picture and return 0, a match that proves nothing.
    int worst = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            // Distance to the nearer edge of the 8 x 8 cell: columns 0 to 7 give 0, 1, 2, 3, 3, 2,
            // 1, 0. A margin of 2 keeps columns and rows 2 to 5, the middle 4 x 4 pixels.
            const int dx = std::min(x % 8, 7 - x % 8), dy = std::min(y % 8, 7 - y % 8);
            if (dx < margin || dy < margin) continue;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(got.at(x, y)[c]) - int(want.at(x, y)[c])));
        }
    return worst;
}

// `u8string` yields UTF-8 on every platform, whereas `string` follows the system's narrow encoding
// on Windows and could lose the Japanese names used below.
std::string utf8(const fs::path& path) {
    const std::u8string s = path.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// Counterpart of `utf8`. The `char8_t` string tells the path constructor that the bytes are UTF-8;
// a plain `std::string` would be read in the system's narrow encoding.
fs::path from_utf8(const std::string& s) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

// A fresh folder per test, removed afterwards.
class ImageIoTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return utf8(dir_ / from_utf8(name)); }

    // Must stay declared above `dir_`: members are initialised in order of declaration, and `dir_`
    // takes its value from this folder.
    TempFolder folder_{"image-io"};
    fs::path dir_ = folder_.path();
};

// Copies the error text whatever the outcome, so a caller can print it in an assertion.
// `max_pixels` is the largest accepted count, not the first refused one.
bool decode(const Bytes& bytes, sc::RgbImage& out, std::string* error = nullptr,
            std::uint64_t max_pixels = sc::kMaxPixels) {
    const sc::Status decoded = sc::decode_image_bytes(bytes.data(), bytes.size(), out, max_pixels);
    if (error) *error = decoded.error();
    return decoded.ok();
}

// ---------------------------------------------------------------------------------------------
// Formats written by the program itself and read back.

struct FormatCase {
    const char* extension;
    std::vector<std::uint8_t> magic;  // the file's first bytes
    // Zero except for WebP, whose name comes after the four letters "RIFF" and a four-byte size.
    int magic_offset;
    int tolerance;  // 0: exact
};

class WrittenFormat : public ImageIoTest, public ::testing::WithParamInterface<FormatCase> {};

// Looks at the file in two independent ways: its first bytes show which format was written, and
// decoding shows that the pixels survived. A wrong format that the reader also understands would
// pass the second check alone.
TEST_P(WrittenFormat, WritesTheFormatItsExtensionNamesAndReadsBack) {
    const FormatCase& fc = GetParam();
    const sc::RgbImage chart = test_chart();
    const std::string file = path(std::string("chart") + fc.extension);
    const sc::Status written = sc::write_image_file(file, chart);
    ASSERT_TRUE(written.ok()) << written.error();

    const Bytes bytes = read_bytes<Bytes>(from_utf8(file));
    // Keeps the comparison below from reading past the end of a file that is too short.
    ASSERT_GE(bytes.size(), fc.magic.size() + fc.magic_offset);
    EXPECT_TRUE(std::equal(fc.magic.begin(), fc.magic.end(), bytes.begin() + fc.magic_offset))
        << "not the format of " << fc.extension;
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{std::string("chart") + fc.extension});

    sc::RgbImage back;
    const sc::Status decoded = sc::decode_image_file(file, back);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    ASSERT_EQ(back.width, 32);
    ASSERT_EQ(back.height, 16);
    if (fc.tolerance == 0) {
        EXPECT_EQ(back.pixels, chart.pixels);
    } else {
        EXPECT_LE(max_chart_error(back, chart, 2), fc.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Extensions, WrittenFormat,
    testing::Values(FormatCase{".png", {0x89, 'P', 'N', 'G'}, 0, 0}, FormatCase{".PNG", {0x89, 'P', 'N', 'G'}, 0, 0},
                    FormatCase{".jpg", {0xFF, 0xD8, 0xFF}, 0, 12}, FormatCase{".Jpeg", {0xFF, 0xD8, 0xFF}, 0, 12},
                    FormatCase{".tif", {'I', 'I', 42, 0}, 0, 0}, FormatCase{".TIFF", {'I', 'I', 42, 0}, 0, 0},
                    FormatCase{".bmp", {'B', 'M'}, 0, 0}, FormatCase{".gif", {'G', 'I', 'F', '8'}, 0, 4},
                    FormatCase{".webp", {'W', 'E', 'B', 'P'}, 8, 16}),
    [](const testing::TestParamInfo<FormatCase>& param_info) {
        std::string name;
        // The loop starts after the dot because GoogleTest allows only letters, digits and
        // underscores in test names. The index keeps names distinct even if an extension is listed
        // twice.
        for (const char* p = param_info.param.extension + 1; *p; ++p) name += *p;
        return name + "_" + std::to_string(param_info.index);
    });

// ---------------------------------------------------------------------------------------------
// Pixel layouts other than 8-bit RGB.

TEST(DecodeImage, GreyPngGivesEqualChannels) {
    sc::RgbImage img;
    ASSERT_TRUE(decode(make_png(3, 1, 8, kGrey, {0, 128, 255}), img));
    EXPECT_EQ(img.pixels, (Bytes{0, 0, 0, 128, 128, 128, 255, 255, 255}));
}

TEST(DecodeImage, GreyAlphaPngDropsAlphaWithoutBlending) {
    sc::RgbImage img;
    // The first pixel has alpha 0 and the second 128, so blending with any background other than
    // the pixel's own grey would change 90 or 200.
    ASSERT_TRUE(decode(make_png(2, 1, 8, kGreyAlpha, {90, 0, 200, 128}), img));
    EXPECT_EQ(img.pixels, (Bytes{90, 90, 90, 200, 200, 200}));
}

TEST(DecodeImage, SixteenBitPngsKeepTheirHighByte) {
    sc::RgbImage img;
    // Samples of the form v * 257, where every 16 -> 8 bit rule agrees on v.
    ASSERT_TRUE(decode(
        make_png(2, 1, 16, kRgb, {0xFF, 0xFF, 0x38, 0x38, 0x00, 0x00, 0xC8, 0xC8, 0x80, 0x80, 0x01, 0x01}), img));
    EXPECT_EQ(img.pixels, (Bytes{255, 0x38, 0, 0xC8, 0x80, 1}));
    ASSERT_TRUE(decode(make_png(2, 1, 16, kGrey, {0xD0, 0xD0, 0x12, 0x12}), img));
    EXPECT_EQ(img.pixels, (Bytes{0xD0, 0xD0, 0xD0, 0x12, 0x12, 0x12}));
}

TEST(DecodeImage, PalettePngIsExpandedAndTransparentEntriesKeepTheirColour) {
    sc::RgbImage img;
    const Bytes plte{200, 56, 56, 242, 203, 209, 10, 20, 250};
    const Bytes trns{255, 128, 0};  // the third entry is fully transparent
    // The transparency table runs parallel to the palette: index 2 has alpha 0 and index 1 has
    // 128, yet both must come out with their plain palette colours.
    ASSERT_TRUE(decode(make_png(4, 1, 8, kPalette, {0, 1, 2, 1}, plte, trns), img));
    EXPECT_EQ(img.pixels, (Bytes{200, 56, 56, 242, 203, 209, 10, 20, 250, 242, 203, 209}));
}

TEST(DecodeImage, FullyTransparentRgbaPixelKeepsItsStoredColour) {
    sc::RgbImage img;
    ASSERT_TRUE(decode(make_png(2, 1, 8, kRgba, {10, 200, 30, 0, 242, 203, 209, 255}), img));
    EXPECT_EQ(img.pixels, (Bytes{10, 200, 30, 242, 203, 209}));
}

TEST(DecodeImage, CmykJpegGivesPlausibleRgb) {
    sc::RgbImage img;
    // No ink, full magenta + yellow, full cyan, full black.
    ASSERT_TRUE(decode(make_cmyk_jpeg({{0, 0, 0, 0}, {0, 255, 255, 0}, {255, 0, 0, 0}, {0, 0, 0, 255}}), img));
    ASSERT_EQ(img.width, 32);
    ASSERT_EQ(img.height, 8);
    // Columns 3, 11, 19 and 27 lie inside the first to fourth block, one sample for each ink
    // mixture.
    const sc::Rgb paper = pixel(img, 3, 3), red = pixel(img, 11, 3), cyan = pixel(img, 19, 3),
                  black = pixel(img, 27, 3);
    // Bounds instead of exact values, since turning inks into RGB depends on the conversion used.
    // They still catch inverted inks, which would make the bare paper dark.
    EXPECT_GT(std::min({paper.r, paper.g, paper.b}), 225);
    EXPECT_GT(red.r, 180);
    EXPECT_LT(std::max(red.g, red.b), 90);
    EXPECT_LT(cyan.r, 90);
    EXPECT_GT(std::min(cyan.g, cyan.b), 120);
    EXPECT_LT(std::max({black.r, black.g, black.b}), 80);
}

TEST(DecodeImage, CmykTiffGivesPlausibleRgb) {
    sc::RgbImage img;
    // TIFF stores ink amounts directly, so 0 is bare paper here, while the JPEG fixture stores 255
    // minus the ink. Both must end in the same colours.
    ASSERT_TRUE(decode(make_tiff({{2, 1, 4, 5, {0, 0, 0, 0, 0, 255, 255, 0}}}), img));
    EXPECT_GT(std::min({img.pixels[0], img.pixels[1], img.pixels[2]}), 225);
    EXPECT_GT(img.pixels[3], 180);
    EXPECT_LT(std::max(img.pixels[4], img.pixels[5]), 90);
}

TEST(DecodeImage, MultiPageTiffGivesTheFirstPage) {
    sc::RgbImage img;
    // The pages differ in size as well as in colour, so reading the second one, or joining both,
    // shows up in the dimensions too.
    ASSERT_TRUE(decode(make_tiff({{3, 2, 3, 2, Bytes(18, 0)}, {2, 2, 3, 2, Bytes(12, 255)}}), img));
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 2);
    EXPECT_EQ(img.pixels, Bytes(18, 0));

    Bytes rgb;
    for (int i = 0; i < 6; ++i) rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i * 40), 7, 9});
    // Here the pages have equal sizes but different sample counts, RGB and then grey, so the extra
    // page must not affect how the first one is read.
    ASSERT_TRUE(decode(make_tiff({{3, 2, 3, 2, rgb}, {3, 2, 1, 1, Bytes(6, 99)}}), img));
    EXPECT_EQ(img.pixels, rgb);
}

TEST(DecodeImage, AnimatedGifGivesTheFirstFrame) {
    const std::array<std::array<std::uint8_t, 3>, 4> palette{
        {{200, 56, 56}, {208, 215, 219}, {242, 203, 209}, {0, 0, 0}}};
    sc::RgbImage img;
    // The second frame is black throughout, a colour absent from the first, so any trace of it
    // would be visible in the result.
    ASSERT_TRUE(decode(make_gif(3, 2, palette, {{0, 1, 2, 2, 1, 0}, {3, 3, 3, 3, 3, 3}}), img));
    ASSERT_EQ(img.width, 3);
    ASSERT_EQ(img.height, 2);
    EXPECT_EQ(img.pixels,
              (Bytes{200, 56, 56, 208, 215, 219, 242, 203, 209, 242, 203, 209, 208, 215, 219, 200, 56, 56}));
}

TEST_F(ImageIoTest, OrientationTagIsNotApplied) {
    sc::RgbImage chart = test_chart();
    const sc::Status written = sc::write_image_file(path("plain.jpg"), chart);
    ASSERT_TRUE(written.ok()) << written.error();
    // Orientation 6 asks for a quarter turn. Applying it would give 16 x 32, so the size checks
    // below detect a rotation before any pixel is compared.
    const Bytes rotated = with_exif_orientation(read_bytes<Bytes>(from_utf8(path("plain.jpg"))), 6);

    sc::RgbImage img;
    std::string error;
    ASSERT_TRUE(decode(rotated, img, &error)) << error;
    EXPECT_EQ(img.width, 32);
    EXPECT_EQ(img.height, 16);
    EXPECT_LE(max_chart_error(img, chart, 2), 12);
    EXPECT_EQ(img.orientation, 6);  // kept for the annotated copy only
}

// What libvips itself reads from a written file: its size as stored and its orientation field, 0
// when it has none. BMP files, which the program keeps away from libvips, have their size read from
// the header and no place for an orientation.
struct StoredPicture {
    int width = 0;
    int height = 0;
    int orientation = 0;
};

// Gives the orientation tests a reading that doesn't pass through the program's own decoder, so a
// value lost in writing can't be hidden by how it is read.
StoredPicture stored_picture(const std::string& file) {
    const Bytes bytes = read_bytes<Bytes>(from_utf8(file));
    // The height field occupies bytes 22 to 25, so 26 bytes are the least that can be read here.
    if (bytes.size() >= 26 && bytes[0] == 'B' && bytes[1] == 'M') {
        const auto le32 = [&bytes](std::size_t at) {
            return static_cast<std::int32_t>(
                static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24));
        };
        // A BMP with its rows stored from top to bottom has a negative height, hence the absolute
        // value.
        return {le32(18), std::abs(le32(22)), 0};
    }
    sc::init_image_library();
    // libvips takes a trailing "[...]" in this name as load options, so files passed to this
    // helper must not have brackets at the end.
    const vips::VImage picture = vips::VImage::new_from_file(file.c_str());
    StoredPicture stored{picture.width(), picture.height(), 0};
    // The type is tested first because `get_int` throws when the field is missing; a picture
    // without it then keeps the 0.
    if (picture.get_typeof(VIPS_META_ORIENTATION) == G_TYPE_INT) {
        stored.orientation = picture.get_int(VIPS_META_ORIENTATION);
    }
    return stored;
}

TEST_F(ImageIoTest, AnnotatedCopyCarriesTheOriginalsOrientation) {
    const sc::RgbImage chart = test_chart();
    ASSERT_TRUE(sc::write_image_file(path("plain.jpg"), chart).ok());
    const Bytes plain = read_bytes<Bytes>(from_utf8(path("plain.jpg")));
    write_bytes(from_utf8(path("rotated.jpg")), with_exif_orientation(plain, 6));

    sc::RgbImage img;
    const sc::Status decoded = sc::decode_image_file(path("rotated.jpg"), img);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    ASSERT_EQ(img.orientation, 6);
    const sc::Status written = sc::write_image_file(path("rotated_Output.jpg"), img);
    ASSERT_TRUE(written.ok()) << written.error();

    const StoredPicture stored = stored_picture(path("rotated_Output.jpg"));
    EXPECT_EQ(stored.orientation, 6);
    EXPECT_EQ(stored.width, 32);  // the pixels as stored, not turned
    EXPECT_EQ(stored.height, 16);
    sc::RgbImage back;
    ASSERT_TRUE(sc::decode_image_file(path("rotated_Output.jpg"), back).ok());
    ASSERT_EQ(back.width, 32);
    // The tolerance is 16 rather than 12 because these pixels went through lossy JPEG coding
    // twice.
    EXPECT_LE(max_chart_error(back, chart, 2), 16);
}

TEST_F(ImageIoTest, CopyOfAPictureWithoutOrientationHasNone) {
    ASSERT_TRUE(sc::write_image_file(path("plain.jpg"), test_chart()).ok());
    sc::RgbImage img;
    ASSERT_TRUE(sc::decode_image_file(path("plain.jpg"), img).ok());
    EXPECT_EQ(img.orientation, 1);
    ASSERT_TRUE(sc::write_image_file(path("plain_Output.jpg"), img).ok());
    const int orientation = stored_picture(path("plain_Output.jpg")).orientation;
    // A missing field and the value 1 both mean that nothing is to be turned, so either is
    // accepted.
    EXPECT_TRUE(orientation == 0 || orientation == 1) << orientation;
}

TEST_F(ImageIoTest, FailedDecodeLeavesNoOrientation) {
    sc::RgbImage img;
    // The stale value is set again before the second call too, so both the memory path and the
    // file path must reset it to 1 themselves.
    img.orientation = 6;
    EXPECT_FALSE(decode(Bytes{1, 2, 3}, img));
    EXPECT_EQ(img.orientation, 1);
    img.orientation = 6;
    EXPECT_FALSE(sc::decode_image_file(path("missing.jpg"), img).ok());
    EXPECT_EQ(img.orientation, 1);
}

// Every format that has a place for the orientation keeps each of its values through a write and
// a read; the others are written as before, their pixels exact.
struct OrientedCase {
    const char* extension;
    bool holds_orientation;
    int tolerance;  // 0: exact
};

class OrientedFormat : public ImageIoTest, public ::testing::WithParamInterface<OrientedCase> {};

TEST_P(OrientedFormat, KeepsTheOrientationAndThePixelsAsStored) {
    const OrientedCase& oc = GetParam();
    // The Exif orientation runs from 1 to 8, which makes this loop cover its whole range.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        sc::RgbImage chart = test_chart();
        chart.orientation = orientation;
        const std::string file = path("chart" + std::to_string(orientation) + oc.extension);
        const sc::Status written = sc::write_image_file(file, chart);
        ASSERT_TRUE(written.ok()) << written.error();

        const StoredPicture stored = stored_picture(file);
        EXPECT_EQ(stored.width, 32);
        EXPECT_EQ(stored.height, 16);
        // For orientation 1 the writer is free to leave the field out, so only the other seven
        // values must be found in the file.
        if (oc.holds_orientation && orientation != 1) {
            EXPECT_EQ(stored.orientation, orientation);
        } else {
            EXPECT_TRUE(stored.orientation == 0 || stored.orientation == 1) << stored.orientation;
        }

        sc::RgbImage back;
        ASSERT_TRUE(sc::decode_image_file(file, back).ok());
        EXPECT_EQ(back.orientation, oc.holds_orientation ? orientation : 1);
        ASSERT_EQ(back.width, 32);
        ASSERT_EQ(back.height, 16);
        if (oc.tolerance == 0) {
            EXPECT_EQ(back.pixels, test_chart().pixels);
        } else {
            EXPECT_LE(max_chart_error(back, test_chart(), 2), oc.tolerance);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Extensions, OrientedFormat,
                         testing::Values(OrientedCase{".jpg", true, 12}, OrientedCase{".png", true, 0},
                                         OrientedCase{".tif", true, 0}, OrientedCase{".webp", true, 16},
                                         OrientedCase{".bmp", false, 0}, OrientedCase{".gif", false, 4}),
                         [](const testing::TestParamInfo<OrientedCase>& param_info) {
                             return std::string(param_info.param.extension + 1);
                         });

TEST(DecodeImage, ReusesTheCallersBuffer) {
    sc::RgbImage img;
    ASSERT_TRUE(decode(make_png(4, 4, 8, kGrey, Bytes(16, 50)), img));
    // The first picture needs 4 x 4 x 3 = 48 bytes and the second 18, which fit in the existing
    // capacity. Equal addresses therefore show that no new buffer was taken; a larger second
    // picture would prove nothing.
    const std::uint8_t* buffer = img.pixels.data();
    ASSERT_TRUE(decode(make_png(2, 3, 8, kGrey, Bytes(6, 70)), img));
    EXPECT_EQ(img.pixels.data(), buffer);
    EXPECT_EQ(img.pixels, Bytes(18, 70));
}

TEST(DecodeImage, PixelLimitIsCheckedBeforeDecoding) {
    const Bytes png = make_png(16, 16, 8, kGrey, Bytes(256, 1));
    sc::RgbImage img;
    std::string error;
    // 16 x 16 is exactly 256 pixels: a limit of 256 accepts it and 255 refuses it, so the limit is
    // inclusive.
    EXPECT_TRUE(decode(png, img, &error, 256)) << error;
    EXPECT_FALSE(decode(png, img, &error, 255));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(img.width, 0);
    EXPECT_TRUE(img.pixels.empty());
}

TEST(DecodeImage, HugeHeaderIsRefusedWithoutDecoding) {
    // A few hundred bytes claiming 100000 x 100000 pixels: refused on the header alone.
    const Bytes png = make_png(100000, 100000, 8, kGrey, {});
    sc::RgbImage img;
    std::string error;
    EXPECT_FALSE(decode(png, img, &error));
    // The reason must quote the claimed size, which tells this refusal apart from one for damaged
    // data.
    EXPECT_NE(error.find("100000"), std::string::npos) << error;
    EXPECT_TRUE(img.pixels.empty());
}

TEST(DecodeImage, ParallelDecodingGivesTheSameResults) {
    const Bytes good = make_png(64, 64, 8, kGrey, Bytes(64 * 64, 77));
    Bytes bad_crc = good;
    // The last 12 bytes are the end chunk, before them come 4 bytes of chunk checksum and 4 of
    // zlib checksum. Going back another 12 from there lands in the pixel data.
    bad_crc[bad_crc.size() - 12 - 20] ^= 0x55;  // a pixel byte inside IDAT, its checksum left as it was
    // Shared by the four threads, so it has to be atomic. It is compared only after all of them
    // have been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread reuses one picture for good and damaged input in turn, so a refusal must
            // leave it fit for the next successful decode.
            sc::RgbImage img;
            for (int i = 0; i < 25; ++i) {
                if (!decode(good, img) || img.pixels != Bytes(64 * 64 * 3, 77)) ++wrong;
                if (decode(bad_crc, img)) ++wrong;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
}

// ---------------------------------------------------------------------------------------------
// Damaged and missing files: refused, with a reason, and nothing on the terminal.

Bytes written(const sc::RgbImage& img, const std::string& ext) {
    // The folder lasts only for this call, so the bytes are read before it goes. A failed write
    // returns an empty buffer, which callers must check for.
    const TempFolder folder("image-io-fixture");
    const fs::path file = folder / ("fixture" + ext);
    if (!sc::write_image_file(utf8(file), img).ok()) return {};
    return read_bytes<Bytes>(file);
}

Bytes cut(Bytes bytes, double keep) {
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * keep));
    return bytes;
}

TEST(DecodeImage, DamagedFilesAreRefusedSilently) {
    sc::RgbImage big = make_image(64, 64, kPink);
    // Multiplication binds tighter than `^`. The operands reach at most 252 and 189, so the result
    // stays below 256 and the cast loses nothing.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) big.at(x, y)[0] = static_cast<std::uint8_t>(x * 4 ^ y * 3);
    const Bytes png = written(big, ".png"), jpg = written(big, ".jpg"), tif = written(big, ".tif"),
                gif = written(big, ".gif"), webp = written(big, ".webp"), bmp = written(big, ".bmp");
    for (const Bytes* b : {&png, &jpg, &tif, &gif, &webp, &bmp}) ASSERT_FALSE(b->empty());

    Bytes bad_crc = make_png(8, 8, 8, kRgb, Bytes(8 * 8 * 3, 120));
    // The signature and header chunk take 33 bytes and the next chunk's length and type 8, so its
    // data starts at 41 and byte 60 lies within it. The checksum no longer matches.
    bad_crc[60] ^= 0x01;
    Bytes text;
    append(text, "This is not an image, only a note saved with a .png name.\n");

    // In "header only", 33 is the 8-byte signature plus the 25-byte header chunk, so no pixel data
    // is kept.
    std::vector<std::pair<std::string, Bytes>> cases = {
        {"text", text},
        {"png cut", cut(png, 0.6)},
        {"png bad crc", bad_crc},
        {"jpeg cut", cut(jpg, 0.6)},
        {"tiff cut", cut(tif, 0.6)},
        {"gif cut", cut(gif, 0.6)},
        {"webp cut", cut(webp, 0.6)},
        {"header only", cut(png, 33.0 / static_cast<double>(png.size()))},
        {"bmp cut", cut(bmp, 0.6)},
    };
    testing::internal::CaptureStderr();
    // Failures are collected and asserted after the capture ends: a fatal assertion in between
    // would leave the test with standard error still redirected.
    std::vector<std::string> accepted, without_reason;
    for (const auto& [name, bytes] : cases) {
        // Starts as a real 2 x 2 picture, so a refusal that forgets to clear its output is
        // noticed.
        sc::RgbImage img = make_image(2, 2, kRed);
        std::string error;
        if (decode(bytes, img, &error)) accepted.push_back(name);
        if (error.empty()) without_reason.push_back(name);
        if (img.width != 0 || img.height != 0 || !img.pixels.empty()) accepted.push_back(name + " (left a picture)");
    }
    sc::RgbImage img;
    const sc::Status empty = sc::decode_image_bytes(nullptr, 0, img);
    EXPECT_FALSE(empty.ok());
    EXPECT_FALSE(empty.error().empty());
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(accepted.empty()) << testing::PrintToString(accepted);
    EXPECT_TRUE(without_reason.empty()) << testing::PrintToString(without_reason);
    EXPECT_EQ(printed, "");
}

TEST_F(ImageIoTest, MissingEmptyAndFolderPathsAreRefused) {
    write_bytes(dir_ / "empty.png", "");
    fs::create_directories(dir_ / "folder.png");
    std::vector<std::string> names{"missing.png", "empty.png", "folder.png"};
#ifndef _WIN32
    // POSIX only: FIFOs. Nobody ever writes into this pipe: opening it for reading would wait forever.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);
    names.push_back("pipe.png");
#endif
    testing::internal::CaptureStderr();
    for (const std::string& name : names) {
        sc::RgbImage img = make_image(1, 1, kRed);
        const sc::Status decoded = sc::decode_image_file(path(name), img);
        EXPECT_FALSE(decoded.ok()) << name;
        EXPECT_FALSE(decoded.error().empty()) << name;
        EXPECT_TRUE(img.pixels.empty()) << name;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ImageIoTest, NamesAreTakenLiterally) {
    // libvips would read "[...]" at the end of a file name as load options.
    const Bytes png = make_png(2, 1, 8, kRgb, {1, 2, 3, 4, 5, 6});
    // The first name has no picture extension at all, so it also shows that reading goes by the
    // content and not by the name.
    for (const std::string name : {"scan[page=1]", "写真 2024 [最終].png", "  spaced name .png"}) {
        fs::create_directories(dir_ / from_utf8("サブ フォルダ"));
        const std::string file = path("サブ フォルダ/" + name);
        write_bytes(from_utf8(file), png);
        sc::RgbImage img;
        const sc::Status decoded = sc::decode_image_file(file, img);
        ASSERT_TRUE(decoded.ok()) << name << ": " << decoded.error();
        EXPECT_EQ(img.pixels, (Bytes{1, 2, 3, 4, 5, 6})) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Writing.

TEST_F(ImageIoTest, WritesIntoFoldersWithJapaneseNames) {
    fs::create_directories(dir_ / from_utf8("出力 フォルダ"));
    const std::string file = path("出力 フォルダ/結果 [1]_Output.png");
    const sc::Status written = sc::write_image_file(file, make_image(3, 2, kGray));
    ASSERT_TRUE(written.ok()) << written.error();
    sc::RgbImage back;
    const sc::Status decoded = sc::decode_image_file(file, back);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(back.pixels, make_image(3, 2, kGray).pixels);
}

TEST_F(ImageIoTest, UnknownOrMissingExtensionFailsWithAReason) {
    // The extension runs from the last dot to the end, and names with nothing but dots before it
    // have none. Bracketed text after the dot belongs to it, so ".PNG[compression=1]" is refused
    // as unknown instead of being taken for options.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"picture.xyz", "未対応の拡張子です: .xyz"},
        {"picture.PNG[compression=1]", "未対応の拡張子です: .PNG[compression=1]"},
        {"README", "拡張子がありません"},
        {".png", "拡張子がありません"},
        {"..png", "拡張子がありません"},
        {"trailing.", "未対応の拡張子です: ."},
    };
    for (const auto& c : cases) {
        const sc::Status written = sc::write_image_file(path(c.name), make_image(2, 2, kRed));
        EXPECT_FALSE(written.ok()) << c.name;
        EXPECT_EQ(written.error(), c.expected) << c.name;
    }
    EXPECT_TRUE(names_in(dir_).empty());
}

TEST_F(ImageIoTest, MissingFolderFailsAndLeavesNothing) {
    const std::string file = path("no such folder/out.png");
    const sc::Status written = sc::write_image_file(file, make_image(2, 2, kRed));
    EXPECT_FALSE(written.ok());
    EXPECT_NE(written.error().find("out.png"), std::string::npos) << written.error();
    // The writer must report the missing folder, not create it.
    EXPECT_FALSE(fs::exists(dir_ / "no such folder"));
    EXPECT_TRUE(names_in(dir_).empty());
}

TEST_F(ImageIoTest, ExistingFileIsReplacedAndNoTemporaryFileRemains) {
    const std::string file = path("out.tif");
    const sc::Status first = sc::write_image_file(file, make_image(4, 4, kRed));
    ASSERT_TRUE(first.ok()) << first.error();
    // A different size and colour, so that the check below can't be satisfied by the first
    // picture.
    const sc::Status second = sc::write_image_file(file, make_image(2, 3, kPink));
    ASSERT_TRUE(second.ok()) << second.error();
    sc::RgbImage back;
    const sc::Status decoded = sc::decode_image_file(file, back);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(back.width, 2);
    EXPECT_EQ(back.pixels, make_image(2, 3, kPink).pixels);
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"out.tif"});
}

TEST_F(ImageIoTest, FailedWriteLeavesTheExistingFileAlone) {
    const std::string file = path("keep.png");
    write_bytes(from_utf8(file), {1, 2, 3});
    // A default picture has no pixels to encode, which forces the failure. The three bytes already
    // there must survive, and no second name may appear beside them.
    const sc::Status written = sc::write_image_file(file, sc::RgbImage{});
    EXPECT_FALSE(written.ok());
    EXPECT_FALSE(written.error().empty());
    EXPECT_EQ(read_bytes<Bytes>(from_utf8(file)), (Bytes{1, 2, 3}));
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"keep.png"});
}

TEST(ExtensionOfName, FollowsTheOutputNameRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.png", ".png"}, {"a.b.JPG", ".JPG"}, {"README", ""},     {".png", ""},
        {"..png", ""},     {"a.", "."},         {"x..tif", ".tif"}, {"", ""},
    };
    for (const auto& [name, ext] : cases) EXPECT_EQ(sc::extension_of_name(name), ext) << name;
}

TEST_F(ImageIoTest, AtomicWriteReplacesContent) {
    const std::string file = path("square_results.csv");
    const sc::Status old_written = sc::replace_file_utf8(file, "old\n");
    ASSERT_TRUE(old_written.ok()) << old_written.error();
    const sc::Status new_written = sc::replace_file_utf8(file, "new content\n");
    ASSERT_TRUE(new_written.ok()) << new_written.error();
    const Bytes content = read_bytes<Bytes>(from_utf8(file));
    EXPECT_EQ(std::string(content.begin(), content.end()), "new content\n");
    // Empty content is a valid write that gives a file of zero length, not an error.
    const sc::Status empty_written = sc::replace_file_utf8(path("empty.csv"), "");
    ASSERT_TRUE(empty_written.ok()) << empty_written.error();
    EXPECT_EQ(fs::file_size(dir_ / "empty.csv"), 0u);
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"empty.csv", "square_results.csv"}));
}

TEST_F(ImageIoTest, AtomicWriteRemovesItsTemporaryFileWhenTheRenameFails) {
    // The final name is taken by a folder: the data can be written but not put in place.
    fs::create_directories(dir_ / "taken.csv" / "inside");
    // A file can't be renamed over a folder, so the failure comes at the last step, after the data
    // has been written. The listing below then shows whether the temporary file was removed.
    const sc::Status written = sc::replace_file_utf8(path("taken.csv"), "data");
    EXPECT_FALSE(written.ok());
    EXPECT_NE(written.error().find("taken.csv"), std::string::npos) << written.error();
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"taken.csv"});
    EXPECT_TRUE(fs::is_directory(dir_ / "taken.csv" / "inside"));
}

}  // namespace
