/*
 * Draws a picture with its detections into a cached frame and turns mouse, wheel and key input
 * into zoom, pan, colour picks and marked boxes. A new result sets the orientation first and the
 * fit after it. Changes to the picture, options or transform go through invalidate(), which drops
 * the frame and refreshes the hover text under the cursor. paintEvent renders a dropped or wrongly
 * sized frame anew, then lays the example marks and the dragged band over it. View positions
 * become shown (turned) pixels, and those become stored pixels before they reach the analysis data
 * or a signal.
 */
#include "preview/preview_view.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <limits>

#include "preview/preview_texts.h"

namespace sc {

namespace {

constexpr double kMaxScale = 64.0;
constexpr double kWheelStep = 1.25;  // per notch
constexpr int kDragThreshold = 3;    // pixels of movement before a press becomes a drag

}  // namespace

// Mouse tracking delivers moves with no button held, which the hover text depends on; strong focus
// lets a click or Tab bring the key events here for Esc. With WA_OpaquePaintEvent Qt does not
// clear the background, so paintEvent has to cover the whole widget on each of its paths.
PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
}

void PreviewView::set_result(std::shared_ptr<const PreviewResult> result) {
    // The image's address tells a new picture from a new analysis of the same one. The new result
    // already exists while the old one is still held, so two different images cannot share an
    // address here.
    const RgbImage* before = result_ ? result_->image.get() : nullptr;
    result_ = std::move(result);
    // Detections come back with each result, so a caller that wants them hidden has to call
    // clear_detections() after set_result(), not before.
    detections_shown_ = true;
    const RgbImage* now = result_ ? result_->image.get() : nullptr;
    // Set before fit(), which divides by the turned width and height.
    turn_ = now != nullptr ? DisplayOrientation(*now) : DisplayOrientation();
    if (now != before) {
        fit();
        // The requested scale is used up by the first result that has an image; a failed load
        // leaves it waiting for the next picture. zoom_to() comes after fit(), so the view counts
        // as zoomed by hand and a resize will not refit it.
        if (now != nullptr && open_at_scale_ > 0.0) {
            zoom_to(open_at_scale_);
            open_at_scale_ = 0.0;
        }
    }
    // Needed even after fit(), which returns before its own invalidate() when there is no picture,
    // and is not called at all when only the analysis changed.
    invalidate();
}

// Dropping the result also means that the next one with an image counts as a new picture, so it is
// fitted again even if it is the same file.
void PreviewView::show_message(const QString& text) {
    result_.reset();
    message_ = text;
    invalidate();
}

void PreviewView::clear_detections() {
    detections_shown_ = false;
    invalidate();
}

void PreviewView::set_options(const OverlayOptions& options) {
    options_ = options;
    invalidate();
}

// The parameters are kept with the mask off too, because open_pick_menu() measures its distances
// against them.
void PreviewView::set_mask(bool on, const AnalysisParams& params) {
    mask_ = on;
    mask_params_ = params;
    invalidate();
}

void PreviewView::set_picker(bool on) {
    picker_ = on;
    setCursor(on || marking_ ? Qt::CrossCursor : Qt::ArrowCursor);
}

void PreviewView::set_marking(bool on) {
    marking_ = on;
    // A band half drawn when the mode changes is dropped, so a later release of the button marks
    // nothing.
    band_from_.reset();
    setCursor(on || picker_ ? Qt::CrossCursor : Qt::ArrowCursor);
    update();
}

void PreviewView::set_example_marks(std::vector<ExampleMark> marks) {
    example_marks_ = std::move(marks);
    // The marks are painted over the cached frame and are not part of it, so a repaint is enough
    // and the frame stays valid.
    update();
}

void PreviewView::fit() {
    // Set before the early return: a view that has no picture or no size yet still remembers to
    // fit, and resizeEvent does so once it can.
    fitted_ = true;
    const RgbImage* image = result_ ? result_->image.get() : nullptr;
    if (image == nullptr || width() <= 0 || height() <= 0) return;
    // The tighter side decides. A 900 x 650 view of a 3000 x 2000 picture gives min(0.3, 0.325) =
    // 0.3, so the width is filled and bars remain above and below. A tiny picture stops at
    // kMaxScale.
    const double scale = std::min(static_cast<double>(width()) / turn_.display_width(),
                                  static_cast<double>(height()) / turn_.display_height());
    transform_.scale = std::min(scale, kMaxScale);
    keep_in_view();
    invalidate();
    emit zoom_changed(transform_.scale);
}

void PreviewView::zoom_to(double scale) { zoom_about(QPointF(width() / 2.0, height() / 2.0), scale); }

// Changes the scale while holding one view position in place. The emitted scale is the clamped
// one, so a listener sees what is shown and not what was asked for.
void PreviewView::zoom_about(QPointF view_pos, double scale) {
    const RgbImage* image = result_ ? result_->image.get() : nullptr;
    if (image == nullptr) return;
    const double fit_scale = std::min(static_cast<double>(width()) / turn_.display_width(),
                                      static_cast<double>(height()) / turn_.display_height());
    // The lower limit is half the fitted scale, or 0.5 when the picture would fit enlarged: a fit
    // of 0.3 allows down to 0.15, a fit of 6.5 down to 0.5. The limit thus stays well below
    // kMaxScale, as std::clamp requires.
    scale = std::clamp(scale, std::min(fit_scale, 1.0) / 2.0, kMaxScale);
    // The picture point under the cursor stays under it.
    const double px = transform_.picture_x(view_pos.x()), py = transform_.picture_y(view_pos.y());
    // Both picture coordinates must be read before this line, since they depend on the old scale.
    // If view x 300 lies on picture x 400, the new scale 2 gives the origin 400 - 300 / 2 = 250.
    // keep_in_view() may then move the point to avoid showing space past an edge.
    transform_.scale = scale;
    transform_.origin_x = px - view_pos.x() / scale;
    transform_.origin_y = py - view_pos.y() / scale;
    fitted_ = false;
    keep_in_view();
    invalidate();
    emit zoom_changed(scale);
}

// Corrects the origin after a change of scale, size or position. Both axes are treated separately,
// and the extents are in picture pixels, which is why the view's size is divided by the scale.
void PreviewView::keep_in_view() {
    const RgbImage* image = result_ ? result_->image.get() : nullptr;
    if (image == nullptr) return;
    // A picture narrower than the view is centred; a wider one cannot be dragged off its edges.
    const auto place = [](double& origin, double view_extent, double picture_extent) {
        if (view_extent >= picture_extent) {
            // The origin turns negative here to centre the picture: a view 2200 pixels tall over a
            // picture of 2000 starts at -100, leaving 100 on each side. When both are equal the
            // result is 0.
            origin = (picture_extent - view_extent) / 2.0;
        } else {
            origin = std::clamp(origin, 0.0, picture_extent - view_extent);
        }
    };
    place(transform_.origin_x, width() / transform_.scale, turn_.display_width());
    place(transform_.origin_y, height() / transform_.scale, turn_.display_height());
}

// Drops the cached frame and asks for a repaint. Every change that alters what the frame holds has
// to come through here; update() alone would show the old frame again.
void PreviewView::invalidate() {
    frame_valid_ = false;
    update();
    // What lies under a cursor that did not move may have changed.
    if (underMouse()) explain_at(mapFromGlobal(QCursor::pos()));
}

// Works in the turned picture, as it is seen; pixel_at() takes the result on to stored pixels.
std::optional<QPoint> PreviewView::shown_pixel_at(QPointF view_pos) const {
    const RgbImage* image = result_ ? result_->image.get() : nullptr;
    if (image == nullptr) return std::nullopt;
    // The pixel whose view pixel holds the position, as render_picture shows it.
    const double vx = std::floor(view_pos.x()) + 0.5, vy = std::floor(view_pos.y()) + 0.5;
    const double px = std::floor(transform_.picture_x(vx)), py = std::floor(transform_.picture_y(vy));
    // Tested as doubles after the floor: a position just left of the picture gives -1 and is
    // refused, where a plain cast to int would round it to pixel 0.
    if (px < 0 || py < 0 || px >= turn_.display_width() || py >= turn_.display_height()) return std::nullopt;
    return QPoint(static_cast<int>(px), static_cast<int>(py));
}

std::optional<QPoint> PreviewView::pixel_at(QPointF view_pos) const {
    const std::optional<QPoint> shown = shown_pixel_at(view_pos);
    if (!shown) return std::nullopt;
    return turn_.to_stored(*shown);
}

// Without an image it fills the widget and writes a text, a load error taking precedence over
// message_. With one, it reuses the frame when it can, so a repaint caused by the band or the
// marks costs no rendering.
void PreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const RgbImage* image = result_ ? result_->image.get() : nullptr;
    if (image == nullptr) {
        painter.fillRect(rect(), QColor(60, 60, 60));
        painter.setPen(Qt::white);
        QString text = message_.isEmpty() ? QStringLiteral("画像が選ばれていません") : message_;
        if (result_ && !result_->error.empty()) {
            text = QStringLiteral("画像を読み込めません:\n") + QString::fromStdString(result_->error);
        }
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    // Drawn in the screen's own pixels, so that a high-density screen shows the picture sharp.
    const qreal dpr = devicePixelRatioF();
    const QSize device_size = (QSizeF(size()) * dpr).toSize();
    // A move to a screen with another pixel ratio invalidates the frame without any call to
    // invalidate(), hence the checks of size and ratio beside the flag.
    if (!frame_valid_ || frame_.size() != device_size || frame_.devicePixelRatioF() != dpr) {
        if (frame_.size() != device_size) frame_ = QImage(device_size, QImage::Format_RGB32);
        ViewTransform device = transform_;
        // The origin is in picture pixels and stays as it is; only the scale grows. At a ratio of
        // 1.5 a 900 x 650 view has a frame of 1350 x 975, and scale 0.3 becomes 0.45.
        device.scale *= dpr;
        render_picture(*image, device, mask_, mask_params_, frame_);
        if (detections_shown_) {
            // A copy, so that the frame style tied to the mask does not end up in the caller's
            // options.
            OverlayOptions options = options_;
            options.copy_frames = mask_;
            draw_detections(frame_, device, result_->boxes, result_->rejected, options, turn_);
        }
        // Set after the drawing, which works in the frame's raw pixels. From here on drawImage()
        // takes the frame at its logical size, so it covers the widget exactly once.
        frame_.setDevicePixelRatio(dpr);
        frame_valid_ = true;
    }
    painter.drawImage(QPointF(0, 0), frame_);
    paint_marks(painter);
}

void PreviewView::resizeEvent(QResizeEvent*) {
    // A fitted view stays fitted at the new size; one zoomed or panned by hand keeps its scale,
    // and only its origin is corrected.
    if (fitted_) {
        fit();
    } else {
        keep_in_view();
        invalidate();
    }
}

void PreviewView::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 units for one notch of a usual wheel, and finer devices send fractions of it.
    // 240 units are 2 notches and zoom by 1.25 * 1.25 = 1.5625; -120 units zoom by 0.8, which
    // undoes one notch up.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0.0) return;
    zoom_about(event->position(), transform_.scale * std::pow(kWheelStep, notches));
    event->accept();
}

// The picker goes before marking, and marking before panning. A pick ends the picker even if the
// click missed the picture and no menu opened.
void PreviewView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (picker_) {
        // One pick, then the left button pans again.
        open_pick_menu(event->position().toPoint());
        set_picker(false);
        emit picker_done();
        return;
    }
    if (marking_) {
        // A press outside the picture starts no band. The moves and the release that follow then
        // find band_from_ empty.
        band_from_ = shown_pixel_at(event->position());
        if (band_from_) band_to_ = *band_from_;
        press_pos_ = event->position();
        return;
    }
    dragging_ = true;
    press_pos_ = drag_from_ = event->position();
}

void PreviewView::mouseMoveEvent(QMouseEvent* event) {
    if (band_from_ && (event->buttons() & Qt::LeftButton)) {
        if (const std::optional<QPoint> pixel = clamped_pixel_at(event->position())) band_to_ = *pixel;
        update();
        return;
    }
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        const QPointF delta = event->position() - drag_from_;
        // The threshold is measured from the press, while delta counts from the last position
        // used. Moves of 1 and 2 pixels are held back, and the third pans by all 3, so nothing of
        // the drag is lost.
        if ((event->position() - press_pos_).manhattanLength() < kDragThreshold) return;
        drag_from_ = event->position();
        setCursor(Qt::ClosedHandCursor);
        // The picture follows the hand: 30 view pixels to the right at scale 2 move the origin 15
        // picture pixels to the left.
        transform_.origin_x -= delta.x() / transform_.scale;
        transform_.origin_y -= delta.y() / transform_.scale;
        fitted_ = false;
        keep_in_view();
        invalidate();
        return;
    }
    explain_at(event->position());
}

// Ends a band as a click or as a dragged box, or ends a pan. The release after a pick reaches
// neither, because that press set neither band_from_ nor dragging_.
void PreviewView::mouseReleaseEvent(QMouseEvent* event) {
    if (band_from_ && event->button() == Qt::LeftButton) {
        const QPoint from = *band_from_;
        // The band is cleared before area_marked goes out, so whatever the receiver does finds the
        // drag finished. The start pixel lives on in the local copy.
        band_from_.reset();
        update();
        if ((event->position() - press_pos_).manhattanLength() < kDragThreshold) {
            // A click marks the region under it, counted or not.
            if (const std::optional<QRect> box = region_at(turn_.to_stored(from)))
                emit area_marked(*box, event->position().toPoint());
            return;
        }
        // A release outside the picture ends the box at the nearest edge pixel, so a region at the
        // border can be marked without aiming. The box is formed in shown pixels and turned to
        // stored ones as a whole.
        if (const std::optional<QPoint> pixel = clamped_pixel_at(event->position())) band_to_ = *pixel;
        emit area_marked(turn_.to_stored(box_between(from, band_to_)), event->position().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    setCursor(picker_ ? Qt::CrossCursor : Qt::ArrowCursor);
}

// Picks through the context menu without the picker being on, and leaves the picker's state alone.
void PreviewView::contextMenuEvent(QContextMenuEvent* event) { open_pick_menu(event->pos()); }

void PreviewView::leaveEvent(QEvent*) { emit hover_text(QString()); }

void PreviewView::keyPressEvent(QKeyEvent* event) {
    // Esc is taken only while there is a picker to end; otherwise the base class gets it and can
    // pass it on to the parent.
    if (event->key() == Qt::Key_Escape && picker_) {
        set_picker(false);
        emit picker_done();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

std::optional<QPoint> PreviewView::clamped_pixel_at(QPointF view_pos) const {
    const RgbImage* image = result_ ? result_->image.get() : nullptr;
    if (image == nullptr) return std::nullopt;
    const double px = std::floor(transform_.picture_x(std::floor(view_pos.x()) + 0.5));
    const double py = std::floor(transform_.picture_y(std::floor(view_pos.y()) + 0.5));
    // Clamped before the conversion, so a position far outside still gives a valid int. In a
    // picture 3000 wide, x 3050 becomes 2999.
    return QPoint(static_cast<int>(std::clamp(px, 0.0, turn_.display_width() - 1.0)),
                  static_cast<int>(std::clamp(py, 0.0, turn_.display_height() - 1.0)));
}

// Takes a stored pixel. No class filter is passed, unlike in explain_at(), so a click also finds
// regions of classes that are switched off in the overlay. A negative index means that nothing
// holds the pixel.
std::optional<QRect> PreviewView::region_at(QPoint pixel) const {
    if (!result_ || !result_->image) return std::nullopt;
    const auto& boxes = result_->boxes;
    const auto& rejected = result_->rejected;
    const std::int64_t box = result_->box_index.smallest_at(pixel.x(), pixel.y(), [&boxes](std::size_t i) {
        return BoxBounds{boxes[i].min_x, boxes[i].min_y, boxes[i].max_x, boxes[i].max_y};
    });
    if (box >= 0) {
        const SquareBox& b = boxes[static_cast<std::size_t>(box)];
        // Built from two corner points because the bounds are inclusive: min_x 10 and max_x 19
        // give a width of 10.
        return QRect(QPoint(b.min_x, b.min_y), QPoint(b.max_x, b.max_y));
    }
    const std::int64_t region = result_->rejected_index.smallest_at(pixel.x(), pixel.y(), [&rejected](std::size_t i) {
        return BoxBounds{rejected[i].min_x, rejected[i].min_y, rejected[i].max_x, rejected[i].max_y};
    });
    if (region < 0) return std::nullopt;
    const RejectedRegion& r = rejected[static_cast<std::size_t>(region)];
    return QRect(QPoint(r.min_x, r.min_y), QPoint(r.max_x, r.max_y));
}

void PreviewView::paint_marks(QPainter& painter) const {
    if (!result_ || !result_->image) return;
    // `box` in shown pixels.
    const auto outline = [&](const QRect& box, const QColor& colour, Qt::PenStyle style) {
        const ViewSpan s = box_in_view(transform_, box.left(), box.top(), box.right(), box.bottom());
        // The outline stands clear of the box: a span from 10 to 20 is drawn from 6.5 to 22.5. The
        // half pixels put the one-pixel pen on whole pixels instead of across two.
        const QRectF r(s.left - 3.5, s.top - 3.5, s.right - s.left + 6.0, s.bottom - s.top + 6.0);
        // The wide black stroke below keeps the thin coloured one visible on any picture, and
        // shows through the gaps of dashes and dots.
        painter.setPen(QPen(QColor(0, 0, 0), 3));
        painter.drawRect(r);
        painter.setPen(QPen(colour, 1, style));
        painter.drawRect(r);
    };
    painter.setBrush(Qt::NoBrush);
    for (const ExampleMark& mark : example_marks_) {
        // A wrongly counted example is red whatever its class. The line style still tells an area
        // where nothing may count (dotted) from an example of a colour (dashed).
        const QColor colour = mark.flagged                          ? QColor(255, 60, 60)
                              : mark.color == ColorClass::Unmatched ? QColor(255, 255, 255)
                                                                    : outline_colour(mark.color);
        outline(turn_.to_display(mark.box), colour, mark.color == ColorClass::Unmatched ? Qt::DotLine : Qt::DashLine);
    }
    if (band_from_) outline(box_between(*band_from_, band_to_), QColor(255, 255, 0), Qt::SolidLine);
}

// Builds the hover text from the stored pixel: position, colour, what the colour matches, and the
// region around it if there is one. A pixel was found, so result_ and its image exist below the
// first check.
void PreviewView::explain_at(QPointF view_pos) {
    const std::optional<QPoint> pixel = pixel_at(view_pos);
    if (!pixel) {
        emit hover_text(QString());
        return;
    }
    // The smallest box holding the pixel: a counted square first, else a region not counted.
    QString text;
    if (detections_shown_) {
        const auto& boxes = result_->boxes;
        const auto& rejected = result_->rejected;
        const std::int64_t box = result_->box_index.smallest_at(
            pixel->x(), pixel->y(),
            [&boxes](std::size_t i) {
                return BoxBounds{boxes[i].min_x, boxes[i].min_y, boxes[i].max_x, boxes[i].max_y};
            },
            [&](std::size_t i) { return options_.show_class[static_cast<std::size_t>(boxes[i].color)]; });
        if (box >= 0) {
            text = counted_region_text(boxes[static_cast<std::size_t>(box)]);
        } else {
            const std::int64_t region = result_->rejected_index.smallest_at(
                pixel->x(), pixel->y(),
                [&rejected](std::size_t i) {
                    const RejectedRegion& r = rejected[i];
                    return BoxBounds{r.min_x, r.min_y, r.max_x, r.max_y};
                },
                [&](std::size_t i) { return options_.show_class[static_cast<std::size_t>(rejected[i].color)]; });
            // The texts use the parameters of the result, not the current ones, because those are
            // the values the regions were judged by.
            if (region >= 0) text = rejected_region_text(rejected[static_cast<std::size_t>(region)], result_->params);
        }
    }
    const std::uint8_t* p = result_->image->at(pixel->x(), pixel->y());
    const Rgb colour{p[0], p[1], p[2]};
    const QString where = QStringLiteral("(%1, %2) %3  %4")
                              .arg(pixel->x())
                              .arg(pixel->y())
                              .arg(colour_code(colour), pixel_text(colour, result_->params));
    emit hover_text(text.isEmpty() ? where : where + QStringLiteral("  ") + text);
}

QMenu* PreviewView::open_pick_menu(QPoint view_pos) {
    // Outside the picture no menu is made, and below this check result_ and its image are known to
    // exist.
    const std::optional<QPoint> pixel = pixel_at(view_pos);
    if (!pixel) return nullptr;
    const Rgb picked = median_colour(*result_->image, pixel->x(), pixel->y(), pick_size_);
    const QColor colour(picked.r, picked.g, picked.b);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("preview_pick_menu"));
    // The menu deletes itself once it closes, so the returned pointer must not be kept beyond
    // that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // What was picked, before the choice: the colour, and how far it lies from each target colour,
    // in the distance the tolerance is held against. A widget of its own, so that the sample keeps
    // its colour (a disabled entry would grey it) while it offers nothing to choose.
    const QString header_text = pick_header_text(picked, pick_size_);
    const QString distance_text =
        distances_text(picked, {mask_params_.t_gray, mask_params_.t_red, mask_params_.t_pink});
    auto* header = new QWidget(menu);
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(8, 4, 8, 4);
    QPixmap sample(22, 22);
    sample.fill(kOutlineEdge);
    {
        // The painter has its own scope because it must be finished with the pixmap before the
        // label takes it. Filling 20 x 20 inside 22 x 22 leaves a one-pixel edge around the
        // colour.
        QPainter painter(&sample);
        painter.fillRect(1, 1, 20, 20, colour);
    }
    auto* swatch = new QLabel(header);
    swatch->setPixmap(sample);
    header_row->addWidget(swatch);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* code_label = new QLabel(header_text, header);
    code_label->setObjectName(QStringLiteral("pick_colour"));
    auto* distance_label = new QLabel(distance_text, header);
    distance_label->setObjectName(QStringLiteral("pick_distances"));
    texts->addWidget(code_label);
    texts->addWidget(distance_label);
    header_row->addLayout(texts, 1);
    auto* header_action = new QWidgetAction(menu);
    header_action->setObjectName(QStringLiteral("pick_header"));
    // The widget is what the menu shows; the text makes the same content readable from the action
    // itself.
    header_action->setText(header_text + QStringLiteral("  ") + distance_text);
    header_action->setDefaultWidget(header);
    menu->addAction(header_action);
    menu->addSeparator();
    const struct {
        const char* label;
        ColorClass target;
    } choices[] = {{"灰色に設定", ColorClass::Gray}, {"赤色に設定", ColorClass::Red}, {"桃色に設定", ColorClass::Pink}};
    for (const auto& choice : choices) {
        QAction* action = menu->addAction(QString::fromUtf8(choice.label));
        // Colour and class are captured by value: popup() returns at once, and the choice is made
        // long after these locals are gone.
        connect(action, &QAction::triggered, this,
                [this, colour, target = choice.target] { emit colour_picked(colour, target); });
    }
    menu->popup(mapToGlobal(view_pos));
    return menu;
}

}  // namespace sc
