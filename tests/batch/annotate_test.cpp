/*
 * Draws box outlines on small one-coloured pictures and compares the whole picture, turned into
 * text, with a drawn pattern. This shows misplaced or missing ring pixels as well as paint outside
 * a box.
 */
#include "batch/annotate.h"

#include <gtest/gtest.h>

#include "support/images.h"

namespace {

sc::RgbImage filled(int w, int h, std::uint8_t v) { return sc::testing::make_image(w, h, {v, v, v}); }

// 'R' where the picture is pure red, '.' where it kept its colour.
std::string mask(const sc::RgbImage& img) {
    std::string out;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* p = img.at(x, y);
            // The fill must be 7 for '.' to appear; any other colour shows as '?' and fails the
            // comparison.
            out += (p[0] == 255 && p[1] == 0 && p[2] == 0) ? 'R' : (p[0] == 7 ? '.' : '?');
        }
        out += '\n';
    }
    return out;
}

TEST(DrawBoxOutlines, TwoPixelRingInsideTheBoxInteriorUntouched) {
    auto img = filled(8, 8, 7);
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
    // Corners are inclusive: the first box is one pixel, and in the 3x3 second one the two-pixel
    // ring leaves no interior.
    sc::draw_box_outlines(img, {{0, 0, 0, 0, sc::ColorClass::Red, 1}, {2, 0, 4, 2, sc::ColorClass::Pink, 9}});
    EXPECT_EQ(mask(img),
              "R.RRR.\n"
              "..RRR.\n"
              "..RRR.\n");
}

}  // namespace
