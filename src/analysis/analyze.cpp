#include "analysis/analyze.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "analysis/acceptance.h"
#include "analysis/pixel_classifier.h"

namespace sc {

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

// Whether every pixel strictly inside the box is (255, 255, 255), whatever its class. Stops at
// the first row that holds another colour.
bool interior_is_pure_white(const RgbImage& image, const RegionStats& region) {
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
    const std::size_t span = static_cast<std::size_t>(region.max_x - region.min_x - 1) * 3;
    const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(region.min_y + 1) * row_bytes +
                              static_cast<std::size_t>(region.min_x + 1) * 3;
    for (int y = region.min_y + 1; y < region.max_y; ++y, row += row_bytes)
        if (!is_pure_white(row, span)) return false;
    return true;
}

// `interior_is_white(region)` tells whether every pixel strictly inside the region's box is pure white.
template <typename InteriorTest>
bool is_counted_square(const RegionStats& region, const InteriorTest& interior_is_white, const AnalysisParams& params) {
    if (region.area < params.min_area) return false;

    const std::int64_t bw = std::int64_t{region.max_x} - region.min_x + 1;
    const std::int64_t bh = std::int64_t{region.max_y} - region.min_y + 1;
    const std::int64_t rect_area = bw * bh;
    const double extent = static_cast<double>(region.area) / static_cast<double>(rect_area);
    const double ratio = static_cast<double>(bw) / static_cast<double>(bh);
    if (ratio < kMinAspectRatio || ratio > kMaxAspectRatio) return false;

    const bool is_filled = extent >= params.min_extent;
    bool is_hollow = false;
    if (params.detect_hollow) {
        const std::int64_t perimeter_approx = 2 * (bw + bh);
        is_hollow = (kMinHollowExtent <= extent && extent < params.min_extent) &&
                    static_cast<double>(region.area) >=
                        static_cast<double>(perimeter_approx) * kMinHollowPerimeterShare;
    }
    if (!is_filled && !is_hollow) return false;

    if (bw >= 3 && bh >= 3 && interior_is_white(region)) return false;
    return true;
}

// Grows the regions of the rows that `fill_row(y, classes)` writes, judges each as it completes
// and leaves the counted squares in scan order of their first pixel. A fill_row that returns false
// ends the picture there, with nothing counted. The regions judged at one time all end in the same
// row, the row above the last one filled (the last row at the end).
template <class FillRow, class InteriorTest>
bool grow_and_judge(int width, int height, const AnalysisParams& params, AnalysisWorkspace& ws, SquareCounts& counts,
                    std::vector<SquareBox>& boxes, FillRow fill_row, const InteriorTest& interior_is_white) {
    RegionLabeller& labeller = ws.labeller;
    labeller.begin(width);
    ws.box_order.clear();
    ws.unordered_boxes.clear();
    std::int64_t per_class[4] = {0, 0, 0, 0};

    // Regions complete in the order of their last row; each is judged as soon as it is complete
    // and the counted ones are put into scan order of their first pixel at the end.
    const auto judge_completed = [&] {
        for (const RegionStats& region : labeller.completed()) {
            if (!is_counted_square(region, interior_is_white, params)) continue;
            ++per_class[static_cast<int>(region.color)];
            ws.unordered_boxes.push_back(
                SquareBox{region.min_x, region.min_y, region.max_x, region.max_y, region.color, region.area});
            ws.box_order.push_back(static_cast<std::int64_t>(region.min_y) * width + region.first_x);
        }
    };
    for (int y = 0; y < height; ++y) {
        if (!fill_row(y, labeller.row_buffer())) return false;
        labeller.add_row();
        judge_completed();
    }
    labeller.finish();
    judge_completed();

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

// The interior test for a picture that goes by row by row. Interiors are always rows already seen:
// a region is judged the row after its last one, so its interior ends two rows above the newest row.
// Per column, the last such row that held a pixel other than pure white answers the test: a box's
// interior is white when no column inside it had one in the interior's rows, that is, after the row
// of its top edge. The last row of every interior judged at one time is the same, so each row
// goes into the columns only once no interior ending above it is still to be asked about; until
// then its non-white pixels wait as a bit mask (the newest three rows at most).
class NonWhiteColumns {
public:
    explicit NonWhiteColumns(AnalysisWorkspace& ws) : last_(ws.last_non_white_row), recent_(ws.recent_non_white) {}

    void begin(int width) {
        width_ = width;
        words_ = (static_cast<std::size_t>(width) + 63) / 64;
        last_.assign(static_cast<std::size_t>(width), -1);
        recent_.assign(words_ * kRecentRows, 0);
        applied_ = -1;
        newest_ = -1;
    }

    // Takes in row y (3 bytes per pixel), the row after the one before.
    void add(int y, const std::uint8_t* rgb) {
        std::uint64_t* mask = recent_.data() + static_cast<std::size_t>(y % kRecentRows) * words_;
        for (std::size_t w = 0; w < words_; ++w) {
            const int first = static_cast<int>(w * 64);
            const int count = std::min(64, width_ - first);
            const std::uint8_t* p = rgb + static_cast<std::size_t>(first) * 3;
            std::uint64_t bits = 0;
            int x = 0;
            for (; x + 8 <= count; x += 8, p += 24) {
                if (is_pure_white(p, 24)) continue;
                for (int k = 0; k < 8; ++k)
                    if ((p[3 * k] & p[3 * k + 1] & p[3 * k + 2]) != 0xFF) bits |= std::uint64_t{1} << (x + k);
            }
            for (; x < count; ++x, p += 3)
                if ((p[0] & p[1] & p[2]) != 0xFF) bits |= std::uint64_t{1} << x;
            mask[w] = bits;
        }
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
            const std::uint64_t* mask = recent_.data() + static_cast<std::size_t>(applied_ % kRecentRows) * words_;
            std::int32_t* last = last_.data();
            for (std::size_t w = 0; w < words_; ++w) {
                std::uint64_t bits = mask[w];
                std::int32_t* column = last + w * 64;
                if (bits == ~std::uint64_t{0}) {
                    std::fill(column, column + 64, applied_);
                    continue;
                }
                while (bits != 0) {
                    column[std::countr_zero(bits)] = applied_;
                    bits &= bits - 1;
                }
            }
        }
    }

    std::vector<std::int32_t>& last_;
    std::vector<std::uint64_t>& recent_;
    int width_ = 0;
    std::size_t words_ = 0;
    int applied_ = -1;  // rows up to this one are in last_
    int newest_ = -1;
};

// Column arithmetic in the labeller is in int; far wider than any decodable picture.
constexpr int kMaxWidth = 1 << 30;

bool has_pixels(const RgbImage& image) {
    return image.width > 0 && image.height > 0 && image.width <= kMaxWidth &&
           image.pixels.size() >= static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
}

}  // namespace

void analyze_pixels(const RgbImage& image, const AnalysisParams& params, AnalysisWorkspace& ws, SquareCounts& counts,
                    std::vector<SquareBox>& boxes) {
    counts = SquareCounts{};
    boxes.clear();
    if (!has_pixels(image)) return;
    // Each row is classified straight into the labeller's row buffer, where it is still in the
    // cache when the runs are taken from it; no whole-picture grid is needed.
    const PixelClassifier classifier(params.t_gray, params.t_red, params.t_pink, params.color_tol);
    const std::size_t width = static_cast<std::size_t>(image.width);
    grow_and_judge(
        image.width, image.height, params, ws, counts, boxes,
        [&](int y, std::uint8_t* classes) {
            classifier.classify(image.pixels.data() + static_cast<std::size_t>(y) * width * 3, width, classes);
            return true;
        },
        [&](const RegionStats& region) { return interior_is_pure_white(image, region); });
}

void analyze_classes(const RgbImage& image, const std::vector<std::uint8_t>& grid, const AnalysisParams& params,
                     AnalysisWorkspace& ws, SquareCounts& counts, std::vector<SquareBox>& boxes) {
    counts = SquareCounts{};
    boxes.clear();
    const std::size_t width = static_cast<std::size_t>(image.width);
    if (!has_pixels(image) || grid.size() < width * static_cast<std::size_t>(image.height)) return;
    grow_and_judge(
        image.width, image.height, params, ws, counts, boxes,
        [&](int y, std::uint8_t* classes) {
            std::memcpy(classes, grid.data() + static_cast<std::size_t>(y) * width, width);
            return true;
        },
        [&](const RegionStats& region) { return interior_is_pure_white(image, region); });
}

bool analyze_rows(int width, int height, const std::function<const std::uint8_t*(int)>& row,
                  const AnalysisParams& params, AnalysisWorkspace& ws, SquareCounts& counts,
                  std::vector<SquareBox>& boxes) {
    counts = SquareCounts{};
    boxes.clear();
    if (width <= 0 || height <= 0 || width > kMaxWidth) return false;
    const PixelClassifier classifier(params.t_gray, params.t_red, params.t_pink, params.color_tol);
    NonWhiteColumns non_white(ws);
    non_white.begin(width);
    const bool complete = grow_and_judge(
        width, height, params, ws, counts, boxes,
        [&](int y, std::uint8_t* classes) {
            const std::uint8_t* rgb = row(y);
            if (rgb == nullptr) return false;
            classifier.classify(rgb, static_cast<std::size_t>(width), classes);
            non_white.add(y, rgb);
            return true;
        },
        [&](const RegionStats& region) { return non_white.interior_is_white(region); });
    if (!complete) {
        counts = SquareCounts{};
        boxes.clear();
    }
    return complete;
}

}  // namespace sc
