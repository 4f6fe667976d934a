#pragma once
// Detection settings learned from examples: squares marked by hand in a few pictures (a box around
// each, up to a few pixels off) and areas in which nothing may be counted. The result is ordinary
// settings: the target colours read from the marked squares' own pixels, a tolerance and a hue
// tolerance per colour with a margin around their spread, how far towards stronger colours a
// colour reaches, the paper colour around them, size limits with a margin around the marked sizes,
// the smoothing and the edge removal, checked by counting the example pictures with them.
//
// An examples file is JSON:
//   {"examples": [{"image": "PATH", "class": "gray"|"red"|"pink"|"none", "box": [x0, y0, x1, y1]}, ...]}
// with PATH relative to the file's folder and the box in inclusive pixel coordinates.

#include <string>
#include <vector>

#include "base/result.h"
#include "pixels/analyze.h"
#include "pixels/types.h"

namespace sc {

struct LearningExample {
    std::string image;                         // the picture's path (from a file: already joined to the file's folder)
    ColorClass color = ColorClass::Unmatched;  // Unmatched: an area in which nothing may be counted
    int min_x = 0;
    int min_y = 0;
    int max_x = 0;
    int max_y = 0;
};

// One decoded picture and the examples marked in it (their `image` is not looked at).
struct ExamplePicture {
    const RgbImage* image = nullptr;
    std::vector<LearningExample> examples;
};

// Reads an examples file. Failures name the file or the entry (counted from 1) in Japanese.
Result<std::vector<LearningExample>> read_examples_file(const std::string& path);

// Learns settings from examples in pictures already decoded; the settings not learned come from
// `base`. Fails when no square is marked or a box lies outside its picture.
Result<AnalysisParams> learn_settings(const std::vector<ExamplePicture>& pictures, const AnalysisParams& base);

// The same, reading the pictures the examples name (each once).
Result<AnalysisParams> learn_settings(const std::vector<LearningExample>& examples, const AnalysisParams& base);

// How well settings count the examples of one picture: marked squares counted (a counted box of the
// marked colour whose every side lies within 4 pixels of the marked box's), and counted squares
// inside areas marked "none".
struct ExampleCheck {
    int squares = 0;
    int squares_found = 0;
    int none_areas = 0;
    int none_areas_clean = 0;
};
ExampleCheck check_examples(const ExamplePicture& picture, const AnalysisParams& params);
// The same with the analysis's buffers kept by the caller, for checking one picture again and again.
ExampleCheck check_examples(const ExamplePicture& picture, const AnalysisParams& params, AnalysisWorkspace& ws);

}  // namespace sc
