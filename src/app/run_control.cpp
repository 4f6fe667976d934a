// The run and stop buttons' actions and the run that the window carries out on a thread of its own.

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>
#include <thread>

#include "app/image_results.h"
#include "app/main_window.h"
#include "app/results_panel.h"
#include "app/window_run.h"
#include "batch/run.h"
#include "batch/run_request.h"
#include "platform/folder_create.h"
#include "platform/path_text.h"
#include "platform/system_failure.h"
#include "text/messages.h"
#include "text/text_rules.h"
#include "ui/dialogs.h"
#include "ui/settings_model.h"
#include "ui/verbatim_spin_box.h"

namespace sc {

namespace {

QString qtext(const std::string& utf8) { return QString::fromStdString(utf8); }

// Creates the folder with its parents; fails with the system's reason in the user's words.
Status create_output_folder(const std::string& out_dir) {
    try {
        return create_folders(path_from_utf8(out_dir));
    } catch (...) {
        return fail(exception_failure_text(std::current_exception()));
    }
}

unsigned worker_jobs() { return std::max(1u, std::thread::hardware_concurrency()); }

// The message box that closes a run: the run's every outcome reaches the user, and only a run
// without any failure is called a success. A box that names the output folder offers to open it.
struct ClosingBox {
    enum Kind { Information, Warning, Error } kind;
    QString title;
    QString text;
    bool offers_folder = false;
};

QString folder_text(const std::string& out_dir) { return QStringLiteral("出力先フォルダー:\n") + qtext(out_dir); }

// The images that could not be read or whose copies could not be written, each count on a line of
// its own and the group followed by an empty line; nothing when there were none.
QString failure_counts(const RunOutcome& outcome) {
    QString text;
    if (outcome.unreadable > 0) text += QStringLiteral("読み込み失敗: %1 件\n").arg(outcome.unreadable);
    if (outcome.not_saved > 0) text += QStringLiteral("画像保存失敗: %1 件\n").arg(outcome.not_saved);
    if (!text.isEmpty()) text += QStringLiteral("\n");
    return text;
}

ClosingBox finished_box(const RunOutcome& outcome, const std::string& out_dir) {
    switch (outcome.table) {
        case TableStatus::Written: {
            if (outcome.unreadable == 0 && outcome.not_saved == 0) {
                return {ClosingBox::Information, QStringLiteral("完了"),
                        QStringLiteral("解析と画像出力が正常に完了しました！\n\n") + folder_text(out_dir), true};
            }
            return {ClosingBox::Warning, QStringLiteral("完了（一部エラー）"),
                    QStringLiteral("解析は完了しましたが、処理できなかった画像があります。\n\n") +
                        failure_counts(outcome) + folder_text(out_dir),
                    true};
        }
        case TableStatus::Failed:
            return {ClosingBox::Error, QStringLiteral("保存エラー"),
                    QStringLiteral("CSVファイルの書き出しに失敗しました:\n") + qtext(outcome.table_write.error())};
        case TableStatus::NoReadableImage: break;
    }
    QString text = QStringLiteral("読み込める画像がなかったため、結果の表は作成していません。");
    // The table left in the folder must not be taken for this run's result.
    if (outcome.earlier_table) {
        text += QStringLiteral("\n\n出力先フォルダーにある square_results.csv は以前の解析の結果です。");
    }
    return {ClosingBox::Warning, QStringLiteral("完了（結果なし）"), text};
}

// A stopped run's box says how far it got, then what a finished run's box would have said after its
// first sentence ("完了" would be untrue; a failed table's or a missing result's text is kept whole).
// The user asked for the stop, so it is no failure in itself: information when the table of the
// images done was written, with or without failed images, a warning when no table came of it.
ClosingBox stopped_box(const RunOutcome& outcome, std::size_t target_count, const std::string& out_dir) {
    const QString done =
        QStringLiteral("解析を中止しました（%1/%2 件処理済み）。\n\n").arg(outcome.processed).arg(target_count);
    if (outcome.table == TableStatus::Written) {
        return {ClosingBox::Information, QStringLiteral("中止"), done + failure_counts(outcome) + folder_text(out_dir),
                true};
    }
    return {ClosingBox::Warning, QStringLiteral("中止"), done + finished_box(outcome, out_dir).text};
}

ClosingBox closing_box(const RunOutcome& outcome, std::size_t target_count, const std::string& out_dir) {
    return outcome.stopped ? stopped_box(outcome, target_count, out_dir) : finished_box(outcome, out_dir);
}

// Shows the box; whether the user asked for the output folder.
bool show_closing_box(UiDialogs& dialogs, QWidget* parent, const ClosingBox& box) {
    if (box.offers_folder) {
        const BoxKind kind = box.kind == ClosingBox::Information ? BoxKind::Information : BoxKind::Warning;
        return dialogs.offer_folder(parent, kind, box.title, box.text);
    }
    switch (box.kind) {
        case ClosingBox::Information: dialogs.information(parent, box.title, box.text); break;
        case ClosingBox::Warning: dialogs.warning(parent, box.title, box.text); break;
        case ClosingBox::Error: dialogs.error(parent, box.title, box.text); break;
    }
    return false;
}

// Hands the batch run's reports to the window; every effect is carried out on the UI thread. Each
// image's reports also become its row of the "結果" tab, which arrives with its progress.
class WindowReporter : public RunReporter {
public:
    WindowReporter(TargetColorSquareCounterGUI& window, ImageResultCollector& results)
        : window_(window), results_(results) {}

    void log(const std::string& line) override { window_.log(line); }
    // Also where a window's output is kept when it is started from a console or a script.
    void log_unlisted_folder(const std::string& line) override {
        std::cerr << line << std::endl;
        log(line);
    }
    void image_failed(std::size_t index, ImageFailure failure, const std::string& reason) override {
        results_.image_failed(index, failure, reason);
    }
    void image_analysed(std::size_t index, const std::string& /*orig_filename*/, const SquareCounts& counts,
                        const std::vector<SquareBox>& /*boxes*/) override {
        results_.image_analysed(index, counts);
    }
    void progress(std::size_t done) override {
        window_.post_to_ui([window = &window_, done, result = results_.image_done()] {
            window->show_image_result(result);
            window->show_progress(done);
        });
    }

private:
    TargetColorSquareCounterGUI& window_;
    ImageResultCollector& results_;
};

}  // namespace

RunRequestTexts TargetColorSquareCounterGUI::request_texts() const { return fields_->request_texts(); }

void TargetColorSquareCounterGUI::show_progress(std::size_t done) { pbar->setValue(static_cast<int>(done)); }

void TargetColorSquareCounterGUI::show_image_result(ImageResult result) { results->add(std::move(result)); }

void TargetColorSquareCounterGUI::start() {
    if (is_processing_) return;

    Result<RunParams, RunWarning> checked = check_run_request(request_texts(), valid_exts);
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

    is_processing_ = true;
    btn_run->setEnabled(false);
    btn_stop->setEnabled(true);
    pbar->setMaximum(static_cast<int>(params.targets.size()));
    pbar->setValue(0);
    pbar->setTextVisible(true);
    txt->clear();
    results->clear();
    // The results are shown with what the run was started with, whatever the fields hold later.
    run_texts_ = request_texts();
    const std::string typed_file = path_text(run_texts_.file);
    // A single file is named by its own name; a folder's images by their paths below it.
    std::string input_folder = params.targets.size() == 1 && params.targets.front() == typed_file
                                   ? std::string()
                                   : path_text(run_texts_.folder);
    const AnalysisParams& analysis = params.analysis;
    for (const std::string& line :
         run_header_lines(params.targets.size(), params.out_dir, analysis.t_gray, analysis.t_red, analysis.t_pink)) {
        log(line);
    }
    if (!saved) log("[設定保存失敗] " + saved.error());

    params.jobs = worker_jobs();
    params.memory_budget = default_memory_budget();
    try {
        run_ = std::make_unique<WindowRun>(
            [this, params = std::move(params), input_folder = std::move(input_folder)](WindowRun& run) mutable {
                carry_out_run(run, std::move(params), input_folder);
            });
    } catch (const std::system_error&) {
        is_processing_ = false;
        btn_stop->setEnabled(false);
        btn_run->setEnabled(true);
    }
}

void TargetColorSquareCounterGUI::stop_run() {
    if (!run_ || run_->stop_requested()) return;
    run_->stop();
    // The images in flight give up within a moment; until the run's end arrives the button says
    // that the stop is under way, and a second press would change nothing.
    btn_stop->setText(QStringLiteral("中止中…"));
    btn_stop->setEnabled(false);
}

void TargetColorSquareCounterGUI::carry_out_run(WindowRun& run, RunParams params, const std::string& input_folder) {
    params.stop = run.stop_token();
    std::optional<ClosingBox> box;
    try {
        ImageResultCollector collected(params.targets, input_folder);
        WindowReporter reporter(*this, collected);
        const RunOutcome outcome = batch_run_(params, reporter);
        box = closing_box(outcome, params.targets.size(), params.out_dir);
        // Which images failed, and why, without searching the log for them.
        if (const QString failed = failed_images_paragraph(collected.failures()); !failed.isEmpty())
            box->text += QStringLiteral("\n\n") + failed;
    } catch (...) {
        // Whatever went wrong, the run must still come to its end below.
    }
    bridge_.post([this, box, out_dir = params.out_dir] {
        end_run();
        // Left during the run: its table of the images done is written, and the window goes now.
        if (exit_accepted_) {
            close();
            return;
        }
        if (!box) return;
        if (show_closing_box(*dialogs_, this, *box)) open_output_folder(out_dir);
    });
}

void TargetColorSquareCounterGUI::end_run() {
    // The run's thread has posted its last call: joining waits only for it to return.
    run_.reset();
    is_processing_ = false;
    btn_stop->setText(QStringLiteral("中止"));
    btn_stop->setEnabled(false);
    btn_run->setEnabled(true);
}

void TargetColorSquareCounterGUI::open_output_folder(const std::string& out_dir) {
    const QString folder = qtext(out_dir);
    // A relative folder is one below the working folder, where the run wrote it.
    if (dialogs_->open_folder(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()))) return;
    dialogs_->warning(this, QStringLiteral("フォルダーを開く"),
                      QStringLiteral("出力フォルダーを開けませんでした:\n") + folder);
}

}  // namespace sc
