#pragma once
// Drawing the preview: the visible part of the decoded picture into an image of the view's size,
// and the detections on top of it. Nothing here copies the whole picture: the work grows with the
// view's pixels and the number of boxes.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <array>
#include <vector>

#include "pixels/analyze.h"
#include "pixels/types.h"

namespace sc {

// Where the picture lies in the view: view pixel v shows the picture's point origin + (v + 0.5) /
// scale, so the picture's pixel x covers the view pixels whose centres fall in [x, x + 1).
struct ViewTransform {
    double scale = 1.0;  // view pixels per picture pixel
    double origin_x = 0.0;
    double origin_y = 0.0;

    double view_x(double picture_x) const { return (picture_x - origin_x) * scale; }
    double view_y(double picture_y) const { return (picture_y - origin_y) * scale; }
    double picture_x(double view_x) const { return origin_x + view_x / scale; }
    double picture_y(double view_y) const { return origin_y + view_y / scale; }
};

// The view pixels that show the picture's pixels [min_x, max_x] x [min_y, max_y]: the rectangle's
// first and one-past-last columns and rows. Empty (left == right) when the box is thinner than a
// view pixel and falls between two pixel centres.
struct ViewSpan {
    int left, top, right, bottom;
};
ViewSpan box_in_view(const ViewTransform& t, int min_x, int min_y, int max_x, int max_y);

// The outline colour of each class (index ColorClass): blue for gray squares, cyan-green for red,
// orange for pink; each drawn with a thin dark edge outside it.
QColor outline_colour(ColorClass color);
inline const QColor kOutlineEdge{32, 32, 32};

struct OverlayOptions {
    std::array<bool, 4> show_class{true, true, true, true};  // index ColorClass
    bool show_rejected = false;
    // The counted squares framed in the copies' red instead of their classes' colours, and the
    // regions not counted ringed in white: over the mask, whose tints are the classes' colours, a
    // ring of the class's colour would vanish.
    bool copy_frames = false;
};

// The frame colour of the annotated copies.
inline const QColor kCopyFrame{255, 0, 0};
// The dashed ring of a region not counted, over the mask.
inline const QColor kMaskRejected{255, 255, 255};

// The box whose inclusive bounds are the two pixels, whichever way round they are (QRect's own
// normalized() reads a reversed rectangle as one of negative size, a pixel short at each end).
QRect box_between(QPoint a, QPoint b);

// How a picture of `width` x `height` stored pixels is shown as viewers show it, turned by its EXIF
// orientation (1..8): the shown ("display") picture's pixels and the stored ones, both ways. The
// analysis, its boxes and the examples stay in stored pixels; only the drawing turns.
struct DisplayOrientation {
    int orientation = 1;
    int width = 0;   // stored
    int height = 0;  // stored

    DisplayOrientation() = default;
    DisplayOrientation(int orientation, int width, int height);
    explicit DisplayOrientation(const RgbImage& image)
        : DisplayOrientation(image.orientation, image.width, image.height) {}

    // Orientations 5 to 8 swap the sides.
    bool swaps() const { return orientation >= 5 && orientation <= 8; }
    int display_width() const { return swaps() ? height : width; }
    int display_height() const { return swaps() ? width : height; }
    QPoint to_display(QPoint stored) const;
    QPoint to_stored(QPoint shown) const;
    // The box, inclusive bounds, turned either way.
    QRect to_display(const QRect& stored) const;
    QRect to_stored(const QRect& shown) const;
};

// The colour of a pick at stored pixel (x, y): per channel, the median of the `size` x `size`
// square about it (cut at the picture's edges), so that one noisy pixel of a JPEG does not decide.
Rgb median_colour(const RgbImage& image, int x, int y, int size);

// Fills `out` (its size is the view's) with the picture, turned by its orientation, as the transform
// places it (the transform's picture coordinates are the turned picture's), a dark background around it. Zoomed out,
// each view pixel averages 2 x 2 samples of the picture pixels it covers. With `mask`, each pixel shows the target
// colour it matches under `params`, tinted over the dimmed picture.
void render_picture(const RgbImage& image, const ViewTransform& t, bool mask, const AnalysisParams& params,
                    QImage& out);

// Outlines the counted squares just outside their pixels (a coloured ring, then the dark edge) and,
// when asked for, the regions not counted with a dashed ring of their class colour; the boxes are in
// stored pixels and are turned as the picture is shown.
void draw_detections(QImage& out, const ViewTransform& t, const std::vector<SquareBox>& boxes,
                     const std::vector<RejectedRegion>& rejected, const OverlayOptions& options,
                     const DisplayOrientation& turn = {});

}  // namespace sc
