// Every setting row through every road a setting takes: its default, a good and a bad text, the
// settings file and the command line. The cases are by kind, so a new row is tested as it is added.

#include "settings/setting_rows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>
#include <string>

#include "batch/run_request.h"
#include "cli_options.h"
#include "settings/settings.h"
#include "support/files.h"
#include "support/printers.h"
#include "support/temp_folder.h"
#include "text/text_rules.h"

namespace sc {
namespace {

namespace fs = std::filesystem;

constexpr char kHome[] = "/home/rows";

// A text of each kind that reads, what it reads as, and how the settings file gives it back; and a
// text that does not read (none for switches and folders, which always read).
struct KindCase {
    std::string good;
    SettingValue value;
    std::string stored;
    std::string bad;
};

const KindCase& case_of(SettingKind kind) {
    static const std::map<SettingKind, KindCase> cases{
        {SettingKind::Integer, {" ７ ", SettingValue{std::int64_t{7}}, "7", "15.0"}},
        {SettingKind::Real, {"12", SettingValue{12.0}, "12.0", "0,5"}},
        {SettingKind::Switch, {"false", SettingValue{false}, "false", ""}},
        {SettingKind::Colour, {" ##AABBCC ", SettingValue{Rgb{170, 187, 204}}, "##AABBCC", "#12345"}},
        {SettingKind::Folder, {" \"/data/出力\" ", SettingValue{std::string("/data/出力")}, "/data/出力", ""}},
        {SettingKind::OptionalReal, {" 12 ", SettingValue{12.0}, "12.0", "0,5"}},
        {SettingKind::OptionalColour, {" ##AABBCC ", SettingValue{Rgb{170, 187, 204}}, "##AABBCC", "#12345"}},
    };
    return cases.at(kind);
}

// A row whose accepted values leave out its kind's good text takes one inside them; its bad text is
// still one that is no number.
KindCase case_of(const SettingRow& row) {
    KindCase kind_case = case_of(row.kind);
    if (!row.accepted) return kind_case;
    if (row.kind == SettingKind::Integer && row.accepted->maximum < 7) {
        kind_case.good = " ３ ";
        kind_case.value = SettingValue{std::int64_t{3}};
        kind_case.stored = "3";
    } else if (row.kind == SettingKind::Real && row.accepted->maximum < 12) {
        kind_case.good = "0.5";
        kind_case.value = SettingValue{0.5};
        kind_case.stored = "0.5";
    }
    return kind_case;
}

// What the row's problem with `text` reads as, in the words the user sees.
std::string expected_problem(const SettingRow& row, const std::string& text) {
    const std::string name(row.name);
    switch (row.kind) {
        case SettingKind::Integer: return name + "は整数で入力してください（" + text + "）";
        case SettingKind::Real:
        case SettingKind::OptionalReal: return name + "は数値で入力してください（" + text + "）";
        default: return {};
    }
}

class SettingRowTest : public ::testing::TestWithParam<SettingRow> {
protected:
    const SettingRow& row = GetParam();
    const std::string key{row.key};
    const KindCase kind_case = case_of(row);
};

TEST_P(SettingRowTest, DefaultReadsAndIsTheFilesDefault) {
    const std::string shown = default_field_text(row, kHome);
    ASSERT_TRUE(read_field(row, shown).ok()) << shown;
    // An optional number or colour is unset at its default: the field is empty.
    if (row.kind == SettingKind::OptionalReal || row.kind == SettingKind::OptionalColour) {
        EXPECT_EQ(shown, "");
        EXPECT_EQ(read_field(row, " ").value(), SettingValue{});
    }
    if (!row.optional) {
        EXPECT_EQ(fields_of(build_defaults(kHome)).at(key), shown);
    }
    EXPECT_EQ(default_fields(kHome).at(key), shown);
}

TEST_P(SettingRowTest, GoodTextReadsAndABadOneIsNamedByItsLabel) {
    const Result<SettingValue, FieldProblem> good = read_field(row, kind_case.good);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good.value(), kind_case.value);
    if (kind_case.bad.empty()) return;

    const Result<SettingValue, FieldProblem> bad = read_field(row, kind_case.bad);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().row, &row);
    if (is_colour_kind(row.kind)) {
        EXPECT_EQ(bad.error().reason, "6桁のカラーコードを指定してください。");
    } else {
        EXPECT_EQ(problem_text(bad.error()), expected_problem(row, kind_case.bad));
    }

    // The run's warning for it is the fixed one of its kind.
    testing::TempFolder folder{"rows"};
    testing::write_bytes(folder / "a.png", "x");
    FieldTexts fields = default_fields(kHome);
    fields[key] = kind_case.bad;
    const auto refused = check_run_request({"", folder.path().string(), fields}, {".png"});
    ASSERT_FALSE(refused.ok());
    if (is_colour_kind(row.kind)) {
        EXPECT_EQ(refused.error().title, "HEX指定エラー");
        EXPECT_EQ(refused.error().text,
                  "カラーコードの形式が不正です（例: #d1d8dc）:\n6桁のカラーコードを指定してください。");
    } else {
        EXPECT_EQ(refused.error().title, "設定エラー");
        EXPECT_EQ(refused.error().text, "設定項目には有効な数値を入力してください。");
    }
}

TEST_P(SettingRowTest, GoodTextGoesThroughTheFileAndABadOneLeavesItAlone) {
    testing::TempFolder folder{"rows"};
    const fs::path file = folder / "config.json";
    Settings config = build_defaults(kHome);
    FieldTexts fields = fields_of(config);
    fields[key] = kind_case.good;
    ASSERT_TRUE(store_fields(config, fields).ok());
    ASSERT_TRUE(write_settings_file(file, config).ok());
    EXPECT_EQ(fields_of(load_settings(file, build_defaults(kHome))).at(key), kind_case.stored);
    if (kind_case.bad.empty() || is_colour_kind(row.kind)) return;  // codes are checked at a run's start

    const std::string before = testing::read_bytes(file);
    fields[key] = kind_case.bad;
    const Status refused = store_fields(config, fields);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), expected_problem(row, kind_case.bad));
    EXPECT_EQ(testing::read_bytes(file), before);
}

TEST_P(SettingRowTest, CommandLineOptionSetsIt) {
    testing::TempFolder folder{"rows"};
    testing::write_bytes(folder / "a.png", "x");
    const std::string input = folder.path().string();
    std::vector<std::vector<std::string>> spellings;
    if (row.kind == SettingKind::Switch) {
        spellings.push_back({std::string(row.option), input});
    } else {
        spellings.push_back({std::string(row.option), kind_case.good, input});
        spellings.push_back({std::string(row.option) + "=" + kind_case.good, input});
        if (!row.short_option.empty()) spellings.push_back({std::string(row.short_option), kind_case.good, input});
    }
    for (const auto& args : spellings) {
        const Result<CliRequest> parsed = parse_command_line(args, build_defaults(kHome), 1);
        ASSERT_TRUE(parsed.ok()) << args.front() << ": " << parsed.error();
        const RunParams& run = parsed.value().run;
        if (row.kind == SettingKind::Folder) {
            EXPECT_EQ(run.out_dir, std::get<std::string>(kind_case.value)) << args.front();
            continue;
        }
        AnalysisParams expected;
        // A switch's option turns it away from its default, which is on for every switch so far.
        put_into(row,
                 row.kind == SettingKind::Switch ? SettingValue{default_field_text(row) != kSwitchOn} : kind_case.value,
                 expected);
        EXPECT_EQ(run.analysis, expected) << args.front();
    }

    // Its help line names the option, and the default of a number or a colour.
    const std::string help = cli_help_text();
    const std::string line_start = "  " + (row.short_option.empty() ? "" : std::string(row.short_option) + ", ") +
                                   std::string(row.option);
    const std::size_t at = help.find("\n" + line_start);
    ASSERT_NE(at, std::string::npos) << line_start;
    const std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(std::string(row.help_ja)), std::string::npos) << line;
    if (row.kind == SettingKind::Integer || row.kind == SettingKind::Real || row.kind == SettingKind::Colour) {
        EXPECT_NE(line.find("（既定 " + default_field_text(row) + "）"), std::string::npos) << line;
    }
}

// A case is named by its row's key: EveryRow/SettingRowTest.CommandLineOptionSetsIt/min_area.
struct ByKey {
    std::string operator()(const ::testing::TestParamInfo<SettingRow>& param) const {
        return std::string(param.param.key);
    }
};

INSTANTIATE_TEST_SUITE_P(EveryRow, SettingRowTest, ::testing::ValuesIn(setting_rows()), ByKey{});

TEST(SettingRows, DefaultFieldsGiveTheDefaultAnalysisAndKeysAreUnique) {
    const Result<AnalysisParams, FieldProblem> read = read_analysis_fields(default_fields(kHome));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), AnalysisParams{});
    std::map<std::string, int> seen;
    for (const SettingRow& row : setting_rows()) {
        EXPECT_EQ(++seen[std::string(row.key)], 1) << row.key;
        EXPECT_EQ(++seen[std::string(row.option)], 1) << row.option;
        EXPECT_EQ(++seen[std::string(row.widget)], 1) << row.widget;
        EXPECT_EQ(find_setting_row(row.key), &row);
        // An int field is put in from a 64-bit integer: its accepted values must keep it an int.
        if (std::holds_alternative<int AnalysisParams::*>(row.analysis)) {
            ASSERT_TRUE(row.accepted.has_value()) << row.key;
            EXPECT_GE(row.accepted->minimum, std::numeric_limits<int>::min()) << row.key;
            EXPECT_LE(row.accepted->maximum, std::numeric_limits<int>::max()) << row.key;
        }
        EXPECT_EQ(row.tooltip.empty(), !row.advanced) << row.key;
    }
}

// A number outside the values its row takes does not read: the save names the range, and a run gets
// the numbers' one warning.
TEST(SettingRows, NumberOutsideItsAcceptedValuesDoesNotRead) {
    int bounded = 0;
    testing::TempFolder folder{"rows"};
    testing::write_bytes(folder / "a.png", "x");
    for (const SettingRow& row : setting_rows()) {
        if (!row.accepted) continue;
        ++bounded;
        const bool whole = row.kind == SettingKind::Integer;
        for (const double outside : {row.accepted->minimum - 1, row.accepted->maximum + (whole ? 1 : 0.5)}) {
            const std::string text = whole ? std::to_string(static_cast<std::int64_t>(outside)) : format_real(outside);
            const Result<SettingValue, FieldProblem> read = read_field(row, text);
            ASSERT_FALSE(read.ok()) << row.key << " " << text;
            EXPECT_TRUE(problem_text(read.error()).starts_with(std::string(row.name) + "は"))
                << problem_text(read.error());
            EXPECT_TRUE(problem_text(read.error()).ends_with("の範囲で入力してください（" + text + "）"))
                << problem_text(read.error());

            FieldTexts fields = default_fields(kHome);
            fields[std::string(row.key)] = text;
            Settings config = build_defaults(kHome);
            EXPECT_EQ(store_fields(config, fields).error(), problem_text(read.error()));
            const auto refused = check_run_request({"", folder.path().string(), fields}, {".png"});
            ASSERT_FALSE(refused.ok());
            EXPECT_EQ(refused.error().text, "設定項目には有効な数値を入力してください。");
        }
        // Both ends are taken.
        for (const double end : {row.accepted->minimum, row.accepted->maximum}) {
            const std::string text = whole ? std::to_string(static_cast<std::int64_t>(end)) : format_real(end);
            EXPECT_TRUE(read_field(row, text).ok()) << row.key << " " << text;
        }
    }
    EXPECT_GT(bounded, 0);
    EXPECT_EQ(problem_text(read_field(*find_setting_row("white_level"), "256").error()),
              "白とみなす明るさは 0 から 255 の範囲で入力してください（256）");
}

// The file of a user who never touched the further settings stays byte for byte as it was; one that
// holds them (after the eight, in the rows' order) reads and writes back unchanged too.
TEST(SettingRows, SettingsFileWithAndWithoutTheFurtherKeysWritesBackTheSame) {
    testing::TempFolder folder{"rows"};
    const fs::path file = folder / "config.json";
    const Settings defaults = build_defaults(kHome);
    const std::string eight = serialize_settings(defaults, kSettingsFileCrlf);

    Settings with_all = defaults;
    std::map<std::string, std::string> typed;
    for (const SettingRow& row : setting_rows()) {
        if (!row.optional) continue;
        typed[std::string(row.key)] = case_of(row).good;
    }
    FieldTexts fields = fields_of(defaults);
    for (const auto& [key, text] : typed) fields[key] = text;
    ASSERT_TRUE(store_fields(with_all, fields).ok());
    const std::string all = serialize_settings(with_all, kSettingsFileCrlf);
    ASSERT_NE(all, eight);

    for (const std::string& original : {eight, all}) {
        testing::write_bytes(file, original);
        Settings loaded = load_settings(file, defaults);
        ASSERT_TRUE(store_fields(loaded, fields_of(loaded)).ok());
        ASSERT_TRUE(write_settings_file(file, loaded).ok());
        EXPECT_EQ(testing::read_bytes(file), original);
    }
    // The further keys stand after the eight, and read back as typed.
    EXPECT_LT(all.find("\"hex_pink\""), all.find("\"color_tol_gray\""));
    testing::write_bytes(file, all);
    const Result<AnalysisParams, FieldProblem> read = read_analysis_fields(fields_of(load_settings(file, defaults)));
    ASSERT_TRUE(read.ok());
    AnalysisParams expected;
    for (const SettingRow& row : setting_rows()) {
        if (row.optional) put_into(row, case_of(row).value, expected);
    }
    EXPECT_EQ(read.value(), expected);

    // Emptied again, an optional number is unset: null in the file, which reads as empty.
    fields = fields_of(load_settings(file, defaults));
    fields["color_tol_gray"] = "";
    Settings cleared = load_settings(file, defaults);
    ASSERT_TRUE(store_fields(cleared, fields).ok());
    EXPECT_TRUE(cleared["color_tol_gray"].is_null());
    EXPECT_EQ(fields_of(cleared).at("color_tol_gray"), "");
}

// An optional row (as a later detection value would be) leaves config.json as it was until the user
// changes it, then stands after the keys before it, and stays once the file holds it.
TEST(SettingRows, OptionalRowIsWrittenOnceChangedAndKeptThen) {
    std::vector<SettingRow> rows = setting_rows();
    SettingRow extra = *find_setting_row("color_tol");
    extra.key = "extra_tol";
    extra.option = "--extra-tol";
    extra.optional = true;
    rows.push_back(extra);

    const Settings plain = build_defaults(kHome);
    Settings config = build_defaults(kHome, rows);
    EXPECT_EQ(serialize_settings(config, false), serialize_settings(plain, false));
    config["kept"] = "x";  // a further key a file carried

    FieldTexts fields = fields_of(config, rows);
    EXPECT_EQ(fields.at("extra_tol"), default_field_text(extra));
    ASSERT_TRUE(store_fields(config, fields, rows).ok());
    EXPECT_FALSE(config.contains("extra_tol"));

    fields["extra_tol"] = "40";
    ASSERT_TRUE(store_fields(config, fields, rows).ok());
    const std::string text = serialize_settings(config, false);
    EXPECT_NE(text.find("\"kept\": \"x\",\n    \"extra_tol\": 40.0\n}"), std::string::npos) << text;
    EXPECT_EQ(fields_of(config, rows).at("extra_tol"), "40.0");

    fields["extra_tol"] = default_field_text(extra);
    ASSERT_TRUE(store_fields(config, fields, rows).ok());
    EXPECT_EQ(config["extra_tol"], Settings(38.0));

    fields["extra_tol"] = "x";
    const Status refused = store_fields(config, fields, rows);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "色の許容誤差は数値で入力してください（x）");
}

}  // namespace
}  // namespace sc
