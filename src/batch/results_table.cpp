/*
 * Builds each table as one string in memory and leaves the writing to the caller. Both start with
 * the byte-order mark and a header, then add rows in the order given, each ended by `line_end`,
 * the last one too. Only file names pass through the quoting.
 */
#include "batch/results_table.h"

#include <string>

#include "text/text_rules.h"

namespace sc {

namespace {

// Unmatched, like a value outside the enum, gives an empty field, so the row keeps its seven
// columns.
const char* class_name(ColorClass c) {
    switch (c) {
        case ColorClass::Gray: return "灰";
        case ColorClass::Red: return "赤";
        case ColorClass::Pink: return "桃";
        case ColorClass::Unmatched: break;
    }
    return "";
}

}  // namespace

// a"b,c becomes "a""b,c"; empty text stays empty, without quotes.
std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string results_table_text(const std::vector<ResultRow>& rows, std::string_view line_end) {
    std::string out(kUtf8ByteOrderMark);
    out += "画像ファイル名,灰色四角数,赤色四角数,ピンク四角数,合計四角数";
    out += line_end;
    for (const ResultRow& row : rows) {
        out += csv_field(row.orig_filename);
        // Same order as the header's columns; the total is taken as counted, not summed here.
        for (std::int64_t v : {row.counts.gray, row.counts.red, row.counts.pink, row.counts.total}) {
            out += ',';
            out += std::to_string(v);
        }
        out += line_end;
    }
    return out;
}

std::string details_table_text(const std::vector<DetailRow>& rows, std::string_view line_end) {
    std::string out(kUtf8ByteOrderMark);
    out += "画像ファイル名,色,min_x,min_y,max_x,max_y,面積";
    out += line_end;
    for (const DetailRow& row : rows) {
        out += csv_field(row.orig_filename);
        out += ',';
        out += class_name(row.box.color);
        // The casts give the corners the area's type: a braced list in a range-for must hold a
        // single type.
        for (std::int64_t v : {std::int64_t{row.box.min_x}, std::int64_t{row.box.min_y}, std::int64_t{row.box.max_x},
                               std::int64_t{row.box.max_y}, row.box.area}) {
            out += ',';
            out += std::to_string(v);
        }
        out += line_end;
    }
    return out;
}

}  // namespace sc
