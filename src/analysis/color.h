#pragma once
// Target colour codes and classification of every pixel to its nearest target colour.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/types.h"
#include "base/result.h"

namespace sc {

// "#102030" -> (16, 32, 48). Trims Unicode white space, removes every leading '#',
// accepts any Unicode decimal digit as a hex digit. Fails with the text to show the user.
Result<Rgb> hex_to_rgb(std::string_view text);

// One ColorClass byte per pixel, index y * width + x. `grid` is resized and overwritten
// (callers keep it across images to avoid fresh allocations).
void classify_pixels(const RgbImage& image, Rgb t_gray, Rgb t_red, Rgb t_pink, double color_tol,
                     std::vector<std::uint8_t>& grid);
std::vector<std::uint8_t> classify_pixels(const RgbImage& image, Rgb t_gray, Rgb t_red, Rgb t_pink, double color_tol);

}  // namespace sc
