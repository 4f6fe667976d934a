#pragma once
// The program's only window: the controls, the settings record, the run state, the pickers, the
// reset option, the log panel, the hand-off from the run's thread, the run control and closing.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_constants.h"
#include "app/check_state.h"
#include "app/image_results.h"
#include "batch/run.h"
#include "batch/run_request.h"
#include "pixels/types.h"
#include "settings/settings.h"
#include "ui/bridge_to_ui.h"

class QCheckBox;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QLineEdit;
class QMimeData;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace sc {

class ResultsPanel;
class SettingsModel;
class UiDialogs;
class VerbatimSpinBox;
class WindowRun;

// Carries out one whole run; run_batch in the program, a wrapper around it in tests that need to
// hold a run open.
using BatchRun = std::function<RunOutcome(const RunParams&, RunReporter&)>;

class TargetColorSquareCounterGUI : public QWidget {
    Q_OBJECT

public:
    // `constants` gives CONFIG_FILE and DEFAULTS; `dialogs` opens every dialog and message box.
    TargetColorSquareCounterGUI(AppConstants constants, std::shared_ptr<UiDialogs> dialogs,
                                BatchRun batch_run = run_batch, QWidget* parent = nullptr);
    // Stops a run still under way and waits for it: it ends as a stopped run does, with the table of
    // the images done, and its closing box goes nowhere.
    ~TargetColorSquareCounterGUI() override;

    const std::filesystem::path CONFIG_FILE;
    const Settings DEFAULTS;

private:
    const SettingsLocation config_location_;
    const std::filesystem::path preview_state_file_;  // AppConstants::PREVIEW_STATE_FILE
    // CONFIG_FILE could not be read or parsed at start-up: the first save moves it aside.
    bool config_unusable_ = false;
    std::string config_unusable_reason_;  // why, in the user's words
    std::shared_ptr<UiDialogs> dialogs_;
    BatchRun batch_run_;
    UiBridge bridge_;
    // The run under way, from the run button until the UI thread has taken in its end.
    std::unique_ptr<WindowRun> run_;
    // The user chose to leave; with a run under way the window closes once the stopped run has ended.
    bool exit_accepted_ = false;
    QPointer<QWidget> preview_;  // the open preview window; gone when closed
    // The fields' texts; the fields below and the preview bind to it.
    SettingsModel* fields_ = nullptr;
    // What the last run was started with, for showing its images as it saw them: its texts, and the
    // model that the preview of its results binds to (not the fields, which the user may have
    // changed since).
    RunRequestTexts run_texts_;
    SettingsModel* run_fields_ = nullptr;
    QPointer<QWidget> run_preview_;

public:
    QWidget* const root;  // the top-level window: this widget itself
    const std::vector<std::string> valid_exts;
    // True from a run's start until its end has reached the window (UI thread only).
    bool is_processing() const { return is_processing_; }

    // Reads the settings as start-up does and notes whether CONFIG_FILE is unusable.
    Settings _load_config();
    // Stores the fields and saves them. A failure is printed on standard output and returned, so that
    // the caller can show it too.
    Status _save_config();

    void choose_file();
    void choose_dir();
    void choose_output_dir();
    // What a picker's choice does, and a drop's: one input field set, the other one cleared.
    void set_input_file(const QString& path);
    void set_input_folder(const QString& path);
    void on_toggle_reset_defaults();

    // Both callable from any thread; their effects reach the window in the order of the calls.
    void log(const std::string& msg);
    void post_to_ui(std::function<void()> call);
    // The progress bar at `done` images (UI thread).
    void show_progress(std::size_t done);
    // The next image of the run in the "結果" tab (UI thread).
    void show_image_result(ImageResult result);

    void on_exit();
    // Opens the preview window, or raises it when it is open.
    void open_preview();
    // Shows an image of the last run in a preview with the settings that run was started with.
    void open_run_preview(const QString& path);

    void start();
    // The fields as typed, for the run request and the preview.
    RunRequestTexts request_texts() const;
    // The stop button's action: no further image starts, the images in flight give up, and the run
    // ends as usual on the images done. The button says "中止中…" until the run's end arrives.
    void stop_run();

    // True from a run's start until the UI thread has taken in its end.
    bool run_in_flight() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    // A file or folder dropped anywhere on the window, its fields included, fills the input fields.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool is_processing_ = false;  // UI thread only
    Settings config;

    // The fields and buttons; each carries its member's name as its object name, by which tests and
    // the tools of users find it.
    QLineEdit* ent_file = nullptr;
    QLineEdit* ent_dir = nullptr;
    VerbatimSpinBox* spin_min = nullptr;
    VerbatimSpinBox* spin_tol = nullptr;
    VerbatimSpinBox* spin_extent = nullptr;
    CheckState var_reset_defaults;
    QCheckBox* chk_reset = nullptr;
    QLineEdit* ent_hex_gray = nullptr;
    QLineEdit* ent_hex_red = nullptr;
    QLineEdit* ent_hex_pink = nullptr;
    CheckState var_hollow;
    QCheckBox* chk_hollow = nullptr;
    QLineEdit* ent_out_dir = nullptr;
    // The "詳細設定" section: its arrow button and the fields it shows, hidden at the start (their
    // object names are their rows' `widget`).
    QToolButton* btn_advanced = nullptr;
    QWidget* advanced_fields = nullptr;
    QPushButton* btn_run = nullptr;
    QPushButton* btn_stop = nullptr;
    QProgressBar* pbar = nullptr;
    QPlainTextEdit* txt = nullptr;
    // The log and the "結果" tab, which lists the last run's images.
    QTabWidget* log_tabs = nullptr;
    ResultsPanel* results = nullptr;
    QPushButton* btn_exit = nullptr;
    QPushButton* btn_preview = nullptr;

    void _build_ui();
    // The settings' fields, made from the setting rows, in the "2." group.
    void build_setting_fields(QWidget* group, QVBoxLayout* rows);
    void build_advanced_fields(QWidget* group, QVBoxLayout* rows);
    void append_to_log(const std::string& msg);
    // Takes a drop's first URL into the input fields when it is a local file or folder; whether it did.
    bool take_drop(const QMimeData* mime);
    // After a run, at the user's request; a failure is shown in a box.
    void open_output_folder(const std::string& out_dir);

    // On the run's thread: carries the run out and posts its end. Touches the widgets only through
    // calls posted on `bridge_`.
    // `input_folder` names the images in the "結果" tab (empty: by their own names).
    void carry_out_run(WindowRun& run, RunParams params, const std::string& input_folder);
    // On the UI thread, once the run's thread has posted its last call.
    void end_run();
};

}  // namespace sc
