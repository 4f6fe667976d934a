#pragma once
// The per-pixel kernel behind classify_pixels, usable one row at a time so that region growing can
// consume each row's classes while they are still in the cache.

#include <cstddef>
#include <cstdint>

#include "pixels/types.h"

namespace sc {

class PixelClassifier {
public:
    PixelClassifier(Rgb t_gray, Rgb t_red, Rgb t_pink, double color_tol);

    // Writes one ColorClass byte per pixel of `rgb` (3 bytes per pixel) to `classes`.
    void classify(const std::uint8_t* rgb, std::size_t pixel_count, std::uint8_t* classes) const;

    // The largest integer squared distance that still matches, or -1 when nothing can match.
    // Squared distances are integers, so `d <= threshold` is the same as `(double)d <= tol_sq`.
    std::int32_t threshold() const { return threshold_; }

private:
    std::int16_t targets_[3][3];  // gray, red, pink; channels r, g, b
    std::int32_t threshold_;
};

}  // namespace sc
