// Counting accuracy with learned settings.
//
//   accuracy_bench [SET_DIR] [--out DIR] [--seed N] [--per-colour N] [--jitter PX] [--python EXE]
//                  [--defaults] [--verbose] [--only NAME]
//
// SET_DIR (default ../shared/realistic from the repository root) holds truth.json, the pictures it
// names and score.py. For each picture the program takes up to N of its true squares per colour
// at random (fixed seed) as examples, each side of their boxes moved by up to PX pixels, learns
// settings from them alone, counts the picture with those settings and writes the results table
// (square_results.csv) and the per-square table (details.csv) of the command line into DIR
// (default: accuracy_out in the current folder); then it runs score.py on them, which prints the
// share of pictures counted exactly, the mean count error and the box precision and recall per
// kind. Nothing of the truth but the sampled squares reaches the learning or the counting.
// --defaults counts with the default settings instead, for comparison.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/learn.h"
#include "imageio/image_io.h"
#include "pixels/analyze.h"
#include "platform/path_text.h"

namespace {

using sc::ColorClass;

// Settings of one run, with the values used when an option is absent. The last three flags only
// print diagnoses: their blocks run after a picture's table rows are written and its times taken,
// so they change neither the scores nor the timings.
struct Options {
    std::string set_dir = "../shared/realistic";
    std::string out_dir = "accuracy_out";
    std::string python = "python3";
    std::string only;
    unsigned seed = 1;
    int per_colour = 3;
    int jitter = 3;
    bool defaults = false;
    bool verbose = false;
    bool explain = false;
    bool pieces = false;    // print the colour read of each counted piece of ink that is no true square
    bool measures = false;  // print the surround, contrast and core share of each counted square  // print the true
                            // squares not counted (reads the truth: diagnosis only)
};

// These labels fill the colour column of details.csv as well as the printed diagnoses, so changing
// one changes the table that score.py is given.
const char* colour_name(ColorClass c) {
    switch (c) {
        case ColorClass::Gray: return "灰";
        case ColorClass::Red: return "赤";
        case ColorClass::Pink: return "桃";
        default: return "?";
    }
}

// Maps the class names of truth.json to the colours of the analysis. A name outside the three
// becomes Unmatched instead of failing, so such a true square is compared as a class of its own.
ColorClass class_of(const std::string& name) {
    if (name == "gray") return ColorClass::Gray;
    if (name == "red") return ColorClass::Red;
    if (name == "pink") return ColorClass::Pink;
    return ColorClass::Unmatched;
}

// Hex notation with two digits per channel: 208, 215, 219 gives #d0d7db. That is seven characters
// and the terminator, well within the buffer.
std::string rgb_text(const sc::Rgb& c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// Prints at most three significant digits, not three decimals: 12.345 becomes 12.3. A dash marks a
// tolerance that is not set, which keeps it apart from a tolerance of 0.
std::string tol_text(const std::optional<double>& t) {
    if (!t) return "-";
    std::ostringstream out;
    out.precision(3);
    out << *t;
    return out.str();
}

// One line with the settings a picture was counted with, printed under --verbose so that runs with
// other seeds or examples can be compared.
std::string settings_text(const sc::AnalysisParams& p) {
    std::ostringstream out;
    out << "gray " << rgb_text(p.t_gray) << " tol " << tol_text(p.color_tol_gray) << ", red " << rgb_text(p.t_red)
        << " tol " << tol_text(p.color_tol_red) << ", pink " << rgb_text(p.t_pink) << " tol "
        << tol_text(p.color_tol_pink) << ", paper " << (p.background ? rgb_text(*p.background) : "-") << ", smoothing "
        << p.smoothing << ", fringe " << p.fringe_radius << ", sides " << p.min_side << ".." << p.max_side
        << ", max_area " << p.max_area << ", white " << p.white_level << ", min_area " << p.min_area << ", min_extent "
        << p.min_extent << ", toward_paper " << p.toward_paper << ", min_surround " << p.min_surround
        << ", min_core_share " << p.min_core_share << ", min_contrast " << p.min_contrast << ", ink_contrast "
        << p.ink_contrast << ", min_aspect " << p.min_aspect << ", hue_tol " << p.hue_tol << " (gray "
        << tol_text(p.hue_tol_gray) << ", red " << tol_text(p.hue_tol_red) << ", pink " << tol_text(p.hue_tol_pink)
        << "), toward_ink " << p.toward_ink;
    return out.str();
}

// Returns the exit status 2, so that a wrong command line can be told from the status 1 of an
// unreadable set or a failed scoring.
int usage() {
    std::cerr << "usage: accuracy_bench [SET_DIR] [--out DIR] [--seed N] [--per-colour N] [--jitter PX] "
                 "[--python EXE] [--defaults] [--verbose] [--only NAME]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    bool set_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not read the
        // value again. With "--out results", the word results is consumed here and is not mistaken
        // for SET_DIR; a value that begins with a dash is taken as it stands too.
        const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--out")
            o.out_dir = next();
        else if (a == "--seed")
            o.seed = static_cast<unsigned>(std::stoul(next()));
        else if (a == "--per-colour")
            o.per_colour = std::stoi(next());
        else if (a == "--jitter")
            o.jitter = std::stoi(next());
        else if (a == "--python")
            o.python = next();
        else if (a == "--only")
            o.only = next();
        else if (a == "--defaults")
            o.defaults = true;
        else if (a == "--verbose")
            o.verbose = true;
        else if (a == "--explain")
            o.explain = true;
        else if (a == "--measures")
            o.measures = true;
        else if (a == "--pieces")
            o.pieces = true;
        else if (!a.empty() && a[0] == '-')
            return usage();
        else if (!set_given) {
            // Only the first bare argument names the set; a second one ends in the usage text.
            o.set_dir = a;
            set_given = true;
        } else
            return usage();
    }

    std::ifstream truth_file(sc::path_from_utf8(o.set_dir + "/truth.json"));
    if (!truth_file) {
        std::cerr << "cannot read " << o.set_dir << "/truth.json\n";
        return 1;
    }
    // With the last argument false, malformed JSON yields a discarded value instead of an
    // exception, which the next test turns into a message and status 1. Beyond that, only the
    // presence of "images" is checked; the code below relies on each record having a path and its
    // squares.
    const nlohmann::json truth = nlohmann::json::parse(truth_file, nullptr, false);
    if (truth.is_discarded() || !truth.contains("images")) {
        std::cerr << "truth.json is not a benchmark set\n";
        return 1;
    }
    sc::init_image_library();
    // A folder that already exists is left in place, but the two tables in it are overwritten by
    // the streams opened below.
    std::filesystem::create_directories(sc::path_from_utf8(o.out_dir));
    const std::string results_path = o.out_dir + "/square_results.csv";
    const std::string details_path = o.out_dir + "/details.csv";
    // Binary mode keeps the line ends as written on every platform.
    std::ofstream results(sc::path_from_utf8(results_path), std::ios::binary);
    std::ofstream details(sc::path_from_utf8(details_path), std::ios::binary);
    // The three leading bytes are the UTF-8 byte order mark, by which spreadsheet programs
    // recognise the encoding of the Japanese headings. The column order must match the rows
    // written in the loop below.
    results << "\xEF\xBB\xBF画像ファイル名,灰色四角数,赤色四角数,ピンク四角数,合計四角数\n";
    details << "\xEF\xBB\xBF画像ファイル名,色,min_x,min_y,max_x,max_y,面積\n";

    std::vector<std::string> names;
    for (const auto& [name, record] : truth["images"].items()) names.push_back(name);
    // The position in this order goes into the random seed of each picture, so the order has to be
    // the same from run to run.
    std::sort(names.begin(), names.end());

    double learn_seconds = 0.0, count_seconds = 0.0;
    // The slowest learning of one picture, with its size and number of examples.
    double slowest_learn = 0.0;
    std::string slowest_what;
    // Kept from one picture to the next, as a run's worker keeps it.
    sc::AnalysisWorkspace ws;
    int index = 0;
    for (const std::string& name : names) {
        const nlohmann::json& record = truth["images"][name];
        ++index;
        // Any name containing the text passes. The index has already advanced for skipped
        // pictures, so a picture gets the same examples alone under --only as in a full run.
        if (!o.only.empty() && name.find(o.only) == std::string::npos) continue;
        sc::RgbImage image;
        const std::string path = o.set_dir + "/" + record["path"].get<std::string>();
        if (!sc::decode_image_file(path, image)) {
            std::cerr << name << ": unreadable\n";
            // A picture that cannot be decoded gets no row in either table, not a row of zeros;
            // the same holds further down when learning fails.
            continue;
        }
        // Starts from the default settings: they are what learning is given to begin with, and
        // under --defaults the picture is counted with them unchanged.
        sc::AnalysisParams params;
        if (!o.defaults) {
            // Up to per_colour true squares of each colour, their boxes moved as a hand would draw them.
            std::mt19937 rng(o.seed * 7919u + static_cast<unsigned>(index));
            // The example picture only points at the decoded image, which therefore has to stay
            // alive and unchanged until learning is done.
            sc::ExamplePicture picture;
            picture.image = &image;
            for (const char* colour : {"gray", "red", "pink"}) {
                // Pointers into the truth, which is constant and outlives them, so the squares
                // need not be copied.
                std::vector<const nlohmann::json*> squares;
                for (const auto& s : record["squares"])
                    if (s["class"] == colour) squares.push_back(&s);
                // One generator serves all three colours in a fixed order, so a change in the
                // draws for gray also changes the examples of red and pink. The standard leaves
                // the exact results of shuffle and the distribution to the library, so the same
                // seed can pick other squares on another toolchain.
                std::shuffle(squares.begin(), squares.end(), rng);
                if (static_cast<int>(squares.size()) > o.per_colour)
                    squares.resize(static_cast<std::size_t>(o.per_colour));
                std::uniform_int_distribution<int> move(-o.jitter, o.jitter);
                for (const nlohmann::json* s : squares) {
                    const auto& box = (*s)["box"];
                    sc::LearningExample e;
                    e.image = path;
                    e.color = class_of(colour);
                    // Each side moves on its own and is then held inside the picture. The far
                    // sides are clamped from the near ones upwards, so a box never turns inside
                    // out: a true span 10..12 moved by +3 and -3 would be 13..9 and becomes
                    // 13..13, one pixel wide.
                    e.min_x = std::clamp(box[0].get<int>() + move(rng), 0, image.width - 1);
                    e.min_y = std::clamp(box[1].get<int>() + move(rng), 0, image.height - 1);
                    e.max_x = std::clamp(box[2].get<int>() + move(rng), e.min_x, image.width - 1);
                    e.max_y = std::clamp(box[3].get<int>() + move(rng), e.min_y, image.height - 1);
                    picture.examples.push_back(e);
                    if (o.verbose)
                        std::cout << name << ": example " << colour << " [" << e.min_x << "," << e.min_y << ","
                                  << e.max_x << "," << e.max_y << "]\n";
                }
            }
            // The clock covers learning alone, without decoding or drawing examples. A failed
            // learning still adds to the time, since the result is looked at only afterwards.
            const auto start = std::chrono::steady_clock::now();
            sc::Result<sc::AnalysisParams> learned = sc::learn_settings({picture}, params);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            learn_seconds += seconds;
            if (seconds > slowest_learn) {
                slowest_learn = seconds;
                slowest_what = name + " (" + std::to_string(image.width) + " x " + std::to_string(image.height) + ", " +
                               std::to_string(picture.examples.size()) + " examples)";
            }
            if (!learned) {
                std::cerr << name << ": " << learned.error() << "\n";
                continue;
            }
            params = learned.value();
        }
        // Only the plain counting is timed; the repeated analyses of the diagnoses below stay out
        // of the figure.
        const auto start = std::chrono::steady_clock::now();
        sc::SquareCounts counts;
        std::vector<sc::SquareBox> boxes;
        sc::analyze_pixels(image, params, ws, counts, boxes);
        count_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        results << name << "," << counts.gray << "," << counts.red << "," << counts.pink << "," << counts.total << "\n";
        for (const sc::SquareBox& b : boxes)
            details << name << "," << colour_name(b.color) << "," << b.min_x << "," << b.min_y << "," << b.max_x << ","
                    << b.max_y << "," << b.area << "\n";
        if (o.verbose) std::cout << name << ": " << settings_text(params) << "\n";
        if (o.measures) {
            // For every counted square: its surround, contrast and core share, and whether it is a
            // true square (reads the truth: diagnosis only).
            const auto measure = [&](auto set) {
                // Each probe changes one setting on a copy, raising a minimum so far that counted
                // squares should fail that test and turn up among the rejected regions, whose
                // value is then read as the measured figure. Every call overwrites counts and
                // boxes.
                sc::AnalysisParams probe = params;
                set(probe);
                std::vector<sc::RejectedRegion> rejected;
                sc::analyze_pixels(image, probe, ws, counts, boxes, &rejected);
                return rejected;
            };
            const auto surround = measure([](sc::AnalysisParams& p) { p.min_surround = 2.0; });
            const auto contrast = measure([](sc::AnalysisParams& p) { p.min_contrast = 1e9; });
            const auto core = measure([](sc::AnalysisParams& p) { p.min_core_share = 2.0; });
            // The probes have left boxes holding their own outcome, so the picture is counted
            // again with the real settings. The loop below and the --pieces block both read boxes
            // and would otherwise see the last probe.
            sc::analyze_pixels(image, params, ws, counts, boxes);
            // Finds the region by its four exact sides. A result of -1 means that the probe's list
            // holds no region with that box, so it is no measurement.
            const auto value_of = [](const std::vector<sc::RejectedRegion>& list, const sc::SquareBox& b) {
                for (const sc::RejectedRegion& r : list)
                    if (r.min_x == b.min_x && r.min_y == b.min_y && r.max_x == b.max_x && r.max_y == b.max_y)
                        return r.value;
                return -1.0;
            };
            for (const sc::SquareBox& b : boxes) {
                // A counted square is true if a true square of its colour has all four sides
                // within 3 pixels, 3 included. For a true box 10,10,20,20 the box 13,10,20,17
                // matches and 14,10,20,20 does not.
                bool real = false;
                for (const auto& s : record["squares"]) {
                    const auto& t = s["box"];
                    real = real ||
                           (class_of(s["class"]) == b.color && std::abs(b.min_x - t[0].get<int>()) <= 3 &&
                            std::abs(b.min_y - t[1].get<int>()) <= 3 && std::abs(b.max_x - t[2].get<int>()) <= 3 &&
                            std::abs(b.max_y - t[3].get<int>()) <= 3);
                }
                // Box sides are inclusive, hence the +1: 10..20 is 11 pixels wide.
                std::cout << "M " << name << " " << (real ? "TP" : "FP") << " " << colour_name(b.color) << " "
                          << (b.max_x - b.min_x + 1) << " " << (b.max_y - b.min_y + 1) << " " << value_of(surround, b)
                          << " " << value_of(contrast, b) << " " << value_of(core, b) << "\n";
            }
        }
        if (o.pieces && params.reads_ink()) {
            sc::InkPicture ink;
            sc::read_against_paper(image, ink);
            for (const sc::SquareBox& b : boxes) {
                // Compares the place alone and ignores the colour, unlike right_colour below.
                // After squares with the right colour are skipped, a true value here means that
                // the place is right and the colour wrong.
                bool real = false;
                for (const auto& s : record["squares"]) {
                    const auto& t = s["box"];
                    real = real ||
                           (std::abs(b.min_x - t[0].get<int>()) <= 3 && std::abs(b.min_y - t[1].get<int>()) <= 3 &&
                            std::abs(b.max_x - t[2].get<int>()) <= 3 && std::abs(b.max_y - t[3].get<int>()) <= 3);
                }
                bool right_colour = false;
                for (const auto& s : record["squares"]) {
                    const auto& t = s["box"];
                    right_colour = right_colour ||
                                   (class_of(s["class"]) == b.color && std::abs(b.min_x - t[0].get<int>()) <= 3 &&
                                    std::abs(b.min_y - t[1].get<int>()) <= 3 &&
                                    std::abs(b.max_x - t[2].get<int>()) <= 3 &&
                                    std::abs(b.max_y - t[3].get<int>()) <= 3);
                }
                if (right_colour) continue;
                sc::RegionStats r;
                r.min_x = b.min_x;
                r.min_y = b.min_y;
                r.max_x = b.max_x;
                r.max_y = b.max_y;
                // Reads the colour of the piece again from its box, at the ink level the picture
                // was counted with.
                const sc::PieceReading piece = sc::read_piece(ink, r, sc::ink_strength(params.ink_contrast));
                const double* rgb = piece.rgb;
                // The distance and tolerance printed belong to the nearest target, which need not
                // be the colour the square was counted as; the hue offset is taken from the
                // counted colour's own target.
                const sc::NearestTarget n = sc::nearest_target(rgb, params);
                // The top left pixel of the box as it is in the picture, to set beside the colour
                // read against the paper. The casts to int below make the stream print numbers
                // instead of characters.
                const std::uint8_t* paper_probe = image.at(b.min_x, b.min_y);
                std::cout << "P " << name << (real ? " wrong-colour " : " ") << colour_name(b.color) << " [" << b.min_x
                          << "," << b.min_y << "," << b.max_x << "," << b.max_y << "] colour " << rgb[0] << " "
                          << rgb[1] << " " << rgb[2] << " dist " << n.distance << " tol " << n.tolerance << " hue "
                          << sc::hue_offset(rgb, b.color == ColorClass::Red    ? params.t_red
                                                 : b.color == ColorClass::Pink ? params.t_pink
                                                                               : params.t_gray)
                          << " corner " << int(paper_probe[0]) << " " << int(paper_probe[1]) << " "
                          << int(paper_probe[2]) << "\n";
                const sc::Rgb& target = b.color == ColorClass::Red    ? params.t_red
                                        : b.color == ColorClass::Pink ? params.t_pink
                                                                      : params.t_gray;
                // The pointer itself tells the two readings apart and picks the label; the fill is
                // printed for the band only.
                for (const double* reading : {piece.ring_rgb, piece.rim_rgb})
                    std::cout << "  " << (reading == piece.ring_rgb ? "band" : "rim") << " " << reading[0] << " "
                              << reading[1] << " " << reading[2] << " hue " << sc::hue_offset(reading, target)
                              << (reading == piece.ring_rgb ? " fill " + std::to_string(piece.ring_fill) : "") << "\n";
            }
        }
        if (o.explain) {
            // Every true square not counted, with the regions of its colour near it and their verdicts.
            std::vector<sc::RejectedRegion> rejected;
            // Same settings as the count, so boxes keeps its meaning; the run is repeated to
            // obtain the rejected regions.
            sc::analyze_pixels(image, params, ws, counts, boxes, &rejected);
            for (const auto& s : record["squares"]) {
                const auto& b = s["box"];
                const int x0 = b[0], y0 = b[1], x1 = b[2], y1 = b[3];
                // True if a box touches the true square grown by 2 pixels on each side: for a true
                // span 10..20, a region starting at 22 is near and one starting at 23 is not.
                const auto near = [&](int a0, int b0, int a1, int b1) {
                    return a0 <= x1 + 2 && a1 >= x0 - 2 && b0 <= y1 + 2 && b1 >= y0 - 2;
                };
                const bool counted = std::any_of(boxes.begin(), boxes.end(), [&](const sc::SquareBox& c) {
                    return c.color == class_of(s["class"]) && std::abs(c.min_x - x0) <= 3 &&
                           std::abs(c.min_y - y0) <= 3 && std::abs(c.max_x - x1) <= 3 && std::abs(c.max_y - y1) <= 3;
                });
                if (counted) continue;
                std::cout << "  missed " << s["class"].get<std::string>() << " " << b.dump() << " "
                          << s["style"].get<std::string>() << "\n";
                // The filter looks at place and size only, so regions of other colours are listed
                // too, which shows a square read as the wrong colour. Specks under 4 pixels are
                // left out. The verdict is the number of the rejection reason.
                for (const sc::RejectedRegion& r : rejected)
                    if (near(r.min_x, r.min_y, r.max_x, r.max_y) && r.area >= 4)
                        std::cout << "    region " << colour_name(r.color) << " [" << r.min_x << "," << r.min_y << ","
                                  << r.max_x << "," << r.max_y << "] area " << r.area << " verdict "
                                  << static_cast<int>(r.reason) << " value " << r.value << "\n";
                // Shows squares that were counted here but did not match, because of another
                // colour or a side more than 3 pixels off.
                for (const sc::SquareBox& c : boxes)
                    if (near(c.min_x, c.min_y, c.max_x, c.max_y))
                        std::cout << "    counted " << colour_name(c.color) << " [" << c.min_x << "," << c.min_y << ","
                                  << c.max_x << "," << c.max_y << "]\n";
            }
        }
    }
    // Closing writes out what is still buffered; score.py opens both files next and could
    // otherwise find them cut short.
    results.close();
    details.close();
    std::cout << "learning " << learn_seconds << " s, counting " << count_seconds << " s in all\n";
    // Empty when nothing was learned, as under --defaults.
    if (!slowest_what.empty()) std::cout << "slowest learning " << slowest_learn << " s: " << slowest_what << "\n";
    // The quotes keep paths with spaces together as single arguments.
    const std::string command = o.python + " \"" + o.set_dir + "/score.py\" \"" + o.set_dir + "\" \"" + results_path +
                                "\" \"" + details_path + "\"" + (o.verbose ? " --per-image" : "");
    // The script writes to the same output from its own process, so the lines above are flushed
    // first to keep the order right when the output goes to a file or pipe.
    std::cout.flush();
    // Any non-zero result, including a script that could not be started, becomes status 1.
    // Pictures skipped above do not affect the status by themselves.
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
