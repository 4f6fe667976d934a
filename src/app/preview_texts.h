#pragma once
// The short Japanese texts the preview window shows about the regions under the cursor.

#include <QString>

#include <string>

#include "analysis/analyze.h"
#include "analysis/types.h"

namespace sc {

// "灰色", "赤色", "桃色".
QString class_name(ColorClass color);

// Why a region was not counted, with its value: "面積が小さい (12 < 15)", "縦横比が範囲外 (0.20)",
// "充填率が低い (0.06)", "中が白".
QString reason_text(const RejectedRegion& region, const AnalysisParams& params);

// One line about a counted square or a region that was not counted: class, box, size, area, fill
// ratio and, for the latter, the reason.
QString counted_region_text(const SquareBox& box);
QString rejected_region_text(const RejectedRegion& region, const AnalysisParams& params);

// "#rrggbb", lower case.
QString colour_code(Rgb colour);

}  // namespace sc
