#pragma once
// The CSV tables a run writes: UTF-8 with a byte-order mark, fields quoted only when needed.

#include <string>
#include <string_view>
#include <vector>

#include "pixels/types.h"

namespace sc {

struct ResultRow {
    std::string orig_filename;
    SquareCounts counts;
};

// One field as CSV: quoted (with inner quotes doubled) only when it holds a comma, a quote, CR or LF.
std::string csv_field(std::string_view text);

// square_results.csv: header and one line per readable image. The program writes the tables with
// the platform's line end (platform/conventions.h).
std::string results_table_text(const std::vector<ResultRow>& rows, std::string_view line_end);

// Per-square table: one line per counted square.
struct DetailRow {
    std::string orig_filename;
    SquareBox box;
};
std::string details_table_text(const std::vector<DetailRow>& rows, std::string_view line_end);

}  // namespace sc
