#pragma once
// The short Japanese texts the preview window shows about the regions under the cursor.

#include <QString>

#include <array>
#include <string>

#include "pixels/analyze.h"
#include "pixels/types.h"

namespace sc {

// "灰色", "赤色", "桃色".
QString class_name(ColorClass color);

// Why a region was not counted, with its value and the limit it missed: "面積が小さい (12 < 15)",
// "縦横比 0.20 < 0.25", "充填率 0.14 < 0.45", "枠線として面積 55 < 56", "中が白"; the tests of the
// further settings: "面積が大きい
// (5000 > 4000)", "辺が短い (2 < 3)", "辺が長い (300 > 256)", "周りの紙が少ない (0.40 < 0.60)",
// "色がそろっていない (0.20 < 0.35)", "周りとの差が小さい (0.10 < 0.25)".
QString reason_text(const RejectedRegion& region, const AnalysisParams& params);

// One line about a counted square or a region that was not counted: class, box, size, area, fill
// ratio and, for the latter, the reason.
QString counted_region_text(const SquareBox& box);
QString rejected_region_text(const RejectedRegion& region, const AnalysisParams& params);

// "#rrggbb", lower case.
QString colour_code(Rgb colour);

// The picked colour's line in the pick menu: "#c83838 (3×3 の中央値)", or only the code for one pixel.
QString pick_header_text(Rgb picked, int pick_size);
// A pixel: how far its colour lies from each target against that target's tolerance, and the class
// a pixel of that colour takes on its own: "灰 12.3 ≤ 38.0 / 赤 80.2 > 38.0 / 桃 40.0 > 38.0  → 灰色".
// Without the class when squares are read as pieces of ink, where a piece has a class, not a pixel.
QString pixel_text(Rgb colour, const AnalysisParams& params);

// How far the colour lies from the gray, red and pink targets, in straight-line RGB distance (the
// distance the tolerance is held against): "灰 12.3 / 赤 80.2 / 桃 40.0".
QString distances_text(Rgb colour, const std::array<Rgb, 3>& targets);

}  // namespace sc
