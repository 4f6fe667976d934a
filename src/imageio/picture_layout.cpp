#include "imageio/picture_layout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace sc {

std::size_t MemoryBytes::read_at(std::uint64_t offset, void* out, std::size_t count) const {
    if (offset >= size_) return 0;
    const std::size_t n = std::min<std::uint64_t>(count, size_ - offset);
    std::memcpy(out, data_ + offset, n);
    return n;
}

std::size_t FileBytes::read_at(std::uint64_t offset, void* out, std::size_t count) const {
    if (!in_.is_open()) return 0;
    // Reads in order go on from where the last one ended, through the stream's own buffer.
    if (offset != next_) {
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
        if (!in_) {
            next_ = kNowhere;
            return 0;
        }
    }
    in_.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    const auto got = static_cast<std::size_t>(in_.gcount());
    next_ = in_ ? offset + got : kNowhere;
    return got;
}

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Products of sizes that a hostile header may make as large as it likes: they stop at the largest value.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > kMax / a) return kMax;
    return a * b;
}

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

std::uint32_t be16(const unsigned char* p) { return static_cast<std::uint32_t>(p[0] << 8 | p[1]); }
std::uint32_t be32(const unsigned char* p) { return be16(p) << 16 | be16(p + 2); }

// ---- PNG

// Deflate codes at least a literal/length code and a distance code, a bit each, for every 258 bytes
// it repeats, so no stream inflates more than 1032 times its size.
constexpr std::uint64_t kDeflateMostExpansion = 1032;

PictureLayout png_layout(const ByteSource& bytes) {
    PictureLayout layout;
    std::array<unsigned char, 8 + 8 + 13> head{};
    if (bytes.read_at(0, head.data(), head.size()) != head.size()) return layout;
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(head.data(), kSignature, 8) != 0 || std::memcmp(head.data() + 12, "IHDR", 4) != 0) return layout;
    const unsigned char* ihdr = head.data() + 16;
    const std::uint64_t width = be32(ihdr);
    const std::uint64_t height = be32(ihdr + 4);
    const unsigned depth = ihdr[8];
    const unsigned colour = ihdr[9];
    const bool interlaced = ihdr[12] != 0;
    unsigned samples = 0;       // per pixel in the file
    unsigned held_samples = 0;  // per pixel as the loader expands them (a palette to RGB, maybe alpha)
    switch (colour) {
        case 0: samples = 1, held_samples = 1; break;
        case 2: samples = 3, held_samples = 3; break;
        case 3: samples = 1, held_samples = 4; break;
        case 4: samples = 2, held_samples = 2; break;
        case 6: samples = 4, held_samples = 4; break;
        default: return layout;
    }
    if (width == 0 || height == 0 || depth == 0 || depth > 16) return layout;
    layout.kind = PictureLayout::Kind::Png;
    layout.width = width;
    layout.height = height;
    // The rows' bits without filter bytes or padding: fewer than any interlacing codes.
    const std::uint64_t raw_bytes = times(times(times(width, height), samples), depth) / 8;
    layout.least_file_bytes = raw_bytes / kDeflateMostExpansion;
    if (interlaced) layout.held_bytes = times(times(width, height), held_samples * (depth > 8 ? 2u : 1u));
    return layout;
}

// ---- JPEG

struct JpegComponent {
    unsigned id = 0;
    unsigned h = 1;
    unsigned v = 1;
};

// Walks a JPEG file's markers, reading a chunk at a time.
class JpegWalker {
public:
    explicit JpegWalker(const ByteSource& bytes) : bytes_(bytes) {}

    PictureLayout walk(bool walk_scans) {
        PictureLayout layout;
        unsigned char start[2];
        if (bytes_.read_at(0, start, 2) != 2 || start[0] != 0xff || start[1] != 0xd8) return layout;
        std::uint64_t pos = 2;
        bool have_frame = false;
        for (;;) {
            // A marker: 0xff, any number of fill bytes 0xff, its code.
            int b = byte(pos);
            if (b != 0xff) break;
            while (b == 0xff) b = byte(++pos);
            if (b < 0) break;
            const auto marker = static_cast<unsigned>(b);
            ++pos;
            if (marker == 0xd9) {
                layout.image_end = pos;
                break;
            }
            if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;
            unsigned char length_bytes[2];
            if (bytes_.read_at(pos, length_bytes, 2) != 2) break;
            const std::uint32_t length = be16(length_bytes);
            if (length < 2) break;
            std::vector<unsigned char> segment(length - 2);
            if (!segment.empty() && bytes_.read_at(pos + 2, segment.data(), segment.size()) != segment.size()) break;
            pos += length;
            const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (frame && !have_frame) {
                if (!read_frame(marker, segment, layout)) return PictureLayout{};
                have_frame = true;
            } else if (marker == 0xe0 && segment.size() >= 7 && std::memcmp(segment.data(), "JFIF", 5) == 0) {
                if (segment[5] != 1) layout.harmless_oddity = true;
            } else if (marker == 0xee && segment.size() >= 12 && std::memcmp(segment.data(), "Adobe", 5) == 0) {
                if (segment[11] > 2) layout.harmless_oddity = true;
            } else if (marker == 0xda) {
                if (!have_frame) break;
                read_scan(segment, layout);
                if (!walk_scans) break;
                pos = end_of_entropy_data(pos);
            }
        }
        if (!have_frame) return PictureLayout{};
        layout.walked = walk_scans;
        if (walk_scans && layout.progressive) {
            for (std::size_t c = 0; c < components_.size(); ++c)
                if (full_precision_[c] != kMax) layout.scans_complete = false;
        }
        return layout;
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;

    // The byte at `pos`, -1 past the end.
    int byte(std::uint64_t pos) {
        if (pos < chunk_start_ || pos >= chunk_start_ + chunk_.size()) {
            chunk_.resize(kChunk);
            chunk_.resize(bytes_.read_at(pos, chunk_.data(), kChunk));
            chunk_start_ = pos;
            if (chunk_.empty()) return -1;
        }
        return chunk_[pos - chunk_start_];
    }

    bool read_frame(unsigned marker, const std::vector<unsigned char>& s, PictureLayout& layout) {
        if (s.size() < 6) return false;
        const std::uint64_t height = be16(&s[1]);
        const std::uint64_t width = be16(&s[3]);
        const unsigned count = s[5];
        if (count == 0 || count > 4 || s.size() < 6 + 3u * count || width == 0 || height == 0) return false;
        unsigned h_max = 1, v_max = 1;
        for (unsigned i = 0; i < count; ++i) {
            JpegComponent c;
            c.id = s[6 + 3 * i];
            c.h = s[7 + 3 * i] >> 4;
            c.v = s[7 + 3 * i] & 15;
            if (c.h == 0 || c.v == 0 || c.h > 4 || c.v > 4) return false;
            h_max = std::max(h_max, c.h);
            v_max = std::max(v_max, c.v);
            components_.push_back(c);
        }
        full_precision_.assign(components_.size(), 0);
        layout.kind = PictureLayout::Kind::Jpeg;
        layout.width = width;
        layout.height = height;
        layout.progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
        layout.arithmetic = marker >= 0xc9;
        const bool lossless = marker == 0xc3 || marker == 0xc7 || marker == 0xcb || marker == 0xcf;
        std::uint64_t blocks = 0;         // coded, each at least a bit in a Huffman-coded first scan
        std::uint64_t padded_blocks = 0;  // as the decoder keeps them, rounded up to whole units
        for (const JpegComponent& c : components_) {
            const std::uint64_t w = ceil_div(ceil_div(width * c.h, h_max), 8);
            const std::uint64_t h = ceil_div(ceil_div(height * c.v, v_max), 8);
            blocks += w * h;
            padded_blocks += ceil_div(w, c.h) * c.h * ceil_div(h, c.v) * c.v;
        }
        if (!layout.arithmetic) layout.least_file_bytes = blocks / 8;
        if (layout.progressive && !lossless) layout.held_bytes = padded_blocks * 64 * 2;
        return true;
    }

    // Marks the coefficients a scan brings to full precision (its last successive-approximation bit).
    void read_scan(const std::vector<unsigned char>& s, PictureLayout& layout) {
        if (s.empty()) return;
        const unsigned count = s[0];
        if (s.size() < 1 + 2u * count + 3) return;
        const unsigned first = s[1 + 2 * count];
        const unsigned last = s[2 + 2 * count];
        const unsigned low_bit = s[3 + 2 * count] & 15;
        // A sequential decoder takes every coefficient whatever the scan says, after a warning.
        if (!layout.progressive && (first != 0 || last != 63 || s[3 + 2 * count] != 0)) layout.harmless_oddity = true;
        if (low_bit != 0 || first > last || last > 63) return;
        std::uint64_t bits = 0;
        for (unsigned k = first; k <= last; ++k) bits |= std::uint64_t{1} << k;
        for (unsigned i = 0; i < count; ++i) {
            for (std::size_t c = 0; c < components_.size(); ++c)
                if (components_[c].id == s[1 + 2 * i]) full_precision_[c] |= bits;
        }
    }

    // The first marker after coded data from `pos` (restart markers and stuffed zero bytes are part
    // of the data); the file's end when there is none.
    std::uint64_t end_of_entropy_data(std::uint64_t pos) {
        for (;;) {
            if (pos < chunk_start_ || pos >= chunk_start_ + chunk_.size()) {
                if (byte(pos) < 0) return pos;
            }
            const unsigned char* begin = chunk_.data() + (pos - chunk_start_);
            const unsigned char* end = chunk_.data() + chunk_.size();
            const void* found = std::memchr(begin, 0xff, static_cast<std::size_t>(end - begin));
            if (found == nullptr) {
                pos = chunk_start_ + chunk_.size();
                continue;
            }
            pos = chunk_start_ + static_cast<std::uint64_t>(static_cast<const unsigned char*>(found) - chunk_.data());
            const int next = byte(pos + 1);
            if (next < 0) return pos + 1;
            if (next == 0x00 || (next >= 0xd0 && next <= 0xd7)) {
                pos += 2;
                continue;
            }
            if (next == 0xff) {
                ++pos;
                continue;
            }
            return pos;
        }
    }

    const ByteSource& bytes_;
    std::vector<unsigned char> chunk_;
    std::uint64_t chunk_start_ = 0;
    std::vector<JpegComponent> components_;
    std::vector<std::uint64_t> full_precision_;  // per component, a bit per coefficient
};

}  // namespace

PictureLayout read_picture_layout(const ByteSource& bytes, bool walk_scans) {
    unsigned char magic[2] = {0, 0};
    if (bytes.read_at(0, magic, 2) != 2) return {};
    if (magic[0] == 0xff && magic[1] == 0xd8) return JpegWalker(bytes).walk(walk_scans);
    if (magic[0] == 0x89 && magic[1] == 'P') return png_layout(bytes);
    return {};
}

}  // namespace sc
