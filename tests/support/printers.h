#pragma once
// How failing comparisons show the program's records: every field by name, never a byte dump.
// gtest finds these through the records' namespace. Every test file that compares such records
// includes this header, so that all of a test program prints them the same way.

#include <iosfwd>

#include "analysis/analyze.h"
#include "analysis/region_labeller.h"
#include "analysis/types.h"
#include "batch/results_table.h"
#include "batch/run.h"
#include "settings/setting_rows.h"

namespace sc {

void PrintTo(const Rgb& colour, std::ostream* os);
void PrintTo(ColorClass color, std::ostream* os);
void PrintTo(const SquareBox& box, std::ostream* os);
void PrintTo(const SquareCounts& counts, std::ostream* os);
void PrintTo(const RegionStats& region, std::ostream* os);
void PrintTo(Verdict verdict, std::ostream* os);
void PrintTo(const RejectedRegion& region, std::ostream* os);
void PrintTo(const AnalysisParams& params, std::ostream* os);
void PrintTo(const ResultRow& row, std::ostream* os);
void PrintTo(const DetailRow& row, std::ostream* os);
void PrintTo(TableStatus status, std::ostream* os);
// A setting row by its key.
void PrintTo(const SettingRow& row, std::ostream* os);

}  // namespace sc
