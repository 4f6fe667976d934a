#pragma once
// Plain records shared by the analysis, the batch run and the window.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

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

// What analyze_image returns: either unreadable, or the counts, the boxes of the counted squares
// in the order of acceptance, and the decoded picture.
struct AnalysisResult {
    bool readable = false;
    SquareCounts counts;
    std::vector<SquareBox> detected_boxes;
    RgbImage image;
};

}  // namespace sc
