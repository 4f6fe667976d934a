#include "batch/run.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "analysis/analyze_file.h"
#include "batch/paths.h"
#include "batch/results_table.h"
#include "boxes/outlines.h"
#include "imageio/image_io.h"
#include "pixels/ink_components.h"
#include "platform/conventions.h"
#include "platform/file_replace.h"
#include "platform/path_text.h"
#include "platform/physical_memory.h"
#include "platform/system_failure.h"
#include "platform/temporary_files.h"
#include "text/failure_reasons.h"
#include "text/messages.h"
#include "text/text_rules.h"

namespace sc {

namespace {

// One line of an image's report; `failure` marks the lines that tell of a failure.
struct ReportLine {
    std::string text;
    bool failure = false;
};

// Everything one image contributes to the run, ready to be reported in target order.
struct ImageOutcome {
    // A stop came while the image was under way: nothing of it is reported, and it left no file.
    bool cut_short = false;
    bool readable = false;
    bool copy_not_saved = false;
    std::string orig_filename;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    std::vector<ReportLine> lines;
    std::string failure_reason;  // why it could not be read, or its copy not written
};

// Buffers a worker keeps from one image to the next.
struct WorkerBuffers {
    AnalysisWorkspace workspace;
    AnalysisResult result;
};

std::string describe(const std::exception_ptr& error) { return exception_failure_text(error); }

// Temporary files that writers killed in the middle of a write left in the output folder: this run's
// writes would only add to them. Returns how many were removed.
std::size_t remove_stale_output_files(const std::string& out_dir) {
    try {
        return out_dir.empty() ? 0 : remove_stale_temporary_files(path_from_utf8(out_dir));
    } catch (...) {
        return 0;  // a folder that cannot even be named here is written to by no one
    }
}

// The lines of an image that could not be read: its line, then why.
void report_unreadable(ImageOutcome& outcome, const std::string& prefix, const Status& reason) {
    outcome.failure_reason = reason ? std::string(failure_text(FailureCause::Unknown)) : reason.error();
    outcome.lines.push_back({messages::image_unreadable(prefix), true});
    outcome.lines.push_back({messages::image_unreadable_reason(outcome.failure_reason), true});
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

// `before_write` runs right before the annotated copy is written (the parallel run waits there for
// the earlier writers of the same path).
// The strip road with a copy: the copy is decoded, drawn and written on a thread of its own while
// this one analyses, each part of it as soon as the analysis has settled its rows, so that the
// image takes about as long as the slower of the two. False, with nothing done, when no thread can
// be had; `written` is the copy's write otherwise (given up when the analysis fails).
template <typename BeforeWrite>
bool analyze_while_copying(const RunParams& params, const std::string& path, const std::string& copy_path,
                           const ImagePlan& plan, WorkerBuffers& buffers, BeforeWrite& before_write, Status& written) {
    LiveOutlines outlines(static_cast<int>(plan.width), static_cast<int>(plan.height));
    std::thread copier;
    try {
        copier = std::thread([&] {
            try {
                before_write();
                written = write_image_copy(
                    path, copy_path, [&outlines](const PixelStrip& part) { return outlines.paint(part); },
                    kMaxStripPixels, params.stop);
            } catch (...) {
                written = fail(describe(std::current_exception()));
            }
        });
    } catch (...) {
        return false;
    }
    // Whatever happens here, the copier learns how the analysis ended and is joined.
    struct EndCopy {
        LiveOutlines& outlines;
        std::thread& copier;
        bool complete = false;
        ~EndCopy() {
            outlines.finish(complete);
            copier.join();
        }
    } end_copy{outlines, copier};
    analyze_image_in_strips(
        path, params.analysis, buffers.workspace, buffers.result, params.strip_rows,
        [&outlines](const std::vector<SquareBox>& boxes, int settled_rows) { outlines.add(boxes, settled_rows); },
        params.stop);
    end_copy.complete = buffers.result.readable;
    return true;
}

template <typename BeforeWrite>
ImageOutcome process_image(const RunParams& params, std::size_t index, const ImagePlan& plan, WorkerBuffers& buffers,
                           BeforeWrite&& before_write) {
    const ReadRoad road = plan.road;
    ImageOutcome outcome;
    const std::string& path = params.targets[index];
    outcome.orig_filename = final_component(path);
    const std::string prefix = image_label(params, index, outcome.orig_filename);
    AnalysisResult& result = buffers.result;
    const std::string out_img_name = output_image_name(outcome.orig_filename);
    bool copied = false;  // the copy was written during the analysis, with this outcome:
    Status copy_written;
    try {
        if (road == ReadRoad::Strips && params.write_images && !plan.copy_after_analysis) {
            copied = analyze_while_copying(params, path, join_path(params.out_dir, out_img_name), plan, buffers,
                                           before_write, copy_written);
        }
        if (!copied && road == ReadRoad::Strips) {
            analyze_image_in_strips(path, params.analysis, buffers.workspace, result, params.strip_rows, {},
                                    params.stop);
        } else if (!copied) {
            analyze_image(path, params.analysis, buffers.workspace, result, params.stop);
        }
    } catch (...) {
        result.readable = false;
        result.status = fail(describe(std::current_exception()));
    }
    // An image that did not come through while a stop was asked for was cut short by it (or would
    // have been at its next step): it counts as not done, whatever else went wrong.
    const auto stopped = [&params] { return params.stop.stop_requested(); };
    if ((!result.readable || (copied && !copy_written)) && stopped()) {
        outcome.cut_short = true;
        return outcome;
    }
    if (!result.readable) {
        report_unreadable(outcome, prefix, result.status);
        return outcome;
    }
    outcome.readable = true;
    outcome.counts = result.counts;
    outcome.boxes = result.detected_boxes;

    const SquareCounts& c = result.counts;
    std::string summary = messages::image_counts(prefix, c.gray, c.red, c.pink, c.total);
    if (params.write_images) {
        Status written = copy_written;
        try {
            if (!copied && road == ReadRoad::Strips) {
                // The picture was never held: it is decoded once more, strip by strip, into the copy.
                const OutlinePainter painter(result.detected_boxes, result.image.width, result.image.height);
                before_write();
                written = write_image_copy(
                    path, join_path(params.out_dir, out_img_name),
                    [&painter](const PixelStrip& part) {
                        painter.paint(part);
                        return true;
                    },
                    kMaxStripPixels, params.stop);
            } else if (!copied) {
                draw_box_outlines(result.image, result.detected_boxes);
                before_write();
                written = write_image_file(join_path(params.out_dir, out_img_name), result.image, params.stop);
            }
        } catch (...) {
            written = fail(describe(std::current_exception()));
        }
        if (!written && stopped()) {
            outcome.cut_short = true;
            return outcome;
        }
        if (!written) {
            // The counts are good and keep their row; the summary says the copy is missing, the next line why.
            outcome.copy_not_saved = true;
            outcome.failure_reason = written.error();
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
template <typename BeforeWrite>
ImageOutcome process_image_safely(const RunParams& params, std::size_t index, const ImagePlan& plan,
                                  WorkerBuffers& buffers, BeforeWrite&& before_write) {
    try {
        return process_image(params, index, plan, buffers, before_write);
    } catch (...) {
        const Status reason = fail(describe(std::current_exception()));
        ImageOutcome outcome;
        outcome.orig_filename = final_component(params.targets[index]);
        report_unreadable(outcome, image_label(params, index, outcome.orig_filename), reason);
        return outcome;
    }
}

// ---- Which targets must wait for which, so that a parallel run reads and writes like a serial one.
//
// Two paths name the same file when they are equal once made absolute and lexically normal, with
// links among their folders resolved. A copy is written by renaming onto its path, which replaces a
// link there rather than the file it points to; a target is read through its links. So a written
// path keeps its last component as it is, and a read path counts under both forms. Where file
// systems take names that differ in case for one file (Windows, macOS), paths are compared without
// regard to case (path_key), so that such a clash of output names is ordered as a clash of equal
// names is. Not caught: hard links (that needs the files to exist and a question to the file system
// per pair); on such folders the run is as parallel as before.

namespace fs = std::filesystem;

fs::path absolute_normal(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

// The path a rename onto `path` replaces, as a key: its folder resolved, its own name as it is
// (a link there is replaced, not written through).
std::string written_path(const fs::path& path) {
    const fs::path absolute = absolute_normal(path);
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(absolute.parent_path(), ec);
    return path_key(ec ? absolute : (folder / absolute.filename()).lexically_normal());
}

// The file reading `path` opens, as a key: every link on the way resolved.
std::string read_path(const fs::path& path) {
    const fs::path absolute = absolute_normal(path);
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(absolute, ec);
    return path_key(ec ? absolute : resolved);
}

struct TargetOrder {
    // Earlier targets that must be finished before a target is read / before its copy is written.
    std::vector<std::vector<std::size_t>> before_read;
    std::vector<std::vector<std::size_t>> before_write;
};

// Throws (std::bad_alloc, a path that cannot be made) when the order cannot be worked out.
TargetOrder plan_order(const RunParams& params) {
    const std::size_t n = params.targets.size();
    TargetOrder order;
    order.before_read.resize(n);
    order.before_write.resize(n);
    if (!params.write_images) return order;  // nothing written, nothing to wait for
    std::map<std::string, std::size_t> last_writer;
    std::map<std::string, std::vector<std::size_t>> readers;
    const auto add = [](std::vector<std::size_t>& list, std::size_t j) {
        if (std::find(list.begin(), list.end(), j) == list.end()) list.push_back(j);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& target = params.targets[i];
        const fs::path in = path_from_utf8(target);
        std::string reads[2] = {read_path(in), written_path(in)};
        const std::size_t read_forms = reads[0] == reads[1] ? 1 : 2;
        const std::string writes =
            written_path(path_from_utf8(join_path(params.out_dir, output_image_name(final_component(target)))));
        for (std::size_t r = 0; r < read_forms; ++r) {
            if (auto w = last_writer.find(reads[r]); w != last_writer.end()) add(order.before_read[i], w->second);
        }
        // Writes to one path in target order (each writer waits for the one before, so the last
        // suffices), and after every earlier target that reads that path.
        if (auto w = last_writer.find(writes); w != last_writer.end()) add(order.before_write[i], w->second);
        if (auto r = readers.find(writes); r != readers.end()) {
            for (std::size_t j : r->second) add(order.before_write[i], j);
        }
        last_writer[writes] = i;
        for (std::size_t r = 0; r < read_forms; ++r) readers[std::move(reads[r])].push_back(i);
    }
    return order;
}

struct InFlightPeaks {
    std::size_t images = 0;
    std::uint64_t bytes = 0;
};

// Bytes per pixel that analysing a picture takes besides its file's bytes: three for the decoded
// picture, the rest for the class rows, the labeller and the encoder's work (peak resident memory
// of one-image runs over large pictures, divided by their pixels), in tenths.
constexpr std::uint64_t kWorkingTenthsPerPixel = 47;

// The strip road, from peak resident memory of one-image runs over pictures of 256 megapixels and
// a gigapixel (bench/batch/strip_bench): the library and the analysis' fixed part; per column, the
// strips held at once (the reader's two, the decoder's own, the colour conversion's) and the
// analysis' per-column buffers; per pixel, in tenths, the squares found (a chart holds about one
// square per thousand pixels, each kept a few times over), generously.
constexpr std::uint64_t kStripFixedBytes = 32ull << 20;
constexpr std::uint64_t kStripCopiesPerRow = 4 * 3;  // four strips of 3 bytes per pixel
constexpr std::uint64_t kStripAnalysisBytesPerColumn = 64;
constexpr std::uint64_t kStripTenthsPerPixel = 2;
// The annotated copy's own decode and encoder, per column (a few dozen rows of the copy in flight)
// and per pixel in hundredths (the squares again, for its outlines).
constexpr std::uint64_t kCopyBytesPerColumn = 3 * 256;
constexpr std::uint64_t kCopyHundredthsPerPixel = 5;

// Squares read as ink need more than the classes: the rows read against the paper (3 bytes of
// colour and 2 of strength per pixel), of the whole picture or, with a longest side, only of the
// rows a piece can span; and the paper's gains spread over each row of 32-pixel blocks (2 bytes per
// value, 3 values per pixel, a row per 32 rows). On the strip road the picture is gathered whole
// first (3 bytes per pixel), since the paper of a place is read from below it as well as above.
constexpr std::uint64_t kInkBytesPerKeptPixel = 5;
constexpr std::uint64_t kInkGainBytesPerColumn = 6;
constexpr std::uint64_t kInkPaperBlock = 32;
constexpr std::uint64_t kGatheredBytesPerPixel = 3;

std::uint64_t ink_bytes(const AnalysisParams& analysis, std::uint64_t width, std::uint64_t height) {
    if (!analysis.reads_ink()) return 0;
    const int kept = ink_rows_kept(analysis);
    const std::uint64_t kept_rows = kept > 0 ? std::min<std::uint64_t>(height, static_cast<std::uint64_t>(kept))
                                             : height;
    return width * kept_rows * kInkBytesPerKeptPixel +
           width * kInkGainBytesPerColumn * ((height + kInkPaperBlock - 1) / kInkPaperBlock + 1);
}

// Produces the outcomes of all targets, handing each to `emit` strictly in target order.
// With several jobs, workers run ahead while the calling thread reports in order. Images start in
// target order; `peaks` is set when the workers are done.
template <typename Emit>
void process_all(const RunParams& params, Emit&& emit, InFlightPeaks& peaks) {
    const std::size_t n = params.targets.size();
    const std::size_t jobs = std::min<std::size_t>(std::max(params.jobs, 1u), n);
    const auto stop_requested = [&params] { return params.stop.stop_requested(); };
    const auto serial = [&] {
        WorkerBuffers buffers;
        for (std::size_t i = 0; i < n && !stop_requested(); ++i) {
            peaks.images = 1;
            ImagePlan plan;
            try {
                plan = plan_image(params.targets[i], params);
            } catch (...) {
                plan = ImagePlan{};
            }
            ImageOutcome outcome = process_image_safely(params, i, plan, buffers, [] {});
            if (outcome.cut_short) return;
            emit(i, std::move(outcome));
        }
    };
    if (jobs <= 1) return serial();
    TargetOrder order;
    try {
        order = plan_order(params);
    } catch (...) {
        return serial();  // one at a time needs no plan
    }

    const std::uint64_t budget = params.memory_budget;
    std::mutex mutex;
    std::condition_variable changed;  // an image started or finished, or the run is ending
    std::vector<std::optional<ImageOutcome>> slots(n);
    std::vector<char> finished(n, 0);  // kept after the report takes the slot, for the waits
    std::size_t next = 0;              // the next target a worker takes
    std::size_t started = 0;           // targets start in order: those before this one have
    bool ending = false;               // no further target starts: the stop flag was seen
    std::size_t live_workers = 0;      // a worker that has left takes no further target
    std::size_t in_flight = 0;
    std::uint64_t in_flight_bytes = 0;

    const auto all_finished = [&](const std::vector<std::size_t>& targets) {
        return std::all_of(targets.begin(), targets.end(), [&](std::size_t j) { return finished[j] != 0; });
    };
    // Under the lock: whether no further target may start, noting a stop request seen first here.
    const auto must_end = [&] {
        if (!ending && stop_requested()) {
            ending = true;
            changed.notify_all();
        }
        return ending;
    };

    auto work = [&] {
        WorkerBuffers buffers;
        std::unique_lock lock(mutex);
        for (;;) {
            if (must_end() || next >= n) {
                --live_workers;
                changed.notify_all();
                return;
            }
            const std::size_t i = next++;
            changed.wait(lock, [&] { return must_end() || all_finished(order.before_read[i]); });
            if (ending) continue;  // never started: the report ends before it
            // After the earlier writers of this path: the header read is the file this target will read.
            lock.unlock();
            ImagePlan plan;
            try {
                plan = plan_image(params.targets[i], params);
            } catch (...) {
                plan = ImagePlan{};
            }
            const std::uint64_t estimate = budget != 0 ? plan.memory : 0;
            lock.lock();
            // Starting in target order means that the earliest unfinished target can always start
            // (nothing later holds memory), and it waits for nothing later, so the run never stalls.
            changed.wait(lock, [&] {
                return must_end() ||
                       (started == i && (in_flight == 0 || budget == 0 || in_flight_bytes + estimate <= budget));
            });
            if (ending) continue;
            ++started;
            ++in_flight;
            in_flight_bytes += estimate;
            peaks.images = std::max(peaks.images, in_flight);
            peaks.bytes = std::max(peaks.bytes, in_flight_bytes);
            changed.notify_all();
            lock.unlock();

            ImageOutcome outcome = process_image_safely(params, i, plan, buffers, [&] {
                std::unique_lock write_lock(mutex);
                changed.wait(write_lock, [&] { return all_finished(order.before_write[i]); });
            });
            // Kept buffers outlive the image and are not in any estimate: give them back when every
            // worker keeping one like them would not fit the budget.
            if (budget != 0 && estimate > budget / jobs) buffers = WorkerBuffers{};

            lock.lock();
            slots[i] = std::move(outcome);
            finished[i] = 1;
            --in_flight;
            in_flight_bytes -= estimate;
            changed.notify_all();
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
        std::condition_variable& changed;
        bool& ending;
        ~JoinAll() {
            {
                std::lock_guard lock(mutex);
                ending = true;
            }
            changed.notify_all();
            for (std::thread& t : threads) t.join();
        }
    } join_all{threads, mutex, changed, ending};
    for (std::size_t i = 0; i < n; ++i) {
        ImageOutcome outcome;
        {
            std::unique_lock lock(mutex);
            // A target not started by the time no further one may start never will be: the run
            // was stopped, and everything before it has been reported.
            changed.wait(lock, [&] { return slots[i].has_value() || (i >= started && (ending || live_workers == 0)); });
            if (!slots[i].has_value()) return;
            outcome = std::move(*slots[i]);
            slots[i].reset();
        }
        // Images that were done after one that a stop cut short are still reported: their copies exist.
        if (outcome.cut_short) continue;
        emit(i, std::move(outcome));
    }
}

}  // namespace

ImagePlan plan_image(const std::string& path, const RunParams& params) {
    ImagePlan plan;
    const Result<ImageHeader> header = probe_image_file(path);
    if (!header) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path_from_utf8(path), ec);
        plan.memory = ec ? 0 : static_cast<std::uint64_t>(size);
        return plan;
    }
    const ImageHeader& h = header.value();
    plan.width = h.width;
    plan.height = h.height;
    const bool strips_possible = reads_in_strips(h.format);
    const std::uint64_t max_pixels = strips_possible ? kMaxStripPixels : kMaxPixels;
    // A picture above the limit is refused before any pixel is decoded (and its product could overflow).
    if (h.width > max_pixels || h.height > max_pixels || h.width * h.height > max_pixels || h.size_implausible) {
        plan.road = strips_possible ? ReadRoad::Strips : ReadRoad::WholePicture;
        plan.memory = h.file_bytes;
        return plan;
    }
    const std::uint64_t pixels = h.width * h.height;
    const std::uint64_t ink = ink_bytes(params.analysis, h.width, h.height);
    const std::uint64_t whole = pixels * kWorkingTenthsPerPixel / 10 + ink + h.file_bytes + h.held_bytes;
    const bool strips = strips_possible && (pixels > params.strip_pixels || pixels > kMaxPixels ||
                                            (params.memory_budget != 0 && whole > params.memory_budget));
    if (!strips) {
        plan.memory = whole;
        return plan;
    }
    plan.road = ReadRoad::Strips;
    const auto strip_rows = static_cast<std::uint64_t>(
        params.strip_rows > 0 ? params.strip_rows : default_strip_rows(static_cast<int>(h.width)));
    plan.copy_after_analysis = h.held_bytes != 0;
    plan.memory = kStripFixedBytes + h.width * (kStripCopiesPerRow * strip_rows + kStripAnalysisBytesPerColumn) +
                  pixels * kStripTenthsPerPixel / 10 + h.held_bytes;
    if (ink != 0) plan.memory += pixels * kGatheredBytesPerPixel + ink;
    if (params.write_images) plan.memory += h.width * kCopyBytesPerColumn + pixels * kCopyHundredthsPerPixel / 100;
    return plan;
}

std::uint64_t estimate_image_memory(const std::string& path) { return plan_image(path, RunParams{}).memory; }

std::uint64_t default_memory_budget() {
    const std::uint64_t physical = physical_memory_bytes();
    return physical == 0 ? (std::uint64_t{1} << 30) : physical / 4;
}

std::string format_rgb(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

std::vector<std::string> run_header_lines(std::size_t target_count, const std::string& out_dir, Rgb t_gray, Rgb t_red,
                                          Rgb t_pink) {
    return {
        messages::run_started(target_count),
        valid_utf8(messages::run_output_folder(out_dir)),
        messages::run_colours(format_rgb(t_gray), format_rgb(t_red), format_rgb(t_pink)),
    };
}

RunOutcome run_batch(const RunParams& params, RunReporter& reporter) {
    init_image_library();
    RunOutcome run;
    for (const UnlistedFolder& folder : params.unlisted_folders)
        reporter.log_unlisted_folder(valid_utf8(messages::folder_unlisted(folder.path, folder.reason)));
    if (const std::size_t removed = remove_stale_output_files(params.out_dir); removed > 0)
        reporter.log(messages::stale_temporary_files_removed(removed));
    std::vector<ResultRow> records;
    InFlightPeaks peaks;
    process_all(
        params,
        [&](std::size_t i, ImageOutcome&& outcome) {
            // A file's name may hold bytes that are no UTF-8 (the file itself is read and its copy
            // written under its real name); the table and the log are UTF-8 for every reader.
            if (outcome.readable) {
                const std::string shown_name = valid_utf8(outcome.orig_filename);
                reporter.image_analysed(i, shown_name, outcome.counts, outcome.boxes);
                records.push_back({shown_name, outcome.counts});
            } else {
                ++run.unreadable;
                reporter.image_failed(i, ImageFailure::Unreadable, valid_utf8(outcome.failure_reason));
            }
            if (outcome.copy_not_saved) {
                ++run.not_saved;
                reporter.image_failed(i, ImageFailure::CopyNotSaved, valid_utf8(outcome.failure_reason));
            }
            for (const ReportLine& line : outcome.lines) {
                if (line.failure) {
                    reporter.log_failure(valid_utf8(line.text));
                } else {
                    reporter.log(valid_utf8(line.text));
                }
            }
            ++run.processed;
            reporter.progress(run.processed);
        },
        peaks);
    run.peak_in_flight = peaks.images;
    run.peak_estimated_bytes = peaks.bytes;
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
        reporter.log(valid_utf8(messages::table_saved(run.csv_path)));
    } else {
        run.table = TableStatus::Failed;
        reporter.log_failure(valid_utf8(messages::table_not_saved(run.table_write.error())));
    }
    return run;
}

}  // namespace sc
