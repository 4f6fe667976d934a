#pragma once
// The fixed limits of the square tests, besides the run's own parameters (minimum area and fill
// ratio). A region counts when its bounding box is square enough and the region is either filled
// or hollow; judge_square in analyze.cpp applies them.

namespace sc {

// Width / height of the bounding box: up to four times as wide as high, or as high as wide, still
// counts as a square; anything longer is taken for a line or a bar.
inline constexpr double kMinAspectRatio = 0.25;
inline constexpr double kMaxAspectRatio = 4.0;

// The smallest share of its bounding box that a hollow square (an outline) must cover, so that
// sparse regions such as two crossing lines are not taken for outlines. A one-pixel outline of
// side n covers about 4 / n of its box, so this also ends thin outlines at a side of 48 pixels.
inline constexpr double kMinHollowExtent = 0.08;

// A hollow square's pixel count must reach this fraction of its box's perimeter, 2 * (width +
// height): an outline with one side missing still passes (a U in a 10 x 10 box has 28 of 40
// pixels), a corner or a single side does not.
inline constexpr double kMinHollowPerimeterShare = 0.7;

}  // namespace sc
