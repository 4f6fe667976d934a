// The main window: its controls and their start values, the pickers, the reset option, the log
// panel and its hand-off, and closing.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "app/window_fit.h"
#include "app/window_layout.h"
#include "support/param_names.h"
#include "ui/settings_model.h"
#include "ui/verbatim_spin_box.h"
#include "window_fixture.h"

namespace sc::testing {
namespace {

using window_layout::kMinimumHeight;

// The texts of the given widgets of the window, from the top and then from the left.
template <typename Widget, typename TextOf>
QStringList texts_in_reading_order(QWidget& root, TextOf text_of) {
    // The ones the user sees: the closed "詳細設定" section's are not.
    QList<Widget*> widgets = root.findChildren<Widget*>();
    // findChildren walks the whole tree, so it also returns widgets in a closed section.
    // isVisibleTo asks whether a widget would show if root did, so the answer does not hang on
    // root itself being on the screen.
    widgets.removeIf([&](Widget* w) { return !w->isVisibleTo(&root); });
    // A widget's own position is relative to its parent, so both corners are mapped to root before
    // comparing; otherwise widgets of different group boxes would mix. Equal tops are ordered by
    // x, which is what puts the buttons of one row from left to right.
    std::sort(widgets.begin(), widgets.end(), [&](Widget* a, Widget* b) {
        const QPoint pa = a->mapTo(&root, QPoint(0, 0)), pb = b->mapTo(&root, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    QStringList texts;
    for (Widget* w : widgets) texts << text_of(w);
    return texts;
}

// The three buttons share one caption, so they are told apart by their height in the window: index
// 0 is the image file, 1 the input folder and 2 the output folder. PickerCase::button relies on
// this order.
QList<QPushButton*> browse_buttons(QWidget& root) {
    QList<QPushButton*> buttons;
    for (QPushButton* b : root.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("参照...")) buttons << b;
    std::sort(buttons.begin(), buttons.end(), [&](QPushButton* a, QPushButton* b) {
        return a->mapTo(&root, QPoint(0, 0)).y() < b->mapTo(&root, QPoint(0, 0)).y();
    });
    return buttons;
}

// What the setting fields show, as text and not as numbers, so that "40" and "40.0" count as
// different. The test tables fill it by position, so a change in the member order has to be
// carried into every table row.
struct FieldTexts {
    QString min_area, color_tol, min_extent;
    bool hollow;
    QString gray, red, pink, output_dir;
};

// Reads text() of the spin boxes and not value(), because a field may hold text that is no number,
// such as "abc", and the tests expect exactly that text back.
FieldTexts shown(const TargetColorSquareCounterGUI& w) {
    return {
        find_widget<VerbatimSpinBox>(w, "spin_min")->text(),    find_widget<VerbatimSpinBox>(w, "spin_tol")->text(),
        find_widget<VerbatimSpinBox>(w, "spin_extent")->text(), find_widget<QCheckBox>(w, "chk_hollow")->isChecked(),
        find_widget<QLineEdit>(w, "ent_hex_gray")->text(),      find_widget<QLineEdit>(w, "ent_hex_red")->text(),
        find_widget<QLineEdit>(w, "ent_hex_pink")->text(),      find_widget<QLineEdit>(w, "ent_out_dir")->text()};
}

// Compares member by member with EXPECT, so one run reports every field that differs and not just
// the first.
void expect_fields(const TargetColorSquareCounterGUI& w, const FieldTexts& expected) {
    const FieldTexts actual = shown(w);
    EXPECT_EQ(actual.min_area, expected.min_area);
    EXPECT_EQ(actual.color_tol, expected.color_tol);
    EXPECT_EQ(actual.min_extent, expected.min_extent);
    EXPECT_EQ(actual.hollow, expected.hollow);
    EXPECT_EQ(actual.gray, expected.gray);
    EXPECT_EQ(actual.red, expected.red);
    EXPECT_EQ(actual.pink, expected.pink);
    EXPECT_EQ(actual.output_dir, expected.output_dir);
}

// The expected folder hangs on the test's own temporary home, so it is worked out at run time and
// cannot stand in a static table.
QString default_output_dir(const std::filesystem::path& home) {
    return QString::fromStdString((home / "square_output").string());
}

TEST_F(WindowTest, OpensWithTheDefaultsAndTheLayout) {
    auto& w = open_window();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("カラー指定 四角形画像解析ツール"));
    // 760 x 780 where the screen has room for it; the offscreen test screen may cut it down.
    EXPECT_EQ(w.geometry(),
              fitted_window_geometry(QSize(760, 780), QSize(700, kMinimumHeight), w.screen()->availableGeometry()));
    EXPECT_EQ(w.minimumSize(), QSize(700, kMinimumHeight));
    // root refers to the window itself and not to an inner container.
    EXPECT_EQ(w.root, static_cast<QWidget*>(&w));
    EXPECT_EQ(w.valid_exts, (std::vector<std::string>{".jpg", ".jpeg", ".png", ".tif", ".tiff", ".bmp"}));
    EXPECT_FALSE(w.is_processing());

    // The number fields start as text with its decimals kept: "38.0", not "38".
    expect_fields(w, {"15", "38.0", "0.45", true, "#d0d7db", "#c83838", "#f2cbd1", default_output_dir(home)});
    EXPECT_EQ(find_widget<QLineEdit>(w, "ent_file")->text(), QString());
    EXPECT_EQ(find_widget<QLineEdit>(w, "ent_dir")->text(), QString());
    EXPECT_FALSE(find_widget<QCheckBox>(w, "chk_reset")->isChecked());
    EXPECT_EQ(find_widget<QPlainTextEdit>(w, "txt")->toPlainText(), QString());
    EXPECT_FALSE(find_widget<QPlainTextEdit>(w, "txt")->isReadOnly());
    EXPECT_EQ(find_widget<QProgressBar>(w, "pbar")->value(), 0);
    EXPECT_TRUE(find_widget<QPushButton>(w, "btn_run")->isEnabled());

    // These four lists check the captions and the arrangement together: a widget that is moved,
    // added or hidden changes its list even when no text changes.
    EXPECT_EQ(texts_in_reading_order<QGroupBox>(w, [](QGroupBox* g) { return g->title(); }),
              (QStringList{"1. 解析対象の指定", "2. 検出感度・対象カラー・出力先", "実行ログ"}));
    EXPECT_EQ(texts_in_reading_order<QLabel>(w, [](QLabel* l) { return l->text(); }),
              (QStringList{"単一画像ファイル:", "または入力フォルダ:", "最小面積 (px):", "色の許容誤差:",
                           "充填率しきい値:", "灰色 HEX:", "赤色 HEX:", "桃色 HEX:", "出力フォルダー:"}));
    EXPECT_EQ(texts_in_reading_order<QCheckBox>(w, [](QCheckBox* c) { return c->text(); }),
              (QStringList{"設定値を標準に戻す", "中空（枠線のみ）の四角形も検出対象に含める"}));
    EXPECT_EQ(texts_in_reading_order<QPushButton>(w, [](QPushButton* b) { return b->text(); }),
              (QStringList{"参照...", "参照...", "参照...", "解析を実行して画像・CSVを出力", "中止", "プレビュー...",
                           "設定を保存してプログラムを終了"}));

    // Ranges and steps as the arrows use them.
    EXPECT_EQ((std::array{find_widget<VerbatimSpinBox>(w, "spin_min")->minimum(),
                          find_widget<VerbatimSpinBox>(w, "spin_min")->maximum(),
                          find_widget<VerbatimSpinBox>(w, "spin_min")->singleStep()}),
              (std::array{1.0, 100000.0, 1.0}));
    EXPECT_EQ((std::array{find_widget<VerbatimSpinBox>(w, "spin_tol")->minimum(),
                          find_widget<VerbatimSpinBox>(w, "spin_tol")->maximum(),
                          find_widget<VerbatimSpinBox>(w, "spin_tol")->singleStep()}),
              (std::array{10.0, 100.0, 1.0}));
    EXPECT_EQ((std::array{find_widget<VerbatimSpinBox>(w, "spin_extent")->minimum(),
                          find_widget<VerbatimSpinBox>(w, "spin_extent")->maximum(),
                          find_widget<VerbatimSpinBox>(w, "spin_extent")->singleStep()}),
              (std::array{0.1, 1.0, 0.05}));
}

TEST_F(WindowTest, TheLogPanelTakesTheExtraHeight) {
    auto& w = open_window();
    // A set size first, because the size at opening depends on the screen; the height gained below
    // is then exactly 980 - 780 = 200.
    w.resize(760, 780);
    drain_events();
    const int log_height = find_widget<QPlainTextEdit>(w, "txt")->height();
    const int run_height = find_widget<QPushButton>(w, "btn_run")->height();
    w.resize(760, 980);
    drain_events();
    // The log takes the whole 200 pixels. If another row could stretch as well, the log would gain
    // less and this would fail.
    EXPECT_EQ(find_widget<QPlainTextEdit>(w, "txt")->height(), log_height + 200);
    EXPECT_EQ(find_widget<QPushButton>(w, "btn_run")->height(), run_height);
    // The run button and the progress bar share the row's width.
    EXPECT_NEAR(find_widget<QPushButton>(w, "btn_run")->width(), find_widget<QProgressBar>(w, "pbar")->width(), 1);
    EXPECT_EQ(find_widget<QPlainTextEdit>(w, "txt")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // At the start size the spin boxes have their width in characters.
    for (const VerbatimSpinBox* spin :
         {find_widget<VerbatimSpinBox>(w, "spin_min"), find_widget<VerbatimSpinBox>(w, "spin_tol"),
          find_widget<VerbatimSpinBox>(w, "spin_extent")})
        EXPECT_EQ(spin->width(), spin->sizeHint().width());
    // Everything fits into the smallest window size; the log keeps three lines.
    const QSize needed = w.layout()->minimumSize();
    // The layout's own minimum must not exceed the window's minimum size, or the window could be
    // made smaller than its contents need.
    EXPECT_LE(needed.width(), 700);
    EXPECT_LE(needed.height(), kMinimumHeight);
    w.resize(700, kMinimumHeight);
    drain_events();
    // The right edge of the box, in window coordinates, has to leave at least 10 pixels of margin:
    // x may be 690 at most in a window 700 wide.
    EXPECT_LE(find_widget<QCheckBox>(w, "chk_reset")
                  ->mapTo(&w, QPoint(find_widget<QCheckBox>(w, "chk_reset")->width(), 0))
                  .x(),
              700 - 10);
    // The same for the lower edge of the exit button, mapped from its own bottom, with 10 pixels
    // left below it.
    EXPECT_LE(find_widget<QPushButton>(w, "btn_exit")
                  ->mapTo(&w, QPoint(0, find_widget<QPushButton>(w, "btn_exit")->height()))
                  .y(),
              kMinimumHeight - 10);
    // The viewport is measured because it is the area that shows text; the height of the whole
    // widget would count its frame too.
    EXPECT_GE(find_widget<QPlainTextEdit>(w, "txt")->viewport()->height(),
              3 * find_widget<QPlainTextEdit>(w, "txt")->fontMetrics().lineSpacing());
}

// One screen and the window geometry expected on it.
struct FitCase {
    std::string name;
    // In desktop coordinates, so it need not start at 0, 0: a second screen begins where the first
    // one ends.
    QRect available;
    QRect expected;  // the contents; the frame adds 8 at the sides and the bottom, 32 above
};

class WindowFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFit, OpensWithinTheScreensFreeArea) {
    const FitCase& c = GetParam();
    // The smallest size is written out as 700 x 500 and not taken from kMinimumHeight, so the
    // numbers in the table stay valid when the layout's minimum changes.
    const QRect fitted = fitted_window_geometry(QSize(760, 780), QSize(700, 500), c.available);
    EXPECT_EQ(fitted, c.expected);
    // marginsAdded grows the rectangle outwards, which turns the contents into the whole window
    // with its frame.
    const QRect with_frame = fitted.marginsAdded(kEstimatedWindowFrame);
    // Whole on the screen when the screen can hold the smallest window; its title bar always.
    if (c.available.width() >= 716 && c.available.height() >= 540) {
        // The limits are the smallest contents plus the frame: 700 + 8 + 8 = 716 and 500 + 32 + 8
        // = 540. Below either of them the window cannot fit whole, so this is not asked.
        EXPECT_TRUE(c.available.contains(with_frame)) << c.name;
    }
    // Holds for every row, even where the window runs off the screen to the right or below: the
    // corner where the title bar begins stays inside.
    EXPECT_TRUE(c.available.contains(with_frame.topLeft())) << c.name;
}

// The frame is counted in before centring. On 1920 x 1040 the framed window is 776 x 820, so the
// contents start at (1920 - 776) / 2 + 8 = 580 and (1040 - 820) / 2 + 32 = 142. On 1280 x 690 the
// height is cut to 690 - 40 = 650 and the top is 32. The last row keeps 700 x 500 and starts at
// the corner of the free area plus the frame: 100 + 8 and 50 + 32.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowFit,
    ::testing::Values(FitCase{"RoomEnoughCentred", QRect(0, 0, 1920, 1040), QRect(580, 142, 760, 780)},
                      // 1920 x 1080 at 150 %, the task bar below
                      FitCase{"LaptopAt150Percent", QRect(0, 0, 1280, 690), QRect(260, 32, 760, 650)},
                      FitCase{"SecondScreenTaskBarAbove", QRect(1920, 40, 1280, 690), QRect(2180, 72, 760, 650)},
                      FitCase{"NarrowScreen", QRect(0, 0, 740, 900), QRect(8, 72, 724, 780)},
                      FitCase{"JustTheSmallestWindow", QRect(0, 0, 716, 540), QRect(8, 32, 700, 500)},
                      // Too small even for the smallest window: the title bar stays reachable.
                      FitCase{"SmallerThanTheSmallestWindow", QRect(100, 50, 640, 480), QRect(108, 82, 700, 500)}),
    NameField());

TEST_F(WindowTest, OnALaptopAt150PercentEveryControlIsReachable) {
    auto& w = open_window();
    // The 1920 x 1080 laptop at 150 % has about 1280 x 690 of free area.
    const QRect available(0, 0, 1280, 690);
    // Two sizes are tried: the one the window would open with on that screen, and the smallest one
    // the user can drag it to.
    for (const QSize size :
         {fitted_window_geometry(QSize(760, 780), w.minimumSize(), available).size(), w.minimumSize()}) {
        w.resize(size);
        drain_events();
        // The checks below mean something only at the size asked for, so a window that took
        // another size ends the test here.
        ASSERT_EQ(w.size(), size);
        // Adding the frame moves the corner to (-8, -32); the shift by (8, 32) brings it back to
        // the corner of the screen, so what is checked is the framed size against 1280 x 690.
        EXPECT_TRUE(
            available.contains(QRect(QPoint(0, 0), size).marginsAdded(kEstimatedWindowFrame).translated(8, 32)));
        for (QWidget* control : std::initializer_list<QWidget*>{
                 find_widget<QLineEdit>(w, "ent_file"), find_widget<QLineEdit>(w, "ent_dir"),
                 find_widget<QLineEdit>(w, "ent_out_dir"), find_widget<QCheckBox>(w, "chk_reset"),
                 find_widget<QCheckBox>(w, "chk_hollow"), find_widget<QPushButton>(w, "btn_run"),
                 find_widget<QPushButton>(w, "btn_stop"), find_widget<QProgressBar>(w, "pbar"),
                 find_widget<QPlainTextEdit>(w, "txt"), find_widget<QPushButton>(w, "btn_exit")}) {
            // Mapped to the window because the controls sit in different containers. The whole
            // control has to lie inside, not just its corner.
            const QRect in_window(control->mapTo(&w, QPoint(0, 0)), control->size());
            EXPECT_TRUE(w.rect().contains(in_window)) << control->metaObject()->className();
            // A layout short of room can squeeze a control while it still lies inside the window,
            // so its height is checked against its own minimum as well.
            EXPECT_GE(control->height(), control->minimumSizeHint().height()) << control->metaObject()->className();
        }
    }
}

// A settings file as raw text and the fields a window started from it must show. The text may be
// broken JSON on purpose.
struct FileCase {
    std::string name;
    std::string file_text;
    FieldTexts expected;  // output_dir empty: the default
};

// WindowTest is a test fixture already, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class StartValuesFromFile : public WindowTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(StartValuesFromFile, FieldsShowTheFileValues) {
    // Written before the window is opened, since the fields are expected to hold these values as
    // soon as open_window returns.
    write_bytes(config_file, GetParam().file_text);
    auto& w = open_window();
    FieldTexts expected = GetParam().expected;
    // The temporary home does not exist yet when the table is built, so the row leaves the folder
    // empty and it is filled in here.
    if (expected.output_dir.isEmpty()) expected.output_dir = default_output_dir(home);
    expect_fields(w, expected);
}

// Values are shown as the file has them, unchecked: 40 stays "40", "abc" and "nonsense" stay, and
// the spaces in " #f2cbd1 " are kept. A missing key gives its default, and the unknown key "later"
// disturbs nothing. For the switch 0, empty text and null mean off, while " True " means on in
// spite of its spaces and capital. A file that is no JSON object gives the defaults throughout.
INSTANTIATE_TEST_SUITE_P(
    Table, StartValuesFromFile,
    ::testing::Values(
        FileCase{"TextAndIntegerShownAsTheirText",
                 R"({"min_area": "abc", "color_tol": 40})",
                 {"abc", "40", "0.45", true, "#d0d7db", "#c83838", "#f2cbd1", ""}},
        FileCase{"EveryKnownKey",
                 R"({"min_area": 5, "color_tol": 12.5, "min_extent": 0.3, "detect_hollow": false,
                     "output_dir": "/data/出力", "hex_gray": "##D0D7DB", "hex_red": "nonsense",
                     "hex_pink": " #f2cbd1 ", "later": [1, 2]})",
                 {"5", "12.5", "0.3", false, "##D0D7DB", "nonsense", " #f2cbd1 ", "/data/出力"}},
        FileCase{"OnlyMinArea", R"({"min_area": 5})", {"5", "38.0", "0.45", true, "#d0d7db", "#c83838", "#f2cbd1", ""}},
        FileCase{"HollowAsZero",
                 R"({"detect_hollow": 0})",
                 {"15", "38.0", "0.45", false, "#d0d7db", "#c83838", "#f2cbd1", ""}},
        FileCase{"HollowAsText",
                 R"({"detect_hollow": " True "})",
                 {"15", "38.0", "0.45", true, "#d0d7db", "#c83838", "#f2cbd1", ""}},
        FileCase{"HollowAsEmptyText",
                 R"({"detect_hollow": ""})",
                 {"15", "38.0", "0.45", false, "#d0d7db", "#c83838", "#f2cbd1", ""}},
        FileCase{"HollowAsNull",
                 R"({"detect_hollow": null})",
                 {"15", "38.0", "0.45", false, "#d0d7db", "#c83838", "#f2cbd1", ""}},
        FileCase{"NotJson", "{min_area: 5", {"15", "38.0", "0.45", true, "#d0d7db", "#c83838", "#f2cbd1", ""}},
        FileCase{"TopLevelNotAnObject", "[1, 2]", {"15", "38.0", "0.45", true, "#d0d7db", "#c83838", "#f2cbd1", ""}}),
    NameField());

// Puts a value that differs from the default into every field of FieldTexts, among them text that
// is no number and an empty colour, so that a field left out by a reset shows up.
void fill_with_other_values(TargetColorSquareCounterGUI& w) {
    find_widget<VerbatimSpinBox>(w, "spin_min")->setText("99");
    find_widget<VerbatimSpinBox>(w, "spin_tol")->setText("abc");
    find_widget<VerbatimSpinBox>(w, "spin_extent")->setText("0.9");
    find_widget<QCheckBox>(w, "chk_hollow")->setChecked(false);
    find_widget<QLineEdit>(w, "ent_hex_gray")->setText("#000000");
    find_widget<QLineEdit>(w, "ent_hex_red")->setText("red");
    find_widget<QLineEdit>(w, "ent_hex_pink")->setText("");
    find_widget<QLineEdit>(w, "ent_out_dir")->setText("/somewhere/else");
}

TEST_F(WindowTest, ResetRestoresTheDetectionValuesOnlyWhenSwitchedOn) {
    auto& w = open_window();
    // The defaults of the detection values, but with the folder that fill_with_other_values typed.
    const FieldTexts defaults{"15", "38.0", "0.45", true, "#d0d7db", "#c83838", "#f2cbd1", "/somewhere/else"};
    fill_with_other_values(w);
    QTest::mouseClick(find_widget<QCheckBox>(w, "chk_reset"), Qt::LeftButton);
    EXPECT_TRUE(find_widget<QCheckBox>(w, "chk_reset")->isChecked());
    expect_fields(w, defaults);  // the output folder keeps its text

    fill_with_other_values(w);
    // Taken after refilling, so the comparison below shows that switching the box off changed no
    // field.
    const FieldTexts changed = shown(w);
    QTest::mouseClick(find_widget<QCheckBox>(w, "chk_reset"), Qt::LeftButton);  // switched off: nothing happens
    EXPECT_FALSE(find_widget<QCheckBox>(w, "chk_reset")->isChecked());
    expect_fields(w, changed);

    QTest::mouseClick(find_widget<QCheckBox>(w, "chk_reset"), Qt::LeftButton);  // on again: a second reset
    expect_fields(w, defaults);
    EXPECT_TRUE(find_widget<QCheckBox>(w, "chk_reset")->isChecked());  // the program never switches it off
    EXPECT_FALSE(std::filesystem::exists(config_file));                // nothing saved
}

// One press of a picker button, the answer the fake dialog gives to it, and the three path fields
// afterwards.
struct PickerCase {
    std::string name;
    int button;  // 0 file, 1 input folder, 2 output folder
    // nullopt stands for a cancelled dialog, which must leave the fields as they were.
    std::optional<QString> pick;
    QString file, dir, out;  // expected afterwards
};

class Pickers : public WindowTest, public ::testing::WithParamInterface<PickerCase> {};

TEST_P(Pickers, ChangeOnlyTheirFields) {
    auto& w = open_window();
    // All three fields start with text, so a field that was cleared can be told from one that was
    // left alone.
    find_widget<QLineEdit>(w, "ent_file")->setText("typed file");
    find_widget<QLineEdit>(w, "ent_dir")->setText("typed dir");
    find_widget<QLineEdit>(w, "ent_out_dir")->setText("typed out");
    // Queued before the click, because the dialog is asked for while the click is handled and
    // needs its answer by then.
    dialogs->picks.push_back(GetParam().pick);
    QTest::mouseClick(browse_buttons(w).at(GetParam().button), Qt::LeftButton);
    // ASSERT, since the lines below read calls[0], which must exist. The count also rules out a
    // second dialog for one click.
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, GetParam().button == 0 ? "open_file" : "choose_folder");
    if (GetParam().button == 0) {
        EXPECT_EQ(dialogs->calls[0].filters,
                  (QStringList{"画像 (*.jpg *.jpeg *.png *.tif *.tiff *.bmp)", "全ファイル (*.*)"}));
    }
    EXPECT_EQ(find_widget<QLineEdit>(w, "ent_file")->text(), GetParam().file);
    EXPECT_EQ(find_widget<QLineEdit>(w, "ent_dir")->text(), GetParam().dir);
    EXPECT_EQ(find_widget<QLineEdit>(w, "ent_out_dir")->text(), GetParam().out);
}

// The two inputs exclude each other: picking a file empties the folder field and picking a folder
// empties the file field. The output folder is independent of both, and a cancelled dialog clears
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Pickers,
    ::testing::Values(PickerCase{"FileClearsFolder", 0, "/p/a.png", "/p/a.png", "", "typed out"},
                      PickerCase{"FolderClearsFile", 1, "/p/in", "", "/p/in", "typed out"},
                      PickerCase{"OutputTouchesOnlyOutput", 2, "/p/out", "typed file", "typed dir", "/p/out"},
                      PickerCase{"CancelledFile", 0, std::nullopt, "typed file", "typed dir", "typed out"},
                      PickerCase{"CancelledFolder", 1, std::nullopt, "typed file", "typed dir", "typed out"},
                      PickerCase{"CancelledOutput", 2, std::nullopt, "typed file", "typed dir", "typed out"}),
    NameField());

TEST_F(WindowTest, ExitWithTheDefaultsWritesTheTenLineFile) {
    auto& w = open_window();
    // Captured from before the click, so the check below shows that a save that works prints
    // nothing.
    StreamCapture out(std::cout);
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_exit"), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(dialogs->calls.empty());
    EXPECT_EQ(out.text(), "");
    // min_area is written as an integer and color_tol keeps its decimal, 38.0. The keys have a
    // fixed order, the indent is four spaces and no line break follows the closing brace.
    const std::string expected =
        "{\n"
        "    \"min_area\": 15,\n"
        "    \"color_tol\": 38.0,\n"
        "    \"min_extent\": 0.45,\n"
        "    \"detect_hollow\": true,\n"
        "    \"output_dir\": \"" +
        (home / "square_output").string() +
        "\",\n"
        "    \"hex_gray\": \"#d0d7db\",\n"
        "    \"hex_red\": \"#c83838\",\n"
        "    \"hex_pink\": \"#f2cbd1\"\n"
        "}";
    // Compared as bytes, so a change in key order, spacing or line ends fails even where the JSON
    // would mean the same.
    EXPECT_EQ(read_bytes(config_file), expected);
}

TEST_F(WindowTest, ExitSavesWhatTheFieldsShow) {
    // "later" is a key the program does not know; it has to survive the save. color_tol is an
    // integer here and is left untouched in the window, to see how it is written back.
    write_bytes(config_file, R"({"color_tol": 40, "later": {"k": "値"}})");
    auto& w = open_window();
    find_widget<VerbatimSpinBox>(w, "spin_min")->setText("７");  // full-width digit
    find_widget<VerbatimSpinBox>(w, "spin_extent")->setText("0.5");
    find_widget<QCheckBox>(w, "chk_hollow")->setChecked(false);
    // Ordinary spaces in front and a full-width space (U+3000) behind: both kinds must be gone in
    // the file.
    find_widget<QLineEdit>(w, "ent_out_dir")->setText("  /out/出力\u3000");
    find_widget<QLineEdit>(w, "ent_hex_red")->setText(" ##C83838 ");
    w.close();  // the title bar's close button
    EXPECT_FALSE(w.isVisible());
    // Traced from the fields: "７" becomes 7, the untouched 40 becomes 40.0, the folder loses its
    // outer spaces, and " ##C83838 " loses its spaces but keeps both signs and its capitals. The
    // unknown key follows the known ones, indented like them.
    const std::string expected =
        "{\n"
        "    \"min_area\": 7,\n"
        "    \"color_tol\": 40.0,\n"
        "    \"min_extent\": 0.5,\n"
        "    \"detect_hollow\": false,\n"
        "    \"output_dir\": \"/out/出力\",\n"
        "    \"hex_gray\": \"#d0d7db\",\n"
        "    \"hex_red\": \"##C83838\",\n"
        "    \"hex_pink\": \"#f2cbd1\",\n"
        "    \"later\": {\n"
        "        \"k\": \"値\"\n"
        "    }\n"
        "}";
    EXPECT_EQ(read_bytes(config_file), expected);
}

// A save that must fail, for one of two reasons, and the user's answer to the question that
// follows.
struct SaveFailureCase {
    std::string name;
    // True: the settings file lies in a folder that does not exist. False: the file can be
    // written, and the text in min_area is what stops the save.
    bool config_folder_missing;
    QString min_area;
    bool answer_yes;  // to "保存せずに終了しますか？"
};

class SaveFailure : public WindowTest, public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(SaveFailure, PrintsOneLineAndAsksWhetherToEndWithoutSaving) {
    // The path has to change before open_window, because constants() copies config_file into the
    // window's constants at that moment.
    if (GetParam().config_folder_missing) config_file = folder / "missing" / "config.json";
    const std::string previous = R"({"min_area": 3})";
    if (!GetParam().config_folder_missing) write_bytes(config_file, previous);
    auto& w = open_window();
    find_widget<VerbatimSpinBox>(w, "spin_min")->setText(GetParam().min_area);
    dialogs->answer_yes = GetParam().answer_yes;
    std::string printed;
    {
        // The inner scope ends the capture right after the click, so the standard stream is back
        // in place before the checks; the text is copied out first because it goes with the
        // capture.
        StreamCapture out(std::cout);
        QTest::mouseClick(find_widget<QPushButton>(w, "btn_exit"), Qt::LeftButton);
        printed = out.text();
    }
    const std::string prefix = "設定保存失敗: ";
    // rfind with start 0 can match at the front only, so this asks whether the line starts with
    // the prefix.
    ASSERT_EQ(printed.rfind(prefix, 0), 0u) << printed;
    // The prefix and the line break alone would be prefix.size() + 1 characters; more than that
    // means a reason was given.
    EXPECT_GT(printed.size(), prefix.size() + 1);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    // Must hold before the next step, which drops the last character on the grounds that it is the
    // line break.
    ASSERT_EQ(printed.back(), '\n');
    // The part between the prefix and the line break. The dialog must give the same reason, so it
    // is taken from the printed line and no wording of the system's is fixed here.
    const QString reason = QString::fromStdString(printed.substr(prefix.size(), printed.size() - prefix.size() - 1));

    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, "ask_yes_no");
    EXPECT_EQ(dialogs->calls[0].title, QStringLiteral("設定保存エラー"));
    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("設定を保存できませんでした:\n") + reason +
                                          QStringLiteral("\n\n保存せずに終了しますか？"));
    // The preselected answer is the one that keeps the window open, so a hasty key press does not
    // throw the settings away.
    EXPECT_EQ(dialogs->calls[0].default_answer, DefaultAnswer::No);
    EXPECT_EQ(w.isVisible(), !GetParam().answer_yes);
    if (!GetParam().config_folder_missing) {
        // A save that failed leaves the old file byte for byte, whatever the answer was.
        EXPECT_EQ(read_bytes(config_file), previous);
    }
}

// "15.0" is refused although it is a whole number: min_area takes integer text only. Both reasons
// are tried with both answers, as the answer alone decides whether the window closes.
INSTANTIATE_TEST_SUITE_P(Table, SaveFailure,
                         ::testing::Values(SaveFailureCase{"MinAreaNotAnIntegerNo", false, "15.0", false},
                                           SaveFailureCase{"MinAreaNotAnIntegerYes", false, "15.0", true},
                                           SaveFailureCase{"FolderCannotBeWrittenNo", true, "15", false},
                                           SaveFailureCase{"FolderCannotBeWrittenYes", true, "15", true}),
                         NameField());

TEST_F(WindowTest, ReadOnlySettingsFileIsNotReplacedAndTheExitIsQuestioned) {
    const std::string previous = R"({"min_area": 3})";
    write_bytes(config_file, previous);
    // Drops the write permission for everyone. The file can still be read, so the window opens
    // normally and the refusal comes at the save.
    std::filesystem::permissions(config_file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                  std::filesystem::perms::others_read);
    auto& w = open_window();
    dialogs->answer_yes = false;
    StreamCapture out(std::cout);
    w.close();  // the title bar's close button takes the same road
    // The refusal names the full path and then the reason; the dialog below repeats the same
    // words.
    EXPECT_EQ(out.text(), "設定保存失敗: " + config_file.string() + ": 読み取り専用のファイルです\n");
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("設定を保存できませんでした:\n") +
                                          QString::fromStdString(config_file.string()) +
                                          QStringLiteral(": 読み取り専用のファイルです\n\n保存せずに終了しますか？"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(read_bytes(config_file), previous);

    dialogs->answer_yes = true;  // asked again, and this time the window goes
    w.close();
    // The count goes from 1 to 2: the first answer is not remembered, and the second attempt to
    // close tries the save and asks again.
    EXPECT_EQ(dialogs->calls.size(), 2u);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(WindowTest, UnreadableSettingsFileIsMovedAsideBeforeTheFirstSave) {
    write_bytes(config_file, "{min_area: 5");
    auto& w = open_window();
    find_widget<VerbatimSpinBox>(w, "spin_min")->setText("7");
    // Captured only once the window is open, so the message found below comes from the save and
    // not from the start.
    StreamCapture out(std::cout);
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_exit"), Qt::LeftButton);
    const std::filesystem::path backup = folder / "config.json.bak";
    // The message gives the reason, with the line where reading stopped, and then the place of the
    // copy. It is printed without a dialog, since nothing is lost.
    EXPECT_EQ(out.text(),
              "設定ファイルを読めなかったため（JSON として読めません（1 行目）） config.json.bak に退避しました: " +
                  backup.string() + "\n");
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(dialogs->calls.empty());
    // The broken file is kept unchanged under the new name, so the user can still repair it by
    // hand.
    EXPECT_EQ(read_bytes(backup), "{min_area: 5");
    // Read back through load_settings and not as bytes: what counts here is that a readable file
    // with the new value stands at the old path.
    EXPECT_EQ(load_settings(config_file, w.DEFAULTS)["min_area"], 7);
}

TEST_F(WindowTest, PerUserFileStartsFromTheCopyBesideTheProgramAndGetsItsFolder) {
    const std::filesystem::path beside = folder / "program" / "config.json";
    std::filesystem::create_directories(beside.parent_path());
    write_bytes(beside, R"({"min_area": 3})");
    // Neither "user" nor "settings" exists under the test folder yet, so the save has to create
    // them. Set before constants() is called, which copies the path.
    config_file = folder / "user" / "settings" / "config.json";
    AppConstants per_user = constants();
    per_user.CONFIG_FIRST_READ = beside;
    per_user.CONFIG_PER_USER = true;
    // Built directly because open_window passes constants() unchanged and would lose the two
    // members set above.
    window = std::make_unique<TargetColorSquareCounterGUI>(per_user, dialogs);
    window->show();
    // The per-user file does not exist yet, so the 3 can only come from the copy beside the
    // program.
    EXPECT_EQ(find_widget<VerbatimSpinBox>(*window, "spin_min")->text(), QStringLiteral("3"));
    EXPECT_EQ(window->CONFIG_FILE, config_file);
    find_widget<VerbatimSpinBox>(*window, "spin_min")->setText("7");
    QTest::mouseClick(find_widget<QPushButton>(*window, "btn_exit"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    // The copy beside the program serves as a start only: the new value goes to the per-user file
    // and this one keeps its bytes.
    EXPECT_EQ(read_bytes(beside), R"({"min_area": 3})");
    EXPECT_EQ(load_settings(config_file, window->DEFAULTS)["min_area"], 7);
}

TEST_F(WindowTest, LogLinesAndPostedCallsKeepOneOrderAcrossThreads) {
    auto& w = open_window();
    constexpr int kLines = 300;
    // Filled by the posted calls on the UI thread, which is also the thread that reads it below;
    // the worker does not touch it, so it needs no lock.
    std::vector<int> lines_seen_by_call;
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i) {
            w.log("line " + std::to_string(i));
            // Runs after line i is in the panel and before line i + 1 is.
            w.post_to_ui([&] {
                lines_seen_by_call.push_back(find_widget<QPlainTextEdit>(w, "txt")->document()->blockCount() - 1);
            });
        }
    });
    // Joined before any event is processed, so log and post_to_ui must not wait for the UI thread:
    // if they did, both threads would wait for each other here.
    worker.join();
    // The posted calls are still queued after the join and run while this loop processes events.
    ASSERT_TRUE(process_events_until([&] { return lines_seen_by_call.size() == kLines; }));
    // A call that ran too early would have stored a smaller number, and one that ran after the
    // next line a larger one.
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(lines_seen_by_call[i], i + 1);

    w.log("\n[完了] end");  // on the UI thread: at once, after an empty line
    // The panel must hold the worker's lines in order, without gaps, and then the line break that
    // the last text brought along as an empty line.
    QString expected;
    for (int i = 0; i < kLines; ++i) expected += QStringLiteral("line %1\n").arg(i);
    expected += QStringLiteral("\n[完了] end\n");
    EXPECT_EQ(find_widget<QPlainTextEdit>(w, "txt")->toPlainText(), expected);
    const QScrollBar* bar = find_widget<QPlainTextEdit>(w, "txt")->verticalScrollBar();
    // There has to be something to scroll, or the next check would hold trivially with 0 equal to
    // 0.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());  // the end is visible
}

// Each setting row has its field, found by the row's object name, and what is typed there is what the
// next save writes: the window works from the rows, so a new row is a new field.
TEST_F(WindowTest, EverySettingRowHasItsNamedFieldAndItsTextIsSaved) {
    auto& w = open_window();
    // For each kind of setting the text typed and the text expected after saving and loading. The
    // typed texts carry outer spaces or a full-width digit where the kind allows it, so the
    // clean-up on saving is covered too.
    const std::map<SettingKind, std::pair<QString, std::string>> typed_and_stored{
        {SettingKind::Integer, {QStringLiteral(" ７ "), "7"}},
        {SettingKind::Real, {QStringLiteral("12"), "12.0"}},
        {SettingKind::Colour, {QStringLiteral(" #ABCDEF"), "#ABCDEF"}},
        {SettingKind::Folder, {QStringLiteral(" /data/出力 "), "/data/出力"}},
        {SettingKind::Switch, {QString(), "false"}},
        {SettingKind::OptionalReal, {QStringLiteral("12"), "12.0"}},
        {SettingKind::OptionalColour, {QStringLiteral(" #ABCDEF"), "#ABCDEF"}},
    };
    // Numbers with accepted values take one inside them.
    const auto typed_for = [&](const SettingRow& row) -> std::pair<QString, std::string> {
        // A row whose largest accepted value is below 7 gets 3, and a real one below 12 gets 0.5:
        // with a maximum of 1, for instance, "12" would lie outside and the save could not be
        // expected to keep it.
        if (row.accepted && row.kind == SettingKind::Integer && row.accepted->maximum < 7) return {" ３ ", "3"};
        if (row.accepted && row.kind == SettingKind::Real && row.accepted->maximum < 12) return {"0.5", "0.5"};
        return typed_and_stored.at(row.kind);
    };
    for (const SettingRow& row : setting_rows()) {
        // The name is built from pointer and length, so it does not depend on a terminating zero.
        const QString name = QString::fromUtf8(row.widget.data(), static_cast<qsizetype>(row.widget.size()));
        const auto [typed, stored] = typed_for(row);
        // The field's widget class follows from the row's kind: a check box, a spin box or a plain
        // line edit. The optional numbers go to the line edit, because they must be able to stay
        // empty.
        if (row.kind == SettingKind::Switch) {
            auto* box = w.findChild<QCheckBox*>(name);
            ASSERT_NE(box, nullptr) << row.key;
            box->setChecked(false);
        } else if (row.kind == SettingKind::Integer || row.kind == SettingKind::Real) {
            auto* spin = w.findChild<VerbatimSpinBox*>(name);
            ASSERT_NE(spin, nullptr) << row.key;
            spin->setText(typed);
        } else {
            auto* entry = w.findChild<QLineEdit*>(name);
            ASSERT_NE(entry, nullptr) << row.key;
            entry->setText(typed);
        }
    }
    ASSERT_TRUE(w._save_config().ok());
    // Qualified because the struct of the same name in this file would be found first; this one is
    // looked up by key.
    const sc::FieldTexts saved = fields_of(load_settings(config_file, build_defaults(home)));
    for (const SettingRow& row : setting_rows()) {
        // at() throws for a missing key, so a row that was not saved cannot pass as an empty text.
        EXPECT_EQ(saved.at(std::string(row.key)), typed_for(row).second) << row.key;
    }
    // These widgets belong to no setting row, so the loop above does not reach them; their names
    // are checked here.
    for (const char* input_name : {"ent_file", "ent_dir", "chk_reset", "btn_run", "pbar", "txt", "btn_exit"}) {
        EXPECT_NE(w.findChild<QWidget*>(QString::fromLatin1(input_name)), nullptr) << input_name;
    }
}

// The further detection settings stand in the "詳細設定" section, closed at the start so that the
// window keeps its size; opened, each field shows the settings model's text and edits reach it.
TEST_F(WindowTest, AdvancedSectionIsClosedAtFirstAndItsFieldsBindBothWays) {
    auto& w = open_window();
    ASSERT_NE(find_widget<QToolButton>(w, "btn_advanced"), nullptr);
    EXPECT_EQ(find_widget<QToolButton>(w, "btn_advanced")->text(), QStringLiteral("詳細設定"));
    EXPECT_FALSE(find_widget<QToolButton>(w, "btn_advanced")->isChecked());
    EXPECT_FALSE(find_widget<QWidget>(w, "advanced_fields")->isVisibleTo(&w));
    // Closed, everything fits the smallest window.
    EXPECT_LE(w.layout()->minimumSize().height(), kMinimumHeight);

    find_widget<QToolButton>(w, "btn_advanced")->click();
    drain_events();
    ASSERT_TRUE(find_widget<QWidget>(w, "advanced_fields")->isVisibleTo(&w));
    // Opening the section raises the layout's minimum, and the window has to be at least that high
    // or the fields would be squeezed.
    EXPECT_GE(w.height(), w.layout()->minimumSize().height());
    SettingsModel& model = *w.findChild<SettingsModel*>();
    // Counts the rows that were checked, so that the test cannot pass merely because no row is
    // marked as advanced.
    int advanced = 0;
    for (const SettingRow& row : setting_rows()) {
        const QString name = QString::fromUtf8(row.widget.data(), static_cast<qsizetype>(row.widget.size()));
        // Searched inside the section and not in the window: an advanced row must be found here,
        // and another row must not, even though its field exists elsewhere.
        auto* field = find_widget<QWidget>(w, "advanced_fields")->findChild<QWidget*>(name);
        if (!row.advanced) {
            EXPECT_EQ(field, nullptr) << row.key;
            continue;
        }
        ++advanced;
        ASSERT_NE(field, nullptr) << row.key;
        EXPECT_FALSE(field->toolTip().isEmpty()) << row.key;
        // The field may be a line edit itself or a widget that holds one, as a spin box does. Both
        // are brought down to the line edit, so one set of checks serves every kind.
        auto* entry = qobject_cast<QLineEdit*>(field);
        if (entry == nullptr) entry = field->findChild<QLineEdit*>();
        ASSERT_NE(entry, nullptr) << row.key;
        // At the start: the default (empty for an optional number or colour).
        EXPECT_EQ(entry->text().toStdString(), default_field_text(row)) << row.key;
        // The model to the field, and the field to the model.
        model.set_text(row.key, QStringLiteral("1"));
        EXPECT_EQ(entry->text(), QStringLiteral("1")) << row.key;
        // A different text from the one the model just set; with the same text the model would
        // agree even if edits did not reach it.
        entry->setText(QStringLiteral("2"));
        EXPECT_EQ(model.text(row.key), QStringLiteral("2")) << row.key;
    }
    EXPECT_GT(advanced, 0);

    // The second click closes the section again, so the button works in both directions.
    find_widget<QToolButton>(w, "btn_advanced")->click();
    EXPECT_FALSE(find_widget<QWidget>(w, "advanced_fields")->isVisibleTo(&w));
}

}  // namespace
}  // namespace sc::testing
