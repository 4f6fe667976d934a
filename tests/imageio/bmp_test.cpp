// BMP files: the kinds other programs write, read to exact pixels; the program's own copies; damaged
// and hostile headers refused with a reason. Everything goes through the image_io interface that the
// rest of the program uses, so the dispatch by content is tested too.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/images.h"
#include "support/printers.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using sc::Rgb;
using sc::testing::put_le16;
using sc::testing::put_le32;

// ---------------------------------------------------------------------------------------------
// Files built byte by byte.

enum Compression : std::uint32_t { kRgbRows = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

// The defaults describe a 24-bit, 3 x 2, bottom-up file. build() writes these fields as they stand
// and never checks them against each other, so a case can also describe a file that contradicts
// itself, such as an index with no palette entry.
struct BmpFile {
    std::int32_t width = 3;
    std::int32_t height = 2;  // negative: rows from the top
    unsigned bits = 24;
    Compression compression = kRgbRows;
    std::uint32_t info_size = 40;      // 12 (OS/2), 40, 108 (V4) or 124 (V5)
    std::vector<std::uint32_t> masks;  // red, green, blue (and alpha for V4/V5)
    std::vector<Rgb> palette;
    std::uint32_t gap = 0;  // bytes between the headers (and palette) and the rows, counted in the offset
    Bytes rows;             // as stored
};

// The information header, masks, palette and gap are assembled first because the file header in
// front of them must state where the rows start, and that depends on their total length. For the
// default 24-bit picture the offset is 14 + 40 = 54, the rows take 2 x 12 = 24 bytes and the file
// is 78 bytes long.
Bytes build(const BmpFile& f) {
    Bytes info;
    put_le32(info, f.info_size);
    // The 12-byte header has 16-bit sides and no fields for compression, row size or palette
    // count, so compression and masks are ignored for it.
    if (f.info_size == 12) {
        put_le16(info, static_cast<std::uint32_t>(f.width));
        put_le16(info, static_cast<std::uint32_t>(f.height));
        put_le16(info, 1);
        put_le16(info, f.bits);
    } else {
        put_le32(info, static_cast<std::uint32_t>(f.width));
        // A negative height goes out in two's complement: -2 becomes 0xFFFFFFFE.
        put_le32(info, static_cast<std::uint32_t>(f.height));
        put_le16(info, 1);
        put_le16(info, f.bits);
        put_le32(info, f.compression);
        put_le32(info, static_cast<std::uint32_t>(f.rows.size()));
        put_le32(info, 2835);
        put_le32(info, 2835);
        // The count is the real number of entries, so a short palette is declared as short; it is
        // 0 for files without one.
        put_le32(info, static_cast<std::uint32_t>(f.palette.size()));
        put_le32(info, 0);
        if (f.info_size > 40) {
            // The longer headers hold the four masks inside themselves, right after the first 40
            // bytes. Masks the case does not give are written as 0.
            for (std::size_t i = 0; i < 4; ++i) put_le32(info, i < f.masks.size() ? f.masks[i] : 0);
            while (info.size() < f.info_size) info.push_back(0);  // colour space, gamma, intent, profile
        } else {
            // Here the masks add to the length in front of the rows: three of them move the offset
            // from 54 to 66.
            for (std::uint32_t mask : f.masks) put_le32(info, mask);  // bit fields follow the header
        }
    }
    // Entries are stored blue first and padded to four bytes, except after the 12-byte header,
    // where an entry is only three bytes.
    for (const Rgb& c : f.palette) {
        info.push_back(static_cast<std::uint8_t>(c.b));
        info.push_back(static_cast<std::uint8_t>(c.g));
        info.push_back(static_cast<std::uint8_t>(c.r));
        if (f.info_size != 12) info.push_back(0);
    }
    // The filler is not zero, so a reader that took it for pixels would produce visibly wrong
    // colours rather than a plausible black.
    info.insert(info.end(), f.gap, 0xA5);
    const auto offset = static_cast<std::uint32_t>(14 + info.size());
    Bytes file{'B', 'M'};
    put_le32(file, offset + static_cast<std::uint32_t>(f.rows.size()));
    put_le32(file, 0);
    put_le32(file, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), f.rows.begin(), f.rows.end());
    return file;
}

// Rows of `bits`-bit values, each row padded to four bytes; values below 8 bits packed from the
// high bit, 24-bit values as 0xRRGGBB stored blue first, wider ones little-endian.
Bytes pack(const std::vector<std::vector<std::uint32_t>>& rows, unsigned bits) {
    // Padding is counted from the start of each row, not from the start of the buffer. Three
    // 24-bit pixels take 9 bytes and are padded to 12; three 8-bit ones take 3 and are padded to
    // 4.
    Bytes out;
    for (const auto& row : rows) {
        const std::size_t start = out.size();
        if (bits < 8) {
            unsigned used = 0;
            for (std::uint32_t v : row) {
                if (used == 0) out.push_back(0);
                // The shift moves each value just below the bits already used. With 4 bits, 3, 2,
                // 1 gives 0x32, 0x10; with 1 bit, 0, 1, 1 gives 0x60. A value must fit in its
                // width, or it would spill into its neighbour.
                out.back() = static_cast<std::uint8_t>(out.back() | v << (8 - bits - used));
                used = (used + bits) % 8;
            }
        } else {
            for (std::uint32_t v : row) {
                if (bits == 8) out.push_back(static_cast<std::uint8_t>(v));
                if (bits == 16) put_le16(out, v);
                if (bits == 24) {
                    out.push_back(static_cast<std::uint8_t>(v));
                    out.push_back(static_cast<std::uint8_t>(v >> 8));
                    out.push_back(static_cast<std::uint8_t>(v >> 16));
                }
                if (bits == 32) put_le32(out, v);
            }
        }
        while ((out.size() - start) % 4) out.push_back(0);
    }
    return out;
}

// Row by row from the top, the same order as kPicture and the expected lists, so the vectors
// compare directly.
std::vector<Rgb> pixels_of(const sc::RgbImage& image) {
    std::vector<Rgb> out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) out.push_back(sc::testing::pixel(image, x, y));
    return out;
}

// The limit defaults to the program's own, so only the tests about limits need to pass one.
sc::Status decode(const Bytes& bytes, sc::RgbImage& out, std::uint64_t max_pixels = sc::kMaxPixels) {
    return sc::decode_image_bytes(bytes.data(), bytes.size(), out, max_pixels);
}

// 5 and 6 bits widened to 8 by repeating their high bits, as every reader does.
int from5(unsigned v) { return static_cast<int>(v << 3 | v >> 2); }
// For example 33 becomes 132 | 2 = 134, and the largest value, 63, becomes 252 | 3 = 255, so full
// intensity stays full.
int from6(unsigned v) { return static_cast<int>(v << 2 | v >> 4); }

// The 3 x 2 picture every readable case holds, top row first.
const Rgb kA{200, 56, 56}, kB{208, 215, 219}, kC{242, 203, 209}, kD{0, 0, 0}, kE{255, 255, 255}, kF{1, 2, 3};
// The six colours all differ, so a flipped or shifted picture cannot compare equal, and kF has
// three different channels, which shows a swapped channel order.
const std::vector<Rgb> kPicture{kA, kB, kC, kD, kE, kF};
// Red ends up in bits 16-23 and the top byte stays 0, which lets the 32-bit cases OR an alpha
// value into it. kA becomes 0xC83838.
std::uint32_t rgb24(Rgb c) { return static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b); }
// The picture's rows in file order: from the bottom unless top-down.
std::vector<std::vector<std::uint32_t>> rows_of(std::vector<std::uint32_t> values, bool top_down) {
    // The split after three values fixes the width at 3, so the input must hold at least three
    // values; the cases pass six.
    std::vector<std::uint32_t> top(values.begin(), values.begin() + 3), bottom(values.begin() + 3, values.end());
    return top_down ? std::vector{top, bottom} : std::vector{bottom, top};
}
// Keeps the picture's order, top row first; rows_of() turns it into file order later.
std::vector<std::uint32_t> as24(const std::vector<Rgb>& picture) {
    std::vector<std::uint32_t> out;
    for (const Rgb& c : picture) out.push_back(rgb24(c));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Readable kinds, each with its exact pixels.

struct ReadableCase {
    // Used as the test's name suffix, so it must be unique within its list and made of letters,
    // digits and underscores.
    const char* name;
    BmpFile file;
    std::vector<Rgb> expected;
};

// Indices are given top row first whatever the file order. They are not checked against the
// palette, which lets the refused cases ask for an entry that does not exist.
BmpFile palette_file(unsigned bits, std::vector<Rgb> palette, std::vector<std::uint32_t> indices, bool top_down) {
    BmpFile f;
    f.bits = bits;
    // The sign of the height and the order of the rows come from the same flag. If they disagreed,
    // the file would describe the picture upside down.
    f.height = top_down ? -2 : 2;
    f.palette = std::move(palette);
    f.rows = pack(rows_of(std::move(indices), top_down), bits);
    return f;
}

// Values are already packed pixels in the layout that bits and masks describe; this only orders,
// pads and wraps them. Masks matter only together with kBitFields, apart from the V4 and V5
// headers, which always have room for them.
BmpFile direct_file(unsigned bits, std::vector<std::uint32_t> values, bool top_down = false,
                    Compression compression = kRgbRows, std::vector<std::uint32_t> masks = {},
                    std::uint32_t info_size = 40) {
    BmpFile f;
    f.bits = bits;
    f.height = top_down ? -2 : 2;
    f.compression = compression;
    f.masks = std::move(masks);
    f.info_size = info_size;
    f.rows = pack(rows_of(std::move(values), top_down), bits);
    return f;
}

std::vector<ReadableCase> readable_cases() {
    std::vector<ReadableCase> cases;
    const std::vector<Rgb> four{kA, kB, kC, kE};
    // The rows pack to 0x60 for 0, 1, 1 and 0x20 for 0, 0, 1, each followed by three padding
    // bytes, with the 0x20 row first in the file.
    cases.push_back({"palette_1bit", palette_file(1, {kA, kC}, {0, 1, 1, 0, 0, 1}, false), {kA, kC, kC, kA, kA, kC}});
    // Sixteen-colour files often carry fewer entries than 16.
    cases.push_back({"palette_4bit", palette_file(4, four, {3, 2, 1, 0, 1, 3}, false), {kE, kC, kB, kA, kB, kE}});
    // Four entries instead of 256: the declared palette count has to be honoured here too.
    cases.push_back({"palette_8bit", palette_file(8, four, {0, 1, 2, 3, 3, 0}, false), {kA, kB, kC, kE, kE, kA}});
    cases.push_back(
        {"palette_8bit_top_down", palette_file(8, four, {0, 1, 2, 3, 3, 0}, true), {kA, kB, kC, kE, kE, kA}});
    {
        // x555 without bit fields: red in bits 10-14.
        const std::vector<std::uint32_t> v{31u << 10, 31u << 5, 31, 0, 0x7FFF, (16u << 10) | (8u << 5) | 1};
        // The last pixel tests the widening on values that are neither empty nor full: 16, 8, 1
        // must come out as 132, 66, 8.
        cases.push_back({"rgb555",
                         direct_file(16, v),
                         {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, kD, kE, {from5(16), from5(8), from5(1)}}});
    }
    {
        // Green 33 uses the lowest of its six bits. Read as 6 bits it gives 134, while dropping
        // that bit and widening 16 from 5 bits would give 132, so the case tells the two layouts
        // apart.
        const std::vector<std::uint32_t> v{31u << 11, 63u << 5, 31, 0, 0xFFFF, (16u << 11) | (33u << 5) | 3};
        cases.push_back({"rgb565_bit_fields",
                         direct_file(16, v, false, kBitFields, {0xF800, 0x07E0, 0x001F}),
                         {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, kD, kE, {from5(16), from6(33), from5(3)}}});
    }
    cases.push_back({"rgb24", direct_file(24, as24(kPicture)), kPicture});
    cases.push_back({"rgb24_top_down", direct_file(24, as24(kPicture), true), kPicture});
    // The rows start at 14 + 12 = 26, and the sides are read from 16-bit fields.
    cases.push_back({"rgb24_os2_header", direct_file(24, as24(kPicture), false, kRgbRows, {}, 12), kPicture});
    // The masks in this header are all 0. With plain rows they carry no meaning and must not stop
    // the file from being read.
    cases.push_back({"rgb24_v5_header", direct_file(24, as24(kPicture), false, kRgbRows, {}, 124), kPicture});
    {
        // The offset of the rows says where they start; what lies before them is not read.
        BmpFile gap = direct_file(24, as24(kPicture));
        // An odd gap puts the rows at 54 + 37 = 91, so a reader cannot rely on the offset being a
        // multiple of four.
        gap.gap = 37;
        cases.push_back({"rgb24_gap_before_rows", gap, kPicture});
        BmpFile top_down_gap = direct_file(24, as24(kPicture), true, kRgbRows, {}, 124);
        top_down_gap.gap = 4;
        cases.push_back({"rgb24_top_down_v5_gap_before_rows", top_down_gap, kPicture});
    }
    {
        // The fourth byte is unused in plain 32-bit files; most writers leave it 0.
        cases.push_back({"rgb32_unused_byte_zero", direct_file(32, as24(kPicture)), kPicture});
        // As alpha it is dropped, never blended: a transparent pixel keeps its stored colour.
        std::vector<std::uint32_t> with_alpha = as24(kPicture);
        // Even pixels get alpha 128 and odd ones 0, so both a half transparent and a fully
        // transparent pixel are covered.
        for (std::size_t i = 0; i < with_alpha.size(); ++i) with_alpha[i] |= (i % 2 ? 0u : 128u) << 24;
        cases.push_back({"rgb32_alpha_byte", direct_file(32, with_alpha), kPicture});
        // The only case with an alpha mask. The masks sit inside the 108-byte header, so the rows
        // start at 122.
        cases.push_back({"rgba32_v4_bit_fields",
                         direct_file(32, with_alpha, true, kBitFields, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 108),
                         kPicture});
    }
    {
        // Bit fields in another order: red in the low byte.
        std::vector<std::uint32_t> v;
        // kA becomes 0x3838C8, which is stored with its red byte first. Reading it in the usual
        // order would swap red and blue.
        for (const Rgb& c : kPicture) v.push_back(static_cast<std::uint32_t>(c.b << 16 | c.g << 8 | c.r));
        cases.push_back(
            {"bgr32_bit_fields", direct_file(32, v, false, kBitFields, {0xFF, 0xFF00, 0xFF0000}), kPicture});
    }
    return cases;
}

class ReadableBmp : public ::testing::TestWithParam<ReadableCase> {};

TEST_P(ReadableBmp, GivesTheStoredPixels) {
    const ReadableCase& c = GetParam();
    // The output starts with another size and orientation, so the checks below fail if decoding
    // leaves anything old behind.
    sc::RgbImage image = sc::testing::make_image(5, 5);
    image.orientation = 6;
    const sc::Status decoded = decode(build(c.file), image);
    // Stops here on failure, since comparing the pixels of a picture that was not decoded would
    // only hide the reason.
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.orientation, 1);
    EXPECT_EQ(pixels_of(image), c.expected);
}

// The case name becomes the end of the test name, as in
// Kinds/ReadableBmp.GivesTheStoredPixels/rgb24, so one kind can be run by itself.
INSTANTIATE_TEST_SUITE_P(Kinds, ReadableBmp, ::testing::ValuesIn(readable_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------------------------
// Refused kinds: no picture, a reason, no crash.

struct RefusedCase {
    const char* name;
    Bytes bytes;
};

// Overwrites four bytes in little-endian order and returns the changed copy, so calls can be
// nested to change several fields. There is no range check: at + 3 must lie inside the file.
Bytes with_u32(Bytes bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return bytes;
}
// Needed for the bit count, which is a 16-bit field; a 32-bit write there would also overwrite the
// compression that follows it.
Bytes with_u16(Bytes bytes, std::size_t at, std::uint32_t v) {
    bytes[at] = static_cast<std::uint8_t>(v);
    bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    return bytes;
}
// keep must not exceed the present size, because resize() would then append zeros instead of
// cutting.
Bytes cut(Bytes bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// Header offsets of a 40-byte information header.
constexpr std::size_t kOffsetAt = 10, kInfoSizeAt = 14, kWidthAt = 18, kHeightAt = 22, kBitsAt = 28,
                      kCompressionAt = 30;

// Cases built from the two base files change only a field or two, or cut the end off, so that the
// refusal can be traced to that damage. 0x80000000 is there as a height because a 32-bit int has
// no positive counterpart for it.
std::vector<RefusedCase> refused_cases() {
    // 78 bytes: 54 of headers and two rows of 12, of which 3 are padding. Cutting 5 bytes for
    // rows_cut therefore reaches into the last pixel and not just the padding.
    const Bytes rgb24 = build(direct_file(24, as24(kPicture)));
    // Two entries put the rows at 54 + 8 = 62. Moving the offset back to 54 leaves no room for a
    // palette, although the header still declares two colours.
    const Bytes palette8 = build(palette_file(8, {kA, kB}, {0, 1, 0, 1, 0, 1}, false));
    std::vector<RefusedCase> cases = {
        {"signature_only", {'B', 'M'}},
        {"file_header_only", cut(rgb24, 14)},
        {"info_header_cut", cut(rgb24, 30)},
        {"rows_cut", cut(rgb24, rgb24.size() - 5)},
        {"no_rows", cut(rgb24, 54)},
        {"zero_width", with_u32(rgb24, kWidthAt, 0)},
        {"zero_height", with_u32(rgb24, kHeightAt, 0)},
        {"negative_width", with_u32(rgb24, kWidthAt, static_cast<std::uint32_t>(-3))},
        {"most_negative_height", with_u32(rgb24, kHeightAt, 0x80000000u)},
        {"huge_width", with_u32(rgb24, kWidthAt, 0x7FFFFFFF)},
        {"unknown_header_size", with_u32(rgb24, kInfoSizeAt, 64)},
        {"two_bits", with_u16(rgb24, kBitsAt, 2)},
        {"zero_bits_jpeg", with_u32(with_u16(rgb24, kBitsAt, 0), kCompressionAt, 4)},
        {"bit_fields_at_24_bits", with_u32(rgb24, kCompressionAt, kBitFields)},
        {"bit_fields_without_masks", build(direct_file(32, as24(kPicture), false, kBitFields, {0, 0, 0}))},
        {"rows_past_the_end", with_u32(rgb24, kOffsetAt, 0x7FFFFF00)},
        {"rows_inside_the_headers", with_u32(rgb24, kOffsetAt, 20)},
        {"offset_beyond_int", with_u32(rgb24, kOffsetAt, 0xFFFFFFF0u)},
        {"palette_without_entries", with_u32(palette8, kOffsetAt, 54)},
        {"index_outside_palette", build(palette_file(8, {kA, kB}, {0, 1, 2, 1, 0, 1}, false))},
        {"index_outside_4bit_palette", build(palette_file(4, {kA}, {0, 0, 0, 0, 15, 0}, false))},
    };
    {
        // Run-length encoded rows: 3 pixels of index 1, end of line; 3 of index 0, end of picture.
        BmpFile rle8 = palette_file(8, {kA, kB}, {0, 0, 0, 0, 0, 0}, false);
        // The zero indices given above only fill the parameter; the rows they produced are
        // replaced by the encoded stream. That stream is well formed, so what is refused is the
        // encoding itself.
        rle8.compression = kRle8;
        rle8.rows = {3, 1, 0, 0, 3, 0, 0, 1};
        cases.push_back({"rle8", build(rle8)});
        BmpFile rle4 = palette_file(4, {kA, kB}, {0, 0, 0, 0, 0, 0}, false);
        rle4.compression = kRle4;
        // In this encoding the second byte of a run holds two 4-bit indices that alternate, so
        // 0x11 means index 1 throughout.
        rle4.rows = {3, 0x11, 0, 0, 3, 0x00, 0, 1};
        cases.push_back({"rle4", build(rle4)});
    }
    return cases;
}

class RefusedBmp : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBmp, IsUnreadableWithAReason) {
    // Starts with a real picture, so the test also proves that a refusal empties the output
    // instead of leaving the old pixels.
    sc::RgbImage image = sc::testing::make_image(2, 2);
    testing::internal::CaptureStderr();
    const sc::Status decoded = decode(GetParam().bytes, image);
    // Nothing may be printed: the reason belongs in the status. The capture is ended before the
    // first ASSERT, which could leave the function with it still open.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(decoded.ok());
    EXPECT_FALSE(decoded.error().empty());
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_TRUE(image.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedBmp, ::testing::ValuesIn(refused_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The product is 10,000,000,000 pixels, more than 32 bits can hold, so a size check done in 32-bit
// arithmetic could wrap round and let it pass.
TEST(BmpLimits, HugeClaimIsRefusedFromTheHeader) {
    // Sixty bytes claiming 100000 x 100000 pixels: refused by name, before any memory is taken.
    const Bytes claim = with_u32(with_u32(build(direct_file(24, as24(kPicture))), kWidthAt, 100000), kHeightAt, 100000);
    sc::RgbImage image;
    const sc::Status decoded = decode(claim, image);
    ASSERT_FALSE(decoded.ok());
    // The reason must state the claimed size; a bare complaint about missing rows would not
    // satisfy this.
    EXPECT_NE(decoded.error().find("100000"), std::string::npos) << decoded.error();
}

TEST(BmpLimits, PixelLimitIsTheCallers) {
    const Bytes file = build(direct_file(24, as24(kPicture)));
    sc::RgbImage image;
    // The limit is inclusive: 3 x 2 = 6 pixels pass with a limit of 6 and are refused with 5.
    EXPECT_TRUE(decode(file, image, 6).ok());
    const sc::Status refused = decode(file, image, 5);
    ASSERT_FALSE(refused.ok());
    // The message uses the multiplication sign, not the letter x, so this text must follow any
    // change of its wording.
    EXPECT_NE(refused.error().find("3 × 2"), std::string::npos) << refused.error();
    // The successful call above filled this image, so being empty now shows that the refusal
    // cleared it.
    EXPECT_TRUE(image.pixels.empty());
}

// A long strip is within the pixel limit even though one side is far above stb's usual maximum.
TEST(BmpLimits, LongStripIsRead) {
    BmpFile strip;
    strip.bits = 8;
    strip.width = 16'800'000;
    strip.height = 1;
    strip.palette = {kC};
    // The width is a multiple of four, so the row needs no padding and can be stored without
    // pack(). Each index is 0, which makes the whole strip kC.
    strip.rows = Bytes(16'800'000, 0);
    sc::RgbImage image;
    const sc::Status decoded = decode(build(strip), image);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(image.width, 16'800'000);
    // The last pixel shows that the row was read to its far end.
    EXPECT_EQ(sc::testing::pixel(image, 16'799'999, 0), kC);
}

// ---------------------------------------------------------------------------------------------
// Files on disk: found by content, probed by header, written as 24-bit copies.

class BmpFiles : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    // GoogleTest builds a new fixture object for each test, so each starts with a folder of its
    // own; the checks that list the whole folder depend on that.
    sc::testing::TempFolder folder_{"bmp"};
};

TEST_F(BmpFiles, ContentDecidesNotTheName) {
    sc::testing::write_bytes(folder_ / "really_a_bmp.png", build(direct_file(24, as24(kPicture))));
    sc::RgbImage image;
    const sc::Status decoded = sc::decode_image_file(path("really_a_bmp.png"), image);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(pixels_of(image), kPicture);
}

TEST_F(BmpFiles, ProbeReadsTheHeaderOnly) {
    // Stored top-down with height -2; the probe must still report 2.
    sc::testing::write_bytes(folder_ / "small.png", build(direct_file(24, as24(kPicture), true)));
    const Bytes claim = with_u32(with_u32(build(direct_file(24, as24(kPicture))), kWidthAt, 100000), kHeightAt, 100000);
    sc::testing::write_bytes(folder_ / "claim.bmp", claim);
    // Only the size of the information header is wrong here, which is enough to make the probe
    // fail.
    sc::testing::write_bytes(folder_ / "bad.bmp", with_u32(claim, kInfoSizeAt, 64));

    const sc::Result<sc::ImageHeader> small = sc::probe_image_file(path("small.png"));
    ASSERT_TRUE(small.ok()) << small.error();
    EXPECT_EQ(small.value().width, 3u);
    EXPECT_EQ(small.value().height, 2u);
    const sc::Result<sc::ImageHeader> huge = sc::probe_image_file(path("claim.bmp"));
    // The same claim that decoding refuses. The probe reports it without applying the pixel limit
    // or needing the rows to exist.
    ASSERT_TRUE(huge.ok()) << huge.error();
    EXPECT_EQ(huge.value().width, 100000u);
    EXPECT_EQ(huge.value().height, 100000u);
    // The size of the file itself, not one worked out from the claimed sides.
    EXPECT_EQ(huge.value().file_bytes, claim.size());
    EXPECT_FALSE(sc::probe_image_file(path("bad.bmp")).ok());
}

TEST_F(BmpFiles, CopyIs24BitAndReadsBackExactly) {
    // Widths 1 to 4 need every amount of row padding.
    for (int width = 1; width <= 4; ++width) {
        sc::RgbImage picture = sc::testing::make_image(width, 3);
        // The colours stay within 0-255 (at most 180, 200 and 12 here) and differ from pixel to
        // pixel, so mixed-up rows or columns would show.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) sc::testing::set_pixel(picture, x, y, {x * 60, y * 100, 7 + x + y});
        // Together with the checks after reading back, this shows that the copy holds the pixels
        // as stored: they are not turned, and the orientation comes back as 1.
        picture.orientation = 6;
        // The extension alternates between lower and upper case, so both must select the BMP
        // writer.
        const std::string name = "copy" + std::to_string(width) + (width % 2 ? ".bmp" : ".BMP");
        const sc::Status written = sc::write_image_file(path(name), picture);
        ASSERT_TRUE(written.ok()) << written.error();

        const Bytes bytes = sc::testing::read_bytes<Bytes>(folder_ / name);
        // Guards the fixed header positions indexed below.
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(bytes[kBitsAt] | bytes[kBitsAt + 1] << 8, 24) << name;
        EXPECT_EQ(bytes[kCompressionAt], 0) << name;
        // Rounds the row up to a multiple of four: widths 1 to 4 give 4, 8, 12 and 12 bytes, so
        // the file for width 1 has 54 + 3 x 4 = 66.
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
        EXPECT_EQ(bytes.size(), 54 + stride * 3) << name;

        sc::RgbImage back;
        const sc::Status decoded = sc::decode_image_file(path(name), back);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(back.width, width);
        EXPECT_EQ(back.height, 3);
        EXPECT_EQ(back.pixels, picture.pixels) << name;
        EXPECT_EQ(back.orientation, 1);
    }
    // The exact list also shows that writing leaves no extra file in the folder.
    EXPECT_EQ(sc::testing::names_in(folder_.path()),
              (std::vector<std::string>{"copy1.bmp", "copy2.BMP", "copy3.bmp", "copy4.BMP"}));
}

TEST_F(BmpFiles, EmptyPictureIsNotWritten) {
    sc::RgbImage empty;
    EXPECT_FALSE(sc::write_image_file(path("empty.bmp"), empty).ok());
    sc::RgbImage short_buffer = sc::testing::make_image(4, 4);
    // The sides still say 4 x 4 but the buffer is one element short, so writing it out in full
    // would read past its end.
    short_buffer.pixels.pop_back();
    EXPECT_FALSE(sc::write_image_file(path("short.bmp"), short_buffer).ok());
    // A refused write must leave nothing behind, not even an empty file.
    EXPECT_TRUE(sc::testing::names_in(folder_.path()).empty());
}

}  // namespace
