#include "settings/settings.h"

#include <algorithm>
#include <array>
#include <cerrno>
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
#include "platform/system_failure.h"
#include "text/messages.h"
#include "text/text_rules.h"

namespace sc {

namespace {

using Json = nlohmann::ordered_json;

std::string number_text(const Json& value);

std::string errno_reason(int error_number) {
    if (error_number == 0) return std::string(failure_text(FailureCause::Unknown));
    return errno_failure_text(error_number);
}

// At most `limit` + 1 bytes, so that a file over the limit is known without holding all of it (and a
// file that grew since its size was asked is caught too). Empty when it was read; else the reason.
std::string read_limited(const std::filesystem::path& file, std::uintmax_t limit, std::string& text) {
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) return errno_reason(errno);
    // In pieces, so that a small file costs no more than its size.
    std::array<char, 64 * 1024> piece{};
    while (text.size() <= limit) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (in.bad()) return errno_reason(errno);
        const auto count = static_cast<std::size_t>(in.gcount());
        text.append(piece.data(), std::min<std::uintmax_t>(count, limit + 1 - text.size()));
        if (count < piece.size()) break;
    }
    if (text.size() > limit) return messages::settings_too_large(limit);
    return {};
}

bool is_valid_utf8(std::string_view text) {
    char32_t cp = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = decode_utf8_at(text, pos, cp);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

// Builds the document as the library's own reader does, with two differences: it gives up at the
// level past the nesting limit, before building anything that deep, and it keeps the numbers of
// further keys as their text where the writer would not give that text back. The library hands over
// the text of no integer (and "-0" reads as 0), so the texts are taken from the file itself: the
// reader reports each number after reading it, in the file's order, so the next number in the text
// after the last one is the one reported.
class SettingsReader {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    SettingsReader(Json& root, std::string_view text, const Settings& defaults, std::size_t max_nesting)
        : dom_(root, /*allow_exceptions=*/false), text_(text), defaults_(defaults), max_nesting_(max_nesting) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(number_integer_t value) { return keep_text(Json(value)) || dom_.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return keep_text(Json(value)) || dom_.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) {
        return keep_text(Json(value)) || dom_.number_float(value, text);
    }
    bool string(string_t& value) { return dom_.string(value); }
    bool binary(binary_t& value) { return dom_.binary(value); }
    bool start_object(std::size_t elements) { return deeper() && dom_.start_object(elements); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t elements) { return deeper() && dom_.start_array(elements); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    bool key(string_t& name) {
        // Only a top-level key decides whether the numbers below it are the program's.
        if (depth_ == 1) further_key_ = !defaults_.contains(name) && find_setting_row(name) == nullptr;
        return dom_.key(name);
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
        error_position_ = position;
        error_id_ = error.id;
        return false;
    }

    bool too_deep() const { return too_deep_; }
    // The reader's error: its position (bytes read) and the library's error number.
    std::size_t error_position() const { return error_position_; }
    int error_id() const { return error_id_; }

private:
    bool deeper() {
        if (++depth_ > max_nesting_) {
            too_deep_ = true;
            return false;
        }
        return true;
    }

    // True when the number went into the document as its text.
    bool keep_text(const Json& value) {
        const std::string_view text = next_number_text();
        if (depth_ == 0 || !further_key_ || text.empty() || text == number_text(value)) return false;
        binary_t kept(std::vector<std::uint8_t>(text.begin(), text.end()), kNumberTextSubtype);
        // The document builder takes it (true) or has failed already; either way the value is handled.
        dom_.binary(kept);
        return true;
    }

    std::string_view next_number_text() {
        while (next_ < text_.size()) {
            const char c = text_[next_];
            if (c == '"') {
                for (++next_; next_ < text_.size() && text_[next_] != '"'; ++next_) {
                    if (text_[next_] == '\\') ++next_;
                }
                ++next_;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                const std::size_t start = next_;
                while (next_ < text_.size() &&
                       std::string_view("0123456789+-.eE").find(text_[next_]) != std::string_view::npos)
                    ++next_;
                return text_.substr(start, next_ - start);
            } else {
                ++next_;
            }
        }
        return {};
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    std::string_view text_;
    std::size_t next_ = 0;  // where the search for the next number's text starts
    const Settings& defaults_;
    std::size_t max_nesting_;
    std::size_t depth_ = 0;
    bool further_key_ = false;
    bool too_deep_ = false;
    std::size_t error_position_ = 0;
    int error_id_ = 0;
};

// The line of the byte the reader stopped at, from 1.
std::size_t line_of(std::string_view text, std::size_t bytes_read) {
    const std::size_t before = std::min(text.size(), bytes_read == 0 ? 0 : bytes_read - 1);
    return 1 +
           static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(before), '\n'));
}

// Fills read.values (a copy of the defaults) from the file, or says why it cannot.
void read_into(const std::filesystem::path& file, const SettingsFileLimits& limits, SettingsFileRead& read) {
    const auto unusable = [&read](std::string reason) {
        read.state = SettingsFileState::Unusable;
        read.reason = std::move(reason);
    };
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) return;  // Missing
    if (error) return unusable(system_failure_text(error));
    if (status.type() == std::filesystem::file_type::directory) {
        return unusable(std::string(failure_text(FailureCause::IsAFolder)));
    }
    // A FIFO would wait for a writer and a device might never end: only regular files are opened.
    if (status.type() != std::filesystem::file_type::regular) {
        return unusable(std::string(failure_text(FailureCause::NotRegularFile)));
    }
    // Asked before reading: a file of hundreds of megabytes is refused at once.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size > limits.max_bytes) return unusable(messages::settings_too_large(limits.max_bytes));

    std::string text;
    if (std::string failure = read_limited(file, limits.max_bytes, text); !failure.empty()) {
        return unusable(std::move(failure));
    }
    // Editors on Windows like to start UTF-8 files with a byte-order mark; one is skipped, as the
    // file is plainly meant as UTF-8. The JSON reader is not given the chance to skip a second.
    std::string_view body = text;
    if (body.starts_with(kUtf8ByteOrderMark)) body.remove_prefix(kUtf8ByteOrderMark.size());
    if (body.empty()) return unusable(std::string(failure_text(FailureCause::EmptyFile)));
    if (!is_valid_utf8(body)) return unusable(messages::kSettingsNotUtf8);
    if (body.starts_with(kUtf8ByteOrderMark)) return unusable(messages::settings_not_json(1));
    // The JSON reader would take a zero byte for the end of the text and read the rest as nothing; JSON
    // has no place for one.
    if (const std::size_t zero = body.find('\0'); zero != std::string_view::npos) {
        return unusable(messages::settings_not_json(line_of(body, zero + 1)));
    }

    Json parsed;
    SettingsReader reader(parsed, body, read.values, limits.max_nesting);
    if (!Json::sax_parse(body, &reader, nlohmann::detail::input_format_t::json, /*strict=*/true)) {
        if (reader.too_deep()) return unusable(messages::settings_too_deep(limits.max_nesting));
        // 406: a number beyond a double's range, which JSON cannot write back.
        if (reader.error_id() == 406) return unusable(messages::kSettingsNumberTooLarge);
        return unusable(messages::settings_not_json(line_of(body, reader.error_position())));
    }
    if (!parsed.is_object()) return unusable(messages::kSettingsNotAnObject);

    for (auto member = parsed.begin(); member != parsed.end(); ++member) {
        read.values[member.key()] = std::move(member.value());
    }
    read.state = SettingsFileState::Read;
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
    if (is_colour_kind(row.kind)) return Json(trim(text));
    const Result<SettingValue, FieldProblem> value = read_field(row, text);
    if (!value) return fail(problem_text(value.error()));
    return std::visit(
        [](const auto& read) -> Json {
            using Read = std::decay_t<decltype(read)>;
            if constexpr (std::is_same_v<Read, Rgb> || std::is_same_v<Read, std::monostate>) {
                return Json();  // colour codes are kept as texts above; an unset number is null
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
            if (value.get_binary().has_subtype() && value.get_binary().subtype() == kNumberTextSubtype) {
                out.append(value.get_binary().begin(), value.get_binary().end());
                return;
            }
            [[fallthrough]];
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

SettingsFileRead read_settings_file(const std::filesystem::path& file, const Settings& defaults,
                                    const SettingsFileLimits& limits) {
    SettingsFileRead read{SettingsFileState::Missing, defaults, {}};
    try {
        read_into(file, limits, read);
    } catch (...) {
        // Out of memory on an absurd file: as unreadable.
        read.state = SettingsFileState::Unusable;
        read.reason = exception_failure_text(std::current_exception());
    }
    if (read.state != SettingsFileState::Read) read.values = defaults;
    return read;
}

Settings load_settings(const std::filesystem::path& file, const Settings& defaults) {
    return read_settings_file(file, defaults).values;
}

Json number_as_text(std::string_view text) {
    return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kNumberTextSubtype);
}

SettingsLocation choose_settings_location(const std::filesystem::path& program_folder,
                                          const std::filesystem::path& user_folder) {
    const std::filesystem::path beside = program_folder / kSettingsFileName;
    if (can_replace_file(beside)) return SettingsLocation{beside, {}, false};
    return SettingsLocation{user_folder / kSettingsFileName, beside, true};
}

LoadedSettings load_settings(const SettingsLocation& location, const Settings& defaults) {
    SettingsFileRead read = read_settings_file(location.file, defaults);
    if (read.state == SettingsFileState::Missing && !location.first_read.empty()) {
        read = read_settings_file(location.first_read, defaults);
        // No save replaces the copy beside the program: it stays as it is, whatever it holds.
        return LoadedSettings{std::move(read.values), false, {}};
    }
    const bool unusable = read.state == SettingsFileState::Unusable;
    return LoadedSettings{std::move(read.values), unusable, std::move(read.reason)};
}

std::filesystem::path settings_backup_file(const std::filesystem::path& file, unsigned number) {
    std::filesystem::path backup = file;
    backup += ".bak";
    if (number != 0) backup += "." + std::to_string(number);
    return backup;
}

Result<std::filesystem::path> move_settings_aside(const std::filesystem::path& file) {
    // Numbered rather than only the first kept: the newest unreadable file is as likely to be the one
    // the user wants back (a hand edit with one comma too many) as the oldest.
    // Between the look and the rename another program could take the name; only a second copy of this
    // program could, at the same instant, with a second unreadable file, and that is not worth a
    // platform's own no-replace rename.
    constexpr unsigned kMostBackups = 1000;
    {
        // Nothing to move. Asked first: a failed rename of a missing file is not told the same way by
        // every system.
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) return std::filesystem::path();
    }
    for (unsigned number = 0; number < kMostBackups; ++number) {
        const std::filesystem::path backup = settings_backup_file(file, number);
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(backup, error))) continue;
        std::filesystem::rename(file, backup, error);
        if (error == std::errc::no_such_file_or_directory) return std::filesystem::path();
        if (error)
            return fail(messages::cannot_move_settings_aside(path_to_utf8(backup) + ": " + system_failure_text(error)));
        return backup;
    }
    return fail(messages::cannot_move_settings_aside(path_to_utf8(settings_backup_file(file, kMostBackups - 1)) + ": " +
                                                     messages::kNoBackupNameLeft));
}

Status save_settings(const SettingsLocation& location, const Settings& config) {
    if (location.per_user) {
        const std::filesystem::path folder = location.file.parent_path();
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return fail(path_to_utf8(folder) + ": " + system_failure_text(error));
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
    } catch (...) {
        return fail(path_to_utf8(file) + ": " + exception_failure_text(std::current_exception()));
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
