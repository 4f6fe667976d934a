#include "pixels/color.h"

#include <algorithm>

#include "pixels/pixel_classifier.h"
#include "text/messages.h"
#include "text/text_rules.h"

namespace sc {

namespace {

// One character of the code: its code point and where its bytes lie. A malformed UTF-8 byte
// counts as one character of its own, which no hex digit matches.
struct CodeChar {
    char32_t cp;
    std::size_t pos;
    std::size_t length;
};

constexpr char32_t kMalformed = 0xFFFFFFFF;

// A malformed byte counts as one character of its own.
std::size_t next_char(std::string_view text, std::size_t pos, char32_t& cp) {
    const std::size_t length = decode_utf8_at(text, pos, cp);
    if (length != 0) return length;
    cp = kMalformed;
    return 1;
}

// 0..15, or -1. Letters only in ASCII; digits in any script, since a Japanese input method
// easily produces full-width ones.
int hex_digit_value(char32_t cp) {
    if (cp >= 'a' && cp <= 'f') return static_cast<int>(cp - 'a') + 10;
    if (cp >= 'A' && cp <= 'F') return static_cast<int>(cp - 'A') + 10;
    if (cp == kMalformed) return -1;
    return unicode_digit_value(cp);
}

}  // namespace

Result<Rgb> hex_to_rgb(std::string_view text) {
    const std::string trimmed = trim(text);
    std::string_view code = trimmed;
    while (!code.empty() && code.front() == '#') code.remove_prefix(1);

    CodeChar chars[6];
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < code.size();) {
        char32_t cp;
        const std::size_t length = next_char(code, pos, cp);
        if (count == 6) return fail(messages::kNotSixDigits);
        chars[count++] = CodeChar{cp, pos, length};
        pos += length;
    }
    if (count != 6) return fail(messages::kNotSixDigits);

    int channels[3];
    for (int pair = 0; pair < 3; ++pair) {
        const CodeChar& high = chars[2 * pair];
        const CodeChar& low = chars[2 * pair + 1];
        const int high_value = hex_digit_value(high.cp);
        const int low_value = hex_digit_value(low.cp);
        if (high_value < 0 || low_value < 0) {
            const std::string_view pair_text = code.substr(high.pos, low.pos + low.length - high.pos);
            return fail(messages::unreadable_hex_pair(pair_text));
        }
        channels[pair] = high_value * 16 + low_value;
    }
    return Rgb{channels[0], channels[1], channels[2]};
}

void classify_pixels(const RgbImage& image, Rgb t_gray, Rgb t_red, Rgb t_pink, double color_tol,
                     std::vector<std::uint8_t>& grid) {
    const std::size_t pixel_count =
        image.width > 0 && image.height > 0 ? static_cast<std::size_t>(image.width) * image.height : 0;
    grid.resize(pixel_count);
    if (pixel_count == 0) return;
    // A picture whose buffer is shorter than its size says gets Unmatched for the missing pixels.
    const std::size_t available = std::min(pixel_count, image.pixels.size() / 3);
    const PixelClassifier classifier(t_gray, t_red, t_pink, color_tol);
    classifier.classify(image.pixels.data(), available, grid.data());
    std::fill(grid.begin() + static_cast<std::ptrdiff_t>(available), grid.end(), std::uint8_t{0});
}

std::vector<std::uint8_t> classify_pixels(const RgbImage& image, Rgb t_gray, Rgb t_red, Rgb t_pink, double color_tol) {
    std::vector<std::uint8_t> grid;
    classify_pixels(image, t_gray, t_red, t_pink, color_tol, grid);
    return grid;
}

}  // namespace sc
