#pragma once
// Connected regions of equal class (8-connectivity) in a class grid fed one row at a time.
//
// Each row is turned into one bit mask per class. For a class, the union of the masks of this row
// and the row above splits into maximal intervals of set bits; within such an interval every pixel
// of both rows is connected to every other (neighbouring columns touch straight or diagonally),
// and pixels in different intervals do not touch. So the work per row grows with the number of
// these intervals, not with the number of pixels or runs: a checkerboard of two colours is one
// interval per row and class. The regions of the row above that an interval reaches are joined
// through a small union-find over region records. A region is complete as soon as a row adds
// nothing to it; it is then reported and its record reused. Memory grows with the width of the
// picture, not its area, and a region may cover the whole picture.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixels/types.h"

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
    // Starts a new grid of the given width (at most 2^30). Buffers of earlier grids are kept and
    // reused.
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

    // The first row of the highest region still open (one that the next row may add to), or the
    // next row's index when none is: every region completed later starts in this row or below.
    int open_top();

    // Heap bytes held by the labeller's buffers.
    std::size_t memory_bytes() const;

private:
    // The pixels of one class in one row that belong to one interval: a region, and the first
    // and last of those pixels (the pixels between them need not all be set).
    struct Block {
        int first;
        int last;
        int region;
        std::uint8_t continued;  // an interval of the next row reached it
    };
    struct Region {
        int parent;
        int last_row;  // last row that added pixels; kDone once reported
        int min_x, max_x, min_y, max_y;
        int first_x;
        std::uint8_t cls;
        std::int64_t area;
    };

    void pack_row();
    void label_class(int cls);
    int new_region(int first, int last, std::int64_t area, std::uint8_t cls);
    int find(int region);
    int merge(int a, int b);
    void report(int root);

    static constexpr int kClasses = 3;

    int width_ = 0;
    int words_ = 0;  // 64-bit words per row and class
    int row_index_ = 0;
    std::vector<std::uint8_t> row_;
    // Bit masks of the current and the previous row, `words_` per class.
    std::vector<std::uint64_t> bits_;
    std::vector<std::uint64_t> previous_bits_;
    // Blocks of the previous and the current row per class, each list ending in a sentinel far
    // to the right.
    std::vector<Block> blocks_[kClasses];
    std::vector<Block> previous_blocks_[kClasses];
    // Region records, reused through free_regions_: only the regions of two rows' blocks are
    // open at once.
    std::vector<Region> regions_;
    std::vector<int> free_regions_;
    std::vector<int> merged_away_;
    std::vector<RegionStats> completed_;
};

}  // namespace sc
