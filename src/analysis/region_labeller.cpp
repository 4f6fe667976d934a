#include "analysis/region_labeller.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace sc {

namespace {

// Bytes behind the row that stop the word-at-a-time scans: no class has this value.
constexpr std::uint8_t kRowEnd = 0xFF;
constexpr int kRowPadding = 8;

constexpr int kDone = std::numeric_limits<int>::max();

inline std::uint64_t load_word(const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Offset of the first byte in memory order that is not zero; `word` is not 0.
inline int first_nonzero_byte(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(word) >> 3;
    else
        return std::countl_zero(word) >> 3;
}

}  // namespace

void RegionLabeller::begin(int width) {
    width_ = width > 0 ? width : 0;
    row_index_ = 0;
    row_.assign(static_cast<std::size_t>(width_) + kRowPadding, kRowEnd);
    previous_.clear();
    current_.clear();
    regions_.clear();
    free_regions_.clear();
    merged_away_.clear();
    completed_.clear();
}

int RegionLabeller::new_region(const Run& run) {
    int id;
    if (!free_regions_.empty()) {
        id = free_regions_.back();
        free_regions_.pop_back();
    } else {
        id = static_cast<int>(regions_.size());
        regions_.emplace_back();
    }
    Region& region = regions_[id];
    region.parent = id;
    region.last_row = row_index_;
    region.min_x = run.start;
    region.max_x = run.end;
    region.min_y = row_index_;
    region.max_y = row_index_;
    region.first_x = run.start;
    region.cls = run.cls;
    region.area = run.end - run.start + 1;
    return id;
}

int RegionLabeller::find(int region) {
    while (regions_[region].parent != region) {
        const int grandparent = regions_[regions_[region].parent].parent;
        regions_[region].parent = grandparent;
        region = grandparent;
    }
    return region;
}

// Joins two regions that a run of the current row has just shown to be one. The record whose
// first pixel comes first in the scan keeps the region.
int RegionLabeller::merge(int a, int b) {
    Region* keep = &regions_[a];
    Region* gone = &regions_[b];
    if (gone->min_y < keep->min_y || (gone->min_y == keep->min_y && gone->first_x < keep->first_x)) {
        std::swap(keep, gone);
        std::swap(a, b);
    }
    keep->area += gone->area;
    keep->min_x = std::min(keep->min_x, gone->min_x);
    keep->max_x = std::max(keep->max_x, gone->max_x);
    keep->max_y = std::max(keep->max_y, gone->max_y);
    keep->last_row = std::max(keep->last_row, gone->last_row);
    gone->parent = a;
    merged_away_.push_back(b);
    return a;
}

void RegionLabeller::report(int root) {
    Region& region = regions_[root];
    RegionStats stats;
    stats.color = static_cast<ColorClass>(region.cls);
    stats.area = region.area;
    stats.min_x = region.min_x;
    stats.min_y = region.min_y;
    stats.max_x = region.max_x;
    stats.max_y = region.max_y;
    stats.first_x = region.first_x;
    completed_.push_back(stats);
    region.last_row = kDone;
    free_regions_.push_back(root);
}

void RegionLabeller::add_row() {
    completed_.clear();
    std::uint8_t* row = row_.data();
    std::memset(row + width_, kRowEnd, kRowPadding);

    current_.clear();
    const int y = row_index_;
    const Run* above = previous_.data();
    const int above_count = static_cast<int>(previous_.size());
    int first_above = 0;

    int x = 0;
    for (;;) {
        // Skip unmatched pixels a word at a time; the padding stops the scan.
        for (;;) {
            const std::uint64_t word = load_word(row + x);
            if (word != 0) {
                x += first_nonzero_byte(word);
                break;
            }
            x += 8;
        }
        if (x >= width_) break;

        const std::uint8_t cls = row[x];
        const int start = x;
        const std::uint64_t pattern = cls * 0x0101010101010101ull;
        ++x;
        for (;;) {
            const std::uint64_t diff = load_word(row + x) ^ pattern;
            if (diff != 0) {
                x += first_nonzero_byte(diff);
                break;
            }
            x += 8;
        }
        const int end = x - 1;

        // Runs above that touch [start, end], diagonally included. Runs ending left of start - 1
        // cannot touch any later run of this row either.
        while (first_above < above_count && above[first_above].end < start - 1) ++first_above;
        int region = -1;
        for (int k = first_above; k < above_count && above[k].start <= end + 1; ++k) {
            if (above[k].cls != cls) continue;
            const int root = find(above[k].region);
            if (region < 0)
                region = root;
            else if (root != region)
                region = merge(region, root);
        }
        Run run{start, end, region, cls};
        if (region < 0) {
            run.region = new_region(run);
        } else {
            Region& r = regions_[region];
            r.area += end - start + 1;
            r.min_x = std::min(r.min_x, start);
            r.max_x = std::max(r.max_x, end);
            r.max_y = y;
            r.last_row = y;
        }
        current_.push_back(run);
    }

    // A region of the row above that this row did not reach is complete.
    for (const Run& run : previous_) {
        const int root = find(run.region);
        if (regions_[root].last_row < y) report(root);
    }
    for (Run& run : current_) run.region = find(run.region);
    free_regions_.insert(free_regions_.end(), merged_away_.begin(), merged_away_.end());
    merged_away_.clear();
    std::swap(previous_, current_);
    ++row_index_;
}

void RegionLabeller::finish() {
    completed_.clear();
    for (const Run& run : previous_) {
        const int root = find(run.region);
        if (regions_[root].last_row != kDone) report(root);
    }
    previous_.clear();
}

}  // namespace sc
