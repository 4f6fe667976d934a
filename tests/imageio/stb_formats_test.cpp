// Binary PNM, TGA and PSD files, written byte by byte here from a small picture, decode to that
// picture, through memory and from a file, and their header tells its size; files cut short, above
// the pixel limit, or of the kinds no reader takes (ICO, PBM and the text forms of PNM) are refused
// with a reason that says so.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "pixels/types.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/images.h"
#include "support/param_names.h"
#include "support/printers.h"
#include "support/temp_folder.h"
#include "text/failure_reasons.h"

namespace fs = std::filesystem;

namespace {

using sc::Rgb;
using sc::RgbImage;
using sc::testing::put_be16;
using sc::testing::put_be32;
using sc::testing::put_le16;

// 5 x 3, every pixel different, the target colours among them.
RgbImage colour_picture() {
    RgbImage image = sc::testing::make_image(5, 3);
    const Rgb colours[15] = {sc::testing::kRed, sc::testing::kGray, sc::testing::kPink, {0, 0, 0},   {1, 2, 3},
                             {250, 128, 7},     {10, 200, 30},      {255, 255, 0},      {0, 0, 255}, {90, 90, 91},
                             {17, 34, 51},      {128, 128, 128},    {255, 255, 255},    {3, 250, 9}, {77, 0, 160}};
    for (int i = 0; i < 15; ++i) sc::testing::set_pixel(image, i % 5, i / 5, colours[i]);
    return image;
}

// The same size in shades of grey: red = green = blue.
RgbImage grey_picture() {
    RgbImage image = sc::testing::make_image(5, 3);
    for (int i = 0; i < 15; ++i) {
        const int v = (i * 37 + 3) % 256;
        sc::testing::set_pixel(image, i % 5, i / 5, {v, v, v});
    }
    return image;
}

Rgb at(const RgbImage& image, int x, int y) { return sc::testing::pixel(image, x, y); }

std::string pnm(const std::string& magic, const RgbImage& image, unsigned max_value,
                const std::function<void(std::string&, Rgb)>& put) {
    std::string file = magic + "\n# written by hand\n" + std::to_string(image.width) + " " +
                       std::to_string(image.height) + "\n" + std::to_string(max_value) + "\n";
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) put(file, at(image, x, y));
    return file;
}

std::string ppm8(const RgbImage& image) {
    return pnm("P6", image, 255, [](std::string& out, Rgb c) {
        out += static_cast<char>(c.r);
        out += static_cast<char>(c.g);
        out += static_cast<char>(c.b);
    });
}

std::string pgm8(const RgbImage& grey) {
    return pnm("P5", grey, 255, [](std::string& out, Rgb c) { out += static_cast<char>(c.r); });
}

// Samples 0..15 of a picture whose values are multiples of 17: each is value / 17.
std::string ppm_max15(const RgbImage& image) {
    return pnm("P6", image, 15, [](std::string& out, Rgb c) {
        for (int v : {c.r, c.g, c.b}) out += static_cast<char>(v / 17);
    });
}

// 16-bit samples (big-endian), each the 8-bit value times 257.
std::string pgm16(const RgbImage& grey) {
    return pnm("P5", grey, 65535,
               [](std::string& out, Rgb c) { put_be16(out, static_cast<std::uint32_t>(c.r) * 257); });
}

// A picture whose channels are multiples of 17, for the PNM whose largest sample is 15.
RgbImage seventeens_picture() {
    RgbImage image = sc::testing::make_image(5, 3);
    for (int i = 0; i < 15; ++i) sc::testing::set_pixel(image, i % 5, i / 5, {17 * (i % 16), 17 * (15 - i), 17 * 7});
    return image;
}

enum class TgaKind { Plain, RunLength, Grey, Palette };

// TGA: rows from the bottom unless `top_down`; pixels blue, green, red. A palette file has one entry
// per pixel, in file order.
std::string tga(const RgbImage& image, TgaKind kind, bool top_down) {
    std::vector<Rgb> order;
    for (int row = 0; row < image.height; ++row) {
        const int y = top_down ? row : image.height - 1 - row;
        for (int x = 0; x < image.width; ++x) order.push_back(at(image, x, y));
    }
    const bool palette = kind == TgaKind::Palette;
    const auto put_bgr = [](std::string& out, Rgb c) {
        out += static_cast<char>(c.b);
        out += static_cast<char>(c.g);
        out += static_cast<char>(c.r);
    };
    std::string file;
    file += '\0';                                // no identification
    file += static_cast<char>(palette ? 1 : 0);  // colour map
    const char types[] = {2, 10, 3, 1};          // by TgaKind
    file += types[static_cast<int>(kind)];
    put_le16(file, 0);
    put_le16(file, palette ? static_cast<std::uint32_t>(order.size()) : 0);
    file += static_cast<char>(palette ? 24 : 0);
    put_le16(file, 0);
    put_le16(file, 0);
    put_le16(file, static_cast<std::uint32_t>(image.width));
    put_le16(file, static_cast<std::uint32_t>(image.height));
    file += static_cast<char>(kind == TgaKind::Grey || palette ? 8 : 24);
    file += static_cast<char>(top_down ? 0x20 : 0);
    if (palette)
        for (const Rgb& c : order) put_bgr(file, c);
    const auto put_pixel = [&](std::size_t i) {
        if (palette)
            file += static_cast<char>(i);
        else if (kind == TgaKind::Grey)
            file += static_cast<char>(order[i].r);
        else
            put_bgr(file, order[i]);
    };
    for (std::size_t i = 0; i < order.size();) {
        if (kind != TgaKind::RunLength) {
            put_pixel(i++);
            continue;
        }
        // Runs of equal pixels as one repeated pixel, the others as literal packets of one.
        std::size_t run = 1;
        while (i + run < order.size() && run < 128 && order[i + run] == order[i]) ++run;
        file += static_cast<char>(run > 1 ? 0x80 | (run - 1) : 0);
        put_pixel(i);
        i += run;
    }
    return file;
}

// PSD: header, three empty sections, the compression and the channels' planes (red, green, blue,
// then an alpha of `alpha` everywhere when it is not negative), plainly or run-length encoded
// (PackBits).
std::string psd(const RgbImage& image, bool compressed, int alpha) {
    const unsigned channels = alpha >= 0 ? 4 : 3;
    std::string file = "8BPS";
    put_be16(file, 1);
    file += std::string(6, '\0');
    put_be16(file, channels);
    put_be32(file, static_cast<std::uint32_t>(image.height));
    put_be32(file, static_cast<std::uint32_t>(image.width));
    put_be16(file, 8);
    put_be16(file, 3);  // RGB
    for (int section = 0; section < 3; ++section) put_be32(file, 0);
    put_be16(file, compressed ? 1 : 0);
    const auto sample = [&](unsigned channel, int x, int y) -> char {
        const Rgb c = at(image, x, y);
        return static_cast<char>(channel == 0 ? c.r : channel == 1 ? c.g : channel == 2 ? c.b : alpha);
    };
    if (!compressed) {
        for (unsigned ch = 0; ch < channels; ++ch)
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) file += sample(ch, x, y);
        return file;
    }
    // Each row one packet: the colours literally (a header byte, then the samples), the alpha as one
    // repeated byte.
    for (unsigned ch = 0; ch < channels; ++ch)
        for (int y = 0; y < image.height; ++y)
            put_be16(file, ch == 3 ? 2 : 1 + static_cast<std::uint32_t>(image.width));
    for (unsigned ch = 0; ch < channels; ++ch)
        for (int y = 0; y < image.height; ++y) {
            if (ch == 3) {
                file += static_cast<char>(1 - image.width);
                file += static_cast<char>(alpha);
                continue;
            }
            file += static_cast<char>(image.width - 1);
            for (int x = 0; x < image.width; ++x) file += sample(ch, x, y);
        }
    return file;
}

struct FormatCase {
    std::string name;
    std::string file;  // the name it is written under
    std::function<std::string()> bytes;
    std::function<RgbImage()> picture;  // what it decodes to
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

void expect_same_picture(const RgbImage& got, const RgbImage& expected) {
    ASSERT_EQ(got.width, expected.width);
    ASSERT_EQ(got.height, expected.height);
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            EXPECT_EQ(at(got, x, y), at(expected, x, y)) << "at (" << x << ", " << y << ")";
}

class StbFormat : public ::testing::TestWithParam<FormatCase> {
protected:
    sc::testing::TempFolder folder_{"stb-formats"};
};

TEST_P(StbFormat, DecodesToThePictureItWasWrittenFrom) {
    const FormatCase& c = GetParam();
    const std::string bytes = c.bytes();
    const RgbImage expected = c.picture();

    RgbImage from_memory;
    const sc::Status decoded = sc::decode_image_bytes(bytes.data(), bytes.size(), from_memory);
    ASSERT_TRUE(decoded) << decoded.error();
    expect_same_picture(from_memory, expected);

    const fs::path file = folder_ / c.file;
    sc::testing::write_bytes(file, bytes);
    RgbImage from_file;
    ASSERT_TRUE(sc::decode_image_file(file.string(), from_file));
    expect_same_picture(from_file, expected);

    const sc::Result<sc::ImageHeader> header = sc::probe_image_file(file.string());
    ASSERT_TRUE(header) << header.error();
    EXPECT_EQ(header.value().width, static_cast<std::uint64_t>(expected.width));
    EXPECT_EQ(header.value().height, static_cast<std::uint64_t>(expected.height));
    EXPECT_FALSE(header.value().size_implausible);
    EXPECT_FALSE(sc::reads_in_strips(header.value().format));
}

// Cut anywhere after the header, the file is too short for its picture: refused before decoding.
TEST_P(StbFormat, CutShortIsRefusedForItsSize) {
    const FormatCase& c = GetParam();
    const std::string whole = c.bytes();
    const std::string cut = whole.substr(0, whole.size() - 4);
    const RgbImage expected = c.picture();
    RgbImage out = sc::testing::make_image(2, 2);
    const sc::Status decoded = sc::decode_image_bytes(cut.data(), cut.size(), out);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().rfind(std::string(sc::failure_text(sc::FailureCause::ImplausibleSize)), 0), 0u)
        << decoded.error();
    EXPECT_TRUE(out.pixels.empty());
    EXPECT_EQ(out.width, 0);
}

// Above the pixel limit, refused with the limit named, whatever the file's length.
TEST_P(StbFormat, AboveThePixelLimitIsRefused) {
    const FormatCase& c = GetParam();
    const std::string bytes = c.bytes();
    RgbImage out;
    const sc::Status decoded = sc::decode_image_bytes(bytes.data(), bytes.size(), out, 14);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), sc::too_large_text(5, 3, 14));
}

INSTANTIATE_TEST_SUITE_P(
    Files, StbFormat,
    ::testing::Values(
        FormatCase{"Ppm", "a.ppm", [] { return ppm8(colour_picture()); }, colour_picture},
        FormatCase{"Pgm", "a.pgm", [] { return pgm8(grey_picture()); }, grey_picture},
        FormatCase{"PpmLargestSample15", "b.ppm", [] { return ppm_max15(seventeens_picture()); }, seventeens_picture},
        FormatCase{"Pgm16Bit", "b.pgm", [] { return pgm16(grey_picture()); }, grey_picture},
        FormatCase{"TgaBottomUp", "a.tga", [] { return tga(colour_picture(), TgaKind::Plain, false); }, colour_picture},
        FormatCase{"TgaRunLengthTopDown", "b.tga",
                   [] {
                       RgbImage image = colour_picture();
                       sc::testing::fill_rect(image, 0, 1, 4, 1, sc::testing::kPink);
                       return tga(image, TgaKind::RunLength, true);
                   },
                   [] {
                       RgbImage image = colour_picture();
                       sc::testing::fill_rect(image, 0, 1, 4, 1, sc::testing::kPink);
                       return image;
                   }},
        FormatCase{"TgaGrey", "c.tga", [] { return tga(grey_picture(), TgaKind::Grey, false); }, grey_picture},
        FormatCase{"TgaPalette", "d.tga", [] { return tga(colour_picture(), TgaKind::Palette, true); }, colour_picture},
        FormatCase{"Psd", "a.psd", [] { return psd(colour_picture(), false, -1); }, colour_picture},
        // Alpha is dropped, never blended: the colours stay as stored.
        FormatCase{"PsdWithAlpha", "b.psd", [] { return psd(colour_picture(), false, 7); }, colour_picture},
        FormatCase{"PsdRunLengthWithAlpha", "c.psd", [] { return psd(colour_picture(), true, 128); }, colour_picture}),
    sc::testing::NameField{});

struct RefusedCase {
    std::string name;
    std::string bytes;
    sc::FailureCause cause;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedFormat : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFormat, NamesTheFormatInItsReason) {
    const RefusedCase& c = GetParam();
    RgbImage out;
    const sc::Status decoded = sc::decode_image_bytes(c.bytes.data(), c.bytes.size(), out);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), sc::failure_text(c.cause));
    EXPECT_TRUE(out.pixels.empty());

    sc::testing::TempFolder folder("refused-format");
    const fs::path file = folder / "picture";
    sc::testing::write_bytes(file, c.bytes);
    const sc::Result<sc::ImageHeader> header = sc::probe_image_file(file.string());
    ASSERT_FALSE(header);
    EXPECT_EQ(header.error(), sc::failure_text(c.cause));
}

// An ICO directory of one 2 x 2 picture (a PNG would follow at offset 22).
std::string ico_bytes() {
    std::string ico;
    put_le16(ico, 0);
    put_le16(ico, 1);  // icon
    put_le16(ico, 1);  // one picture
    ico += std::string("\x02\x02\x00\x00", 4);
    put_le16(ico, 1);
    put_le16(ico, 32);
    ico += std::string("\x10\x00\x00\x00\x16\x00\x00\x00", 8);
    return ico + std::string(16, '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedFormat,
    ::testing::Values(RefusedCase{"Ico", ico_bytes(), sc::FailureCause::IcoImage},
                      RefusedCase{"PbmText", "P1\n2 2\n0 1\n1 0\n", sc::FailureCause::OtherPnm},
                      RefusedCase{"PbmBinary", std::string("P4\n8 1\n\xA5", 8), sc::FailureCause::OtherPnm},
                      RefusedCase{"PpmText", "P3\n1 1\n255\n200 56 56\n", sc::FailureCause::OtherPnm},
                      RefusedCase{"PsdOfGreyMode",
                                  [] {
                                      std::string file = psd(colour_picture(), false, -1);
                                      file[25] = 1;  // grey
                                      return file;
                                  }(),
                                  sc::FailureCause::UnsupportedFormat}),
    sc::testing::NameField{});

// A header that claims a picture within the pixel limit, and no pixels: refused from the header,
// before the picture's memory is asked for.
TEST(StbFormatHeader, ClaimedSizeWithoutPixelsIsImplausible) {
    std::string file = tga(colour_picture(), TgaKind::Plain, false).substr(0, 18);
    file[12] = file[14] = static_cast<char>(0x10);  // 10000 = 0x2710
    file[13] = file[15] = static_cast<char>(0x27);
    RgbImage out;
    const sc::Status decoded = sc::decode_image_bytes(file.data(), file.size(), out);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), sc::implausible_size_text(10000, 10000, 18, 18 + 10000ull * 10000 * 3));

    sc::testing::TempFolder folder("claimed-size");
    sc::testing::write_bytes(folder / "big.tga", file);
    const sc::Result<sc::ImageHeader> header = sc::probe_image_file((folder / "big.tga").string());
    ASSERT_TRUE(header) << header.error();
    EXPECT_TRUE(header.value().size_implausible);
}

}  // namespace
