#pragma once
// The preview's picture: zoom (fit, 100 %, the wheel about the cursor), pan by dragging, the
// detections drawn over it, the region under the cursor explained, and colour picking. Only the
// visible part is drawn, into an image of the widget's size kept until something changes. The
// picture is shown turned by its EXIF orientation, as viewers show it; the transform places the
// turned picture, while everything the view reports (pixels, boxes) is in stored pixels.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

#include "preview/preview_render.h"
#include "preview/preview_worker.h"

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
    // The class tint of `params` over the dimmed picture, the counted squares framed in the copies'
    // red; `params` also give the pick menu the target colours it measures against.
    void set_mask(bool on, const AnalysisParams& params);
    // While on, the next left click offers the colour menu instead of starting a drag; the picker
    // then goes off (picker_done), as it does on Esc.
    void set_picker(bool on);
    bool picker() const { return picker_; }
    // The side of the square a pick takes the median of (1, 3, 5 or 9).
    void set_pick_size(int size) { pick_size_ = size; }
    // The scale the next new picture opens at instead of fitted (0: fitted).
    void open_next_at(double scale) { open_at_scale_ = scale; }
    bool fitted() const { return fitted_; }
    const DisplayOrientation& orientation() const { return turn_; }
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

    // The menu of a colour pick at the view position: the picked colour (the median of the pick's
    // square) and its distance to each target colour, then "灰色に設定", "赤色に設定", "桃色に設定".
    // Opened without blocking; returns it (null outside the picture).
    QMenu* open_pick_menu(QPoint view_pos);

    QSize sizeHint() const override { return QSize(900, 650); }

signals:
    // The colour picked, chosen in the colour menu for the class.
    void colour_picked(QColor colour, ColorClass target);
    // The picker went off after its one pick, or on Esc.
    void picker_done();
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
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The stored pixel shown at the view position.
    std::optional<QPoint> pixel_at(QPointF view_pos) const;
    // The shown (turned) pixel at the view position.
    std::optional<QPoint> shown_pixel_at(QPointF view_pos) const;
    void zoom_about(QPointF view_pos, double scale);
    void keep_in_view();
    void invalidate();
    void explain_at(QPointF view_pos);
    // The shown pixel nearest to the view position, inside the picture even past its edges.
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
    int pick_size_ = 3;
    double open_at_scale_ = 0.0;
    bool fitted_ = true;
    DisplayOrientation turn_;
    ViewTransform transform_;

    QImage frame_;
    bool frame_valid_ = false;

    bool marking_ = false;
    // The band being dragged in marking mode, between two shown pixels.
    std::optional<QPoint> band_from_;
    QPoint band_to_;
    std::vector<ExampleMark> example_marks_;

    bool dragging_ = false;
    QPointF drag_from_;
    QPointF press_pos_;
};

}  // namespace sc
