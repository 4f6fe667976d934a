#pragma once
// An analysis of a picture in memory whose workspace, counts, boxes and regions not counted are
// kept for a test to read.

#include <vector>

#include "pixels/analyze.h"

namespace sc::testing {

struct Analysed {
    AnalysisWorkspace ws;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    std::vector<RejectedRegion> rejected;
    void run(const RgbImage& image, const AnalysisParams& params) {
        analyze_pixels(image, params, ws, counts, boxes, &rejected);
    }
};

}  // namespace sc::testing
