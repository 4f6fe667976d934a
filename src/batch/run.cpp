#include "batch/run.h"

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "analysis/analyze.h"
#include "analysis/image_io.h"
#include "batch/annotate.h"
#include "batch/paths.h"
#include "batch/results_table.h"
#include "platform/conventions.h"
#include "platform/file_replace.h"
#include "platform/path_text.h"
#include "text/messages.h"

namespace sc {

namespace {

// One line of an image's report; `failure` marks the lines that tell of a failure.
struct ReportLine {
    std::string text;
    bool failure = false;
};

// Everything one image contributes to the run, ready to be reported in target order.
struct ImageOutcome {
    bool readable = false;
    bool copy_not_saved = false;
    std::string orig_filename;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    std::vector<ReportLine> lines;
};

// Buffers a worker keeps from one image to the next.
struct WorkerBuffers {
    AnalysisWorkspace workspace;
    AnalysisResult result;
};

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return messages::kUnknownError;
    }
}

// Never throws: a file that cannot be looked at counts as absent.
bool is_regular_file(const std::string& path) {
    try {
        std::error_code ec;
        return std::filesystem::is_regular_file(path_from_utf8(path), ec);
    } catch (...) {
        return false;
    }
}

// "[3/6] a.png": the image's place in the run and its name, at the start of its lines.
std::string image_label(const RunParams& params, std::size_t index, const std::string& orig_filename) {
    return "[" + std::to_string(index + 1) + "/" + std::to_string(params.targets.size()) + "] " + orig_filename;
}

ImageOutcome process_image(const RunParams& params, std::size_t index, WorkerBuffers& buffers) {
    ImageOutcome outcome;
    const std::string& path = params.targets[index];
    outcome.orig_filename = final_component(path);
    const std::string prefix = image_label(params, index, outcome.orig_filename);
    AnalysisResult& result = buffers.result;
    try {
        analyze_image(path, params.analysis, buffers.workspace, result);
    } catch (...) {
        result.readable = false;
    }
    if (!result.readable) {
        outcome.lines.push_back({messages::image_unreadable(prefix), true});
        return outcome;
    }
    outcome.readable = true;
    outcome.counts = result.counts;
    outcome.boxes = result.detected_boxes;

    const SquareCounts& c = result.counts;
    std::string summary = messages::image_counts(prefix, c.gray, c.red, c.pink, c.total);
    if (params.write_images) {
        const std::string out_img_name = output_image_name(outcome.orig_filename);
        Status written;
        try {
            draw_box_outlines(result.image, result.detected_boxes);
            written = write_image_file(join_path(params.out_dir, out_img_name), result.image);
        } catch (...) {
            written = fail(describe(std::current_exception()));
        }
        if (!written) {
            // The counts are good and keep their row; the summary says the copy is missing, the next line why.
            outcome.copy_not_saved = true;
            outcome.lines.push_back({summary + messages::image_save_failed_as(out_img_name), true});
            outcome.lines.push_back({messages::image_not_saved(outcome.orig_filename, written.error()), true});
            return outcome;
        }
        summary += messages::image_saved_as(out_img_name);
    }
    outcome.lines.push_back({std::move(summary)});
    return outcome;
}

// A worker must never die on one image: whatever escapes becomes that image's failure line.
ImageOutcome process_image_safely(const RunParams& params, std::size_t index, WorkerBuffers& buffers) {
    try {
        return process_image(params, index, buffers);
    } catch (...) {
        ImageOutcome outcome;
        outcome.orig_filename = final_component(params.targets[index]);
        outcome.lines.push_back({messages::image_unreadable(image_label(params, index, outcome.orig_filename)), true});
        return outcome;
    }
}

// Produces the outcomes of all targets, handing each to `emit` strictly in target order.
// With several jobs, workers run ahead while the calling thread reports in order.
template <typename Emit>
void process_all(const RunParams& params, Emit&& emit) {
    const std::size_t n = params.targets.size();
    const std::size_t jobs = std::min<std::size_t>(std::max(params.jobs, 1u), n);
    const auto stop_requested = [&params] {
        return params.stop != nullptr && params.stop->load(std::memory_order_relaxed);
    };
    if (jobs <= 1) {
        WorkerBuffers buffers;
        for (std::size_t i = 0; i < n && !stop_requested(); ++i) emit(i, process_image_safely(params, i, buffers));
        return;
    }

    std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::optional<ImageOutcome>> slots(n);
    std::size_t next = 0;
    std::size_t live_workers = 0;  // a worker that has left takes no further target

    auto work = [&] {
        WorkerBuffers buffers;
        for (;;) {
            std::size_t i;
            {
                std::lock_guard lock(mutex);
                if (next >= n || stop_requested()) {
                    --live_workers;
                    ready.notify_all();
                    return;
                }
                i = next++;
            }
            ImageOutcome outcome = process_image_safely(params, i, buffers);
            {
                std::lock_guard lock(mutex);
                slots[i] = std::move(outcome);
            }
            ready.notify_all();
        }
    };

    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < jobs; ++t) {
        try {
            {
                std::lock_guard lock(mutex);
                ++live_workers;
            }
            threads.emplace_back(work);
        } catch (...) {
            std::lock_guard lock(mutex);
            --live_workers;
            break;  // no more threads to be had: the ones running (or this one) carry on
        }
    }
    if (threads.empty()) {
        live_workers = 1;
        work();
    }
    // Whatever happens while reporting, the workers are stopped and joined before leaving.
    struct JoinAll {
        std::vector<std::thread>& threads;
        std::mutex& mutex;
        std::size_t& next;
        std::size_t n;
        ~JoinAll() {
            {
                std::lock_guard lock(mutex);
                next = n;
            }
            for (std::thread& t : threads) t.join();
        }
    } join_all{threads, mutex, next, n};
    for (std::size_t i = 0; i < n; ++i) {
        ImageOutcome outcome;
        {
            std::unique_lock lock(mutex);
            // A target that no worker took by the time they all left was never started: the run
            // was stopped, and everything before it has been reported.
            ready.wait(lock, [&] { return slots[i].has_value() || (i >= next && live_workers == 0); });
            if (!slots[i].has_value()) return;
            outcome = std::move(*slots[i]);
            slots[i].reset();
        }
        emit(i, std::move(outcome));
    }
}

}  // namespace

std::string format_rgb(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

std::vector<std::string> run_header_lines(std::size_t target_count, const std::string& out_dir, Rgb t_gray, Rgb t_red,
                                          Rgb t_pink) {
    return {
        messages::run_started(target_count),
        messages::run_output_folder(out_dir),
        messages::run_colours(format_rgb(t_gray), format_rgb(t_red), format_rgb(t_pink)),
    };
}

RunOutcome run_batch(const RunParams& params, RunReporter& reporter) {
    init_image_library();
    RunOutcome run;
    std::vector<ResultRow> records;
    process_all(params, [&](std::size_t i, ImageOutcome&& outcome) {
        if (outcome.readable) {
            reporter.image_analysed(i, outcome.orig_filename, outcome.counts, outcome.boxes);
            records.push_back({outcome.orig_filename, outcome.counts});
        } else {
            ++run.unreadable;
        }
        if (outcome.copy_not_saved) ++run.not_saved;
        for (const ReportLine& line : outcome.lines) {
            if (line.failure) {
                reporter.log_failure(line.text);
            } else {
                reporter.log(line.text);
            }
        }
        reporter.progress(i + 1);
        run.processed = i + 1;
    });
    if (run.processed < params.targets.size()) {
        run.stopped = true;
        reporter.log(messages::run_stopped(run.processed, params.targets.size()));
    }

    run.csv_path = join_path(params.out_dir, "square_results.csv");
    if (records.empty()) {
        // An earlier table stays as it was; the user must be told that it is not this run's result.
        run.earlier_table = is_regular_file(run.csv_path);
        reporter.log_failure(messages::kNoResults);
        return run;
    }
    try {
        run.table_write = replace_file_utf8(run.csv_path, results_table_text(records, platform_line_end()));
    } catch (...) {
        run.table_write = fail(describe(std::current_exception()));
    }
    if (run.table_write) {
        run.table = TableStatus::Written;
        reporter.log(messages::table_saved(run.csv_path));
    } else {
        run.table = TableStatus::Failed;
        reporter.log_failure(messages::table_not_saved(run.table_write.error()));
    }
    return run;
}

}  // namespace sc
