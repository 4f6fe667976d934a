#include "pixels/ink_components.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "pixels/multiversion.h"

namespace sc {

namespace {

// The paper of a block: per channel, this share of its pixels is darker. Text, lines and squares
// cover less than the rest of a block, so a high share reads the paper between them, and JPEG noise
// and specks, a few bright pixels, do not reach it.
constexpr int kPaperPercentile = 90;

struct Paper {
    float c[3];
};

// Asks for the cache lines of `bytes` bytes from `p` to be loaded, without waiting for them.
void prefetch_span(const void* p, std::size_t bytes) {
#if defined(__GNUC__) || defined(__clang__)
    constexpr std::size_t kLine = 64;
    const char* begin = static_cast<const char*>(p);
    for (std::size_t at = 0; at < bytes; at += kLine) __builtin_prefetch(begin + at);
    __builtin_prefetch(begin + bytes - 1);
#else
    (void)p;
    (void)bytes;
#endif
}

// Per block, the bright colour of its pixels (every second pixel of every second row: plenty for a
// percentile, at a quarter of the work). One block at a time, so that its counts stay in the
// fastest cache. Paper is nearly one colour, and adding to the same count again and again would
// wait each time for the count before: the samples of a row go in turn to kPaperCountSets sets of
// counts, which are added together when the percentile is read.
constexpr int kPaperCountSets = 4;
constexpr int kPaperAhead = 4;
std::vector<Paper> block_papers(const RgbImage& image, int blocks_x, int blocks_y) {
    std::vector<Paper> papers(static_cast<std::size_t>(blocks_x) * blocks_y);
    // A block has at most 16 * 16 samples, so a set counts at most 16 * 16 / kPaperCountSets.
    static_assert((kPaperBlock / 2) * (kPaperBlock / 2) / kPaperCountSets <= 255);
    std::array<std::uint8_t, kPaperCountSets * 3 * 256> histogram;
    for (int by = 0; by < blocks_y; ++by) {
        const int y_end = std::min(image.height, (by + 1) * kPaperBlock);
        for (int bx = 0; bx < blocks_x; ++bx) {
            histogram.fill(0);
            const int x_begin = bx * kPaperBlock, x_end = std::min(image.width, x_begin + kPaperBlock);
            // The picture is far larger than the caches and each block reads a little of many
            // rows: the rows of the block a few blocks on are asked for now, to be loaded while
            // this one is counted.
            if (const int ahead = x_begin + kPaperAhead * kPaperBlock; ahead < image.width)
                for (int y = by * kPaperBlock; y < y_end; y += 2)
                    prefetch_span(image.at(ahead, y),
                                  3 * static_cast<std::size_t>(std::min(kPaperBlock, image.width - ahead)));
            std::uint32_t n = 0;
            for (int y = by * kPaperBlock; y < y_end; y += 2) {
                const std::uint8_t* p = image.at(x_begin, y);
                int x = x_begin;
                for (; x + 2 * (kPaperCountSets - 1) < x_end; x += 2 * kPaperCountSets) {
                    for (int set = 0; set < kPaperCountSets; ++set, p += 6) {
                        std::uint8_t* h = histogram.data() + set * 3 * 256;
                        ++h[p[0]];
                        ++h[256 + p[1]];
                        ++h[512 + p[2]];
                    }
                    n += kPaperCountSets;
                }
                for (; x < x_end; x += 2, p += 6) {
                    ++histogram[p[0]];
                    ++histogram[256 + p[1]];
                    ++histogram[512 + p[2]];
                    ++n;
                }
            }
            const std::uint32_t darker = n * kPaperPercentile / 100;
            Paper& paper = papers[static_cast<std::size_t>(by) * blocks_x + bx];
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t* h = histogram.data() + c * 256;
                const auto count = [&](int v) {
                    std::uint32_t sum = 0;
                    for (int set = 0; set < kPaperCountSets; ++set) sum += h[set * 3 * 256 + v];
                    return sum;
                };
                // The least level with more than `darker` samples at or below it, found from the
                // top: paper is bright, so few levels lie above it.
                int level = 255;
                std::uint32_t above = 0;
                for (int v = 254; v >= 0; --v) {
                    above += count(v + 1);
                    if (n - above <= darker) break;
                    level = v;
                }
                paper.c[c] = static_cast<float>(std::max(level, 1));
            }
        }
    }
    return papers;
}

// Each block takes the middle paper (by brightness) of itself and its eight neighbours: a block that
// a square or a dense patch of text covers almost whole is outvoted by the blocks beside it, while
// the paper's own changes from place to place (light falling off, a tinted band) are followed.
std::vector<Paper> middle_nearby(const std::vector<Paper>& papers, int blocks_x, int blocks_y) {
    std::vector<Paper> out(papers.size());
    std::vector<std::pair<float, const Paper*>> near;
    for (int by = 0; by < blocks_y; ++by)
        for (int bx = 0; bx < blocks_x; ++bx) {
            near.clear();
            for (int ny = std::max(0, by - 1); ny <= std::min(blocks_y - 1, by + 1); ++ny)
                for (int nx = std::max(0, bx - 1); nx <= std::min(blocks_x - 1, bx + 1); ++nx) {
                    const Paper& p = papers[static_cast<std::size_t>(ny) * blocks_x + nx];
                    near.emplace_back(p.c[0] + p.c[1] + p.c[2], &p);
                }
            const auto middle = near.begin() + static_cast<std::ptrdiff_t>(near.size() / 2);
            std::nth_element(near.begin(), middle, near.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            out[static_cast<std::size_t>(by) * blocks_x + bx] = *middle->second;
        }
    return out;
}

// Paper is white or nearly so, tinted alike all over; light changes its brightness from place to
// place, not its hue. A block whose bright colour has a hue of its own, far from the paper's
// elsewhere, lies on a coloured panel or a large patch of colour: reading what lies on it against
// that colour would turn dark text into pale colours. Such a block takes the paper of the picture
// as a whole (the middle of all blocks), scaled to its own brightness.
constexpr float kPaperHueLimit = 25.0f;
void keep_paper_hue(std::vector<Paper>& papers) {
    if (papers.empty()) return;
    float middle[3];
    std::vector<float> channel(papers.size());
    for (int c = 0; c < 3; ++c) {
        for (std::size_t i = 0; i < papers.size(); ++i) channel[i] = papers[i].c[c];
        const auto mid = channel.begin() + static_cast<std::ptrdiff_t>(channel.size() / 2);
        std::nth_element(channel.begin(), mid, channel.end());
        middle[c] = *mid;
    }
    const float middle_mean = (middle[0] + middle[1] + middle[2]) / 3.0f;
    for (Paper& p : papers) {
        const float mean = (p.c[0] + p.c[1] + p.c[2]) / 3.0f;
        float off = 0.0f;
        for (int c = 0; c < 3; ++c) {
            const float d = (p.c[c] - mean) - (middle[c] - middle_mean);
            off += d * d;
        }
        if (off <= kPaperHueLimit * kPaperHueLimit) continue;
        const float scale = middle_mean > 0.0f ? mean / middle_mean : 1.0f;
        for (int c = 0; c < 3; ++c) p.c[c] = std::clamp(middle[c] * scale, 1.0f, 255.0f);
    }
}

// Where a coordinate lies between block centres: the lower block and the weight of the upper one.
void between_centres(int coordinate, int blocks, int& lower, float& weight) {
    const float f = (static_cast<float>(coordinate) + 0.5f) / kPaperBlock - 0.5f;
    if (f <= 0.0f) {
        lower = 0;
        weight = 0.0f;
    } else if (f >= static_cast<float>(blocks - 1)) {
        lower = std::max(0, blocks - 2);
        weight = blocks > 1 ? 1.0f : 0.0f;
    } else {
        lower = static_cast<int>(f);
        weight = f - static_cast<float>(lower);
    }
}

// How far towards the gray of equal brightness a piece's colour may lie, as a share of how far it
// may lie towards white.
constexpr double kGreyShare = 0.25;
// The same share when choosing which colour a piece is nearest to. A thin light outline may lose
// nearly all of its colour in JPEG while the nearest gray does not lose any: a washed-out pink outline
// lies closer to the gray target than to the pink one until the pink may lose as much of its colour
// as of its contrast. Its distance is then still measured with kGreyShare, so that gray text and
// brown marks stay far from red. A filled square keeps its colour: its choice, too, is made with
// kGreyShare, so that a gray square is not taken for a pale pink washed out to its gray.
constexpr double kChoiceGreyShare = 1.0;

// How far a colour lies from the gray of its own mean.
double chroma_of(const Rgb& c) {
    const double mean = (c.r + c.g + c.b) / 3.0;
    return std::sqrt((c.r - mean) * (c.r - mean) + (c.g - mean) * (c.g - mean) + (c.b - mean) * (c.b - mean));
}

}  // namespace

namespace ink_detail {

// Declared ahead only because external functions without a declaration look like a forgotten
// anonymous namespace (-Wmissing-declarations).
SC_MULTIVERSION void mix_gains(const std::uint16_t* SC_RESTRICT upper, const std::uint16_t* SC_RESTRICT lower,
                               std::uint16_t w1, std::size_t n, std::uint16_t* SC_RESTRICT gain);
SC_MULTIVERSION void flatten_row(const std::uint8_t* SC_RESTRICT rgb, const std::uint16_t* SC_RESTRICT gain,
                                 std::size_t width, std::uint8_t* SC_RESTRICT flat,
                                 std::uint16_t* SC_RESTRICT strength);
SC_MULTIVERSION void white_row_strengths(const std::uint8_t* SC_RESTRICT rgb, std::size_t width,
                                         std::uint16_t* SC_RESTRICT strength);
SC_MULTIVERSION void mark_ink(const std::uint16_t* SC_RESTRICT strength, std::size_t n, std::uint16_t min_strength,
                              std::uint8_t* SC_RESTRICT out);
SC_MULTIVERSION bool strong_median_values(const std::uint16_t* SC_RESTRICT strength,
                                          const std::uint8_t* const* channels, std::size_t n,
                                          std::uint8_t* SC_RESTRICT scratch, int* rgb);

// A row of gains between two block rows: the lower one weighs w1 / 256.
SC_MULTIVERSION void mix_gains(const std::uint16_t* SC_RESTRICT upper, const std::uint16_t* SC_RESTRICT lower,
                               std::uint16_t w1, std::size_t n, std::uint16_t* SC_RESTRICT gain) {
    const std::uint32_t w0 = 256u - w1;
    for (std::size_t i = 0; i < n; ++i)
        gain[i] = static_cast<std::uint16_t>((upper[i] * w0 + lower[i] * std::uint32_t{w1} + 128u) >> 8);
}

// Pixels are deinterleaved in blocks of this many into 16-bit planes, which the compiler turns
// into vector code.
constexpr std::size_t kFlatBlock = 32;

// One value on white paper: (p * gain + 128) >> 8, at most 255, in 16-bit lanes: with p shifted up
// by 8 bits, the high half of the product is p * gain >> 8 and the top bit of the low half is the
// rounding.
inline std::uint16_t on_white(std::uint8_t p, std::uint16_t gain) {
    const std::uint32_t product = std::uint32_t{static_cast<std::uint16_t>(p << 8)} * gain;
    const std::uint16_t high = static_cast<std::uint16_t>(product >> 16);
    const std::uint16_t round = static_cast<std::uint16_t>(static_cast<std::uint16_t>(product) >> 15);
    const std::uint16_t v = static_cast<std::uint16_t>(high + round);
    return v < 255 ? v : std::uint16_t{255};
}

// Whether a run of kFlatBlock pixels from `rgb` is all white (255 in every channel).
inline bool white_run(const std::uint8_t* rgb) {
    std::uint8_t all = 0xFF;
    for (std::size_t i = 0; i < 3 * kFlatBlock; ++i) all &= rgb[i];
    return all == 0xFF;
}

// The strengths of a run of kFlatBlock pixels from their distances below 255, one plane per channel.
// A square is a multiple of 4 or one more, so the three squares' remainders never add up to 4: the
// quarter of their sum is the sum of their quarters, which stays within 16 bits (three times 65025 /
// 4) and needs no wider lanes.
inline void run_strengths(const std::uint16_t (&off)[3][kFlatBlock], std::uint16_t* SC_RESTRICT strength) {
    for (std::size_t j = 0; j < kFlatBlock; ++j) {
        const auto quarter = [&](std::size_t c) {
            return static_cast<std::uint16_t>(static_cast<std::uint16_t>(off[c][j] * off[c][j]) >> 2);
        };
        strength[j] = static_cast<std::uint16_t>(quarter(0) + quarter(1) + quarter(2));
    }
}

// The strength of one pixel from its three values on white paper.
inline std::uint16_t pixel_strength(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return static_cast<std::uint16_t>(((255u - r) * (255u - r) + (255u - g) * (255u - g) + (255u - b) * (255u - b)) >>
                                      2);
}

// A row's colours on white paper, and each pixel's strength: its squared distance from white,
// divided by 4.
SC_MULTIVERSION void flatten_row(const std::uint8_t* SC_RESTRICT rgb, const std::uint16_t* SC_RESTRICT gain,
                                 std::size_t width, std::uint8_t* SC_RESTRICT flat,
                                 std::uint16_t* SC_RESTRICT strength) {
    std::size_t x = 0;
    for (; x + kFlatBlock <= width; x += kFlatBlock) {
        const std::size_t at = 3 * x;
        // Most of a page is white paper, and white stays white whatever the paper: no gain is below
        // 1 (the paper is never brighter than 255), so a white pixel is 255 on white paper and has
        // no strength.
        if (white_run(rgb + at)) {
            for (std::size_t i = 0; i < 3 * kFlatBlock; ++i) flat[at + i] = 0xFF;
            for (std::size_t j = 0; j < kFlatBlock; ++j) strength[x + j] = 0;
            continue;
        }
        std::uint16_t values[3 * kFlatBlock];
        for (std::size_t i = 0; i < 3 * kFlatBlock; ++i) {
            values[i] = on_white(rgb[at + i], gain[at + i]);
            flat[at + i] = static_cast<std::uint8_t>(values[i]);
        }
        std::uint16_t off[3][kFlatBlock];
        for (std::size_t j = 0; j < kFlatBlock; ++j)
            for (std::size_t c = 0; c < 3; ++c) off[c][j] = static_cast<std::uint16_t>(255 - values[3 * j + c]);
        run_strengths(off, strength + x);
    }
    for (; x < width; ++x) {
        std::uint16_t v[3];
        for (std::size_t c = 0; c < 3; ++c) {
            v[c] = on_white(rgb[3 * x + c], gain[3 * x + c]);
            flat[3 * x + c] = static_cast<std::uint8_t>(v[c]);
        }
        strength[x] = pixel_strength(v[0], v[1], v[2]);
    }
}

// The strengths on white paper, where every gain is 1 and leaves each value as it is (on_white(p,
// 256) is p): the colours are the picture's own.
SC_MULTIVERSION void white_row_strengths(const std::uint8_t* SC_RESTRICT rgb, std::size_t width,
                                         std::uint16_t* SC_RESTRICT strength) {
    std::size_t x = 0;
    for (; x + kFlatBlock <= width; x += kFlatBlock) {
        const std::size_t at = 3 * x;
        if (white_run(rgb + at)) {
            for (std::size_t j = 0; j < kFlatBlock; ++j) strength[x + j] = 0;
            continue;
        }
        std::uint16_t off[3][kFlatBlock];
        for (std::size_t j = 0; j < kFlatBlock; ++j)
            for (std::size_t c = 0; c < 3; ++c) off[c][j] = static_cast<std::uint16_t>(255 - rgb[at + 3 * j + c]);
        run_strengths(off, strength + x);
    }
    for (; x < width; ++x) strength[x] = pixel_strength(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
}

// 1 where a pixel is ink, 0 where it is not. Apart from the strengths (a byte pointer may point
// anywhere, so without that promise every byte written would be taken to change the strengths
// still to be read, and the loop would go one pixel at a time).
SC_MULTIVERSION void mark_ink(const std::uint16_t* SC_RESTRICT strength, std::size_t n, std::uint16_t min_strength,
                              std::uint8_t* SC_RESTRICT out) {
    for (std::size_t x = 0; x < n; ++x) out[x] = strength[x] >= min_strength ? 1 : 0;
}

// The steps of strong_median_values, inlined into it so that they take its vector instructions and
// cost no call each: a piece's median takes a few dozen of them.
//
// How many of the values are at most `most`: counted in 16-bit lanes, which the compiler does twice
// as many at a time as 32-bit counts, over stretches short enough for such a count not to overflow.
inline std::size_t count_strengths_at_most(const std::uint16_t* values, std::size_t n, std::uint16_t most) {
    constexpr std::size_t kStretch = 0xFFFF;
    std::size_t count = 0;
    for (std::size_t start = 0; start < n; start += kStretch) {
        const std::size_t end = std::min(n, start + kStretch);
        std::uint16_t c = 0;
        for (std::size_t k = start; k < end; ++k) c = static_cast<std::uint16_t>(c + (values[k] <= most ? 1 : 0));
        count += c;
    }
    return count;
}

// The least strength above 0 (0xFFFF when there is none) and the most, in least_most[0] and [1]:
// the least is found as the least of each strength less 1, which turns 0 into the largest value.
inline void strength_range(const std::uint16_t* values, std::size_t n, std::uint16_t* least_most) {
    std::uint16_t least = 0xFFFF, most = 0;
    for (std::size_t k = 0; k < n; ++k) {
        least = std::min(least, static_cast<std::uint16_t>(values[k] - 1));
        most = std::max(most, values[k]);
    }
    least_most[0] = static_cast<std::uint16_t>(least + 1 == 0x10000 ? 0xFFFF : least + 1);
    least_most[1] = most;
}

// A channel's values where the strength is at least `strong`, and 255 elsewhere; in lo_hi[0] and
// [1], the least and the most of the values where it is that strong (255 and 0 when none is).
// Written with masks, which the compiler does many at a time.
inline void pick_strong(const std::uint16_t* SC_RESTRICT strength, const std::uint8_t* SC_RESTRICT channel,
                        std::size_t n, std::uint16_t strong, std::uint8_t* SC_RESTRICT out,
                        std::uint8_t* SC_RESTRICT lo_hi) {
    std::uint8_t lo = 255, hi = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const auto mask = static_cast<std::uint8_t>(strength[k] >= strong ? 0xFF : 0);
        const auto kept = static_cast<std::uint8_t>(channel[k] & mask);
        out[k] = static_cast<std::uint8_t>(kept | static_cast<std::uint8_t>(~mask));
        lo = std::min(lo, out[k]);
        hi = std::max(hi, kept);
    }
    lo_hi[0] = lo;
    lo_hi[1] = hi;
}

// The value at `rank` (0-based) of `n` values, as sorting them would give it, where the answer
// lies within [lo, hi]: the least value that more than `rank` of them do not exceed, found by
// halving the range. Each step counts over all the values, which the compiler does many at a time,
// so that a piece's few hundred pixels take a few dozen vector steps per halving, with no branch
// that depends on the values.
template <class T, class Count>
inline int value_at_rank(const T* values, std::size_t n, int lo, int hi, std::size_t rank, Count count_at_most) {
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (count_at_most(values, n, static_cast<T>(mid)) > rank)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Of the pixels whose strength is above 0, the stronger half: the median of each channel there, in
// rgb (see strong_median). False, and nothing set, when no strength is above 0. `scratch` holds
// 3 * n values.
SC_MULTIVERSION bool strong_median_values(const std::uint16_t* SC_RESTRICT strength,
                                          const std::uint8_t* const* channels, std::size_t n,
                                          std::uint8_t* SC_RESTRICT scratch, int* rgb) {
    const std::size_t others = count_strengths_at_most(strength, n, 0);
    if (others == n) return false;
    std::uint16_t least_most[2];
    strength_range(strength, n, least_most);
    const std::uint16_t least = least_most[0], most = least_most[1];
    const std::size_t own = n - others;
    const auto strong = static_cast<std::uint16_t>(value_at_rank(
        strength, n, least, most, others + own / 2,
        [](const std::uint16_t* v, std::size_t m, std::uint16_t at) { return count_strengths_at_most(v, m, at); }));
    // At least 1: the piece's pixels are ink.
    const std::size_t counted = n - count_strengths_at_most(strength, n, static_cast<std::uint16_t>(strong - 1));
    int lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
        std::uint8_t lo_hi[2];
        pick_strong(strength, channels[c], n, strong, scratch + static_cast<std::size_t>(c) * n, lo_hi);
        lo[c] = lo_hi[0];
        hi[c] = lo_hi[1];
    }
    // The three channels' ranges halved side by side (value_at_rank for each), one count of each per
    // pass over their values: a channel already settled keeps its value.
    const std::size_t rank = counted / 2;
    const std::uint8_t* const r = scratch;
    const std::uint8_t* const g = scratch + n;
    const std::uint8_t* const b = scratch + 2 * n;
    while (lo[0] < hi[0] || lo[1] < hi[1] || lo[2] < hi[2]) {
        int mid[3];
        for (int c = 0; c < 3; ++c) mid[c] = lo[c] + (hi[c] - lo[c]) / 2;
        const auto mr = static_cast<std::uint8_t>(mid[0]), mg = static_cast<std::uint8_t>(mid[1]),
                   mb = static_cast<std::uint8_t>(mid[2]);
        // In 8-bit counts over stretches of at most 255 values, which cannot overflow.
        std::size_t count[3] = {0, 0, 0};
        for (std::size_t start = 0; start < n; start += 0xFF) {
            const std::size_t end = std::min(n, start + 0xFF);
            std::uint8_t cr = 0, cg = 0, cb = 0;
            for (std::size_t k = start; k < end; ++k) {
                cr = static_cast<std::uint8_t>(cr + (r[k] <= mr ? 1 : 0));
                cg = static_cast<std::uint8_t>(cg + (g[k] <= mg ? 1 : 0));
                cb = static_cast<std::uint8_t>(cb + (b[k] <= mb ? 1 : 0));
            }
            count[0] += cr;
            count[1] += cg;
            count[2] += cb;
        }
        for (int c = 0; c < 3; ++c) {
            if (lo[c] >= hi[c]) continue;
            if (count[c] > rank)
                hi[c] = mid[c];
            else
                lo[c] = mid[c] + 1;
        }
    }
    for (int c = 0; c < 3; ++c) rgb[c] = lo[c];
    return true;
}

}  // namespace ink_detail

void begin_reading_against_paper(const RgbImage& image, InkPicture& out, int keep_rows) {
    const int width = image.width, height = image.height;
    out.width = width;
    out.height = height;
    out.rows = keep_rows > 0 && keep_rows < height ? keep_rows : height;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(out.rows);
    out.flat.resize(3 * pixels);
    out.strength.resize(pixels);
    out.colour_rows.assign(static_cast<std::size_t>(out.rows), nullptr);
    out.mixed_block = -1;
    out.mixed_weight = 0;
    out.white_gain = false;
    if (width <= 0 || height <= 0) return;
    const int blocks_x = (width + kPaperBlock - 1) / kPaperBlock;
    const int blocks_y = (height + kPaperBlock - 1) / kPaperBlock;
    out.blocks_y = blocks_y;
    std::vector<Paper> papers = middle_nearby(block_papers(image, blocks_x, blocks_y), blocks_x, blocks_y);
    keep_paper_hue(papers);

    // The scale that turns the paper white, per block; interpolated between block centres.
    std::vector<Paper> gains(papers.size());
    for (std::size_t i = 0; i < papers.size(); ++i)
        for (int c = 0; c < 3; ++c) gains[i].c[c] = 255.0f / papers[i].c[c];
    // A block row of white paper spreads to gains of 1 (256) all along: (1 + 0 * wx) * 256 + 0.5.
    out.white_block_row.assign(static_cast<std::size_t>(blocks_y), 1);
    for (int by = 0; by < blocks_y; ++by)
        for (int bx = 0; bx < blocks_x; ++bx)
            for (const float g : gains[static_cast<std::size_t>(by) * blocks_x + bx].c)
                if (g != 1.0f) out.white_block_row[static_cast<std::size_t>(by)] = 0;
    // The gains of each block row spread over the picture's width once (between block centres),
    // in 8.8 fixed point; each picture row takes the mix of the two block rows around it. Integers
    // over plain arrays without branches, which the compiler handles many values at a time.
    const std::size_t row_values = static_cast<std::size_t>(static_cast<unsigned>(width)) * 3;
    std::vector<std::uint16_t>& spread = out.spread;
    spread.resize(row_values * static_cast<std::size_t>(static_cast<unsigned>(blocks_y)));
    std::vector<int> column_block(static_cast<std::size_t>(width));
    std::vector<float> column_weight(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        between_centres(x, blocks_x, column_block[static_cast<std::size_t>(x)],
                        column_weight[static_cast<std::size_t>(x)]);
    for (int by = 0; by < blocks_y; ++by) {
        std::uint16_t* out_row = spread.data() + row_values * static_cast<std::size_t>(by);
        if (out.white_block_row[static_cast<std::size_t>(by)] != 0) {
            std::fill(out_row, out_row + row_values, std::uint16_t{256});
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const int bx = column_block[static_cast<std::size_t>(x)];
            const float wx = column_weight[static_cast<std::size_t>(x)];
            const int bx1 = std::min(blocks_x - 1, bx + 1);
            const Paper& left = gains[static_cast<std::size_t>(by) * blocks_x + bx];
            const Paper& right = gains[static_cast<std::size_t>(by) * blocks_x + bx1];
            for (int c = 0; c < 3; ++c) {
                // Never below 1 (256), which flatten_row counts on for white pixels; the gains are
                // at least 1 already, since no paper is brighter than 255.
                const float g = (left.c[c] + (right.c[c] - left.c[c]) * wx) * 256.0f + 0.5f;
                out_row[static_cast<std::size_t>(x) * 3 + c] =
                    static_cast<std::uint16_t>(std::clamp(g, 256.0f, 65535.0f));
            }
        }
    }
    out.gain.resize(row_values);
}

void read_row_against_paper(const RgbImage& image, InkPicture& out, int y) {
    const int width = image.width;
    const std::size_t row_values = static_cast<std::size_t>(static_cast<unsigned>(width)) * 3;
    int by = 0;
    float wy = 0.0f;
    between_centres(y, out.blocks_y, by, wy);
    // The light changes slowly: the mix moves in eighths of a block, so that each row of gains
    // serves several picture rows.
    const std::uint32_t w1 = static_cast<std::uint32_t>(wy * 8.0f + 0.5f) * 32;
    if (by != out.mixed_block || w1 != out.mixed_weight) {
        out.mixed_block = by;
        out.mixed_weight = w1;
        const int by1 = std::min(out.blocks_y - 1, by + 1);
        // Between two block rows of white paper every gain is 1, whatever the mix.
        out.white_gain = out.white_block_row[static_cast<std::size_t>(by)] != 0 &&
                         out.white_block_row[static_cast<std::size_t>(by1)] != 0;
        if (!out.white_gain)
            ink_detail::mix_gains(out.spread.data() + row_values * static_cast<std::size_t>(by),
                                  out.spread.data() + row_values * static_cast<std::size_t>(by1),
                                  static_cast<std::uint16_t>(w1), row_values, out.gain.data());
    }
    const auto n = static_cast<std::size_t>(static_cast<unsigned>(width));
    std::uint8_t* const flat = out.flat.data() + 3 * out.row_start(y);
    const std::uint8_t*& colours = out.colour_rows[static_cast<std::size_t>(y % out.rows)];
    if (out.white_gain) {
        ink_detail::white_row_strengths(image.at(0, y), n, out.strength.data() + out.row_start(y));
        colours = image.at(0, y);
    } else {
        ink_detail::flatten_row(image.at(0, y), out.gain.data(), n, flat, out.strength.data() + out.row_start(y));
        colours = flat;
    }
}

void mark_ink_row(const InkPicture& ink, int y, std::uint16_t min_strength, std::uint8_t* out) {
    ink_detail::mark_ink(ink.strength.data() + ink.row_start(y),
                         static_cast<std::size_t>(static_cast<unsigned>(ink.width)), min_strength, out);
}

void read_against_paper(const RgbImage& image, InkPicture& out) {
    begin_reading_against_paper(image, out);
    for (int y = 0; y < image.height && image.width > 0; ++y) read_row_against_paper(image, out, y);
}

namespace {

// A place in a piece's box, while the piece is followed from its first pixel.
struct Px {
    int x, y;
};

// Pixels of a box gathered for a reading: their strengths, 0 where a pixel is not the piece's (a
// piece's own pixels are ink, whose strength is at least 1), and their colours, one list per
// channel.
struct Gathered {
    std::vector<std::uint16_t> strength;
    std::vector<std::uint8_t> channel[3];
    std::size_t n = 0;
};

// Of the stronger half of the piece's pixels in `g`, the median of each channel: the strength at
// rank m / 2 of its m pixels and, of the pixels at least that strong, each channel's value at
// rank k / 2, as sorting would give them. The others' strength of 0 puts them below the piece's
// pixels, so that the piece's rank lies that many places further; a channel's values of pixels
// that do not count are taken as 255, which no rank below the count of those that do reaches
// before their own values. Nothing is set when the piece has no pixels there.
void strong_median(Gathered& g, double* rgb) {
    thread_local std::vector<std::uint8_t> scratch;
    scratch.resize(3 * g.n);
    const std::uint8_t* const channels[3] = {g.channel[0].data(), g.channel[1].data(), g.channel[2].data()};
    int values[3];
    if (!ink_detail::strong_median_values(g.strength.data(), channels, g.n, scratch.data(), values)) return;
    for (int c = 0; c < 3; ++c) rgb[c] = values[c];
}

// The piece last collected on this thread: its box, where its rows lie in the ink's rows, which of
// the box's pixels are its own (when the box holds more than the piece) and which sides it covers.
struct PiecePixels {
    const InkPicture* ink = nullptr;
    std::uint16_t min_strength = 0;
    std::vector<std::size_t> row_starts;             // where each row of its box begins in the ink's strengths
    std::vector<const std::uint8_t*> colour_starts;  // and its colours
    // When the box holds other ink too, 1 for each of the box's pixels that is the piece's (row by
    // row); else the piece is all the box's ink.
    bool alone = true;
    std::vector<std::uint8_t> own;
    // Per column (top, bottom) and row (left, right) of the box, whether the piece covers that
    // side there.
    std::vector<std::uint8_t> sides;
    int bw = 0, bh = 0, band = 0;
};
thread_local PiecePixels t_piece;

// Gathers the pixels of the piece's box that lie from `near` up to (not including) `far` pixels
// in from the nearest of its sides: each row in turn, the stretches of it at that depth.
void gather(int near, int far, Gathered& g) {
    const PiecePixels& p = t_piece;
    const InkPicture& ink = *p.ink;
    const int bw = p.bw, bh = p.bh;
    const std::size_t most = static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh);
    g.strength.resize(most);
    for (auto& channel : g.channel) channel.resize(most);
    std::size_t n = 0;
    const auto take = [&](int y, int x0, int x1) {
        if (x0 >= x1) return;
        const std::size_t row = p.row_starts[static_cast<std::size_t>(y)];
        const std::uint16_t* strength = ink.strength.data() + row;
        const std::uint8_t* colour = p.colour_starts[static_cast<std::size_t>(y)];
        std::uint16_t* to = g.strength.data() + n;
        if (p.alone) {
            const std::uint16_t level = p.min_strength;
            for (int x = x0; x < x1; ++x) to[x - x0] = strength[x] >= level ? strength[x] : std::uint16_t{0};
        } else {
            const std::uint8_t* own = p.own.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bw);
            for (int x = x0; x < x1; ++x) to[x - x0] = own[x] != 0 ? strength[x] : std::uint16_t{0};
        }
        std::uint8_t* r = g.channel[0].data() + n;
        std::uint8_t* gr = g.channel[1].data() + n;
        std::uint8_t* b = g.channel[2].data() + n;
        for (int x = x0; x < x1; ++x) {
            r[x - x0] = colour[3 * x];
            gr[x - x0] = colour[3 * x + 1];
            b[x - x0] = colour[3 * x + 2];
        }
        n += static_cast<std::size_t>(x1 - x0);
    };
    for (int y = 0; y < bh; ++y) {
        const int dy = std::min(y, bh - 1 - y);
        if (dy < near) continue;
        if (dy < far) {
            take(y, near, bw - near);
            continue;
        }
        // Deep enough down the box: only the columns at that depth from the left or right side.
        const int left_end = std::min(far, bw - near);
        take(y, near, left_end);
        take(y, std::max({bw - far, left_end, near}), bw - near);
    }
    g.n = n;
}

// Finds the piece's own pixels and what its shape tells (ok, edge_cover, ring_fill); its colours
// are read afterwards, as they are needed, by read_ring, read_whole and read_rim.
void collect_piece(const InkPicture& ink, const RegionStats& region, std::uint16_t min_strength, PieceReading& out) {
    out = PieceReading{};
    const int bw = region.max_x - region.min_x + 1, bh = region.max_y - region.min_y + 1;
    // The piece's own pixels, found again from its first one: its box may hold other pieces (the
    // marks inside an outline).
    thread_local std::vector<Px> stack;
    t_piece.ink = &ink;
    t_piece.min_strength = min_strength;
    t_piece.bw = bw;
    t_piece.bh = bh;
    t_piece.alone = true;
    t_piece.sides.clear();
    std::vector<std::size_t>& row_starts = t_piece.row_starts;
    row_starts.resize(static_cast<std::size_t>(bh));
    std::vector<const std::uint8_t*>& colour_starts = t_piece.colour_starts;
    colour_starts.resize(static_cast<std::size_t>(bh));
    // The box's rows were read against the paper up to a few dozen rows ago and have mostly left
    // the nearest caches since: all of them are asked for at once here, strengths and colours,
    // rather than one after another as the passes below reach them.
    for (int y = 0; y < bh; ++y) {
        const std::size_t row = ink.row_start(region.min_y + y) + static_cast<std::size_t>(region.min_x);
        row_starts[static_cast<std::size_t>(y)] = row;
        const std::uint8_t* colours = ink.colours(region.min_y + y) + 3 * static_cast<std::size_t>(region.min_x);
        colour_starts[static_cast<std::size_t>(y)] = colours;
        prefetch_span(ink.strength.data() + row, static_cast<std::size_t>(bw) * 2);
        prefetch_span(colours, static_cast<std::size_t>(bw) * 3);
    }
    const auto strength_row = [&](int y) { return ink.strength.data() + row_starts[static_cast<std::size_t>(y)]; };
    const auto ink_at = [&](int x, int y) { return strength_row(y)[x] >= min_strength; };
    int start = -1;
    for (int x = std::max(region.first_x, region.min_x) - region.min_x; x < bw && start < 0; ++x)
        if (ink_at(x, 0)) start = x;
    if (start < 0) return;
    // How much of the box's outline the piece covers: each column (row) of the box counts for the
    // top and bottom (left and right) side when the piece has a pixel in it within the band along
    // that side. A square, filled or drawn as an outline, and turned by a few degrees, covers all
    // four sides; text, blobs and strokes leave stretches of them open.
    const int band = std::clamp(std::min(bw, bh) / 3, 2, kEdgeBand);
    t_piece.band = band;
    std::vector<std::uint8_t>& sides = t_piece.sides;
    sides.assign(2 * static_cast<std::size_t>(bw) + 2 * static_cast<std::size_t>(bh), 0);
    std::uint8_t* const side = sides.data();
    // The colour: of the stronger half of its pixels, the median of each channel. The middle of a
    // blurred outline and the core of a filled square are its bulk; dark marks touching an
    // outline, and JPEG ringing, are few. The same read from the band along the box's sides alone
    // gives an outline's own colour when what it holds (a tint, marks) is joined to it and is as
    // large as the outline.
    std::int64_t in_band = 0;
    // Most boxes hold their piece alone: when the box holds no more ink than the region's area,
    // that ink is the piece, counted a row at a time without following its pixels (stopping at the
    // row in which it outgrows the area), and the sides it reaches are noted from the rows along
    // them.
    const int left_end = std::min(band, bw), right_start = std::max(0, bw - band);
    const int ring_right = std::max(left_end, right_start);
    const auto count_ink = [&](const std::uint16_t* strength, int x0, int x1) {
        std::int64_t count = 0;
        for (int x = x0; x < x1; ++x) count += strength[x] >= min_strength ? 1 : 0;
        return count;
    };
    std::int64_t found = 0;
    if (region.area > 0) {
        for (int y = 0; y < bh && found <= region.area; ++y) {
            const std::uint16_t* strength = strength_row(y);
            const bool top = y < band, bottom = y >= bh - band;
            const std::int64_t row_ink = count_ink(strength, 0, bw);
            found += row_ink;
            if (row_ink == 0) continue;
            std::uint8_t left = 0, right = 0;
            for (int x = 0; x < left_end; ++x) left |= strength[x] >= min_strength ? 1 : 0;
            for (int x = right_start; x < bw; ++x) right |= strength[x] >= min_strength ? 1 : 0;
            side[2 * bw + y] |= left;
            side[2 * bw + bh + y] |= right;
            if (top || bottom) {
                in_band += row_ink;
                for (int x = 0; x < bw; ++x) {
                    const std::uint8_t is_ink = strength[x] >= min_strength ? 1 : 0;
                    if (top) side[x] |= is_ink;
                    if (bottom) side[bw + x] |= is_ink;
                }
            } else {
                in_band += count_ink(strength, 0, left_end) + count_ink(strength, ring_right, bw);
            }
        }
    }
    const bool alone = region.area > 0 && found == region.area;
    if (!alone) {
        t_piece.alone = false;
        in_band = 0;
        std::fill(sides.begin(), sides.end(), std::uint8_t{0});
        std::vector<std::uint8_t>& seen = t_piece.own;
        seen.assign(static_cast<std::size_t>(bw) * bh, 0);
        // Followed a run of a row at a time: a seed's run is all unseen (a run seen before would
        // have taken the seed with it), and each run of ink beside it, above or below (touching it
        // at a corner included), gives one seed.
        stack.clear();
        stack.push_back(Px{start, 0});
        while (!stack.empty()) {
            const Px p = stack.back();
            stack.pop_back();
            std::uint8_t* const seen_row = seen.data() + static_cast<std::size_t>(p.y) * bw;
            if (seen_row[p.x] != 0) continue;
            const std::uint16_t* const strength = strength_row(p.y);
            int x0 = p.x, x1 = p.x;
            while (x0 > 0 && strength[x0 - 1] >= min_strength) --x0;
            while (x1 + 1 < bw && strength[x1 + 1] >= min_strength) ++x1;
            std::fill(seen_row + x0, seen_row + x1 + 1, std::uint8_t{1});
            const bool top = p.y < band, bottom = p.y >= bh - band;
            if (top) std::fill(side + x0, side + x1 + 1, std::uint8_t{1});
            if (bottom) std::fill(side + bw + x0, side + bw + x1 + 1, std::uint8_t{1});
            if (x0 < band) side[2 * bw + p.y] = 1;
            if (x1 >= bw - band) side[2 * bw + bh + p.y] = 1;
            if (top || bottom) {
                in_band += x1 - x0 + 1;
            } else {
                in_band += std::max(0, std::min(x1 + 1, band) - x0);
                in_band += std::max(0, x1 + 1 - std::max({x0, bw - band, band}));
            }
            for (const int ny : {p.y - 1, p.y + 1}) {
                if (ny < 0 || ny >= bh) continue;
                const std::uint16_t* const near_row = strength_row(ny);
                const std::uint8_t* const near_seen = seen.data() + static_cast<std::size_t>(ny) * bw;
                for (int nx = std::max(0, x0 - 1), end = std::min(bw - 1, x1 + 1); nx <= end; ++nx) {
                    if (near_row[nx] < min_strength) continue;
                    if (near_seen[nx] == 0) stack.push_back(Px{nx, ny});
                    while (nx + 1 <= end && near_row[nx + 1] >= min_strength) ++nx;
                }
            }
        }
    }
    std::int64_t covered = 0;
    for (const std::uint8_t s : sides) covered += s;
    out.edge_cover = static_cast<double>(covered) / static_cast<double>(sides.size());
    const std::int64_t inner = std::max(0, bw - 2 * band) * static_cast<std::int64_t>(std::max(0, bh - 2 * band));
    out.ring_fill = static_cast<double>(in_band) / static_cast<double>(std::int64_t{bw} * bh - inner);
    out.ok = true;
}

}  // namespace

double edge_cover(const InkPicture& ink, const RegionStats& region, std::uint16_t min_strength,
                  const PieceReading& piece, int last_row, double* surround) {
    const PiecePixels& p = t_piece;
    if (p.sides.empty() || std::min(p.bw, p.bh) < kFaintCoverSide) return piece.edge_cover;
    const double share = ink_surround(ink, region, min_strength, last_row);
    if (surround != nullptr) *surround = share;
    if (share < kFaintCoverSurround) return piece.edge_cover;
    // Half the contrast squared is half the strength.
    const std::uint16_t faint = static_cast<std::uint16_t>(min_strength / 2);
    const auto at = [&](int x, int y) {
        return ink.strength[p.row_starts[static_cast<std::size_t>(y)] + static_cast<std::size_t>(x)] >= faint;
    };
    std::int64_t covered = 0;
    const auto side = [&](std::size_t i, int x0, int x1, int y0, int y1) {
        bool c = p.sides[i] != 0;
        for (int y = y0; y < y1 && !c; ++y)
            for (int x = x0; x < x1 && !c; ++x) c = at(x, y);
        covered += c ? 1 : 0;
    };
    const int bw = p.bw, bh = p.bh, band = p.band;
    for (int x = 0; x < bw; ++x) {
        side(static_cast<std::size_t>(x), x, x + 1, 0, band);
        side(static_cast<std::size_t>(bw + x), x, x + 1, bh - band, bh);
    }
    for (int y = 0; y < bh; ++y) {
        side(static_cast<std::size_t>(2 * bw + y), 0, band, y, y + 1);
        side(static_cast<std::size_t>(2 * bw + bh + y), bw - band, bw, y, y + 1);
    }
    return std::max(piece.edge_cover, static_cast<double>(covered) / static_cast<double>(p.sides.size()));
}

namespace {

// The band along the box's sides is its outermost `band` pixels.
void read_ring(PieceReading& out) {
    thread_local Gathered g;
    gather(0, t_piece.band, g);
    strong_median(g, out.ring_rgb);
}
void read_whole(PieceReading& out) {
    thread_local Gathered g;
    gather(0, std::max(t_piece.bw, t_piece.bh), g);
    strong_median(g, out.rgb);
}
// The hue from the outermost pixels alone: the paper that blur and JPEG mix into them has no hue,
// while what an outline holds (a tint, marks) bleeds into its inner side.
void read_rim(PieceReading& out) {
    thread_local Gathered g;
    gather(0, std::min(t_piece.band, kHueRim), g);
    strong_median(g, out.rim_rgb);
}

// The colour of the stroke along the box's sides, kStroke pixels deep, and of the rest of the band
// inside it.
constexpr int kStroke = 2;
void read_stroke(double* stroke_rgb, double* inside_rgb) {
    thread_local Gathered g;
    gather(0, std::min(t_piece.band, kStroke), g);
    strong_median(g, stroke_rgb);
    gather(kStroke, t_piece.band, g);
    strong_median(g, inside_rgb);
}

double from_white(const double* rgb) {
    return std::sqrt((255.0 - rgb[0]) * (255.0 - rgb[0]) + (255.0 - rgb[1]) * (255.0 - rgb[1]) +
                     (255.0 - rgb[2]) * (255.0 - rgb[2]));
}

}  // namespace

PieceReading read_piece(const InkPicture& ink, const RegionStats& region, std::uint16_t min_strength) {
    PieceReading out;
    collect_piece(ink, region, min_strength, out);
    if (!out.ok) return out;
    read_whole(out);
    read_ring(out);
    read_rim(out);
    return out;
}

NearestTarget nearest_target(const double rgb[3], const AnalysisParams& params, double thin_grey_reach, ColorClass skip,
                             bool filled) {
    // Blur and anti-aliasing mix a small square or a thin outline with the paper: its strongest
    // pixels lie part of the way from its colour towards white, and toward_paper says how far.
    // JPEG keeps colour at half the resolution of brightness, so a thin outline also loses some of
    // its colour while keeping its brightness: it lies part of the way towards the gray of its own
    // brightness, a quarter as far (further, and gray text and brown marks pass for red).
    const double reach = std::clamp(params.toward_paper, 0.0, 1.0);
    const auto dist_sq = [&](const Rgb& t, double grey_reach) {
        const double u[3] = {255.0 - t.r, 255.0 - t.g, 255.0 - t.b};
        const double v[3] = {rgb[0] - t.r, rgb[1] - t.g, rgb[2] - t.b};
        const double luma = 0.299 * t.r + 0.587 * t.g + 0.114 * t.b;
        const double w[3] = {luma - t.r, luma - t.g, luma - t.b};
        const auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        const double uu = dot(u, u), ww = dot(w, w), uw = dot(u, w), vu = dot(v, u), vw = dot(v, w);
        const auto error = [&](double s, double g) {
            double e = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double d = v[k] - s * u[k] - g * w[k];
                e += d * d;
            }
            return e;
        };
        // A target with a hue also reaches away from the paper: darker along the line from white, and
        // further from its own gray, each by up to toward_ink (the two together, never darker and
        // grayer, which is where brown lies from red).
        const double stronger = chroma_of(t) >= kHuelessChroma ? std::clamp(params.toward_ink, 0.0, 1.0) : 0.0;
        const auto along_u = [&](double g) { return uu > 0 ? std::clamp((vu - g * uw) / uu, 0.0, reach) : 0.0; };
        if ((grey_reach <= 0.0 && stronger <= 0.0) || ww <= 1e-9) return error(along_u(0.0), 0.0);
        // The least error over the rectangle [s0, s1] x [g0, g1].
        const auto rect = [&](double s0, double s1, double g0, double g1) {
            const auto au = [&](double g) { return uu > 0 ? std::clamp((vu - g * uw) / uu, s0, s1) : 0.0; };
            const auto aw = [&](double s) { return std::clamp((vw - s * uw) / ww, g0, g1); };
            double b = 1e300;
            for (const double g : {g0, g1}) b = std::min(b, error(au(g), g));
            for (const double s : {s0, s1}) b = std::min(b, error(s, aw(s)));
            const double det = uu * ww - uw * uw;
            if (det > 1e-9) {
                const double s = (vu * ww - vw * uw) / det, g = (vw * uu - vu * uw) / det;
                if (s >= s0 && s <= s1 && g >= g0 && g <= g1) b = std::min(b, error(s, g));
            }
            return b;
        };
        double best = rect(0.0, reach, -stronger, std::max(0.0, grey_reach));
        if (stronger > 0.0) best = std::min(best, rect(-stronger, 0.0, -stronger, 0.0));
        return best;
    };
    const Rgb* targets[3] = {&params.t_gray, &params.t_red, &params.t_pink};
    int best = 0;
    double best_sq = 1e300;
    for (int k = 0; k < 3; ++k)
        if (const double d = dist_sq(*targets[k], (filled ? kGreyShare : kChoiceGreyShare) * reach);
            d < best_sq && static_cast<ColorClass>(k + 1) != skip) {
            best = k;
            best_sq = d;
        }
    const auto color = static_cast<ColorClass>(best + 1);
    const double grey_reach = std::max(kGreyShare * reach, thin_grey_reach);
    return {color, std::sqrt(dist_sq(*targets[best], grey_reach)), std::abs(params.tolerance_for(color))};
}

double hue_offset(const double rgb[3], const Rgb& target) {
    const double t_mean = (target.r + target.g + target.b) / 3.0;
    const double t[3] = {target.r - t_mean, target.g - t_mean, target.b - t_mean};
    const double t_len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    if (t_len < kHuelessChroma) return -1.0;
    const double mean = (rgb[0] + rgb[1] + rgb[2]) / 3.0;
    const double c[3] = {rgb[0] - mean, rgb[1] - mean, rgb[2] - mean};
    const double along = std::max(0.0, (c[0] * t[0] + c[1] * t[1] + c[2] * t[2]) / t_len);
    double off = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d = c[k] - along * t[k] / t_len;
        off += d * d;
    }
    return std::sqrt(off);
}

namespace {
// Of its target's colour, the share a thin stroke keeps at least: gray text tinted by the paper
// keeps hardly any.
constexpr double kThinChromaKept = 0.4;
double chroma_kept(const double rgb[3], const Rgb& target) {
    const double t_mean = (target.r + target.g + target.b) / 3.0;
    const double t[3] = {target.r - t_mean, target.g - t_mean, target.b - t_mean};
    const double t_sq = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
    if (t_sq < kHuelessChroma * kHuelessChroma) return 0.0;
    const double mean = (rgb[0] + rgb[1] + rgb[2]) / 3.0;
    return ((rgb[0] - mean) * t[0] + (rgb[1] - mean) * t[1] + (rgb[2] - mean) * t[2]) / t_sq;
}
// The share of it a reading keeps for its hue to count.
constexpr double kHueChromaKept = 0.3;
// A target at least this far from the gray of its own mean has a strong colour.
constexpr double kStrongChroma = 2.0 * kHuelessChroma;
// How far a colour less its own gray lies from the target less its own.
double chroma_gap(const double rgb[3], const Rgb& target) {
    const double mean = (rgb[0] + rgb[1] + rgb[2]) / 3.0, t_mean = (target.r + target.g + target.b) / 3.0;
    const double d[3] = {rgb[0] - mean - (target.r - t_mean), rgb[1] - mean - (target.g - t_mean),
                         rgb[2] - mean - (target.b - t_mean)};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}
// How much further from white than what it holds an outline's stroke lies.
constexpr double kStrokeContrast = 5.0;
}  // namespace

double piece_hue(const PieceReading& piece, const Rgb& target) {
    // A reading washed out nearly to gray has little hue left to stray by, whatever its colour: it
    // speaks for the hue only while it keeps a share of the target's colour.
    double offset = -1.0;
    for (const double* rgb : {piece.rgb, piece.ring_rgb, piece.rim_rgb}) {
        if (chroma_kept(rgb, target) < kHueChromaKept) continue;
        const double o = hue_offset(rgb, target);
        offset = offset < 0.0 ? o : std::min(offset, o);
    }
    if (offset < 0.0) {
        // No reading keeps enough of the target's colour to speak for a hue. Against a strong
        // colour, the piece is then held to how much of that colour it lacks: a gray mark has no
        // hue to stray by, and would otherwise pass for any red whose tolerance reaches it. A pale
        // target (a light pink) has too little colour for that, and its washed-out outlines keep
        // only their offset.
        const double* rgb = piece.ring_usable() ? piece.ring_rgb : piece.rgb;
        offset = chroma_of(target) >= kStrongChroma ? chroma_gap(rgb, target) : hue_offset(rgb, target);
    }
    return std::max(0.0, offset);
}

bool thin_stroke(const RegionStats& region) {
    const double bw = region.max_x - region.min_x + 1, bh = region.max_y - region.min_y + 1;
    const double area = static_cast<double>(region.area);
    return area < 0.75 * bw * bh && area <= kThinStroke * 2.0 * (bw + bh);
}

double ink_surround(const InkPicture& ink, const RegionStats& region, std::uint16_t min_strength, int last_row) {
    // Half the contrast is a quarter of the strength.
    const std::uint16_t faint = static_cast<std::uint16_t>(min_strength / 4);
    const int y0 = std::max({0, region.min_y - kSurroundFar, last_row - ink.rows + 1});
    const int y1 = std::min({ink.height - 1, region.max_y + kSurroundFar, last_row});
    const int x0 = std::max(0, region.min_x - kSurroundFar), x1 = std::min(ink.width - 1, region.max_x + kSurroundFar);
    // Beside the box the band is the columns kSurroundNear to kSurroundFar pixels out on either
    // side; above and below it, the whole width.
    const int left_end = std::min(x1, region.min_x - kSurroundNear);
    const int right_start = std::max(x0, region.max_x + kSurroundNear);
    // Counted in all, and beside the box on its left and on its right.
    std::int64_t band = 0, paper = 0;
    std::int64_t side_band[2] = {0, 0}, side_paper[2] = {0, 0};
    const auto count = [&](const std::uint16_t* row, int from, int to, int side) {
        for (int x = from; x <= to; ++x) {
            const std::int64_t on_paper = row[x] < faint ? 1 : 0;
            ++band;
            paper += on_paper;
            if (side >= 0) {
                ++side_band[side];
                side_paper[side] += on_paper;
            }
        }
    };
    for (int y = y0; y <= y1; ++y) {
        const std::uint16_t* row = ink.strength.data() + ink.row_start(y);
        if (y < region.min_y - (kSurroundNear - 1) || y > region.max_y + (kSurroundNear - 1)) {
            count(row, x0, x1, -1);
        } else {
            count(row, x0, left_end, 0);
            count(row, right_start, x1, 1);
        }
    }
    double share = band > 0 ? static_cast<double>(paper) / static_cast<double>(band) : 1.0;
    // A stretch of a bar as tall as itself has paper above it and the bar on both sides; a square
    // beside text or a line has paper on one side at least.
    if (side_band[0] > 0 && side_band[1] > 0) {
        const auto side = [&](int k) { return static_cast<double>(side_paper[k]) / static_cast<double>(side_band[k]); };
        share = std::min(share, std::max(side(0), side(1)));
    }
    return share;
}

namespace {

// The contrast of the kPeakRank-th strongest pixel in the region's box: the strongest but for a
// few, which JPEG noise may leave darker than the rest.
constexpr std::size_t kPeakRank = 3;
double peak_contrast(const InkPicture& ink, const RegionStats& region) {
    std::array<std::uint16_t, kPeakRank> top{};  // the strongest seen, strongest first
    for (int y = region.min_y; y <= region.max_y; ++y) {
        const std::uint16_t* row = ink.strength.data() + ink.row_start(y);
        for (int x = region.min_x; x <= region.max_x; ++x) {
            std::uint16_t v = row[x];
            for (std::uint16_t& t : top)
                if (v > t) std::swap(v, t);
        }
    }
    return std::sqrt(4.0 * top[kPeakRank - 1]);
}

// A small blob of dark ink blurred into the paper (a speck, a dot of text) has its middle standing
// out far more than its rim, where a small square, however blurred, has a flat top at its own colour
// and an outline with a mark inside has a rim as strong as its middle.
bool middle_outweighs_rim(const InkPicture& ink, const RegionStats& region) {
    double middle = 0.0, rim = 0.0;
    int in_middle = 0, on_rim = 0;
    for (int y = region.min_y; y <= region.max_y; ++y) {
        const std::uint16_t* row = ink.strength.data() + ink.row_start(y);
        for (int x = region.min_x; x <= region.max_x; ++x) {
            const double c = std::sqrt(4.0 * row[x]);
            if (x == region.min_x || x == region.max_x || y == region.min_y || y == region.max_y) {
                rim += c;
                ++on_rim;
            } else {
                middle += c;
                ++in_middle;
            }
        }
    }
    return in_middle > 0 && on_rim > 0 && middle / in_middle > kDarkCoreRise * (rim / on_rim);
}

// A filled square's piece fills nearly all of its box; an outline, however blurred, leaves its
// middle open.
constexpr double kSolidFill = 0.9;
bool solid(const RegionStats& region) {
    const double bw = region.max_x - region.min_x + 1, bh = region.max_y - region.min_y + 1;
    return static_cast<double>(region.area) >= kSolidFill * bw * bh;
}

}  // namespace

NearestTarget judge_piece(const InkPicture& ink, const RegionStats& region, std::uint16_t min_strength,
                          const AnalysisParams& params, PieceReading& piece) {
    collect_piece(ink, region, min_strength, piece);
    if (!piece.ok) return {};
    const auto target_of = [&](ColorClass color) -> const Rgb& {
        return color == ColorClass::Gray ? params.t_gray : color == ColorClass::Red ? params.t_red : params.t_pink;
    };
    // The readings are taken as they are needed: most pieces are decided by the first.
    bool whole_read = false, ring_read = false;
    NearestTarget n;
    const double* decided_by = nullptr;
    // On a small piece the band is nearly all of it, and its stronger half is the middle: a square
    // painted in one colour, or a small outline, matches in both, while a blob of blurred text,
    // dark in the middle and passing through the target's colour towards the paper, matches in its
    // band only, even where it covers as little of its box as an outline does. Such a piece is
    // judged by its whole.
    const int side = std::min(region.max_x - region.min_x, region.max_y - region.min_y) + 1;
    const bool small = side < 3 * kEdgeBand;
    if (piece.ring_usable() && !small) {
        read_ring(piece);
        ring_read = true;
        n = nearest_target(piece.ring_rgb, params, 0.0, ColorClass::Unmatched, solid(region));
        decided_by = piece.ring_rgb;
    }
    if (decided_by == nullptr || !n.matched()) {
        read_whole(piece);
        whole_read = true;
        n = nearest_target(piece.rgb, params, 0.0, ColorClass::Unmatched, solid(region));
        decided_by = piece.rgb;
    }
    if (!n.matched() && params.tests_hue() && thin_stroke(region)) {
        const double* rgb = ring_read ? piece.ring_rgb : piece.rgb;
        const NearestTarget thin = nearest_target(rgb, params, kThinGreyReach);
        const Rgb& thin_target = target_of(thin.color);
        const double thin_hue_tol = params.hue_tolerance_for(thin.color);
        if (thin_hue_tol > 0.0 && thin.matched() && chroma_kept(rgb, thin_target) >= kThinChromaKept &&
            hue_offset(rgb, thin_target) <= thin_hue_tol) {
            n = thin;
            decided_by = rgb;
        }
    }
    if (small && n.matched()) {
        // A blurred dark mark: its strongest pixels lie well beyond the target's contrast.
        const Rgb& t = target_of(n.color);
        const double t_rgb[3] = {static_cast<double>(t.r), static_cast<double>(t.g), static_cast<double>(t.b)};
        const double limit = kDarkCoreShare * from_white(t_rgb), peak = peak_contrast(ink, region);
        if (peak > limit && middle_outweighs_rim(ink, region)) {
            n.distance = peak;
            n.tolerance = limit;
            return n;
        }
    }
    const double hue_tol = n.matched() ? params.hue_tolerance_for(n.color) : 0.0;
    if (hue_tol <= 0.0) return n;
    // The hue: the least offset of the readings (piece_hue), asked for the others only when the
    // deciding one strays too far or, as piece_hue asks of every reading, keeps too little of the
    // target's colour to speak for its hue.
    const Rgb& target = target_of(n.color);
    n.hue = hue_offset(decided_by, target);
    if (n.hue < 0.0) {
        n.hue = 0.0;  // a target without a hue
        return n;
    }
    if (n.hue <= hue_tol && chroma_kept(decided_by, target) >= kHueChromaKept) return n;
    if (!whole_read) read_whole(piece);
    if (!ring_read) read_ring(piece);
    read_rim(piece);
    n.hue = piece_hue(piece, target);
    if (n.hue <= hue_tol) return n;
    // An outline holding a tint as strong as itself: what it holds bleeds into its band and its
    // stronger half, and its outermost pixels, mixed with the paper, keep too little colour to
    // tell. Its stroke alone, along the sides and stronger than what lies inside it, is its colour:
    // of the targets that colour matches, the nearest whose hue it keeps. The readings are taken
    // only for pieces that failed the hue test.
    if (side >= 3 * kEdgeBand && piece.ring_usable()) {
        double stroke[3], inside[3];
        read_stroke(stroke, inside);
        if (from_white(stroke) < from_white(inside) + kStrokeContrast) return n;
        NearestTarget s = nearest_target(stroke, params);
        for (int tries = 0; tries < 2 && s.matched(); ++tries) {
            const Rgb& t = target_of(s.color);
            const double offset = hue_offset(stroke, t);
            s.hue = std::max(0.0, offset);
            if (offset < 0.0 ||
                (offset <= params.hue_tolerance_for(s.color) && chroma_kept(stroke, t) >= kHueChromaKept))
                return s;
            s = nearest_target(stroke, params, 0.0, s.color);
        }
    }
    return n;
}

}  // namespace sc
