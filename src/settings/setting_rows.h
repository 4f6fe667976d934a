#pragma once
// The user settings as one table: for each, its key in config.json, its kind, its default, how its
// text is read and checked, its label and texts, its command-line option and help line, its field
// in the window and where a run takes it. The settings file, the run request's checks, the command
// line and the window all work from these rows, so that a new setting is one row here plus its use.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "pixels/types.h"

namespace sc {

// OptionalReal and OptionalColour are a number or a colour code that may be left empty: unset.
enum class SettingKind { Integer, Real, Switch, Colour, Folder, OptionalReal, OptionalColour };

// Where a run takes the setting: a field of the analysis parameters of the setting's kind, or, for
// the output folder, nowhere in them (the run request takes it first, as its own check).
using AnalysisField = std::variant<std::monostate, std::int64_t AnalysisParams::*, double AnalysisParams::*,
                                   bool AnalysisParams::*, Rgb AnalysisParams::*, int AnalysisParams::*,
                                   std::optional<double> AnalysisParams::*, std::optional<Rgb> AnalysisParams::*>;

// The arrows of a number's spin box: they step within this range; typed text is never bounded.
struct SpinRange {
    double minimum = 0.0;
    double maximum = 0.0;
    double step = 1.0;
};

// The values a number must lie in to be taken at all (both ends included); a number outside does not
// read, as a text that is no number does not.
struct Accepted {
    double minimum = 0.0;
    double maximum = 0.0;
};

struct SettingRow {
    std::string_view key = {};  // in config.json
    SettingKind kind = SettingKind::Integer;
    // Where a run takes it. Its default is that field's value in a default AnalysisParams, so the
    // analysis keeps its defaults beside its fields and no one writes them twice.
    AnalysisField analysis = {};
    std::string_view name = {};    // names the field in messages: "最小面積"
    std::string_view label = {};   // in front of the window's field: "最小面積 (px):"
    std::string_view widget = {};  // the window field's object name: "spin_min"
    SpinRange spin = {};           // Integer and Real: the spin box's arrows
    int width_chars = 0;           // Integer, Real and Colour: the field's width in characters of '0'
    // The command line: "--min-area" (a Switch's option turns it away from its default), an
    // optional short spelling, the value's placeholder in the help page and the help line in
    // Japanese and English. Integer, Real and Colour lines get "（既定 …）"/"(default …)" added.
    std::string_view option = {};
    std::string_view short_option = {};
    std::string_view value_name = {};
    std::string_view help_ja = {};
    std::string_view help_en = {};
    // Written to config.json only once the file held it or its value differs from its default, after
    // the keys before it; the file of a user who never touched it stays as it was.
    bool optional = false;
    // Numbers: the values taken at all; none for the eight first settings, which take any number.
    std::optional<Accepted> accepted = {};
    // The field's tooltip in the window: what it does and which value turns it off.
    std::string_view tooltip = {};
    // Shown in the window's "詳細設定" section, closed until the user opens it.
    bool advanced = false;
};

// Every setting, in the order of config.json, the run's checks and the window's fields.
const std::vector<SettingRow>& setting_rows();
const SettingRow* find_setting_row(std::string_view key);

// The name of the output folder inside the home folder when the user has chosen none.
inline constexpr char kDefaultOutputFolderName[] = "square_output";

// A setting's default as its field shows it (number text form, "true"/"false", "#rrggbb", an empty text
// for an unset optional number or colour); the output folder is `home` joined with
// kDefaultOutputFolderName.
std::string default_field_text(const SettingRow& row, std::string_view home = {});
// The field text of the row's value in `params` (empty for the output folder, which is not in them).
std::string field_text(const SettingRow& row, const AnalysisParams& params);

// Whether the row's field is a number (read by the number reading rules) or a colour code.
bool is_number_kind(SettingKind kind);
bool is_colour_kind(SettingKind kind);

// What the fields hold, by key: texts as typed; a Switch as "true" or "false".
using FieldTexts = std::map<std::string, std::string, std::less<>>;

inline constexpr char kSwitchOn[] = "true";
inline constexpr char kSwitchOff[] = "false";
inline const char* switch_text(bool on) { return on ? kSwitchOn : kSwitchOff; }

// The row's text in `fields`; the row's default (the output folder's: empty) when it is missing.
std::string field_of(const FieldTexts& fields, const SettingRow& row);

// Every setting at its default.
FieldTexts default_fields(std::string_view home);

// A field's value, read by its row's kind: a number by the number reading rules, a Switch as
// "true" or anything else, a colour code by hex_to_rgb, the output folder by path_text; an optional
// number or colour left empty (blanks only) as std::monostate, unset.
using SettingValue = std::variant<std::monostate, std::int64_t, double, bool, Rgb, std::string>;

// Why a field did not read: its row and text, and for a colour code the parser's own reason; for a
// number outside its accepted values `reason` is the range ("0 から 255 の範囲").
struct FieldProblem {
    const SettingRow* row = nullptr;
    std::string text;
    std::string reason;
};
Result<SettingValue, FieldProblem> read_field(const SettingRow& row, std::string_view text);

// The problem in Japanese, naming the field: "最小面積は整数で入力してください（15.0）".
std::string problem_text(const FieldProblem& problem);
// The same problem shortly, for a status line: "最小面積が整数として読めません",
// "赤色 HEX が読めません: 6桁のカラーコードを指定してください。".
std::string problem_note(const FieldProblem& problem);

// Puts a read value into the row's field of `params`; nothing for the output folder.
void put_into(const SettingRow& row, const SettingValue& value, AnalysisParams& params);

// The analysis parameters the fields give: each row with a field in the analysis read and put in
// table order; the first field that does not read is the problem.
Result<AnalysisParams, FieldProblem> read_analysis_fields(const FieldTexts& fields);

}  // namespace sc
