#pragma once
// The red frames of an annotated copy, drawn on the whole picture or a part at a time.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "analysis/types.h"
#include "boxes/box_index.h"

namespace sc {

// Draws each box as a red (255, 0, 0) outline two pixels wide lying inside the box: its edge
// pixels and the ring directly inside them. Boxes too small for two rings are filled as far as
// the rings reach; nothing is drawn outside a box or outside the picture.
void draw_box_outlines(RgbImage& image, const std::vector<SquareBox>& boxes);

// The same outlines drawn a part of the picture at a time, for a copy written strip by strip
// (write_image_copy): every part gets exactly the pixels that draw_box_outlines paints in it on the
// whole picture. Finds the boxes that reach a part through a BoxIndex. Painting is const: parts may
// be painted from any thread.
class OutlinePainter {
public:
    // `boxes` must outlive the painter.
    OutlinePainter(const std::vector<SquareBox>& boxes, int width, int height);

    void paint(const PixelStrip& part) const;

private:
    const std::vector<SquareBox>& boxes_;
    int width_;
    int height_;
    BoxIndex index_;
};

// The outlines of squares that an analysis is still finding, for a copy written at the same time
// as the analysis reads the picture (both strip by strip, on two threads): a part is painted as
// soon as every square that may reach it is known, with exactly the pixels of draw_box_outlines.
class LiveOutlines {
public:
    LiveOutlines(int width, int height);

    // From the analysis (FoundSquares): squares found since the last call, and the rows above which
    // no square is still to come.
    void add(const std::vector<SquareBox>& boxes, int settled_rows);

    // The analysis is over: `complete`, every row is settled; otherwise the copy is given up.
    void finish(bool complete);

    // Waits until every square reaching `part` is known, then paints their outlines in it. False
    // when the analysis failed first: the copy must be given up.
    bool paint(const PixelStrip& part);

private:
    int width_;
    int height_;
    std::mutex mutex_;
    std::condition_variable settled_changed_;
    std::vector<SquareBox> boxes_;
    std::vector<std::vector<std::uint32_t>> bands_;  // boxes by band of BoxIndex::kBandRows rows
    int settled_ = 0;
    bool failed_ = false;
};

}  // namespace sc
