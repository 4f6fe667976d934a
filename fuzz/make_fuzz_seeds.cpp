// Writes the fuzzers' seed corpora into OUTDIR/<fuzz target>/: a tiny picture in every format the
// program reads by extension (and GIF, WebP, PNM, TGA and PSD, which a single chosen file may be),
// the kinds of BMP that its own writer does not make (palettes, 16 bits, bit fields, rows from the
// top), settings files, colour codes and number texts. Generated at run time, so no binary seeds live in the
// repository.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the CR LF and zero bytes of the seeds as they are. A file that could not be
// opened, for instance because its directory is missing, also gives false.
bool write_text(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// A file that cannot be opened gives an empty string, for which claiming() returns an empty string
// too, so main reports it there.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The CRC-32 that PNG chunks carry, worked out bit by bit from the low end. The cast to unsigned
// char matters: a negative char would otherwise set the upper 24 bits as well.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        // With the low bit set, 0 - 1 wraps to all ones and the polynomial is mixed in; with it
        // clear, the mask is 0 and only the shift remains.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Overwrites bytes already in the string, high byte first, so at + bytes must not pass its end.
// 65535 in 4 bytes becomes 00 00 FF FF; bits above the given width are dropped.
void put_be(std::string& out, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>(v >> (8 * (bytes - 1 - i)));
}

// The picture's file with a size in its header that its bytes cannot hold (empty when the header is not
// found): such files are refused from the header, before any pixel memory is taken.
std::string claiming(std::string bytes, std::uint32_t width, std::uint32_t height) {
    // In a PNG the 8-byte signature and a 4-byte length come before the IHDR name at 12; its 13
    // data bytes start at 16 with width and height, and its CRC fills 29 to 32.
    if (bytes.size() > 33 && bytes.compare(12, 4, "IHDR") == 0) {
        put_be(bytes, 16, width, 4);
        put_be(bytes, 20, height, 4);
        // The CRC covers name and data, 4 + 13 = 17 bytes, so it has to be taken after both sizes
        // are changed; with the old one a reader could refuse the file for its checksum instead of
        // its size.
        put_be(bytes, 29, crc32(bytes.substr(12, 17)), 4);
        return bytes;
    }
    // Otherwise walks the JPEG segments that follow the 2-byte start marker. The bound keeps at +
    // 8, the last byte written below, inside the string.
    for (std::size_t at = 2; at + 9 < bytes.size();) {
        const auto marker = static_cast<unsigned char>(bytes[at + 1]);
        // These markers open a frame header: after marker, length and a precision byte come the
        // height and then the width, 2 bytes each, so 65535 is the largest size that fits.
        if (marker >= 0xc0 && marker <= 0xc2) {
            put_be(bytes, at + 5, height, 2);
            put_be(bytes, at + 7, width, 2);
            return bytes;
        }
        // The stored length counts its own two bytes but not the marker, hence the extra 2, which
        // also moves the walk on when the length is 0.
        at += 2 + (static_cast<unsigned char>(bytes[at + 2]) << 8 | static_cast<unsigned char>(bytes[at + 3]));
    }
    return {};
}

// White, with a filled gray square, a red outline and a pink square: every path of the analysis.
sc::RgbImage seed_picture() {
    sc::RgbImage image;
    image.width = 24;
    image.height = 16;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 3, 255);
    // Both corners belong to the box: 1 to 5 paints five columns. With outline set, only the
    // one-pixel border is painted.
    const auto fill = [&](int x0, int y0, int x1, int y1, sc::Rgb c, bool outline) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                if (outline && x != x0 && x != x1 && y != y0 && y != y1) continue;
                std::uint8_t* px = image.at(x, y);
                px[0] = static_cast<std::uint8_t>(c.r);
                px[1] = static_cast<std::uint8_t>(c.g);
                px[2] = static_cast<std::uint8_t>(c.b);
            }
    };
    fill(1, 1, 5, 5, {208, 215, 219}, false);
    fill(8, 1, 15, 8, {200, 56, 56}, true);
    // This dark block lies inside the red outline. Without it the outline's interior would be pure
    // white, and is_counted_square in analyze.cpp turns such boxes down.
    fill(10, 3, 12, 5, {40, 40, 40}, false);
    fill(17, 9, 22, 14, {242, 203, 209}, false);
    return image;
}

// Appends, low byte first, where put_be overwrites: 0xF800 in 2 bytes adds 00 F8.
void put_le(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 7 x 5 BMP of `bits` per pixel holding a pattern of values; palette files get grey entries (16
// for 8 bits, with indices below 16), bit fields the given masks.
std::string bmp_seed(unsigned bits, bool top_down, std::uint32_t info_size, const std::vector<std::uint32_t>& masks) {
    const int width = 7, height = 5;
    std::string info;
    put_le(info, info_size, 4);
    put_le(info, width, 4);
    // A negative height marks rows stored from the top. The cast keeps its two's complement bits,
    // so -5 is written as FB FF FF FF.
    put_le(info, static_cast<std::uint32_t>(top_down ? -height : height), 4);
    put_le(info, 1, 2);
    put_le(info, bits, 2);
    // Compression 3 announces bit field masks, 0 plain pixels.
    put_le(info, masks.empty() ? 0 : 3, 4);
    // These five zero fields bring the header to 40 bytes, the offset at which the masks start in
    // either layout.
    for (int i = 0; i < 5; ++i) put_le(info, 0, 4);
    for (std::uint32_t mask : masks) put_le(info, mask, 4);
    // With a 40-byte header the masks follow it and add to its size (three give 52 bytes); in the
    // longer headers they are fields within it, and the rest is filled with zeros.
    info.resize(info_size + (info_size == 40 ? masks.size() * 4 : 0), '\0');
    if (bits <= 8) {
        const unsigned entries = bits == 8 ? 16 : 1u << bits;
        // Spreads the greys evenly: with 16 entries the last is 15 * 17 = 255, white. The fourth
        // byte of each entry stays 0.
        for (unsigned i = 0; i < entries; ++i) put_le(info, (i * 17u) * 0x010101u, 4);
    }
    // BMP rows are padded to whole 4-byte units: 7 pixels of 24 bits take 21 bytes and a stride of
    // 24.
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    std::string rows(stride * height, '\0');
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<char>((i * 37) & (bits == 8 ? 0x0F : 0xFF));
    std::string file = "BM";
    put_le(file, static_cast<std::uint32_t>(14 + info.size() + rows.size()), 4);
    put_le(file, 0, 4);
    // Pixels start after the 14-byte file header and everything in info, palette and masks
    // included; with 16 palette entries behind a 40-byte header that is 14 + 40 + 64 = 118.
    put_le(file, static_cast<std::uint32_t>(14 + info.size()), 4);
    return file + info + rows;
}

// The picture as the formats read through stb_image besides BMP: binary PPM, 16-bit PGM, TGA (plain
// bottom-up and run-length top-down) and PSD (plain, and run-length with an alpha channel).
std::vector<std::pair<const char*, std::string>> stb_seeds(const sc::RgbImage& image) {
    const auto le16 = [](std::string& out, std::uint32_t v) { put_le(out, v, 2); };
    // put_be only overwrites, so the string is lengthened first and the new bytes at its end are
    // filled.
    const auto be = [](std::string& out, std::uint32_t v, int bytes) {
        out.resize(out.size() + static_cast<std::size_t>(bytes));
        put_be(out, out.size() - static_cast<std::size_t>(bytes), v, bytes);
    };
    const std::string size = std::to_string(image.width) + " " + std::to_string(image.height);
    std::string ppm = "P6\n# seed\n" + size + "\n255\n";
    std::string pgm = "P5\n" + size + "\n65535\n";
    std::string tga_plain, tga_runs, psd_plain, psd_runs;
    // The 18-byte TGA header: type 2 is plain colour and 10 run-length colour, and 0x20 in the
    // last byte says that the first row is the top one.
    for (std::string* tga : {&tga_plain, &tga_runs}) {
        const bool runs = tga == &tga_runs;
        *tga = std::string("\0\0", 2) + static_cast<char>(runs ? 10 : 2) + std::string(9, '\0');
        le16(*tga, static_cast<std::uint32_t>(image.width));
        le16(*tga, static_cast<std::uint32_t>(image.height));
        *tga += static_cast<char>(24);
        *tga += static_cast<char>(runs ? 0x20 : 0);
    }
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            ppm.append(reinterpret_cast<const char*>(p), 3);
            // The weights add up to 100, and 257 stretches 8 bits to 16: white gives 255 * 257 =
            // 65535, the maximum in the PGM header.
            be(pgm, (p[0] * 30u + p[1] * 59u + p[2] * 11u) / 100u * 257u, 2);
            // The plain TGA stores its bottom row first, and TGA pixels are in the order blue,
            // green, red.
            const std::uint8_t* below = image.at(x, image.height - 1 - y);
            for (int c = 2; c >= 0; --c) tga_plain += static_cast<char>(below[c]);
        }
    // Each row of the run-length TGA: a repeated first pixel, then the rest literally.
    for (int y = 0; y < image.height; ++y) {
        // A set high bit marks a repeat packet, and the low bits hold the count less one: 0x81 is
        // one pixel used twice.
        tga_runs += static_cast<char>(0x80 | 1);
        for (int c = 2; c >= 0; --c) tga_runs += static_cast<char>(image.at(0, y)[c]);
        // A literal packet also stores its count less one: 24 - 3 = 21 announces the 22 pixels
        // from x = 2 on. The picture must be 3 to 130 wide for this byte to stay a literal header.
        tga_runs += static_cast<char>(image.width - 3);
        for (int x = 2; x < image.width; ++x)
            for (int c = 2; c >= 0; --c) tga_runs += static_cast<char>(image.at(x, y)[c]);
    }
    for (std::string* psd : {&psd_plain, &psd_runs}) {
        const bool runs = psd == &psd_runs;
        *psd = "8BPS";
        be(*psd, 1, 2);
        *psd += std::string(6, '\0');
        be(*psd, runs ? 4 : 3, 2);
        // PSD puts the height before the width, the reverse of the TGA header above.
        be(*psd, static_cast<std::uint32_t>(image.height), 4);
        be(*psd, static_cast<std::uint32_t>(image.width), 4);
        be(*psd, 8, 2);
        be(*psd, 3, 2);
        // Three empty sections, each just a zero length, must stand between the header and the
        // pixel data.
        for (int section = 0; section < 3; ++section) be(*psd, 0, 4);
        be(*psd, runs ? 1 : 0, 2);
    }
    // PSD pixels are stored by channel: all the red, then all the green, then all the blue.
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) psd_plain += static_cast<char>(image.at(x, y)[c]);
    // A run-length PSD first lists the packed size of every row of every channel: 2 bytes for an
    // alpha row, 1 + 24 = 25 for a colour row. These must match what the next loop writes.
    for (int c = 0; c < 4; ++c)
        for (int y = 0; y < image.height; ++y)
            be(psd_runs, c == 3 ? 2 : 1 + static_cast<std::uint32_t>(image.width), 2);
    for (int c = 0; c < 4; ++c)
        for (int y = 0; y < image.height; ++y) {
            if (c == 3) {
                // A negative count n repeats the next byte 1 - n times: 1 - 24 = -23 makes 24
                // opaque alpha values from two bytes.
                psd_runs += static_cast<char>(1 - image.width);
                psd_runs += static_cast<char>(255);
                continue;
            }
            // A count of 0 or more means that many plus one literal bytes, so 23 announces the 24
            // of the row; a single packet holds at most 128.
            psd_runs += static_cast<char>(image.width - 1);
            for (int x = 0; x < image.width; ++x) psd_runs += static_cast<char>(image.at(x, y)[c]);
        }
    // The icon's bytes contain zeros, so its length is given explicitly; without it the string
    // would end at the first one.
    return {{"seed.ppm", ppm},
            {"seed16.pgm", pgm},
            {"seed.tga", tga_plain},
            {"seed_runs.tga", tga_runs},
            {"seed.psd", psd_plain},
            {"seed_runs.psd", psd_runs},
            // Refused from their first bytes, with reasons of their own.
            {"text.ppm", "P3\n1 1\n255\n200 56 56\n"},
            {"icon.ico", std::string("\0\0\1\0\1\0\2\2\0\0\1\0\x20\0", 14) + std::string(24, '\0')}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    // write_text does not create directories, so they must exist before the first seed is written.
    // Those already there are left as they are.
    for (const char* target : {"fuzz_image", "fuzz_settings", "fuzz_color_code", "fuzz_number_text"})
        fs::create_directories(root / target);
    // Failures are gathered here and the work goes on: &= still makes its call after an earlier
    // failure, so one bad seed does not hold back the others.
    bool ok = true;

    const sc::RgbImage picture = seed_picture();
    for (const char* ext : {".png", ".jpg", ".tif", ".bmp", ".gif", ".webp"}) {
        const fs::path file = root / "fuzz_image" / (std::string("seed") + ext);
        if (const sc::Status written = sc::write_image_file(file.string(), picture); !written) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), written.error().c_str());
            ok = false;
        }
    }

    // Long strips within the fuzzer's pixel limit, claimed by files a fraction of their least size.
    for (const char* ext : {".png", ".jpg"}) {
        // Reads back the seeds written by the loop above, so it has to come after it. The header
        // then claims 65535 x 4 = 262140 pixels in a file made for 24 x 16.
        const std::string lying = claiming(read_all(root / "fuzz_image" / (std::string("seed") + ext)), 65535, 4);
        if (lying.empty()) {
            std::fprintf(stderr, "seed%s: no header to change\n", ext);
            ok = false;
        } else {
            ok &= write_text(root / "fuzz_image" / (std::string("lying") + ext), lying);
        }
    }

    const std::vector<std::pair<const char*, std::string>> bmps = {
        {"palette1.bmp", bmp_seed(1, false, 40, {})},
        {"palette4.bmp", bmp_seed(4, true, 40, {})},
        {"palette8.bmp", bmp_seed(8, false, 124, {})},
        {"rgb555.bmp", bmp_seed(16, false, 40, {})},
        {"rgb565.bmp", bmp_seed(16, true, 40, {0xF800, 0x07E0, 0x001F})},
        {"rgba32_v4.bmp", bmp_seed(32, false, 108, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})},
        {"rgb24_top_down.bmp", bmp_seed(24, true, 40, {})},
    };
    for (const auto& [name, bytes] : bmps) ok &= write_text(root / "fuzz_image" / name, bytes);
    for (const auto& [name, bytes] : stb_seeds(picture)) ok &= write_text(root / "fuzz_image" / name, bytes);

    const sc::Settings defaults = sc::build_defaults("/home/user");
    sc::Settings custom = defaults;
    custom["min_area"] = 40;
    custom["color_tol"] = 12.5;
    custom["output_dir"] = "/データ/出力 フォルダー";
    custom["hex_pink"] = "＃ｆ２ｃｂｄ１";
    // Pairs that each start with a string become an object; the mixed list for "recent" becomes an
    // array.
    custom["window"] = {{"x", 10}, {"y", -3}, {"scale", 1.25}};
    custom["recent"] = {"a.png", nullptr, true, 1e300, -0.0};
    // The position in this list becomes the number in the file name, so new texts belong at the
    // end if existing names are to stay. The last text has 197 bytes and six levels of nesting: it
    // crosses only the nesting limit of kSmallLimits in fuzz_settings.cpp (4), not the size limit
    // (200), which is checked there first.
    const std::vector<std::string> settings_texts = {
        sc::serialize_settings(defaults, false),
        sc::serialize_settings(custom, false),
        "\xEF\xBB\xBF" + sc::serialize_settings(custom, true),
        "{\"min_area\": \"abc\", \"color_tol\": 40, \"detect_hollow\": 0}",
        "{\"min_extent\": 1e999, \"x\": [[[[]]]], \"y\": {}, \"\\u3000\": \"\\ud83d\\ude00\"}",
        "[1, 2, 3]",
        "{\"a\": 1, \"a\": 2}",
        // Numbers of further keys kept as written, and a file just past the fuzzer's small limits.
        "{\"big\": 123456789012345678901234567890, \"long\": 0.10000000000000000555, \"e\": [1E5, -0, 1.50]}",
        "{\"deep\": [[[{\"x\": [1]}]]], \"pad\": \"" + std::string(160, 'x') + "\"}",
    };
    for (std::size_t i = 0; i < settings_texts.size(); ++i)
        ok &= write_text(root / "fuzz_settings" / ("config" + std::to_string(i) + ".json"), settings_texts[i]);

    // The fourth code is split into two literals because a hex escape takes in every hex digit
    // after it, and "abc" would be read as part of the last one. A number text below is split for
    // the same reason.
    const std::vector<std::string> colour_codes = {
        "#d0d7db",
        "c83838",
        "  ##F2CBD1\t",
        "\xE3\x80\x80#\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93"
        "abc\xE3\x80\x80",
        "#12345",
        "#1234567",
        "#gg0000",
        "#\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6",
    };
    for (std::size_t i = 0; i < colour_codes.size(); ++i)
        ok &= write_text(root / "fuzz_color_code" / ("code" + std::to_string(i)), colour_codes[i]);

    // Besides plain forms, these sit at the edges of the number types: the signed 64-bit limits
    // and one past the upper one, an exponent too large for a double, and one near the smallest.
    const std::vector<std::string> numbers = {
        "15",
        " -7 ",
        "+0",
        "15.0",
        "38.0",
        "0.45",
        ".5",
        "5.",
        "1e3",
        "-2.5E-7",
        "1e400",
        "4.9e-324",
        "\xEF\xBC\x91\xEF\xBC\x95",
        "\xE3\x80\x80"
        "12\xE3\x80\x80",
        "9223372036854775807",
        "-9223372036854775808",
        "9223372036854775808",
        "0.1000000000000000055511151231257827",
        "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368",
    };
    for (std::size_t i = 0; i < numbers.size(); ++i)
        ok &= write_text(root / "fuzz_number_text" / ("number" + std::to_string(i)), numbers[i]);

    // 1 tells the caller that at least one seed is missing or incomplete, though the others have
    // been written; 2 is kept for wrong usage.
    return ok ? 0 : 1;
}
