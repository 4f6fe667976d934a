#include "pixels/class_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sc {

namespace {

constexpr std::int32_t kMaxSquaredDistance = 3 * 255 * 255;

// The largest whole squared distance within a tolerance: "(double)d <= tol^2" is "d <= floor(tol^2)";
// a NaN tolerance matches nothing.
std::int32_t threshold_of(double tol) {
    const double tol_sq = tol * tol;
    if (std::isnan(tol_sq)) return -1;
    if (tol_sq >= kMaxSquaredDistance) return kMaxSquaredDistance;
    return static_cast<std::int32_t>(std::floor(tol_sq));
}

std::int32_t squared_distance(const Rgb& a, const Rgb& b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

inline std::uint8_t med3(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

}  // namespace

// Each target stands for the colours from itself part of the way towards the paper (white without
// one): blur and anti-aliasing lighten thin lines and small squares towards the paper, while
// darker things (text, shadows) lie on the other side. A pixel's distance to a class is its
// distance to that stretch of colours.
void ClassRows::classify_row_toward_paper(const AnalysisParams& params, const std::uint8_t* rgb, std::size_t count,
                                          std::uint8_t* classes) {
    const Rgb t[3] = {params.t_gray, params.t_red, params.t_pink};
    const Rgb paper = params.background.value_or(Rgb{255, 255, 255});
    const bool has_paper = params.background.has_value();
    const float reach = static_cast<float>(std::min(1.0, params.toward_paper));
    float limit[3], tr[3], tg[3], tb[3], u0[3], u1[3], u2[3], inv[3];
    for (int k = 0; k < 3; ++k) {
        const double tol = params.tolerance_for(static_cast<ColorClass>(k + 1));
        limit[k] = std::isnan(tol) ? -1.0f : static_cast<float>(tol * tol);
        tr[k] = static_cast<float>(t[k].r);
        tg[k] = static_cast<float>(t[k].g);
        tb[k] = static_cast<float>(t[k].b);
        u0[k] = static_cast<float>(paper.r - t[k].r);
        u1[k] = static_cast<float>(paper.g - t[k].g);
        u2[k] = static_cast<float>(paper.b - t[k].b);
        const float uu = u0[k] * u0[k] + u1[k] * u1[k] + u2[k] * u2[k];
        inv[k] = uu > 0 ? 1.0f / uu : 0.0f;
    }
    const float pr = static_cast<float>(paper.r), pg = static_cast<float>(paper.g), pb = static_cast<float>(paper.b);
    // In blocks of planes, so that the compiler can work on many pixels at once.
    constexpr std::size_t kBlock = 64;
    float red[kBlock], green[kBlock], blue[kBlock], d[3][kBlock];
    for (std::size_t start = 0; start < count; start += kBlock) {
        const std::size_t n = std::min(kBlock, count - start);
        const std::uint8_t* p = rgb + 3 * start;
        for (std::size_t j = 0; j < n; ++j) {
            red[j] = p[3 * j];
            green[j] = p[3 * j + 1];
            blue[j] = p[3 * j + 2];
        }
        for (int k = 0; k < 3; ++k) {
            for (std::size_t j = 0; j < n; ++j) {
                const float v0 = red[j] - tr[k], v1 = green[j] - tg[k], v2 = blue[j] - tb[k];
                float s = (v0 * u0[k] + v1 * u1[k] + v2 * u2[k]) * inv[k];
                s = s < 0.0f ? 0.0f : s;
                s = s > reach ? reach : s;
                const float e0 = v0 - s * u0[k], e1 = v1 - s * u1[k], e2 = v2 - s * u2[k];
                d[k][j] = e0 * e0 + e1 * e1 + e2 * e2;
            }
        }
        for (std::size_t j = 0; j < n; ++j) {
            // Equal distances keep the earlier class: gray before red before pink.
            float best = d[0][j];
            std::uint8_t cls = 1;
            float lim = limit[0];
            if (d[1][j] < best) {
                best = d[1][j];
                cls = 2;
                lim = limit[1];
            }
            if (d[2][j] < best) {
                best = d[2][j];
                cls = 3;
                lim = limit[2];
            }
            const float q0 = red[j] - pr, q1 = green[j] - pg, q2 = blue[j] - pb;
            const float to_paper = q0 * q0 + q1 * q1 + q2 * q2;
            const bool matched = best <= lim && (!has_paper || best <= to_paper);
            classes[start + j] = matched ? cls : std::uint8_t{0};
        }
    }
}

void ClassRows::classify_row(const AnalysisParams& params, const std::uint8_t* rgb, std::size_t count,
                             std::uint8_t* classes) {
    const Rgb t[3] = {params.t_gray, params.t_red, params.t_pink};
    const std::int32_t limit[3] = {threshold_of(params.tolerance_for(ColorClass::Gray)),
                                   threshold_of(params.tolerance_for(ColorClass::Red)),
                                   threshold_of(params.tolerance_for(ColorClass::Pink))};
    const bool has_paper = params.background.has_value();
    const Rgb paper = params.background.value_or(Rgb{});
    if (params.toward_paper > 0.0) {
        classify_row_toward_paper(params, rgb, count, classes);
        return;
    }
    for (std::size_t i = 0; i < count; ++i, rgb += 3) {
        const int r = rgb[0], g = rgb[1], b = rgb[2];
        std::int32_t best = kMaxSquaredDistance + 1;
        int cls = 0;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t d = (r - t[k].r) * (r - t[k].r) + (g - t[k].g) * (g - t[k].g) +
                                   (b - t[k].b) * (b - t[k].b);
            if (d < best) {
                best = d;
                cls = k;
            }
        }
        bool matched = best <= limit[cls];
        if (matched && has_paper) {
            const std::int32_t d = (r - paper.r) * (r - paper.r) + (g - paper.g) * (g - paper.g) +
                                   (b - paper.b) * (b - paper.b);
            matched = best <= d;
        }
        classes[i] = matched ? static_cast<std::uint8_t>(cls + 1) : std::uint8_t{0};
    }
}

ClassRows::ClassRows(int width, int height, const AnalysisParams& params, RowSource row)
    : row_(std::move(row)),
      params_(params),
      width_(static_cast<std::size_t>(width)),
      height_(height),
      smooth_radius_(params.smoothing >= 5   ? 2
                     : params.smoothing >= 2 ? 1
                                             : 0),
      edge_radius_(std::max(0, params.fringe_radius)) {
    // The surround test looks at rows from above a region's box down to below it, when the region
    // is judged: the row after its last row has been classified, which is edge + smoothing rows
    // ahead in the picture.
    const bool looks_around = params.min_surround > 0.0 || params.min_core_share > 0.0 || params.min_contrast > 0.0;
    lookahead_ = looks_around ? kSurroundFar : 0;
    original_rows_ = edge_radius_ + 2 * smooth_radius_ + 2 + lookahead_;
    if (looks_around)
        original_rows_ = std::max(original_rows_, surround_rows(params) + 2 * kSurroundFar + edge_radius_ +
                                                      smooth_radius_ + lookahead_ + 4);
    class_rows_ = 2 * edge_radius_ + 1;
    originals_.resize(static_cast<std::size_t>(original_rows_) * width_ * 3);
    classes_.resize(static_cast<std::size_t>(class_rows_) * width_);
    smoothed_.resize(width_ * 3);
    // A pixel's strength is its distance from the paper (white without one); a pixel of a target
    // colour near a pixel at least twice as far from the paper as that colour is taken for the
    // anti-aliased edge of the stronger thing: a red square's pink rim, a gray rim around dark text.
    if (edge_radius_ > 0) {
        paper_ = params.background.value_or(Rgb{255, 255, 255});
        const Rgb t[3] = {params.t_gray, params.t_red, params.t_pink};
        for (int k = 0; k < 3; ++k) {
            // strength >= d_t^2  <=>  floor(d^2 / 4) >= d_t^2  <=>  d >= 2 d_t
            const std::int32_t d = squared_distance(t[k], paper_);
            edge_strength_[k + 1] = static_cast<std::uint16_t>(std::clamp<std::int32_t>(d, 1, 0xFFFF));
        }
        strengths_.resize(static_cast<std::size_t>(class_rows_) * width_);
        column_.resize(width_);
        near_.resize(width_);
    }
}

const std::uint8_t* ClassRows::original_row(int y) const {
    return originals_.data() + static_cast<std::size_t>(y % original_rows_) * width_ * 3;
}

bool ClassRows::fetch_through(int y) {
    y = std::min(y, height_ - 1);
    while (fetched_ < y) {
        const std::uint8_t* rgb = row_(fetched_ + 1);
        if (rgb == nullptr) return false;
        ++fetched_;
        std::memcpy(originals_.data() + static_cast<std::size_t>(fetched_ % original_rows_) * width_ * 3, rgb,
                    width_ * 3);
    }
    return true;
}

// The median of each channel over the window around each pixel of row y; the picture's edges are
// repeated outwards.
void ClassRows::smooth_row(int y, std::uint8_t* out) {
    const int r = smooth_radius_;
    const std::size_t w = width_;
    const auto clamp_row = [&](int k) { return original_row(std::clamp(k, 0, height_ - 1)); };
    if (r == 1) {
        // Sorting each column's three values, the median of nine is the median of the largest
        // low, the middle middle and the smallest high of three neighbouring columns.
        planes_.resize(3 * (w + 2));
        std::uint8_t* lo = planes_.data();
        std::uint8_t* mid = lo + (w + 2);
        std::uint8_t* hi = mid + (w + 2);
        const std::uint8_t* above = clamp_row(y - 1);
        const std::uint8_t* here = clamp_row(y);
        const std::uint8_t* below = clamp_row(y + 1);
        for (int c = 0; c < 3; ++c) {
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint8_t a = above[3 * x + c], b = here[3 * x + c], d = below[3 * x + c];
                const std::uint8_t mn = std::min(a, b), mx = std::max(a, b);
                lo[x + 1] = std::min(mn, d);
                hi[x + 1] = std::max(mx, d);
                mid[x + 1] = std::max(mn, std::min(mx, d));
            }
            lo[0] = lo[1];
            mid[0] = mid[1];
            hi[0] = hi[1];
            lo[w + 1] = lo[w];
            mid[w + 1] = mid[w];
            hi[w + 1] = hi[w];
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint8_t max_lo = std::max(std::max(lo[x], lo[x + 1]), lo[x + 2]);
                const std::uint8_t min_hi = std::min(std::min(hi[x], hi[x + 1]), hi[x + 2]);
                const std::uint8_t med_mid = med3(mid[x], mid[x + 1], mid[x + 2]);
                out[3 * x + c] = med3(max_lo, med_mid, min_hi);
            }
        }
        return;
    }
    // Radius 2: a count of the 25 values per channel.
    const std::uint8_t* rows[5];
    for (int k = -2; k <= 2; ++k) rows[k + 2] = clamp_row(y + k);
    const int last = static_cast<int>(w) - 1;
    std::uint8_t values[25];
    for (std::size_t x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
            int n = 0;
            for (int k = 0; k < 5; ++k)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int xx = std::clamp(static_cast<int>(x) + dx, 0, last);
                    values[n++] = rows[k][3 * static_cast<std::size_t>(xx) + c];
                }
            std::nth_element(values, values + 12, values + 25);
            out[3 * x + c] = values[12];
        }
    }
}

bool ClassRows::classify_through(int y) {
    y = std::min(y, height_ - 1);
    while (classified_ < y) {
        const int k = classified_ + 1;
        if (!fetch_through(k + smooth_radius_)) return false;
        std::uint8_t* out = classes_.data() + static_cast<std::size_t>(k % class_rows_) * width_;
        if (smooth_radius_ > 0) {
            smooth_row(k, smoothed_.data());
            classify_row(params_, smoothed_.data(), width_, out);
        } else {
            classify_row(params_, original_row(k), width_, out);
        }
        if (edge_radius_ > 0) {
            // From the original pixels: smoothing would wipe out the thin dark strokes of text.
            const std::uint8_t* rgb = original_row(k);
            std::uint16_t* strength = strengths_.data() + static_cast<std::size_t>(k % class_rows_) * width_;
            const int pr = paper_.r, pg = paper_.g, pb = paper_.b;
            for (std::size_t x = 0; x < width_; ++x, rgb += 3) {
                const int dr = rgb[0] - pr, dg = rgb[1] - pg, db = rgb[2] - pb;
                strength[x] = static_cast<std::uint16_t>((dr * dr + dg * dg + db * db) / 4);
            }
        }
        classified_ = k;
    }
    return true;
}

bool ClassRows::fill(int y, std::uint8_t* classes) {
    if (!fetch_through(y + lookahead_) || !classify_through(y + edge_radius_)) return false;
    const std::uint8_t* own = classes_.data() + static_cast<std::size_t>(y % class_rows_) * width_;
    if (edge_radius_ == 0) {
        std::memcpy(classes, own, width_);
        return true;
    }
    // The strongest pixel within the window around each pixel: first down the rows, then along.
    const int r = edge_radius_;
    std::fill(column_.begin(), column_.end(), std::uint16_t{0});
    for (int k = std::max(0, y - r); k <= std::min(height_ - 1, y + r); ++k) {
        const std::uint16_t* strength = strengths_.data() + static_cast<std::size_t>(k % class_rows_) * width_;
        for (std::size_t x = 0; x < width_; ++x) column_[x] = std::max(column_[x], strength[x]);
    }
    const std::ptrdiff_t w = static_cast<std::ptrdiff_t>(width_);
    for (std::ptrdiff_t x = 0; x < w; ++x) {
        std::uint16_t m = 0;
        for (std::ptrdiff_t xx = std::max<std::ptrdiff_t>(0, x - r); xx <= std::min(w - 1, x + r); ++xx)
            m = std::max(m, column_[static_cast<std::size_t>(xx)]);
        near_[static_cast<std::size_t>(x)] = m;
    }
    for (std::size_t x = 0; x < width_; ++x) classes[x] = near_[x] >= edge_strength_[own[x]] ? std::uint8_t{0} : own[x];
    return true;
}

}  // namespace sc
