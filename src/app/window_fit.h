#pragma once
// Where a window opens: its wanted size, made smaller where the screen's free area is smaller, and
// placed within that area, so that the title bar and every control can be reached.

#include <QMargins>
#include <QRect>
#include <QSize>

namespace sc {

// The frame round a window's contents before the window system has drawn one: a title bar and thin
// borders, as on Windows at 100 % to 200 % scaling, in device-independent pixels.
inline constexpr QMargins kEstimatedWindowFrame{8, 32, 8, 8};

// The contents' rectangle for a window that wants `wanted` and can be no smaller than `minimum`, on
// a screen whose free area (without task bars) is `available`, with `frame` round the contents.
// The size is `wanted`, cut down to what fits with the frame, but never below `minimum`; the frame
// is centred in the free area, and where it is larger than the area its top left corner is kept
// inside, so that the title bar stays on the screen.
QRect fitted_window_geometry(QSize wanted, QSize minimum, const QRect& available,
                             const QMargins& frame = kEstimatedWindowFrame);

}  // namespace sc
