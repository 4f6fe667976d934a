#include "imageio/bmp_io.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "imageio/image_io.h"
#include "text/failure_reasons.h"
#include "text/messages.h"

// stb_image itself is compiled once, in stb_image_impl.cpp.
#include <stb_image.h>

namespace sc {

// stb keeps sizes in int: three bytes per pixel of the largest picture must fit.
static_assert(kMaxPixels * 4 < static_cast<std::uint64_t>(INT_MAX));

namespace {

// The refusals, in the words every format's refusals use.
Failure<std::string> refused(FailureCause cause) { return fail(std::string(failure_text(cause))); }

std::uint32_t le16(const unsigned char* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }
std::int64_t signed32(std::uint32_t v) { return v >= 0x80000000u ? static_cast<std::int64_t>(v) - 0x100000000 : v; }

// What the headers say, as far as reading the pixels needs it.
struct BmpLayout {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t pixel_offset = 0;  // where the rows start
    std::uint32_t info_size = 0;     // 12 (OS/2), 40, 56, 108 or 124
    unsigned bits = 0;               // 1, 4, 8, 16, 24 or 32
    std::uint32_t compression = 0;   // 0: plain rows, 3: bit fields
    bool top_down = false;           // rows from the top (a negative height)
};

Result<BmpLayout> parse_headers(const unsigned char* p, std::size_t size) {
    if (!is_bmp(p, size) || size < 18) return refused(FailureCause::Damaged);
    BmpLayout layout;
    layout.pixel_offset = le32(p + 10);
    layout.info_size = le32(p + 14);
    const std::uint32_t info = layout.info_size;
    if (info != 12 && info != 40 && info != 56 && info != 108 && info != 124)
        return refused(FailureCause::UnsupportedFormat);
    if (size < 14 + info) return refused(FailureCause::Damaged);

    std::int64_t width = 0, height = 0;
    std::uint32_t planes = 0, compression = 0;
    if (info == 12) {
        width = le16(p + 18);
        height = le16(p + 20);
        planes = le16(p + 22);
        layout.bits = le16(p + 24);
    } else {
        width = signed32(le32(p + 18));
        height = signed32(le32(p + 22));
        planes = le16(p + 26);
        layout.bits = le16(p + 28);
        compression = le32(p + 30);
    }
    // Rows from the top are marked by a negative height.
    if (width <= 0 || height == 0 || planes != 1) return refused(FailureCause::Damaged);
    layout.width = static_cast<std::uint64_t>(width);
    layout.height = static_cast<std::uint64_t>(height < 0 ? -height : height);
    layout.top_down = height < 0;
    layout.compression = compression;

    const unsigned bits = layout.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refused(FailureCause::UnsupportedFormat);
    // 1 and 2: run-length encoded rows of 8 and 4 bits, which stb_image does not read.
    if (compression == 1 || compression == 2) return refused(FailureCause::RleBmp);
    // 3: bit fields, the channel masks given in the header.
    if (compression == 3 && bits != 16 && bits != 32) return refused(FailureCause::Damaged);
    if (compression != 0 && compression != 3) return refused(FailureCause::UnsupportedFormat);
    return layout;
}

// Entries in the colour table as stb_image counts them: whatever lies between the headers and the
// rows (for OS/2 files it counts a few too few, so the check below is on the safe side).
std::int64_t palette_entries(const BmpLayout& layout) {
    const auto offset = static_cast<std::int64_t>(layout.pixel_offset);
    if (layout.info_size == 12) return (offset - 14 - 24) / 3;
    const std::int64_t bytes = offset - 14 - layout.info_size;
    return bytes < 0 ? -1 : bytes / 4;
}

std::uint64_t row_stride(const BmpLayout& layout) { return (layout.width * layout.bits + 31) / 32 * 4; }

// stb_image reads zeros past the end of its input instead of failing, so the rows must all be there:
// a cut file is refused as the other formats refuse theirs. The last row may lack its padding.
bool rows_complete(const BmpLayout& layout, std::size_t size) {
    const std::uint64_t last_row = (layout.width * layout.bits + 7) / 8;
    const std::uint64_t end = layout.pixel_offset + row_stride(layout) * (layout.height - 1) + last_row;
    return end <= size;
}

// stb_image's colour table has 256 entries of which only those in the file are set; an index past
// them would pick up whatever the stack held.
bool indices_in_palette(const BmpLayout& layout, const unsigned char* p, std::int64_t entries) {
    if (entries >= (std::int64_t{1} << layout.bits)) return true;
    const std::uint64_t stride = row_stride(layout);
    const unsigned per_byte = 8 / layout.bits;
    const unsigned mask = (1u << layout.bits) - 1;
    for (std::uint64_t y = 0; y < layout.height; ++y) {
        const unsigned char* row = p + layout.pixel_offset + y * stride;
        for (std::uint64_t x = 0; x < layout.width; ++x) {
            const unsigned shift = 8 - layout.bits * static_cast<unsigned>(x % per_byte + 1);
            if (static_cast<std::int64_t>((row[x / per_byte] >> shift) & mask) >= entries) return false;
        }
    }
    return true;
}

// Plain 24-bit rows (blue, green, red) straight into the picture: no second copy of the picture in
// stb's memory, and the rows are taken wherever the header says they start, also after a gap that
// stb_image refuses.
Status decode_bgr_rows(const BmpLayout& layout, const unsigned char* p, RgbImage& out) {
    try {
        out.pixels.resize(static_cast<std::size_t>(layout.width * layout.height * 3));
    } catch (const std::bad_alloc&) {
        return refused(FailureCause::OutOfMemory);
    }
    const std::uint64_t stride = row_stride(layout);
    const std::size_t row_bytes = static_cast<std::size_t>(layout.width * 3);
    for (std::uint64_t y = 0; y < layout.height; ++y) {
        const std::uint64_t stored = layout.top_down ? y : layout.height - 1 - y;
        const unsigned char* in = p + layout.pixel_offset + stored * stride;
        unsigned char* row = out.pixels.data() + y * row_bytes;
        for (std::size_t i = 0; i < row_bytes; i += 3) {
            row[i] = in[i + 2];
            row[i + 1] = in[i + 1];
            row[i + 2] = in[i];
        }
    }
    out.width = static_cast<int>(layout.width);
    out.height = static_cast<int>(layout.height);
    out.orientation = 1;
    return {};
}

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

bool is_bmp(const void* data, std::size_t size) { return size >= 2 && std::memcmp(data, "BM", 2) == 0; }

Result<BmpSize> read_bmp_header(const void* data, std::size_t size) {
    const Result<BmpLayout> layout = parse_headers(static_cast<const unsigned char*>(data), size);
    if (!layout) return fail(layout.error());
    return BmpSize{layout.value().width, layout.value().height};
}

Status decode_bmp(const void* data, std::size_t size, RgbImage& out, std::uint64_t max_pixels) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    const Result<BmpLayout> parsed = parse_headers(bytes, size);
    if (!parsed) return fail(parsed.error());
    const BmpLayout& layout = parsed.value();
    // Both sides are below 2^31, so the product cannot overflow.
    if (layout.width * layout.height > max_pixels) return fail(too_large_text(layout.width, layout.height, max_pixels));
    if (layout.pixel_offset > INT_MAX || !rows_complete(layout, size)) return refused(FailureCause::Damaged);
    if (layout.bits <= 8) {
        const std::int64_t entries = palette_entries(layout);
        if (entries <= 0 || entries > 256 || !indices_in_palette(layout, bytes, entries))
            return refused(FailureCause::Damaged);
    }

    if (layout.bits == 24 && layout.compression == 0) {
        // Rows that would start inside the headers are not where any writer puts them.
        if (layout.pixel_offset < 14 + layout.info_size) return refused(FailureCause::Damaged);
        return decode_bgr_rows(layout, bytes, out);
    }

    // Everything stb_image reads lies within the checked rows; the rest of a longer file is ignored.
    const int length = static_cast<int>(size > INT_MAX ? INT_MAX : size);
    int width = 0, height = 0, channels = 0;
    const std::unique_ptr<stbi_uc, StbFree> rgb(stbi_load_from_memory(bytes, length, &width, &height, &channels, 3));
    if (!rgb) {
        const char* reason = stbi_failure_reason();
        return fail(decode_failure_text(reason ? reason : ""));
    }
    if (static_cast<std::uint64_t>(width) != layout.width || static_cast<std::uint64_t>(height) != layout.height)
        return refused(FailureCause::Damaged);

    try {
        const std::size_t count = static_cast<std::size_t>(layout.width * layout.height * 3);
        out.pixels.resize(count);
        std::memcpy(out.pixels.data(), rgb.get(), count);
    } catch (const std::bad_alloc&) {
        return refused(FailureCause::OutOfMemory);
    }
    out.width = width;
    out.height = height;
    out.orientation = 1;
    return {};
}

Result<std::string> bmp_file_header(int width, int height) {
    const std::uint64_t file_size =
        14 + 40 + static_cast<std::uint64_t>(bmp_row_bytes(width)) * static_cast<std::uint64_t>(height);
    // Readers (and stb, whose header this is) keep the file's size in an int.
    if (width <= 0 || height <= 0 || file_size > INT_MAX)
        return fail(messages::not_encodable(
            ".bmp", too_large_text(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))));
    std::string header;
    const auto put16 = [&header](std::uint32_t v) {
        header += static_cast<char>(v & 0xFF);
        header += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto put32 = [&put16](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    header += "BM";
    put32(static_cast<std::uint32_t>(file_size));
    put32(0);        // reserved
    put32(14 + 40);  // where the rows start
    put32(40);       // BITMAPINFOHEADER
    put32(static_cast<std::uint32_t>(width));
    put32(static_cast<std::uint32_t>(height));  // positive: bottom-up
    put16(1);                                   // planes
    put16(24);                                  // bits per pixel
    for (int i = 0; i < 6; ++i) put32(0);       // no compression, sizes and palette left to the reader
    return header;
}

std::size_t bmp_row_bytes(int width) { return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4; }

void put_bmp_row(const std::uint8_t* rgb, int width, char* out) {
    const std::size_t bytes = static_cast<std::size_t>(width) * 3;
    for (std::size_t i = 0; i < bytes; i += 3) {
        out[i] = static_cast<char>(rgb[i + 2]);
        out[i + 1] = static_cast<char>(rgb[i + 1]);
        out[i + 2] = static_cast<char>(rgb[i]);
    }
    std::memset(out + bytes, 0, bmp_row_bytes(width) - bytes);
}

Result<std::string> encode_bmp(const RgbImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3)
        return fail(messages::kEmptyImage);
    Result<std::string> header = bmp_file_header(image.width, image.height);
    if (!header) return header;
    const std::size_t stride = bmp_row_bytes(image.width);
    std::string file;
    try {
        file.resize(header.value().size() + stride * static_cast<std::size_t>(image.height));
    } catch (const std::bad_alloc&) {
        return refused(FailureCause::OutOfMemory);
    }
    std::memcpy(file.data(), header.value().data(), header.value().size());
    char* row = file.data() + header.value().size();
    const std::size_t rgb_stride = static_cast<std::size_t>(image.width) * 3;
    for (int y = image.height - 1; y >= 0; --y, row += stride)
        put_bmp_row(image.pixels.data() + static_cast<std::size_t>(y) * rgb_stride, image.width, row);
    return file;
}

}  // namespace sc
