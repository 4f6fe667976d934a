/*
 * Writes the program's records and enums as one-line text to the stream that gtest hands over when
 * a comparison fails. Records take the form {field=value, ...}; a record that holds another passes
 * the same stream to the inner type's overload, so a DetailRow nests its SquareBox, which nests
 * its ColorClass. Enums print the bare enumerator name, or the type's name with a number when no
 * case matches. The functions keep no state between calls. support_test.cpp compares several of
 * these texts character by character, so names, order and separators here must change together
 * with it.
 */
#include "support/printers.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <utility>

namespace sc {

// Relies on the channels having a type that a stream writes as a number: with a char-sized type,
// 65 would come out as the letter A.
void PrintTo(const Rgb& colour, std::ostream* os) {
    *os << "(" << colour.r << ", " << colour.g << ", " << colour.b << ")";
}

// Each case returns, so the line after the switch is reached only by a value that no case names,
// such as one cast from an integer. The cast to int there makes it readable as a number. Without a
// default label, compilers that check enum switches can still warn when a new enumerator has no
// case.
void PrintTo(ColorClass color, std::ostream* os) {
    switch (color) {
        case ColorClass::Unmatched: *os << "Unmatched"; return;
        case ColorClass::Gray: *os << "Gray"; return;
        case ColorClass::Red: *os << "Red"; return;
        case ColorClass::Pink: *os << "Pink"; return;
    }
    *os << "ColorClass(" << static_cast<int>(color) << ")";
}

// The area is written as stored, not worked out from the corners, so a record whose area and
// corners disagree shows both as they are.
void PrintTo(const SquareBox& box, std::ostream* os) {
    *os << "{min_x=" << box.min_x << ", min_y=" << box.min_y << ", max_x=" << box.max_x << ", max_y=" << box.max_y
        << ", color=";
    PrintTo(box.color, os);
    *os << ", area=" << box.area << "}";
}

// Prints the name without its type. TooLarge is also a FailureCause, and both print the same word,
// so a caller has to supply the context, as RejectedRegion does with "reason=".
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
        case Verdict::TooNarrow: *os << "TooNarrow"; return;
        case Verdict::NotIsolated: *os << "NotIsolated"; return;
        case Verdict::NotUniform: *os << "NotUniform"; return;
        case Verdict::LowContrast: *os << "LowContrast"; return;
        case Verdict::OtherColour: *os << "OtherColour"; return;
        case Verdict::OpenEdges: *os << "OpenEdges"; return;
        case Verdict::OtherHue: *os << "OtherHue"; return;
    }
    *os << "Verdict(" << static_cast<int>(verdict) << ")";
}

void PrintTo(const RejectedRegion& region, std::ostream* os) {
    *os << "{min_x=" << region.min_x << ", min_y=" << region.min_y << ", max_x=" << region.max_x
        << ", max_y=" << region.max_y << ", color=";
    // The inner overload writes straight into the open record and adds no separator, which is why
    // the next piece of text starts with ", ".
    PrintTo(region.color, os);
    *os << ", area=" << region.area << ", reason=";
    PrintTo(region.reason, os);
    *os << ", value=" << region.value << ", limit=" << region.limit << "}";
}

// The total is the stored one, not a sum made here: counts of 1, 2 and 3 with a stored total of 7
// print total=7, so the mismatch stays visible.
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

// The first seven settings are always written, the later ones only when they say something beyond
// the defaults. A name absent from the text therefore means its default value, and
// AnalysisParams{} ends right after t_pink. A setting added to the struct needs a line here too,
// or two values that differ only in it would print alike.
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
    // The further settings, only where they differ from their defaults (most tests leave them).
    const AnalysisParams plain;
    // Gives the bare number, where gtest's own printing of an optional would wrap it in
    // parentheses.
    const auto optional_real = [](const std::optional<double>& value) {
        return value ? ::testing::PrintToString(*value) : std::string("unset");
    };
    // Comparing the optionals covers presence as well as value: two unset ones are equal, while
    // unset against any number differs. "unset" can thus appear only where the default itself
    // holds a number.
    if (params.color_tol_gray != plain.color_tol_gray)
        *os << ", color_tol_gray=" << optional_real(params.color_tol_gray);
    if (params.color_tol_red != plain.color_tol_red) *os << ", color_tol_red=" << optional_real(params.color_tol_red);
    if (params.color_tol_pink != plain.color_tol_pink)
        *os << ", color_tol_pink=" << optional_real(params.color_tol_pink);
    // The same rule as for the optional reals, written out because the value is a colour and goes
    // through the Rgb overload. The inner else is reached only if the default has a background and
    // this record has none.
    if (params.background != plain.background) {
        *os << ", background=";
        if (params.background) {
            PrintTo(*params.background, os);
        } else {
            *os << "unset";
        }
    }
    if (params.toward_paper != plain.toward_paper)
        *os << ", toward_paper=" << ::testing::PrintToString(params.toward_paper);
    if (params.smoothing != plain.smoothing) *os << ", smoothing=" << params.smoothing;
    if (params.fringe_radius != plain.fringe_radius) *os << ", fringe_radius=" << params.fringe_radius;
    if (params.max_area != plain.max_area) *os << ", max_area=" << params.max_area;
    if (params.max_side != plain.max_side) *os << ", max_side=" << params.max_side;
    if (params.min_side != plain.min_side) *os << ", min_side=" << params.min_side;
    if (params.min_aspect != plain.min_aspect) *os << ", min_aspect=" << ::testing::PrintToString(params.min_aspect);
    if (params.white_level != plain.white_level) *os << ", white_level=" << params.white_level;
    if (params.min_surround != plain.min_surround)
        *os << ", min_surround=" << ::testing::PrintToString(params.min_surround);
    if (params.min_core_share != plain.min_core_share) {
        *os << ", min_core_share=" << ::testing::PrintToString(params.min_core_share);
    }
    if (params.min_contrast != plain.min_contrast) {
        *os << ", min_contrast=" << ::testing::PrintToString(params.min_contrast);
    }
    if (params.ink_contrast != plain.ink_contrast)
        *os << ", ink_contrast=" << ::testing::PrintToString(params.ink_contrast);
    if (params.min_edge_cover != plain.min_edge_cover)
        *os << ", min_edge_cover=" << ::testing::PrintToString(params.min_edge_cover);
    if (params.hue_tol != plain.hue_tol) *os << ", hue_tol=" << ::testing::PrintToString(params.hue_tol);
    // Pairs each label with a pointer into params, so nothing is copied; the pointers are used
    // only within this call, while params is alive.
    const std::pair<const char*, const std::optional<double>*> hue_tols[] = {{"hue_tol_gray", &params.hue_tol_gray},
                                                                             {"hue_tol_red", &params.hue_tol_red},
                                                                             {"hue_tol_pink", &params.hue_tol_pink}};
    // Tests for presence instead of comparing with the defaults. The first dereference reaches the
    // optional, the second its number: with only hue_tol_red set, to 12.5, the loop adds ",
    // hue_tol_red=12.5" and nothing for the other two.
    for (const auto& [name, value] : hue_tols)
        if (*value) *os << ", " << name << "=" << ::testing::PrintToString(**value);
    if (params.toward_ink != plain.toward_ink) *os << ", toward_ink=" << ::testing::PrintToString(params.toward_ink);
    *os << "}";
}

// The file name goes between the quotes unescaped, unlike the QString printer's text, so a quote
// or line break in it appears as itself.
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

// Only the key is written, so two rows with the same key look alike in a failure message even if
// they differ elsewhere.
void PrintTo(const SettingRow& row, std::ostream* os) { *os << "SettingRow{" << row.key << "}"; }
// Follows the same scheme as the other enums: a new cause needs its own case, or it shows up as
// FailureCause(number).
void PrintTo(FailureCause cause, std::ostream* os) {
    switch (cause) {
        case FailureCause::NotFound: *os << "NotFound"; return;
        case FailureCause::NoPermission: *os << "NoPermission"; return;
        case FailureCause::IsAFolder: *os << "IsAFolder"; return;
        case FailureCause::NotRegularFile: *os << "NotRegularFile"; return;
        case FailureCause::EmptyFile: *os << "EmptyFile"; return;
        case FailureCause::Damaged: *os << "Damaged"; return;
        case FailureCause::UnsupportedFormat: *os << "UnsupportedFormat"; return;
        case FailureCause::RleBmp: *os << "RleBmp"; return;
        case FailureCause::IcoImage: *os << "IcoImage"; return;
        case FailureCause::OtherPnm: *os << "OtherPnm"; return;
        case FailureCause::TooLarge: *os << "TooLarge"; return;
        case FailureCause::ImplausibleSize: *os << "ImplausibleSize"; return;
        case FailureCause::OutOfMemory: *os << "OutOfMemory"; return;
        case FailureCause::DiskFull: *os << "DiskFull"; return;
        case FailureCause::ReadOnlyFile: *os << "ReadOnlyFile"; return;
        case FailureCause::ReadOnlyFileSystem: *os << "ReadOnlyFileSystem"; return;
        case FailureCause::NotAFolder: *os << "NotAFolder"; return;
        case FailureCause::InUse: *os << "InUse"; return;
        case FailureCause::NameTooLong: *os << "NameTooLong"; return;
        case FailureCause::InvalidName: *os << "InvalidName"; return;
        case FailureCause::ReservedName: *os << "ReservedName"; return;
        case FailureCause::DriveNotFound: *os << "DriveNotFound"; return;
        case FailureCause::Cancelled: *os << "Cancelled"; return;
        case FailureCause::NoImageLibrary: *os << "NoImageLibrary"; return;
        case FailureCause::Unknown: *os << "Unknown"; return;
    }
    *os << "FailureCause(" << static_cast<int>(cause) << ")";
}

}  // namespace sc
