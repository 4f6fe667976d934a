#include "imageio/stb_formats.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "imageio/bmp_io.h"

// stb_image itself is compiled once, in stb_image_impl.cpp.
#include <stb_image.h>

namespace sc {

namespace {

Failure<std::string> refused(FailureCause cause) { return fail(std::string(failure_text(cause))); }

const unsigned char* bytes_of(const void* data) { return static_cast<const unsigned char*>(data); }

std::uint32_t le16(const unsigned char* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }
std::uint32_t be16(const unsigned char* p) { return static_cast<std::uint32_t>(p[0] << 8 | p[1]); }
std::uint32_t be32(const unsigned char* p) { return be16(p) << 16 | be16(p + 2); }

// ---- PNM: "P5" (grey) or "P6" (RGB), then width, height and the largest sample as decimal numbers
// between white space and "#" comments, one white-space character, and the samples: one byte each
// up to a largest sample of 255, two (big-endian) above it.

struct PnmHeader {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint32_t max_value = 0;
    unsigned channels = 0;      // 1 or 3
    std::uint64_t data_at = 0;  // where the samples start
    unsigned sample_bytes = 0;  // 1 or 2
};

bool pnm_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads the header as stb_image does (so that both find the same size and the same start of the
// samples), refusing what stb would read with an overflowing int: numbers of more than ten digits.
Result<PnmHeader> parse_pnm(const unsigned char* p, std::size_t size) {
    if (size < 2 || p[0] != 'P' || (p[1] != '5' && p[1] != '6')) return refused(FailureCause::OtherPnm);
    PnmHeader header;
    header.channels = p[1] == '6' ? 3 : 1;
    std::size_t at = 2;
    const auto skip_space = [&] {
        for (;;) {
            while (at < size && pnm_space(p[at])) ++at;
            if (at >= size || p[at] != '#') return;
            while (at < size && p[at] != '\n' && p[at] != '\r') ++at;
        }
    };
    const auto number = [&](std::uint64_t& value) {
        skip_space();
        std::size_t digits = 0;
        value = 0;
        while (at < size && p[at] >= '0' && p[at] <= '9') {
            if (++digits > 10) return false;
            value = value * 10 + (p[at] - '0');
            ++at;
        }
        return digits > 0;
    };
    std::uint64_t max_value = 0;
    if (!number(header.width) || !number(header.height) || !number(max_value)) return refused(FailureCause::Damaged);
    // One white-space character ends the header.
    if (at >= size || !pnm_space(p[at])) return refused(FailureCause::Damaged);
    if (header.width == 0 || header.height == 0 || max_value == 0 || max_value > 65535)
        return refused(FailureCause::Damaged);
    header.max_value = static_cast<std::uint32_t>(max_value);
    header.data_at = at + 1;
    header.sample_bytes = max_value > 255 ? 2 : 1;
    return header;
}

std::uint64_t pnm_least_bytes(const PnmHeader& h) {
    return h.data_at + h.width * h.height * h.channels * h.sample_bytes;
}

// ---- TGA: an 18-byte header, the picture's identification, the colour map and the pixels.

struct TgaHeader {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t least_bytes = 0;
    std::uint64_t pixels_at = 0;
    unsigned pixel_bytes = 0;
    bool run_length = false;
};

// The header's values are those stb_image accepts (the caller has asked stbi_info first).
TgaHeader parse_tga(const unsigned char* p) {
    TgaHeader header;
    header.width = le16(p + 12);
    header.height = le16(p + 14);
    const unsigned id_bytes = p[0];
    const bool mapped = p[1] == 1;
    const unsigned type = p[2];
    const std::uint64_t map_start = le16(p + 3);
    const std::uint64_t map_entries = le16(p + 5);
    const unsigned map_bits = p[7];
    const unsigned pixel_bytes = (p[16] + 7u) / 8u;
    const std::uint64_t pixels = header.width * header.height;
    // stb_image skips `map_start` bytes before the map as well.
    std::uint64_t least = 18 + id_bytes + (mapped ? map_start + map_entries * ((map_bits + 7) / 8) : 0);
    // Run-length packets hold at most 128 pixels each: a header byte and one pixel.
    least += type >= 9 ? (pixels + 127) / 128 * (1 + pixel_bytes) : pixels * pixel_bytes;
    header.least_bytes = least;
    header.pixels_at = 18 + id_bytes + (mapped ? map_start + map_entries * ((map_bits + 7) / 8) : 0);
    header.pixel_bytes = pixel_bytes;
    header.run_length = type >= 9;
    return header;
}

// Where a run-length encoded TGA's last packet ends, found by walking the packets' headers (0: the
// packets run past the end of the file). stb_image would decode a cut file's missing pixels as black.
std::uint64_t tga_packets_end(const TgaHeader& h, const unsigned char* p, std::size_t size) {
    std::uint64_t at = h.pixels_at;
    for (std::uint64_t left = h.width * h.height; left > 0;) {
        if (at >= size) return 0;
        const unsigned packet = p[at++];
        const std::uint64_t count = std::min<std::uint64_t>((packet & 127u) + 1, left);
        at += (packet & 128u) != 0 ? h.pixel_bytes : count * h.pixel_bytes;
        left -= count;
    }
    return at;
}

// ---- PSD: a 26-byte header, three sections each led by its length, the compression and the
// composite picture's channels one after the other.

struct PsdHeader {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t channels = 0;
    unsigned depth = 0;
};

constexpr std::size_t kPsdHeaderBytes = 26;

Result<PsdHeader> parse_psd(const unsigned char* p, std::size_t size) {
    if (size < kPsdHeaderBytes) return refused(FailureCause::Damaged);
    if (be16(p + 4) != 1) return refused(FailureCause::UnsupportedFormat);  // 2: PSB, the large kind
    PsdHeader header;
    header.channels = be16(p + 12);
    header.height = be32(p + 14);
    header.width = be32(p + 18);
    header.depth = be16(p + 22);
    const std::uint32_t mode = be16(p + 24);
    if (header.channels == 0 || header.channels > 16 || header.width == 0 || header.height == 0)
        return refused(FailureCause::Damaged);
    // stb_image reads 8 and 16 bits per sample of RGB pictures.
    if (mode != 3 || (header.depth != 8 && header.depth != 16)) return refused(FailureCause::UnsupportedFormat);
    return header;
}

// The pixels' fewest bytes: stored plainly, every sample; run-length encoded, the rows' byte counts
// and two bytes for every 128 samples of the channels that stb_image reads (at most four).
std::uint64_t psd_pixel_bytes(const PsdHeader& h, bool compressed) {
    if (!compressed) return h.width * h.height * h.channels * (h.depth / 8);
    return h.height * h.channels * 2 + (h.width * h.height + 127) / 128 * 2 * std::min<std::uint64_t>(h.channels, 4);
}

// Where the compression field lies, after the three sections (0: a length runs past the end).
std::uint64_t psd_compression_at(const unsigned char* p, std::size_t size) {
    std::uint64_t at = kPsdHeaderBytes;
    for (int section = 0; section < 3; ++section) {
        if (at + 4 > size) return 0;
        at += 4 + static_cast<std::uint64_t>(be32(p + at));
    }
    return at + 2 > size ? 0 : at;
}

// The whole file's fewest bytes, from the lengths of its sections (0: a length runs past the end).
// With `row_counts`, a run-length encoded picture's rows take the bytes its table of row lengths
// gives (stb_image would decode a cut file's missing rows as black).
std::uint64_t psd_least_bytes(const PsdHeader& h, const unsigned char* p, std::size_t size, bool row_counts) {
    std::uint64_t at = psd_compression_at(p, size);
    if (at == 0) return 0;
    const bool compressed = be16(p + at) != 0;
    at += 2;
    if (!compressed || !row_counts) return at + psd_pixel_bytes(h, compressed);
    const std::uint64_t rows = h.height * h.channels;
    if (at + rows * 2 > size) return at + rows * 2;
    std::uint64_t data = 0;
    for (std::uint64_t row = 0; row < rows; ++row) data += be16(p + at + row * 2);
    return at + rows * 2 + std::max(data, psd_pixel_bytes(h, true) - rows * 2);
}

struct StbFree {
    void operator()(void* pixels) const { stbi_image_free(pixels); }
};

int stb_length(std::size_t size) { return static_cast<int>(size > INT_MAX ? INT_MAX : size); }

Status stb_failure() {
    const char* reason = stbi_failure_reason();
    return fail(decode_failure_text(reason ? reason : ""));
}

Status allocate(RgbImage& out, std::uint64_t width, std::uint64_t height) {
    try {
        out.pixels.resize(static_cast<std::size_t>(width * height * 3));
    } catch (const std::bad_alloc&) {
        return refused(FailureCause::OutOfMemory);
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.orientation = 1;
    return {};
}

// A PNM's samples scaled from 0..max_value to 0..255 (a sample above the maximum counts as the
// maximum), grey repeated into the three channels. 8-bit samples come through stb_image; 16-bit
// ones are taken from the file, since stb_image 2.27 keeps them in the file's byte order and
// mistakes their size when asked for another number of channels. The file's length was checked.
Status decode_pnm(const unsigned char* p, std::size_t size, const PnmHeader& h, RgbImage& out) {
    std::unique_ptr<stbi_uc, StbFree> decoded;
    const unsigned char* samples = p + h.data_at;
    if (h.sample_bytes == 1) {
        int width = 0, height = 0, channels = 0;
        decoded.reset(stbi_load_from_memory(p, stb_length(size), &width, &height, &channels, 0));
        if (!decoded) return stb_failure();
        if (static_cast<std::uint64_t>(width) != h.width || static_cast<std::uint64_t>(height) != h.height ||
            static_cast<unsigned>(channels) != h.channels)
            return refused(FailureCause::Damaged);
        samples = decoded.get();
    }
    if (Status made = allocate(out, h.width, h.height); !made) return made;
    const std::uint64_t count = h.width * h.height * h.channels;
    const std::uint32_t max = h.max_value;
    std::uint8_t* to = out.pixels.data();
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint32_t v = h.sample_bytes == 1 ? samples[i] : be16(samples + 2 * i);
        v = std::min(v, max);
        const auto scaled = static_cast<std::uint8_t>((v * 255 + max / 2) / max);
        if (h.channels == 3) {
            *to++ = scaled;
        } else {
            to[0] = to[1] = to[2] = scaled;
            to += 3;
        }
    }
    return {};
}

// A PSD of more than three channels as one of its first three (the colours) alone: stb_image would
// otherwise take the fourth for an alpha over white and change the colours of every pixel that is
// not opaque, where the program drops alpha and keeps the stored colours. A run-length encoded
// picture loses the other channels' entries of its table of row lengths as well. The file's length
// was checked (psd_least_bytes).
std::string psd_colours_only(const PsdHeader& h, const unsigned char* p, std::size_t size) {
    const std::uint64_t at = psd_compression_at(p, size);
    std::string file(reinterpret_cast<const char*>(p), static_cast<std::size_t>(at + 2));
    file[12] = 0;
    file[13] = 3;
    std::uint64_t rest = at + 2;
    if (be16(p + at) != 0) {
        const std::uint64_t table = h.height * 2;
        file.append(reinterpret_cast<const char*>(p + rest), static_cast<std::size_t>(table * 3));
        rest += table * h.channels;
    }
    file.append(reinterpret_cast<const char*>(p + rest), static_cast<std::size_t>(size - rest));
    return file;
}

// TGA and PSD through stb_image, as 8-bit RGB.
Status decode_rgb(const unsigned char* p, std::size_t size, std::uint64_t width, std::uint64_t height, RgbImage& out) {
    int w = 0, h = 0, channels = 0;
    const std::unique_ptr<stbi_uc, StbFree> rgb(stbi_load_from_memory(p, stb_length(size), &w, &h, &channels, 3));
    if (!rgb) return stb_failure();
    if (static_cast<std::uint64_t>(w) != width || static_cast<std::uint64_t>(h) != height)
        return refused(FailureCause::Damaged);
    if (Status made = allocate(out, width, height); !made) return made;
    std::memcpy(out.pixels.data(), rgb.get(), out.pixels.size());
    return {};
}

}  // namespace

StbFormat signed_stb_format(const void* data, std::size_t size) {
    const unsigned char* p = bytes_of(data);
    if (size >= 2 && p[0] == 'P' && (p[1] == '5' || p[1] == '6')) return StbFormat::Pnm;
    if (size >= 4 && std::memcmp(p, "8BPS", 4) == 0) return StbFormat::Psd;
    return StbFormat::None;
}

bool is_tga(const void* data, std::size_t size) {
    if (size < 18 || signed_stb_format(data, size) != StbFormat::None || is_bmp(data, size)) return false;
    // stbi_info tries the formats with signatures first; none of them matches these bytes.
    int width = 0, height = 0, channels = 0;
    return stbi_info_from_memory(bytes_of(data), stb_length(std::min(size, kStbHeaderBytes)), &width, &height,
                                 &channels) != 0;
}

std::optional<FailureCause> refused_format(const void* data, std::size_t size) {
    const unsigned char* p = bytes_of(data);
    // ICO: reserved 0, type 1, at least one picture.
    if (size >= 6 && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0 && le16(p + 4) != 0)
        return FailureCause::IcoImage;
    // P1 to P4 (PBM, and the text forms of PGM and PPM), P7 (PAM), Pf and PF (PFM).
    if (size >= 3 && p[0] == 'P' && ((p[1] >= '1' && p[1] <= '4') || p[1] == '7' || p[1] == 'f' || p[1] == 'F') &&
        pnm_space(p[2]))
        return FailureCause::OtherPnm;
    return std::nullopt;
}

Result<StbHeader> read_stb_header(StbFormat format, const void* data, std::size_t size) {
    const unsigned char* p = bytes_of(data);
    StbHeader header;
    switch (format) {
        case StbFormat::Pnm: {
            const Result<PnmHeader> pnm = parse_pnm(p, size);
            if (!pnm) return fail(pnm.error());
            header.width = pnm.value().width;
            header.height = pnm.value().height;
            header.least_bytes = pnm_least_bytes(pnm.value());
            return header;
        }
        case StbFormat::Tga: {
            if (!is_tga(data, size)) return refused(FailureCause::UnsupportedFormat);
            const TgaHeader tga = parse_tga(p);
            header.width = tga.width;
            header.height = tga.height;
            header.least_bytes = tga.least_bytes;
            return header;
        }
        case StbFormat::Psd: {
            const Result<PsdHeader> psd = parse_psd(p, size);
            if (!psd) return fail(psd.error());
            header.width = psd.value().width;
            header.height = psd.value().height;
            // The sections' lengths may lie beyond the bytes given: the least the pixels take.
            const std::uint64_t exact = psd_least_bytes(psd.value(), p, size, false);
            header.least_bytes = exact != 0 ? exact : kPsdHeaderBytes + 14 + psd_pixel_bytes(psd.value(), true);
            return header;
        }
        case StbFormat::None: break;
    }
    return refused(FailureCause::UnsupportedFormat);
}

Status decode_stb(StbFormat format, const void* data, std::size_t size, RgbImage& out, std::uint64_t max_pixels) {
    const unsigned char* p = bytes_of(data);
    const Result<StbHeader> header = read_stb_header(format, data, size);
    if (!header) return fail(header.error());
    const std::uint64_t width = header.value().width;
    const std::uint64_t height = header.value().height;
    if (width > max_pixels || height > max_pixels || width * height > max_pixels)
        return fail(too_large_text(width, height, max_pixels));
    std::uint64_t least = header.value().least_bytes;
    if (format == StbFormat::Psd) {
        // The whole file is here: every section's length is known.
        least = psd_least_bytes(parse_psd(p, size).value(), p, size, true);
        if (least == 0) return refused(FailureCause::Damaged);
    } else if (format == StbFormat::Tga) {
        const TgaHeader tga = parse_tga(p);
        if (tga.run_length && least <= size) {
            least = tga_packets_end(tga, p, size);
            if (least == 0) least = size + 1;
        }
    }
    // stb_image reads zeros past the end of its input: a file too short for its picture is refused
    // before pixel memory is taken, as the other formats refuse theirs.
    if (least > size) return fail(implausible_size_text(width, height, size, least));
    if (format == StbFormat::Pnm) return decode_pnm(p, size, parse_pnm(p, size).value(), out);
    if (format == StbFormat::Psd) {
        const PsdHeader psd = parse_psd(p, size).value();
        if (psd.channels > 3) {
            std::string colours;
            try {
                colours = psd_colours_only(psd, p, size);
            } catch (const std::bad_alloc&) {
                return refused(FailureCause::OutOfMemory);
            }
            return decode_rgb(reinterpret_cast<const unsigned char*>(colours.data()), colours.size(), width, height,
                              out);
        }
    }
    return decode_rgb(p, size, width, height, out);
}

}  // namespace sc
