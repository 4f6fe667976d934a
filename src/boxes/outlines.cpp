/*
 * Paints two-pixel red frames either over a whole image or into one part of it, through the same
 * piece generator, so both ways give the same pixels. Part painting looks boxes up by row band:
 * OutlinePainter from an index built once, LiveOutlines from lists that grow while another thread
 * adds boxes. In the live case paint blocks until add has settled the part's rows or finish has
 * ended the wait, so finish has to be called on failure too.
 */
#include "boxes/outlines.h"

#include <algorithm>
#include <limits>
#include <span>

namespace sc {

namespace {

// A rectangle of pixels, bounds inclusive.
struct Span {
    int x0, y0, x1, y1;
};

// Calls `paint(span)` for each piece of the box's outline within a picture of the given size: per
// ring its top and bottom rows and its left and right columns. Pieces may overlap.
template <typename Paint>
void for_each_outline_piece(const SquareBox& box, int width, int height, Paint&& paint) {
    // The box is clipped before its rings are laid, so one that crosses the picture's edge gets
    // its frame along that edge: rows -5 to 10 are framed from row 0. Callers must therefore pass
    // the whole picture's size, never a part's.
    const int x0 = std::max(box.min_x, 0);
    const int y0 = std::max(box.min_y, 0);
    const int x1 = std::min(box.max_x, width - 1);
    const int y1 = std::min(box.max_y, height - 1);
    if (x0 > x1 || y0 > y1) return;
    for (int ring = 0; ring < 2; ++ring) {
        const int top = y0 + ring, bottom = y1 - ring, left = x0 + ring, right = x1 - ring;
        // A box 3 pixels square gets its edge from ring 0 and its centre from ring 1; one 2 pixels
        // wide is full after ring 0, as left would pass right.
        if (top > bottom || left > right) break;
        paint(Span{left, top, right, top});
        paint(Span{left, bottom, right, bottom});
        paint(Span{left, top, left, bottom});
        paint(Span{right, top, right, bottom});
    }
}

void paint_red(std::uint8_t* p) {
    p[0] = 255;
    p[1] = 0;
    p[2] = 0;
}

// The outline pixels of the box that lie in `part`.
void paint_box_in_part(const SquareBox& box, int width, int height, const PixelStrip& part) {
    const int px0 = part.x, py0 = part.y;
    const int px1 = part.x + part.width - 1, py1 = part.y + part.rows - 1;
    if (box.max_y < py0 || box.min_y > py1 || box.max_x < px0 || box.min_x > px1) return;
    for_each_outline_piece(box, width, height, [&](const Span& s) {
        // Pieces come from the whole box and are cut to the part afterwards, so no frame line
        // appears where two parts meet.
        const int x0 = std::max(s.x0, px0), x1 = std::min(s.x1, px1);
        const int y0 = std::max(s.y0, py0), y1 = std::min(s.y1, py1);
        for (int y = y0; y <= y1; ++y) {
            // Piece coordinates are the picture's, while the buffer starts at the part's own
            // corner; stride counts bytes per row.
            std::uint8_t* row = part.pixels + static_cast<std::size_t>(y - py0) * part.stride;
            for (int x = x0; x <= x1; ++x) paint_red(row + static_cast<std::size_t>(x - px0) * 3);
        }
    });
}

// Paints in `part` every box listed in the bands it reaches; `band(b)` gives band b's list of indices
// into `boxes`. A box listed in several of those bands is painted from the first of them only.
template <typename Band>
void paint_listed(const std::vector<SquareBox>& boxes, int width, int height, const PixelStrip& part, Band&& band) {
    if (part.width <= 0 || part.rows <= 0) return;
    int first = 0, last = 0;
    if (!BoxIndex::bands_of(part.y, part.y + part.rows - 1, height, first, last)) return;
    for (int b = first; b <= last; ++b) {
        for (const std::uint32_t index : band(b)) {
            const SquareBox& box = boxes[index];
            // For a part of rows 64 to 191, a box of rows 50 to 200 is listed in bands 1 and 2;
            // max(50, 64) / 64 is 1, so band 2 skips it.
            if (std::max(std::max(box.min_y, part.y), 0) / BoxIndex::kBandRows != b) continue;
            paint_box_in_part(box, width, height, part);
        }
    }
}

}  // namespace

void draw_box_outlines(RgbImage& image, const std::vector<SquareBox>& boxes) {
    for (const SquareBox& box : boxes) {
        for_each_outline_piece(box, image.width, image.height, [&](const Span& s) {
            for (int y = s.y0; y <= s.y1; ++y)
                for (int x = s.x0; x <= s.x1; ++x) paint_red(image.at(x, y));
        });
    }
}

OutlinePainter::OutlinePainter(const std::vector<SquareBox>& boxes, int width, int height)
    : boxes_(boxes),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      index_(boxes.size(), width_, height_, [&boxes](std::size_t i) {
          const SquareBox& b = boxes[i];
          return BoxBounds{b.min_x, b.min_y, b.max_x, b.max_y};
      }) {}

void OutlinePainter::paint(const PixelStrip& part) const {
    paint_listed(boxes_, width_, height_, part, [this](int b) { return index_.band(b); });
}

LiveOutlines::LiveOutlines(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      bands_(static_cast<std::size_t>((height_ + BoxIndex::kBandRows - 1) / BoxIndex::kBandRows)) {}

void LiveOutlines::add(const std::vector<SquareBox>& boxes, int settled_rows) {
    {
        // Boxes and the settled row change under one lock, so a painter that sees the new row
        // count also sees the boxes that go with it.
        std::lock_guard lock(mutex_);
        for (const SquareBox& box : boxes) {
            const auto index = static_cast<std::uint32_t>(boxes_.size());
            boxes_.push_back(box);
            int first = 0, last = 0;
            // A box outside the picture keeps its place in boxes_ but enters no band, so it is
            // never painted.
            if (box.min_x > box.max_x || box.max_x < 0 || box.min_x >= width_ ||
                !BoxIndex::bands_of(box.min_y, box.max_y, height_, first, last))
                continue;
            for (int b = first; b <= last; ++b) bands_[static_cast<std::size_t>(b)].push_back(index);
        }
        // Taking the maximum keeps settled rows from being withdrawn if a call passes a smaller
        // count.
        settled_ = std::max(settled_, settled_rows);
    }
    settled_changed_.notify_all();
}

void LiveOutlines::finish(bool complete) {
    {
        std::lock_guard lock(mutex_);
        if (complete) {
            settled_ = std::numeric_limits<int>::max();  // also past a picture larger than announced
        } else {
            failed_ = true;
        }
    }
    settled_changed_.notify_all();
}

bool LiveOutlines::paint(const PixelStrip& part) {
    std::unique_lock lock(mutex_);
    const int last_row = part.y + part.rows - 1;
    // settled_ is a count of rows from the top: a part of rows 64 to 127 waits until it is at
    // least 128.
    settled_changed_.wait(lock, [&] { return failed_ || settled_ > last_row; });
    // Failure wins even when the part's rows were settled.
    if (failed_) return false;
    // The lock stays held while painting, because add may reallocate boxes_ and the band lists
    // being read.
    paint_listed(boxes_, width_, height_, part,
                 [this](int b) -> const std::vector<std::uint32_t>& { return bands_[static_cast<std::size_t>(b)]; });
    return true;
}

}  // namespace sc
