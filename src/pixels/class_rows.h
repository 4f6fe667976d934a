#pragma once
// Classification with the detection settings that look beyond one pixel or one tolerance: a
// tolerance per target colour, a paper colour that competes with the targets, a median smoothing
// of the picture before classifying, and the removal of anti-aliased edges next to a stronger
// colour. Works a row at a time: row y's classes need the picture's rows down to y + smoothing
// radius + edge radius, which are kept in rings, so memory grows with the width alone. The whole
// picture and a picture handed over row by row go through the same code and give the same classes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pixels/types.h"

namespace sc {

class ClassRows {
public:
    // `row(y)` gives the 3 * width RGB bytes of row y (valid until its next call) or null; each row
    // is asked for once, from the top. With `rows_stay` (a picture held in memory whole) the rows
    // it gives stay valid as long as this object, and are read where they are rather than copied.
    using RowSource = std::function<const std::uint8_t*(int)>;
    ClassRows(int width, int height, const AnalysisParams& params, RowSource row, bool rows_stay = false);

    // Whether the settings need this class rather than the plain per-pixel classifier.
    static bool needed(const AnalysisParams& params) { return !params.plain_classification(); }

    // Writes row y's classes (rows are asked for from the top, each once). False when a row of
    // the picture was missing.
    bool fill(int y, std::uint8_t* classes);

    // The original pixels of row y, valid after fill(y) for the rows the surround test looks at.
    const std::uint8_t* original(int y) const { return original_row(y); }

    // The pixel classes of one row of (possibly smoothed) pixels, before any edge removal.
    static void classify_row(const AnalysisParams& params, const std::uint8_t* rgb, std::size_t count,
                             std::uint8_t* classes);

private:
    static void classify_row_toward_paper(const AnalysisParams& params, const std::uint8_t* rgb, std::size_t count,
                                          std::uint8_t* classes);

    bool fetch_through(int y);
    bool classify_through(int y);
    const std::uint8_t* original_row(int y) const;
    void smooth_row(int y, std::uint8_t* out);

    RowSource row_;

    const AnalysisParams& params_;
    std::size_t width_;
    int height_;
    int smooth_radius_;
    int edge_radius_;
    int lookahead_ = 0;  // rows fetched beyond what the classes need
    // Per class: the strength (a quarter of the squared distance from the paper) from which a pixel
    // near one of the class takes it for its edge; above any strength for unmatched pixels.
    std::uint16_t edge_strength_[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    Rgb paper_{255, 255, 255};

    int fetched_ = -1;  // rows of the picture taken so far: 0..fetched_
    int classified_ = -1;
    int original_rows_;
    int class_rows_;
    bool rows_stay_;
    std::vector<std::uint8_t> originals_;          // ring of original_rows_ rows of 3 * width (copies)
    std::vector<const std::uint8_t*> row_starts_;  // ring: where each of those rows is
    std::vector<std::uint8_t> classes_;            // ring of class_rows_ rows of width
    std::vector<std::uint8_t> smoothed_;           // one row of 3 * width
    std::vector<std::uint8_t> planes_;             // scratch for the median: lo, mid, hi, or five padded rows
    std::vector<std::uint16_t> strengths_;         // ring of class_rows_ rows: each pixel's strength
    std::vector<std::uint16_t> column_;            // one row: the strongest pixel down each column's window
    std::vector<std::uint16_t> near_;              // one row: the strongest pixel in each pixel's window
};

}  // namespace sc
