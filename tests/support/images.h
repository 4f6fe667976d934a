#pragma once
// Small pictures drawn in memory: the target colours of the default settings, white and black, and
// filled or outlined rectangles.

#include <cstddef>
#include <cstdint>

#include "pixels/types.h"

namespace sc::testing {

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kGray{208, 215, 219};
inline constexpr Rgb kRed{200, 56, 56};
inline constexpr Rgb kPink{242, 203, 209};

inline RgbImage make_image(int width, int height, Rgb fill = kWhite) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = static_cast<std::uint8_t>(fill.r);
        image.pixels[i + 1] = static_cast<std::uint8_t>(fill.g);
        image.pixels[i + 2] = static_cast<std::uint8_t>(fill.b);
    }
    return image;
}

inline void set_pixel(RgbImage& image, int x, int y, Rgb c) {
    std::uint8_t* p = image.at(x, y);
    p[0] = static_cast<std::uint8_t>(c.r);
    p[1] = static_cast<std::uint8_t>(c.g);
    p[2] = static_cast<std::uint8_t>(c.b);
}

inline Rgb pixel(const RgbImage& image, int x, int y) {
    const std::uint8_t* p = image.at(x, y);
    return Rgb{p[0], p[1], p[2]};
}

// Filled rectangle with top-left (x, y).
inline void fill_rect(RgbImage& image, int x, int y, int w, int h, Rgb c) {
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) set_pixel(image, xx, yy, c);
}

// Outline `thickness` pixels thick of the w x h box with top-left (x, y).
inline void outline_rect(RgbImage& image, int x, int y, int w, int h, Rgb c, int thickness = 1) {
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) {
            const bool edge = xx < x + thickness || xx >= x + w - thickness || yy < y + thickness ||
                              yy >= y + h - thickness;
            if (edge) set_pixel(image, xx, yy, c);
        }
}

}  // namespace sc::testing
