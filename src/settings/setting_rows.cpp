#include "settings/setting_rows.h"

#include <cstdio>
#include <type_traits>

#include "analysis/color.h"
#include "platform/path_text.h"
#include "text/messages.h"
#include "text/text_rules.h"

namespace sc {

namespace {

std::vector<SettingRow> make_rows() {
    return {
        {.key = "min_area",
         .kind = SettingKind::Integer,
         .analysis = &AnalysisParams::min_area,
         .name = "最小面積",
         .label = "最小面積 (px):",
         .widget = "spin_min",
         .spin = {1, 100000, 1},
         .width_chars = 7,
         .option = "--min-area",
         .value_name = "N",
         .help_ja = "最小面積 (px)",
         .help_en = "minimum area in pixels"},
        {.key = "color_tol",
         .kind = SettingKind::Real,
         .analysis = &AnalysisParams::color_tol,
         .name = "色の許容誤差",
         .label = "色の許容誤差:",
         .widget = "spin_tol",
         .spin = {10, 100, 1},
         .width_chars = 5,
         .option = "--tolerance",
         .value_name = "T",
         .help_ja = "色の許容誤差",
         .help_en = "colour tolerance"},
        {.key = "min_extent",
         .kind = SettingKind::Real,
         .analysis = &AnalysisParams::min_extent,
         .name = "充填率しきい値",
         .label = "充填率しきい値:",
         .widget = "spin_extent",
         .spin = {0.1, 1.0, 0.05},
         .width_chars = 6,
         .option = "--min-extent",
         .value_name = "E",
         .help_ja = "充填率しきい値",
         .help_en = "fill-ratio threshold"},
        {.key = "detect_hollow",
         .kind = SettingKind::Switch,
         .analysis = &AnalysisParams::detect_hollow,
         .name = "中空の四角形",
         .label = "中空（枠線のみ）の四角形も検出対象に含める",
         .widget = "chk_hollow",
         .option = "--no-hollow",
         .help_ja = "中空（枠線のみ）の四角形を数えない",
         .help_en = "do not count outline-only squares (counted by default)"},
        {.key = "output_dir",
         .kind = SettingKind::Folder,
         .name = "出力フォルダー",
         .label = "出力フォルダー:",
         .widget = "ent_out_dir",
         .option = "--output",
         .short_option = "-o",
         .value_name = "DIR",
         .help_ja = "出力フォルダー（既定: ホームフォルダーの square_output）",
         .help_en = "output folder (default: square_output in the home folder)"},
        {.key = "hex_gray",
         .kind = SettingKind::Colour,
         .analysis = &AnalysisParams::t_gray,
         .name = "灰色 HEX",
         .label = "灰色 HEX:",
         .widget = "ent_hex_gray",
         .width_chars = 9,
         .option = "--gray",
         .value_name = "HEX",
         .help_ja = "灰色のカラーコード",
         .help_en = "gray colour code"},
        {.key = "hex_red",
         .kind = SettingKind::Colour,
         .analysis = &AnalysisParams::t_red,
         .name = "赤色 HEX",
         .label = "赤色 HEX:",
         .widget = "ent_hex_red",
         .width_chars = 9,
         .option = "--red",
         .value_name = "HEX",
         .help_ja = "赤色のカラーコード",
         .help_en = "red colour code"},
        {.key = "hex_pink",
         .kind = SettingKind::Colour,
         .analysis = &AnalysisParams::t_pink,
         .name = "桃色 HEX",
         .label = "桃色 HEX:",
         .widget = "ent_hex_pink",
         .width_chars = 9,
         .option = "--pink",
         .value_name = "HEX",
         .help_ja = "桃色のカラーコード",
         .help_en = "pink colour code"},
    };
}

std::string colour_text(Rgb colour) {
    char code[8];
    std::snprintf(code, sizeof code, "#%02x%02x%02x", colour.r & 0xff, colour.g & 0xff, colour.b & 0xff);
    return code;
}

}  // namespace

const std::vector<SettingRow>& setting_rows() {
    static const std::vector<SettingRow> rows = make_rows();
    return rows;
}

const SettingRow* find_setting_row(std::string_view key) {
    for (const SettingRow& row : setting_rows()) {
        if (row.key == key) return &row;
    }
    return nullptr;
}

std::string default_field_text(const SettingRow& row, std::string_view home) {
    if (row.kind == SettingKind::Folder) return join_path(std::string(home), kDefaultOutputFolderName);
    static const AnalysisParams defaults;
    return std::visit(
        [](auto field) -> std::string {
            using Field = decltype(field);
            if constexpr (std::is_same_v<Field, std::monostate>) {
                return {};
            } else {
                const auto& value = defaults.*field;
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, std::int64_t>) return format_integer(value);
                if constexpr (std::is_same_v<Value, double>) return format_real(value);
                if constexpr (std::is_same_v<Value, bool>) return switch_text(value);
                if constexpr (std::is_same_v<Value, Rgb>) return colour_text(value);
            }
        },
        row.analysis);
}

std::string field_of(const FieldTexts& fields, const SettingRow& row) {
    if (const auto it = fields.find(row.key); it != fields.end()) return it->second;
    return row.kind == SettingKind::Folder ? std::string() : default_field_text(row);
}

FieldTexts default_fields(std::string_view home) {
    FieldTexts fields;
    for (const SettingRow& row : setting_rows()) fields[std::string(row.key)] = default_field_text(row, home);
    return fields;
}

Result<SettingValue, FieldProblem> read_field(const SettingRow& row, std::string_view text) {
    switch (row.kind) {
        case SettingKind::Integer:
            if (const std::optional<std::int64_t> value = parse_integer(text)) return SettingValue{*value};
            break;
        case SettingKind::Real:
            if (const std::optional<double> value = parse_real(text)) return SettingValue{*value};
            break;
        case SettingKind::Switch: return SettingValue{text == kSwitchOn};
        case SettingKind::Colour: {
            Result<Rgb> colour = hex_to_rgb(text);
            if (colour) return SettingValue{colour.value()};
            return fail(FieldProblem{&row, std::string(text), colour.error()});
        }
        case SettingKind::Folder: return SettingValue{path_text(text)};
    }
    return fail(FieldProblem{&row, std::string(text), {}});
}

std::string problem_text(const FieldProblem& problem) {
    const SettingRow& row = *problem.row;
    switch (row.kind) {
        case SettingKind::Integer: return messages::field_not_an_integer(row.name, problem.text);
        case SettingKind::Colour: return messages::field_not_a_colour_code(row.name, problem.text, problem.reason);
        default: return messages::field_not_a_number(row.name, problem.text);
    }
}

std::string problem_note(const FieldProblem& problem) {
    const SettingRow& row = *problem.row;
    switch (row.kind) {
        case SettingKind::Integer: return messages::field_note_not_an_integer(row.name);
        case SettingKind::Colour: return messages::field_note_not_a_colour_code(row.name, problem.reason);
        default: return messages::field_note_not_a_number(row.name);
    }
}

void put_into(const SettingRow& row, const SettingValue& value, AnalysisParams& params) {
    std::visit(
        [&](auto field) {
            using Field = decltype(field);
            if constexpr (!std::is_same_v<Field, std::monostate>) {
                using Value = std::decay_t<decltype(params.*field)>;
                if (const Value* typed = std::get_if<Value>(&value)) params.*field = *typed;
            }
        },
        row.analysis);
}

Result<AnalysisParams, FieldProblem> read_analysis_fields(const FieldTexts& fields) {
    AnalysisParams params;
    for (const SettingRow& row : setting_rows()) {
        if (std::holds_alternative<std::monostate>(row.analysis)) continue;
        Result<SettingValue, FieldProblem> value = read_field(row, field_of(fields, row));
        if (!value) return fail(value.error());
        put_into(row, value.value(), params);
    }
    return params;
}

}  // namespace sc
