// The helpers' own check: a failing comparison shows every field of a record, which it would not if
// gtest fell back to a byte dump, and case names follow the documented scheme.

#include <gtest/gtest.h>

#include "support/param_names.h"
#include "support/printers.h"

namespace sc {
namespace {

TEST(Printers, ShowEveryFieldByName) {
    EXPECT_EQ(::testing::PrintToString(Rgb{208, 215, 219}), "(208, 215, 219)");
    EXPECT_EQ(::testing::PrintToString(ColorClass::Pink), "Pink");
    EXPECT_EQ(::testing::PrintToString(SquareBox{1, 2, 5, 6, ColorClass::Gray, 25}),
              "{min_x=1, min_y=2, max_x=5, max_y=6, color=Gray, area=25}");
    EXPECT_EQ(::testing::PrintToString(SquareCounts{1, 2, 3, 6}), "{gray=1, red=2, pink=3, total=6}");
    EXPECT_EQ(::testing::PrintToString(RegionStats{ColorClass::Red, 9, 1, 2, 3, 4, 2}),
              "{color=Red, area=9, min_x=1, min_y=2, max_x=3, max_y=4, first_x=2}");
    EXPECT_EQ(::testing::PrintToString(AnalysisParams{}),
              "{min_area=15, color_tol=38, min_extent=0.45, detect_hollow=true, t_gray=(208, 215, 219), "
              "t_red=(200, 56, 56), t_pink=(242, 203, 209)}");
    EXPECT_EQ(::testing::PrintToString(ResultRow{"a.png", {3, 0, 1, 4}}),
              "{orig_filename=\"a.png\", counts={gray=3, red=0, pink=1, total=4}}");
    EXPECT_EQ(::testing::PrintToString(DetailRow{"a.png", {0, 0, 0, 0, ColorClass::Red, 1}}),
              "{orig_filename=\"a.png\", box={min_x=0, min_y=0, max_x=0, max_y=0, color=Red, area=1}}");
    EXPECT_EQ(::testing::PrintToString(TableStatus::Written), "Written");
    // Inside containers too.
    EXPECT_EQ(::testing::PrintToString(std::vector<Rgb>{{1, 2, 3}}), "{ (1, 2, 3) }");
}

TEST(CaseNames, FromText) {
    EXPECT_EQ(testing::name_from_text("#d0d7db"), "Hash_d0d7db");
    EXPECT_EQ(testing::name_from_text(" 15.0"), "Space_15_Dot_0");
    EXPECT_EQ(testing::name_from_text("\u3000#c83838"), "U3000_Hash_c83838");
    EXPECT_EQ(testing::name_from_text("d\xff"), "d_XFF");
    EXPECT_EQ(testing::name_from_text(""), "Empty");
}

}  // namespace
}  // namespace sc
