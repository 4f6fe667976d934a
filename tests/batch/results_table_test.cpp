/*
 * Compares the generated CSV text byte for byte: the quoting of single fields, then the table of
 * counts per image and the table of single squares. Both tables start with a UTF-8 byte order mark
 * and a header, and take their line end from the caller.
 */
#include "batch/results_table.h"

#include <gtest/gtest.h>

namespace {

TEST(CsvField, QuotesOnlyWhenNeeded) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain.png", "plain.png"},
        {"a,b.png", "\"a,b.png\""},
        {"say \"hi\".png", "\"say \"\"hi\"\".png\""},
        {"line\nbreak.png", "\"line\nbreak.png\""},
        {"cr\r.png", "\"cr\r.png\""},
        {"名前 空白.png", "名前 空白.png"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sc::csv_field(in), out) << in;
}

TEST(ResultsTable, BomHeaderRowsAndLineEnds) {
    const std::vector<sc::ResultRow> rows = {{"a.png", {3, 0, 1, 4}}, {"b,c.png", {0, 2, 0, 2}}};
    EXPECT_EQ(sc::results_table_text(rows, "\n"),
              "\xEF\xBB\xBF画像ファイル名,灰色四角数,赤色四角数,ピンク四角数,合計四角数\n"
              "a.png,3,0,1,4\n"
              "\"b,c.png\",0,2,0,2\n");
    // Without rows the mark and the header are still written.
    EXPECT_EQ(sc::results_table_text({}, "\r\n"),
              "\xEF\xBB\xBF画像ファイル名,灰色四角数,赤色四角数,ピンク四角数,合計四角数\r\n");
}

TEST(DetailsTable, OneLinePerSquareWithColourName) {
    // Corners are inclusive, so the first square spans 1..5 by 2..6, which is 5 x 5 = 25 pixels.
    std::vector<sc::DetailRow> rows = {
        {"a.png", {1, 2, 5, 6, sc::ColorClass::Gray, 25}},
        {"a.png", {0, 0, 0, 0, sc::ColorClass::Red, 1}},
        {"x\"y.png", {7, 8, 9, 10, sc::ColorClass::Pink, 9}},
    };
    EXPECT_EQ(sc::details_table_text(rows, "\n"),
              "\xEF\xBB\xBF画像ファイル名,色,min_x,min_y,max_x,max_y,面積\n"
              "a.png,灰,1,2,5,6,25\n"
              "a.png,赤,0,0,0,0,1\n"
              "\"x\"\"y.png\",桃,7,8,9,10,9\n");
}

}  // namespace
