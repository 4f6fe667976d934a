#pragma once
// Boxes found by their rows: the index behind painting the outlines of a copy a strip at a time and
// behind finding what lies under the preview's cursor. A box is listed in every band of kBandRows
// rows that it reaches, so a look-up touches only the boxes near the rows asked for, and a picture
// with a million boxes costs a few bytes per box.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace sc {

// Inclusive pixel bounds.
struct BoxBounds {
    int min_x = 0;
    int min_y = 0;
    int max_x = 0;
    int max_y = 0;
};

class BoxIndex {
public:
    static constexpr int kBandRows = 64;

    BoxIndex() = default;
    // Indexes `count` boxes of a picture of width x height; `bounds(i)` gives box i. Boxes that lie
    // wholly outside the picture are left out.
    BoxIndex(std::size_t count, int width, int height, const std::function<BoxBounds(std::size_t)>& bounds);

    // The indices of the boxes listed in band b, in increasing order.
    std::span<const std::uint32_t> band(int b) const;
    int band_count() const { return static_cast<int>(band_start_.size()) - 1; }

    // The bands that rows [y0, y1] of a picture of `height` rows reach; false when none.
    static bool bands_of(int y0, int y1, int height, int& first, int& last);

    // Calls `visit(i)` once for each box that reaches rows [y0, y1] (and lies in the picture).
    template <typename Visit>
    void for_each_in_rows(int y0, int y1, const std::function<BoxBounds(std::size_t)>& bounds, Visit&& visit) const;

    // The box holding pixel (x, y) with the smallest area among those `accept(i)` lets through, or -1.
    // Equal areas: the lower index.
    std::int64_t smallest_at(int x, int y, const std::function<BoxBounds(std::size_t)>& bounds,
                             const std::function<bool(std::size_t)>& accept = {}) const;

private:
    int height_ = 0;
    // Boxes of band b are band_boxes_[band_start_[b] .. band_start_[b + 1]).
    std::vector<std::uint32_t> band_start_{0};
    std::vector<std::uint32_t> band_boxes_;
};

template <typename Visit>
void BoxIndex::for_each_in_rows(int y0, int y1, const std::function<BoxBounds(std::size_t)>& bounds,
                                Visit&& visit) const {
    int first = 0, last = 0;
    if (!bands_of(y0, y1, height_, first, last)) return;
    const int top = y0 < 0 ? 0 : y0;
    for (int b = first; b <= last && b < band_count(); ++b) {
        for (const std::uint32_t i : band(b)) {
            const BoxBounds box = bounds(i);
            if (box.max_y < y0 || box.min_y > y1) continue;
            // A box in several of the bands is visited from the first of them the rows reach.
            const int from = box.min_y > top ? box.min_y : top;
            if (from / kBandRows != b) continue;
            visit(static_cast<std::size_t>(i));
        }
    }
}

}  // namespace sc
