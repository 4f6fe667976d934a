/*
 * Builds test pictures as in-memory file bytes and parses the results table back into fields. The
 * hand-written PNG and BMP builders lay out the rows first, then put headers around them, so each
 * byte of the file is known. The other builders describe pixel memory to libvips, tag its colour
 * meaning and pass it to save(), which encodes by suffix; each of them initialises the image
 * library first. The table reader works in two passes: it splits the text into quoted or plain
 * fields, then checks field counts, header and digits.
 */
#include "fixtures.h"

#include <cstring>
#include <stdexcept>

#include <glib.h>
#include <vips/vips8>

#include "imageio/image_io.h"
#include "platform/conventions.h"
#include "platform/temporary_files.h"
#include "support/bytes.h"

namespace reliability {

namespace {

using sc::testing::put_be32;
using sc::testing::put_le16;
using sc::testing::put_le32;
using sc::testing::zlib_stored;
using vips::VImage;

std::string png_chunk(std::string_view type, const std::string& data) {
    std::string chunk;
    sc::testing::append_png_chunk(chunk, type, data);
    return chunk;
}

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The 13 header bytes: two big-endian sizes, then five single bytes. The sizes are not checked, so
// a header can also claim a width of 0.
std::string ihdr(std::uint32_t width, std::uint32_t height, int colour_type) {
    std::string data;
    put_be32(data, width);
    put_be32(data, height);
    data += static_cast<char>(8);            // bits per sample
    data += static_cast<char>(colour_type);  // 2 RGB, 3 palette
    data.append(3, '\0');                    // compression, filter, interlace
    return png_chunk("IHDR", data);
}

// Rows of a picture with the filter byte 0 in front of each.
std::string filtered_rows(const std::uint8_t* pixels, int width, int height, int bytes_per_pixel) {
    std::string raw;
    // The cast comes first so that the product is computed in size_t. A 144-pixel RGB row takes
    // 432 bytes, 433 with its filter byte.
    const std::size_t row = static_cast<std::size_t>(width) * bytes_per_pixel;
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(pixels) + y * row, row);
    }
    return raw;
}

std::string bmp_file(int width, int height, int bits, bool top_down, const std::vector<sc::Rgb>& palette,
                     const std::string& rows) {
    const std::uint32_t palette_bytes = static_cast<std::uint32_t>(palette.size() * 4);
    // Pixel data starts after the 14-byte file header, the 40-byte info header and the palette: 54
    // without a palette, 70 with four entries.
    const std::uint32_t offset = 14 + 40 + palette_bytes;
    std::string out = "BM";
    put_le32(out, offset + static_cast<std::uint32_t>(rows.size()));
    put_le32(out, 0);
    put_le32(out, offset);
    put_le32(out, 40);
    put_le32(out, static_cast<std::uint32_t>(width));
    // A top-down height is stored as a negative two's complement number: 80 becomes 0xFFFFFFB0.
    put_le32(out, static_cast<std::uint32_t>(top_down ? -height : height));
    put_le16(out, 1);
    put_le16(out, static_cast<std::uint32_t>(bits));
    put_le32(out, 0);  // BI_RGB
    put_le32(out, static_cast<std::uint32_t>(rows.size()));
    put_le32(out, 2835);
    put_le32(out, 2835);
    put_le32(out, static_cast<std::uint32_t>(palette.size()));
    put_le32(out, 0);
    for (const sc::Rgb& c : palette) {
        out.push_back(static_cast<char>(c.b));
        out.push_back(static_cast<char>(c.g));
        out.push_back(static_cast<char>(c.r));
        out.push_back('\0');
    }
    return out + rows;
}

// BMP rows run from the bottom unless the height is negative, and are padded to 4 bytes.
template <typename WritePixel>
std::string bmp_rows(int width, int height, int bytes_per_pixel, bool top_down, WritePixel write_pixel) {
    // Rounds up to a multiple of 4: five 24-bit pixels take 15 bytes and get a stride of 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * bytes_per_pixel + 3) / 4 * 4;
    // Filled with zeros because the callbacks write only pixel values; the padding, and the fourth
    // byte of a 32-bit pixel, keep this zero.
    std::string rows(stride * height, '\0');
    for (int r = 0; r < height; ++r) {
        const int y = top_down ? r : height - 1 - r;
        for (int x = 0; x < width; ++x) write_pixel(x, y, &rows[r * stride + x * bytes_per_pixel]);
    }
    return rows;
}

// Owns the block that libvips allocates for an encoded file and frees it with GLib's matching
// call, also when an exception leaves save(). It must not be copied, since both copies would free
// the same block.
struct VipsBuffer {
    void* data = nullptr;
    std::size_t size = 0;
    ~VipsBuffer() { g_free(data); }
    std::string bytes() const { return std::string(static_cast<const char*>(data), size); }
};

// new_from_memory only refers to the caller's pixels, so copy_memory gives the result its own,
// independent of `image`. The const_cast is for the signature; the pixels are only read.
VImage vips_picture(const sc::RgbImage& image) {
    return VImage::new_from_memory(const_cast<std::uint8_t*>(image.pixels.data()), image.pixels.size(), image.width,
                                   image.height, 3, VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .copy_memory();
}

// libvips evaluates lazily, so the pixels may be read only here. Memory that a caller passed to
// new_from_memory must stay alive until this returns.
std::string save(const VImage& image, const std::string& suffix) {
    VipsBuffer buffer;
    image.write_to_buffer(suffix.c_str(), &buffer.data, &buffer.size);
    return buffer.bytes();
}

}  // namespace

// Slots are 32 pixels apart, four to a row: slot 5 starts at (48, 48). The last, slot 7, starts at
// (112, 48) and ends at (128, 64), inside the 144 x 80 picture.
int slot_x(int i) { return 16 + 32 * (i % 4); }
int slot_y(int i) { return 16 + 32 * (i / 4); }

sc::RgbImage square_picture(SquareSet squares) {
    if (squares.gray + squares.red + squares.pink > kMaxSquares) throw std::invalid_argument("too many squares");
    sc::RgbImage image = sc::testing::make_image(kPictureWidth, kPictureHeight);
    // Shared by the three draw calls, so their order decides which slots a colour gets: {2, 1, 1}
    // puts gray in 0 and 1, red in 2 and pink in 3.
    int slot = 0;
    const auto draw = [&](int count, sc::Rgb c) {
        for (int k = 0; k < count; ++k, ++slot) fill_rect(image, slot_x(slot), slot_y(slot), 16, 16, c);
    };
    draw(squares.gray, kGray);
    draw(squares.red, kRed);
    draw(squares.pink, kPink);
    return image;
}

// Stored blocks keep the samples uncompressed in the file, which lets the corpus builder flip a
// single pixel byte and leave the chunk's CRC stale.
std::string png_rgb(const sc::RgbImage& image) {
    return kPngSignature + ihdr(image.width, image.height, 2) +
           png_chunk("IDAT", zlib_stored(filtered_rows(image.pixels.data(), image.width, image.height, 3))) +
           png_chunk("IEND", "");
}

// `indices` must hold width * height entries, row by row. PNG requires this chunk order: the
// palette before its transparency, and both before the pixel data.
std::string png_palette(int width, int height, const std::vector<std::uint8_t>& indices,
                        const std::vector<sc::Rgb>& palette, const std::vector<std::uint8_t>& alphas) {
    std::string plte;
    for (const sc::Rgb& c : palette) {
        plte.push_back(static_cast<char>(c.r));
        plte.push_back(static_cast<char>(c.g));
        plte.push_back(static_cast<char>(c.b));
    }
    const std::string trns(alphas.begin(), alphas.end());
    return kPngSignature + ihdr(width, height, 3) + png_chunk("PLTE", plte) + png_chunk("tRNS", trns) +
           png_chunk("IDAT", zlib_stored(filtered_rows(indices.data(), width, height, 1))) + png_chunk("IEND", "");
}

// The 64 data bytes stay the same whatever size is claimed; a row 100000 pixels wide would already
// need 300001.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
    return kPngSignature + ihdr(width, height, 2) + png_chunk("IDAT", zlib_stored(std::string(64, '\0'))) +
           png_chunk("IEND", "");
}

std::string bmp_direct(const sc::RgbImage& image, int bits, bool top_down) {
    const int bytes_per_pixel = bits / 8;
    const std::string rows =
        bmp_rows(image.width, image.height, bytes_per_pixel, top_down, [&](int x, int y, char* out) {
            const std::uint8_t* px = image.at(x, y);
            // BMP stores blue first, so the channels are written in reverse.
            out[0] = static_cast<char>(px[2]);
            out[1] = static_cast<char>(px[1]);
            out[2] = static_cast<char>(px[0]);
        });
    return bmp_file(image.width, image.height, bits, top_down, {}, rows);
}

std::string bmp_palette(int width, int height, const std::vector<std::uint8_t>& indices,
                        const std::vector<sc::Rgb>& palette) {
    const std::string rows = bmp_rows(width, height, 1, false, [&](int x, int y, char* out) {
        out[0] = static_cast<char>(indices[static_cast<std::size_t>(y) * width + x]);
    });
    return bmp_file(width, height, 8, false, palette, rows);
}

std::string encode(const sc::RgbImage& image, const std::string& suffix) {
    sc::init_image_library();
    return save(vips_picture(image), suffix);
}

std::string png16(const sc::RgbImage& image) {
    sc::init_image_library();
    std::vector<std::uint16_t> deep(image.pixels.size());
    // Multiplying by 257 repeats the byte in both halves, so 0 to 255 covers 0 to 65535 exactly:
    // 208 becomes 53456, or 0xD0D0.
    for (std::size_t i = 0; i < deep.size(); ++i) deep[i] = static_cast<std::uint16_t>(image.pixels[i] * 257);
    // The size is in bytes, hence the factor 2. `deep` is not copied and has to outlive save().
    const VImage picture =
        VImage::new_from_memory(deep.data(), deep.size() * 2, image.width, image.height, 3, VIPS_FORMAT_USHORT)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    return save(picture, ".png");
}

std::string png_grey(int width, int height, const std::vector<std::uint8_t>& grey,
                     const std::vector<std::uint8_t>* alpha) {
    sc::init_image_library();
    // Interleaves the planes as grey, alpha, grey, alpha. When given, `alpha` needs at least as
    // many entries as `grey`.
    std::vector<std::uint8_t> bands;
    const int band_count = alpha ? 2 : 1;
    for (std::size_t i = 0; i < grey.size(); ++i) {
        bands.push_back(grey[i]);
        if (alpha) bands.push_back((*alpha)[i]);
    }
    const VImage picture =
        VImage::new_from_memory(bands.data(), bands.size(), width, height, band_count, VIPS_FORMAT_UCHAR)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
    return save(picture, ".png");
}

std::string jpeg_cmyk(int width, int height, const std::vector<std::uint8_t>& cmyk) {
    sc::init_image_library();
    // The interpretation marks the four bands as inks, not as colour plus alpha.
    const VImage picture = VImage::new_from_memory(const_cast<std::uint8_t*>(cmyk.data()), cmyk.size(), width, height,
                                                   4, VIPS_FORMAT_UCHAR)
                               .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
    return save(picture, ".jpg");
}

std::string jpeg_with_orientation(const sc::RgbImage& image, int orientation) {
    sc::init_image_library();
    VImage picture = vips_picture(image).copy();
    // Sets metadata only; the pixels are not turned.
    picture.set("orientation", orientation);
    return save(picture, ".jpg");
}

// Needs at least one page, because the first one supplies the page height. The pages are stacked
// in one column: two 144 x 80 pages make a 144 x 160 image.
std::string multi_page(const std::vector<sc::RgbImage>& pages, const std::string& suffix) {
    sc::init_image_library();
    std::vector<VImage> images;
    for (const sc::RgbImage& page : pages) images.push_back(vips_picture(page));
    VImage joined = VImage::arrayjoin(images, VImage::option()->set("across", 1)).copy();
    // Tells the encoder where to cut the column; without it the file would hold one tall picture.
    joined.set("page-height", pages.front().height);
    if (suffix == ".gif") {
        // One delay per frame, in milliseconds; a loop count of 0 repeats for ever.
        joined.set("delay", std::vector<int>(pages.size(), 100));
        joined.set("loop", 0);
    }
    return save(joined, suffix);
}

}  // namespace reliability

namespace reliability {

// Each failure returns at once with `ok` false and no rows, since rows are filled only after the
// last check.
ResultsTable read_results_table(std::string_view bytes) {
    ResultsTable table;
    const auto fail = [&](std::string problem) {
        table.ok = false;
        table.problem = std::move(problem);
        return table;
    };
    if (bytes.substr(0, 3) != "\xEF\xBB\xBF") return fail("no byte-order mark");
    bytes.remove_prefix(3);
    // Lines end as the platform's text files do (sc::kLineEnd).
    const std::string_view line_end = sc::kLineEnd;
    // Lines are stored only when their line end is met, so this check keeps an unfinished last
    // line from being dropped silently.
    if (!bytes.ends_with(line_end)) return fail("the last line is incomplete");

    std::vector<std::vector<std::string>> lines;
    // Starts with one empty field and each comma adds another, so an empty line has one field and
    // fails the count below.
    std::vector<std::string> fields(1);
    bool quoted = false;
    // True only before a field's first character, the one place where a quote may open.
    bool field_start = true;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quoted) {
            if (c != '"') {
                fields.back() += c;
            } else if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
                // A doubled quote stands for one: "double""quote.png" in quotes reads as
                // double"quote.png. The second is skipped so that it does not close the field.
                fields.back() += '"';
                ++i;
            } else {
                quoted = false;
                if (i + 1 < bytes.size() && bytes[i + 1] != ',' && bytes.substr(i + 1, line_end.size()) != line_end)
                    return fail("text after a closing quote");
            }
        } else if (c == '"' && field_start) {
            quoted = true;
        } else if (c == '"') {
            return fail("a quote inside an unquoted field");
        } else if (c == ',') {
            fields.emplace_back();
            field_start = true;
            continue;
        } else if (bytes.substr(i, line_end.size()) == line_end) {
            // Stops on the last byte of the line end; the loop's own increment then steps past it.
            i += line_end.size() - 1;
            lines.push_back(std::move(fields));
            // The moved-from vector has no specified content, so it is reset to one empty field.
            fields.assign(1, std::string());
            field_start = true;
            // Skips the assignment at the end of the loop body, which would clear `field_start`
            // for the new line.
            continue;
        } else if (c == '\r' || c == '\n') {
            return fail("a line break that is not the platform's line end in an unquoted field");
        } else {
            fields.back() += c;
        }
        field_start = false;
    }
    // An open quote swallows the final line end as data, so the earlier check on the ending cannot
    // catch this.
    if (quoted) return fail("an unterminated quoted field");
    if (lines.empty()) return fail("no header");
    // Must precede the checks below, which index five fields unconditionally. Numbers count
    // records from 1, header included; a quoted line break does not start a new one.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].size() != 5)
            return fail("line " + std::to_string(i + 1) + " has " + std::to_string(lines[i].size()) + " fields");
    const std::vector<std::string>& header = lines.front();
    if (header[0] + "," + header[1] + "," + header[2] + "," + header[3] + "," + header[4] != kTableHeader)
        return fail("wrong header");
    // Field 0 is the file name and may hold any text. The other four must be plain digits, so a
    // sign, a space or an empty field is refused.
    for (std::size_t i = 1; i < lines.size(); ++i)
        for (int k = 1; k < 5; ++k) {
            const std::string& count = lines[i][k];
            if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos)
                return fail("line " + std::to_string(i + 1) + ": count '" + count + "'");
        }
    table.rows.assign(lines.begin() + 1, lines.end());
    table.ok = true;
    return table;
}

bool is_temporary_name(const std::string& name) { return sc::temporary_name_writer(name).has_value(); }

}  // namespace reliability
