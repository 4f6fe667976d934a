/*
 * Turns a picture into counts and boxes in three steps: each pixel gets a class, touching pixels
 * of one class are gathered into regions, and each region is accepted or dropped.
 * reference_analyze runs the steps in that order and hands the image on to the last one, which
 * looks at pixels again. Of the parameters, only the three target colours, the common tolerance,
 * min_area, min_extent and detect_hollow are read, so other settings have no effect here.
 */
#pragma once
// A slow, obviously correct analysis to hold the fast one against: per-pixel classification with
// the real-valued comparison, an explicit-stack flood fill over the eight neighbours in their fixed
// order, and the square tests written out one by one.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pixels/region_labeller.h"
#include "pixels/types.h"

namespace sc::testing {

// Returns one class per pixel, row after row: 0 for no match, 1, 2 and 3 for gray, red and pink.
// reference_regions casts these numbers to ColorClass, so they must agree with that enum.
inline std::vector<std::uint8_t> reference_classify(const RgbImage& image, Rgb t_gray, Rgb t_red, Rgb t_pink,
                                                    double color_tol) {
    // Comparing squares avoids a root: a tolerance of 38 becomes 1444, and a colour 30 levels off
    // in one channel has 900 and matches.
    const double tol_sq = color_tol * color_tol;
    std::vector<std::uint8_t> grid(static_cast<std::size_t>(image.width) * image.height, 0);
    const auto distance = [](const std::uint8_t* p, Rgb t) {
        return (p[0] - t.r) * (p[0] - t.r) + (p[1] - t.g) * (p[1] - t.g) + (p[2] - t.b) * (p[2] - t.b);
    };
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            int best = distance(p, t_gray);
            std::uint8_t cls = 1;
            // The strict comparison settles ties in favour of the earlier colour: gray before red
            // before pink.
            if (const int d = distance(p, t_red); d < best) best = d, cls = 2;
            if (const int d = distance(p, t_pink); d < best) best = d, cls = 3;
            // A distance exactly at the tolerance still matches.
            if (static_cast<double>(best) <= tol_sq) grid[static_cast<std::size_t>(y) * image.width + x] = cls;
        }
    }
    return grid;
}

// Regions in the order in which a row-by-row scan meets their first pixel.
inline std::vector<RegionStats> reference_regions(const std::vector<std::uint8_t>& grid, int width, int height) {
    static const int neighbors[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    std::vector<std::uint8_t> visited(grid.size(), 0);
    std::vector<std::int64_t> stack;
    std::vector<RegionStats> regions;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::int64_t start = static_cast<std::int64_t>(y) * width + x;
            if (grid[start] == 0 || visited[start]) continue;
            RegionStats region;
            region.color = static_cast<ColorClass>(grid[start]);
            // The scan meets a region first at the leftmost pixel of its top row, so first_x can
            // exceed min_x: pixels (5,0) and (4,1) give first_x 5 and min_x 4.
            region.min_x = region.max_x = region.first_x = x;
            region.min_y = region.max_y = y;
            stack.push_back(start);
            // Pixels are marked when pushed, not when popped; otherwise several neighbours could
            // push the same one and area would count it twice.
            visited[start] = 1;
            while (!stack.empty()) {
                const std::int64_t index = stack.back();
                stack.pop_back();
                const int px = static_cast<int>(index % width);
                const int py = static_cast<int>(index / width);
                ++region.area;
                region.min_x = std::min(region.min_x, px);
                region.max_x = std::max(region.max_x, px);
                region.min_y = std::min(region.min_y, py);
                region.max_y = std::max(region.max_y, py);
                for (const auto& offset : neighbors) {
                    const int nx = px + offset[0];
                    const int ny = py + offset[1];
                    // Must come before the index is formed: nx equal to width would otherwise land
                    // on the first pixel of the next row.
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    const std::int64_t next = static_cast<std::int64_t>(ny) * width + nx;
                    // Only the same class joins, so touching areas of different colours stay
                    // separate regions.
                    if (visited[next] || grid[next] != grid[start]) continue;
                    visited[next] = 1;
                    stack.push_back(next);
                }
            }
            regions.push_back(region);
        }
    }
    return regions;
}

inline bool reference_accepts(const RegionStats& r, const RgbImage& image, const AnalysisParams& params) {
    if (r.area < params.min_area) return false;
    const std::int64_t bw = r.max_x - r.min_x + 1;
    const std::int64_t bh = r.max_y - r.min_y + 1;
    const std::int64_t rect_area = bw * bh;
    const double extent = static_cast<double>(r.area) / static_cast<double>(rect_area);
    const double ratio = static_cast<double>(bw) / static_cast<double>(bh);
    // Both limits are included: a box of 4 by 1 passes, 5 by 1 does not.
    if (ratio < 0.25 || ratio > 4.0) return false;
    const bool is_filled = extent >= params.min_extent;
    bool is_hollow = false;
    if (params.detect_hollow) {
        const double perimeter_approx = 2.0 * static_cast<double>(bw + bh);
        // With min_extent 0.45, a one-pixel outline of 16 by 16 has area 60 and extent 60/256 =
        // 0.23, and 60 reaches 64 * 0.7 = 44.8, so it is hollow. A min_extent of 0.08 or less
        // leaves this range empty.
        is_hollow = (0.08 <= extent && extent < params.min_extent) &&
                    static_cast<double>(r.area) >= perimeter_approx * 0.7;
    }
    if (!is_filled && !is_hollow) return false;
    // A box under 3 pixels either way has no inside; without this check all_white would stay true
    // and the region would be dropped.
    if (bw >= 3 && bh >= 3) {
        bool all_white = true;
        for (int y = r.min_y + 1; y < r.max_y && all_white; ++y)
            for (int x = r.min_x + 1; x < r.max_x && all_white; ++x) {
                const std::uint8_t* p = image.at(x, y);
                // Only pure white counts as empty, so one inner pixel of 254 is enough to keep the
                // region.
                all_white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            }
        if (all_white) return false;
    }
    return true;
}

inline void reference_analyze(const RgbImage& image, const AnalysisParams& params, SquareCounts& counts,
                              std::vector<SquareBox>& boxes) {
    // Both outputs start afresh, so a caller can reuse them from picture to picture.
    counts = SquareCounts{};
    boxes.clear();
    const std::vector<std::uint8_t> grid =
        reference_classify(image, params.t_gray, params.t_red, params.t_pink, params.color_tol);
    for (const RegionStats& r : reference_regions(grid, image.width, image.height)) {
        if (!reference_accepts(r, image, params)) continue;
        if (r.color == ColorClass::Gray) ++counts.gray;
        if (r.color == ColorClass::Red) ++counts.red;
        if (r.color == ColorClass::Pink) ++counts.pink;
        // Boxes keep the scan order of the regions' first pixels, which matters to a caller
        // comparing the lists element by element.
        boxes.push_back(SquareBox{r.min_x, r.min_y, r.max_x, r.max_y, r.color, r.area});
    }
    counts.total = counts.gray + counts.red + counts.pink;
}

}  // namespace sc::testing
