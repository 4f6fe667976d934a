#include "pixels/region_labeller.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)) && !defined(SC_PORTABLE_ONLY)
#include <emmintrin.h>
#define SC_LABELLER_SSE2 1
#endif

namespace sc {

namespace {

// Bytes behind the row up to whole words of pixels: no class has this value.
constexpr std::uint8_t kRowEnd = 0xFF;

constexpr int kDone = std::numeric_limits<int>::max();
// First and last column of the sentinel block behind the last block of a row.
constexpr int kFar = std::numeric_limits<int>::max();

constexpr std::uint64_t kAllBits = ~std::uint64_t{0};

// Bits `from`..63 of a word.
inline std::uint64_t bits_from(int from) { return kAllBits << from; }
// Bits 0..`to` of a word.
inline std::uint64_t bits_upto(int to) { return kAllBits >> (63 - to); }

// Without a POPCNT instruction in the baseline instruction set, std::popcount becomes a library
// call; this is the usual few-instruction form.
inline int bit_count(std::uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((v * 0x0101010101010101ull) >> 56);
}

// First set bit in columns a..b, or -1.
inline int first_set(const std::uint64_t* bits, int a, int b) {
    int w = a >> 6;
    const int last_word = b >> 6;
    std::uint64_t word = bits[w] & bits_from(a & 63);
    for (;;) {
        if (w == last_word) {
            word &= bits_upto(b & 63);
            return word ? (w << 6) + std::countr_zero(word) : -1;
        }
        if (word) return (w << 6) + std::countr_zero(word);
        word = bits[++w];
    }
}

// Last set bit in columns a..b, or -1.
inline int last_set(const std::uint64_t* bits, int a, int b) {
    int w = b >> 6;
    const int first_word = a >> 6;
    std::uint64_t word = bits[w] & bits_upto(b & 63);
    for (;;) {
        if (w == first_word) {
            word &= bits_from(a & 63);
            return word ? (w << 6) + 63 - std::countl_zero(word) : -1;
        }
        if (word) return (w << 6) + 63 - std::countl_zero(word);
        word = bits[--w];
    }
}

// Set bits in columns a..b.
inline std::int64_t count_set(const std::uint64_t* bits, int a, int b) {
    int w = a >> 6;
    const int last_word = b >> 6;
    if (w == last_word) return bit_count(bits[w] & bits_from(a & 63) & bits_upto(b & 63));
    std::int64_t count = bit_count(bits[w] & bits_from(a & 63));
    for (++w; w < last_word; ++w) count += bit_count(bits[w]);
    return count + bit_count(bits[last_word] & bits_upto(b & 63));
}

#if !defined(SC_LABELLER_SSE2)
// Eight bytes as a little-endian word on any machine (a plain load where the machine is one).
inline std::uint64_t load_le(const std::uint8_t* p) {
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return word;
}

// One bit per byte of `word` that equals `value`, byte i giving bit i.
inline std::uint64_t equal_bytes_to_bits(std::uint64_t word, std::uint8_t value) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t x = word ^ (value * 0x0101010101010101ull);
    const std::uint64_t nonzero = (((x & kLow7) + kLow7) | x) & ~kLow7;  // high bit of each nonzero byte
    const std::uint64_t equal = (~nonzero & ~kLow7) >> 7;                // 1 in each byte equal to value
    return (equal * 0x0102040810204080ull) >> 56;
}
#endif

}  // namespace

void RegionLabeller::begin(int width) {
    width_ = width > 0 ? width : 0;
    words_ = (width_ + 63) / 64;
    row_index_ = 0;
    row_.assign(static_cast<std::size_t>(words_) * 64 + 64, kRowEnd);
    bits_.assign(static_cast<std::size_t>(words_) * kClasses, 0);
    previous_bits_.assign(static_cast<std::size_t>(words_) * kClasses, 0);
    // Everything below grows as needed and keeps its capacity for the next picture; nothing is
    // sized for the worst case up front, which for a very wide picture would be far too much.
    for (int c = 0; c < kClasses; ++c) {
        blocks_[c].clear();
        previous_blocks_[c].clear();
        previous_blocks_[c].push_back(Block{kFar, kFar, -1, 1});
    }
    regions_.clear();
    free_regions_.clear();
    merged_away_.clear();
    completed_.clear();
}

int RegionLabeller::new_region(int first, int last, std::int64_t area, std::uint8_t cls) {
    int id;
    if (!free_regions_.empty()) {
        id = free_regions_.back();
        free_regions_.pop_back();
    } else {
        id = static_cast<int>(regions_.size());
        regions_.emplace_back();
    }
    Region& region = regions_[id];
    region.parent = id;
    region.last_row = row_index_;
    region.min_x = first;
    region.max_x = last;
    region.min_y = row_index_;
    region.max_y = row_index_;
    region.first_x = first;
    region.cls = cls;
    region.area = area;
    return id;
}

int RegionLabeller::find(int region) {
    Region* regions = regions_.data();
    while (regions[region].parent != region) {
        const int grandparent = regions[regions[region].parent].parent;
        regions[region].parent = grandparent;
        region = grandparent;
    }
    return region;
}

// Joins two regions that an interval of the current row has just shown to be one. The record
// whose first pixel comes first in the scan keeps the region.
int RegionLabeller::merge(int a, int b) {
    Region* keep = &regions_[a];
    Region* gone = &regions_[b];
    if (gone->min_y < keep->min_y || (gone->min_y == keep->min_y && gone->first_x < keep->first_x)) {
        std::swap(keep, gone);
        std::swap(a, b);
    }
    keep->area += gone->area;
    keep->min_x = std::min(keep->min_x, gone->min_x);
    keep->max_x = std::max(keep->max_x, gone->max_x);
    keep->max_y = std::max(keep->max_y, gone->max_y);
    keep->last_row = std::max(keep->last_row, gone->last_row);
    gone->parent = a;
    merged_away_.push_back(b);
    return a;
}

void RegionLabeller::report(int root) {
    Region& region = regions_[root];
    RegionStats stats;
    stats.color = static_cast<ColorClass>(region.cls);
    stats.area = region.area;
    stats.min_x = region.min_x;
    stats.min_y = region.min_y;
    stats.max_x = region.max_x;
    stats.max_y = region.max_y;
    stats.first_x = region.first_x;
    completed_.push_back(stats);
    region.last_row = kDone;
    free_regions_.push_back(root);
}

void RegionLabeller::pack_row() {
    const std::uint8_t* row = row_.data();
    std::uint64_t* gray = bits_.data();
    std::uint64_t* red = gray + words_;
    std::uint64_t* pink = red + words_;
    for (int w = 0; w < words_; ++w) {
        const std::uint8_t* chunk = row + static_cast<std::size_t>(w) * 64;
        std::uint64_t g = 0, r = 0, p = 0;
#if defined(SC_LABELLER_SSE2)
        const __m128i one = _mm_set1_epi8(1), two = _mm_set1_epi8(2), three = _mm_set1_epi8(3);
        for (int q = 0; q < 4; ++q) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * q));
            const int shift = 16 * q;
            g |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, one))))
                 << shift;
            r |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, two))))
                 << shift;
            p |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, three))))
                 << shift;
        }
#else
        for (int q = 0; q < 8; ++q) {
            const std::uint64_t v = load_le(chunk + 8 * q);
            g |= equal_bytes_to_bits(v, 1) << (8 * q);
            r |= equal_bytes_to_bits(v, 2) << (8 * q);
            p |= equal_bytes_to_bits(v, 3) << (8 * q);
        }
#endif
        gray[w] = g;
        red[w] = r;
        pink[w] = p;
    }
}

void RegionLabeller::label_class(int c) {
    const std::uint64_t* bits = bits_.data() + static_cast<std::size_t>(c) * words_;
    const std::uint64_t* above_bits = previous_bits_.data() + static_cast<std::size_t>(c) * words_;
    Block* const above = previous_blocks_[c].data();
    std::vector<Block>& out = blocks_[c];
    out.clear();
    const auto cls = static_cast<std::uint8_t>(c + 1);
    const int y = row_index_;
    const int words = words_;
    int first_above = 0;

    int w = 0;
    std::uint64_t word = words > 0 ? bits[0] | above_bits[0] : 0;
    for (;;) {
        // Next interval [a, b] of set bits in this row's mask or the one above.
        while (word == 0) {
            if (++w >= words) goto intervals_done;
            word = bits[w] | above_bits[w];
        }
        const int a = (w << 6) + std::countr_zero(word);
        std::uint64_t gaps = ~(bits[w] | above_bits[w]) & bits_from(a & 63);
        while (gaps == 0 && w + 1 < words) {
            ++w;
            gaps = ~(bits[w] | above_bits[w]);
        }
        // Columns past the width are clear, so the interval ends inside the row unless the width
        // fills the last word.
        const int b = gaps == 0 ? (words << 6) - 1 : (w << 6) + std::countr_zero(gaps) - 1;
        if (b + 1 >= (words << 6)) {
            word = 0;
            w = words;
        } else {
            w = (b + 1) >> 6;
            word = (bits[w] | above_bits[w]) & bits_from((b + 1) & 63);
        }

        // Pixels of the row above only: a single run of the row above, which this row does not
        // reach here.
        const int first = first_set(bits, a, b);
        if (first < 0) continue;

        // Blocks above with a pixel in [a, b]. A block that reaches beyond the interval may have
        // its pixels elsewhere; blocks ending left of the interval are done with for this row.
        while (above[first_above].last < a) ++first_above;
        int region = -1;
        for (Block* block = above + first_above; block->first <= b; ++block) {
            if ((block->first < a || block->last > b) &&
                first_set(above_bits, std::max(block->first, a), std::min(block->last, b)) < 0)
                continue;
            block->continued = 1;
            const int root = find(block->region);
            if (region < 0)
                region = root;
            else if (root != region)
                region = merge(region, root);
        }
        const int last = last_set(bits, first, b);
        const std::int64_t area = count_set(bits, first, last);
        if (region < 0) {
            region = new_region(first, last, area, cls);
        } else {
            Region& r = regions_[region];
            r.area += area;
            r.min_x = std::min(r.min_x, first);
            r.max_x = std::max(r.max_x, last);
            r.max_y = y;
            r.last_row = y;
        }
        out.push_back(Block{first, last, region, 0});
    }
intervals_done:
    out.push_back(Block{kFar, kFar, -1, 1});

    // A region of the row above that no interval of this row continued is complete, unless
    // another of its blocks was continued.
    const std::size_t above_count = previous_blocks_[c].size() - 1;
    for (std::size_t i = 0; i < above_count; ++i) {
        if (above[i].continued) continue;
        const int root = find(above[i].region);
        if (regions_[root].last_row < y) report(root);
    }
}

void RegionLabeller::add_row() {
    completed_.clear();
    const std::size_t padded = static_cast<std::size_t>(words_) * 64 + 64;
    std::memset(row_.data() + width_, kRowEnd, padded - static_cast<std::size_t>(width_));
    pack_row();
    for (int c = 0; c < kClasses; ++c) label_class(c);
    if (!merged_away_.empty()) {
        for (int c = 0; c < kClasses; ++c)
            for (Block& block : blocks_[c]) block.region = block.region < 0 ? -1 : find(block.region);
        free_regions_.insert(free_regions_.end(), merged_away_.begin(), merged_away_.end());
        merged_away_.clear();
    }
    std::swap(bits_, previous_bits_);
    for (int c = 0; c < kClasses; ++c) std::swap(blocks_[c], previous_blocks_[c]);
    ++row_index_;
}

void RegionLabeller::finish() {
    completed_.clear();
    for (int c = 0; c < kClasses; ++c) {
        std::vector<Block>& above = previous_blocks_[c];
        for (std::size_t i = 0; i + 1 < above.size(); ++i) {
            const int root = find(above[i].region);
            if (regions_[root].last_row != kDone) report(root);
        }
        above.clear();
        above.push_back(Block{kFar, kFar, -1, 1});
    }
    std::fill(previous_bits_.begin(), previous_bits_.end(), 0);
}

int RegionLabeller::open_top() {
    int top = row_index_;
    for (int c = 0; c < kClasses; ++c) {
        const std::vector<Block>& open = previous_blocks_[c];
        for (std::size_t i = 0; i + 1 < open.size(); ++i) {
            const Region& region = regions_[static_cast<std::size_t>(find(open[i].region))];
            if (region.last_row != kDone) top = std::min(top, region.min_y);
        }
    }
    return top;
}

std::size_t RegionLabeller::memory_bytes() const {
    std::size_t bytes = row_.capacity() + (bits_.capacity() + previous_bits_.capacity()) * sizeof(std::uint64_t) +
                        regions_.capacity() * sizeof(Region) +
                        (free_regions_.capacity() + merged_away_.capacity()) * sizeof(int) +
                        completed_.capacity() * sizeof(RegionStats);
    for (int c = 0; c < kClasses; ++c)
        bytes += (blocks_[c].capacity() + previous_blocks_[c].capacity()) * sizeof(Block);
    return bytes;
}

}  // namespace sc
