// The classes that the settings beyond one pixel and one tolerance give (smoothing, edge removal,
// the stretch towards the paper, a paper colour, a tolerance per colour), held against a plain
// per-pixel version of each rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "pixels/class_rows.h"
#include "support/images.h"

namespace sc {
namespace {

using namespace sc::testing;

// Each channel's median over the (2r + 1)^2 window round each pixel, the picture's edges repeated
// outwards.
RgbImage median_smoothed(const RgbImage& image, int r) {
    RgbImage out = image;
    std::vector<std::uint8_t> values;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) {
                values.clear();
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx)
                        values.push_back(image.at(std::clamp(x + dx, 0, image.width - 1),
                                                  std::clamp(y + dy, 0, image.height - 1))[c]);
                std::sort(values.begin(), values.end());
                out.at(x, y)[c] = values[values.size() / 2];
            }
    return out;
}

// One pixel's class: the nearest target (the earlier on a tie) within its own tolerance, each
// target standing for the stretch of colours from it towards the paper when toward_paper asks for
// it, and none when the paper colour is strictly nearer.
std::uint8_t class_of(const std::uint8_t* p, const AnalysisParams& params) {
    const Rgb targets[3] = {params.t_gray, params.t_red, params.t_pink};
    const Rgb paper = params.background.value_or(Rgb{255, 255, 255});
    float best = 0.0f, limit = 0.0f;
    std::uint8_t cls = 0;
    for (int k = 0; k < 3; ++k) {
        const Rgb& t = targets[k];
        const float v[3] = {static_cast<float>(p[0] - t.r), static_cast<float>(p[1] - t.g),
                            static_cast<float>(p[2] - t.b)};
        float s = 0.0f;
        const float u[3] = {static_cast<float>(paper.r - t.r), static_cast<float>(paper.g - t.g),
                            static_cast<float>(paper.b - t.b)};
        if (params.toward_paper > 0.0) {
            const float uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
            const float inv = uu > 0 ? 1.0f / uu : 0.0f;
            s = std::clamp((v[0] * u[0] + v[1] * u[1] + v[2] * u[2]) * inv, 0.0f,
                           static_cast<float>(std::min(1.0, params.toward_paper)));
        }
        const float e[3] = {v[0] - s * u[0], v[1] - s * u[1], v[2] - s * u[2]};
        const float d = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
        if (k == 0 || d < best) {
            best = d;
            cls = static_cast<std::uint8_t>(k + 1);
            const double tol = params.tolerance_for(static_cast<ColorClass>(k + 1));
            limit = static_cast<float>(tol * tol);
        }
    }
    if (best > limit) return 0;
    if (params.background) {
        const float q[3] = {static_cast<float>(p[0] - paper.r), static_cast<float>(p[1] - paper.g),
                            static_cast<float>(p[2] - paper.b)};
        if (best > q[0] * q[0] + q[1] * q[1] + q[2] * q[2]) return 0;
    }
    return cls;
}

int squared(const std::uint8_t* p, const Rgb& c) {
    return (p[0] - c.r) * (p[0] - c.r) + (p[1] - c.g) * (p[1] - c.g) + (p[2] - c.b) * (p[2] - c.b);
}

std::vector<std::uint8_t> expected_classes(const RgbImage& image, const AnalysisParams& params) {
    const int r = params.smoothing >= 5 ? 2 : params.smoothing >= 2 ? 1 : 0;
    const RgbImage smooth = r > 0 ? median_smoothed(image, r) : image;
    const int w = image.width, h = image.height;
    std::vector<std::uint8_t> classes(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) classes[static_cast<std::size_t>(y) * w + x] = class_of(smooth.at(x, y), params);
    const int e = params.fringe_radius;
    if (e <= 0) return classes;
    // A pixel of a target colour within e pixels of one at least twice as far from the paper (in
    // the original picture) as its target is the edge of that stronger thing.
    const Rgb paper = params.background.value_or(Rgb{255, 255, 255});
    const Rgb targets[3] = {params.t_gray, params.t_red, params.t_pink};
    std::vector<std::uint8_t> out = classes;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t cls = classes[static_cast<std::size_t>(y) * w + x];
            if (cls == 0) continue;
            const Rgb& t = targets[cls - 1];
            const int own = std::clamp((t.r - paper.r) * (t.r - paper.r) + (t.g - paper.g) * (t.g - paper.g) +
                                           (t.b - paper.b) * (t.b - paper.b),
                                       1, 0xFFFF);
            for (int yy = std::max(0, y - e); yy <= std::min(h - 1, y + e); ++yy)
                for (int xx = std::max(0, x - e); xx <= std::min(w - 1, x + e); ++xx)
                    if (squared(image.at(xx, yy), paper) / 4 >= own) out[static_cast<std::size_t>(y) * w + x] = 0;
        }
    return out;
}

// With `rows_stay`, the picture's rows are read where they are; without, each is copied as it
// comes (a picture handed over row by row).
std::vector<std::uint8_t> class_rows(const RgbImage& image, const AnalysisParams& params, bool rows_stay) {
    ClassRows rows(
        image.width, image.height, params, [&](int y) { return image.at(0, y); }, rows_stay);
    std::vector<std::uint8_t> classes(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        EXPECT_TRUE(rows.fill(y, classes.data() + static_cast<std::size_t>(y) * image.width));
    return classes;
}

// Noisy pictures round the targets and the paper, with dark marks, at widths that leave the vector
// code a tail and at the smallest sizes, under every combination of the settings.
TEST(ClassRowsTest, EverySettingMatchesItsPlainRule) {
    std::mt19937 rng(4711);
    const Rgb kPaper{244, 238, 228};
    const struct { int width, height; } sizes[] = {{1, 1}, {1, 7}, {6, 1}, {2, 3}, {37, 5}, {70, 9}, {133, 12}};
    int tried = 0, counted_pixels = 0;
    for (const auto& size : sizes) {
        AnalysisParams base;
        base.color_tol_red = 60.0;
        base.color_tol_pink = 25.0;
        const Rgb sources[] = {base.t_gray, base.t_red, base.t_pink, kPaper, Rgb{255, 255, 255}, Rgb{40, 40, 40}};
        RgbImage image = make_image(size.width, size.height);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const Rgb c = sources[rng() % 6];
                const int spread = 1 + static_cast<int>(rng() % 40);
                const auto near = [&](int v) {
                    return std::clamp(v + static_cast<int>(rng() % (2 * spread + 1)) - spread, 0, 255);
                };
                set_pixel(image, x, y, Rgb{near(c.r), near(c.g), near(c.b)});
            }
        for (const int smoothing : {0, 3, 5})
            for (const int fringe : {0, 1, 3})
                for (const double toward : {0.0, 0.3, 1.5})
                    for (const bool paper : {false, true}) {
                        AnalysisParams params = base;
                        params.smoothing = smoothing;
                        params.fringe_radius = fringe;
                        params.toward_paper = toward;
                        if (paper) params.background = kPaper;
                        const std::vector<std::uint8_t> expected = expected_classes(image, params);
                        for (const bool rows_stay : {false, true})
                            ASSERT_EQ(class_rows(image, params, rows_stay), expected)
                                << size.width << " x " << size.height << ", smoothing " << smoothing << ", edges "
                                << fringe << ", towards the paper " << toward << ", paper " << paper
                                << ", rows kept in place " << rows_stay;
                        ++tried;
                        for (const std::uint8_t c : expected) counted_pixels += c != 0;
                    }
    }
    EXPECT_EQ(tried, 7 * 3 * 3 * 3 * 2);
    EXPECT_GT(counted_pixels, 1000);  // the targets were reached
}

}  // namespace
}  // namespace sc
