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

// Why a region was not counted, with its value: "面積が小さい (12 < 15)", "縦横比が範囲外 (0.20)",
// "充填率が低い (0.06)", "中が白"; the tests of the further settings with their limits: "面積が大きい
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
// How far the colour lies from the gray, red and pink targets, in straight-line RGB distance (the
// distance the tolerance is held against): "灰 12.3 / 赤 80.2 / 桃 40.0".
QString distances_text(Rgb colour, const std::array<Rgb, 3>& targets);

}  // namespace sc
