#include "app/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QThread>

#include <iostream>

#include "app/dialogs.h"
#include "app/verbatim_spin_box.h"
#include "app/window_layout.h"
#include "app/window_run.h"
#include "batch/paths.h"
#include "platform/path_text.h"
#include "text/messages.h"

namespace sc {

namespace {

QString qtext(const std::string& utf8) { return QString::fromStdString(utf8); }

std::string utf8(const QLineEdit* entry) { return entry->text().toStdString(); }
std::string utf8(const VerbatimSpinBox* spin) { return spin->text().toStdString(); }

}  // namespace

TargetColorSquareCounterGUI::TargetColorSquareCounterGUI(AppConstants constants, std::shared_ptr<UiDialogs> dialogs,
                                                         BatchRun batch_run, QWidget* parent)
    : QWidget(parent),
      CONFIG_FILE(std::move(constants.CONFIG_FILE)),
      DEFAULTS(std::move(constants.DEFAULTS)),
      config_location_{CONFIG_FILE, std::move(constants.CONFIG_FIRST_READ), constants.CONFIG_PER_USER},
      dialogs_(std::move(dialogs)),
      batch_run_(std::move(batch_run)),
      bridge_(this),
      root(this),
      valid_exts(default_valid_exts()) {
    setWindowTitle(QStringLiteral("カラー指定 四角形画像解析ツール"));
    resize(window_layout::kInitialWidth, window_layout::kInitialHeight);
    setMinimumSize(window_layout::kMinimumWidth, window_layout::kMinimumHeight);
    config = _load_config();
    _build_ui();
    // The title bar's close button reaches on_exit through closeEvent.
}

TargetColorSquareCounterGUI::~TargetColorSquareCounterGUI() {
    // First, while every member the run's thread uses still exists. Once joined, nothing posts to
    // the window any more, and the calls still queued go with it.
    run_.reset();
}

Settings TargetColorSquareCounterGUI::_load_config() {
    LoadedSettings loaded = load_settings(config_location_, DEFAULTS);
    config_unusable_ = loaded.unusable;
    return std::move(loaded.values);
}

Status TargetColorSquareCounterGUI::_save_config() {
    const SettingsFields fields{utf8(spin_min),    utf8(spin_tol),     utf8(spin_extent), var_hollow.get(),
                                utf8(ent_out_dir), utf8(ent_hex_gray), utf8(ent_hex_red), utf8(ent_hex_pink)};
    Status saved = store_fields(config, fields);
    if (saved && config_unusable_) {
        // The user may still want what the unreadable file held: it is kept, not overwritten.
        const Result<std::filesystem::path> moved = move_settings_aside(CONFIG_FILE);
        if (moved) {
            config_unusable_ = false;
            if (!moved.value().empty()) {
                std::cout << messages::settings_moved_aside(path_to_utf8(moved.value().filename()),
                                                            path_to_utf8(moved.value()))
                          << std::endl;
            }
        } else {
            saved = fail(moved.error());
        }
    }
    if (saved) saved = save_settings(config_location_, config);
    if (!saved) std::cout << "設定保存失敗: " << saved.error() << std::endl;
    return saved;
}

void TargetColorSquareCounterGUI::show_settings(const Settings& values) {
    spin_min->setText(qtext(field_text(values["min_area"])));
    spin_tol->setText(qtext(field_text(values["color_tol"])));
    spin_extent->setText(qtext(field_text(values["min_extent"])));
    var_hollow.set(field_checked(values["detect_hollow"]));
    ent_hex_gray->setText(qtext(field_text(values["hex_gray"])));
    ent_hex_red->setText(qtext(field_text(values["hex_red"])));
    ent_hex_pink->setText(qtext(field_text(values["hex_pink"])));
}

void TargetColorSquareCounterGUI::choose_file() {
    const QStringList filters{QStringLiteral("画像 (*.jpg *.jpeg *.png *.tif *.tiff *.bmp)"),
                              QStringLiteral("全ファイル (*.*)")};
    const std::optional<QString> path = dialogs_->open_file(this, QStringLiteral("画像ファイルを選択"), filters);
    if (!path) return;
    ent_file->setText(*path);
    ent_dir->clear();
}

void TargetColorSquareCounterGUI::choose_dir() {
    const std::optional<QString> path = dialogs_->choose_folder(this, QStringLiteral("入力フォルダを選択"));
    if (!path) return;
    ent_dir->setText(*path);
    ent_file->clear();
}

void TargetColorSquareCounterGUI::choose_output_dir() {
    const std::optional<QString> path = dialogs_->choose_folder(this, QStringLiteral("出力フォルダーを選択"));
    if (!path) return;
    ent_out_dir->setText(*path);
}

void TargetColorSquareCounterGUI::on_toggle_reset_defaults() {
    if (!var_reset_defaults.get()) return;
    // The output folder is the user's choice, not a detection value: it keeps its text.
    show_settings(DEFAULTS);
}

void TargetColorSquareCounterGUI::log(const std::string& msg) {
    if (QThread::currentThread() == thread()) {
        append_to_log(msg);
        return;
    }
    bridge_.post([this, msg] { append_to_log(msg); });
}

void TargetColorSquareCounterGUI::post_to_ui(std::function<void()> call) { bridge_.post(std::move(call)); }

void TargetColorSquareCounterGUI::append_to_log(const std::string& msg) {
    // A cursor of its own, so that the user's cursor and selection in the panel stay where they are.
    QTextCursor cursor(txt->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(qtext(msg) + QLatin1Char('\n'));
    QScrollBar* bar = txt->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TargetColorSquareCounterGUI::on_exit() {
    // Both questions start on No: Enter pressed by habit must not end a run or lose the settings.
    if (is_processing &&
        !dialogs_->ask_yes_no(this, QStringLiteral("確認"),
                              QStringLiteral("解析処理が実行中です。終了してもよろしいですか？"), DefaultAnswer::No)) {
        return;
    }
    if (const Status saved = _save_config(); !saved) {
        const QString text = QStringLiteral("設定を保存できませんでした:\n") + qtext(saved.error()) +
                             QStringLiteral("\n\n保存せずに終了しますか？");
        if (!dialogs_->ask_yes_no(this, QStringLiteral("設定保存エラー"), text, DefaultAnswer::No)) return;
    }
    exit_accepted_ = true;
    // Leaving abandons the run: no further image starts and its end (table, box) reaches no one.
    if (run_) run_->abandon();
    // Closing the last window ends the event loop; the program entry then waits for the run and ends.
    close();
}

void TargetColorSquareCounterGUI::closeEvent(QCloseEvent* event) {
    // The close request of the title bar takes the exit button's road; close() within it is a no-op.
    if (!exit_accepted_) on_exit();
    event->setAccepted(exit_accepted_);
    if (exit_accepted_ && preview_) preview_->close();
}

bool TargetColorSquareCounterGUI::run_in_flight() const { return is_processing || run_ != nullptr; }

}  // namespace sc
