// Every setting row through every road a setting takes: its default, a good and a bad text, the
// settings file and the command line. The cases are by kind, so a new row is tested as it is added.

#include "settings/setting_rows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "batch/run_request.h"
#include "cli_options.h"
#include "settings/settings.h"
#include "support/files.h"
#include "support/printers.h"
#include "support/temp_folder.h"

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
    };
    return cases.at(kind);
}

// What the row's problem with `text` reads as, in the words the user sees.
std::string expected_problem(const SettingRow& row, const std::string& text) {
    const std::string name(row.name);
    switch (row.kind) {
        case SettingKind::Integer: return name + "は整数で入力してください（" + text + "）";
        case SettingKind::Real: return name + "は数値で入力してください（" + text + "）";
        default: return {};
    }
}

class SettingRowTest : public ::testing::TestWithParam<SettingRow> {
protected:
    const SettingRow& row = GetParam();
    const std::string key{row.key};
    const KindCase& kind_case = case_of(row.kind);
};

TEST_P(SettingRowTest, DefaultReadsAndIsTheFilesDefault) {
    const std::string shown = default_field_text(row, kHome);
    ASSERT_TRUE(read_field(row, shown).ok()) << shown;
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
    if (row.kind == SettingKind::Colour) {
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
    if (row.kind == SettingKind::Colour) {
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
    if (kind_case.bad.empty() || row.kind == SettingKind::Colour) return;  // codes are checked at a run's start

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
    if (row.kind != SettingKind::Switch && row.kind != SettingKind::Folder) {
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
    }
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
