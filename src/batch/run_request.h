#pragma once
// The checks of a run request, shared by the window's run button and the command line: the texts as
// the user typed them either become the run's parameters or the warning that stops the run.

#include <string>
#include <vector>

#include "base/result.h"
#include "batch/run.h"
#include "settings/setting_rows.h"

namespace sc {

// What the user gave, untouched: the input texts and every setting's field as typed (a setting left
// out takes its default; the output folder's is empty).
struct RunRequestTexts {
    std::string file;    // a single image, or empty
    std::string folder;  // a folder to walk, or empty
    FieldTexts fields;   // by settings key
};

// Why a request was refused: the window shows both in a warning box, the command line prints the text.
struct RunWarning {
    std::string title;
    std::string text;
};

// Checks in this order and stops at the first problem: the output folder is not empty, the file or
// folder gives at least one image with one of `valid_exts`, every number of the setting rows reads
// (one warning for all of them), and each colour code reads, in the rows' order. The three paths are read by
// `path_text`: trimmed, and one pair of surrounding double quotes taken away. On success the parameters hold the
// targets, the folders the walk could not list (also named in the no-targets warning), the analysis
// parameters and the output folder so read; write_images and jobs keep their defaults.
Result<RunParams, RunWarning> check_run_request(const RunRequestTexts& texts,
                                                const std::vector<std::string>& valid_exts);

// Why `input`, a file or a folder as typed (read by `path_text`), gives no image with one of
// `valid_exts`, in the user's words, for a message that names it: not there, a name the system keeps
// for a device, a folder without such images, neither a file nor a folder.
std::string why_no_targets(const std::string& input, const std::vector<std::string>& valid_exts);

}  // namespace sc
