#pragma once
// Reading a file and analysing it in one step.

#include <cstdint>
#include <string>

#include "pixels/analyze.h"
#include "pixels/types.h"

namespace sc {

// Reads the file and analyses it, reusing the buffers of `ws` and of `result.image`. A stop seen
// while decoding or analysing leaves the result unreadable; the caller tells it apart by its token.
void analyze_image(const std::string& path, const AnalysisParams& params, AnalysisWorkspace& ws, AnalysisResult& result,
                   const StopToken& stop = {});

// The same without ever holding the whole picture: the file is decoded a strip of `strip_rows` rows at
// a time (0: as many as take a few megabytes) and each row analysed as it comes, so that memory grows
// with the picture's width, not its area. Counts and boxes are those of analyze_image; a file that
// turns out damaged partway is unreadable. `result.image` keeps the size and orientation but no
// pixels. For the formats that read_in_strips names; pictures up to kMaxStripPixels. `found` as for
// analyze_rows; it is not called when the file cannot be opened. Stops like analyze_image.
void analyze_image_in_strips(const std::string& path, const AnalysisParams& params, AnalysisWorkspace& ws,
                             AnalysisResult& result, int strip_rows = 0, const FoundSquares& found = {},
                             const StopToken& stop = {});

// The rows analyze_image_in_strips decodes at a time for a picture of this width when left to choose.
int default_strip_rows(int width);

// The same with fresh buffers, in the argument order the rest of the program speaks of.
AnalysisResult analyze_image(const std::string& path, std::int64_t min_area, double color_tol, double min_extent,
                             bool detect_hollow, Rgb t_gray, Rgb t_red, Rgb t_pink);

}  // namespace sc
