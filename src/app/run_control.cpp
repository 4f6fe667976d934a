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

#include "app/bridge_to_ui.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/verbatim_spin_box.h"
#include "batch/run.h"
#include "batch/run_request.h"
#include "platform/path_text.h"
#include "text/messages.h"

namespace sc {

namespace {

QString qtext(const std::string& utf8) { return QString::fromStdString(utf8); }

// Creates the folder with its parents; fails with the system's reason.
Status create_output_folder(const std::string& out_dir) {
    try {
        std::error_code ec;
        std::filesystem::create_directories(path_from_utf8(out_dir), ec);
        if (ec) return fail(ec.message());
        return {};
    } catch (const std::exception& e) {
        return fail(std::string(e.what()));
    }
}

unsigned worker_jobs() { return std::max(1u, std::thread::hardware_concurrency()); }

// The message box that closes a run: the run's every outcome reaches the user, and only a run
// without any failure is called a success.
struct ClosingBox {
    void (UiDialogs::*show)(QWidget*, const QString&, const QString&);
    QString title;
    QString text;
};

ClosingBox closing_box(const RunOutcome& outcome, const std::string& out_dir) {
    const QString folder = QStringLiteral("出力先フォルダー:\n") + qtext(out_dir);
    switch (outcome.table) {
        case TableStatus::Written: {
            if (outcome.unreadable == 0 && outcome.not_saved == 0) {
                return {&UiDialogs::information, QStringLiteral("完了"),
                        QStringLiteral("解析と画像出力が正常に完了しました！\n\n") + folder};
            }
            QString text = QStringLiteral("解析は完了しましたが、処理できなかった画像があります。\n\n");
            if (outcome.unreadable > 0) text += QStringLiteral("読み込み失敗: %1 件\n").arg(outcome.unreadable);
            if (outcome.not_saved > 0) text += QStringLiteral("画像保存失敗: %1 件\n").arg(outcome.not_saved);
            return {&UiDialogs::warning, QStringLiteral("完了（一部エラー）"), text + QStringLiteral("\n") + folder};
        }
        case TableStatus::Failed:
            return {&UiDialogs::error, QStringLiteral("保存エラー"),
                    QStringLiteral("CSVファイルの書き出しに失敗しました:\n") + qtext(outcome.table_write.error())};
        case TableStatus::NoReadableImage: break;
    }
    QString text = QStringLiteral("読み込める画像がなかったため、結果の表は作成していません。");
    // The table left in the folder must not be taken for this run's result.
    if (outcome.earlier_table) {
        text += QStringLiteral("\n\n出力先フォルダーにある square_results.csv は以前の解析の結果です。");
    }
    return {&UiDialogs::warning, QStringLiteral("完了（結果なし）"), text};
}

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

    const RunRequestTexts texts{ent_file->text().toStdString(),     ent_dir->text().toStdString(),
                                ent_out_dir->text().toStdString(),  spin_min->text().toStdString(),
                                spin_tol->text().toStdString(),     spin_extent->text().toStdString(),
                                ent_hex_gray->text().toStdString(), ent_hex_red->text().toStdString(),
                                ent_hex_pink->text().toStdString(), var_hollow.get()};
    Result<RunParams, RunWarning> checked = check_run_request(texts, valid_exts);
    if (!checked) {
        dialogs_->warning(this, qtext(checked.error().title), qtext(checked.error().text));
        return;
    }
    RunParams params = std::move(checked).value();

    // A failed save does not stop the run; it is shown in the log below the header.
    const Status saved = _save_config();

    if (const Status created = create_output_folder(params.out_dir); !created) {
        std::cerr << messages::cannot_create_output_folder(params.out_dir, created.error()) << std::endl;
        dialogs_->error(this, QStringLiteral("出力フォルダーエラー"),
                        QStringLiteral("出力フォルダーを作成できません:\n") + qtext(params.out_dir) +
                            QStringLiteral("\n") + qtext(created.error()));
        return;
    }

    is_processing = true;
    btn_run->setEnabled(false);
    pbar->setMaximum(static_cast<int>(params.targets.size()));
    pbar->setValue(0);
    txt->clear();
    const AnalysisParams& analysis = params.analysis;
    for (const std::string& line :
         run_header_lines(params.targets.size(), params.out_dir, analysis.t_gray, analysis.t_red, analysis.t_pink)) {
        log(line);
    }
    if (!saved) log("[設定保存失敗] " + saved.error());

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
        const ClosingBox box = closing_box(batch_run(params, reporter), params.out_dir);
        bridge->post([window, box] { (window->dialogs_.get()->*box.show)(window, box.title, box.text); });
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
