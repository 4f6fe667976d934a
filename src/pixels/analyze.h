#pragma once
// Region growing and square acceptance.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/stop_token.h"
#include "pixels/ink_components.h"
#include "pixels/region_labeller.h"
#include "pixels/types.h"

namespace sc {

// Buffers that a caller keeps from one image to the next, so that large images do not pay for
// fresh memory every time. Regions are grown a row at a time, so the labeller's buffers grow with
// the picture's width, not its area.
struct AnalysisWorkspace {
    std::vector<std::int32_t> scratch;  // indices into unordered_boxes, sorted by box_order
    RegionLabeller labeller;
    std::vector<std::int64_t> box_order;  // scan position of each accepted square's first pixel
    std::vector<SquareBox> unordered_boxes;
    // The interior test of analyze_rows: per column the last row with a pixel other than pure white,
    // and the newest rows' masks of such pixels.
    std::vector<std::int32_t> last_non_white_row;
    std::vector<std::uint8_t> recent_non_white;
    // The picture read against its paper, when squares are read as pieces of ink; and a picture
    // handed over row by row, gathered for that.
    InkPicture ink;
    RgbImage gathered;
};

// The outcome of the square tests for one region: Counted, or the first test it failed. The size
// tests of the further detection settings come after the minimum area, in the order listed last.
enum class Verdict : std::uint8_t {
    Counted,
    TooSmall,
    AspectOutOfRange,
    FillTooLow,
    WhiteInterior,
    TooLarge,      // area above max_area
    SideTooShort,  // the box's shorter side below min_side
    SideTooLong,   // the box's longer side above max_side
    TooNarrow,     // the box's shorter side below min_aspect of its longer one
    NotIsolated,   // too little paper around the box (min_surround)
    NotUniform,    // too few pixels close to the target colour (min_core_share)
    LowContrast,   // the surroundings too close to the target colour (min_contrast)
    OtherColour,   // a piece of ink whose colour lies within no target's tolerance (ink_contrast)
    OpenEdges,     // a piece of ink that leaves too much of its box's outline open (min_edge_cover)
    OtherHue,      // a piece of ink whose colour strays from its target's hue (hue_tol)
};

// A verdict with the value it was reached on: the area (TooSmall, TooLarge), the width / height
// ratio of the box (AspectOutOfRange), the side (SideTooShort, SideTooLong), or the share of its box
// that the region covers (the others), or the share of paper around it (NotIsolated). `limit` is
// the setting the value was held against for the tests of the further settings (max_area,
// min_side, max_side, min_surround); the four first tests leave it 0, their limits being min_area,
// min_extent and fixed ratios.
struct SquareVerdict {
    Verdict verdict = Verdict::Counted;
    double value = 0.0;
    double limit = 0.0;
};

// A region of a target colour that was not counted, and why.
struct RejectedRegion {
    int min_x = 0;
    int min_y = 0;
    int max_x = 0;
    int max_y = 0;
    ColorClass color = ColorClass::Unmatched;
    std::int64_t area = 0;
    Verdict reason = Verdict::TooSmall;
    double value = 0.0;
    double limit = 0.0;
    friend bool operator==(const RejectedRegion&, const RejectedRegion&) = default;
};

// Analyses an already decoded picture: sets `counts` and replaces `boxes` with the counted squares
// in scan order of their first pixel. With `rejected`, it is replaced by every region of a target
// colour that was not counted, in no particular order; without, nothing of them is kept. `stop` is
// asked once a row; a stop ends the analysis there with nothing counted, and false is returned.
bool analyze_pixels(const RgbImage& image, const AnalysisParams& params, AnalysisWorkspace& ws, SquareCounts& counts,
                    std::vector<SquareBox>& boxes, std::vector<RejectedRegion>* rejected = nullptr,
                    const StopToken& stop = {});

// The same over a class grid computed beforehand (one ColorClass byte per pixel, as classify_pixels
// gives it): region growing and the square tests alone. The picture is still needed for the
// interior test. Stops like analyze_pixels.
bool analyze_classes(const RgbImage& image, const std::vector<std::uint8_t>& grid, const AnalysisParams& params,
                     AnalysisWorkspace& ws, SquareCounts& counts, std::vector<SquareBox>& boxes,
                     std::vector<RejectedRegion>* rejected = nullptr, const StopToken& stop = {});

// The same for a picture handed over a row at a time from the top, never held whole: `row(y)` gives
// the 3 * width RGB bytes of row y, which must stay valid until the next call, or null when the
// picture cannot be read further. Counts and boxes are those analyze_pixels gives for the same
// picture; the extra memory grows with the width alone. Returns false, with nothing counted, when a
// row was missing or `stop` (asked once a row, before the row is fetched) asked to stop.
//
// `found`, when set, hears of the counted squares as they are found, so that a copy can be drawn
// while the analysis goes on: `found(boxes, settled_rows)` hands over the squares counted since the
// last call (in no particular order) and tells that every square to come lies below the first
// `settled_rows` rows. The last call settles every row; after a missing row there is none.
using FoundSquares = std::function<void(const std::vector<SquareBox>& boxes, int settled_rows)>;
bool analyze_rows(int width, int height, const std::function<const std::uint8_t*(int)>& row,
                  const AnalysisParams& params, AnalysisWorkspace& ws, SquareCounts& counts,
                  std::vector<SquareBox>& boxes, const FoundSquares& found = {}, const StopToken& stop = {});

}  // namespace sc
