#pragma once
// Connected regions of equal class (8-connectivity) in a class grid fed one row at a time.
//
// Works on runs of equal class within a row rather than on single pixels: each run is joined to
// the runs of the row above that touch it (diagonals included) through a small union-find over
// region records. A region is complete as soon as a row adds nothing to it; it is then reported
// and its record reused. Memory therefore grows with the width of the picture, not its area,
// and a region may cover the whole picture.

#include <cstdint>
#include <vector>

#include "analysis/types.h"

namespace sc {

// A complete region: class, pixel count, inclusive bounding box, and the column of its first
// pixel in a row-by-row scan (that pixel lies in row min_y).
struct RegionStats {
    ColorClass color = ColorClass::Unmatched;
    std::int64_t area = 0;
    int min_x = 0;
    int min_y = 0;
    int max_x = 0;
    int max_y = 0;
    int first_x = 0;
    friend bool operator==(const RegionStats&, const RegionStats&) = default;
};

class RegionLabeller {
public:
    // Starts a new grid of the given width. Buffers of earlier grids are kept and reused.
    void begin(int width);

    // The row to fill before the next add_row(): `width` class bytes (ColorClass values), with
    // room behind them that the labeller uses for itself.
    std::uint8_t* row_buffer() { return row_.data(); }

    // Takes in the row written to row_buffer(). Regions that this row completed are then in
    // completed(), in no particular order.
    void add_row();

    // Ends the grid: every region still open is then in completed().
    void finish();

    const std::vector<RegionStats>& completed() const { return completed_; }

private:
    struct Run {
        int start;
        int end;  // inclusive
        int region;
        std::uint8_t cls;
    };
    struct Region {
        int parent;
        int last_row;  // last row that added pixels; kDone once reported
        int min_x, max_x, min_y, max_y;
        int first_x;
        std::uint8_t cls;
        std::int64_t area;
    };

    void extract_runs();
    int new_region(const Run& run);
    int find(int region);
    int merge(int a, int b);
    void report(int root);
    void report_unfinished_regions_of_previous_row();

    int width_ = 0;
    int row_index_ = 0;
    std::vector<std::uint8_t> row_;
    std::vector<Run> previous_;
    std::vector<Run> current_;
    std::vector<Region> regions_;
    std::vector<int> free_regions_;
    std::vector<int> merged_away_;
    std::vector<RegionStats> completed_;
};

}  // namespace sc
