// The run-based labeller and the whole fast analysis against the plain flood fill, on many
// random pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "pixels/analyze.h"
#include "pixels/reference_analysis.h"
#include "pixels/region_labeller.h"
#include "support/images.h"
#include "support/printers.h"

namespace sc {
namespace {

using namespace sc::testing;

struct Grid {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> classes;
    std::uint8_t& at(int x, int y) { return classes[static_cast<std::size_t>(y) * width + x]; }
};

Grid empty_grid(int width, int height) { return Grid{width, height, std::vector<std::uint8_t>(width * height, 0)}; }

// Pixels of random classes at the given density.
Grid noise_grid(std::mt19937& rng, int width, int height, double density, int class_count) {
    Grid grid = empty_grid(width, height);
    std::bernoulli_distribution matched(density);
    for (auto& cls : grid.classes)
        if (matched(rng)) cls = static_cast<std::uint8_t>(1 + rng() % class_count);
    return grid;
}

// Filled and outlined rectangles of random classes, overlapping freely.
Grid blocky_grid(std::mt19937& rng, int width, int height) {
    Grid grid = empty_grid(width, height);
    const int count = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < count; ++i) {
        const int x0 = static_cast<int>(rng() % width), y0 = static_cast<int>(rng() % height);
        const int x1 = std::min(width - 1, x0 + static_cast<int>(rng() % 25));
        const int y1 = std::min(height - 1, y0 + static_cast<int>(rng() % 25));
        const auto cls = static_cast<std::uint8_t>(rng() % 4);
        const bool outline = rng() % 2 == 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (!outline || x == x0 || x == x1 || y == y0 || y == y1) grid.at(x, y) = cls;
    }
    return grid;
}

// Shapes that stress joining: combs whose teeth meet only at the bottom, staircases that touch
// only diagonally, checkerboards, long horizontal and vertical stripes.
Grid patterned_grid(std::mt19937& rng, int width, int height) {
    Grid grid = empty_grid(width, height);
    const int kind = static_cast<int>(rng() % 5);
    const int step = 1 + static_cast<int>(rng() % 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t cls = 0;
            switch (kind) {
                case 0: cls = (x % (2 * step) < step || y == height - 1) ? 1 : 0; break;  // comb
                case 1: cls = ((x / step + y / step) % 2 == 0) ? 2 : 3; break;            // checkerboard
                case 2: cls = ((x - y) % (step + 2) == 0) ? 1 : 0; break;                 // diagonals
                case 3: cls = (y % (step + 1) == 0) ? 3 : (x % (step + 1) == 0 ? 2 : 0); break;
                default: cls = ((x / step) % 2 == 0) == ((y / step) % 3 == 0) ? 1 : 0; break;
            }
            grid.at(x, y) = cls;
        }
    // Some noise on top so that the patterns are not perfectly regular.
    for (int i = 0; i < width * height / 50; ++i)
        grid.at(static_cast<int>(rng() % width), static_cast<int>(rng() % height)) =
            static_cast<std::uint8_t>(rng() % 4);
    return grid;
}

Grid random_grid(std::mt19937& rng, int round) {
    int width = 1 + static_cast<int>(rng() % 70);
    int height = 1 + static_cast<int>(rng() % 50);
    // Widths around whole 64-pixel words, where intervals cross from one word to the next.
    static const int word_edges[] = {63, 64, 65, 127, 128, 129, 191, 192, 193, 257};
    if (round % 5 == 1) width = word_edges[rng() % 10];
    if (round % 10 == 3) width = 1;
    if (round % 10 == 7) height = 1;
    if (round % 50 == 11) width = 400, height = 300;
    if (round % 100 == 17) width = 3000, height = 2;
    switch (round % 4) {
        case 0: {
            static const double densities[] = {0.02, 0.2, 0.5, 0.8, 0.97, 1.0};
            return noise_grid(rng, width, height, densities[rng() % 6], 1 + static_cast<int>(rng() % 3));
        }
        case 1: return blocky_grid(rng, width, height);
        case 2: return patterned_grid(rng, width, height);
        default: {
            // Sparse single pixels and short runs: many regions, most of them tiny.
            Grid grid = noise_grid(rng, width, height, 0.1, 3);
            for (int y = 0; y < height; ++y)
                for (int x = 1; x < width; ++x)
                    if (grid.at(x - 1, y) != 0 && rng() % 2) grid.at(x, y) = grid.at(x - 1, y);
            return grid;
        }
    }
}

// Feeds a grid row by row and returns the regions in scan order of their first pixel; checks on
// the way that each region is reported right after the row below its box.
std::vector<RegionStats> label(RegionLabeller& labeller, const Grid& grid) {
    std::vector<RegionStats> regions;
    labeller.begin(grid.width);
    for (int y = 0; y < grid.height; ++y) {
        std::memcpy(labeller.row_buffer(), grid.classes.data() + static_cast<std::size_t>(y) * grid.width, grid.width);
        labeller.add_row();
        for (const RegionStats& r : labeller.completed()) {
            EXPECT_EQ(r.max_y, y - 1);
            regions.push_back(r);
        }
    }
    labeller.finish();
    for (const RegionStats& r : labeller.completed()) {
        EXPECT_EQ(r.max_y, grid.height - 1);
        regions.push_back(r);
    }
    std::sort(regions.begin(), regions.end(), [](const RegionStats& a, const RegionStats& b) {
        return a.min_y != b.min_y ? a.min_y < b.min_y : a.first_x < b.first_x;
    });
    return regions;
}

TEST(RegionLabeller, MatchesFloodFillOnRandomGrids) {
    std::mt19937 rng(2024);
    RegionLabeller labeller;  // reused throughout, as a worker would
    for (int round = 0; round < 1500; ++round) {
        const Grid grid = random_grid(rng, round);
        const auto expected = reference_regions(grid.classes, grid.width, grid.height);
        const auto actual = label(labeller, grid);
        ASSERT_EQ(actual.size(), expected.size()) << "round " << round;
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(actual[i], expected[i]) << "round " << round << " region " << i;
    }
}

TEST(RegionLabeller, WholeGridIsOneRegion) {
    Grid grid = empty_grid(3000, 2000);
    std::fill(grid.classes.begin(), grid.classes.end(), 2);
    RegionLabeller labeller;
    const auto regions = label(labeller, grid);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0], (RegionStats{ColorClass::Red, 6'000'000, 0, 0, 2999, 1999, 0}));
}

// Pictures painted from random class grids, with colours jittered around the targets and
// unmatched pixels mostly pure white (so that the interior test has work), analysed with
// varied parameters by the fast path and by the reference.
TEST(AnalyzePixels, MatchesReferenceOnRandomPictures) {
    std::mt19937 rng(99);
    AnalysisWorkspace ws;  // reused throughout
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    const Rgb colours[4] = {kWhite, kGray, kRed, kPink};
    const std::int64_t min_areas[] = {1, 2, 5, 15};
    const double min_extents[] = {0.45, 0.2, 0.9, 0.08};
    for (int round = 0; round < 1200; ++round) {
        const Grid grid = random_grid(rng, round);
        RgbImage image = make_image(grid.width, grid.height);
        for (int y = 0; y < grid.height; ++y)
            for (int x = 0; x < grid.width; ++x) {
                const std::uint8_t cls = grid.classes[static_cast<std::size_t>(y) * grid.width + x];
                Rgb c = colours[cls];
                if (cls == 0 && rng() % 20 == 0) c = Rgb{static_cast<int>(rng() % 256), 0, 255};
                if (cls != 0) {
                    const auto jitter = [&](int v) {
                        return std::clamp(v + static_cast<int>(rng() % 41) - 20, 0, 255);
                    };
                    c = Rgb{jitter(c.r), jitter(c.g), jitter(c.b)};
                }
                set_pixel(image, x, y, c);
            }
        AnalysisParams params;
        params.min_area = min_areas[rng() % 4];
        params.min_extent = min_extents[rng() % 4];
        params.detect_hollow = rng() % 4 != 0;
        params.color_tol = round % 7 == 0 ? 60.0 : 38.0;
        analyze_pixels(image, params, ws, counts, boxes);
        SquareCounts expected_counts;
        std::vector<SquareBox> expected_boxes;
        reference_analyze(image, params, expected_counts, expected_boxes);
        ASSERT_EQ(counts, expected_counts) << "round " << round;
        ASSERT_EQ(boxes, expected_boxes) << "round " << round;

        // The same from a class grid computed beforehand.
        const auto classes = reference_classify(image, params.t_gray, params.t_red, params.t_pink, params.color_tol);
        analyze_classes(image, classes, params, ws, counts, boxes);
        ASSERT_EQ(counts, expected_counts) << "round " << round;
        ASSERT_EQ(boxes, expected_boxes) << "round " << round;
    }
}

}  // namespace
}  // namespace sc
