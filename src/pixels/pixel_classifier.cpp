#include "pixels/pixel_classifier.h"

#include <cmath>

#include "pixels/multiversion.h"

namespace sc {

namespace classify_detail {

constexpr std::int32_t kMaxSquaredDistance = 3 * 255 * 255;  // 195075

// Pixels are deinterleaved in blocks of this many into 16-bit lanes, which the compiler turns
// into vector code; the arithmetic itself then runs on planes.
constexpr std::size_t kBlock = 32;

// Distances within this many levels per channel keep every sum of three squares inside int16.
// Above it a channel is clamped: the clamped sum is then at least kClamp^2 and stays unmatched
// exactly when the true sum does, as long as the threshold is below kClamp^2.
constexpr int kClamp = 104;
constexpr std::int32_t kClampedLimit = kClamp * kClamp;  // 10816; 3 * 10816 < 32768

struct Targets {
    std::int16_t gr, gg, gb, rr, rg, rb, pr, pg, pb;
};

// Declared ahead only because external functions without a declaration look like a forgotten
// anonymous namespace (-Wmissing-declarations).
SC_MULTIVERSION void classify_near(const std::uint8_t* SC_RESTRICT rgb, std::size_t n, const Targets& targets,
                                   std::int32_t threshold, std::uint8_t* SC_RESTRICT out);
SC_MULTIVERSION void classify_any(const std::uint8_t* SC_RESTRICT rgb, std::size_t n, const Targets& targets,
                                  std::int32_t threshold, std::uint8_t* SC_RESTRICT out);

inline std::uint8_t classify_scalar(int r, int g, int b, const Targets& t, std::int32_t threshold) {
    const auto sq = [](int d) { return d * d; };
    const std::int32_t d_gray = sq(r - t.gr) + sq(g - t.gg) + sq(b - t.gb);
    const std::int32_t d_red = sq(r - t.rr) + sq(g - t.rg) + sq(b - t.rb);
    const std::int32_t d_pink = sq(r - t.pr) + sq(g - t.pg) + sq(b - t.pb);
    std::int32_t best = d_gray;
    std::uint8_t cls = static_cast<std::uint8_t>(ColorClass::Gray);
    if (d_red < best) {
        best = d_red;
        cls = static_cast<std::uint8_t>(ColorClass::Red);
    }
    if (d_pink < best) {
        best = d_pink;
        cls = static_cast<std::uint8_t>(ColorClass::Pink);
    }
    return best <= threshold ? cls : static_cast<std::uint8_t>(ColorClass::Unmatched);
}

inline std::int16_t clamped_square(std::int16_t d) {
    d = d < 0 ? static_cast<std::int16_t>(-d) : d;
    d = d > kClamp ? static_cast<std::int16_t>(kClamp) : d;
    return static_cast<std::int16_t>(d * d);
}

// A channel difference is at most 255 in size, so its square fits in 16 unsigned bits.
inline std::int32_t square16(std::int16_t d) { return static_cast<std::uint16_t>(d * d); }

// For thresholds below kClampedLimit: all arithmetic in int16, eight or sixteen pixels per
// instruction.
SC_MULTIVERSION void classify_near(const std::uint8_t* SC_RESTRICT rgb, std::size_t n, const Targets& targets,
                                   std::int32_t threshold, std::uint8_t* SC_RESTRICT out) {
    const Targets t = targets;
    const std::int16_t limit = static_cast<std::int16_t>(threshold);
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        std::int16_t red[kBlock], green[kBlock], blue[kBlock];
        const std::uint8_t* p = rgb + 3 * i;
        for (std::size_t j = 0; j < kBlock; ++j) {
            red[j] = p[3 * j];
            green[j] = p[3 * j + 1];
            blue[j] = p[3 * j + 2];
        }
        for (std::size_t j = 0; j < kBlock; ++j) {
            const std::int16_t r = red[j], g = green[j], b = blue[j];
            const std::int16_t d_gray = static_cast<std::int16_t>(clamped_square(static_cast<std::int16_t>(r - t.gr)) +
                                                                  clamped_square(static_cast<std::int16_t>(g - t.gg)) +
                                                                  clamped_square(static_cast<std::int16_t>(b - t.gb)));
            const std::int16_t d_red = static_cast<std::int16_t>(clamped_square(static_cast<std::int16_t>(r - t.rr)) +
                                                                 clamped_square(static_cast<std::int16_t>(g - t.rg)) +
                                                                 clamped_square(static_cast<std::int16_t>(b - t.rb)));
            const std::int16_t d_pink = static_cast<std::int16_t>(clamped_square(static_cast<std::int16_t>(r - t.pr)) +
                                                                  clamped_square(static_cast<std::int16_t>(g - t.pg)) +
                                                                  clamped_square(static_cast<std::int16_t>(b - t.pb)));
            std::int16_t best = d_red < d_gray ? d_red : d_gray;
            std::uint8_t cls = d_red < d_gray ? 2 : 1;
            cls = d_pink < best ? 3 : cls;
            best = d_pink < best ? d_pink : best;
            out[i + j] = best <= limit ? cls : 0;
        }
    }
    for (; i < n; ++i) out[i] = classify_scalar(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], t, threshold);
}

// Any threshold: squares in 16 bits, sums in 32.
SC_MULTIVERSION void classify_any(const std::uint8_t* SC_RESTRICT rgb, std::size_t n, const Targets& targets,
                                  std::int32_t threshold, std::uint8_t* SC_RESTRICT out) {
    const Targets t = targets;
    const std::int32_t limit = threshold;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        std::int16_t red[kBlock], green[kBlock], blue[kBlock];
        const std::uint8_t* p = rgb + 3 * i;
        for (std::size_t j = 0; j < kBlock; ++j) {
            red[j] = p[3 * j];
            green[j] = p[3 * j + 1];
            blue[j] = p[3 * j + 2];
        }
        for (std::size_t j = 0; j < kBlock; ++j) {
            const std::int16_t r = red[j], g = green[j], b = blue[j];
            const std::int32_t d_gray = square16(static_cast<std::int16_t>(r - t.gr)) +
                                        square16(static_cast<std::int16_t>(g - t.gg)) +
                                        square16(static_cast<std::int16_t>(b - t.gb));
            const std::int32_t d_red = square16(static_cast<std::int16_t>(r - t.rr)) +
                                       square16(static_cast<std::int16_t>(g - t.rg)) +
                                       square16(static_cast<std::int16_t>(b - t.rb));
            const std::int32_t d_pink = square16(static_cast<std::int16_t>(r - t.pr)) +
                                        square16(static_cast<std::int16_t>(g - t.pg)) +
                                        square16(static_cast<std::int16_t>(b - t.pb));
            std::int32_t best = d_red < d_gray ? d_red : d_gray;
            std::uint8_t cls = d_red < d_gray ? 2 : 1;
            cls = d_pink < best ? 3 : cls;
            best = d_pink < best ? d_pink : best;
            out[i + j] = best <= limit ? cls : 0;
        }
    }
    for (; i < n; ++i) out[i] = classify_scalar(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], t, threshold);
}

}  // namespace classify_detail

using classify_detail::kClampedLimit;
using classify_detail::kMaxSquaredDistance;
using classify_detail::Targets;

PixelClassifier::PixelClassifier(Rgb t_gray, Rgb t_red, Rgb t_pink, double color_tol) {
    const Rgb all[3] = {t_gray, t_red, t_pink};
    for (int k = 0; k < 3; ++k) {
        targets_[k][0] = static_cast<std::int16_t>(all[k].r);
        targets_[k][1] = static_cast<std::int16_t>(all[k].g);
        targets_[k][2] = static_cast<std::int16_t>(all[k].b);
    }
    // Distances are whole numbers, so "(double)d <= tol_sq" is "d <= floor(tol_sq)". A NaN
    // tolerance compares false with everything and matches nothing.
    const double tol_sq = color_tol * color_tol;
    if (std::isnan(tol_sq)) {
        threshold_ = -1;
    } else if (tol_sq >= kMaxSquaredDistance) {
        threshold_ = kMaxSquaredDistance;
    } else {
        threshold_ = static_cast<std::int32_t>(std::floor(tol_sq));
    }
}

void PixelClassifier::classify(const std::uint8_t* rgb, std::size_t pixel_count, std::uint8_t* classes) const {
    const Targets t{targets_[0][0], targets_[0][1], targets_[0][2], targets_[1][0], targets_[1][1],
                    targets_[1][2], targets_[2][0], targets_[2][1], targets_[2][2]};
    if (threshold_ < kClampedLimit)
        classify_detail::classify_near(rgb, pixel_count, t, threshold_, classes);
    else
        classify_detail::classify_any(rgb, pixel_count, t, threshold_, classes);
}

}  // namespace sc
