#include "support/printers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace sc {

void PrintTo(const Rgb& colour, std::ostream* os) {
    *os << "(" << colour.r << ", " << colour.g << ", " << colour.b << ")";
}

void PrintTo(ColorClass color, std::ostream* os) {
    switch (color) {
        case ColorClass::Unmatched: *os << "Unmatched"; return;
        case ColorClass::Gray: *os << "Gray"; return;
        case ColorClass::Red: *os << "Red"; return;
        case ColorClass::Pink: *os << "Pink"; return;
    }
    *os << "ColorClass(" << static_cast<int>(color) << ")";
}

void PrintTo(const SquareBox& box, std::ostream* os) {
    *os << "{min_x=" << box.min_x << ", min_y=" << box.min_y << ", max_x=" << box.max_x << ", max_y=" << box.max_y
        << ", color=";
    PrintTo(box.color, os);
    *os << ", area=" << box.area << "}";
}

void PrintTo(Verdict verdict, std::ostream* os) {
    switch (verdict) {
        case Verdict::Counted: *os << "Counted"; return;
        case Verdict::TooSmall: *os << "TooSmall"; return;
        case Verdict::AspectOutOfRange: *os << "AspectOutOfRange"; return;
        case Verdict::FillTooLow: *os << "FillTooLow"; return;
        case Verdict::WhiteInterior: *os << "WhiteInterior"; return;
        case Verdict::TooLarge: *os << "TooLarge"; return;
        case Verdict::SideTooShort: *os << "SideTooShort"; return;
        case Verdict::SideTooLong: *os << "SideTooLong"; return;
        case Verdict::NotIsolated: *os << "NotIsolated"; return;
        case Verdict::NotUniform: *os << "NotUniform"; return;
        case Verdict::LowContrast: *os << "LowContrast"; return;
        case Verdict::OtherColour: *os << "OtherColour"; return;
        case Verdict::OpenEdges: *os << "OpenEdges"; return;
    }
    *os << "Verdict(" << static_cast<int>(verdict) << ")";
}

void PrintTo(const RejectedRegion& region, std::ostream* os) {
    *os << "{min_x=" << region.min_x << ", min_y=" << region.min_y << ", max_x=" << region.max_x
        << ", max_y=" << region.max_y << ", color=";
    PrintTo(region.color, os);
    *os << ", area=" << region.area << ", reason=";
    PrintTo(region.reason, os);
    *os << ", value=" << region.value << ", limit=" << region.limit << "}";
}

void PrintTo(const SquareCounts& counts, std::ostream* os) {
    *os << "{gray=" << counts.gray << ", red=" << counts.red << ", pink=" << counts.pink << ", total=" << counts.total
        << "}";
}

void PrintTo(const RegionStats& region, std::ostream* os) {
    *os << "{color=";
    PrintTo(region.color, os);
    *os << ", area=" << region.area << ", min_x=" << region.min_x << ", min_y=" << region.min_y
        << ", max_x=" << region.max_x << ", max_y=" << region.max_y << ", first_x=" << region.first_x << "}";
}

void PrintTo(const AnalysisParams& params, std::ostream* os) {
    // Reals as gtest prints them: as few digits as read back to the same value.
    *os << "{min_area=" << params.min_area << ", color_tol=" << ::testing::PrintToString(params.color_tol)
        << ", min_extent=" << ::testing::PrintToString(params.min_extent)
        << ", detect_hollow=" << (params.detect_hollow ? "true" : "false") << ", t_gray=";
    PrintTo(params.t_gray, os);
    *os << ", t_red=";
    PrintTo(params.t_red, os);
    *os << ", t_pink=";
    PrintTo(params.t_pink, os);
    *os << "}";
}

void PrintTo(const ResultRow& row, std::ostream* os) {
    *os << "{orig_filename=\"" << row.orig_filename << "\", counts=";
    PrintTo(row.counts, os);
    *os << "}";
}

void PrintTo(const DetailRow& row, std::ostream* os) {
    *os << "{orig_filename=\"" << row.orig_filename << "\", box=";
    PrintTo(row.box, os);
    *os << "}";
}

void PrintTo(TableStatus status, std::ostream* os) {
    switch (status) {
        case TableStatus::NoReadableImage: *os << "NoReadableImage"; return;
        case TableStatus::Written: *os << "Written"; return;
        case TableStatus::Failed: *os << "Failed"; return;
    }
    *os << "TableStatus(" << static_cast<int>(status) << ")";
}

}  // namespace sc
