/*
 * Builds, for each band of rows, the list of boxes reaching it, all lists packed into one array
 * with a table of start offsets. The constructor counts, sums and fills in two passes over the
 * boxes; look-ups then read one band's slice and ask `bounds` again for the exact box, as the
 * index stores no coordinates.
 */
#include "boxes/box_index.h"

#include <algorithm>
#include <limits>

namespace sc {

// Rows 60 to 130 of a 200-row picture give bands 0 to 2. A height of 0 makes y1 -1, hence false.
bool BoxIndex::bands_of(int y0, int y1, int height, int& first, int& last) {
    y0 = std::max(y0, 0);
    y1 = std::min(y1, height - 1);
    if (y0 > y1) return false;
    first = y0 / kBandRows;
    last = y1 / kBandRows;
    return true;
}

BoxIndex::BoxIndex(std::size_t count, int width, int height, const std::function<BoxBounds(std::size_t)>& bounds)
    : height_(std::max(height, 0)) {
    width = std::max(width, 0);
    const std::size_t bands = static_cast<std::size_t>((height_ + kBandRows - 1) / kBandRows);
    band_start_.assign(bands + 1, 0);
    const auto band_range = [&](const BoxBounds& box, int& first, int& last) {
        return box.min_x <= box.max_x && box.max_x >= 0 && box.min_x < width &&
               bands_of(box.min_y, box.max_y, height_, first, last);
    };
    int first = 0, last = 0;
    // Counts go one slot up so that the sum below turns them into starts: bands holding 2 and 1
    // boxes give {0, 2, 1}, then {0, 2, 3}.
    for (std::size_t i = 0; i < count; ++i)
        if (band_range(bounds(i), first, last))
            for (int b = first; b <= last; ++b) ++band_start_[static_cast<std::size_t>(b) + 1];
    for (std::size_t b = 0; b < bands; ++b) band_start_[b + 1] += band_start_[b];
    band_boxes_.resize(band_start_[bands]);
    std::vector<std::uint32_t> fill(band_start_.begin(), band_start_.end() - 1);
    // `bounds` must answer as it did in the counting pass, or the writes would leave their band's
    // slice.
    for (std::size_t i = 0; i < count; ++i)
        if (band_range(bounds(i), first, last))
            for (int b = first; b <= last; ++b)
                band_boxes_[fill[static_cast<std::size_t>(b)]++] = static_cast<std::uint32_t>(i);
}

std::span<const std::uint32_t> BoxIndex::band(int b) const {
    const std::uint32_t* data = band_boxes_.data();
    return {data + band_start_[static_cast<std::size_t>(b)], data + band_start_[static_cast<std::size_t>(b) + 1]};
}

std::int64_t BoxIndex::smallest_at(int x, int y, const std::function<BoxBounds(std::size_t)>& bounds,
                                   const std::function<bool(std::size_t)>& accept) const {
    if (y < 0 || y >= height_) return -1;
    const int b = y / kBandRows;
    if (b >= band_count()) return -1;
    std::int64_t best = -1;
    double best_area = std::numeric_limits<double>::infinity();
    for (const std::uint32_t i : band(b)) {
        const BoxBounds box = bounds(i);
        if (x < box.min_x || x > box.max_x || y < box.min_y || y > box.max_y) continue;
        if (accept && !accept(i)) continue;
        // Converted before subtracting, so extreme bounds cannot overflow int.
        const double area = (static_cast<double>(box.max_x) - box.min_x + 1) *
                            (static_cast<double>(box.max_y) - box.min_y + 1);
        if (area < best_area) {
            best_area = area;
            best = i;
        }
    }
    return best;
}

}  // namespace sc
