/*
 * Ties the picture view, the image list, the example panel and a set of setting fields to a
 * background worker. A field change is read into parameters, sent to the worker with a new request
 * number, and the answer comes back through on_result(), which drops all but the newest. Input
 * paths take a similar route through request_list() and on_list(). params_ is empty while the
 * fields cannot be read; last_good_params_ then stands in for loading, the mask and the legend,
 * and stale_ keeps counts from being shown. Learning runs on its own thread and writes its outcome
 * back into the fields.
 */
#include "preview/preview_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "analysis/examples_file.h"
#include "analysis/learn.h"
#include "batch/paths.h"
#include "platform/path_text.h"
#include "preview/preview_examples.h"
#include "preview/preview_placement.h"
#include "preview/preview_state.h"
#include "preview/preview_texts.h"
#include "preview/preview_view.h"
#include "settings/setting_rows.h"
#include "text/text_rules.h"
#include "ui/dialogs.h"
#include "ui/dropped_input.h"
#include "ui/settings_model.h"
#include "ui/verbatim_spin_box.h"

namespace sc {

namespace {

// This order is shared by class_boxes, the saved class flags and the colour and count arrays in
// update_legend(); changing it means changing all of them.
constexpr ColorClass kClasses[3] = {ColorClass::Gray, ColorClass::Red, ColorClass::Pink};
constexpr int kListDelayMs = 200;  // typing a path lists once it pauses
constexpr QSize kWantedSize{1200, 820};
// The widest count a legend entry makes room for: wider counts would move the entries after it.
const QString kWidestCount = QStringLiteral("0000000");
// The picker's pressed look: amber, unlike the other toggles' pressed look, so that the one mode
// that changes what a click does is told at a glance.
const QString kPickerStyle = QStringLiteral(
    "QPushButton:checked { background-color: #ffc83d; color: #000000; border: 2px solid #a86a00;"
    " border-radius: 3px; padding: 3px 8px; }");

std::string utf8(const QString& text) { return text.toStdString(); }

// The colour setting a picked pixel goes into: the row whose colour the class is matched against.
const SettingRow* colour_row_of(ColorClass target) {
    // The row is found by the parameter it writes, not by its key, so a renamed key does not break
    // picking. Any class but Gray and Red ends up at the pink colour.
    Rgb AnalysisParams::*const field = target == ColorClass::Gray  ? &AnalysisParams::t_gray
                                       : target == ColorClass::Red ? &AnalysisParams::t_red
                                                                   : &AnalysisParams::t_pink;
    for (const SettingRow& row : setting_rows()) {
        if (row.analysis == AnalysisField{field}) return &row;
    }
    return nullptr;
}

// Whether a change of the field can change what the preview shows as counted.
bool changes_analysis(const QString& key) {
    // A row that feeds no analysis parameter holds monostate, and a key without a row counts the
    // same: neither starts an analysis.
    const SettingRow* row = find_setting_row(key.toStdString());
    return row != nullptr && !std::holds_alternative<std::monostate>(row->analysis);
}

QIcon swatch(Rgb target, ColorClass cls) {
    QPixmap pixmap(18, 18);
    pixmap.fill(outline_colour(cls));
    QPainter painter(&pixmap);
    // The 12 x 12 centre inside 18 x 18 leaves a frame 3 pixels wide in the colour of the
    // detections' outlines, so the icon links the target colour with what is drawn on the picture.
    // A dark or light target stays visible against its frame.
    painter.fillRect(3, 3, 12, 12, QColor(target.r, target.g, target.b));
    painter.setPen(kOutlineEdge);
    painter.drawRect(0, 0, 17, 17);
    return QIcon(pixmap);
}

QString counts_text(const SquareCounts& counts) {
    return QStringLiteral("計 %1 (灰 %2・赤 %3・桃 %4)")
        .arg(counts.total)
        .arg(counts.gray)
        .arg(counts.red)
        .arg(counts.pink);
}

}  // namespace

// The order matters: the widgets exist before the saved state is put into them, and the worker
// exists before anything can ask it for work. The fields are read before the first listing, so the
// first picture is loaded with the parameters they hold.
PreviewWindow::PreviewWindow(SettingsModel& fields, std::vector<std::string> valid_exts, QWidget* owner,
                             std::shared_ptr<UiDialogs> dialogs, std::filesystem::path examples_file,
                             std::filesystem::path state_file)
    : QWidget(owner, Qt::Window),
      fields_(fields),
      dialogs_(std::move(dialogs)),
      examples_file_(std::move(examples_file)),
      state_file_(std::move(state_file)),
      bridge_(this),
      valid_exts_(std::move(valid_exts)) {
    setWindowTitle(QStringLiteral("プレビュー"));
    setAcceptDrops(true);
    build_ui();
    restore_state();
    worker_ = std::make_unique<PreviewWorker>(
        this, [this](std::shared_ptr<const PreviewResult> result) { on_result(std::move(result)); },
        [this](std::uint64_t request, std::vector<std::string> targets) { on_list(request, std::move(targets)); });
    list_timer_ = new QTimer(this);
    list_timer_->setSingleShot(true);
    list_timer_->setInterval(kListDelayMs);
    connect(list_timer_, &QTimer::timeout, this, &PreviewWindow::request_list);
    // Connected after the settings panel was filled and bound, so filling it does not reach
    // on_field_changed().
    connect(&fields_, &SettingsModel::changed, this, &PreviewWindow::on_field_changed);
    on_fields_changed();
    request_list();
    // The examples kept from an earlier session. A file that no longer reads (a picture moved away)
    // is left as it is and not replaced: the user may still mend it.
    std::error_code error;
    // The overload with an error code does not throw; a path that cannot be checked counts as no
    // file.
    if (!examples_file_.empty() && std::filesystem::exists(examples_file_, error)) {
        Result<std::vector<LearningExample>> kept = read_examples_file(path_to_utf8(examples_file_));
        if (kept) {
            examples->set_examples(std::move(kept.value()));
        } else {
            examples_note_ = QString::fromStdString(kept.error());
            // With the path empty, on_examples_changed() writes nothing, which is what protects
            // the unreadable file for the rest of the session. The note in the status line tells
            // why.
            examples_file_.clear();
        }
    }
}

// The worker and the learner go first: they may still post into this window until they are joined.
PreviewWindow::~PreviewWindow() {
    // Done first, while the widgets and the view it reads from are still there.
    keep_state();
    worker_.reset();
    if (learner_.joinable()) learner_.join();
}

// Creates the widgets first and connects them after, so most of the initial values set here
// trigger nothing. Saved states are applied later by restore_state() and do run through these
// connections.
void PreviewWindow::build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 6);
    layout->setSpacing(6);

    auto* tools = new QHBoxLayout;
    btn_fit = new QPushButton(QStringLiteral("全体表示"), this);
    btn_actual_size = new QPushButton(QStringLiteral("100%"), this);
    btn_picker = new QPushButton(QStringLiteral("スポイト"), this);
    btn_picker->setCheckable(true);
    btn_picker->setStyleSheet(kPickerStyle);
    btn_picker->setToolTip(
        QStringLiteral("次にクリックした所の色を対象カラーに設定します（右クリックでも可、Esc で取り消し）"));
    pick_size = new QComboBox(this);
    pick_size->setObjectName(QStringLiteral("pick_size"));
    for (const int size : kPickSizes) pick_size->addItem(QStringLiteral("%1 px").arg(size), size);
    pick_size->setToolTip(QStringLiteral("スポイトが中央値を取る正方形の一辺"));
    btn_rejected = new QPushButton(QStringLiteral("除外"), this);
    btn_rejected->setCheckable(true);
    btn_rejected->setToolTip(QStringLiteral("対象カラーでも数えなかった領域を点線で示します"));
    btn_mask = new QPushButton(QStringLiteral("マスク"), this);
    btn_mask->setCheckable(true);
    btn_mask->setToolTip(QStringLiteral("各画素が一致した対象カラーを色分けして示します（数えた四角形は赤枠）"));
    btn_settings = new QPushButton(QStringLiteral("設定"), this);
    btn_settings->setObjectName(QStringLiteral("btn_settings"));
    btn_settings->setCheckable(true);
    btn_settings->setToolTip(QStringLiteral("検出の設定を絵の横に表示します（メインウィンドウの欄と同じ設定です）"));
    for (QWidget* w : std::initializer_list<QWidget*>{btn_fit, btn_actual_size, btn_picker, pick_size, btn_rejected,
                                                      btn_mask, btn_settings})
        tools->addWidget(w);
    tools->addStretch(1);
    auto* zoom_label = new QLabel(this);
    tools->addWidget(zoom_label);
    layout->addLayout(tools);

    // The legend, a row of its own of fixed widths: a count growing moves nothing.
    auto* legend = new QHBoxLayout;
    for (std::size_t i = 0; i < 3; ++i) {
        // The widest text is set only to measure it: the width is fixed from the size hint, with
        // the icon already in place since it counts towards it. update_legend() then puts in the
        // real colour and count.
        class_boxes[i] = new QCheckBox(class_name(kClasses[i]) + QStringLiteral(" ") + kWidestCount, this);
        class_boxes[i]->setChecked(true);
        class_boxes[i]->setIconSize(QSize(18, 18));
        class_boxes[i]->setIcon(swatch(Rgb{}, kClasses[i]));
        class_boxes[i]->setFixedWidth(class_boxes[i]->sizeHint().width());
        legend->addWidget(class_boxes[i]);
        connect(class_boxes[i], &QCheckBox::toggled, this, &PreviewWindow::update_options);
    }
    legend->addSpacing(12);
    total_label = new QLabel(QStringLiteral("計 ") + kWidestCount, this);
    total_label->setFixedWidth(total_label->sizeHint().width());
    legend->addWidget(total_label);
    legend->addStretch(1);
    layout->addLayout(legend);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("preview_splitter"));
    auto* left = new QSplitter(Qt::Vertical, splitter);
    image_list = new QListWidget(left);
    image_list->setMinimumWidth(160);
    examples = new ExamplesPanel(left);
    left->addWidget(image_list);
    left->addWidget(examples);
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 2);
    view = new PreviewView(splitter);
    settings_panel = build_settings_panel(splitter);
    splitter->addWidget(left);
    splitter->addWidget(view);
    splitter->addWidget(settings_panel);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);
    settings_panel->setVisible(false);
    // Showing the panel may leave it with no width, because the splitter remembers the size it
    // had. With sizes 200, 700, 0 and a wanted width of 300 the picture goes to 400 and the panel
    // to 300, so the sum stays 900 and the list does not move.
    connect(btn_settings, &QPushButton::toggled, this, [this](bool on) {
        settings_panel->setVisible(on);
        // A panel kept hidden (or squeezed shut) comes back at its own width, taken from the picture.
        QList<int> sizes = splitter->sizes();
        if (on && sizes.size() == 3 && sizes[2] < settings_panel->minimumSizeHint().width()) {
            const int wanted = settings_panel->sizeHint().width();
            // At least one pixel is left for the picture when the panel wants more than both have
            // together.
            sizes[1] = std::max(sizes[1] + sizes[2] - wanted, 1);
            sizes[2] = wanted;
            splitter->setSizes(sizes);
        }
    });
    layout->addWidget(splitter, 1);

    status_line = new QLabel(this);
    status_line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_line->setMinimumWidth(100);
    // The text's length is ignored in the layout, so a long hover text is cut off instead of
    // widening the window.
    status_line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(status_line);

    // Small scales get one decimal, where whole percents would be too coarse: 0.05 shows as 5.0%,
    // 0.5 as 50%.
    connect(view, &PreviewView::zoom_changed, zoom_label, [zoom_label](double scale) {
        zoom_label->setText(QStringLiteral("倍率 %1%").arg(QString::number(scale * 100.0, 'f', scale < 0.1 ? 1 : 0)));
    });
    // The commands are actions with their shortcuts; the tool buttons trigger the same actions.
    act_fit = new QAction(QStringLiteral("全体表示"), this);
    act_fit->setObjectName(QStringLiteral("act_fit"));
    act_fit->setShortcut(QKeySequence(QStringLiteral("Ctrl+0")));
    act_actual_size = new QAction(QStringLiteral("100%"), this);
    act_actual_size->setObjectName(QStringLiteral("act_actual_size"));
    act_actual_size->setShortcut(QKeySequence(QStringLiteral("Ctrl+1")));
    act_picker = new QAction(QStringLiteral("スポイト"), this);
    act_picker->setObjectName(QStringLiteral("act_picker"));
    act_picker->setCheckable(true);
    act_picker->setShortcut(QKeySequence(QStringLiteral("I")));
    act_cancel_picker = new QAction(QStringLiteral("スポイトを取り消す"), this);
    act_cancel_picker->setObjectName(QStringLiteral("act_cancel_picker"));
    act_cancel_picker->setShortcut(QKeySequence(Qt::Key_Escape));
    act_cancel_picker->setEnabled(false);  // Esc is left alone while there is nothing to put away
    addActions({act_fit, act_actual_size, act_picker, act_cancel_picker});
    btn_fit->setToolTip(act_fit->shortcut().toString(QKeySequence::NativeText));
    btn_actual_size->setToolTip(act_actual_size->shortcut().toString(QKeySequence::NativeText));
    btn_picker->setToolTip(btn_picker->toolTip() + QStringLiteral(" (") +
                           act_picker->shortcut().toString(QKeySequence::NativeText) + QStringLiteral(")"));
    connect(act_fit, &QAction::triggered, view, &PreviewView::fit);
    connect(act_actual_size, &QAction::triggered, view, [this] { view->zoom_to(1.0); });
    connect(btn_fit, &QPushButton::clicked, act_fit, &QAction::trigger);
    connect(btn_actual_size, &QPushButton::clicked, act_actual_size, &QAction::trigger);
    // Button and action mirror each other. This does not loop, because setChecked() with the state
    // already held emits nothing.
    connect(act_picker, &QAction::toggled, btn_picker, &QPushButton::setChecked);
    connect(btn_picker, &QPushButton::toggled, act_picker, &QAction::setChecked);
    connect(act_picker, &QAction::toggled, view, &PreviewView::set_picker);
    connect(act_picker, &QAction::toggled, act_cancel_picker, &QAction::setEnabled);
    connect(act_cancel_picker, &QAction::triggered, act_picker, [this] { act_picker->setChecked(false); });
    // The view has already switched its picker off; this brings the action, the button and the Esc
    // shortcut in line. The view is then told once more, which changes nothing.
    connect(view, &PreviewView::picker_done, act_picker, [this] { act_picker->setChecked(false); });
    connect(pick_size, &QComboBox::currentIndexChanged, view,
            [this](int index) { view->set_pick_size(pick_size->itemData(index).toInt()); });
    // The signal above reports only later changes, so the size selected at the start has to be
    // handed over once.
    view->set_pick_size(pick_size->currentData().toInt());
    connect(btn_rejected, &QPushButton::toggled, this, &PreviewWindow::update_options);
    connect(btn_mask, &QPushButton::toggled, this, &PreviewWindow::update_options);
    connect(view, &PreviewView::colour_picked, this, &PreviewWindow::on_colour_picked);
    connect(view, &PreviewView::hover_text, this, [this](const QString& text) {
        hover_ = text;
        show_status();
    });
    connect(image_list, &QListWidget::currentRowChanged, this, &PreviewWindow::on_item_chosen);

    // Marking examples and picking colours both take the left button: one at a time.
    connect(examples->btn_mark, &QPushButton::toggled, this, [this](bool on) {
        // Each of the two modes switches the other off only when it is itself switched on, so
        // turning one off does not bring the other back.
        if (on) act_picker->setChecked(false);
        view->set_marking(on);
    });
    connect(act_picker, &QAction::toggled, this, [this](bool on) {
        if (on) examples->btn_mark->setChecked(false);
    });
    connect(view, &PreviewView::area_marked, this, [this](QRect box, QPoint at) { open_example_menu(box, at); });
    connect(examples, &ExamplesPanel::examples_changed, this, &PreviewWindow::on_examples_changed);
    connect(examples->btn_learn, &QPushButton::clicked, this, &PreviewWindow::learn);
    connect(examples->btn_save, &QPushButton::clicked, this, &PreviewWindow::save_examples);
    connect(examples->btn_load, &QPushButton::clicked, this, &PreviewWindow::load_examples);
}

// Every detection setting in the rows' order, a label and its field to a line; the output folder,
// which changes nothing of what is counted, stays in the main window. A binding takes the field's
// text into the settings, so each field is given the settings' own text first.
QScrollArea* PreviewWindow::build_settings_panel(QWidget* parent) {
    // The row texts are string views, which need not end in a zero byte, so the length is passed
    // along.
    const auto qtext = [](std::string_view text) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    };
    auto* area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("settings_panel"));
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(area);
    auto* grid = new QGridLayout(inner);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(6);
    int line = 0;
    for (const SettingRow& row : setting_rows()) {
        if (row.kind == SettingKind::Folder) continue;
        QWidget* field = nullptr;
        if (row.kind == SettingKind::Switch) {
            auto* box = new QCheckBox(qtext(row.label), inner);
            box->setChecked(fields_.checked(row.key));
            // The same field model is bound here as in the main window, so both show one value and
            // neither needs to copy from the other.
            fields_.bind(box, row.key);
            grid->addWidget(box, line, 0, 1, 2);
            field = box;
        } else {
            if (row.kind == SettingKind::Integer || row.kind == SettingKind::Real) {
                auto* spin = new VerbatimSpinBox(
                    row.kind == SettingKind::Integer ? VerbatimSpinBox::Kind::Integer : VerbatimSpinBox::Kind::Real,
                    row.spin.minimum, row.spin.maximum, row.spin.step, row.width_chars, inner);
                spin->setText(fields_.text(row.key));
                fields_.bind(spin, row.key);
                field = spin;
            } else {
                auto* entry = new QLineEdit(inner);
                if (row.kind == SettingKind::OptionalReal) entry->setPlaceholderText(QStringLiteral("共通"));
                if (row.kind == SettingKind::OptionalColour) entry->setPlaceholderText(QStringLiteral("なし"));
                const QFontMetrics metrics(entry->font());
                // A line edit's size hint holds room for 17 letters x plus its frame and margins.
                // Taking those letters off leaves the frame, and the wanted digits are added to
                // it: width_chars 6 gives room for 7 zeros, one to spare for the cursor.
                entry->setMaximumWidth(entry->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x')) +
                                       metrics.horizontalAdvance(QString(row.width_chars + 1, QLatin1Char('0'))));
                entry->setText(fields_.text(row.key));
                fields_.bind(entry, row.key);
                field = entry;
            }
            grid->addWidget(new QLabel(qtext(row.label), inner), line, 0);
            grid->addWidget(field, line, 1, Qt::AlignLeft);
        }
        // Named apart from the main window's field: the preview is a child of the main window.
        field->setObjectName(QStringLiteral("preview_") + qtext(row.widget));
        if (!row.tooltip.empty()) field->setToolTip(qtext(row.tooltip));
        ++line;
    }
    // The empty row after the last one takes up spare height, so the fields stay together at the
    // top.
    grid->setRowStretch(line, 1);
    area->setWidget(inner);
    return area;
}

// Puts the saved choices into the widgets, whose signals carry them on to the view. Runs before
// the worker exists, so nothing in here may lead to a request.
void PreviewWindow::restore_state() {
    const PreviewState state = read_preview_state(state_file_);
    btn_rejected->setChecked(state.rejected);
    btn_mask->setChecked(state.mask);
    for (std::size_t i = 0; i < 3; ++i) class_boxes[i]->setChecked(state.classes[i]);
    // findData() gives -1 for a size no longer offered; the first entry is taken then.
    pick_size->setCurrentIndex(std::max(0, pick_size->findData(state.pick_size)));
    // Only noted, as no picture is loaded yet: the first one to arrive opens at this scale. 0
    // stands for a fitted view.
    if (state.zoom > 0.0) view->open_next_at(state.zoom);

    // On the owner's screen, beside the owner where it leaves room.
    const QWidget* owner = parentWidget();
    const QScreen* on = owner != nullptr ? owner->screen() : screen();
    if (on == nullptr) {
        resize(state.geometry ? state.geometry->size() : kWantedSize);
    } else {
        const QRect main_frame = owner != nullptr ? owner->frameGeometry() : QRect();
        // The larger of the layout's minimum and the one set on the window, so that the placement
        // does not choose a size the window would refuse.
        const QSize minimum = minimumSizeHint().expandedTo(minimumSize());
        setGeometry(preview_geometry(on->availableGeometry(), main_frame, kWantedSize, minimum, state.geometry));
    }
    if (!state.splitter.isEmpty()) {
        splitter->restoreState(state.splitter);
    } else {
        // A narrow window beside the main one leaves the picture most of its width.
        const int width = std::max(geometry().width() - 16, 1);
        // A fifth of the width, within limits: a window 1200 wide leaves 1184 after the margins,
        // and the list gets 236 and the picture 948. The settings panel starts at 0 and takes its
        // width when it is opened.
        const int list = std::clamp(width / 5, 170, 260);
        splitter->setSizes({list, std::max(width - list, 1), 0});
    }
    // After the splits: a panel kept open comes back at its width even if the splits had it shut.
    btn_settings->setChecked(state.settings);
}

// Called on closing and again from the destructor, so the state is kept also when the window is
// destroyed without having been closed. An empty path switches this off.
void PreviewWindow::keep_state() const {
    if (state_file_.empty()) return;
    PreviewState state;
    state.geometry = geometry();
    state.splitter = splitter->saveState();
    state.rejected = btn_rejected->isChecked();
    state.mask = btn_mask->isChecked();
    state.settings = btn_settings->isChecked();
    for (std::size_t i = 0; i < 3; ++i) state.classes[i] = class_boxes[i]->isChecked();
    state.pick_size = pick_size->currentData().toInt();
    // A scale is kept only if a picture is shown and was zoomed or panned by hand. Otherwise 0 is
    // written, and the next session fits its first picture.
    state.zoom = view->result() != nullptr && view->result()->image && !view->fitted() ? view->scale() : 0.0;
    write_preview_state(state_file_, state);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    keep_state();
    QWidget::closeEvent(event);
}

// Input paths lead to a new listing, analysis values to a new analysis, and other fields to
// nothing.
void PreviewWindow::on_field_changed(const QString& key) {
    if (key == QLatin1String(SettingsModel::kInputFile) || key == QLatin1String(SettingsModel::kInputFolder)) {
        // start() on a running timer begins the wait again, so a path being typed is listed once,
        // after the last key.
        list_timer_->start();
    } else if (changes_analysis(key)) {
        on_fields_changed();
    }
}

// Reads all analysis fields afresh, whichever of them changed, and passes the outcome to the view,
// the legend and the status line. The constructor calls it too, when no picture is there to
// analyse.
void PreviewWindow::on_fields_changed() {
    const Result<AnalysisParams, FieldProblem> read = read_analysis_fields(fields_.fields());
    if (!read) {
        // No boxes of values the fields no longer hold: the note says what to fix instead.
        params_.reset();
        // last_good_params_ is left alone, so the mask, the legend colours and the pick distances
        // go on with the last values that could be read.
        stale_ = true;
        note_ = QString::fromStdString(problem_note(read.error()));
        view->clear_detections();
    } else {
        // A change that reads as the same values, such as another way to write a number, leaves
        // the notes in the list. After unreadable fields params_ is empty, so the notes go in any
        // case.
        if (!params_ || *params_ != read.value()) forget_counts();
        params_ = read.value();
        last_good_params_ = *params_;
        note_.clear();
        // The raised number makes on_result() drop answers still under way for the old values.
        // stale_ is not cleared here but by the answer, so after unreadable fields the legend
        // shows no counts until new ones have arrived.
        if (!shown_path_.empty()) worker_->analyse(++analysis_request_, *params_);
    }
    update_options();
    update_legend();
    show_status();
}

void PreviewWindow::request_list() {
    // A listing that was still waiting for the pause is covered by this one and need not run
    // again.
    list_timer_->stop();
    // The run's input, always: what is listed here is what a run would take.
    worker_->list(++list_request_, path_text(utf8(fields_.text(SettingsModel::kInputFile))),
                  path_text(utf8(fields_.text(SettingsModel::kInputFolder))), valid_exts_);
}

// Rebuilds the list while keeping the picture on screen if the new list still has it; only the row
// is selected again then, with no reload and no loss of zoom. Otherwise the first image is loaded,
// or a hint is shown when there is none.
void PreviewWindow::on_list(std::uint64_t request, std::vector<std::string> targets) {
    if (request != list_request_) return;  // a newer listing is on its way
    targets_ = std::move(targets);
    // Blocked because selecting a row would run on_item_chosen() and load the picture a second
    // time beside the explicit load() below.
    const QSignalBlocker blocker(image_list);
    image_list->clear();
    int shown_row = -1;
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        const std::string& path = targets_[i];
        auto* item = new QListWidgetItem(QString::fromStdString(final_component(path)), image_list);
        item->setToolTip(QString::fromStdString(path));
        if (path == shown_path_) shown_row = static_cast<int>(i);
    }
    // The items are new and carry bare names, so the known notes are put back. set_item_note()
    // assigns to the map being walked, but only to a key it already has, so nothing is inserted
    // and the loop stays valid.
    for (const auto& [path, note] : item_notes_) set_item_note(path, note);
    if (shown_row >= 0) {
        image_list->setCurrentRow(shown_row);
    } else if (!targets_.empty()) {
        image_list->setCurrentRow(0);
        load(targets_.front());
    } else {
        // With no shown path a later change of the fields starts no analysis.
        shown_path_.clear();
        result_.reset();
        view->show_message(
            QStringLiteral("対象の画像がありません。\nメインウィンドウで画像ファイルか入力フォルダを指定するか、"
                           "ここへ画像やフォルダーをドロップしてください。"));
        update_legend();
    }
    emit list_shown();
}

// Shows an image from outside the list's own selection. A path that is not listed is loaded all
// the same, with the selected row left as it was.
void PreviewWindow::show_image(const std::string& path) {
    const auto listed = std::find(targets_.begin(), targets_.end(), path);
    if (listed != targets_.end()) {
        const QSignalBlocker blocker(image_list);
        image_list->setCurrentRow(static_cast<int>(listed - targets_.begin()));
    }
    // A list still to come chooses it once it arrives (on_list keeps the image shown).
    if (path != shown_path_) load(path);
}

void PreviewWindow::on_item_chosen(int row) {
    // The row is -1 when the list has no current item.
    if (row < 0 || static_cast<std::size_t>(row) >= targets_.size()) return;
    // Choosing the picture already shown does nothing, so its zoom and its counts stay.
    if (targets_[static_cast<std::size_t>(row)] != shown_path_) load(targets_[static_cast<std::size_t>(row)]);
}

// Makes the path the shown one at once, before the worker answers, so that comparisons with
// shown_path_ in the meantime see the new choice.
void PreviewWindow::load(const std::string& path) {
    shown_path_ = path;
    // The picture shown so far goes now: only one is held at a time.
    result_.reset();
    view->show_message(QStringLiteral("読み込み中…"));
    // Loading and analysing draw from one counter, so the latest of either kind makes earlier
    // answers void. With unreadable fields the last good values are used, and on_result() then
    // hides the detections.
    worker_->load(++analysis_request_, path, params_ ? *params_ : last_good_params_);
    update_legend();
}

// Takes over the newest answer, for a load and for a new analysis alike. An answer that failed to
// load has no image and leads to a note in the list instead of counts.
void PreviewWindow::on_result(std::shared_ptr<const PreviewResult> result) {
    if (result->request != analysis_request_) return;  // the newest request's answer is still to come
    result_ = std::move(result);
    // The fields may have become unreadable while the worker was busy, so the state is judged now
    // and not as it was at the request.
    stale_ = !params_;
    view->set_result(result_);
    // After set_result(), which switches the detections on again.
    if (stale_) view->clear_detections();
    if (!result_->image) {
        set_item_note(result_->path, QStringLiteral("読み込めません"));
    } else if (params_) {
        set_item_note(result_->path, counts_text(result_->counts));
    }
    if (result_->image && params_) examples->judge(result_->path, result_->boxes);
    show_example_marks();
    update_legend();
    show_status();
    emit result_shown();
}

void PreviewWindow::forget_counts() {
    // Counts of other values would be taken for these values' counts; unreadable stays unreadable.
    for (auto it = item_notes_.begin(); it != item_notes_.end();) {
        // Recognised by its wording, which therefore has to stay the same as the note set in
        // on_result(). Changed in one place only, pictures that cannot be read would lose their
        // note here.
        if (it->second == QStringLiteral("読み込めません")) {
            ++it;
            continue;
        }
        for (std::size_t i = 0; i < targets_.size(); ++i) {
            if (targets_[i] != it->first) continue;
            if (QListWidgetItem* item = image_list->item(static_cast<int>(i)))
                item->setText(QString::fromStdString(final_component(it->first)));
        }
        // erase() returns the next entry, so the loop advances either here or by ++it above, not
        // both.
        it = item_notes_.erase(it);
    }
}

void PreviewWindow::set_item_note(const std::string& path, const QString& note) {
    item_notes_[path] = note;
    // Goes through the whole list, so a path listed twice gets the note on both rows. The note is
    // stored even if no row has the path, and on_list() applies it once one does.
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        if (targets_[i] != path) continue;
        QListWidgetItem* item = image_list->item(static_cast<int>(i));
        if (item != nullptr)
            item->setText(QString::fromStdString(final_component(path)) + QStringLiteral("\n  ") + note);
    }
}

void PreviewWindow::on_colour_picked(QColor colour, ColorClass target) {
    // The picked colour is written as text into the field, the same way a typed one would arrive,
    // so the main window shows it as well.
    const QString code = colour_code(Rgb{colour.red(), colour.green(), colour.blue()});
    // The field's change starts the new analysis.
    if (const SettingRow* row = colour_row_of(target)) fields_.set_text(row->key, code);
}

// Offers the classes for a box marked in the view. The box is in stored pixels and goes into the
// example unchanged; the position is the view's and is mapped through the view for that reason.
QMenu* PreviewWindow::open_example_menu(QRect box, QPoint view_pos) {
    if (!result_ || !result_->image) return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("example_menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const struct {
        QString label;
        ColorClass color;
    } choices[] = {{QStringLiteral("灰色の例"), ColorClass::Gray},
                   {QStringLiteral("赤色の例"), ColorClass::Red},
                   {QStringLiteral("桃色の例"), ColorClass::Pink},
                   {QStringLiteral("数えない範囲"), ColorClass::Unmatched}};
    for (const auto& choice : choices) {
        QAction* action = menu->addAction(choice.label);
        // The path is captured when the menu opens. If another picture is shown before the choice
        // is made, the example still belongs to the picture it was marked in.
        connect(action, &QAction::triggered, this, [this, box, color = choice.color, path = result_->path] {
            examples->add(LearningExample{path, color, box.left(), box.top(), box.right(), box.bottom()});
        });
    }
    menu->popup(view->mapToGlobal(view_pos));
    return menu;
}

void PreviewWindow::on_examples_changed() {
    // The boxes may serve as a verdict only when they come from readable fields; otherwise the
    // examples keep the judgement they had.
    if (result_ && result_->image && params_ && !stale_) examples->judge(result_->path, result_->boxes);
    show_example_marks();
    // Each change is written at once, so nothing has to be saved at the end. The path is empty
    // when none was given or when the kept file could not be read, and then nothing is written.
    if (!examples_file_.empty()) {
        const Status kept = write_examples_file(path_to_utf8(examples_file_), examples->examples());
        // A write that succeeds also clears the note of an earlier failure.
        examples_note_ = kept ? QString()
                              : QStringLiteral("例を保存できません: ") + QString::fromStdString(kept.error());
        show_status();
    }
}

void PreviewWindow::show_example_marks() {
    // Without an image an empty list is passed, which takes away the marks of the picture before.
    view->set_example_marks(result_ && result_->image ? examples->marks_of(result_->path) : std::vector<ExampleMark>{});
}

void PreviewWindow::learn() {
    // One run at a time: assigning to learner_ while it still holds a running thread would end the
    // program. on_learned() joins it before it clears the flag.
    if (learning_ || examples->examples().empty()) return;
    learning_ = true;
    examples->btn_learn->setEnabled(false);
    examples->btn_learn->setText(QStringLiteral("学習中…"));
    // What learning does not choose stays as the fields have it.
    const AnalysisParams base = params_ ? *params_ : last_good_params_;
    // The thread works on its own copies of the examples and the parameters, so the user can go on
    // editing both while it runs.
    learner_ = std::thread([this, base, list = examples->examples()] {
        Result<AnalysisParams> learned = learn_settings(list, base);
        // on_learned() touches widgets and fields, which belong to the window's thread, so the
        // result is posted to it and not handled on the learner's.
        bridge_.post([this, learned = std::move(learned)]() mutable { on_learned(std::move(learned)); });
    });
}

void PreviewWindow::on_learned(Result<AnalysisParams> learned) {
    // The thread has posted as its last act, so this join hardly waits. It leaves learner_ empty
    // for the next run.
    if (learner_.joinable()) learner_.join();
    learning_ = false;
    examples->btn_learn->setText(QStringLiteral("例から設定"));
    examples->btn_learn->setEnabled(true);
    if (!learned) {
        if (dialogs_) dialogs_->warning(this, QStringLiteral("例から設定"), QString::fromStdString(learned.error()));
    } else {
        // Into the fields, as if typed: the main window's fields follow, and the next analysis judges
        // the examples anew.
        FieldTexts values = fields_.fields();
        for (const SettingRow& row : setting_rows()) {
            // Starts from the current texts and replaces only the rows that feed the analysis, so
            // the input paths and the output folder remain as they are.
            if (!std::holds_alternative<std::monostate>(row.analysis))
                values[std::string(row.key)] = field_text(row, learned.value());
        }
        fields_.show(values, false);
    }
    emit learning_done();
}

// Writes a copy to a file of the user's choice. examples_file_ is not changed by it, so later
// edits go on being kept in the same place as before.
void PreviewWindow::save_examples() {
    if (!dialogs_) return;
    const QString start = examples_file_.empty() ? QStringLiteral("examples.json")
                                                 : QString::fromStdString(path_to_utf8(examples_file_));
    const std::optional<QString> file =
        dialogs_->save_file(this, QStringLiteral("例を保存"), start, {QStringLiteral("例ファイル (*.json)")});
    if (!file) return;
    const Status saved = write_examples_file(file->toStdString(), examples->examples());
    if (!saved) dialogs_->warning(this, QStringLiteral("例を保存"), QString::fromStdString(saved.error()));
}

void PreviewWindow::load_examples() {
    if (!dialogs_) return;
    const std::optional<QString> file =
        dialogs_->open_file(this, QStringLiteral("例を読み込む"), QString(), {QStringLiteral("例ファイル (*.json)")});
    if (!file) return;
    Result<std::vector<LearningExample>> read = read_examples_file(file->toStdString());
    // A file that cannot be read leaves the current examples untouched; one that can replaces them
    // all instead of adding to them.
    if (!read) {
        dialogs_->warning(this, QStringLiteral("例を読み込む"), QString::fromStdString(read.error()));
        return;
    }
    examples->set_examples(std::move(read.value()));
}

// Collects the overlay switches from the widgets and hands them to the view. Called on a toggle
// and after the fields were read, since the mask depends on both.
void PreviewWindow::update_options() {
    OverlayOptions options;
    for (std::size_t i = 0; i < 3; ++i)
        options.show_class[static_cast<std::size_t>(kClasses[i])] = class_boxes[i]->isChecked();
    options.show_rejected = btn_rejected->isChecked();
    view->set_options(options);
    // The parameters go along even with the mask off, as the pick menu takes its target colours
    // from them.
    view->set_mask(btn_mask->isChecked(), params_ ? *params_ : last_good_params_);
}

void PreviewWindow::update_legend() {
    const AnalysisParams& shown = params_ ? *params_ : last_good_params_;
    const Rgb targets[3] = {shown.t_gray, shown.t_red, shown.t_pink};
    // Counts need an image and a result that is not stale. Otherwise a dash is shown, so that a
    // true count of 0 can be told from one that is not known.
    const bool counted = !stale_ && result_ && result_->image;
    const std::int64_t counts[3] = {counted ? result_->counts.gray : 0, counted ? result_->counts.red : 0,
                                    counted ? result_->counts.pink : 0};
    for (std::size_t i = 0; i < 3; ++i) {
        class_boxes[i]->setIcon(swatch(targets[i], kClasses[i]));
        class_boxes[i]->setText(class_name(kClasses[i]) + QStringLiteral(" ") +
                                (counted ? QString::number(counts[i]) : QStringLiteral("–")));
        class_boxes[i]->setToolTip(colour_code(targets[i]));
    }
    total_label->setText(counted ? QStringLiteral("計 %1").arg(result_->counts.total) : QStringLiteral("計 –"));
}

// Puts the line together from its parts. A problem with the fields hides the picture's own
// details; the examples' note is added behind either, and the hover text goes in front.
void PreviewWindow::show_status() {
    QString text;
    if (!note_.isEmpty()) {
        text = note_;
    } else if (result_ && !result_->image) {
        text = QStringLiteral("読み込めません: ") + QString::fromStdString(result_->error);
    } else if (result_ && result_->image) {
        text = QStringLiteral("%1 × %2  計算 %3 ms")
                   .arg(result_->image->width)
                   .arg(result_->image->height)
                   .arg(QString::number(result_->analysis_ms, 'f', 0));
        // Shown turned, as viewers show it; the size and every position stay the stored picture's.
        if (result_->image->orientation != 1)
            text += QStringLiteral("  EXIF の向き %1 に従って回転表示").arg(result_->image->orientation);
    }
    if (!examples_note_.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("    ")) + examples_note_;
    // The text under the cursor comes first because the line is cut off at its end when the window
    // is narrow.
    if (!hover_.isEmpty()) text = hover_ + (text.isEmpty() ? QString() : QStringLiteral("    |  ") + text);
    status_line->setText(text);
}

void PreviewWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Accepting here is what lets the drop arrive; a drag that yields no usable path is refused
    // from the start.
    if (!dropped_input_path(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void PreviewWindow::dropEvent(QDropEvent* event) {
    const QString path = dropped_input_path(event->mimeData());
    if (path.isEmpty()) return;
    // Into the run's input, as a drop on the main window: the main window's fields follow, and the
    // preview lists what they now name.
    set_dropped_input(fields_, path);
    event->acceptProposedAction();
    // Lists at once instead of after the typing pause. The change of the fields may have started
    // the timer, and request_list() stops it, so the drop is listed only once.
    request_list();
}

}  // namespace sc
