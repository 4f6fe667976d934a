#pragma once
// The preview's picture: zoom (fit, 100 %, the wheel about the cursor), pan by dragging, the
// detections drawn over it, the region under the cursor explained, and colour picking. Only the
// visible part is drawn, into an image of the widget's size kept until something changes.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/preview_render.h"
#include "app/preview_worker.h"

class QMenu;
class QPainter;

namespace sc {

// A marked example drawn over the picture: its box, its class (Unmatched: an area where nothing may
// count) and whether the current settings count it wrongly.
struct ExampleMark {
    QRect box;
    ColorClass color = ColorClass::Unmatched;
    bool flagged = false;
};

class PreviewView : public QWidget {
    Q_OBJECT

public:
    explicit PreviewView(QWidget* parent = nullptr);

    // The picture and its analysis; null shows nothing. A new picture is fitted to the view.
    void set_result(std::shared_ptr<const PreviewResult> result);
    // Drops the picture and shows the text instead ("読み込み中…").
    void show_message(const QString& text);
    // Keeps the picture but drops the detections (the fields do not read).
    void clear_detections();
    const PreviewResult* result() const { return result_.get(); }

    void set_options(const OverlayOptions& options);
    // The class tint of `params` over the dimmed picture.
    void set_mask(bool on, const AnalysisParams& params);
    // While on, a left click offers the colour menu instead of starting a drag.
    void set_picker(bool on);
    // While on, a left drag marks a box of the picture, and a click the box of the region under it
    // (area_marked), instead of panning.
    void set_marking(bool on);
    bool marking() const { return marking_; }
    // The examples marked in the shown picture, drawn over it.
    void set_example_marks(std::vector<ExampleMark> marks);

    void fit();
    void zoom_to(double scale);  // about the view's centre
    double scale() const { return transform_.scale; }
    const ViewTransform& transform() const { return transform_; }

    // The menu of a colour pick at the view position: "灰色に設定", "赤色に設定", "桃色に設定".
    // Opened without blocking; returns it (null outside the picture).
    QMenu* open_pick_menu(QPoint view_pos);

    QSize sizeHint() const override { return QSize(900, 650); }

signals:
    // The picture pixel chosen in the colour menu and the class it was chosen for.
    void colour_picked(QPoint pixel, ColorClass target);
    // What is under the cursor, for the status line; empty when nothing is.
    void hover_text(const QString& text);
    void zoom_changed(double scale);
    // A box of the picture marked in marking mode (inclusive pixel bounds), and where the mouse let go.
    void area_marked(QRect box, QPoint view_pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<QPoint> pixel_at(QPointF view_pos) const;
    void zoom_about(QPointF view_pos, double scale);
    void keep_in_view();
    void invalidate();
    void explain_at(QPointF view_pos);
    // The picture pixel nearest to the view position, inside the picture even past its edges.
    std::optional<QPoint> clamped_pixel_at(QPointF view_pos) const;
    // The box of the smallest counted square, else region not counted, holding the pixel.
    std::optional<QRect> region_at(QPoint pixel) const;
    void paint_marks(QPainter& painter) const;

    std::shared_ptr<const PreviewResult> result_;
    QString message_;
    bool detections_shown_ = true;
    OverlayOptions options_;
    bool mask_ = false;
    AnalysisParams mask_params_;
    bool picker_ = false;
    bool fitted_ = true;
    ViewTransform transform_;

    QImage frame_;
    bool frame_valid_ = false;

    bool marking_ = false;
    // The band being dragged in marking mode, between two picture pixels.
    std::optional<QPoint> band_from_;
    QPoint band_to_;
    std::vector<ExampleMark> example_marks_;

    bool dragging_ = false;
    QPointF drag_from_;
    QPointF press_pos_;
};

}  // namespace sc
