#pragma once
// The eight persisted settings and the settings file config.json.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace sc {

// Ordered: the eight known keys first, in their fixed order, then any further keys a file carried.
using Settings = nlohmann::ordered_json;

// The defaults; the output folder is `home_dir` joined with "square_output".
Settings build_defaults(const std::filesystem::path& home_dir);

// The current user's home folder, as the platform reports it.
std::filesystem::path home_folder();

// Reads the file and merges its top-level object into a copy of `defaults`. Never fails: a missing,
// unreadable or invalid file gives the defaults. A leading UTF-8 byte-order mark is ignored.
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

// Stores the field values into `config` in the fixed order; stops at the first text that does not
// read as its number and returns the failure's text (values stored before it stay stored).
std::optional<std::string> store_fields(Settings& config, const SettingsFields& fields);

// The file's exact text: four-space indent, UTF-8 as itself, no line break after the last brace.
std::string serialize_settings(const Settings& config, bool crlf);

// Writes the file in one step (temporary file in the same folder, flushed, renamed over it).
// Returns the failure's text, if any; the old file is then untouched.
std::optional<std::string> write_settings_file(const std::filesystem::path& file, const Settings& config);

// How a stored value is shown in its field: numbers in the number text form, texts as they are.
std::string field_text(const nlohmann::ordered_json& value);

}  // namespace sc
