// Image file bytes -> decode -> analysis.
//
// The pixel limit is kept small so that the fuzzer spends its time in the loaders' parsing and in
// the analysis instead of on giant allocations: a GIF of a few hundred bytes easily claims a frame
// of 60000 x 16 pixels, and at a million pixels such inputs cut the rate to a few dozen a second. Beyond "no crash",
// the results must be self-consistent, and buffers reused from earlier inputs must give the same answer as fresh ones.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/analyze_file.h"
#include "fuzz_check.h"
#include "imageio/image_io.h"

namespace {

constexpr std::uint64_t kFuzzMaxPixels = 1u << 18;

void check_result(const sc::RgbImage& image, const sc::AnalysisParams& params, const sc::SquareCounts& counts,
                  const std::vector<sc::SquareBox>& boxes) {
    FUZZ_CHECK(counts.total == counts.gray + counts.red + counts.pink, "total %lld",
               static_cast<long long>(counts.total));
    FUZZ_CHECK(boxes.size() == static_cast<std::size_t>(counts.total), "%zu boxes for %lld squares", boxes.size(),
               static_cast<long long>(counts.total));
    std::int64_t per_class[4] = {0, 0, 0, 0};
    for (const sc::SquareBox& box : boxes) {
        FUZZ_CHECK(0 <= box.min_x && box.min_x <= box.max_x && box.max_x < image.width, "x %d..%d of %d", box.min_x,
                   box.max_x, image.width);
        FUZZ_CHECK(0 <= box.min_y && box.min_y <= box.max_y && box.max_y < image.height, "y %d..%d of %d", box.min_y,
                   box.max_y, image.height);
        const std::int64_t box_area = static_cast<std::int64_t>(box.max_x - box.min_x + 1) *
                                      (box.max_y - box.min_y + 1);
        FUZZ_CHECK(box.area >= params.min_area && box.area <= box_area, "area %lld in a box of %lld",
                   static_cast<long long>(box.area), static_cast<long long>(box_area));
        const auto cls = static_cast<int>(box.color);
        FUZZ_CHECK(cls >= 1 && cls <= 3, "class %d", cls);
        ++per_class[cls];
    }
    FUZZ_CHECK(per_class[1] == counts.gray && per_class[2] == counts.red && per_class[3] == counts.pink,
               "boxes per class differ from the counts");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sc::init_image_library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static sc::RgbImage image;
    static sc::AnalysisWorkspace reused;

    if (const sc::Status decoded = sc::decode_image_bytes(data, size, image, kFuzzMaxPixels); !decoded) {
        FUZZ_CHECK(!decoded.error().empty(), "an unreadable picture without a reason");
        return 0;
    }
    FUZZ_CHECK(image.width > 0 && image.height > 0, "%d x %d", image.width, image.height);
    const std::uint64_t pixels = static_cast<std::uint64_t>(image.width) * image.height;
    FUZZ_CHECK(pixels <= kFuzzMaxPixels, "%d x %d passed the pixel limit", image.width, image.height);
    FUZZ_CHECK(image.pixels.size() == pixels * 3, "%zu bytes for %d x %d", image.pixels.size(), image.width,
               image.height);

    // The defaults, and a wide tolerance with no minimum area so that decoded noise forms many regions.
    sc::AnalysisParams wide;
    wide.color_tol = 160.0;
    wide.min_area = 1;
    wide.min_extent = 0.3;
    for (const sc::AnalysisParams& params : {sc::AnalysisParams{}, wide}) {
        sc::SquareCounts counts;
        std::vector<sc::SquareBox> boxes;
        sc::analyze_pixels(image, params, reused, counts, boxes);
        check_result(image, params, counts, boxes);

        sc::AnalysisWorkspace fresh;
        sc::SquareCounts fresh_counts;
        std::vector<sc::SquareBox> fresh_boxes;
        sc::analyze_pixels(image, params, fresh, fresh_counts, fresh_boxes);
        FUZZ_CHECK(fresh_counts == counts && fresh_boxes == boxes, "reused buffers gave %lld squares, fresh ones %lld",
                   static_cast<long long>(counts.total), static_cast<long long>(fresh_counts.total));
    }
    return 0;
}
