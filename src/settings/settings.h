#pragma once
// The eight persisted settings and the settings file config.json.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/conventions.h"
#include "platform/home_folder.h"

namespace sc {

// Ordered: the eight known keys first, in their fixed order, then any further keys a file carried.
using Settings = nlohmann::ordered_json;

// Line ends of the settings file: the platform's (CR LF on Windows, LF elsewhere).
inline constexpr bool kSettingsFileCrlf = platform_line_end() == "\r\n";

// The defaults; the output folder is `home_dir` joined with "square_output".
Settings build_defaults(const std::filesystem::path& home_dir);

// Reads the file and merges its top-level object into a copy of `defaults`. Never fails: a missing,
// unreadable or invalid file gives the defaults. A leading UTF-8 byte-order mark is ignored. Lines may
// end in LF or CR LF. A file nested more than 1000 levels deep counts as unreadable.
Settings load_settings(const std::filesystem::path& file, const Settings& defaults);

// The eight values as the window shows them.
struct SettingsFields {
    std::string min_area;
    std::string color_tol;
    std::string min_extent;
    bool detect_hollow = true;
    std::string output_dir;
    std::string hex_gray;
    std::string hex_red;
    std::string hex_pink;
};

// Stores the field values into `config` in the fixed order: min_area read as an integer (stored as a
// JSON integer), color_tol and min_extent read as reals (stored as JSON reals, so 40 becomes 40.0),
// detect_hollow, then the output folder and the three colour codes trimmed and otherwise as typed.
// Stops at the first text that does not read as its number and fails with a text that names the key
// and the text (values stored before it stay stored). Writes no file.
Status store_fields(Settings& config, const SettingsFields& fields);

// The file's exact text: four-space indent, `"key": value`, UTF-8 as itself (only quotation mark,
// backslash and control characters escaped), reals in the number text form, empty arrays and objects
// as [] and {}, no line break after the last brace. Non-finite reals, which JSON cannot hold, are
// written as null.
std::string serialize_settings(const Settings& config, bool crlf);

// Writes the file in one step (temporary file in the same folder, flushed to the disk, renamed over
// it), with the platform's line ends. On failure (its text names the file and the reason) the old file
// is untouched and no temporary file is left behind.
Status write_settings_file(const std::filesystem::path& file, const Settings& config);

// How a stored value is shown in its field: numbers in the number text form, texts as they are,
// booleans as "true"/"false", null as an empty text, arrays and objects as one-line JSON
// (`[1, 2]`, `{"a": 1}`).
std::string field_text(const nlohmann::ordered_json& value);

// Whether a stored detect_hollow value turns the check button on: a boolean as it is; any other
// value by JSON truthiness (null, 0, 0.0, "", [] and {} off, everything else on).
bool field_checked(const nlohmann::ordered_json& value);

}  // namespace sc
