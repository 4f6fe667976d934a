#include "settings/settings.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <new>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/file_access.h"
#include "platform/file_replace.h"
#include "platform/path_text.h"
#include "text/messages.h"
#include "text/text_rules.h"

namespace sc {

namespace {

using Json = nlohmann::ordered_json;

// Deeper files are treated as unreadable: the writer recurses once per level, and no settings file
// written by a person comes anywhere near this.
constexpr std::size_t kMaxNesting = 1000;

bool read_whole_file(const std::filesystem::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::size_t nesting_depth(const Json& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const Json*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (deepest > kMaxNesting) break;
        if (value->is_structured()) {
            for (const Json& child : *value) pending.emplace_back(&child, depth + 1);
        }
    }
    return deepest;
}

enum class FileRead { Missing, Unusable, Read };

// Merges the file into `merged` (a copy of the defaults) when it reads as a settings file.
FileRead read_settings_file(const std::filesystem::path& file, Settings& merged) {
    try {
        std::error_code error;
        const std::filesystem::file_type type = std::filesystem::status(file, error).type();
        if (type == std::filesystem::file_type::not_found) return FileRead::Missing;
        // A FIFO would wait for a writer and a device might never end: only regular files are opened.
        if (type != std::filesystem::file_type::regular) return FileRead::Unusable;

        std::string text;
        if (!read_whole_file(file, text)) return FileRead::Unusable;
        // Editors on Windows like to start UTF-8 files with a byte-order mark; one is skipped, as the
        // file is plainly meant as UTF-8. The JSON reader is not given the chance to skip a second.
        std::string_view body = text;
        if (body.starts_with(kUtf8ByteOrderMark)) body.remove_prefix(kUtf8ByteOrderMark.size());
        if (body.starts_with(kUtf8ByteOrderMark)) return FileRead::Unusable;

        const Json parsed = Json::parse(body, nullptr, /*allow_exceptions=*/false);
        if (parsed.is_discarded() || !parsed.is_object()) return FileRead::Unusable;
        if (nesting_depth(parsed) > kMaxNesting) return FileRead::Unusable;

        Settings result = merged;
        for (auto member = parsed.begin(); member != parsed.end(); ++member) {
            result[member.key()] = member.value();
        }
        merged = std::move(result);
        return FileRead::Read;
    } catch (...) {
        // Out of memory on an absurd file: as unreadable, silently.
        return FileRead::Unusable;
    }
}

// The JSON text of a string: quotation mark, backslash and control characters escaped, everything else
// (Japanese text included) as itself.
std::string quoted(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string number_text(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return format_integer(value.get<std::int64_t>());
    }
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    const double real = value.get<double>();
    // JSON has no infinity or not-a-number; a null keeps the file readable.
    if (!std::isfinite(real)) return "null";
    return format_real(real);
}

// A field's value as the settings file keeps it: numbers read (so that a real is written as one),
// a Switch as a boolean, the output folder as the run reads it, a colour code trimmed but otherwise
// as typed (a run start, not a save, refuses a code that does not read).
Result<Json> stored_value(const SettingRow& row, const std::string& text) {
    if (row.kind == SettingKind::Colour) return Json(trim(text));
    const Result<SettingValue, FieldProblem> value = read_field(row, text);
    if (!value) return fail(problem_text(value.error()));
    return std::visit(
        [](const auto& read) -> Json {
            if constexpr (std::is_same_v<std::decay_t<decltype(read)>, Rgb>) {
                return Json();  // colour codes are kept as texts above
            } else {
                return Json(read);
            }
        },
        value.value());
}

// Writes one value in the layout of the settings file (`newline` non-empty: one member or element per
// line, indented by four spaces per level) or on one line (`newline` empty: ", " and ": " between
// items, as JSON is usually shown in one line).
void write_value(std::string& out, const Json& value, std::size_t level, const std::string& newline) {
    switch (value.type()) {
        case Json::value_t::null: out += "null"; return;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: out += number_text(value); return;
        case Json::value_t::string: out += quoted(value.get_ref<const std::string&>()); return;
        case Json::value_t::array:
        case Json::value_t::object: {
            const bool is_object = value.is_object();
            out += is_object ? '{' : '[';
            if (value.empty()) {
                out += is_object ? '}' : ']';
                return;
            }
            const bool multiline = !newline.empty();
            const std::string inner_indent = multiline ? std::string(4 * (level + 1), ' ') : std::string();
            bool first = true;
            for (auto item = value.begin(); item != value.end(); ++item) {
                if (!first) out += multiline ? "," : ", ";
                first = false;
                out += newline;
                out += inner_indent;
                if (is_object) {
                    out += quoted(item.key());
                    out += ": ";
                }
                write_value(out, item.value(), level + 1, newline);
            }
            out += newline;
            if (multiline) out += std::string(4 * level, ' ');
            out += is_object ? '}' : ']';
            return;
        }
        case Json::value_t::binary:
        case Json::value_t::discarded:
            // Never produced by the reader; shown the library's way rather than lost.
            out += value.dump();
            return;
    }
}

}  // namespace

Settings build_defaults(const std::filesystem::path& home_dir, const std::vector<SettingRow>& rows) {
    Settings defaults = Settings::object();
    const std::string home = path_to_utf8(home_dir);
    for (const SettingRow& row : rows) {
        if (row.optional) continue;
        const std::string text = default_field_text(row, home);
        // The defaults are the rows' own texts, so they read back without fail.
        const Result<Json> value = stored_value(row, text);
        defaults[std::string(row.key)] = value ? value.value() : Json(text);
    }
    return defaults;
}

Settings load_settings(const std::filesystem::path& file, const Settings& defaults) {
    Settings merged = defaults;
    read_settings_file(file, merged);
    return merged;
}

SettingsLocation choose_settings_location(const std::filesystem::path& program_folder,
                                          const std::filesystem::path& user_folder) {
    const std::filesystem::path beside = program_folder / kSettingsFileName;
    if (can_replace_file(beside)) return SettingsLocation{beside, {}, false};
    return SettingsLocation{user_folder / kSettingsFileName, beside, true};
}

LoadedSettings load_settings(const SettingsLocation& location, const Settings& defaults) {
    LoadedSettings loaded{defaults, false};
    const FileRead read = read_settings_file(location.file, loaded.values);
    loaded.unusable = read == FileRead::Unusable;
    if (read == FileRead::Missing && !location.first_read.empty()) {
        read_settings_file(location.first_read, loaded.values);
    }
    return loaded;
}

std::filesystem::path settings_backup_file(const std::filesystem::path& file) {
    std::filesystem::path backup = file;
    backup += ".bak";
    return backup;
}

Result<std::filesystem::path> move_settings_aside(const std::filesystem::path& file) {
    const std::filesystem::path backup = settings_backup_file(file);
    std::error_code error;
    std::filesystem::rename(file, backup, error);
    if (error == std::errc::no_such_file_or_directory) return std::filesystem::path();
    if (error) return fail(messages::cannot_move_settings_aside(path_to_utf8(backup) + ": " + error.message()));
    return backup;
}

Status save_settings(const SettingsLocation& location, const Settings& config) {
    if (location.per_user) {
        const std::filesystem::path folder = location.file.parent_path();
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return fail(path_to_utf8(folder) + ": " + error.message());
    }
    return write_settings_file(location.file, config);
}

FieldTexts fields_of(const Settings& values, const std::vector<SettingRow>& rows) {
    FieldTexts fields;
    for (const SettingRow& row : rows) {
        const std::string key(row.key);
        if (!values.contains(key)) {
            fields[key] = default_field_text(row);
        } else if (row.kind == SettingKind::Switch) {
            fields[key] = switch_text(field_checked(values[key]));
        } else {
            fields[key] = field_text(values[key]);
        }
    }
    return fields;
}

Status store_fields(Settings& config, const FieldTexts& fields, const std::vector<SettingRow>& rows) {
    for (const SettingRow& row : rows) {
        const std::string key(row.key);
        const Result<Json> value = stored_value(row, field_of(fields, row));
        if (!value) return fail(value.error());
        if (row.optional && !config.contains(key) &&
            value.value() == stored_value(row, default_field_text(row)).value()) {
            continue;
        }
        config[key] = value.value();
    }
    return {};
}

std::string serialize_settings(const Settings& config, bool crlf) {
    std::string out;
    write_value(out, config, 0, crlf ? "\r\n" : "\n");
    return out;
}

Status write_settings_file(const std::filesystem::path& file, const Settings& config) {
    try {
        if (is_read_only_file(file)) return fail(messages::settings_file_read_only(path_to_utf8(file)));
        return replace_file(file, serialize_settings(config, kSettingsFileCrlf));
    } catch (const std::bad_alloc&) {
        return fail(messages::settings_out_of_memory(path_to_utf8(file)));
    } catch (const std::exception& error) {
        return fail(path_to_utf8(file) + ": " + error.what());
    }
}

std::string field_text(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case Json::value_t::string: return value.get<std::string>();
        case Json::value_t::null: return {};
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return number_text(value);
        case Json::value_t::number_float: return format_real(value.get<double>());
        default: {
            std::string text;
            write_value(text, value, 0, "");
            return text;
        }
    }
}

bool field_checked(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case Json::value_t::boolean: return value.get<bool>();
        case Json::value_t::null:
        case Json::value_t::discarded: return false;
        case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
        case Json::value_t::number_float: return value.get<double>() != 0.0;
        case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
        case Json::value_t::binary: return !value.empty();
    }
    return true;
}

}  // namespace sc
