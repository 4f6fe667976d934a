#include "analysis/analyze_file.h"

#include "analysis/image_io.h"

namespace sc {

namespace {

void mark_unreadable(AnalysisResult& result) {
    result.readable = false;
    result.counts = SquareCounts{};
    result.detected_boxes.clear();
    result.image.width = 0;
    result.image.height = 0;
    result.image.pixels.clear();  // keeps the buffer for the next picture
    result.image.orientation = 1;
}

}  // namespace

void analyze_image(const std::string& path, const AnalysisParams& params, AnalysisWorkspace& ws,
                   AnalysisResult& result) {
    try {
        result.readable = false;
        result.counts = SquareCounts{};
        result.detected_boxes.clear();
        if (!decode_image_file(path, result.image)) {
            mark_unreadable(result);
            return;
        }
        analyze_pixels(result.image, params, ws, result.counts, result.detected_boxes);
        result.readable = true;
    } catch (...) {
        // Out of memory or anything else while reading or analysing: the image is unreadable
        // and the run goes on.
        mark_unreadable(result);
    }
}

AnalysisResult analyze_image(const std::string& path, std::int64_t min_area, double color_tol, double min_extent,
                             bool detect_hollow, Rgb t_gray, Rgb t_red, Rgb t_pink) {
    AnalysisResult result;
    try {
        AnalysisParams params;
        params.min_area = min_area;
        params.color_tol = color_tol;
        params.min_extent = min_extent;
        params.detect_hollow = detect_hollow;
        params.t_gray = t_gray;
        params.t_red = t_red;
        params.t_pink = t_pink;
        AnalysisWorkspace ws;
        analyze_image(path, params, ws, result);
    } catch (...) {
        mark_unreadable(result);
    }
    return result;
}

}  // namespace sc
