// The run button's action and the worker that carries a run out on its own thread.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <thread>

#include "analysis/color.h"
#include "app/main_window.h"
#include "app/bridge_to_ui.h"
#include "app/dialogs.h"
#include "app/verbatim_spin_box.h"
#include "batch/paths.h"
#include "batch/run.h"
#include "platform/path_text.h"
#include "text/text_rules.h"

namespace sc {

namespace {

QString qtext(const std::string& utf8) { return QString::fromStdString(utf8); }

// Creates the folder with its parents; the reason on failure.
std::optional<std::string> create_output_folder(const std::string& out_dir) {
    try {
        std::error_code ec;
        std::filesystem::create_directories(path_from_utf8(out_dir), ec);
        if (ec) return ec.message();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

unsigned worker_jobs() { return std::max(1u, std::thread::hardware_concurrency()); }

// Hands the batch run's reports to the window; every effect is carried out on the UI thread.
class WindowReporter : public RunReporter {
public:
    WindowReporter(std::shared_ptr<UiBridge> bridge, TargetColorSquareCounterGUI* window)
        : bridge_(std::move(bridge)), window_(window) {}

    void log(const std::string& line) override {
        bridge_->post([window = window_, line] { window->log(line); });
    }
    void progress(std::size_t done) override {
        bridge_->post([window = window_, done] { window->pbar->setValue(static_cast<int>(done)); });
    }

private:
    std::shared_ptr<UiBridge> bridge_;
    TargetColorSquareCounterGUI* window_;
};

}  // namespace

void TargetColorSquareCounterGUI::start() {
    if (is_processing) return;

    const std::string file_text = trim(ent_file->text().toStdString());
    const std::string dir_text = trim(ent_dir->text().toStdString());
    const std::string out_dir = trim(ent_out_dir->text().toStdString());
    const auto warn = [this](const char* title, const QString& text) {
        dialogs_->warning(this, QString::fromUtf8(title), text);
    };

    if (out_dir.empty()) {
        warn("入力エラー", QStringLiteral("出力フォルダーを指定してください。"));
        return;
    }
    std::vector<std::string> targets = collect_targets(file_text, dir_text, valid_exts);
    if (targets.empty()) {
        warn("入力エラー", QStringLiteral("対象の画像ファイルまたは入力フォルダを指定してください。"));
        return;
    }
    const std::optional<std::int64_t> min_area = parse_integer(spin_min->text().toStdString());
    const std::optional<double> color_tol = parse_real(spin_tol->text().toStdString());
    const std::optional<double> min_extent = parse_real(spin_extent->text().toStdString());
    if (!min_area || !color_tol || !min_extent) {
        warn("設定エラー", QStringLiteral("設定項目には有効な数値を入力してください。"));
        return;
    }
    Rgb colours[3];
    const QLineEdit* colour_entries[3] = {ent_hex_gray, ent_hex_red, ent_hex_pink};
    for (int k = 0; k < 3; ++k) {
        const Result<Rgb> parsed = hex_to_rgb(colour_entries[k]->text().toStdString());
        if (!parsed) {
            warn("HEX指定エラー", QStringLiteral("カラーコードの形式が不正です（例: #d1d8dc）:\n") + qtext(parsed.error()));
            return;
        }
        colours[k] = parsed.value();
    }
    const bool detect_hollow = var_hollow.get();

    _save_config();

    if (const std::optional<std::string> failure = create_output_folder(out_dir)) {
        std::cerr << "出力フォルダーを作成できません: " << out_dir << ": " << *failure << std::endl;
        return;
    }

    is_processing = true;
    btn_run->setEnabled(false);
    pbar->setMaximum(static_cast<int>(targets.size()));
    pbar->setValue(0);
    txt->clear();
    for (const std::string& line : run_header_lines(targets.size(), out_dir, colours[0], colours[1], colours[2])) {
        log(line);
    }

    RunParams params;
    params.targets = std::move(targets);
    params.analysis = AnalysisParams{*min_area, *color_tol, *min_extent, detect_hollow,
                                     colours[0], colours[1], colours[2]};
    params.out_dir = out_dir;
    params.jobs = worker_jobs();
    // Counted before the thread exists, so that an exit right after the start sees the run in flight.
    ++shared_->live_workers;
    try {
        // Detached: the run must not keep the process alive when the window is closed.
        std::thread(&TargetColorSquareCounterGUI::run_worker, bridge_, shared_, batch_run_, this, std::move(params))
            .detach();
    } catch (const std::system_error&) {
        --shared_->live_workers;
        is_processing = false;
        btn_run->setEnabled(true);
    }
}

void TargetColorSquareCounterGUI::run_worker(std::shared_ptr<UiBridge> bridge, std::shared_ptr<WorkerShared> shared,
                                             BatchRun batch_run, TargetColorSquareCounterGUI* window,
                                             RunParams params) {
    // `window` is never dereferenced here: only inside calls posted on `bridge`, which run on the
    // UI thread and only while the window exists.
    try {
        WindowReporter reporter(bridge, window);
        const RunOutcome outcome = batch_run(params, reporter);
        if (outcome.table == TableStatus::Written) {
            const QString text = QStringLiteral("解析と画像出力が正常に完了しました！\n\n出力先フォルダー:\n") +
                                 qtext(params.out_dir);
            bridge->post([window, text] { window->dialogs_->information(window, QStringLiteral("完了"), text); });
        } else if (outcome.table == TableStatus::Failed) {
            const QString text = QStringLiteral("CSVファイルの書き出しに失敗しました:\n") + qtext(outcome.table_write.error());
            bridge->post([window, text] { window->dialogs_->error(window, QStringLiteral("保存エラー"), text); });
        }
    } catch (...) {
        // Whatever went wrong, the run must still come to its end below.
    }
    shared->is_processing = false;
    try {
        bridge->post([window] { window->btn_run->setEnabled(true); });
    } catch (...) {
    }
    --shared->live_workers;
}

}  // namespace sc
