// The window's controls and their layout: five sections stacked from top to bottom.

#include <algorithm>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/results_panel.h"
#include "app/window_layout.h"
#include "ui/settings_model.h"
#include "ui/verbatim_spin_box.h"

namespace sc {

using namespace window_layout;

namespace {

// The log panel, kLogLines text lines high at its natural size and kLogMinimumLines at the least.
class LogTextArea : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    QSize sizeHint() const override { return QSize(QPlainTextEdit::sizeHint().width(), height_of(kLogLines)); }
    QSize minimumSizeHint() const override {
        return QSize(QPlainTextEdit::minimumSizeHint().width(), height_of(kLogMinimumLines));
    }

private:
    int height_of(int lines) const {
        const int margins = 2 * frameWidth() + static_cast<int>(2 * document()->documentMargin());
        return lines * fontMetrics().lineSpacing() + margins;
    }
};

// A push button with extra height above and below its label.
class PaddedButton : public QPushButton {
public:
    PaddedButton(const QString& text, int extra_each_side, QWidget* parent)
        : QPushButton(text, parent), extra_(extra_each_side) {}
    QSize sizeHint() const override { return QPushButton::sizeHint() + QSize(0, 2 * extra_); }
    QSize minimumSizeHint() const override { return QPushButton::minimumSizeHint() + QSize(0, 2 * extra_); }

private:
    int extra_;
};

// Fixes an entry's width to `chars` characters of the digit zero.
void set_width_in_chars(QLineEdit* entry, int chars) {
    const QFontMetrics metrics(entry->font());
    // QLineEdit's own hint is 17 'x' wide plus frame and margins; keep those, swap the text width.
    const int chrome = entry->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    entry->setFixedWidth(chrome + metrics.horizontalAdvance(QString(chars, QLatin1Char('0'))));
}

QHBoxLayout* padded_row(int left_right, int above_below) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(left_right, above_below, left_right, above_below);
    row->setSpacing(0);
    return row;
}

QVBoxLayout* stacked_rows(QWidget* owner) {
    auto* rows = new QVBoxLayout(owner);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    return rows;
}

// label, entry stretching with kLabelGap on each side, and a "参照..." button.
QLineEdit* add_path_row(QWidget* parent, QHBoxLayout* row, const QString& label, QPushButton** browse) {
    row->addWidget(new QLabel(label, parent));
    row->addSpacing(kLabelGap);
    auto* entry = new QLineEdit(parent);
    row->addWidget(entry, 1);
    row->addSpacing(kLabelGap);
    *browse = new QPushButton(QStringLiteral("参照..."), parent);
    row->addWidget(*browse);
    return entry;
}

}  // namespace

void TargetColorSquareCounterGUI::_build_ui() {
    auto* sections = new QVBoxLayout(this);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(0);
    const auto add_section = [sections](QWidget* section, int left_right, int above, int below, int stretch) {
        auto* frame = new QVBoxLayout;
        frame->setContentsMargins(left_right, above, left_right, below);
        frame->addWidget(section);
        sections->addLayout(frame, stretch);
    };

    // 1. Input.
    auto* input_group = new QGroupBox(QStringLiteral("1. 解析対象の指定"), this);
    auto* input_rows = stacked_rows(input_group);
    QPushButton* browse = nullptr;
    auto* file_row = padded_row(kRowLeftRight, kRowAboveBelow);
    ent_file = add_path_row(input_group, file_row, QStringLiteral("単一画像ファイル:"), &browse);
    ent_file->setObjectName(QStringLiteral("ent_file"));
    connect(browse, &QPushButton::clicked, this, &TargetColorSquareCounterGUI::choose_file);
    input_rows->addLayout(file_row);
    auto* dir_row = padded_row(kRowLeftRight, kRowAboveBelow);
    ent_dir = add_path_row(input_group, dir_row, QStringLiteral("または入力フォルダ:"), &browse);
    ent_dir->setObjectName(QStringLiteral("ent_dir"));
    connect(browse, &QPushButton::clicked, this, &TargetColorSquareCounterGUI::choose_dir);
    input_rows->addLayout(dir_row);
    add_section(input_group, kSectionLeftRight, kSectionAbove, kSectionBelow, 0);

    // 2. Detection values, colours and output folder.
    auto* params_group = new QGroupBox(QStringLiteral("2. 検出感度・対象カラー・出力先"), this);
    build_setting_fields(params_group, stacked_rows(params_group));
    add_section(params_group, kSectionLeftRight, kSectionAbove, kSectionBelow, 0);

    // 3. Run button, stop button and progress bar; the run button and the bar share the row's width.
    auto* run_section = new QWidget(this);
    auto* run_row = padded_row(0, 0);
    run_section->setLayout(run_row);
    btn_run = new PaddedButton(QStringLiteral("解析を実行して画像・CSVを出力"), kRunButtonPadding, run_section);
    btn_run->setObjectName(QStringLiteral("btn_run"));
    connect(btn_run, &QPushButton::clicked, this, &TargetColorSquareCounterGUI::start);
    // As tall as the run button, so that the row keeps its height; usable only while a run is under way.
    btn_stop = new PaddedButton(QStringLiteral("中止"), kRunButtonPadding, run_section);
    btn_stop->setObjectName(QStringLiteral("btn_stop"));
    btn_stop->setEnabled(false);
    connect(btn_stop, &QPushButton::clicked, this, &TargetColorSquareCounterGUI::stop_run);
    pbar = new QProgressBar(run_section);
    pbar->setObjectName(QStringLiteral("pbar"));
    pbar->setRange(0, 100);
    pbar->setValue(0);
    // "3 / 10": images done of the run's images; shown from the first run on.
    pbar->setFormat(QStringLiteral("%v / %m"));
    pbar->setAlignment(Qt::AlignCenter);
    pbar->setTextVisible(false);
    run_row->addWidget(btn_run, 1);
    run_row->addSpacing(kRunRowGap);
    run_row->addWidget(btn_stop);
    run_row->addSpacing(kRunRowGap);
    run_row->addWidget(pbar, 1);
    add_section(run_section, kSectionLeftRight, kSectionAbove, kSectionBelow, 0);

    // 4. Log panel: takes all extra height. The log and the list of the last run's images are tabs
    // of it, so that the window keeps its size.
    auto* log_group = new QGroupBox(QStringLiteral("実行ログ"), this);
    auto* log_layout = new QVBoxLayout(log_group);
    log_layout->setContentsMargins(kLogMargin, kLogMargin, kLogMargin, kLogMargin);
    log_tabs = new QTabWidget(log_group);
    log_tabs->setObjectName(QStringLiteral("log_tabs"));
    log_tabs->setDocumentMode(true);
    txt = new LogTextArea(log_tabs);
    txt->setObjectName(QStringLiteral("txt"));
    txt->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txt->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    txt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txt->setUndoRedoEnabled(false);  // a long run's log would otherwise also fill an undo history
    log_tabs->addTab(txt, QStringLiteral("ログ"));
    results = new ResultsPanel(log_tabs);
    connect(results, &ResultsPanel::image_chosen, this, &TargetColorSquareCounterGUI::open_run_preview);
    log_tabs->addTab(results, QStringLiteral("結果"));
    log_layout->addWidget(log_tabs);
    add_section(log_group, kSectionLeftRight, kSectionAbove, kSectionBelow, 1);

    // 5. Preview button at the left, exit button at the right.
    auto* exit_section = new QWidget(this);
    auto* exit_row = padded_row(0, 0);
    exit_section->setLayout(exit_row);
    btn_exit = new PaddedButton(QStringLiteral("設定を保存してプログラムを終了"), kExitButtonPadding, exit_section);
    btn_exit->setObjectName(QStringLiteral("btn_exit"));
    connect(btn_exit, &QPushButton::clicked, this, &TargetColorSquareCounterGUI::on_exit);
    btn_preview = new PaddedButton(QStringLiteral("プレビュー..."), kExitButtonPadding, exit_section);
    btn_preview->setObjectName(QStringLiteral("btn_preview"));
    connect(btn_preview, &QPushButton::clicked, this, &TargetColorSquareCounterGUI::open_preview);
    exit_row->addWidget(btn_preview);
    exit_row->addStretch(1);
    exit_row->addWidget(btn_exit);
    add_section(exit_section, kSectionLeftRight, kExitSectionAbove, kExitSectionBelow, 0);

    fields_->bind(ent_file, SettingsModel::kInputFile);
    fields_->bind(ent_dir, SettingsModel::kInputFolder);
    fields_->show(fields_of(config), /*with_folders=*/true);
}

// One line per kind of setting, the fields in the rows' order: the numbers with the reset option after
// them, the colour codes, each switch on a line of its own, and each folder with its "参照..." button.
void TargetColorSquareCounterGUI::build_setting_fields(QWidget* group, QVBoxLayout* rows) {
    const auto qtext = [](std::string_view text) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    };
    const auto name_of = [&](QWidget* field, const SettingRow& row) {
        field->setObjectName(qtext(row.widget));
        return field;
    };

    auto* numbers_row = padded_row(kRowLeftRight, kRowAboveBelow);
    for (const SettingRow& row : setting_rows()) {
        if ((row.kind != SettingKind::Integer && row.kind != SettingKind::Real) || row.advanced) continue;
        const auto kind = row.kind == SettingKind::Integer ? VerbatimSpinBox::Kind::Integer
                                                           : VerbatimSpinBox::Kind::Real;
        auto* spin =
            new VerbatimSpinBox(kind, row.spin.minimum, row.spin.maximum, row.spin.step, row.width_chars, group);
        name_of(spin, row);
        numbers_row->addWidget(new QLabel(qtext(row.label), group));
        numbers_row->addSpacing(kLabelGap);
        numbers_row->addWidget(spin);
        numbers_row->addSpacing(kFieldGap);
        fields_->bind(spin, row.key);
    }
    chk_reset = new QCheckBox(QStringLiteral("設定値を標準に戻す"), group);
    chk_reset->setObjectName(QStringLiteral("chk_reset"));
    var_reset_defaults.bind(chk_reset);
    var_reset_defaults.set(false);
    connect(chk_reset, &QCheckBox::clicked, this, &TargetColorSquareCounterGUI::on_toggle_reset_defaults);
    numbers_row->addSpacing(kLabelGap);
    numbers_row->addWidget(chk_reset);
    numbers_row->addSpacing(kLabelGap);
    numbers_row->addStretch(1);
    rows->addLayout(numbers_row);

    auto* colours_row = padded_row(kRowLeftRight, kRowAboveBelow);
    for (const SettingRow& row : setting_rows()) {
        if (row.kind != SettingKind::Colour || row.advanced) continue;
        colours_row->addWidget(new QLabel(qtext(row.label), group));
        colours_row->addSpacing(kColourLabelGap);
        auto* entry = new QLineEdit(group);
        name_of(entry, row);
        set_width_in_chars(entry, row.width_chars);
        colours_row->addWidget(entry);
        colours_row->addSpacing(kFieldGap);
        fields_->bind(entry, row.key);
    }
    colours_row->addStretch(1);
    rows->addLayout(colours_row);

    for (const SettingRow& row : setting_rows()) {
        if (row.kind != SettingKind::Switch) continue;
        auto* switch_row = padded_row(kRowLeftRight, kRowAboveBelow);
        auto* box = new QCheckBox(qtext(row.label), group);
        name_of(box, row);
        switch_row->addWidget(box);
        switch_row->addStretch(1);
        rows->addLayout(switch_row);
        fields_->bind(box, row.key);
    }

    build_advanced_fields(group, rows);

    for (const SettingRow& row : setting_rows()) {
        if (row.kind != SettingKind::Folder) continue;
        auto* folder_row = padded_row(kRowLeftRight, kOutputRowAboveBelow);
        QPushButton* browse = nullptr;
        QLineEdit* entry = add_path_row(group, folder_row, qtext(row.label), &browse);
        name_of(entry, row);
        // The output folder is the only folder setting; its picker is choose_output_dir.
        connect(browse, &QPushButton::clicked, this, &TargetColorSquareCounterGUI::choose_output_dir);
        rows->addLayout(folder_row);
        fields_->bind(entry, row.key);
    }

    spin_min = findChild<VerbatimSpinBox*>(QStringLiteral("spin_min"));
    spin_tol = findChild<VerbatimSpinBox*>(QStringLiteral("spin_tol"));
    spin_extent = findChild<VerbatimSpinBox*>(QStringLiteral("spin_extent"));
    ent_hex_gray = findChild<QLineEdit*>(QStringLiteral("ent_hex_gray"));
    ent_hex_red = findChild<QLineEdit*>(QStringLiteral("ent_hex_red"));
    ent_hex_pink = findChild<QLineEdit*>(QStringLiteral("ent_hex_pink"));
    chk_hollow = findChild<QCheckBox*>(QStringLiteral("chk_hollow"));
    var_hollow.bind(chk_hollow);
    ent_out_dir = findChild<QLineEdit*>(QStringLiteral("ent_out_dir"));
}

// The "詳細設定" section: a button with an arrow that shows and hides the fields of the advanced rows,
// closed at the start, so that the window keeps its size for the user who never needs them. The
// fields stand kAdvancedPairs label-field pairs to a line, in the rows' order.
void TargetColorSquareCounterGUI::build_advanced_fields(QWidget* group, QVBoxLayout* rows) {
    constexpr int kAdvancedPairs = 3;
    const auto qtext = [](std::string_view text) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    };

    auto* toggle_row = padded_row(kRowLeftRight, kRowAboveBelow);
    btn_advanced = new QToolButton(group);
    btn_advanced->setObjectName(QStringLiteral("btn_advanced"));
    btn_advanced->setText(QStringLiteral("詳細設定"));
    btn_advanced->setToolTip(
        QStringLiteral("色ごとの許容誤差、紙の色、大きさの上限などの追加の検出設定を表示します。"));
    btn_advanced->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btn_advanced->setArrowType(Qt::RightArrow);
    btn_advanced->setCheckable(true);
    btn_advanced->setAutoRaise(true);
    toggle_row->addWidget(btn_advanced);
    toggle_row->addStretch(1);
    rows->addLayout(toggle_row);

    advanced_fields = new QWidget(group);
    advanced_fields->setObjectName(QStringLiteral("advanced_fields"));
    auto* grid = new QGridLayout(advanced_fields);
    grid->setContentsMargins(kRowLeftRight, 0, kRowLeftRight, kRowAboveBelow);
    grid->setHorizontalSpacing(kLabelGap);
    int at = 0;
    for (const SettingRow& row : setting_rows()) {
        if (!row.advanced) continue;
        auto* label = new QLabel(qtext(row.label), advanced_fields);
        QWidget* field = nullptr;
        if (row.kind == SettingKind::Integer || row.kind == SettingKind::Real) {
            const auto kind = row.kind == SettingKind::Integer ? VerbatimSpinBox::Kind::Integer
                                                               : VerbatimSpinBox::Kind::Real;
            auto* spin = new VerbatimSpinBox(kind, row.spin.minimum, row.spin.maximum, row.spin.step, row.width_chars,
                                             advanced_fields);
            spin->setObjectName(qtext(row.widget));
            fields_->bind(spin, row.key);
            field = spin;
        } else {
            // An optional number or colour: a plain entry, which may be left empty.
            auto* entry = new QLineEdit(advanced_fields);
            entry->setObjectName(qtext(row.widget));
            set_width_in_chars(entry, row.width_chars);
            entry->setPlaceholderText(row.kind == SettingKind::OptionalReal ? QStringLiteral("共通")
                                                                            : QStringLiteral("なし"));
            fields_->bind(entry, row.key);
            field = entry;
        }
        const QString tip = qtext(row.tooltip);
        label->setToolTip(tip);
        field->setToolTip(tip);
        label->setBuddy(field);
        const int line = at / kAdvancedPairs;
        const int column = 3 * (at % kAdvancedPairs);
        grid->addWidget(label, line, column);
        grid->addWidget(field, line, column + 1, Qt::AlignLeft);
        grid->setColumnMinimumWidth(column + 2, kFieldGap);
        ++at;
    }
    grid->setColumnStretch(3 * kAdvancedPairs, 1);
    advanced_fields->setVisible(false);
    rows->addWidget(advanced_fields);

    connect(btn_advanced, &QToolButton::toggled, this, [this](bool open) {
        btn_advanced->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        advanced_fields->setVisible(open);
        // Opened, the section may need more room than the window has: the window grows rather than
        // squeezing the fields.
        if (open && layout() != nullptr) {
            const QSize needed = layout()->minimumSize();
            if (needed.width() > width() || needed.height() > height()) {
                resize(std::max(width(), needed.width()), std::max(height(), needed.height()));
            }
        }
    });
}

}  // namespace sc
