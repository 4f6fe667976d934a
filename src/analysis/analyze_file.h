#pragma once
// Reading a file and analysing it in one step.

#include <cstdint>
#include <string>

#include "analysis/analyze.h"
#include "analysis/types.h"

namespace sc {

// Reads the file and analyses it, reusing the buffers of `ws` and of `result.image`.
void analyze_image(const std::string& path, const AnalysisParams& params, AnalysisWorkspace& ws,
                   AnalysisResult& result);

// The same with fresh buffers, in the argument order the rest of the program speaks of.
AnalysisResult analyze_image(const std::string& path, std::int64_t min_area, double color_tol, double min_extent,
                             bool detect_hollow, Rgb t_gray, Rgb t_red, Rgb t_pink);

}  // namespace sc
