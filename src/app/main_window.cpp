#include "app/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QThread>
#include <QUrl>

#include <iostream>

#include "app/window_fit.h"
#include "app/window_layout.h"
#include "app/window_run.h"
#include "batch/paths.h"
#include "platform/path_text.h"
#include "preview/preview_window.h"
#include "text/messages.h"
#include "text/text_rules.h"
#include "ui/dialogs.h"
#include "ui/dropped_input.h"
#include "ui/settings_model.h"
#include "ui/verbatim_spin_box.h"

namespace sc {

namespace {

QString qtext(const std::string& utf8) { return QString::fromStdString(utf8); }

std::string utf8(const QLineEdit* entry) { return entry->text().toStdString(); }

// The folder a picker starts in for a path field: the folder it names, or the folder of the file it
// names; empty when the field names neither. The field is read as the run reads it.
QString start_folder_of(const QLineEdit* field) {
    const QString path = qtext(path_text(utf8(field)));
    if (path.isEmpty()) return {};
    const QFileInfo info(path);
    if (info.isDir()) return info.absoluteFilePath();
    if (info.absoluteDir().exists()) return info.absolutePath();
    return {};
}

}  // namespace

TargetColorSquareCounterGUI::TargetColorSquareCounterGUI(AppConstants constants, std::shared_ptr<UiDialogs> dialogs,
                                                         BatchRun batch_run, QWidget* parent)
    : QWidget(parent),
      CONFIG_FILE(std::move(constants.CONFIG_FILE)),
      DEFAULTS(std::move(constants.DEFAULTS)),
      config_location_{CONFIG_FILE, std::move(constants.CONFIG_FIRST_READ), constants.CONFIG_PER_USER},
      preview_state_file_(std::move(constants.PREVIEW_STATE_FILE)),
      dialogs_(std::move(dialogs)),
      batch_run_(std::move(batch_run)),
      bridge_(this),
      fields_(new SettingsModel(this)),
      root(this),
      valid_exts(default_valid_exts()) {
    setWindowTitle(QStringLiteral("カラー指定 四角形画像解析ツール"));
    setMinimumSize(window_layout::kMinimumWidth, window_layout::kMinimumHeight);
    config = _load_config();
    _build_ui();
    setAcceptDrops(true);
    // The text fields and the log take dropped text themselves; files and folders go to the window.
    for (QLineEdit* entry : findChildren<QLineEdit*>()) entry->installEventFilter(this);
    txt->installEventFilter(this);
    txt->viewport()->installEventFilter(this);

    // Fonts taller than the ones the sizes were set for must not squeeze the controls.
    setMinimumSize(minimumSize().expandedTo(layout()->minimumSize()));
    // On a small screen, or one scaled up, the wanted size may not fit: the window then opens smaller.
    if (const QScreen* opens_on = screen()) {
        setGeometry(fitted_window_geometry(QSize(window_layout::kInitialWidth, window_layout::kInitialHeight),
                                           minimumSize(), opens_on->availableGeometry()));
    } else {
        resize(window_layout::kInitialWidth, window_layout::kInitialHeight);
    }
    // The title bar's close button reaches on_exit through closeEvent.
}

TargetColorSquareCounterGUI::~TargetColorSquareCounterGUI() {
    // First, while every member the run's thread uses still exists: the run is stopped and joined.
    // Once joined, nothing posts to the window any more, and the calls still queued go with it.
    run_.reset();
}

Settings TargetColorSquareCounterGUI::_load_config() {
    LoadedSettings loaded = load_settings(config_location_, DEFAULTS);
    config_unusable_ = loaded.unusable;
    config_unusable_reason_ = std::move(loaded.reason);
    return std::move(loaded.values);
}

Status TargetColorSquareCounterGUI::_save_config() {
    Status saved = store_fields(config, fields_->fields());
    if (saved && config_unusable_) {
        // The user may still want what the unreadable file held: it is kept, not overwritten.
        const Result<std::filesystem::path> moved = move_settings_aside(CONFIG_FILE);
        if (moved) {
            config_unusable_ = false;
            if (!moved.value().empty()) {
                std::cout << messages::settings_moved_aside(path_to_utf8(moved.value().filename()),
                                                            path_to_utf8(moved.value()), config_unusable_reason_)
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

void TargetColorSquareCounterGUI::choose_file() {
    const QStringList filters{QStringLiteral("画像 (*.jpg *.jpeg *.png *.tif *.tiff *.bmp)"),
                              QStringLiteral("全ファイル (*.*)")};
    QString start = start_folder_of(ent_file);
    if (start.isEmpty()) start = start_folder_of(ent_dir);
    const std::optional<QString> path = dialogs_->open_file(this, QStringLiteral("画像ファイルを選択"), start, filters);
    if (path) set_input_file(*path);
}

void TargetColorSquareCounterGUI::choose_dir() {
    QString start = start_folder_of(ent_dir);
    if (start.isEmpty()) start = start_folder_of(ent_file);
    const std::optional<QString> path = dialogs_->choose_folder(this, QStringLiteral("入力フォルダを選択"), start);
    if (path) set_input_folder(*path);
}

void TargetColorSquareCounterGUI::choose_output_dir() {
    const std::optional<QString> path =
        dialogs_->choose_folder(this, QStringLiteral("出力フォルダーを選択"), start_folder_of(ent_out_dir));
    if (!path) return;
    ent_out_dir->setText(*path);
}

void TargetColorSquareCounterGUI::set_input_file(const QString& path) {
    ent_file->setText(path);
    ent_dir->clear();
}

void TargetColorSquareCounterGUI::set_input_folder(const QString& path) {
    ent_dir->setText(path);
    ent_file->clear();
}

bool TargetColorSquareCounterGUI::take_drop(const QMimeData* mime) {
    const QString path = dropped_input_path(mime);
    if (path.isEmpty()) return false;
    if (QFileInfo(path).isDir())
        set_input_folder(path);
    else
        set_input_file(path);
    return true;
}

void TargetColorSquareCounterGUI::dragEnterEvent(QDragEnterEvent* event) {
    if (dropped_input_path(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void TargetColorSquareCounterGUI::dropEvent(QDropEvent* event) {
    if (take_drop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool TargetColorSquareCounterGUI::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
        return QWidget::eventFilter(watched, event);
    }
    auto* drop = static_cast<QDropEvent*>(event);  // QDragEnterEvent and QDragMoveEvent derive from it
    // URLs are the window's business; dragged text is left to the field.
    if (!drop->mimeData()->hasUrls()) return QWidget::eventFilter(watched, event);
    const bool taken = type == QEvent::Drop ? take_drop(drop->mimeData())
                                            : !dropped_input_path(drop->mimeData()).isEmpty();
    if (taken)
        drop->acceptProposedAction();
    else
        drop->ignore();
    return true;
}

void TargetColorSquareCounterGUI::on_toggle_reset_defaults() {
    if (!var_reset_defaults.get()) return;
    // The output folder is the user's choice, not a detection value: it keeps its text.
    fields_->show(fields_of(DEFAULTS), /*with_folders=*/false);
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
    // The view follows the new lines only while the user has it at the end: someone who scrolled up
    // to read an earlier line keeps it in view.
    QScrollBar* bar = txt->verticalScrollBar();
    const bool at_end = bar->value() == bar->maximum();
    // A cursor of its own, so that the user's cursor and selection in the panel stay where they are.
    QTextCursor cursor(txt->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(qtext(msg) + QLatin1Char('\n'));
    if (at_end) bar->setValue(bar->maximum());
}

void TargetColorSquareCounterGUI::on_exit() {
    // Already leaving, waiting for the stopped run to end.
    if (exit_accepted_) return;
    // Both questions start on No: Enter pressed by habit must not end a run or lose the settings.
    if (is_processing_ &&
        !dialogs_->ask_yes_no(this, QStringLiteral("確認"),
                              QStringLiteral("解析処理が実行中です。終了してもよろしいですか？\n\n"
                                             "終了すると、処理済みの画像の結果を保存して解析を中止します。"),
                              DefaultAnswer::No)) {
        return;
    }
    if (const Status saved = _save_config(); !saved) {
        const QString text = QStringLiteral("設定を保存できませんでした:\n") + qtext(saved.error()) +
                             QStringLiteral("\n\n保存せずに終了しますか？");
        if (!dialogs_->ask_yes_no(this, QStringLiteral("設定保存エラー"), text, DefaultAnswer::No)) return;
    }
    exit_accepted_ = true;
    // Leaving keeps what is done: the run stops as the stop button stops it, writes the table of the
    // images done, and its end closes the window (carry_out_run) instead of showing its box.
    if (run_) {
        stop_run();
        return;
    }
    // Closing the last window ends the event loop and the program.
    close();
}

void TargetColorSquareCounterGUI::closeEvent(QCloseEvent* event) {
    // The close request of the title bar takes the exit button's road; close() within it is a no-op.
    if (!exit_accepted_) on_exit();
    // With a run under way the window stays until the stopped run's end arrives.
    const bool closing = exit_accepted_ && !run_;
    event->setAccepted(closing);
    if (closing && preview_) preview_->close();
    if (closing && run_preview_) run_preview_->close();
}

void TargetColorSquareCounterGUI::open_preview() {
    if (!preview_) {
        // The preview sees the fields only through the settings object, never the widgets.
        // Examples marked in the preview are kept beside the settings file. It opens beside this
        // window where the screen has room.
        auto* window = new PreviewWindow(*fields_, valid_exts, this, dialogs_,
                                         config_location_.file.parent_path() / "examples.json", preview_state_file_);
        window->setAttribute(Qt::WA_DeleteOnClose);
        preview_ = window;
    }
    preview_->show();
    preview_->raise();
    preview_->activateWindow();
}

void TargetColorSquareCounterGUI::open_run_preview(const QString& path) {
    // Each time the run's own values: whatever was picked or learned in this preview since goes.
    if (run_fields_ == nullptr) run_fields_ = new SettingsModel(this);
    run_fields_->show(run_texts_.fields, /*with_folders=*/true);
    run_fields_->set_text(SettingsModel::kInputFile, qtext(run_texts_.file));
    run_fields_->set_text(SettingsModel::kInputFolder, qtext(run_texts_.folder));
    if (!run_preview_) {
        // The examples file stays with the preview of the fields: two windows writing it would
        // overwrite each other's marks.
        auto* window = new PreviewWindow(*run_fields_, valid_exts, this, dialogs_);
        window->setObjectName(QStringLiteral("run_preview"));
        window->setWindowTitle(QStringLiteral("プレビュー（解析時の設定）"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        run_preview_ = window;
    }
    static_cast<PreviewWindow*>(run_preview_.data())->show_image(path.toStdString());
    run_preview_->show();
    run_preview_->raise();
    run_preview_->activateWindow();
}

bool TargetColorSquareCounterGUI::run_in_flight() const { return is_processing_ || run_ != nullptr; }

}  // namespace sc
