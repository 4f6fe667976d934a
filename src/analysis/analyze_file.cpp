#include "analysis/analyze_file.h"

#include <algorithm>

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

void analyze_image(const std::string& path, const AnalysisParams& params, AnalysisWorkspace& ws, AnalysisResult& result,
                   const StopToken& stop) {
    try {
        result.readable = false;
        result.counts = SquareCounts{};
        result.detected_boxes.clear();
        if (!decode_image_file(path, result.image, kMaxPixels, stop) ||
            !analyze_pixels(result.image, params, ws, result.counts, result.detected_boxes, nullptr, stop)) {
            mark_unreadable(result);
            return;
        }
        result.readable = true;
    } catch (...) {
        // Out of memory or anything else while reading or analysing: the image is unreadable
        // and the run goes on.
        mark_unreadable(result);
    }
}

int default_strip_rows(int width) {
    // A strip of about 4 MB: small enough beside the rest, large enough that each strip's call into
    // the decoder costs nothing against its rows.
    constexpr std::int64_t kStripBytes = 4 << 20;
    const std::int64_t row_bytes = std::max<std::int64_t>(width, 1) * 3;
    return static_cast<int>(std::clamp<std::int64_t>(kStripBytes / row_bytes, 1, 256));
}

void analyze_image_in_strips(const std::string& path, const AnalysisParams& params, AnalysisWorkspace& ws,
                             AnalysisResult& result, int strip_rows, const FoundSquares& found, const StopToken& stop) {
    try {
        result.readable = false;
        result.counts = SquareCounts{};
        result.detected_boxes.clear();
        mark_unreadable(result);
        StripReader reader;
        if (!reader.open(path, kMaxStripPixels, stop)) return;
        const int width = reader.width();
        const int height = reader.height();
        const int rows_per_strip = strip_rows > 0 ? strip_rows : default_strip_rows(width);
        const std::uint8_t* strip = nullptr;
        std::size_t stride = 0;
        int strip_top = 0;
        int strip_end = 0;
        const auto row = [&](int y) -> const std::uint8_t* {
            if (y >= strip_end) {
                const int rows = std::min(rows_per_strip, height - y);
                if (!reader.read(y, rows, strip, stride)) return nullptr;
                strip_top = y;
                strip_end = y + rows;
            }
            return strip + static_cast<std::size_t>(y - strip_top) * stride;
        };
        if (!analyze_rows(width, height, row, params, ws, result.counts, result.detected_boxes, found, stop)) {
            mark_unreadable(result);
            return;
        }
        result.image.width = width;
        result.image.height = height;
        result.image.orientation = reader.orientation();
        result.readable = true;
    } catch (...) {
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
