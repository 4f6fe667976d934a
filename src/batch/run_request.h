#pragma once
// The checks of a run request, shared by the window's run button and the command line: the texts as
// the user typed them either become the run's parameters or the warning that stops the run.

#include <string>
#include <vector>

#include "base/result.h"
#include "batch/run.h"

namespace sc {

// What the user gave, untouched: entry texts, number texts and colour codes as typed.
struct RunRequestTexts {
    std::string file;    // a single image, or empty
    std::string folder;  // a folder to walk, or empty
    std::string out_dir;
    std::string min_area;
    std::string color_tol;
    std::string min_extent;
    std::string hex_gray;
    std::string hex_red;
    std::string hex_pink;
    bool detect_hollow = true;
};

// Why a request was refused: the window shows both in a warning box, the command line prints the text.
struct RunWarning {
    std::string title;
    std::string text;
};

// Checks in this order and stops at the first problem: the output folder is not empty, the file or
// folder gives at least one image with one of `valid_exts`, the three numbers read, and each colour
// code (gray, red, pink) reads. The three paths are read by `path_text`: trimmed, and one pair of
// surrounding double quotes taken away. On success the parameters hold the targets, the analysis
// parameters and the output folder so read; write_images and jobs keep their defaults.
Result<RunParams, RunWarning> check_run_request(const RunRequestTexts& texts,
                                                const std::vector<std::string>& valid_exts);

}  // namespace sc
