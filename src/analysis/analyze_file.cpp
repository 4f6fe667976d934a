/*
 * Turns a picture file into counts and boxes, either by decoding it whole or by pulling rows from
 * a strip reader while they are analysed. Each path resets the caller's result first and sets
 * `readable` only after the analysis has succeeded. Failed reads, stops and exceptions all end in
 * the same cleared, unreadable result with a reason in `status`, so partial counts are not left
 * behind.
 */
#include "analysis/analyze_file.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "imageio/image_io.h"
#include "platform/system_failure.h"
#include "text/failure_reasons.h"

namespace sc {

namespace {

// Takes everything back to an empty result, including counts and boxes that an analysis may have
// partly filled before it failed.
void mark_unreadable(AnalysisResult& result, Status reason) {
    result.readable = false;
    result.status = std::move(reason);
    result.counts = SquareCounts{};
    result.detected_boxes.clear();
    result.image.width = 0;
    result.image.height = 0;
    result.image.pixels.clear();  // keeps the buffer for the next picture
    result.image.orientation = 1;
}

// Out of memory or anything else thrown while reading or analysing: the image is unreadable and the run
// goes on. Only inside a handler.
Status thrown_failure() { return fail(exception_failure_text(std::current_exception())); }

// Leaves `result.image` alone, unlike mark_unreadable, because the decoder that runs next reuses
// its buffer.
void start_result(AnalysisResult& result) {
    result.readable = false;
    result.status = {};
    result.counts = SquareCounts{};
    result.detected_boxes.clear();
}

}  // namespace

void analyze_image(const std::string& path, const AnalysisParams& params, AnalysisWorkspace& ws, AnalysisResult& result,
                   const StopToken& stop) {
    try {
        start_result(result);
        if (Status decoded = decode_image_file(path, result.image, kMaxPixels, stop); !decoded) {
            mark_unreadable(result, std::move(decoded));
            return;
        }
        // A false return is reported as a cancellation here: the picture is already decoded, so no
        // read can fail at this point.
        if (!analyze_pixels(result.image, params, ws, result.counts, result.detected_boxes, nullptr, stop)) {
            mark_unreadable(result, fail(std::string(failure_text(FailureCause::Cancelled))));
            return;
        }
        result.readable = true;
    } catch (...) {
        mark_unreadable(result, thrown_failure());
    }
}

// A width of 10000 takes 30000 bytes a row and gives 139 rows. A width of 1000 would give 1398 and
// is held to 256, while a row longer than the whole budget divides to 0 and is raised to 1. Widths
// below 1 count as 1, which keeps the divisor above zero.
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
        start_result(result);
        // Clears the picture left from an earlier call too, since no decoder fills `result.image`
        // on this path.
        mark_unreadable(result, {});
        StripReader reader;
        if (Status opened = reader.open(path, kMaxStripPixels, stop); !opened) {
            result.status = std::move(opened);
            return;
        }
        const int width = reader.width();
        const int height = reader.height();
        const int rows_per_strip = strip_rows > 0 ? strip_rows : default_strip_rows(width);
        const std::uint8_t* strip = nullptr;
        std::size_t stride = 0;
        int strip_top = 0;
        int strip_end = 0;
        Status read;  // the failure of the strip that could not be read
        // Hands out row `y`, reading the next strip once `y` reaches the end of the current one.
        // Rows must be asked for in ascending order, as a row above `strip_top` is not read again.
        // With 600 rows and strips of 256, reads start at 0, 256 and 512, the last one for 88
        // rows.
        const auto row = [&](int y) -> const std::uint8_t* {
            if (y >= strip_end) {
                const int rows = std::min(rows_per_strip, height - y);
                read = reader.read(y, rows, strip, stride);
                // A null row reports the failure to analyze_rows; the reason stays in `read` for
                // the code after it.
                if (!read) return nullptr;
                strip_top = y;
                strip_end = y + rows;
            }
            return strip + static_cast<std::size_t>(y - strip_top) * stride;
        };
        if (!analyze_rows(width, height, row, params, ws, result.counts, result.detected_boxes, found, stop)) {
            // The stop is tested first, so that a strip read cut short by it counts as cancelled
            // and not as a damaged file.
            if (stop.stop_requested()) {
                mark_unreadable(result, fail(std::string(failure_text(FailureCause::Cancelled))));
            } else {
                // `read` holds the reason if a strip failed; if it is still good, a general
                // decoding failure is given instead.
                mark_unreadable(result, read ? Status(fail(decode_failure_text(std::nullopt, {}))) : std::move(read));
            }
            return;
        }
        // Filled in only now, so a failed run keeps the zero size set at the start.
        result.image.width = width;
        result.image.height = height;
        result.image.orientation = reader.orientation();
        result.readable = true;
        result.status = {};
    } catch (...) {
        mark_unreadable(result, thrown_failure());
    }
}

AnalysisResult analyze_image(const std::string& path, std::int64_t min_area, double color_tol, double min_extent,
                             bool detect_hollow, Rgb t_gray, Rgb t_red, Rgb t_pink) {
    AnalysisResult result;
    // The called analyze_image handles its own exceptions; this handler covers setting up the
    // parameters and the workspace.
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
        mark_unreadable(result, thrown_failure());
    }
    return result;
}

}  // namespace sc
