#include "analysis/analyze.h"

#include <algorithm>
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

// The first of the square tests that the region fails, with the value it failed on, or Counted.
SquareVerdict judge_square(const RegionStats& region, const RgbImage& image, const AnalysisParams& params) {
    if (region.area < params.min_area) return {Verdict::TooSmall, static_cast<double>(region.area)};

    const std::int64_t bw = std::int64_t{region.max_x} - region.min_x + 1;
    const std::int64_t bh = std::int64_t{region.max_y} - region.min_y + 1;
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

    if (bw >= 3 && bh >= 3 && interior_is_pure_white(image, region)) return {Verdict::WhiteInterior, extent};
    return {Verdict::Counted, extent};
}

// Grows the regions of the rows that `fill_row(y, classes)` writes, judges each as it completes
// and leaves the counted squares in scan order of their first pixel.
template <class FillRow>
void grow_and_judge(const RgbImage& image, const AnalysisParams& params, AnalysisWorkspace& ws, SquareCounts& counts,
                    std::vector<SquareBox>& boxes, std::vector<RejectedRegion>* rejected, FillRow fill_row) {
    const int width = image.width;
    RegionLabeller& labeller = ws.labeller;
    labeller.begin(width);
    ws.box_order.clear();
    ws.unordered_boxes.clear();
    std::int64_t per_class[4] = {0, 0, 0, 0};

    // Regions complete in the order of their last row; each is judged as soon as it is complete
    // and the counted ones are put into scan order of their first pixel at the end.
    const auto judge_completed = [&] {
        for (const RegionStats& region : labeller.completed()) {
            const SquareVerdict verdict = judge_square(region, image, params);
            if (verdict.verdict != Verdict::Counted) {
                if (rejected != nullptr) {
                    rejected->push_back(RejectedRegion{region.min_x, region.min_y, region.max_x, region.max_y,
                                                       region.color, region.area, verdict.verdict, verdict.value});
                }
                continue;
            }
            ++per_class[static_cast<int>(region.color)];
            ws.unordered_boxes.push_back(
                SquareBox{region.min_x, region.min_y, region.max_x, region.max_y, region.color, region.area});
            ws.box_order.push_back(static_cast<std::int64_t>(region.min_y) * width + region.first_x);
        }
    };
    for (int y = 0; y < image.height; ++y) {
        fill_row(y, labeller.row_buffer());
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
}

// Column arithmetic in the labeller is in int; far wider than any decodable picture.
constexpr int kMaxWidth = 1 << 30;

bool has_pixels(const RgbImage& image) {
    return image.width > 0 && image.height > 0 && image.width <= kMaxWidth &&
           image.pixels.size() >= static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
}

}  // namespace

void analyze_pixels(const RgbImage& image, const AnalysisParams& params, AnalysisWorkspace& ws, SquareCounts& counts,
                    std::vector<SquareBox>& boxes, std::vector<RejectedRegion>* rejected) {
    counts = SquareCounts{};
    boxes.clear();
    if (rejected != nullptr) rejected->clear();
    if (!has_pixels(image)) return;
    // Each row is classified straight into the labeller's row buffer, where it is still in the
    // cache when the runs are taken from it; no whole-picture grid is needed.
    const PixelClassifier classifier(params.t_gray, params.t_red, params.t_pink, params.color_tol);
    const std::size_t width = static_cast<std::size_t>(image.width);
    grow_and_judge(image, params, ws, counts, boxes, rejected, [&](int y, std::uint8_t* classes) {
        classifier.classify(image.pixels.data() + static_cast<std::size_t>(y) * width * 3, width, classes);
    });
}

void analyze_classes(const RgbImage& image, const std::vector<std::uint8_t>& grid, const AnalysisParams& params,
                     AnalysisWorkspace& ws, SquareCounts& counts, std::vector<SquareBox>& boxes,
                     std::vector<RejectedRegion>* rejected) {
    counts = SquareCounts{};
    boxes.clear();
    if (rejected != nullptr) rejected->clear();
    const std::size_t width = static_cast<std::size_t>(image.width);
    if (!has_pixels(image) || grid.size() < width * static_cast<std::size_t>(image.height)) return;
    grow_and_judge(image, params, ws, counts, boxes, rejected, [&](int y, std::uint8_t* classes) {
        std::memcpy(classes, grid.data() + static_cast<std::size_t>(y) * width, width);
    });
}

}  // namespace sc
