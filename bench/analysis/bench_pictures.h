#pragma once
// Generated 6000 x 4000 pictures for the analysis benchmark.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "pixels/types.h"

namespace sc::bench {

inline constexpr int kWidth = 6000;
inline constexpr int kHeight = 4000;

inline constexpr std::uint8_t kTargets[3][3] = {{208, 215, 219}, {200, 56, 56}, {242, 203, 209}};

inline RgbImage blank(std::uint8_t value) {
    RgbImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.assign(static_cast<std::size_t>(kWidth) * kHeight * 3, value);
    return image;
}

inline std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// White paper with tens of thousands of small squares of the three default colours, filled or
// outlined one or two pixels thick, a few of the outlines with a mark inside, the colours a little
// noisy (as scanned or compressed), about a fifth of the pixels in a target colour.
inline RgbImage make_chart() {
    RgbImage image = blank(255);
    std::mt19937 rng(20240601);
    constexpr int kCell = 28;
    for (int top = 0; top + kCell <= kHeight; top += kCell)
        for (int left = 0; left + kCell <= kWidth; left += kCell) {
            if (rng() % 10 == 0) continue;
            const int size = 8 + static_cast<int>(rng() % 17);
            const int x0 = left + static_cast<int>(rng() % (kCell - size + 1));
            const int y0 = top + static_cast<int>(rng() % (kCell - size + 1));
            const std::uint8_t* c = kTargets[rng() % 3];
            const unsigned kind = static_cast<unsigned>(rng() % 20);
            const int thickness = kind < 11 ? size : kind < 17 ? 1 : 2;  // filled, thin, thick outline
            for (int y = y0; y < y0 + size; ++y)
                for (int x = x0; x < x0 + size; ++x) {
                    const bool edge = x < x0 + thickness || x >= x0 + size - thickness || y < y0 + thickness ||
                                      y >= y0 + size - thickness;
                    if (!edge) continue;
                    std::uint8_t* p = image.at(x, y);
                    for (int k = 0; k < 3; ++k) p[k] = clamp_byte(c[k] + static_cast<int>(rng() % 9) - 4);
                }
            if (thickness < size && rng() % 3 == 0) {
                std::uint8_t* p = image.at(x0 + size / 2, y0 + size / 2);
                p[0] = p[1] = p[2] = 40;
            }
        }
    // A little grey speckle on the paper.
    for (int i = 0; i < kWidth * kHeight / 200; ++i) {
        std::uint8_t* p = image.at(static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight));
        if (p[0] == 255 && p[1] == 255 && p[2] == 255) p[0] = p[1] = p[2] = static_cast<std::uint8_t>(245 + rng() % 10);
    }
    return image;
}

// Smooth colour fields with sensor-like noise, passing through light greys and pinks so that
// parts of it match the targets in ragged, noisy regions.
inline RgbImage make_photo() {
    RgbImage image = blank(0);
    std::mt19937 rng(777);
    std::uniform_real_distribution<double> phase(0.0, 6.283);
    double ph[3][4];
    for (auto& channel : ph)
        for (double& p : channel) p = phase(rng);
    for (int y = 0; y < kHeight; ++y) {
        const double v = static_cast<double>(y) / kHeight;
        for (int x = 0; x < kWidth; ++x) {
            const double u = static_cast<double>(x) / kWidth;
            std::uint8_t* p = image.at(x, y);
            for (int k = 0; k < 3; ++k) {
                const double field = 185.0 + 45.0 * std::sin(5.0 * u + 3.0 * v + ph[k][0]) +
                                     25.0 * std::sin(11.0 * v - 7.0 * u + ph[k][1]) +
                                     12.0 * std::sin(31.0 * u + ph[k][2]) * std::sin(23.0 * v + ph[k][3]);
                const int noise = static_cast<int>(rng() % 13) + static_cast<int>(rng() % 13) - 12;
                p[k] = clamp_byte(static_cast<int>(field) + noise);
            }
        }
    }
    return image;
}

// Worst case for the region bookkeeping: the whole picture one region.
inline RgbImage make_single_region() {
    RgbImage image = blank(0);
    std::mt19937 rng(5);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3)
        for (int k = 0; k < 3; ++k) image.pixels[i + k] = clamp_byte(kTargets[0][k] + static_cast<int>(rng() % 7) - 3);
    return image;
}

// Worst case for runs: gray and red alternating at every pixel; each colour is one region
// joined only through diagonal steps.
inline RgbImage make_checkerboard() {
    RgbImage image = blank(0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* c = kTargets[(x + y) % 2];
            std::uint8_t* p = image.at(x, y);
            p[0] = c[0], p[1] = c[1], p[2] = c[2];
        }
    return image;
}

// Many tiny regions: half of the pixels in random target colours, the rest black.
inline RgbImage make_speckle() {
    RgbImage image = blank(0);
    std::mt19937 rng(11);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned r = static_cast<unsigned>(rng());
            if (r % 2) continue;
            const std::uint8_t* c = kTargets[(r >> 1) % 3];
            std::uint8_t* p = image.at(x, y);
            p[0] = c[0], p[1] = c[1], p[2] = c[2];
        }
    return image;
}

// No pixel near any target: dark noise.
inline RgbImage make_unmatched() {
    RgbImage image = blank(0);
    std::mt19937 rng(3);
    for (auto& byte : image.pixels) byte = static_cast<std::uint8_t>(rng() % 100);
    return image;
}

}  // namespace sc::bench
