#include "preview/preview_placement.h"

#include <algorithm>

namespace sc {

namespace {

// A frame's start on [start, start + room) for a length that may be longer than the room: kept inside
// where it fits, else at the start.
int clamp_start(int at, int start, int room, int length) {
    return std::max(start, std::min(at, start + room - length));
}

}  // namespace

QRect preview_geometry(const QRect& available, const QRect& main_frame, QSize wanted, QSize minimum,
                       const std::optional<QRect>& remembered, const QMargins& frame) {
    const int frame_w = frame.left() + frame.right();
    const int frame_h = frame.top() + frame.bottom();
    if (remembered && remembered->isValid()) {
        const QRect remembered_frame = remembered->marginsAdded(frame);
        if (available.contains(remembered_frame) && remembered->width() >= minimum.width() &&
            remembered->height() >= minimum.height()) {
            return *remembered;
        }
        wanted = remembered->size();
    }
    const int width = std::max(minimum.width(), std::min(wanted.width(), available.width() - frame_w));
    const int height = std::max(minimum.height(), std::min(wanted.height(), available.height() - frame_h));

    // The room to the main window's right and left, for a frame and the gap.
    const int room_right = available.x() + available.width() - (main_frame.x() + main_frame.width()) - kPreviewGap;
    const int room_left = main_frame.x() - available.x() - kPreviewGap;
    const int need = minimum.width() + frame_w;
    const int frame_y = clamp_start(main_frame.y(), available.y(), available.height(), height + frame_h);

    const bool fits_right = room_right >= need;
    const bool fits_left = room_left >= need;
    if (fits_right || fits_left) {
        // The right unless only the left has room, or the left holds the wanted width and the right not.
        const bool right = fits_right && (!fits_left || room_right >= width + frame_w || room_right >= room_left);
        const int room = right ? room_right : room_left;
        const int beside_width = std::min(width, room - frame_w);
        const int frame_x = right ? main_frame.x() + main_frame.width() + kPreviewGap
                                  : main_frame.x() - kPreviewGap - (beside_width + frame_w);
        return QRect(frame_x + frame.left(), frame_y + frame.top(), beside_width, height);
    }
    // No room beside: against the edge on the roomier side, covering as little of the main window as
    // it can.
    const int frame_x = room_right >= room_left ? available.x() + available.width() - (width + frame_w) : available.x();
    return QRect(std::max(available.x(), frame_x) + frame.left(), frame_y + frame.top(), width, height);
}

}  // namespace sc
