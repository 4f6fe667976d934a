/*
 * Tests that outlines drawn over a whole picture, painted part by part, or painted while the
 * squares are still arriving give the same red pixels. draw_box_outlines is first pinned down by
 * small literal drawings and then serves as the reference for OutlinePainter and LiveOutlines,
 * which paint through PixelStrip views into one image. Pictures start out filled with the level 7,
 * so that mask() can turn the result into text that is easy to compare and to read in a failure.
 */
#include "boxes/outlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "support/images.h"

namespace {

sc::RgbImage filled(int w, int h, std::uint8_t v) { return sc::testing::make_image(w, h, {v, v, v}); }

// 'R' where the picture is pure red, '.' where it kept its colour.
std::string mask(const sc::RgbImage& img) {
    std::string out;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* p = img.at(x, y);
            // A '?' stands for a pixel that is neither, so a stray colour cannot match the
            // drawings in the tests below.
            out += (p[0] == 255 && p[1] == 0 && p[2] == 0) ? 'R' : (p[0] == 7 ? '.' : '?');
        }
        out += '\n';
    }
    return out;
}

TEST(DrawBoxOutlines, TwoPixelRingInsideTheBoxInteriorUntouched) {
    auto img = filled(8, 8, 7);
    // Bounds 1..6 are inclusive, 6 x 6 = 36 pixels. Two pixels from each side leave only rows and
    // columns 3..4 unpainted. The ring is red although the class is Gray.
    sc::draw_box_outlines(img, {{1, 1, 6, 6, sc::ColorClass::Gray, 36}});
    EXPECT_EQ(mask(img),
              "........\n"
              ".RRRRRR.\n"
              ".RRRRRR.\n"
              ".RR..RR.\n"
              ".RR..RR.\n"
              ".RRRRRR.\n"
              ".RRRRRR.\n"
              "........\n");
}

TEST(DrawBoxOutlines, SmallBoxesStayInsideTheirBounds) {
    auto img = filled(6, 3, 7);
    // The 3 x 3 box is covered entirely, because the two-pixel bands from opposite sides overlap
    // in its middle. The 1 x 1 box gives a single pixel.
    sc::draw_box_outlines(img, {{0, 0, 0, 0, sc::ColorClass::Red, 1}, {2, 0, 4, 2, sc::ColorClass::Pink, 9}});
    EXPECT_EQ(mask(img),
              "R.RRR.\n"
              "..RRR.\n"
              "..RRR.\n");
}

// The outlines painted part by part, in parts of every shape, against the whole picture's.
TEST(OutlinePainter, PartsGetExactlyTheWholePicturesOutlinePixels) {
    std::mt19937 rng(99);
    // Both ends are included: pick(1, 90) is 1 + rng() % 90. The C++ standard fixes the numbers of
    // mt19937 but not those of uniform_int_distribution, so this way the rounds are the same with
    // every library.
    const auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    for (int round = 0; round < 60; ++round) {
        const int w = pick(1, 90), h = pick(1, 200);
        std::vector<sc::SquareBox> boxes;
        const int count = pick(0, 40);
        for (int i = 0; i < count; ++i) {
            const int x0 = pick(-3, w + 2), y0 = pick(-3, h + 2);
            // Small boxes, tall ones over many bands, ones beyond the picture's edges.
            const int bw = pick(1, i % 5 == 0 ? 150 : 12), bh = pick(1, i % 5 == 0 ? 180 : 12);
            boxes.push_back({x0, y0, x0 + bw - 1, y0 + bh - 1, sc::ColorClass::Gray, 1});
        }
        auto expected = filled(w, h, 7);
        sc::draw_box_outlines(expected, boxes);

        auto painted = filled(w, h, 7);
        const sc::OutlinePainter painter(boxes, w, h);
        const int rows = pick(1, 70);
        const bool whole_rows = round % 2 == 0;
        for (int y = 0; y < h; y += rows) {
            // Whole rows, or the rows cut into pieces across.
            const int cols = whole_rows ? w : pick(1, w);
            for (int x = 0; x < w; x += cols) {
                sc::PixelStrip part;
                part.x = x;
                part.y = y;
                part.width = std::min(cols, w - x);
                // The last parts are cut to what is left of the picture: with h = 200 and rows =
                // 70 they have 70, 70 and 60 rows.
                part.rows = std::min(rows, h - y);
                part.pixels = painted.at(x, y);
                // A part points straight into the painted image, so even a narrow one needs the
                // step of a whole picture row, three bytes per pixel.
                part.stride = static_cast<std::size_t>(w) * 3;
                painter.paint(part);
            }
        }
        ASSERT_EQ(mask(painted), mask(expected)) << "round " << round;
    }
}

// Squares handed over in pieces by another thread, as an analysis finds them: each part waits for
// its rows to be settled and then gets the whole picture's outline pixels.
TEST(LiveOutlines, PartsPaintedWhileSquaresArriveGetTheWholePicturesPixels) {
    std::mt19937 rng(5);
    const auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    for (int round = 0; round < 20; ++round) {
        const int w = pick(10, 80), h = pick(10, 300);
        std::vector<sc::SquareBox> boxes;
        for (int i = 0; i < 30; ++i) {
            const int x0 = pick(0, w - 1), y0 = pick(0, h - 1);
            boxes.push_back(
                {x0, y0, std::min(w - 1, x0 + pick(0, 20)), std::min(h - 1, y0 + pick(0, 90)), sc::ColorClass::Red, 1});
        }
        auto expected = filled(w, h, 7);
        sc::draw_box_outlines(expected, boxes);

        // Handed over in the order of their last row, with the rows settled up to the next one's top.
        std::vector<sc::SquareBox> by_end = boxes;
        std::sort(by_end.begin(), by_end.end(), [](const auto& a, const auto& b) { return a.max_y < b.max_y; });
        sc::LiveOutlines outlines(w, h);
        std::thread analysis([&] {
            for (std::size_t i = 0; i < by_end.size(); i += 3) {
                const std::vector<sc::SquareBox> piece(by_end.begin() + static_cast<std::ptrdiff_t>(i),
                                                       by_end.begin() +
                                                           static_cast<std::ptrdiff_t>(std::min(i + 3, by_end.size())));
                int settled = h;
                // Takes the highest top among the squares still to come: tops 40 and 25 give 25,
                // so rows 0..24 get no further outline. The remaining squares only become fewer,
                // so settled never goes down, and the last piece leaves it at h.
                for (std::size_t j = i + 3; j < by_end.size(); ++j) settled = std::min(settled, by_end[j].min_y);
                outlines.add(piece, settled);
                std::this_thread::yield();
            }
            outlines.finish(true);
        });
        auto painted = filled(w, h, 7);
        const int rows = pick(1, 40);
        bool all_painted = true;
        for (int y = 0; y < h; y += rows) {
            sc::PixelStrip part;
            part.y = y;
            part.width = w;
            part.rows = std::min(rows, h - y);
            part.pixels = painted.at(0, y);
            part.stride = static_cast<std::size_t>(w) * 3;
            // paint() stands before && so that it runs for every part; the other way round, one
            // false would skip all the parts after it.
            all_painted = outlines.paint(part) && all_painted;
        }
        // Joined before the checks, since a failing ASSERT_EQ returns from the test and destroying
        // a std::thread that is still joinable ends the program.
        analysis.join();
        EXPECT_TRUE(all_painted);
        ASSERT_EQ(mask(painted), mask(expected)) << "round " << round;
    }
}

TEST(LiveOutlines, FailedAnalysisGivesTheCopyUp) {
    sc::LiveOutlines outlines(10, 100);
    outlines.add({{1, 1, 5, 5, sc::ColorClass::Gray, 25}}, 20);
    auto img = filled(10, 100, 7);
    sc::PixelStrip part;
    part.width = 10;
    part.rows = 10;
    part.pixels = img.at(0, 0);
    part.stride = 30;
    EXPECT_TRUE(outlines.paint(part));  // rows 0..9 are settled
    // Row 50 lies beyond the 20 settled rows, so paint() must return false whether finish(false)
    // comes before the call or during its wait.
    std::thread analysis([&] { outlines.finish(false); });
    part.y = 50;
    part.pixels = img.at(0, 50);
    EXPECT_FALSE(outlines.paint(part));  // waits for rows that never settle
    analysis.join();
}

}  // namespace
