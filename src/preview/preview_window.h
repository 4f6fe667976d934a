#pragma once
// The preview window ("プレビュー"): the images a run would take now, the chosen one with what is
// counted drawn over it, kept up to date with the main window's fields as the user types, and
// colour picking into those fields.

#include <QWidget>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "pixels/types.h"
#include "preview/preview_render.h"
#include "preview/preview_worker.h"
#include "ui/bridge_to_ui.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTimer;

namespace sc {

class ExamplesPanel;
class PreviewView;
class UiDialogs;
class SettingsModel;

class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    // A window of its own, owned by `owner` and closed with it. It reads and sets the fields through
    // `fields` only; `valid_exts` are the extensions a folder's images are taken by.
    // `dialogs` asks for the examples' files and shows learning's failures; the examples are kept in
    // `examples_file` (empty: only while the window is open). The window's place, size, split, modes,
    // zoom and pick size are kept in `state_file` (empty: not kept). It opens on the owner's screen,
    // beside the owner where there is room (preview_geometry).
    PreviewWindow(SettingsModel& fields, std::vector<std::string> valid_exts, QWidget* owner,
                  std::shared_ptr<UiDialogs> dialogs = nullptr, std::filesystem::path examples_file = {},
                  std::filesystem::path state_file = {});
    ~PreviewWindow() override;

    PreviewView* view = nullptr;
    QListWidget* image_list = nullptr;
    QLabel* status_line = nullptr;
    QPushButton* btn_fit = nullptr;
    QPushButton* btn_actual_size = nullptr;
    QPushButton* btn_picker = nullptr;
    // The side of the square a pick takes the median of: "1 px", "3 px", "5 px", "9 px".
    QComboBox* pick_size = nullptr;
    // Fit (Ctrl+0), 100 % (Ctrl+1) and the colour picker (I), with their shortcuts; Esc puts the
    // picker away.
    QAction* act_fit = nullptr;
    QAction* act_actual_size = nullptr;
    QAction* act_picker = nullptr;
    QAction* act_cancel_picker = nullptr;
    QSplitter* splitter = nullptr;
    QPushButton* btn_rejected = nullptr;
    QPushButton* btn_mask = nullptr;
    // "設定" shows the panel of every detection setting beside the picture, the same fields as the
    // main window's and bound to the same settings: an edit in either shows in both.
    QPushButton* btn_settings = nullptr;
    QScrollArea* settings_panel = nullptr;
    std::array<QCheckBox*, 3> class_boxes{};  // gray, red, pink
    QLabel* total_label = nullptr;
    ExamplesPanel* examples = nullptr;

    // The menu of a marked box: "灰色の例", "赤色の例", "桃色の例", "数えない範囲". Opened without
    // blocking; returns it.
    QMenu* open_example_menu(QRect box, QPoint view_pos);
    // Whether learning from the examples is under way.
    bool learning() const { return learning_; }

    // Shows the image at `path`, chosen in the list when the list holds it: a run's result opened
    // from the main window.
    void show_image(const std::string& path);

    // The images listed, in run order.
    const std::vector<std::string>& targets() const { return targets_; }

    // Keeps the window's state in the state file now (also done when it closes).
    void keep_state() const;

signals:
    // Learning from the examples is over and its settings are in the fields (or it failed).
    void learning_done();
    // A result of the worker is on screen.
    void result_shown();
    // The image list was filled anew.
    void list_shown();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build_ui();
    QScrollArea* build_settings_panel(QWidget* parent);
    // Sets the modes kept last time, and the place and size by preview_geometry.
    void restore_state();
    void on_field_changed(const QString& key);
    void on_fields_changed();
    void request_list();
    void on_list(std::uint64_t request, std::vector<std::string> targets);
    void on_item_chosen(int row);
    void load(const std::string& path);
    void on_result(std::shared_ptr<const PreviewResult> result);
    void on_colour_picked(QColor colour, ColorClass target);
    void on_examples_changed();
    void show_example_marks();
    void learn();
    void on_learned(Result<AnalysisParams> learned);
    void save_examples();
    void load_examples();
    void update_legend();
    void update_options();
    void show_status();
    void set_item_note(const std::string& path, const QString& note);
    // Drops the counts shown in the list: the values they were counted with are gone.
    void forget_counts();

    SettingsModel& fields_;
    std::shared_ptr<UiDialogs> dialogs_;
    std::filesystem::path examples_file_;
    std::filesystem::path state_file_;
    UiBridge bridge_;
    // Learns on a thread of its own, so that the window stays responsive; joined when its answer
    // arrives, and in the destructor.
    std::thread learner_;
    bool learning_ = false;
    const std::vector<std::string> valid_exts_;
    std::unique_ptr<PreviewWorker> worker_;
    QTimer* list_timer_ = nullptr;

    std::uint64_t analysis_request_ = 0;
    std::uint64_t list_request_ = 0;
    // The parameters the fields give, or the note saying which field does not read.
    std::optional<AnalysisParams> params_;
    AnalysisParams last_good_params_;
    QString note_;
    // The result on screen answers values the fields held before they stopped reading: its boxes
    // and counts stay hidden until the answer to the fields' new values arrives.
    bool stale_ = false;
    QString hover_;
    // Why the examples could not be kept or read back, for the status line.
    QString examples_note_;

    std::vector<std::string> targets_;
    // Per path: its counts under the current values, or "読み込めません".
    std::map<std::string, QString> item_notes_;
    std::string shown_path_;
    std::shared_ptr<const PreviewResult> result_;
};

}  // namespace sc
