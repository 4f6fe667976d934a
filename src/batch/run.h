#pragma once
// One batch run: analyse every target, write the annotated images and the results table, and
// report to whoever runs it (the window, the command line, the tests) through RunReporter.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/stop_token.h"
#include "batch/paths.h"
#include "pixels/types.h"

namespace sc {

// Above this many pixels a picture is read strip by strip: its whole-picture road would take more than
// a few hundred megabytes, and the strip road is as fast there (bench/analysis/strip_bench).
inline constexpr std::uint64_t kDefaultStripPixels = 64ull * 1000 * 1000;

struct RunParams {
    std::vector<std::string> targets;
    // Folders of the input tree that the walk could not list (find_targets): the run names each
    // before its first image (RunReporter::log_unlisted_folder).
    std::vector<UnlistedFolder> unlisted_folders;
    AnalysisParams analysis;
    std::string out_dir;
    bool write_images = true;  // false: count only
    unsigned jobs = 1;         // images analysed at once
    // Asked to stop from any thread: no further image starts, the images in flight give up within a
    // few rows (decoding, analysing, encoding or reading a strip) and leave no copy and no temporary
    // file, and the run ends as usual on the images done: their lines, their table. A default token:
    // the run cannot be stopped.
    StopToken stop;
    // Bytes that the images in flight may take together, by their estimates (plan_image): an image
    // starts only while the estimates of those in flight, its own included, stay within it. One image
    // is always allowed, whatever its size. 0: no limit. A picture that would not fit it whole is read
    // strip by strip.
    std::uint64_t memory_budget = 0;
    // Pictures above this many pixels are read strip by strip (plan_image).
    std::uint64_t strip_pixels = kDefaultStripPixels;
    // Rows decoded at a time on that road; 0: chosen from the width.
    int strip_rows = 0;
};

enum class TableStatus { NoReadableImage, Written, Failed };

// How the run came out: a record of the run, not a failure channel (a run always ends). The front
// ends turn it into their closing word, so that no failure passes for a success.
struct RunOutcome {
    TableStatus table = TableStatus::NoReadableImage;
    std::string csv_path;        // where the table goes, or where an earlier run's table lies
    Status table_write;          // the table's write; its failure's text when `table` is Failed
    std::size_t unreadable = 0;  // targets that could not be read: no row in the table
    std::size_t not_saved = 0;   // annotated copies that could not be written: their rows are in the table
    // Nothing was readable and csv_path holds an earlier run's table, left as it was.
    bool earlier_table = false;
    // Targets reported, in target order: all of them unless stopped. A stop reports every image that
    // was done, skipping those it cut short.
    std::size_t processed = 0;
    bool stopped = false;  // a stop ended the run before every target was done
    // The most images in flight at once, and the most bytes their estimates added up to at once.
    std::size_t peak_in_flight = 0;
    std::uint64_t peak_estimated_bytes = 0;
};

enum class ImageFailure : std::uint8_t { Unreadable, CopyNotSaved };

// Called on the run's own thread, strictly in the order of the targets.
class RunReporter {
public:
    virtual ~RunReporter() = default;
    virtual void log(const std::string& line) = 0;
    // A line that tells of a failure (an image not read, a copy not written, no result, the table not
    // written), in its place among the others. Logged like any line unless the reporter also has to
    // show failures where the other lines do not go.
    virtual void log_failure(const std::string& line) { log(line); }
    // The line naming a folder that the walk could not list, logged before the first image's. A
    // failure line; a reporter whose log the user may not see puts it on standard error too.
    virtual void log_unlisted_folder(const std::string& line) { log_failure(line); }
    // `done` images of the run are finished and reported (1-based, after that image's lines).
    virtual void progress(std::size_t done) = 0;
    // Every readable image's counts and boxes, before its lines are logged.
    virtual void image_analysed(std::size_t /*index*/, const std::string& /*orig_filename*/,
                                const SquareCounts& /*counts*/, const std::vector<SquareBox>& /*boxes*/) {}
    // An image that could not be read, or whose copy could not be written (after its counts), with
    // the reason its lines give; before its lines are logged.
    virtual void image_failed(std::size_t /*index*/, ImageFailure /*failure*/, const std::string& /*reason*/) {}
};

// The three lines logged when a run starts.
std::vector<std::string> run_header_lines(std::size_t target_count, const std::string& out_dir, Rgb t_gray, Rgb t_red,
                                          Rgb t_pink);

// "(208, 215, 219)"
std::string format_rgb(Rgb c);

// How an image is read: decoded whole, or a strip of rows at a time (analyze_image_in_strips, with the
// annotated copy written strip by strip as well).
enum class ReadRoad { WholePicture, Strips };

struct ImagePlan {
    ReadRoad road = ReadRoad::WholePicture;
    std::uint64_t memory = 0;  // the working memory expected on that road
    std::uint64_t width = 0;   // the picture's size from the header (0 when it cannot be read)
    std::uint64_t height = 0;
    // The decoder keeps the whole picture (progressive JPEG, interlaced PNG): on the strip road the
    // copy is then written after the analysis, not beside it, so that one such decode is held at a time.
    bool copy_after_analysis = false;
};

// The road of an image and its working memory, from its header alone. Pictures in a format read in
// strips (reads_in_strips: not BMP) take the strip road when they have more than `strip_pixels`
// pixels, more than the whole-picture limit (kMaxPixels), or a whole-picture estimate above the
// budget; the others are decoded whole. Whole: the decoded picture and the analysis' own buffers
// per pixel, plus the file's bytes, which are read whole. Strips: a few strips of rows, the
// analysis' buffers per column, a little per pixel for the squares found, and what the decoder keeps
// of the whole picture (ImageHeader::held_bytes, once: such a copy is decoded after the analysis);
// the annotated copy's second decode and encoder when copies are written. Whole pictures hold the
// decoder's share too while they are decoded. With squares read as ink, both roads add the rows
// read against the paper, and the strip road the whole picture, which it gathers before reading
// it. A file whose header cannot be read, or that is refused from its header (above the limit, or
// too small for the size it claims), counts as its size alone (its decode will fail).
ImagePlan plan_image(const std::string& path, const RunParams& params);

// plan_image's memory with the default parameters.
std::uint64_t estimate_image_memory(const std::string& path);

// A quarter of the machine's physical memory (1 GiB when the system cannot tell): the budget of the
// images in flight when the user has not set one.
std::uint64_t default_memory_budget();

// Runs the whole batch and returns how it came out. The folders that could not be listed come first,
// one line each (messages::folder_unlisted). Whatever `jobs` is, the log, the table and every
// file written are those of a run one image at a time: a target is read only after every earlier
// target that writes its path has written it, and copies that go to one path are written in target
// order, after every earlier target reading that path has read it. Logs the per-image lines and the closing line
// ("[完了] ...", "[CSV保存エラー] ..." or "[結果なし] ..."), preceded by "[中止] ..." when the run
// was stopped (RunParams::stop). Throws nothing of its own; an exception from the reporter ends the
// run at once, with its workers stopped and joined, and no table written.
RunOutcome run_batch(const RunParams& params, RunReporter& reporter);

}  // namespace sc
