#include "app/window_fit.h"

#include <algorithm>

namespace sc {

namespace {

// Where a span of `length` starts when centred on [start, start + room); at `start` when it is longer.
int centred(int start, int room, int length) { return start + std::max(0, (room - length) / 2); }

}  // namespace

QRect fitted_window_geometry(QSize wanted, QSize minimum, const QRect& available, const QMargins& frame) {
    const int frame_width = frame.left() + frame.right();
    const int frame_height = frame.top() + frame.bottom();
    const int width = std::max(minimum.width(), std::min(wanted.width(), available.width() - frame_width));
    const int height = std::max(minimum.height(), std::min(wanted.height(), available.height() - frame_height));
    const int frame_x = centred(available.x(), available.width(), width + frame_width);
    const int frame_y = centred(available.y(), available.height(), height + frame_height);
    return QRect(frame_x + frame.left(), frame_y + frame.top(), width, height);
}

}  // namespace sc
