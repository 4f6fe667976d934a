#include "pixels/analyze.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>

#include "pixels/acceptance.h"
#include "pixels/class_rows.h"
#include "pixels/multiversion.h"
#include "pixels/pixel_classifier.h"

#if (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)) && !defined(SC_PORTABLE_ONLY)
#include <emmintrin.h>
#define SC_ANALYZE_SSE2 1
#endif

namespace sc {

namespace analyze_detail {

// The core share's test of one pixel: the target, its way u to the paper, |u|^2 (1 when 0), the
// share of the way it stretches (0: the target alone), and the squared tolerance and its quarter.
struct CoreTest {
    double target[3];
    double u[3];
    double uu;
    double reach;
    double limit;
    double core;
};

// Declared ahead only because external functions without a declaration look like a forgotten
// anonymous namespace (-Wmissing-declarations).
SC_MULTIVERSION void count_core(const std::uint8_t* SC_RESTRICT rgb, std::size_t n, const CoreTest& test,
                                std::int64_t* SC_RESTRICT counted);

// Adds to counted[0] the pixels of the n within the tolerance of the target's stretch and to
// counted[1] those within half of it.
SC_MULTIVERSION void count_core(const std::uint8_t* SC_RESTRICT rgb, std::size_t n, const CoreTest& test,
                                std::int64_t* SC_RESTRICT counted) {
    const double t0 = test.target[0], t1 = test.target[1], t2 = test.target[2];
    const double u0 = test.u[0], u1 = test.u[1], u2 = test.u[2];
    const double uu = test.uu, reach = test.reach, limit = test.limit, core = test.core;
    std::int64_t matched = 0, close = 0;
    for (std::size_t x = 0; x < n; ++x) {
        const double v0 = rgb[3 * x] - t0, v1 = rgb[3 * x + 1] - t1, v2 = rgb[3 * x + 2] - t2;
        double s = (v0 * u0 + v1 * u1 + v2 * u2) / uu;
        s = s < 0.0 ? 0.0 : s;
        s = s > reach ? reach : s;
        const double e0 = v0 - s * u0, e1 = v1 - s * u1, e2 = v2 - s * u2;
        const double d = e0 * e0 + e1 * e1 + e2 * e2;
        const bool in = !(d > limit);
        matched += static_cast<std::int64_t>(in);
        close += static_cast<std::int64_t>(in & (d <= core));
    }
    counted[0] += matched;
    counted[1] += close;
}

}  // namespace analyze_detail

namespace {

bool is_pure_white(const std::uint8_t* bytes, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (word != ~std::uint64_t{0}) return false;
    }
    for (; i < count; ++i)
        if (bytes[i] != 0xFF) return false;
    return true;
}

// Whether every channel of every pixel is at least `level`.
bool is_white_from(const std::uint8_t* bytes, std::size_t count, int level) {
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] < level) return false;
    return true;
}

// Whether every pixel strictly inside the box is white, whatever its class: (255, 255, 255), or
// with a lower white level each channel at least that level. Stops at the first row that holds
// another colour.
bool interior_is_pure_white(const RgbImage& image, const RegionStats& region, int white_level) {
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
    const std::size_t span = static_cast<std::size_t>(region.max_x - region.min_x - 1) * 3;
    const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(region.min_y + 1) * row_bytes +
                              static_cast<std::size_t>(region.min_x + 1) * 3;
    for (int y = region.min_y + 1; y < region.max_y; ++y, row += row_bytes)
        if (white_level >= 255 ? !is_pure_white(row, span) : !is_white_from(row, span, white_level)) return false;
    return true;
}

// Whether the surround test applies to a region: on, and the box no taller than the rows that a
// picture handed over row by row keeps (max_side, or kSurroundRows without it).
bool surround_tested(const AnalysisParams& params, const RegionStats& region) {
    if (params.reads_ink() || (params.min_surround <= 0.0 && params.min_contrast <= 0.0)) return false;
    return region.max_y - region.min_y + 1 <= surround_rows(params);
}

// The pixels around the region's box (the band kSurroundNear to kSurroundFar pixels outside it,
// within the picture): the share nearer to the paper colour (white without one) than to the
// region's target colour, and how far their mean colour lies from the target, measured in the
// paper's distance from it. A square stands on its own on the paper; an edge of dark text, a
// patch of shadow or a piece of a larger picture has other colours close around it.
struct Surround {
    double paper_share = 1.0;  // of the band, the share nearer to the paper than to the target
    double contrast = 1.0;     // the band's mean colour's distance from the target, over the paper's
};

template <typename RowAt>
Surround look_around(const RegionStats& region, const RowAt& row_at, int width, int height,
                     const AnalysisParams& params) {
    const Rgb paper = params.background.value_or(Rgb{255, 255, 255});
    const Rgb target = region.color == ColorClass::Gray  ? params.t_gray
                       : region.color == ColorClass::Red ? params.t_red
                                                         : params.t_pink;
    const int top = region.min_y - kSurroundFar, bottom = region.max_y + kSurroundFar;
    const int left = region.min_x - kSurroundFar, right = region.max_x + kSurroundFar;
    std::int64_t total = 0, near_paper = 0;
    std::int64_t sum[3] = {0, 0, 0};
    for (int y = std::max(0, top); y <= std::min(height - 1, bottom); ++y) {
        const std::uint8_t* row = row_at(y);
        const bool band_row = y < region.min_y - kSurroundNear + 1 || y > region.max_y + kSurroundNear - 1;
        for (int x = std::max(0, left); x <= std::min(width - 1, right); ++x) {
            if (!band_row && x > region.min_x - kSurroundNear && x < region.max_x + kSurroundNear) continue;
            const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
            const auto sq = [](int d) { return d * d; };
            const int to_paper = sq(p[0] - paper.r) + sq(p[1] - paper.g) + sq(p[2] - paper.b);
            const int to_target = sq(p[0] - target.r) + sq(p[1] - target.g) + sq(p[2] - target.b);
            ++total;
            near_paper += to_paper < to_target ? 1 : 0;
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
        }
    }
    Surround out;
    if (total == 0) return out;
    const double n = static_cast<double>(total);
    out.paper_share = static_cast<double>(near_paper) / n;
    const auto sq = [](double d) { return d * d; };
    const double to_paper = std::sqrt(sq(paper.r - target.r) + sq(paper.g - target.g) + sq(paper.b - target.b));
    const double to_band = std::sqrt(sq(static_cast<double>(sum[0]) / n - target.r) +
                                     sq(static_cast<double>(sum[1]) / n - target.g) +
                                     sq(static_cast<double>(sum[2]) / n - target.b));
    out.contrast = to_paper > 0 ? to_band / to_paper : 1.0;
    return out;
}

// Of the pixels in the region's box within the tolerance of its target colour, the share within
// half of it. A square is painted in one colour, so most of its pixels lie close to the target;
// a patch cut out of a soft gradient (a photograph, a shadow, a blurred blob) spreads evenly over
// the whole tolerance.
template <typename RowAt>
double core_share(const RegionStats& region, const RowAt& row_at, const AnalysisParams& params) {
    const int k = static_cast<int>(region.color) - 1;
    const Rgb target = k == 0 ? params.t_gray : k == 1 ? params.t_red : params.t_pink;
    const Rgb paper = params.background.value_or(Rgb{255, 255, 255});
    const double tol = params.tolerance_for(region.color);
    const double limit = tol * tol;
    const double reach = std::clamp(params.toward_paper, 0.0, 1.0);
    const double u0 = paper.r - target.r, u1 = paper.g - target.g, u2 = paper.b - target.b;
    const double uu = u0 * u0 + u1 * u1 + u2 * u2;
    const analyze_detail::CoreTest test{
        {static_cast<double>(target.r), static_cast<double>(target.g), static_cast<double>(target.b)},
        {u0, u1, u2},
        uu > 0 ? uu : 1.0,
        uu > 0 && reach > 0 ? reach : 0.0,
        limit,
        limit / 4};
    std::int64_t counted[2] = {0, 0};
    const std::size_t span = static_cast<std::size_t>(region.max_x - region.min_x + 1);
    for (int y = region.min_y; y <= region.max_y; ++y)
        analyze_detail::count_core(row_at(y) + 3 * static_cast<std::size_t>(region.min_x), span, test, counted);
    return counted[0] == 0 ? 0.0 : static_cast<double>(counted[1]) / static_cast<double>(counted[0]);
}

// The first of the square tests that the region fails, with the value it failed on, or Counted.
// `interior_is_white(region)` tells whether every pixel strictly inside the region's box is pure white.
template <typename InteriorTest, typename RowAt>
SquareVerdict judge_square(const RegionStats& region, const InteriorTest& interior_is_white, const RowAt& row_at,
                           int width, int height, const AnalysisParams& params) {
    if (region.area < params.min_area) return {Verdict::TooSmall, static_cast<double>(region.area)};

    const std::int64_t bw = std::int64_t{region.max_x} - region.min_x + 1;
    const std::int64_t bh = std::int64_t{region.max_y} - region.min_y + 1;
    if (params.max_area > 0 && region.area > params.max_area)
        return {Verdict::TooLarge, static_cast<double>(region.area), static_cast<double>(params.max_area)};
    if (params.min_side > 0 && std::min(bw, bh) < params.min_side)
        return {Verdict::SideTooShort, static_cast<double>(std::min(bw, bh)), static_cast<double>(params.min_side)};
    if (params.max_side > 0 && std::max(bw, bh) > params.max_side)
        return {Verdict::SideTooLong, static_cast<double>(std::max(bw, bh)), static_cast<double>(params.max_side)};
    if (params.min_aspect > 0.0) {
        const double squareness = static_cast<double>(std::min(bw, bh)) / static_cast<double>(std::max(bw, bh));
        if (squareness < params.min_aspect) return {Verdict::TooNarrow, squareness, params.min_aspect};
    }
    const std::int64_t rect_area = bw * bh;
    const double extent = static_cast<double>(region.area) / static_cast<double>(rect_area);
    const double ratio = static_cast<double>(bw) / static_cast<double>(bh);
    if (ratio < kMinAspectRatio || ratio > kMaxAspectRatio) return {Verdict::AspectOutOfRange, ratio};

    const bool is_filled = extent >= params.min_extent;
    bool is_hollow = false;
    if (params.detect_hollow) {
        const std::int64_t perimeter_approx = 2 * (bw + bh);
        is_hollow = (kMinHollowExtent <= extent && extent < params.min_extent) &&
                    static_cast<double>(region.area) >=
                        static_cast<double>(perimeter_approx) * kMinHollowPerimeterShare;
    }
    if (!is_filled && !is_hollow) return {Verdict::FillTooLow, extent};

    if (bw >= 3 && bh >= 3 && interior_is_white(region)) return {Verdict::WhiteInterior, extent};
    if (surround_tested(params, region)) {
        const Surround around = look_around(region, row_at, width, height, params);
        if (around.paper_share < params.min_surround)
            return {Verdict::NotIsolated, around.paper_share, params.min_surround};
        if (around.contrast < params.min_contrast) return {Verdict::LowContrast, around.contrast, params.min_contrast};
    }
    if (is_filled && !params.reads_ink() && params.min_core_share > 0.0 &&
        region.max_y - region.min_y + 1 <= surround_rows(params)) {
        const double share = core_share(region, row_at, params);
        if (share < params.min_core_share) return {Verdict::NotUniform, share, params.min_core_share};
    }
    return {Verdict::Counted, extent};
}

// JPEG smears a strong colour a pixel or two beyond a square, in rows and columns narrower than the
// square: the box of a counted piece of ink leaves out up to kSmear rows (columns) on each side
// that hold under half as much ink as the fullest of the kSmear + 1 outermost ones there.
constexpr int kSmear = 2;
void trim_smear(const InkPicture& ink, std::uint16_t level, SquareBox& box) {
    const int bw = box.max_x - box.min_x + 1, bh = box.max_y - box.min_y + 1;
    if (std::min(bw, bh) < 2 * (kSmear + 1)) return;
    thread_local std::vector<const std::uint16_t*> row_of;
    row_of.resize(static_cast<std::size_t>(bh));
    for (int y = 0; y < bh; ++y)
        row_of[static_cast<std::size_t>(y)] = ink.strength.data() + ink.row_start(box.min_y + y);
    const auto ink_at = [&](int x, int y) { return row_of[static_cast<std::size_t>(y - box.min_y)][x] >= level; };
    // The ink of the kSmear + 1 outermost rows or columns from `from` inwards by `step`.
    const auto trimmed = [&](bool rows, int from, int step) {
        int counts[kSmear + 1] = {};
        for (int k = 0; k <= kSmear; ++k) {
            const int at = from + k * step;
            if (rows)
                for (int x = box.min_x; x <= box.max_x; ++x) counts[k] += ink_at(x, at) ? 1 : 0;
            else
                for (int y = box.min_y; y <= box.max_y; ++y) counts[k] += ink_at(at, y) ? 1 : 0;
        }
        const int most = *std::max_element(counts, counts + kSmear + 1);
        int n = 0;
        while (n < kSmear && 2 * counts[n] < most) ++n;
        return n;
    };
    const int top = trimmed(true, box.min_y, 1), bottom = trimmed(true, box.max_y, -1);
    const int left = trimmed(false, box.min_x, 1), right = trimmed(false, box.max_x, -1);
    box.min_y += top;
    box.max_y -= bottom;
    box.min_x += left;
    box.max_x -= right;
}

// Grows the regions of the rows that `fill_row(y, classes)` writes, judges each as it completes
// and leaves the counted squares in scan order of their first pixel. A fill_row that returns false
// ends the picture there, with nothing counted. The regions judged at one time all end in the same
// row, the row above the last one filled (the last row at the end).
//
// `after_row(y)` runs after the regions completed by row y were judged (y = height after the last).
// With `rejected`, the regions not counted are added to it with their verdicts. `stop` is asked
// before each row: a row of a large picture takes well under a millisecond, so a stop is seen at
// once, and asking costs nothing beside the row's work.
//
// With `ink`, the rows hold pieces of ink (class 1) rather than classes, and a piece that passes
// the tests takes the target colour of its strongest pixels, or is rejected when it has none.
template <class FillRow, class InteriorTest, class RowAt, class AfterRow = void (*)(int)>
bool grow_and_judge(
    int width, int height, const AnalysisParams& params, AnalysisWorkspace& ws, SquareCounts& counts,
    std::vector<SquareBox>& boxes, std::vector<RejectedRegion>* rejected, const StopToken& stop, FillRow fill_row,
    const InteriorTest& interior_is_white, const RowAt& row_at, AfterRow after_row = [](int) {},
    const InkPicture* ink = nullptr) {
    const std::uint16_t ink_level = ink_strength(params.ink_contrast);
    RegionLabeller& labeller = ws.labeller;
    labeller.begin(width);
    ws.box_order.clear();
    ws.unordered_boxes.clear();
    std::int64_t per_class[4] = {0, 0, 0, 0};

    // Regions complete in the order of their last row; each is judged as soon as it is complete
    // and the counted ones are put into scan order of their first pixel at the end.
    const auto judge_completed = [&] {
        for (RegionStats region : labeller.completed()) {
            SquareVerdict verdict = judge_square(region, interior_is_white, row_at, width, height, params);
            if (ink != nullptr) {
                // The tests above do not depend on the colour; the piece is read only when it
                // passes them.
                region.color = ColorClass::Unmatched;
                if (verdict.verdict == Verdict::Counted) {
                    PieceReading piece;
                    const NearestTarget nearest = judge_piece(*ink, region, ink_level, params, piece);
                    // The row below the box completes the piece: the rows further down are not
                    // read yet. The surround, when the edge cover works it out, is not read twice.
                    const int last_row = std::min(height - 1, region.max_y + 1);
                    double surround = -1.0;
                    if (piece.ok && nearest.matched()) region.color = nearest.color;
                    if (!piece.ok || !nearest.matched())
                        verdict = {Verdict::OtherColour, piece.ok ? nearest.distance : 0.0, nearest.tolerance};
                    else if (const double hue_tol = params.hue_tolerance_for(nearest.color);
                             hue_tol > 0.0 && nearest.hue > hue_tol)
                        verdict = {Verdict::OtherHue, nearest.hue, hue_tol};
                    else if (const double cover = piece.edge_cover < params.min_edge_cover
                                                      ? edge_cover(*ink, region, ink_level, piece, last_row, &surround)
                                                      : piece.edge_cover;
                             cover < params.min_edge_cover)
                        verdict = {Verdict::OpenEdges, cover, params.min_edge_cover};
                    else if (params.min_surround > 0.0) {
                        const double share = surround >= 0.0 ? surround
                                                             : ink_surround(*ink, region, ink_level, last_row);
                        if (share < params.min_surround) verdict = {Verdict::NotIsolated, share, params.min_surround};
                    }
                }
            }
            if (verdict.verdict != Verdict::Counted) {
                if (rejected != nullptr) {
                    rejected->push_back(RejectedRegion{region.min_x, region.min_y, region.max_x, region.max_y,
                                                       region.color, region.area, verdict.verdict, verdict.value,
                                                       verdict.limit});
                }
                continue;
            }
            ++per_class[static_cast<int>(region.color)];
            ws.unordered_boxes.push_back(
                SquareBox{region.min_x, region.min_y, region.max_x, region.max_y, region.color, region.area});
            if (ink != nullptr) trim_smear(*ink, ink_level, ws.unordered_boxes.back());
            ws.box_order.push_back(static_cast<std::int64_t>(region.min_y) * width + region.first_x);
        }
    };
    for (int y = 0; y < height; ++y) {
        if (stop.stop_requested() || !fill_row(y, labeller.row_buffer())) return false;
        labeller.add_row();
        judge_completed();
        after_row(y);
    }
    labeller.finish();
    judge_completed();
    after_row(height);

    counts.gray = per_class[static_cast<int>(ColorClass::Gray)];
    counts.red = per_class[static_cast<int>(ColorClass::Red)];
    counts.pink = per_class[static_cast<int>(ColorClass::Pink)];
    counts.total = counts.gray + counts.red + counts.pink;

    const std::size_t accepted = ws.unordered_boxes.size();
    std::vector<std::int32_t>& order = ws.scratch;
    order.resize(accepted);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::int32_t a, std::int32_t b) { return ws.box_order[a] < ws.box_order[b]; });
    boxes.reserve(accepted);
    for (const std::int32_t index : order) boxes.push_back(ws.unordered_boxes[index]);
    return true;
}

#if defined(SC_ANALYZE_SSE2)
// For each 12-bit run of byte-equals-0xFF flags (four pixels of three bytes): four bytes, 0xFF
// where the pixel is not pure white, 0 where it is.
struct NonWhiteTable {
    std::uint32_t bytes[1 << 12] = {};
    constexpr NonWhiteTable() {
        for (std::uint32_t flags = 0; flags < (1u << 12); ++flags) {
            std::uint32_t out = 0;
            for (int px = 0; px < 4; ++px)
                if (((flags >> (3 * px)) & 7u) != 7u) out |= 0xFFu << (8 * px);
            bytes[flags] = out;
        }
    }
};
constexpr NonWhiteTable kNonWhiteTable;
#endif

// One byte per pixel of `rgb`: 0xFF where the pixel is not (255, 255, 255), 0 where it is; with a
// white level below 255, 0 where every channel reaches the level.
void mark_non_white(const std::uint8_t* rgb, std::size_t count, std::uint8_t* out, int white_level) {
    if (white_level < 255) {
        for (std::size_t x = 0; x < count; ++x, rgb += 3, ++out)
            *out = rgb[0] >= white_level && rgb[1] >= white_level && rgb[2] >= white_level ? 0 : 0xFF;
        return;
    }
    std::size_t x = 0;
#if defined(SC_ANALYZE_SSE2)
    const __m128i all = _mm_set1_epi8(-1);
    for (; x + 16 <= count; x += 16, rgb += 48, out += 16) {
        const auto load = [&](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16 * k)); };
        const std::uint64_t flags =
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(0), all)))) |
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(1), all))))
                << 16 |
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(2), all))))
                << 32;
        for (int quarter = 0; quarter < 4; ++quarter) {
            const std::uint32_t bytes = kNonWhiteTable.bytes[(flags >> (12 * quarter)) & 0xFFFu];
            std::memcpy(out + 4 * quarter, &bytes, 4);
        }
    }
#endif
    for (; x < count; ++x, rgb += 3, ++out) *out = (rgb[0] & rgb[1] & rgb[2]) == 0xFF ? 0 : 0xFF;
}

// The interior test for a picture that goes by row by row. Interiors are always rows already seen:
// a region is judged the row after its last one, so its interior ends two rows above the newest row.
// Per column, the last such row that held a pixel other than pure white answers the test: a box's
// interior is white when no column inside it had one in the interior's rows, that is, after the row
// of its top edge. The last row of every interior judged at one time is the same, so each row
// goes into the columns only once no interior ending above it is still to be asked about; until
// then its non-white pixels wait as a byte mask (the newest three rows at most).
class NonWhiteColumns {
public:
    explicit NonWhiteColumns(AnalysisWorkspace& ws) : last_(ws.last_non_white_row), recent_(ws.recent_non_white) {}

    void begin(int width, int white_level) {
        width_ = static_cast<std::size_t>(width);
        white_level_ = white_level;
        last_.assign(width_, -1);
        recent_.assign(width_ * kRecentRows, 0);
        applied_ = -1;
        newest_ = -1;
    }

    // Takes in row y (3 bytes per pixel), the row after the one before.
    void add(int y, const std::uint8_t* rgb) {
        mark_non_white(rgb, width_, recent_.data() + static_cast<std::size_t>(y % kRecentRows) * width_, white_level_);
        newest_ = y;
        settle_through(y - 2);
    }

    // Whether every pixel strictly inside the region's box is pure white; the region ends in the
    // row above the newest one, or in the newest at the end of the picture.
    bool interior_is_white(const RegionStats& region) {
        settle_through(region.max_y - 1);
        for (int x = region.min_x + 1; x < region.max_x; ++x)
            if (last_[static_cast<std::size_t>(x)] > region.min_y) return false;
        return true;
    }

private:
    static constexpr int kRecentRows = 3;

    void settle_through(int row) {
        row = std::min(row, newest_);
        while (applied_ < row) {
            ++applied_;
            const std::uint8_t* mask = recent_.data() + static_cast<std::size_t>(applied_ % kRecentRows) * width_;
            std::int32_t* last = last_.data();
            const std::int32_t value = applied_;
            // Written without a branch, so that the compiler can do it many columns at a time.
            for (std::size_t x = 0; x < width_; ++x) last[x] = mask[x] != 0 ? value : last[x];
        }
    }

    std::vector<std::int32_t>& last_;
    std::vector<std::uint8_t>& recent_;
    std::size_t width_ = 0;
    int white_level_ = 255;
    int applied_ = -1;  // rows up to this one are in last_
    int newest_ = -1;
};

// Column arithmetic in the labeller is in int; far wider than any decodable picture.
constexpr int kMaxWidth = 1 << 30;

bool has_pixels(const RgbImage& image) {
    return image.width > 0 && image.height > 0 && image.width <= kMaxWidth &&
           image.pixels.size() >= static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
}

// A stopped analysis leaves nothing behind, as if it had not begun.
bool cut_short(SquareCounts& counts, std::vector<SquareBox>& boxes, std::vector<RejectedRegion>* rejected) {
    counts = SquareCounts{};
    boxes.clear();
    if (rejected != nullptr) rejected->clear();
    return false;
}

}  // namespace

bool analyze_pixels(const RgbImage& image, const AnalysisParams& params, AnalysisWorkspace& ws, SquareCounts& counts,
                    std::vector<SquareBox>& boxes, std::vector<RejectedRegion>* rejected, const StopToken& stop) {
    counts = SquareCounts{};
    boxes.clear();
    if (rejected != nullptr) rejected->clear();
    if (!has_pixels(image)) return true;
    const std::size_t width = static_cast<std::size_t>(image.width);
    const auto image_row = [&](int y) { return image.pixels.data() + static_cast<std::size_t>(y) * width * 3; };
    if (params.reads_ink()) {
        // Each row is read against its paper just before it is labelled: the pieces of ink are
        // read while their rows are still in the cache.
        // A piece taller than the longest side is not read: only that many rows (and the newest
        // one, whose labelling completes it) are kept.
        begin_reading_against_paper(image, ws.ink, ink_rows_kept(params));
        const std::uint16_t level = ink_strength(params.ink_contrast);
        const bool complete = grow_and_judge(
            image.width, image.height, params, ws, counts, boxes, rejected, stop,
            [&](int y, std::uint8_t* classes) {
                read_row_against_paper(image, ws.ink, y);
                mark_ink_row(ws.ink, y, level, classes);
                return true;
            },
            [&](const RegionStats& region) { return interior_is_pure_white(image, region, params.white_level); },
            image_row, [](int) {}, &ws.ink);
        return complete || cut_short(counts, boxes, rejected);
    }
    if (ClassRows::needed(params)) {
        // The same row-by-row classification as analyze_rows, so that both give the same classes.
        ClassRows class_rows(
            image.width, image.height, params,
            [&](int y) { return image.pixels.data() + static_cast<std::size_t>(y) * width * 3; }, true);
        const bool complete = grow_and_judge(
            image.width, image.height, params, ws, counts, boxes, rejected, stop,
            [&](int y, std::uint8_t* classes) { return class_rows.fill(y, classes); },
            [&](const RegionStats& region) { return interior_is_pure_white(image, region, params.white_level); },
            image_row);
        return complete || cut_short(counts, boxes, rejected);
    }
    // Each row is classified straight into the labeller's row buffer, where it is still in the
    // cache when the runs are taken from it; no whole-picture grid is needed.
    const PixelClassifier classifier(params.t_gray, params.t_red, params.t_pink, params.color_tol);
    const bool complete = grow_and_judge(
        image.width, image.height, params, ws, counts, boxes, rejected, stop,
        [&](int y, std::uint8_t* classes) {
            classifier.classify(image.pixels.data() + static_cast<std::size_t>(y) * width * 3, width, classes);
            return true;
        },
        [&](const RegionStats& region) { return interior_is_pure_white(image, region, params.white_level); },
        image_row);
    return complete || cut_short(counts, boxes, rejected);
}

bool analyze_classes(const RgbImage& image, const std::vector<std::uint8_t>& grid, const AnalysisParams& params,
                     AnalysisWorkspace& ws, SquareCounts& counts, std::vector<SquareBox>& boxes,
                     std::vector<RejectedRegion>* rejected, const StopToken& stop) {
    counts = SquareCounts{};
    boxes.clear();
    if (rejected != nullptr) rejected->clear();
    const std::size_t width = static_cast<std::size_t>(image.width);
    if (!has_pixels(image) || grid.size() < width * static_cast<std::size_t>(image.height)) return true;
    const bool complete = grow_and_judge(
        image.width, image.height, params, ws, counts, boxes, rejected, stop,
        [&](int y, std::uint8_t* classes) {
            std::memcpy(classes, grid.data() + static_cast<std::size_t>(y) * width, width);
            return true;
        },
        [&](const RegionStats& region) { return interior_is_pure_white(image, region, params.white_level); },
        [&](int y) { return image.pixels.data() + static_cast<std::size_t>(y) * width * 3; });
    return complete || cut_short(counts, boxes, rejected);
}

bool analyze_rows(int width, int height, const std::function<const std::uint8_t*(int)>& row,
                  const AnalysisParams& params, AnalysisWorkspace& ws, SquareCounts& counts,
                  std::vector<SquareBox>& boxes, const FoundSquares& found, const StopToken& stop) {
    counts = SquareCounts{};
    boxes.clear();
    if (width <= 0 || height <= 0 || width > kMaxWidth) return false;
    if (params.reads_ink()) {
        // The paper of a place is read from the blocks around it, below as well as above: the
        // picture is gathered whole and goes the whole-picture road, so both give the same squares.
        RgbImage& image = ws.gathered;
        const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
        image.width = width;
        image.height = height;
        image.pixels.resize(row_bytes * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            if (stop.stop_requested()) return false;
            const std::uint8_t* rgb = row(y);
            if (rgb == nullptr) return false;
            std::memcpy(image.pixels.data() + row_bytes * static_cast<std::size_t>(y), rgb, row_bytes);
        }
        if (!analyze_pixels(image, params, ws, counts, boxes, nullptr, stop)) return false;
        if (found) found(boxes, height);
        return true;
    }
    const PixelClassifier classifier(params.t_gray, params.t_red, params.t_pink, params.color_tol);
    std::optional<ClassRows> class_rows;
    if (ClassRows::needed(params)) class_rows.emplace(width, height, params, row);
    NonWhiteColumns non_white(ws);
    non_white.begin(width, params.white_level);
    constexpr int kFoundEvery = 16;
    std::size_t told = 0;
    std::vector<SquareBox> fresh;
    const bool complete = grow_and_judge(
        width, height, params, ws, counts, boxes, nullptr, stop,
        [&](int y, std::uint8_t* classes) {
            if (class_rows) {
                if (!class_rows->fill(y, classes)) return false;
                non_white.add(y, class_rows->original(y));
                return true;
            }
            const std::uint8_t* rgb = row(y);
            if (rgb == nullptr) return false;
            classifier.classify(rgb, static_cast<std::size_t>(width), classes);
            non_white.add(y, rgb);
            return true;
        },
        [&](const RegionStats& region) { return non_white.interior_is_white(region); },
        [&](int y) { return class_rows->original(y); },
        [&](int y) {
            // Every few rows: the squares counted since the last call, and the rows settled.
            if (!found || (y < height && (y + 1) % kFoundEvery != 0)) return;
            fresh.assign(ws.unordered_boxes.begin() + static_cast<std::ptrdiff_t>(told), ws.unordered_boxes.end());
            told = ws.unordered_boxes.size();
            found(fresh, y < height ? ws.labeller.open_top() : height);
        });
    if (!complete) {
        counts = SquareCounts{};
        boxes.clear();
    }
    return complete;
}

}  // namespace sc
