#pragma once
// Region growing and square acceptance.

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/region_labeller.h"
#include "analysis/types.h"

namespace sc {

// Buffers that a caller keeps from one image to the next, so that large images do not pay for
// fresh memory every time. Regions are grown a row at a time, so the labeller's buffers grow with
// the picture's width, not its area.
struct AnalysisWorkspace {
    std::vector<std::int32_t> scratch;  // indices into unordered_boxes, sorted by box_order
    RegionLabeller labeller;
    std::vector<std::int64_t> box_order;  // scan position of each accepted square's first pixel
    std::vector<SquareBox> unordered_boxes;
};

// Analyses an already decoded picture: sets `counts` and replaces `boxes` with the counted squares
// in scan order of their first pixel.
void analyze_pixels(const RgbImage& image, const AnalysisParams& params, AnalysisWorkspace& ws, SquareCounts& counts,
                    std::vector<SquareBox>& boxes);

// The same over a class grid computed beforehand (one ColorClass byte per pixel, as classify_pixels
// gives it): region growing and the square tests alone. The picture is still needed for the
// interior test.
void analyze_classes(const RgbImage& image, const std::vector<std::uint8_t>& grid, const AnalysisParams& params,
                     AnalysisWorkspace& ws, SquareCounts& counts, std::vector<SquareBox>& boxes);

// Reads the file and analyses it, reusing the buffers of `ws` and of `result.image`.
void analyze_image(const std::string& path, const AnalysisParams& params, AnalysisWorkspace& ws,
                   AnalysisResult& result);

// The same with fresh buffers, in the argument order the rest of the program speaks of.
AnalysisResult analyze_image(const std::string& path, std::int64_t min_area, double color_tol, double min_extent,
                             bool detect_hollow, Rgb t_gray, Rgb t_red, Rgb t_pink);

}  // namespace sc
