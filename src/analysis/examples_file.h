#pragma once
// Writing the examples a user marked, in the examples file's own format (read_examples_file reads it
// back): each picture's path relative to the file's folder where it lies beside or below it.

#include <string>
#include <vector>

#include "analysis/learn.h"
#include "base/result.h"

namespace sc {

// "gray", "red", "pink", or "none" for an area in which nothing may be counted.
const char* example_class_key(ColorClass color);

// The file's text: {"examples": [{"image": ..., "class": ..., "box": [x0, y0, x1, y1]}, ...]}.
std::string examples_json(const std::string& file, const std::vector<LearningExample>& examples);

// Writes the file in one step (replace_file): it holds either the old examples or the new ones.
Status write_examples_file(const std::string& file, const std::vector<LearningExample>& examples);

}  // namespace sc
