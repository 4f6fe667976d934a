#pragma once
// Plain records shared by the analysis, the batch run and the window.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace sc {

// One colour, each channel 0..255. Written in log lines as "(r, g, b)".
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A colour code "#rrggbb" (lower-case hex digits) known when compiling, so that the defaults below read
// as the user writes them; a code that is not one does not compile. Users' codes go through hex_to_rgb.
consteval Rgb rgb_code(std::string_view code) {
    if (code.size() != 7 || code[0] != '#') throw "a colour code is # and six hex digits";
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw "a colour code is # and six hex digits";
    };
    return Rgb{digit(code[1]) * 16 + digit(code[2]), digit(code[3]) * 16 + digit(code[4]),
               digit(code[5]) * 16 + digit(code[6])};
}

// Class of one pixel. The numbering is also the preference on equal distances.
enum class ColorClass : std::uint8_t { Unmatched = 0, Gray = 1, Red = 2, Pink = 3 };

// A decoded picture: 8-bit RGB, 3 bytes per pixel, rows from the top.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // size 3 * width * height
    // The file's EXIF orientation (1..8, 1 when it has none): how viewers turn the picture for
    // showing. The pixels stay as stored, so the analysis never sees it; it only goes back onto
    // the annotated copy, so that viewers turn the copy like the original.
    int orientation = 1;

    std::uint8_t* at(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
    const std::uint8_t* at(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

// Inclusive pixel bounds of a counted square, with the class and pixel count of its region
// (the latter two feed the per-square table of the command line).
struct SquareBox {
    int min_x = 0;
    int min_y = 0;
    int max_x = 0;
    int max_y = 0;
    ColorClass color = ColorClass::Unmatched;
    std::int64_t area = 0;
    friend bool operator==(const SquareBox&, const SquareBox&) = default;
};

struct SquareCounts {
    std::int64_t gray = 0;
    std::int64_t red = 0;
    std::int64_t pink = 0;
    std::int64_t total = 0;
    friend bool operator==(const SquareCounts&, const SquareCounts&) = default;
};

// The detection parameters of one run. Their defaults here are the user settings' defaults too
// (settings/setting_rows.h reads them from a default AnalysisParams).
struct AnalysisParams {
    std::int64_t min_area = 15;
    double color_tol = 38.0;
    double min_extent = 0.45;
    bool detect_hollow = true;
    Rgb t_gray = rgb_code("#d0d7db");
    Rgb t_red = rgb_code("#c83838");
    Rgb t_pink = rgb_code("#f2cbd1");

    // Detection settings beyond the eight above. At their defaults each does nothing, and the
    // analysis is exactly the one described by the eight alone.

    // A tolerance of its own for one target colour; unset, the colour uses color_tol.
    std::optional<double> color_tol_gray;
    std::optional<double> color_tol_red;
    std::optional<double> color_tol_pink;
    // The colour of the paper. When set, it competes with the targets in the nearest-colour rule:
    // a pixel strictly nearer to it than to every target stays unmatched, whatever the tolerances.
    std::optional<Rgb> background;
    // Each target colour also stands for the colours from it this share of the way towards the
    // paper colour (white without one), 0..1: blur and anti-aliasing lighten thin outlines and small
    // squares towards the paper, while darker things such as text lie the other way. 0: the target
    // colour alone.
    double toward_paper = 0.0;
    // Side of the square window (3 or 5) of the median taken of every channel before classifying,
    // which removes JPEG noise and specks; 0 or 1: none. Only the classification sees the smoothed
    // picture: the interior test and the copies keep the original pixels.
    int smoothing = 0;
    // Anti-aliased edges: a pixel of a target colour within this many pixels (in both directions)
    // of a pixel at least twice as far from the paper (white without a paper colour) as that target
    // colour is the edge of something stronger (a red square's pink rim, a gray rim around dark
    // text) and stays unmatched. 0: off.
    int fringe_radius = 0;
    // Regions larger than this many pixels, or whose box has a side longer than this, are not
    // squares (large areas of a near-target tint). 0: no limit.
    std::int64_t max_area = 0;
    int max_side = 0;
    // Regions whose box has a side shorter than this are not squares (specks). 0: no limit.
    int min_side = 0;
    // Squares are near square whatever their size: a box whose shorter side is less than this share
    // of its longer one is not a square (a word, a stroke of text). 0: only the fixed range of
    // ratios every region is held to.
    double min_aspect = 0.0;
    // The interior test takes a pixel for white when each of its channels is at least this level;
    // 255 asks for pure white.
    int white_level = 255;
    // A square stands on its own on the paper: of the pixels 2 to 3 pixels outside its box, at
    // least this share must be nearer to the paper colour (white without one) than to the square's
    // target colour. 0: no such test. Boxes taller than max_side (256 rows without it) are not
    // tested. With ink_contrast, the pixels of that band beside and above the box (those below it
    // are not read yet when the piece is judged) must be paper: less than half the ink contrast
    // from white, read against the paper.
    double min_surround = 0.0;
    // A filled square is painted in one colour: of the pixels in its box within the tolerance of
    // its target colour, at least this share must lie within half the tolerance. 0: no such test.
    // Outlines (blurred thin lines) and boxes taller than max_side (256 rows without it) are not
    // tested.
    double min_core_share = 0.0;
    // A square stands out from its surroundings: the mean colour of the pixels 2 to 3 pixels outside
    // its box must lie at least this share of the paper's distance away from the target colour.
    // 0: no such test. Boxes taller than max_side (256 rows without it) are not tested.
    double min_contrast = 0.0;
    // Squares read as pieces of ink on their paper: when above 0, the paper is estimated from the
    // surroundings of every place and each pixel is read relative to it (so that uneven lighting
    // and tinted paper read as white paper, and the target colours are the colours on white
    // paper), ink is every pixel at least this colour distance from the paper, and each connected
    // piece of ink is judged as one region, of the target colour nearest to the colour of its
    // stronger pixels (within that colour's tolerance; toward_paper then reaches towards white,
    // the paper's colour on that scale). The paper colour, smoothing and edge removal, and the
    // core share and contrast tests play no part then, and the surround test reads the ink. Needs the whole picture: a
    // picture handed over row by row is gathered first. 0: off, each pixel is classed on its own.
    double ink_contrast = 0.0;
    // With ink_contrast: a piece of ink must cover at least this share of its box's outline, within
    // a band of a few pixels along each side. A square, filled or an outline, covers all of it;
    // letters, words, blobs and strokes leave much of it open. 0: no such test.
    double min_edge_cover = 0.0;
    // With ink_contrast: a piece of a coloured target (red, pink) must keep that colour's hue. Its
    // colour, less the gray of its own mean, may be shorter than the target's (lightened by the
    // paper, washed out by JPEG) but may stray from the target's direction by at most this colour
    // distance: brown, orange and purple marks lie beside red and pink, not along them. Targets
    // close to gray have no hue to keep and are not tested. 0: no such test.
    double hue_tol = 0.0;
    // The same for one target colour alone; empty: hue_tol.
    std::optional<double> hue_tol_gray;
    std::optional<double> hue_tol_red;
    std::optional<double> hue_tol_pink;
    // With ink_contrast: a target colour with a hue (at least 15 away from the gray of its own mean) also takes
    // the colours up to this share of the way from it away from the paper: darker, as a square's
    // colour less the paper that blur mixed into it, and as much more of its hue as JPEG takes from a
    // thin outline. The squares marked as examples are often thin or small and so paler than the
    // filled squares of the same colour. Gray has no hue, and darker gray is text: not for it. 0: off.
    double toward_ink = 0.0;

    // The tolerance that applies to one target colour.
    double tolerance_for(ColorClass color) const {
        const std::optional<double>& own = color == ColorClass::Gray  ? color_tol_gray
                                           : color == ColorClass::Red ? color_tol_red
                                                                      : color_tol_pink;
        return own ? *own : color_tol;
    }
    // The hue tolerance that applies to one target colour.
    double hue_tolerance_for(ColorClass color) const {
        const std::optional<double>& own = color == ColorClass::Gray  ? hue_tol_gray
                                           : color == ColorClass::Red ? hue_tol_red
                                                                      : hue_tol_pink;
        return own ? *own : hue_tol;
    }
    // Whether any target colour is held to its hue.
    bool tests_hue() const {
        return hue_tol > 0.0 || hue_tol_gray.value_or(0.0) > 0.0 || hue_tol_red.value_or(0.0) > 0.0 ||
               hue_tol_pink.value_or(0.0) > 0.0;
    }
    // Whether the classification is the plain nearest-colour rule with one tolerance.
    bool plain_classification() const {
        return !color_tol_gray && !color_tol_red && !color_tol_pink && !background && smoothing <= 1 &&
               fringe_radius <= 0 && min_surround <= 0.0 && toward_paper <= 0.0 && min_core_share <= 0.0 &&
               min_contrast <= 0.0 && ink_contrast <= 0.0;
    }
    // Whether squares are read as pieces of ink on their local paper.
    bool reads_ink() const { return ink_contrast > 0.0; }
    friend bool operator==(const AnalysisParams&, const AnalysisParams&) = default;
};

// A part of a picture being written: columns [x, x + width) of rows [y, y + rows), 3 bytes per
// pixel, each row `stride` bytes after the one above.
struct PixelStrip {
    int x = 0;
    int y = 0;
    int width = 0;
    int rows = 0;
    std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
};

// The surround test's band around a box, and how many rows of a picture handed over row by row
// it can look at: boxes taller are not tested.
inline constexpr int kSurroundNear = 2;
inline constexpr int kSurroundFar = 3;
inline int surround_rows(const AnalysisParams& params) { return params.max_side > 0 ? params.max_side : 256; }

// What analyze_image returns: either unreadable, with the reason, or the counts, the boxes of the
// counted squares in the order of acceptance, and the decoded picture.
struct AnalysisResult {
    bool readable = false;
    // Why the file could not be read, in the user's words; ok when `readable`.
    Status status;
    SquareCounts counts;
    std::vector<SquareBox> detected_boxes;
    RgbImage image;
};

}  // namespace sc
