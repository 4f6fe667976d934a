// The preview window: what it counts and draws for the main window's fields as they change, the
// note for a field that does not read, colour picking into the fields, the mask, the explanations
// of the regions under the cursor, and files dropped on it.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/learn.h"
#include "app/window_fixture.h"
#include "imageio/image_io.h"
#include "platform/path_text.h"
#include "preview/preview_examples.h"
#include "preview/preview_render.h"
#include "preview/preview_state.h"
#include "preview/preview_texts.h"
#include "preview/preview_view.h"
#include "preview/preview_window.h"
#include "settings/setting_rows.h"
#include "support/images.h"
#include "support/param_names.h"
#include "support/printers.h"
#include "ui/verbatim_spin_box.h"

namespace sc::testing {
namespace {

namespace fs = std::filesystem;

struct Box {
    int min_x, min_y, max_x, max_y;
};
constexpr Box kRedSquare{10, 10, 19, 19};   // 10 x 10, counted
constexpr Box kGraySpeck{40, 5, 42, 7};     // 3 x 3: area 9, too small
constexpr Box kPinkSquare{30, 22, 37, 29};  // 8 x 8, counted
constexpr Box kPinkRing{46, 24, 57, 35};    // 12 x 12 outline, white inside

void write_png(const fs::path& file, const RgbImage& image) {
    fs::create_directories(file.parent_path());
    const Status written = write_image_file(file.string(), image);
    ASSERT_TRUE(written.ok()) << written.error();
}

RgbImage test_picture() {
    RgbImage image = make_image(60, 40);
    fill_rect(image, kRedSquare.min_x, kRedSquare.min_y, 10, 10, kRed);
    fill_rect(image, kGraySpeck.min_x, kGraySpeck.min_y, 3, 3, kGray);
    fill_rect(image, kPinkSquare.min_x, kPinkSquare.min_y, 8, 8, kPink);
    outline_rect(image, kPinkRing.min_x, kPinkRing.min_y, 12, 12, kPink);
    return image;
}

Rgb rgb_of(QRgb p) { return Rgb{qRed(p), qGreen(p), qBlue(p)}; }
Rgb rgb_of(const QColor& c) { return Rgb{c.red(), c.green(), c.blue()}; }

class PreviewTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        picture = folder / "pictures" / "squares.png";
        write_png(picture, test_picture());
    }

    void open_preview_on(const fs::path& file) {
        auto& w = open_window();
        find_widget<QLineEdit>(w, "ent_file")->setText(QString::fromStdString(file.string()));
        QTest::mouseClick(find_widget<QPushButton>(w, "btn_preview"), Qt::LeftButton);
        preview = w.findChild<PreviewWindow*>();
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(wait_for([](const PreviewResult& r) { return r.image != nullptr; }));
    }

    const PreviewResult* shown() const { return preview->view->result(); }

    // Runs the event loop until the picture on screen satisfies `done` (a safety limit only).
    bool wait_for(const std::function<bool(const PreviewResult&)>& done) {
        return process_events_until([&] { return shown() != nullptr && done(*shown()); });
    }

    QPoint view_pos(int x, int y) const {
        const ViewTransform& t = preview->view->transform();
        return QPoint(static_cast<int>(t.view_x(x + 0.5)), static_cast<int>(t.view_y(y + 0.5)));
    }

    QImage grab_view() const { return preview->view->grab().toImage(); }

    // The view pixel just left of the box, halfway down, and the box's own first pixel there.
    Rgb left_of(const QImage& frame, const Box& b) const {
        const ViewSpan s = box_in_view(preview->view->transform(), b.min_x, b.min_y, b.max_x, b.max_y);
        return rgb_of(frame.pixel(s.left - 1, (s.top + s.bottom) / 2));
    }
    Rgb inside_of(const QImage& frame, const Box& b) const {
        const ViewSpan s = box_in_view(preview->view->transform(), b.min_x, b.min_y, b.max_x, b.max_y);
        return rgb_of(frame.pixel(s.left, (s.top + s.bottom) / 2));
    }

    void hover(int x, int y) {
        const QPoint pos = view_pos(x, y);
        QMouseEvent move(QEvent::MouseMove, pos, preview->view->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(preview->view, &move);
    }

    QMenu* context_menu_at(int x, int y) {
        const QPoint pos = view_pos(x, y);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, preview->view->mapToGlobal(pos));
        QApplication::sendEvent(preview->view, &event);
        return preview->view->findChild<QMenu*>(QStringLiteral("preview_pick_menu"));
    }

    static void choose(QMenu* menu, const QString& text) {
        ASSERT_NE(menu, nullptr);
        // The choices; the lines above them (the picked colour, its distances) are not choices.
        QStringList texts;
        for (QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator() && !action->objectName().startsWith("pick_"))
                texts << action->text();
        EXPECT_EQ(texts, (QStringList{"灰色に設定", "赤色に設定", "桃色に設定"}));
        for (QAction* action : menu->actions())
            if (action->text() == text) action->trigger();
        menu->close();
        drain_events();
    }

    void drop(const fs::path& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
        const QPoint pos = preview->rect().center();
        QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop_event(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview, &drop_event);
    }

    fs::path picture;
    PreviewWindow* preview = nullptr;
};

TEST_F(PreviewTest, OneWindowOpensFromTheButtonAtTheLeftOfTheBottomRow) {
    open_preview_on(picture);
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("プレビュー"));
    EXPECT_TRUE(preview->isWindow());
    QTest::mouseClick(find_widget<QPushButton>(*window, "btn_preview"), Qt::LeftButton);
    EXPECT_EQ(window->findChildren<PreviewWindow*>().size(), 1);
    const QPoint preview_at = find_widget<QPushButton>(*window, "btn_preview")->mapTo(window.get(), QPoint(0, 0));
    const QPoint exit_at = find_widget<QPushButton>(*window, "btn_exit")->mapTo(window.get(), QPoint(0, 0));
    EXPECT_EQ(preview_at.y(), exit_at.y());
    EXPECT_LT(preview_at.x(), exit_at.x());
    EXPECT_EQ(preview_at.x(), 10);

    // The image list is the run's target list, with the counts once the picture is analysed.
    EXPECT_EQ(preview->targets(), (std::vector<std::string>{picture.string()}));
    ASSERT_EQ(preview->image_list->count(), 1);
    EXPECT_EQ(preview->image_list->item(0)->text(), QStringLiteral("squares.png\n  計 2 (灰 0・赤 1・桃 1)"));
}

TEST_F(PreviewTest, APathInOnePairOfQuotesIsListedWithoutThem) {
    open_preview_on(fs::path("\"" + picture.string() + "\""));
    EXPECT_EQ(preview->targets(), (std::vector<std::string>{picture.string()}));
}

TEST_F(PreviewTest, AFieldChangeUpdatesCountsAndOutlines) {
    open_preview_on(picture);
    EXPECT_EQ(shown()->counts, (SquareCounts{0, 1, 1, 2}));
    EXPECT_EQ(preview->class_boxes[0]->text(), QStringLiteral("灰色 0"));
    EXPECT_EQ(preview->class_boxes[1]->text(), QStringLiteral("赤色 1"));
    QImage frame = grab_view();
    // Outlined just outside the square's pixels, which keep their colour.
    EXPECT_EQ(left_of(frame, kRedSquare), rgb_of(outline_colour(ColorClass::Red)));
    EXPECT_EQ(inside_of(frame, kRedSquare), kRed);
    EXPECT_EQ(left_of(frame, kPinkSquare), rgb_of(outline_colour(ColorClass::Pink)));
    EXPECT_EQ(left_of(frame, kGraySpeck), kWhite);

    find_widget<VerbatimSpinBox>(*window, "spin_min")->setText(QStringLiteral("5"));
    ASSERT_TRUE(wait_for([](const PreviewResult& r) { return r.params.min_area == 5; }));
    EXPECT_EQ(shown()->counts, (SquareCounts{1, 1, 1, 3}));
    EXPECT_EQ(preview->class_boxes[0]->text(), QStringLiteral("灰色 1"));
    frame = grab_view();
    EXPECT_EQ(left_of(frame, kGraySpeck), rgb_of(outline_colour(ColorClass::Gray)));
    EXPECT_EQ(inside_of(frame, kGraySpeck), kGray);

    // A class hidden in the legend loses its outlines, not its count.
    preview->class_boxes[0]->setChecked(false);
    EXPECT_EQ(left_of(grab_view(), kGraySpeck), kWhite);
    EXPECT_EQ(preview->class_boxes[0]->text(), QStringLiteral("灰色 1"));
}

TEST_F(PreviewTest, ABurstOfChangesEndsWithTheNewestValues) {
    open_preview_on(picture);
    for (int i = 1; i <= 60; ++i) find_widget<VerbatimSpinBox>(*window, "spin_min")->setText(QString::number(i));
    find_widget<QLineEdit>(*window, "ent_hex_red")->setText(QStringLiteral("#000000"));
    find_widget<VerbatimSpinBox>(*window, "spin_min")->setText(QStringLiteral("16"));
    ASSERT_TRUE(wait_for([](const PreviewResult& r) { return r.params.min_area == 16; }));
    drain_events();
    EXPECT_EQ(shown()->params.min_area, 16);
    EXPECT_EQ(shown()->params.t_red, (Rgb{0, 0, 0}));
    EXPECT_EQ(shown()->counts, (SquareCounts{0, 0, 1, 1}));
}

struct NoteCase {
    std::string name;
    QLineEdit* (*field)(TargetColorSquareCounterGUI&);
    QString text;
    QString note;
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

QLineEdit* min_area_field(TargetColorSquareCounterGUI& w) {
    return find_widget<VerbatimSpinBox>(w, "spin_min")->findChild<QLineEdit*>();
}
QLineEdit* tolerance_field(TargetColorSquareCounterGUI& w) {
    return find_widget<VerbatimSpinBox>(w, "spin_tol")->findChild<QLineEdit*>();
}
QLineEdit* extent_field(TargetColorSquareCounterGUI& w) {
    return find_widget<VerbatimSpinBox>(w, "spin_extent")->findChild<QLineEdit*>();
}
QLineEdit* red_field(TargetColorSquareCounterGUI& w) { return find_widget<QLineEdit>(w, "ent_hex_red"); }
QLineEdit* pink_field(TargetColorSquareCounterGUI& w) { return find_widget<QLineEdit>(w, "ent_hex_pink"); }

class PreviewNote : public PreviewTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(PreviewNote, AFieldThatDoesNotReadShowsTheNoteInsteadOfBoxes) {
    const NoteCase& c = GetParam();
    open_preview_on(picture);
    QLineEdit* field = c.field(*window);
    ASSERT_NE(field, nullptr);
    const QString valid = field->text();
    // Typed as a user types: the field's text changes key by key.
    field->clear();
    QTest::keyClicks(field, c.text);
    EXPECT_EQ(field->text(), c.text);
    EXPECT_TRUE(preview->status_line->text().startsWith(c.note)) << preview->status_line->text().toStdString();
    EXPECT_EQ(left_of(grab_view(), kRedSquare), kWhite);
    EXPECT_EQ(preview->total_label->text(), QStringLiteral("計 –"));

    // Back to a value that reads: the boxes and counts come back.
    field->setText(valid);
    ASSERT_TRUE(process_events_until([&] { return preview->total_label->text() == QStringLiteral("計 2"); }));
    EXPECT_EQ(left_of(grab_view(), kRedSquare), rgb_of(outline_colour(ColorClass::Red)));
    EXPECT_FALSE(preview->status_line->text().startsWith(c.note));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, PreviewNote,
    ::testing::Values(NoteCase{"MinArea", min_area_field, "1.5", "最小面積が整数として読めません"},
                      NoteCase{"Tolerance", tolerance_field, "abc", "色の許容誤差が数値として読めません"},
                      NoteCase{"Extent", extent_field, "0,5", "充填率しきい値が数値として読めません"},
                      NoteCase{"RedCode", red_field, "#c838", "赤色 HEX が読めません"},
                      NoteCase{"PinkCode", pink_field, "#f2cbzz", "桃色 HEX が読めません"}),
    NameField{});

TEST_F(PreviewTest, PickingWritesThePixelsCodeIntoTheChosenField) {
    open_preview_on(picture);
    // Right click on the pink square, "赤色に設定": both target colours are now the pink, and the tie
    // goes to red.
    choose(context_menu_at(33, 25), QStringLiteral("赤色に設定"));
    EXPECT_EQ(find_widget<QLineEdit>(*window, "ent_hex_red")->text(), QStringLiteral("#f2cbd1"));
    EXPECT_EQ(find_widget<QLineEdit>(*window, "ent_hex_gray")->text(), QStringLiteral("#d0d7db"));
    EXPECT_EQ(find_widget<QLineEdit>(*window, "ent_hex_pink")->text(), QStringLiteral("#f2cbd1"));
    ASSERT_TRUE(wait_for([](const PreviewResult& r) { return r.params.t_red == kPink; }));
    EXPECT_EQ(shown()->counts, (SquareCounts{0, 1, 0, 1}));

    // With the picker on, a left click offers the same menu.
    QTest::mouseClick(preview->btn_picker, Qt::LeftButton);
    ASSERT_TRUE(preview->btn_picker->isChecked());
    QTest::mouseClick(preview->view, Qt::LeftButton, Qt::NoModifier, view_pos(12, 12));
    choose(preview->view->findChild<QMenu*>(QStringLiteral("preview_pick_menu")), QStringLiteral("灰色に設定"));
    EXPECT_EQ(find_widget<QLineEdit>(*window, "ent_hex_gray")->text(), QStringLiteral("#c83838"));
    ASSERT_TRUE(wait_for([](const PreviewResult& r) { return r.params.t_gray == kRed; }));
    EXPECT_EQ(shown()->counts, (SquareCounts{1, 1, 0, 2}));

    // The legend's swatches show the codes: the red one is now the pink.
    const QImage swatch = preview->class_boxes[1]->icon().pixmap(18, 18).toImage();
    EXPECT_EQ(rgb_of(swatch.pixel(9, 9)), kPink);
}

TEST_F(PreviewTest, TheMaskShowsWhichPixelsMatchWhichColour) {
    open_preview_on(picture);
    const QImage before = grab_view();
    QTest::mouseClick(preview->btn_mask, Qt::LeftButton);
    const QImage after = grab_view();
    EXPECT_NE(before, after);
    const QPoint paper = view_pos(2, 2), red = view_pos(14, 14), gray = view_pos(41, 6);
    EXPECT_EQ(rgb_of(before.pixel(paper)), kWhite);
    EXPECT_EQ(rgb_of(after.pixel(paper)), (Rgb{63, 63, 63}));  // unmatched: dimmed
    // Matched pixels take their class's tint, counted or not.
    EXPECT_NE(rgb_of(after.pixel(red)), kRed);
    EXPECT_NE(rgb_of(after.pixel(red)), rgb_of(after.pixel(gray)));
    EXPECT_NE(rgb_of(after.pixel(gray)), rgb_of(after.pixel(paper)));
    QTest::mouseClick(preview->btn_mask, Qt::LeftButton);
    EXPECT_EQ(grab_view(), before);
}

TEST_F(PreviewTest, TheSettingsPanelAndTheMainWindowShowOneSetOfSettings) {
    open_preview_on(picture);
    auto& w = *window;
    // Opening it changed no setting.
    EXPECT_EQ(shown()->params, AnalysisParams{});
    EXPECT_FALSE(preview->settings_panel->isVisible());
    QTest::mouseClick(preview->btn_settings, Qt::LeftButton);
    EXPECT_TRUE(preview->settings_panel->isVisible());
    EXPECT_GT(preview->splitter->sizes().value(2), 0);
    // Every detection setting is there, the output folder is not.
    for (const SettingRow& row : setting_rows()) {
        const QString name = QStringLiteral("preview_") + QString::fromUtf8(row.widget.data(), row.widget.size());
        EXPECT_EQ(preview->settings_panel->findChild<QWidget*>(name) != nullptr, row.kind != SettingKind::Folder)
            << name.toStdString();
    }
    // Typed in the preview: the main window's field follows, and the picture is counted again.
    auto* preview_min = preview->settings_panel->findChild<VerbatimSpinBox*>(QStringLiteral("preview_spin_min"));
    ASSERT_NE(preview_min, nullptr);
    QTest::keyClick(preview_min, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(preview_min, QStringLiteral("200"));
    EXPECT_EQ(find_widget<VerbatimSpinBox>(w, "spin_min")->text(), QStringLiteral("200"));
    ASSERT_TRUE(wait_for([](const PreviewResult& r) { return r.params.min_area == 200; }));
    EXPECT_TRUE(shown()->boxes.empty());
    // Typed in the main window: the preview's field follows.
    auto* red = find_widget<QLineEdit>(w, "ent_hex_red");
    red->selectAll();
    QTest::keyClicks(red, QStringLiteral("#c03030"));
    EXPECT_EQ(preview->settings_panel->findChild<QLineEdit*>(QStringLiteral("preview_ent_hex_red"))->text(),
              QStringLiteral("#c03030"));
}

TEST_F(PreviewTest, HoveringExplainsTheRegion) {
    open_preview_on(picture);
    hover(12, 13);
    EXPECT_TRUE(preview->status_line->text().contains(
        QStringLiteral("計数: 赤色  箱 (10, 10)–(19, 19)  大きさ 10 × 10  面積 100  充填率 1.00")))
        << preview->status_line->text().toStdString();
    hover(41, 6);
    EXPECT_TRUE(preview->status_line->text().contains(QStringLiteral("除外: 灰色")));
    EXPECT_TRUE(preview->status_line->text().contains(QStringLiteral("理由: 面積が小さい (9 < 15)")));
    hover(50, 30);
    EXPECT_TRUE(preview->status_line->text().contains(QStringLiteral("理由: 中が白")));
    hover(2, 2);
    EXPECT_TRUE(preview->status_line->text().startsWith(QStringLiteral("(2, 2) #ffffff")));
    // Any pixel: its distances against the tolerances and the class it takes.
    EXPECT_TRUE(preview->status_line->text().contains(
        QStringLiteral("灰 71.4 > 38.0 / 赤 286.8 > 38.0 / 桃 70.6 > 38.0  → 対象外")))
        << preview->status_line->text().toStdString();

    // The "除外" toggle draws the regions not counted.
    const ViewSpan s =
        box_in_view(preview->view->transform(), kPinkRing.min_x, kPinkRing.min_y, kPinkRing.max_x, kPinkRing.max_y);
    EXPECT_EQ(rgb_of(grab_view().pixel(s.left - 1, s.top)), kWhite);
    QTest::mouseClick(preview->btn_rejected, Qt::LeftButton);
    EXPECT_NE(rgb_of(grab_view().pixel(s.left - 1, s.top)), kWhite);
}

TEST_F(PreviewTest, ZoomKeepsThePointUnderTheCursorAndTheKeysFitOrShowActualSize) {
    open_preview_on(picture);
    // Wide enough that two notches take the picture past the view's edges both ways, so that
    // keeping the picture in view moves nothing.
    preview->resize(1200, 820);
    drain_events();
    PreviewView* view = preview->view;
    const double fitted = view->scale();
    EXPECT_NEAR(fitted, std::min(view->width() / 60.0, view->height() / 40.0), 1e-9);

    // Two notches in with the cursor over the red square's corner: that point stays where it was.
    const QPointF at = view_pos(10, 10) - QPointF(0.5, 0.5);
    const double px = view->transform().picture_x(at.x()), py = view->transform().picture_y(at.y());
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_NEAR(view->scale(), fitted * 1.5625, 1e-9);
    EXPECT_NEAR(view->transform().picture_x(at.x()), px, 1e-9);
    EXPECT_NEAR(view->transform().picture_y(at.y()), py, 1e-9);

    preview->activateWindow();
    QTest::keyClick(preview, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(view->scale(), 1.0);
    QTest::keyClick(preview, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(view->scale(), fitted);
    // The picker's shortcut and its button are one command.
    QTest::keyClick(preview, Qt::Key_I);
    EXPECT_TRUE(preview->btn_picker->isChecked());
    QTest::mouseClick(preview->btn_picker, Qt::LeftButton);
    EXPECT_FALSE(preview->act_picker->isChecked());
}

// Run with QT_SCALE_FACTOR=2 by a CTest entry of its own; skipped on a screen of ordinary density.
TEST_F(PreviewTest, HighDensityScreenShowsEveryPictureColumnAtHalfZoom) {
    RgbImage stripes = make_image(64, 64, Rgb{255, 255, 255});
    for (int x = 1; x < 64; x += 2) fill_rect(stripes, x, 0, 1, 64, Rgb{0, 0, 0});
    const fs::path file = folder / "stripes.png";
    write_png(file, stripes);
    open_preview_on(file);
    PreviewView* view = preview->view;
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) GTEST_SKIP() << "needs a screen of device pixel ratio 2";
    ASSERT_EQ(view->devicePixelRatioF(), 2.0);
    view->zoom_to(0.5);
    // Half zoom on a double-density screen is one device pixel per picture pixel: every column of
    // one-pixel stripes stays black or white instead of a blur of both.
    const QImage frame = grab_view();
    ASSERT_EQ(frame.width(), view->width() * 2);
    const ViewTransform& t = view->transform();
    const int y = static_cast<int>(t.view_y(32.5) * 2);
    int columns = 0;
    for (int d = 0; d < frame.width(); ++d) {
        const double x = std::floor(t.origin_x + (d + 0.5) / (t.scale * 2));
        if (x < 0 || x >= 64) continue;
        ++columns;
        EXPECT_EQ(rgb_of(frame.pixel(d, y)), (static_cast<int>(x) % 2 == 1 ? Rgb{0, 0, 0} : Rgb{255, 255, 255}))
            << "device column " << d << ", picture column " << x;
    }
    EXPECT_EQ(columns, 64);
}

struct ReasonCase {
    std::string name;
    RejectedRegion region;
    QString text;
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

class PreviewReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(PreviewReason, SaysWhyInShort) { EXPECT_EQ(reason_text(GetParam().region, AnalysisParams{}), GetParam().text); }

TEST(PreviewReasonSettings, FillAndWhiteNameTheSettingsInEffect) {
    AnalysisParams no_outlines;
    no_outlines.detect_hollow = false;
    const RejectedRegion sparse{0, 0, 19, 19, ColorClass::Gray, 55, Verdict::FillTooLow, 0.1375};
    EXPECT_EQ(reason_text(sparse, no_outlines), QStringLiteral("充填率 0.14 < 0.45"));
    AnalysisParams off_white;
    off_white.white_level = 245;
    const RejectedRegion white{0, 0, 19, 19, ColorClass::Gray, 76, Verdict::WhiteInterior, 0.19};
    EXPECT_EQ(reason_text(white, off_white), QStringLiteral("中が白（明るさ 245 以上）"));
}

struct PixelCase {
    std::string name;
    Rgb colour;
    std::function<void(AnalysisParams&)> set;
    QString text;
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class PreviewPixel : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PreviewPixel, NamesEachDistanceAgainstItsToleranceAndTheClass) {
    AnalysisParams params;
    GetParam().set(params);
    EXPECT_EQ(pixel_text(GetParam().colour, params), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PreviewPixel,
    ::testing::Values(PixelCase{"OnTheRed", Rgb{200, 56, 56}, [](AnalysisParams&) {},
                                "灰 227.8 > 38.0 / 赤 0.0 ≤ 38.0 / 桃 216.3 > 38.0  → 赤色"},
                      // A thin red outline blurred by JPEG: far from the red, nothing matches.
                      PixelCase{"WashedOutRed", Rgb{203, 147, 150}, [](AnalysisParams&) {},
                                "灰 97.0 > 38.0 / 赤 130.9 > 38.0 / 桃 90.2 > 38.0  → 対象外"},
                      // A tolerance of its own for the red.
                      PixelCase{"OwnTolerance", Rgb{200, 100, 100}, [](AnalysisParams& p) { p.color_tol_red = 70.0; },
                                "灰 165.7 > 38.0 / 赤 62.2 ≤ 70.0 / 桃 155.7 > 38.0  → 赤色"},
                      // Read as ink, only the piece has a class.
                      PixelCase{"Ink", Rgb{200, 56, 56}, [](AnalysisParams& p) { p.ink_contrast = 30.0; },
                                "灰 227.8 > 38.0 / 赤 0.0 ≤ 38.0 / 桃 216.3 > 38.0"}),
    [](const auto& param_info) { return param_info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Texts, PreviewReason,
    ::testing::Values(
        ReasonCase{"TooSmall", {0, 0, 3, 2, ColorClass::Red, 12, Verdict::TooSmall, 12}, "面積が小さい (12 < 15)"},
        // The first four tests name their limits too: fixed ratios, the fill of a filled square, the
        // least fill of an outline's box and the least number of its pixels along the box.
        ReasonCase{"Ratio", {0, 0, 9, 49, ColorClass::Red, 500, Verdict::AspectOutOfRange, 0.2}, "縦横比 0.20 < 0.25"},
        ReasonCase{
            "WideRatio", {0, 0, 49, 9, ColorClass::Red, 500, Verdict::AspectOutOfRange, 5.0}, "縦横比 5.00 > 4.00"},
        ReasonCase{"Fill",
                   {0, 0, 29, 29, ColorClass::Pink, 59, Verdict::FillTooLow, 0.0655},
                   "充填率 0.07 < 0.08（枠線としても）"},
        ReasonCase{"OutlineTooSparse",
                   {0, 0, 19, 19, ColorClass::Gray, 55, Verdict::FillTooLow, 0.1375},
                   "枠線として面積 55 < 56"},
        ReasonCase{"White", {0, 0, 19, 19, ColorClass::Gray, 76, Verdict::WhiteInterior, 0.19}, "中が白"},
        // The further settings' tests name the setting's limit the region was held against.
        ReasonCase{"TooLarge",
                   {0, 0, 99, 49, ColorClass::Gray, 5000, Verdict::TooLarge, 5000, 4000},
                   "面積が大きい (5000 > 4000)"},
        ReasonCase{"SideTooShort", {0, 0, 1, 7, ColorClass::Red, 16, Verdict::SideTooShort, 2, 3}, "辺が短い (2 < 3)"},
        ReasonCase{"SideTooLong",
                   {0, 0, 299, 199, ColorClass::Red, 60000, Verdict::SideTooLong, 300, 256},
                   "辺が長い (300 > 256)"},
        ReasonCase{
            "TooNarrow", {0, 0, 5, 11, ColorClass::Gray, 50, Verdict::TooNarrow, 0.5, 0.6}, "細長い (0.50 < 0.60)"},
        ReasonCase{"NotIsolated",
                   {0, 0, 9, 9, ColorClass::Pink, 100, Verdict::NotIsolated, 0.4, 0.6},
                   "周りの紙が少ない (0.40 < 0.60)"},
        ReasonCase{"NotUniform",
                   {0, 0, 9, 9, ColorClass::Gray, 100, Verdict::NotUniform, 0.2, 0.35},
                   "色がそろっていない (0.20 < 0.35)"},
        ReasonCase{"LowContrast",
                   {0, 0, 9, 9, ColorClass::Red, 100, Verdict::LowContrast, 0.1, 0.25},
                   "周りとの差が小さい (0.10 < 0.25)"},
        ReasonCase{"OtherHue",
                   {0, 0, 15, 15, ColorClass::Red, 256, Verdict::OtherHue, 14.2, 12},
                   "色合いが違う (14.20 > 12.00)"}),
    NameField{});

TEST_F(PreviewTest, ADroppedFileOrFolderBecomesTheRunsInput) {
    open_preview_on(picture);
    RgbImage other = make_image(30, 30);
    fill_rect(other, 5, 5, 6, 6, kGray);
    const fs::path dropped = folder / "dropped" / "b.png";
    write_png(dropped, other);
    write_bytes(folder / "dropped" / "a.png", std::string("not a picture"));

    drop(dropped);
    ASSERT_TRUE(wait_for([&](const PreviewResult& r) { return r.path == dropped.string(); }));
    EXPECT_EQ(preview->targets(), (std::vector<std::string>{dropped.string()}));
    EXPECT_EQ(shown()->counts, (SquareCounts{1, 0, 0, 1}));
    // The drop is the run's input, as a drop on the main window makes it: the preview shows what a
    // run would take.
    EXPECT_EQ(find_widget<QLineEdit>(*window, "ent_file")->text(), QString::fromStdString(dropped.string()));
    EXPECT_EQ(find_widget<QLineEdit>(*window, "ent_dir")->text(), QString());

    // A folder lists as a run walks it; the unreadable picture is marked when shown.
    drop(folder / "dropped");
    EXPECT_EQ(find_widget<QLineEdit>(*window, "ent_dir")->text(),
              QString::fromStdString((folder / "dropped").string()));
    EXPECT_EQ(find_widget<QLineEdit>(*window, "ent_file")->text(), QString());
    ASSERT_TRUE(process_events_until([&] { return preview->targets().size() == 2; }));
    EXPECT_EQ(preview->targets()[0], (folder / "dropped" / "a.png").string());
    preview->image_list->setCurrentRow(0);
    ASSERT_TRUE(process_events_until(
        [&] { return preview->image_list->item(0)->text() == QStringLiteral("a.png\n  読み込めません"); }));
    EXPECT_TRUE(preview->status_line->text().startsWith(QStringLiteral("読み込めません: ")));
    EXPECT_EQ(preview->image_list->item(1)->text(), QStringLiteral("b.png\n  計 1 (灰 1・赤 0・桃 0)"));

    // Other values: counts of the old ones go from the list, the unreadable mark stays.
    find_widget<VerbatimSpinBox>(*window, "spin_min")->setText(QStringLiteral("50"));
    EXPECT_EQ(preview->image_list->item(1)->text(), QStringLiteral("b.png"));
    EXPECT_EQ(preview->image_list->item(0)->text(), QStringLiteral("a.png\n  読み込めません"));
}

TEST_F(PreviewTest, ThePickerTakesOnePickThenPansAgainAndEscPutsItAway) {
    open_preview_on(picture);
    // Its pressed look is its own, not that of the other toggles.
    QTest::mouseClick(preview->btn_picker, Qt::LeftButton);
    QTest::mouseClick(preview->btn_rejected, Qt::LeftButton);
    ASSERT_TRUE(preview->btn_picker->isChecked());
    ASSERT_TRUE(preview->btn_rejected->isChecked());
    const QImage picker_look = preview->btn_picker->grab().toImage();
    const QImage rejected_look = preview->btn_rejected->grab().toImage();
    const QPoint inside(5, picker_look.height() / 2);
    EXPECT_NE(picker_look.pixel(inside), rejected_look.pixel(QPoint(5, rejected_look.height() / 2)));
    QTest::mouseClick(preview->btn_rejected, Qt::LeftButton);

    // One click: the menu, and the picker is off again.
    QTest::mouseClick(preview->view, Qt::LeftButton, Qt::NoModifier, view_pos(12, 12));
    auto* menu = preview->view->findChild<QMenu*>(QStringLiteral("preview_pick_menu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(preview->btn_picker->isChecked());
    EXPECT_FALSE(preview->act_picker->isChecked());
    EXPECT_FALSE(preview->view->picker());
    delete menu;

    // The left button pans again: a drag moves the picture and opens no menu.
    preview->view->zoom_to(preview->view->scale() * 4);
    const double origin_x = preview->view->transform().origin_x;
    const QPoint from = view_pos(30, 20);
    QMouseEvent press(QEvent::MouseButtonPress, from, preview->view->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(preview->view, &press);
    const QPoint to = from + QPoint(40, 0);
    QMouseEvent move(QEvent::MouseMove, to, preview->view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(preview->view, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, preview->view->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(preview->view, &release);
    EXPECT_LT(preview->view->transform().origin_x, origin_x);
    EXPECT_EQ(preview->view->findChild<QMenu*>(QStringLiteral("preview_pick_menu")), nullptr);

    // Esc puts the picker away before it picks, in the view and anywhere in the window.
    for (QWidget* target : {static_cast<QWidget*>(preview->view), static_cast<QWidget*>(preview->image_list)}) {
        QTest::keyClick(preview, Qt::Key_I);
        ASSERT_TRUE(preview->btn_picker->isChecked());
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(preview->btn_picker->isChecked());
        EXPECT_FALSE(preview->view->picker());
    }
}

TEST_F(PreviewTest, APickTakesTheMedianOfItsSquareAndTheMenuShowsItsDistances) {
    RgbImage image = test_picture();
    fill_rect(image, 14, 14, 1, 1, Rgb{20, 240, 20});  // one odd pixel inside the red square
    const fs::path speckled = folder / "speckled.png";
    write_png(speckled, image);
    open_preview_on(speckled);
    EXPECT_EQ(preview->pick_size->currentText(), QStringLiteral("3 px"));

    QMenu* menu = context_menu_at(14, 14);
    ASSERT_NE(menu, nullptr);
    const QLabel* colour = menu->findChild<QLabel*>(QStringLiteral("pick_colour"));
    const QLabel* distances = menu->findChild<QLabel*>(QStringLiteral("pick_distances"));
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(distances, nullptr);
    EXPECT_EQ(colour->text(), QStringLiteral("#c83838 (3×3 の中央値)"));
    EXPECT_EQ(distances->text(), distances_text(kRed, {kGray, kRed, kPink}));
    EXPECT_TRUE(distances->text().contains(QStringLiteral("赤 0.0")));
    choose(menu, QStringLiteral("灰色に設定"));
    EXPECT_EQ(find_widget<QLineEdit>(*window, "ent_hex_gray")->text(), QStringLiteral("#c83838"));

    // One pixel takes the odd one.
    preview->pick_size->setCurrentIndex(preview->pick_size->findText(QStringLiteral("1 px")));
    choose(context_menu_at(14, 14), QStringLiteral("桃色に設定"));
    EXPECT_EQ(find_widget<QLineEdit>(*window, "ent_hex_pink")->text(), QStringLiteral("#14f014"));
}

TEST_F(PreviewTest, SizePlaceModesAndZoomAreKeptPerUserNotInTheSettingsFile) {
    open_preview_on(picture);
    QTest::mouseClick(preview->btn_mask, Qt::LeftButton);
    QTest::mouseClick(preview->btn_rejected, Qt::LeftButton);
    preview->class_boxes[2]->setChecked(false);
    preview->pick_size->setCurrentIndex(preview->pick_size->findText(QStringLiteral("9 px")));
    const QRect place(30, 40, 700, 500);
    preview->setGeometry(place);
    preview->splitter->setSizes({300, 380});
    const QList<int> split = preview->splitter->sizes();
    preview->view->zoom_to(2.5);
    preview->close();
    drain_events();
    ASSERT_TRUE(fs::exists(preview_state_file));
    for (const char* key : {"mask", "pick_size", "zoom", "geometry"})
        EXPECT_EQ(read_bytes(config_file).find(key), std::string::npos) << key;

    QTest::mouseClick(find_widget<QPushButton>(*window, "btn_preview"), Qt::LeftButton);
    preview = window->findChild<PreviewWindow*>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(wait_for([](const PreviewResult& r) { return r.image != nullptr; }));
    EXPECT_EQ(preview->geometry(), place);
    EXPECT_EQ(preview->splitter->sizes(), split);
    EXPECT_TRUE(preview->btn_mask->isChecked());
    EXPECT_TRUE(preview->btn_rejected->isChecked());
    EXPECT_TRUE(preview->class_boxes[0]->isChecked());
    EXPECT_FALSE(preview->class_boxes[2]->isChecked());
    EXPECT_EQ(preview->pick_size->currentText(), QStringLiteral("9 px"));
    EXPECT_DOUBLE_EQ(preview->view->scale(), 2.5);
}

TEST_F(PreviewTest, ASettingsPanelKeptOpenComesBackOpenEvenIfSqueezedShut) {
    open_preview_on(picture);
    QTest::mouseClick(preview->btn_settings, Qt::LeftButton);
    preview->splitter->setSizes({200, 500, 0});
    preview->close();
    drain_events();

    QTest::mouseClick(find_widget<QPushButton>(*window, "btn_preview"), Qt::LeftButton);
    preview = window->findChild<PreviewWindow*>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(wait_for([](const PreviewResult& r) { return r.image != nullptr; }));
    EXPECT_TRUE(preview->btn_settings->isChecked());
    EXPECT_TRUE(preview->settings_panel->isVisible());
    EXPECT_GT(preview->splitter->sizes().value(2), 0);
}

TEST_F(PreviewTest, TheMaskKeepsTheCountedSquaresFramedInTheCopiesRed) {
    open_preview_on(picture);
    QTest::mouseClick(preview->btn_mask, Qt::LeftButton);
    const QImage frame = grab_view();
    EXPECT_EQ(left_of(frame, kRedSquare), rgb_of(kCopyFrame));
    EXPECT_EQ(left_of(frame, kPinkSquare), rgb_of(kCopyFrame));
    // The speck was not counted: no frame, the dimmed paper beside it; with "除外" a light ring
    // that the tints do not hide.
    EXPECT_EQ(left_of(frame, kGraySpeck), (Rgb{63, 63, 63}));
    QTest::mouseClick(preview->btn_rejected, Qt::LeftButton);
    const ViewSpan s =
        box_in_view(preview->view->transform(), kPinkRing.min_x, kPinkRing.min_y, kPinkRing.max_x, kPinkRing.max_y);
    const Rgb ring = rgb_of(grab_view().pixel(s.left - 1, s.top));
    EXPECT_GT(ring.r + ring.g + ring.b, 3 * 160) << ring.r << "," << ring.g << "," << ring.b;
}

TEST_F(PreviewTest, TheLegendKeepsItsPlacesWhateverTheCounts) {
    open_preview_on(picture);
    const auto places = [&] {
        std::vector<QRect> rects;
        for (QCheckBox* box : preview->class_boxes) rects.push_back(box->geometry());
        rects.push_back(preview->total_label->geometry());
        return rects;
    };
    const std::vector<QRect> counted = places();
    // No counts ("–"), then larger counts: nothing moves.
    find_widget<VerbatimSpinBox>(*window, "spin_min")->setText(QStringLiteral("x"));
    drain_events();
    ASSERT_EQ(preview->total_label->text(), QStringLiteral("計 –"));
    EXPECT_EQ(places(), counted);
    RgbImage many = make_image(400, 400);
    for (int i = 0; i < 144; ++i) fill_rect(many, 5 + (i % 12) * 30, 5 + (i / 12) * 30, 10, 10, kRed);
    write_png(folder / "many.png", many);
    find_widget<VerbatimSpinBox>(*window, "spin_min")->setText(QStringLiteral("15"));
    find_widget<QLineEdit>(*window, "ent_file")->setText(QString::fromStdString((folder / "many.png").string()));
    ASSERT_TRUE(wait_for([](const PreviewResult& r) { return r.counts.red == 144; }));
    drain_events();
    EXPECT_EQ(preview->class_boxes[1]->text(), QStringLiteral("赤色 144"));
    EXPECT_EQ(places(), counted);
}

TEST_F(PreviewTest, AnExifTurnedPictureIsShownTurnedWithItsOutlinesOnTheTurnedSquares) {
    RgbImage image = test_picture();
    image.orientation = 6;  // stored lying on its side: viewers turn it a quarter clockwise
    const fs::path turned = folder / "turned.png";
    write_png(turned, image);
    open_preview_on(turned);
    ASSERT_EQ(shown()->image->orientation, 6);
    // The analysis is the stored picture's.
    EXPECT_EQ(shown()->counts, (SquareCounts{0, 1, 1, 2}));
    EXPECT_EQ(shown()->boxes.size(), 2u);

    // Shown 40 wide and 60 high; stored column x is shown row x, stored row y shown column 39 - y.
    const PreviewView* view = preview->view;
    EXPECT_NEAR(view->scale(), std::min(view->width() / 40.0, view->height() / 60.0), 1e-9);
    const Box red_shown{39 - kRedSquare.max_y, kRedSquare.min_x, 39 - kRedSquare.min_y, kRedSquare.max_x};
    const Box pink_shown{39 - kPinkSquare.max_y, kPinkSquare.min_x, 39 - kPinkSquare.min_y, kPinkSquare.max_x};
    const QImage frame = grab_view();
    EXPECT_EQ(inside_of(frame, red_shown), kRed);
    EXPECT_EQ(left_of(frame, red_shown), rgb_of(outline_colour(ColorClass::Red)));
    EXPECT_EQ(inside_of(frame, pink_shown), kPink);
    EXPECT_EQ(left_of(frame, pink_shown), rgb_of(outline_colour(ColorClass::Pink)));
    // Where the square lies in the stored picture, the turned picture shows paper.
    EXPECT_EQ(rgb_of(frame.pixel(view_pos(kPinkSquare.min_x + 2, kPinkSquare.min_y + 2))), kWhite);

    EXPECT_TRUE(preview->status_line->text().contains(QStringLiteral("EXIF の向き 6")))
        << preview->status_line->text().toStdString();

    // The explanation under the cursor speaks of the stored picture's box.
    hover(red_shown.min_x + 2, red_shown.min_y + 3);
    EXPECT_TRUE(preview->status_line->text().contains(QStringLiteral("計数: 赤色  箱 (10, 10)–(19, 19)")))
        << preview->status_line->text().toStdString();
}

// ---- Examples marked in the preview, and learning from them.

class PreviewExamplesTest : public PreviewTest {
protected:
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, preview->view->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(preview->view, &event);
    }
    // Presses on the first pixel, drags to the second (or only clicks when they are the same), lets
    // go, and chooses `choice` in the menu that opens.
    void mark(QPoint from, QPoint to, const QString& choice) {
        if (!preview->examples->btn_mark->isChecked()) QTest::mouseClick(preview->examples->btn_mark, Qt::LeftButton);
        const QPoint a = view_pos(from.x(), from.y()), b = view_pos(to.x(), to.y());
        mouse(QEvent::MouseButtonPress, a, Qt::LeftButton);
        if (a != b) mouse(QEvent::MouseMove, b, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, b, Qt::NoButton);
        auto* menu = preview->findChild<QMenu*>(QStringLiteral("example_menu"));
        ASSERT_NE(menu, nullptr);
        QStringList texts;
        for (QAction* action : menu->actions()) texts << action->text();
        EXPECT_EQ(texts, (QStringList{"灰色の例", "赤色の例", "桃色の例", "数えない範囲"}));
        for (QAction* action : menu->actions())
            if (action->text() == choice) action->trigger();
        delete menu;
        drain_events();
    }
    QString list_text(int row) const { return preview->examples->example_list->item(row)->text(); }
};

TEST(JudgeExample, CountedMissedAndCleanAreas) {
    const std::vector<SquareBox> counted{{10, 10, 19, 19, ColorClass::Red, 100},
                                         {50, 50, 59, 59, ColorClass::Gray, 100}};
    const struct {
        const char* name;
        LearningExample example;
        ExampleState state;
    } cases[] = {
        {"red square drawn 4 px off", {"p", ColorClass::Red, 6, 14, 23, 15}, ExampleState::Counted},
        {"red square drawn 5 px off", {"p", ColorClass::Red, 5, 10, 19, 19}, ExampleState::Missed},
        {"right box, wrong colour", {"p", ColorClass::Pink, 10, 10, 19, 19}, ExampleState::Missed},
        {"nothing counted there", {"p", ColorClass::Gray, 100, 100, 110, 110}, ExampleState::Missed},
        {"none area holding a counted centre",
         {"p", ColorClass::Unmatched, 40, 40, 55, 55},
         ExampleState::CountedInside},
        {"none area touching a square's edge only", {"p", ColorClass::Unmatched, 0, 0, 12, 12}, ExampleState::Counted},
    };
    for (const auto& c : cases) EXPECT_EQ(judge_example(c.example, counted), c.state) << c.name;
}

TEST_F(PreviewExamplesTest, ADragOrAClickMarksAnExampleThatIsCheckedAndKeptBesideTheSettings) {
    open_preview_on(picture);
    // A drag round the red square, a little wide as hands draw: the square is counted.
    mark(QPoint(kRedSquare.min_x - 2, kRedSquare.min_y - 1), QPoint(kRedSquare.max_x + 1, kRedSquare.max_y + 2),
         QStringLiteral("赤色の例"));
    // A click on the gray speck marks its region's box: the speck is too small, so it is missed.
    mark(QPoint(kGraySpeck.min_x + 1, kGraySpeck.min_y + 1), QPoint(kGraySpeck.min_x + 1, kGraySpeck.min_y + 1),
         QStringLiteral("灰色の例"));
    const auto& marked = preview->examples->examples();
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[0].color, ColorClass::Red);
    EXPECT_EQ(std::tie(marked[0].min_x, marked[0].min_y, marked[0].max_x, marked[0].max_y),
              std::make_tuple(kRedSquare.min_x - 2, kRedSquare.min_y - 1, kRedSquare.max_x + 1, kRedSquare.max_y + 2));
    EXPECT_EQ(std::tie(marked[1].min_x, marked[1].min_y, marked[1].max_x, marked[1].max_y),
              std::make_tuple(kGraySpeck.min_x, kGraySpeck.min_y, kGraySpeck.max_x, kGraySpeck.max_y));
    EXPECT_TRUE(list_text(0).contains(QStringLiteral("✓"))) << list_text(0).toStdString();
    EXPECT_TRUE(list_text(1).contains(QStringLiteral("⚠ 数えられていません"))) << list_text(1).toStdString();
    EXPECT_EQ(preview->examples->flagged_count(), 1);

    // Kept beside the settings, with the picture's path relative to them, and read back next time.
    const fs::path kept = config_file.parent_path() / "examples.json";
    Result<std::vector<LearningExample>> read = read_examples_file(kept.string());
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read.value().size(), 2u);
    EXPECT_EQ(path_from_utf8(read.value()[1].image), picture);
    EXPECT_NE(read_bytes(kept).find("\"pictures/squares.png\""), std::string::npos) << read_bytes(kept);
    preview->close();
    drain_events();
    QTest::mouseClick(find_widget<QPushButton>(*window, "btn_preview"), Qt::LeftButton);
    preview = window->findChild<PreviewWindow*>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->examples->examples().size(), 2u);
}

TEST_F(PreviewExamplesTest, LearningFillsTheFieldsSoThatTheMarkedSquaresCount) {
    // Squares in a dark red far from every default colour: nothing counts before learning.
    const Rgb wine{120, 20, 60};
    RgbImage image = make_image(120, 60, kWhite);
    for (int i = 0; i < 4; ++i) fill_rect(image, 8 + i * 28, 20, 12, 12, wine);
    const fs::path file = folder / "wine.png";
    write_png(file, image);
    open_preview_on(file);
    ASSERT_EQ(shown()->counts.total, 0);
    mark(QPoint(7, 19), QPoint(20, 32), QStringLiteral("赤色の例"));
    mark(QPoint(35, 20), QPoint(47, 31), QStringLiteral("赤色の例"));
    EXPECT_EQ(preview->examples->flagged_count(), 2);

    QTest::mouseClick(preview->examples->btn_learn, Qt::LeftButton);
    ASSERT_TRUE(process_events_until([&] { return !preview->learning(); }));
    EXPECT_TRUE(dialogs->calls.empty());
    // The fields now give settings under which the marked squares, and the two unmarked ones, count.
    ASSERT_TRUE(wait_for([](const PreviewResult& r) { return r.counts.red == 4; }))
        << "counts " << shown()->counts.gray << "/" << shown()->counts.red << "/" << shown()->counts.pink;
    EXPECT_EQ(shown()->counts.total, 4);
    EXPECT_EQ(preview->examples->flagged_count(), 0);
    EXPECT_NE(find_widget<QLineEdit>(*window, "ent_hex_red")->text(), QStringLiteral("#c83838"));
}

TEST_F(PreviewExamplesTest, LearningThatFailsSaysWhy) {
    open_preview_on(picture);
    // A box outside the picture, as a hand-edited examples file may hold.
    preview->examples->set_examples({{picture.string(), ColorClass::Red, 500, 500, 520, 520}});
    QTest::mouseClick(preview->examples->btn_learn, Qt::LeftButton);
    ASSERT_TRUE(process_events_until([&] { return !preview->learning(); }));
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, "warning");
    EXPECT_EQ(dialogs->calls[0].title, QStringLiteral("例から設定"));
    EXPECT_FALSE(dialogs->calls[0].text.isEmpty());
}

}  // namespace
}  // namespace sc::testing
