#pragma once
// The eight persisted settings and the settings file config.json.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/conventions.h"
#include "platform/home_folder.h"
#include "settings/setting_rows.h"

namespace sc {

// Ordered: the eight known keys first, in their fixed order, then any further keys a file carried.
using Settings = nlohmann::ordered_json;

// Line ends of the settings file: the platform's (CR LF on Windows, LF elsewhere).
inline constexpr bool kSettingsFileCrlf = platform_line_end() == "\r\n";

// The defaults of every setting row that is not optional, in the rows' order; the output folder is
// `home_dir` joined with "square_output".
// `rows` is every setting unless a test gives its own.
Settings build_defaults(const std::filesystem::path& home_dir, const std::vector<SettingRow>& rows = setting_rows());

// What a settings file may be. A larger one is refused before it is read, and a deeper one as soon as
// its reader meets the level past the limit: a file of a few hundred kilobytes nested a thousand levels
// deep would otherwise be written back four spaces deeper per level (hundreds of megabytes), and a huge
// file would hold up the window's start and, saved back, its end. The top-level object is the first
// level. No settings file written by a person comes near either limit (the program's own keys are one
// level deep). Within them the written file can still be larger than the one read, by the
// indentation: at most some 34 times, for a megabyte of bare numbers 15 levels deep.
struct SettingsFileLimits {
    std::uintmax_t max_bytes = std::uintmax_t{1} << 20;  // 1 MB; a byte-order mark counts
    std::size_t max_nesting = 16;
};

enum class SettingsFileState : std::uint8_t { Missing, Unusable, Read };

struct SettingsFileRead {
    SettingsFileState state = SettingsFileState::Missing;
    Settings values;     // the defaults merged with the file; the plain defaults unless Read
    std::string reason;  // Unusable: why, in the user's words ("アクセス権がありません", ...)
};

// Reads the file and merges its top-level object into a copy of `defaults`. A leading UTF-8 byte-order
// mark is ignored. Lines may end in LF or CR LF. Unusable, with the reason: anything that is not a
// regular file (a FIFO, a folder, a device; never opened, so that reading cannot wait for a writer), a
// file that cannot be opened or read, one over the limits, an empty file, text that is not UTF-8 or
// not JSON, a number too large for a double, a top level that is not an object.
// A number of a further key (one that neither `defaults` nor a setting row knows) whose text the
// writer would not give back as the file has it (a 30-digit integer, 0.10, 1E5, -0) is kept as that
// text (number_as_text), so that a save writes it back byte for byte: the program never interprets
// those keys, and another program that reads them may need every digit.
SettingsFileRead read_settings_file(const std::filesystem::path& file, const Settings& defaults,
                                    const SettingsFileLimits& limits = {});

// read_settings_file's values: never fails; a missing or unusable file gives the defaults.
Settings load_settings(const std::filesystem::path& file, const Settings& defaults);

// A further key's number kept as the file wrote it: a binary value of this subtype holding the text,
// which no JSON text reads as, written back as the text itself.
inline constexpr std::uint8_t kNumberTextSubtype = 'n';
nlohmann::ordered_json number_as_text(std::string_view text);

// ---- Where the window keeps its settings file.

inline constexpr char kSettingsFileName[] = "config.json";

struct SettingsLocation {
    std::filesystem::path file;        // read at start-up and replaced by every save
    std::filesystem::path first_read;  // read instead while `file` does not exist; empty: nothing
    bool per_user = false;             // `file` is the per-user one: a save makes its folder first
};

// config.json in `program_folder` when a save could create or replace it there (can_replace_file: the
// folder lets this process create and rename a file, and a config.json already there is a regular file
// that is not read-only). Otherwise config.json in `user_folder`, with the one beside the program read
// while that does not exist yet, so that a copy shipped with the program still sets the first start.
// Asks the file system; writes nothing.
SettingsLocation choose_settings_location(const std::filesystem::path& program_folder,
                                          const std::filesystem::path& user_folder);

struct LoadedSettings {
    Settings values;
    // location.file is there but could not be read or parsed: move_settings_aside before the first save
    // replaces it. Never set for first_read, which no save replaces.
    bool unusable = false;
    std::string reason;  // why, when unusable, in the user's words
};

// Reads location.file as load_settings does, or location.first_read while location.file does not exist.
LoadedSettings load_settings(const SettingsLocation& location, const Settings& defaults);

// The names an unusable settings file is moved aside to: "<file>.bak", then "<file>.bak.1",
// "<file>.bak.2", ... (`number` 0 gives the first).
std::filesystem::path settings_backup_file(const std::filesystem::path& file, unsigned number = 0);

// Renames `file` to the first of its backup names that is free, so that a save does not destroy a
// file the user may still want to mend. An earlier backup is never replaced: it may hold settings that
// were good, and a second unreadable file is no reason to lose them. Gives the backup's path, or an
// empty path when `file` is no longer there. Fails with a text naming the file and the system's reason.
Result<std::filesystem::path> move_settings_aside(const std::filesystem::path& file);

// Writes `config` to location.file with write_settings_file; for the per-user file its folder is made
// first, with its parents.
Status save_settings(const SettingsLocation& location, const Settings& config);

// The fields as the window fills them from `values`: each row's value by field_text, a Switch by
// field_checked; an optional row that `values` lacks shows its default.
FieldTexts fields_of(const Settings& values, const std::vector<SettingRow>& rows = setting_rows());

// Stores the field values into `config` row by row in the rows' order: an Integer read as an integer
// (stored as a JSON integer), a Real read as a real (stored as a JSON real, so 40 becomes 40.0), a
// Switch, the output folder read as the run reads it (`path_text`: trimmed, one pair of surrounding
// quotes taken away) and the colour codes trimmed and otherwise as typed. An optional row is stored
// once `config` holds it or its value is not its default. Stops at the first text that does not read
// as its number and fails with problem_text, which names the field by its label (values stored before
// it stay stored). Writes no file.
Status store_fields(Settings& config, const FieldTexts& fields, const std::vector<SettingRow>& rows = setting_rows());

// The file's exact text: four-space indent, `"key": value`, UTF-8 as itself (only quotation mark,
// backslash and control characters escaped), reals in the number text form, empty arrays and objects
// as [] and {}, no line break after the last brace. Non-finite reals, which JSON cannot hold, are
// written as null.
std::string serialize_settings(const Settings& config, bool crlf);

// Writes the file in one step (temporary file in the same folder, flushed to the disk, renamed over
// it), with the platform's line ends. On failure (its text names the file and the reason) the old file
// is untouched and no temporary file is left behind. A read-only file (is_read_only_file) is refused
// rather than renamed over.
Status write_settings_file(const std::filesystem::path& file, const Settings& config);

// How a stored value is shown in its field: numbers in the number text form, texts as they are,
// booleans as "true"/"false", null as an empty text, arrays and objects as one-line JSON
// (`[1, 2]`, `{"a": 1}`).
std::string field_text(const nlohmann::ordered_json& value);

// Whether a stored detect_hollow value turns the check button on: a boolean as it is; any other
// value by JSON truthiness (null, 0, 0.0, "", [] and {} off, everything else on).
bool field_checked(const nlohmann::ordered_json& value);

}  // namespace sc
