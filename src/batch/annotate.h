#pragma once

#include <vector>

#include "analysis/types.h"

namespace sc {

// Draws each box as a red (255, 0, 0) outline two pixels wide lying inside the box: its edge
// pixels and the ring directly inside them. Boxes too small for two rings are filled as far as
// the rings reach; nothing is drawn outside a box or outside the picture.
void draw_box_outlines(RgbImage& image, const std::vector<SquareBox>& boxes);

}  // namespace sc
