#include "pixels/ink_components.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace sc {

namespace {

// The paper of a block: per channel, this share of its pixels is darker. Text, lines and squares
// cover less than the rest of a block, so a high share reads the paper between them, and JPEG noise
// and specks, a few bright pixels, do not reach it.
constexpr int kPaperPercentile = 90;

struct Paper {
    float c[3];
};

// Per block, the bright colour of its pixels (every second pixel of every second row: plenty for a
// percentile, at a quarter of the work).
std::vector<Paper> block_papers(const RgbImage& image, int blocks_x, int blocks_y) {
    std::vector<Paper> papers(static_cast<std::size_t>(blocks_x) * blocks_y);
    std::vector<std::uint32_t> histograms(static_cast<std::size_t>(blocks_x) * 3 * 256);
    std::vector<std::uint32_t> samples(static_cast<std::size_t>(blocks_x));
    for (int by = 0; by < blocks_y; ++by) {
        std::fill(histograms.begin(), histograms.end(), 0u);
        std::fill(samples.begin(), samples.end(), 0u);
        const int y_end = std::min(image.height, (by + 1) * kPaperBlock);
        for (int y = by * kPaperBlock; y < y_end; y += 2) {
            const std::uint8_t* p = image.at(0, y);
            for (int x = 0; x < image.width; x += 2, p += 6) {
                const std::size_t bx = static_cast<std::size_t>(x / kPaperBlock);
                std::uint32_t* h = histograms.data() + bx * 768;
                ++h[p[0]];
                ++h[256 + p[1]];
                ++h[512 + p[2]];
                ++samples[bx];
            }
        }
        for (int bx = 0; bx < blocks_x; ++bx) {
            const std::uint32_t n = samples[static_cast<std::size_t>(bx)];
            const std::uint32_t darker = n * kPaperPercentile / 100;
            Paper& paper = papers[static_cast<std::size_t>(by) * blocks_x + bx];
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t* h = histograms.data() + static_cast<std::size_t>(bx) * 768 + c * 256;
                std::uint32_t seen = 0;
                int level = 0;
                for (; level < 255; ++level) {
                    seen += h[level];
                    if (seen > darker) break;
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
// brown marks stay far from red.
constexpr double kChoiceGreyShare = 1.0;

}  // namespace

void read_against_paper(const RgbImage& image, InkPicture& out) {
    const int width = image.width, height = image.height;
    out.width = width;
    out.height = height;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    out.flat.resize(3 * pixels);
    out.strength.resize(pixels);
    if (width <= 0 || height <= 0) return;
    const int blocks_x = (width + kPaperBlock - 1) / kPaperBlock;
    const int blocks_y = (height + kPaperBlock - 1) / kPaperBlock;
    std::vector<Paper> papers = middle_nearby(block_papers(image, blocks_x, blocks_y), blocks_x, blocks_y);
    keep_paper_hue(papers);

    // The scale that turns the paper white, per block; interpolated between block centres.
    std::vector<Paper> gains(papers.size());
    for (std::size_t i = 0; i < papers.size(); ++i)
        for (int c = 0; c < 3; ++c) gains[i].c[c] = 255.0f / papers[i].c[c];
    // The gains of each block row spread over the picture's width once (between block centres),
    // in 8.8 fixed point; each picture row takes the mix of the two block rows around it. Integers
    // over plain arrays without branches, which the compiler handles many values at a time.
    const std::size_t row_values = static_cast<std::size_t>(static_cast<unsigned>(width)) * 3;
    std::vector<std::uint16_t> spread(row_values * static_cast<std::size_t>(static_cast<unsigned>(blocks_y)));
    for (int by = 0; by < blocks_y; ++by) {
        std::uint16_t* out_row = spread.data() + row_values * static_cast<std::size_t>(by);
        for (int x = 0; x < width; ++x) {
            int bx = 0;
            float wx = 0.0f;
            between_centres(x, blocks_x, bx, wx);
            const int bx1 = std::min(blocks_x - 1, bx + 1);
            const Paper& left = gains[static_cast<std::size_t>(by) * blocks_x + bx];
            const Paper& right = gains[static_cast<std::size_t>(by) * blocks_x + bx1];
            for (int c = 0; c < 3; ++c) {
                const float g = (left.c[c] + (right.c[c] - left.c[c]) * wx) * 256.0f + 0.5f;
                out_row[static_cast<std::size_t>(x) * 3 + c] = static_cast<std::uint16_t>(std::min(g, 65535.0f));
            }
        }
    }
    std::vector<std::uint16_t> gain(row_values);
    std::vector<std::uint16_t> squares(row_values);
    int mixed_block = -1;
    std::uint32_t mixed_weight = 0;
    for (int y = 0; y < height; ++y) {
        int by = 0;
        float wy = 0.0f;
        between_centres(y, blocks_y, by, wy);
        const int by1 = std::min(blocks_y - 1, by + 1);
        // The light changes slowly: the mix moves in eighths of a block, so that each row of
        // gains serves several picture rows.
        const std::uint32_t w1 = static_cast<std::uint32_t>(wy * 8.0f + 0.5f) * 32, w0 = 256 - w1;
        if (by != mixed_block || w1 != mixed_weight) {
            mixed_block = by;
            mixed_weight = w1;
            const std::uint16_t* upper = spread.data() + row_values * static_cast<std::size_t>(by);
            const std::uint16_t* lower = spread.data() + row_values * static_cast<std::size_t>(by1);
            for (std::size_t i = 0; i < row_values; ++i)
                gain[i] = static_cast<std::uint16_t>((upper[i] * w0 + lower[i] * w1 + 128) >> 8);
        }
        const std::uint8_t* p = image.at(0, y);
        std::uint8_t* flat = out.flat.data() + static_cast<std::size_t>(y) * row_values;
        std::uint16_t* strength = out.strength.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t i = 0; i < row_values; ++i) {
            const std::uint32_t v = std::min<std::uint32_t>(255, (std::uint32_t{p[i]} * gain[i] + 128) >> 8);
            flat[i] = static_cast<std::uint8_t>(v);
            squares[i] = static_cast<std::uint16_t>((255 - v) * (255 - v));
        }
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(x) * 3;
            strength[x] = static_cast<std::uint16_t>(
                (static_cast<std::uint32_t>(squares[i]) + squares[i + 1] + squares[i + 2]) >> 2);
        }
    }
}

namespace {

// Of the stronger half of `pixels` (indices into the region's box), the median of each channel.
void strong_median(const InkPicture& ink, const RegionStats& region, int bw, const std::vector<std::int32_t>& pixels,
                   double* rgb) {
    const auto strength_at = [&](int x, int y) { return ink.strength[static_cast<std::size_t>(y) * ink.width + x]; };
    thread_local std::vector<std::uint16_t> strengths;
    strengths.clear();
    for (const std::int32_t i : pixels) strengths.push_back(strength_at(region.min_x + i % bw, region.min_y + i / bw));
    if (strengths.empty()) return;
    const auto half = strengths.begin() + static_cast<std::ptrdiff_t>(strengths.size() / 2);
    std::nth_element(strengths.begin(), half, strengths.end());
    const std::uint16_t strong = *half;
    thread_local std::vector<std::uint8_t> channels[3];
    for (auto& channel : channels) channel.clear();
    for (const std::int32_t i : pixels) {
        const int x = region.min_x + i % bw, y = region.min_y + i / bw;
        if (strength_at(x, y) < strong) continue;
        const std::uint8_t* f = ink.flat.data() + (static_cast<std::size_t>(y) * ink.width + x) * 3;
        for (int k = 0; k < 3; ++k) channels[k].push_back(f[k]);
    }
    for (int k = 0; k < 3; ++k) {
        const auto mid = channels[k].begin() + static_cast<std::ptrdiff_t>(channels[k].size() / 2);
        std::nth_element(channels[k].begin(), mid, channels[k].end());
        rgb[k] = *mid;
    }
}

}  // namespace

PieceReading read_piece(const InkPicture& ink, const RegionStats& region, std::uint16_t min_strength) {
    PieceReading out;
    const int bw = region.max_x - region.min_x + 1, bh = region.max_y - region.min_y + 1;
    // The piece's own pixels, found again from its first one: its box may hold other pieces (the
    // marks inside an outline).
    thread_local std::vector<std::uint8_t> seen;
    thread_local std::vector<std::int32_t> stack;
    thread_local std::vector<std::int32_t> own;
    seen.assign(static_cast<std::size_t>(bw) * bh, 0);
    own.clear();
    const auto strength_at = [&](int x, int y) { return ink.strength[static_cast<std::size_t>(y) * ink.width + x]; };
    int start = -1;
    for (int x = std::max(region.first_x, region.min_x); x <= region.max_x && start < 0; ++x)
        if (strength_at(x, region.min_y) >= min_strength) start = x - region.min_x;
    if (start < 0) return out;
    stack.assign(1, start);
    seen[static_cast<std::size_t>(start)] = 1;
    while (!stack.empty()) {
        const std::int32_t i = stack.back();
        stack.pop_back();
        own.push_back(i);
        const int x = i % bw, y = i / bw;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= bw || ny >= bh) continue;
                const std::size_t n = static_cast<std::size_t>(ny) * bw + nx;
                if (seen[n] != 0 || strength_at(region.min_x + nx, region.min_y + ny) < min_strength) continue;
                seen[n] = 1;
                stack.push_back(static_cast<std::int32_t>(n));
            }
    }
    // How much of the box's outline the piece covers: each column (row) of the box counts for the
    // top and bottom (left and right) side when the piece has a pixel in it within the band along
    // that side. A square, filled or drawn as an outline, and turned by a few degrees, covers all
    // four sides; text, blobs and strokes leave stretches of them open.
    const int band = std::clamp(std::min(bw, bh) / 3, 2, kEdgeBand);
    thread_local std::vector<std::uint8_t> sides;
    sides.assign(2 * static_cast<std::size_t>(bw) + 2 * static_cast<std::size_t>(bh), 0);
    for (const std::int32_t i : own) {
        const int x = i % bw, y = i / bw;
        if (y < band) sides[static_cast<std::size_t>(x)] = 1;
        if (y >= bh - band) sides[static_cast<std::size_t>(bw + x)] = 1;
        if (x < band) sides[static_cast<std::size_t>(2 * bw + y)] = 1;
        if (x >= bw - band) sides[static_cast<std::size_t>(2 * bw + bh + y)] = 1;
    }
    std::int64_t covered = 0;
    for (const std::uint8_t side : sides) covered += side;
    out.edge_cover = static_cast<double>(covered) / static_cast<double>(sides.size());

    // The colour: of the stronger half of its pixels, the median of each channel. The middle of a
    // blurred outline and the core of a filled square are its bulk; dark marks touching an
    // outline, and JPEG ringing, are few. The same read from the band along the box's sides alone
    // gives an outline's own colour when what it holds (a tint, marks) is joined to it and is as
    // large as the outline.
    thread_local std::vector<std::int32_t> ring;
    ring.clear();
    for (const std::int32_t i : own) {
        const int x = i % bw, y = i / bw;
        if (x < band || y < band || x >= bw - band || y >= bh - band) ring.push_back(i);
    }
    strong_median(ink, region, bw, own, out.rgb);
    strong_median(ink, region, bw, ring, out.ring_rgb);
    // The hue from the outermost pixels alone: the paper that blur and JPEG mix into them has no
    // hue, while what an outline holds (a tint, marks) bleeds into its inner side.
    thread_local std::vector<std::int32_t> outer;
    outer.clear();
    const int rim = std::min(band, kHueRim);
    for (const std::int32_t i : ring) {
        const int x = i % bw, y = i / bw;
        if (x < rim || y < rim || x >= bw - rim || y >= bh - rim) outer.push_back(i);
    }
    strong_median(ink, region, bw, outer, out.rim_rgb);
    const std::int64_t inner = std::max(0, bw - 2 * band) * static_cast<std::int64_t>(std::max(0, bh - 2 * band));
    out.ring_fill = static_cast<double>(ring.size()) / static_cast<double>(std::int64_t{bw} * bh - inner);
    out.ok = true;
    return out;
}

NearestTarget nearest_target(const double rgb[3], const AnalysisParams& params) {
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
        const auto along_u = [&](double g) { return uu > 0 ? std::clamp((vu - g * uw) / uu, 0.0, reach) : 0.0; };
        if (grey_reach <= 0.0 || ww <= 1e-9) return error(along_u(0.0), 0.0);
        const auto along_w = [&](double s) { return std::clamp((vw - s * uw) / ww, 0.0, grey_reach); };
        double best = 1e300;
        for (const double g : {0.0, grey_reach}) best = std::min(best, error(along_u(g), g));
        for (const double s : {0.0, reach}) best = std::min(best, error(s, along_w(s)));
        const double det = uu * ww - uw * uw;
        if (det > 1e-9) {
            const double s = (vu * ww - vw * uw) / det, g = (vw * uu - vu * uw) / det;
            if (s >= 0 && s <= reach && g >= 0 && g <= grey_reach) best = std::min(best, error(s, g));
        }
        return best;
    };
    const Rgb* targets[3] = {&params.t_gray, &params.t_red, &params.t_pink};
    int best = 0;
    double best_sq = 1e300;
    for (int k = 0; k < 3; ++k)
        if (const double d = dist_sq(*targets[k], kChoiceGreyShare * reach); d < best_sq) {
            best = k;
            best_sq = d;
        }
    const auto color = static_cast<ColorClass>(best + 1);
    return {color, std::sqrt(dist_sq(*targets[best], kGreyShare * reach)), std::abs(params.tolerance_for(color))};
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

double piece_hue(const PieceReading& piece, const Rgb& target) {
    const double offset = std::min(
        {hue_offset(piece.rgb, target), hue_offset(piece.ring_rgb, target), hue_offset(piece.rim_rgb, target)});
    return std::max(0.0, offset);
}

NearestTarget piece_target(const PieceReading& piece, const AnalysisParams& params) {
    const auto with_hue = [&](NearestTarget n) {
        const Rgb& t = n.color == ColorClass::Gray  ? params.t_gray
                       : n.color == ColorClass::Red ? params.t_red
                                                    : params.t_pink;
        n.hue = piece_hue(piece, t);
        return n;
    };
    if (piece.ring_usable()) {
        const NearestTarget by_ring = nearest_target(piece.ring_rgb, params);
        if (by_ring.matched()) return with_hue(by_ring);
    }
    return with_hue(nearest_target(piece.rgb, params));
}

}  // namespace sc
