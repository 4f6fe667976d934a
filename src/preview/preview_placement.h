#pragma once
// Where the preview window opens: on the main window's screen, beside the main window where the
// screen leaves room for it, so that the fields stay in sight while the picture is looked at.

#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

namespace sc {

// The frame round a window's contents before the window system has drawn one (a title bar and thin
// borders), in device-independent pixels.
inline constexpr QMargins kPreviewFrameEstimate{8, 32, 8, 8};
// The gap left between the main window's frame and the preview's.
inline constexpr int kPreviewGap = 4;

// The preview's contents rectangle on a screen whose free area (without task bars) is `available`,
// with the main window's frame at `main_frame`; `wanted` is the contents' size asked for, `minimum`
// the smallest the window can be, `frame` the frame round the contents.
//  - A `remembered` rectangle (where the user left the window last time) is kept when its frame lies
//    wholly in the free area; otherwise its size is the one wanted.
//  - The size is cut down to what fits the free area with the frame, never below `minimum`.
//  - Beside the main window, to its right or else its left, where the room there holds the
//    minimum width: as wide as that room allows, the tops level where the screen allows.
//  - Where neither side has room, as large as fits, against the screen's edge on the side with
//    more room, so that as much of the main window as possible stays in sight.
// The frame never reaches past the free area's top or left edge, so that the title bar stays on it.
QRect preview_geometry(const QRect& available, const QRect& main_frame, QSize wanted, QSize minimum,
                       const std::optional<QRect>& remembered = std::nullopt,
                       const QMargins& frame = kPreviewFrameEstimate);

}  // namespace sc
