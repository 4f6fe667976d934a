/*
 * Checks the settings module from its defaults through loading, editing and saving, mostly against
 * exact bytes. The fixture hands a test a temporary folder, a path for the settings file and a set
 * of defaults; the test puts raw bytes at that path and lets load_settings lay them over the
 * defaults. Where a save is checked, fields_of turns the values into field texts, store_fields
 * turns the texts back into typed values, and write_settings_file puts the result on disk.
 * Expected files are written here with bare line feeds and converted when kSettingsFileCrlf asks
 * for it. Tests without the fixture call the pure functions directly and touch no settings file.
 */
#include "settings/settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_folder.h"

// POSIX only: the user database and permission bits of the tests below.
#ifndef _WIN32
#include <unistd.h>
#endif

namespace sc {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using sc::testing::names_in;
using sc::testing::read_bytes;
using sc::testing::write_bytes;

// The file the defaults give for the home folder /home/tester/, exactly. The home folder ends in a
// separator, so that its output folder is the same text on every platform.
const std::string kDefaultFileLf =
    "{\n"
    "    \"min_area\": 15,\n"
    "    \"color_tol\": 38.0,\n"
    "    \"min_extent\": 0.45,\n"
    "    \"detect_hollow\": true,\n"
    "    \"output_dir\": \"/home/tester/square_output\",\n"
    "    \"hex_gray\": \"#d0d7db\",\n"
    "    \"hex_red\": \"#c83838\",\n"
    "    \"hex_pink\": \"#f2cbd1\"\n"
    "}";

// Puts a carriage return before each line feed without looking at what precedes it, so "a\n"
// becomes "a\r\n" but "a\r\n" would become "a\r\r\n". Pass text with bare line feeds.
std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The members depend on their order: folder_ is taken from temp_, and file_ from folder_. Being
// declared first, temp_ is also destroyed last. The fixture doesn't create file_, so a test that
// needs it must write it first.
class SettingsFile : public ::testing::Test {
protected:
    sc::testing::TempFolder temp_{"settings"};  // gives a read-only folder its rights back at the end
    fs::path folder_ = temp_.path();
    fs::path file_ = folder_ / "config.json";
    // Tests change a copy and leave this one as it is, because it serves both as the fallback
    // passed to the loader and as the expected result.
    Settings defaults_ = build_defaults("/home/tester/");
};

// ---- defaults and the exact file ---------------------------------------------------------------

TEST_F(SettingsFile, DefaultsWriteTheExactTenLineFile) {
    // The second argument picks the line ending: false gives bare line feeds, true gives CR LF.
    EXPECT_EQ(serialize_settings(defaults_, false), kDefaultFileLf);
    EXPECT_EQ(serialize_settings(defaults_, true), with_crlf(kDefaultFileLf));

    ASSERT_TRUE(write_settings_file(file_, defaults_).ok());
    const std::string written = read_bytes(file_);
    EXPECT_EQ(written, kSettingsFileCrlf ? with_crlf(kDefaultFileLf) : kDefaultFileLf);
    // The count is the same for both line endings: eight members and two braces make ten lines,
    // with nine breaks between them.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 9);  // ten lines, none after the brace
}

TEST(BuildDefaults, KeysTypesAndOrder) {
    // The JSON type keeps insertion order, so the order in which the defaults are built is also
    // the order of the members in the file.
    const Settings defaults = build_defaults("/home/tester/");
    std::vector<std::string> keys;
    for (auto it = defaults.begin(); it != defaults.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"min_area", "color_tol", "min_extent", "detect_hollow", "output_dir",
                                              "hex_gray", "hex_red", "hex_pink"}));
    // The number types need their own checks, since JSON equality takes 38 and 38.0 as equal while
    // the file would show them differently.
    EXPECT_TRUE(defaults["min_area"].is_number_integer());
    EXPECT_TRUE(defaults["color_tol"].is_number_float());
    EXPECT_TRUE(defaults["min_extent"].is_number_float());
    EXPECT_TRUE(defaults["detect_hollow"].is_boolean());
}

TEST(BuildDefaults, OutputFolderJoinsHomeWithOneSeparator) {
    // Each platform's own home folders: drive letters and backslashes on Windows.
#ifdef _WIN32
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Users\\tester", "C:\\Users\\tester\\square_output"},
        {"C:\\Users\\tester\\", "C:\\Users\\tester\\square_output"},
        {"D:", "D:square_output"},
        {"", "square_output"},
    };
#else
    // A home folder with or without a final separator must give the same text. The root must not
    // give a double separator, and an empty home gives a relative path without a leading one.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/tester", "/home/tester/square_output"},
        {"/home/tester/", "/home/tester/square_output"},
        {"/", "/square_output"},
        {"/home/テスト", "/home/テスト/square_output"},
        {"", "square_output"},
    };
#endif
    for (const auto& [home, expected] : cases) {
        // The text goes in as char8_t so that the path reads it as UTF-8; a plain char string
        // would be taken in the platform's own narrow encoding, which on Windows need not be
        // UTF-8.
        EXPECT_EQ(build_defaults(fs::path(std::u8string(reinterpret_cast<const char8_t*>(home))))["output_dir"],
                  expected)
            << home;
    }
}

// POSIX only: HOME and the user database (Windows: USERPROFILE).
#ifndef _WIN32
TEST(HomeFolder, FollowsHomeAndFallsBackWithoutIt) {
    // The value is copied into a string at once, because the pointer from getenv may stop being
    // valid after the setenv calls below. The optional keeps an unset HOME apart from an empty
    // one.
    const char* saved = std::getenv("HOME");
    const std::optional<std::string> saved_home = saved ? std::optional<std::string>(saved) : std::nullopt;

    ::setenv("HOME", "/tmp/fake home/テスト", 1);
    EXPECT_EQ(home_folder(), fs::path("/tmp/fake home/テスト"));
    ::unsetenv("HOME");
    // An unset HOME and an empty one must both lead to some other folder. Which one depends on the
    // machine, so the checks ask just for a path that isn't empty.
    EXPECT_FALSE(home_folder().empty());
    ::setenv("HOME", "", 1);
    EXPECT_FALSE(home_folder().empty());

    // HOME belongs to the whole process, so later tests would see the changed value. The checks
    // above are EXPECT and not ASSERT, so a failed one still reaches this step.
    if (saved_home) {
        ::setenv("HOME", saved_home->c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}
#endif

// ---- reading -----------------------------------------------------------------------------------

TEST_F(SettingsFile, MissingFileGivesDefaults) {
    EXPECT_EQ(load_settings(folder_ / "absent.json", defaults_), defaults_);
}

TEST_F(SettingsFile, UnusableFilesGiveDefaults) {
    // Several texts hold a valid min_area of 5 before or after the fault. Equality with the
    // defaults therefore also shows that no part of a faulty file is taken over.
    const std::string unusable[] = {
        "",
        "   \n",
        "{",
        "{\"min_area\": 5,}",
        "{\"min_area\": 5} x",
        "[{\"min_area\": 5}]",
        "\"min_area\"",
        "5",
        "null",
        "{'min_area': 5}",
        "{\"min_area\": NaN}",
        "{\"color_tol\": 1e400}",
        "{\"output_dir\": \"\xff\"}",  // not UTF-8
        "{\"output_dir\": \"a\nb\"}",  // raw line break inside a text
        "// comment\n{\"min_area\": 5}",
        "\xEF\xBB\xBF\xEF\xBB\xBF{\"min_area\": 5}",  // only one byte-order mark is skipped
        "\xEF\xBB{\"min_area\": 5}",
        "{\"deep\": " + std::string(2000, '[') + std::string(2000, ']') + "}",
    };
    for (const std::string& text : unusable) {
        write_bytes(file_, text);
        // The message shows at most 60 bytes of the text, which keeps the deeply nested case
        // readable.
        EXPECT_EQ(load_settings(file_, defaults_), defaults_) << text.substr(0, 60);
    }
    EXPECT_EQ(load_settings(folder_, defaults_), defaults_);  // a folder in the file's place
}

// A text of `levels` nested arrays under one key: with the top-level object, levels + 1 deep.
std::string nested_file(std::size_t levels) {
    // For example, levels = 3 gives {"deep": [[[]]]}, which is four deep.
    return "{\"deep\": " + std::string(levels, '[') + std::string(levels, ']') + "}";
}

// A settings file of exactly `bytes` bytes: one text member padded to the size.
std::string file_of_size(std::size_t bytes) {
    // The frame takes 11 bytes, so file_of_size(20) pads with 9. A size below 11 would wrap the
    // unsigned subtraction and ask for an impossibly long string.
    const std::string frame = "{\"pad\": \"\"}";
    return "{\"pad\": \"" + std::string(bytes - frame.size(), 'x') + "\"}";
}

TEST_F(SettingsFile, UnusableFilesSayWhy) {
    // The limits come from the defaults of the type, but the reasons below spell them out as 16
    // levels and 1 MB. Changing a default means changing those texts too.
    const SettingsFileLimits limits;
    struct Case {
        std::string text;
        std::string reason;
    };
    // The line number in a reason is where the parser stopped: the bare x sits on the third line.
    // The text with a NUL is built with its length, 18, because the constructor would otherwise
    // stop at the NUL. nested_file(16) is the first depth refused, since the object around the
    // arrays makes it 17. The -1e400 case shows that the range check covers keys the program
    // doesn't know.
    const Case cases[] = {
        {"", "空のファイルです"},
        {"\xEF\xBB\xBF", "空のファイルです"},
        {"{\"min_area\": 5,}", "JSON として読めません（1 行目）"},
        {"{\n    \"min_area\": 5,\n    \"hex_red\": x\n}", "JSON として読めません（3 行目）"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "JSON として読めません（1 行目）"},
        {std::string("{\"min_area\": 5}\n\0{", 18), "JSON として読めません（2 行目）"},  // not the end of the text
        {"[{\"min_area\": 5}]", "JSON のオブジェクト（{ から } まで）ではありません"},
        {"{\"color_tol\": 1e400}", "扱えない大きさの数値があります"},
        {"{\"further\": -1e400}", "扱えない大きさの数値があります"},
        {"{\"output_dir\": \"\xff\"}", "UTF-8 のテキストではありません"},
        {"{\"k\xC0\xAF\": 1}", "UTF-8 のテキストではありません"},  // an overlong "/"
        {nested_file(limits.max_nesting), "入れ子が深すぎます（上限 16 段）"},
        {nested_file(999), "入れ子が深すぎます（上限 16 段）"},
        {file_of_size(limits.max_bytes + 1), "ファイルが大きすぎます（上限 1 MB）"},
    };
    for (const Case& c : cases) {
        write_bytes(file_, c.text);
        const SettingsFileRead read = read_settings_file(file_, defaults_);
        EXPECT_EQ(read.state, SettingsFileState::Unusable) << c.text.substr(0, 60);
        EXPECT_EQ(read.reason, c.reason) << c.text.substr(0, 60);
        // Even an unusable file comes with a full set of values, so a caller can go on with the
        // defaults and show the reason.
        EXPECT_EQ(read.values, defaults_);
    }
    const SettingsFileRead folder = read_settings_file(folder_, defaults_);
    EXPECT_EQ(folder.state, SettingsFileState::Unusable);
    EXPECT_EQ(folder.reason, "ファイルではなくフォルダーです");
    // An absent file has a state of its own and isn't reported as unusable.
    EXPECT_EQ(read_settings_file(folder_ / "absent.json", defaults_).state, SettingsFileState::Missing);
}

TEST_F(SettingsFile, FilesJustWithinTheLimitsAreRead) {
    const SettingsFileLimits limits;
    // One array fewer than the limit, plus the object around them, is exactly the permitted depth.
    write_bytes(file_, nested_file(limits.max_nesting - 1));
    SettingsFileRead read = read_settings_file(file_, defaults_);
    ASSERT_EQ(read.state, SettingsFileState::Read) << read.reason;
    EXPECT_EQ(read.values["deep"].dump(),
              std::string(limits.max_nesting - 1, '[') + std::string(limits.max_nesting - 1, ']'));

    write_bytes(file_, file_of_size(limits.max_bytes));
    read = read_settings_file(file_, defaults_);
    ASSERT_EQ(read.state, SettingsFileState::Read) << read.reason;
    // The 11 bytes are the frame {"pad": ""} that file_of_size puts around the padding.
    EXPECT_EQ(read.values["pad"].get_ref<const std::string&>().size(), limits.max_bytes - 11);

    // Other limits, as the fuzzer reads with: a byte-order mark counts towards the size.
    write_bytes(file_, "\xEF\xBB\xBF{\"a\": [[1]]}");
    // The mark takes 3 bytes and the JSON 12, together 15. The object and two arrays are three
    // deep, so this file sits exactly on both limits, and lowering either by one must refuse it.
    EXPECT_EQ(read_settings_file(file_, defaults_, {.max_bytes = 15, .max_nesting = 3}).state, SettingsFileState::Read);
    EXPECT_EQ(read_settings_file(file_, defaults_, {.max_bytes = 14, .max_nesting = 3}).reason,
              "ファイルが大きすぎます（上限 14 バイト）");
    EXPECT_EQ(read_settings_file(file_, defaults_, {.max_bytes = 15, .max_nesting = 2}).reason,
              "入れ子が深すぎます（上限 2 段）");
}

// What another program keeps in the file must come back digit for digit: a 30-digit integer does not
// fit 64 bits and a long decimal does not fit a double. The program's own settings are read as numbers.
TEST_F(SettingsFile, FurtherKeysKeepTheirNumberTextsByteForByte) {
    // Already laid out as the writer does it, with four spaces per level and one item per line, so
    // the same text can stand in the input and in the expected file.
    const std::string further =
        "    \"big\": 123456789012345678901234567890,\n"
        "    \"long\": 0.1000000000000000055511151231257827021181583404541015625,\n"
        "    \"list\": [\n"
        "        1E5,\n"
        "        -0,\n"
        "        1.50,\n"
        "        7,\n"
        "        2.5,\n"
        "        -123456789012345678901234567890e-3\n"
        "    ],\n"
        "    \"nested\": {\n"
        "        \"x\": 18446744073709551616\n"
        "    }\n";
    write_bytes(file_, "{\n    \"color_tol\": 40.50,\n    \"min_extent\": 5e-1,\n" + further + "}");
    Settings config = load_settings(file_, defaults_);
    const FieldTexts fields = fields_of(config);
    // A known setting is parsed to a number and written anew, so 40.50 loses its last zero, while
    // 1.50 in the further list keeps it.
    EXPECT_EQ(fields.at("color_tol"), "40.5");
    EXPECT_EQ(fields.at("min_extent"), "0.5");
    EXPECT_EQ(config["big"], number_as_text("123456789012345678901234567890"));
    EXPECT_EQ(config["list"][3], Json(7));  // written back as it was anyway: kept as a number
    // The fields are stored unchanged. This puts the known keys through text and back and must
    // leave the further ones alone.
    ASSERT_TRUE(store_fields(config, fields).ok());
    ASSERT_TRUE(write_settings_file(file_, config).ok());

    const std::string expected =
        "{\n"
        "    \"min_area\": 15,\n"
        "    \"color_tol\": 40.5,\n"
        "    \"min_extent\": 0.5,\n"
        "    \"detect_hollow\": true,\n"
        "    \"output_dir\": \"/home/tester/square_output\",\n"
        "    \"hex_gray\": \"#d0d7db\",\n"
        "    \"hex_red\": \"#c83838\",\n"
        "    \"hex_pink\": \"#f2cbd1\",\n" +
        further + "}";
    EXPECT_EQ(read_bytes(file_), kSettingsFileCrlf ? with_crlf(expected) : expected);
    EXPECT_EQ(load_settings(file_, defaults_), config);  // and again the same
}

TEST_F(SettingsFile, FileWithOnlyMinAreaKeepsTheOtherDefaults) {
    write_bytes(file_, "{\"min_area\": 5}");
    Settings expected = defaults_;
    expected["min_area"] = 5;
    const Settings loaded = load_settings(file_, defaults_);
    EXPECT_EQ(loaded, expected);
    // A loaded value replaces the default in its place, so the key doesn't move to the end.
    EXPECT_EQ(loaded.begin().key(), "min_area");
}

TEST_F(SettingsFile, ByteOrderMarkAndCrLfReadLikeThePlainFile) {
    const std::string plain = "{\n    \"min_area\": 7,\n    \"hex_red\": \"#ff0000\"\n}";
    write_bytes(file_, plain);
    const Settings expected = load_settings(file_, defaults_);
    // These two values differ from the defaults, 15 and #c83838. Without them the loop below would
    // also pass if the plain file and its variants all fell back to the defaults.
    EXPECT_EQ(expected["min_area"], 7);
    EXPECT_EQ(expected["hex_red"], "#ff0000");

    for (const std::string& variant : {"\xEF\xBB\xBF" + plain, with_crlf(plain), "\xEF\xBB\xBF" + with_crlf(plain)}) {
        write_bytes(file_, variant);
        EXPECT_EQ(load_settings(file_, defaults_), expected);
    }
}

TEST_F(SettingsFile, ValuesAreTakenWithoutTypeChecks) {
    write_bytes(file_, R"({"min_area": "abc", "color_tol": 40, "min_extent": null, "detect_hollow": 0,
                          "output_dir": 12, "hex_gray": ["x"], "hex_red": {"a": 1}, "hex_pink": false})");
    // Loading accepts a value of the wrong type as it stands. Faults of this kind come up later,
    // when store_fields reads the field texts.
    const Settings loaded = load_settings(file_, defaults_);
    FieldTexts fields = fields_of(loaded);
    EXPECT_EQ(fields["min_area"], "abc");
    // The integer stays an integer on loading, so the field shows 40 and not 40.0.
    EXPECT_EQ(fields["color_tol"], "40");
    // A null shows as an empty field, not as the word null.
    EXPECT_EQ(fields["min_extent"], "");
    // The switch shows as true or false whatever the stored type; the number 0 counts as false.
    // The text field below it shows its number 12 as digits.
    EXPECT_EQ(fields["detect_hollow"], "false");
    EXPECT_EQ(fields["output_dir"], "12");
    EXPECT_EQ(fields["hex_gray"], "[\"x\"]");
    EXPECT_EQ(fields["hex_red"], "{\"a\": 1}");
    EXPECT_EQ(fields["hex_pink"], "false");
}

// ---- saving ------------------------------------------------------------------------------------

TEST_F(SettingsFile, FurtherKeysStayAfterTheKnownOnesThroughASave) {
    // The file mixes known and further keys on purpose. After a save the known ones stand in the
    // order of the defaults, followed by zeta, extra, empty and none in the order of the file.
    write_bytes(file_, R"({"zeta": [1, {"a": null}], "hex_red": "#000000", "min_area": 5, "extra": "日本語",
                          "empty": {}, "none": []})");
    Settings config = load_settings(file_, defaults_);
    ASSERT_TRUE(store_fields(config, fields_of(config)).ok());
    ASSERT_TRUE(write_settings_file(file_, config).ok());

    const std::string expected =
        "{\n"
        "    \"min_area\": 5,\n"
        "    \"color_tol\": 38.0,\n"
        "    \"min_extent\": 0.45,\n"
        "    \"detect_hollow\": true,\n"
        "    \"output_dir\": \"/home/tester/square_output\",\n"
        "    \"hex_gray\": \"#d0d7db\",\n"
        "    \"hex_red\": \"#000000\",\n"
        "    \"hex_pink\": \"#f2cbd1\",\n"
        "    \"zeta\": [\n"
        "        1,\n"
        "        {\n"
        "            \"a\": null\n"
        "        }\n"
        "    ],\n"
        "    \"extra\": \"日本語\",\n"
        "    \"empty\": {},\n"
        "    \"none\": []\n"
        "}";
    EXPECT_EQ(read_bytes(file_), kSettingsFileCrlf ? with_crlf(expected) : expected);
}

TEST_F(SettingsFile, IntegerToleranceShowsAsIntegerAndIsStoredAsReal) {
    write_bytes(file_, "{\"color_tol\": 40, \"min_extent\": 1}");
    Settings config = load_settings(file_, defaults_);
    FieldTexts fields = fields_of(config);
    EXPECT_EQ(fields["color_tol"], "40");
    EXPECT_EQ(fields["min_extent"], "1");
    ASSERT_TRUE(store_fields(config, fields).ok());
    // Storing a field makes the tolerance a real number, even when its text has no decimal point.
    EXPECT_TRUE(config["color_tol"].is_number_float());
    const std::string text = serialize_settings(config, false);
    // The search includes the line break before and the comma after, so it matches a whole line; a
    // value such as 40.05 wouldn't pass for 40.0.
    EXPECT_NE(text.find("\n    \"color_tol\": 40.0,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    \"min_extent\": 1.0,\n"), std::string::npos) << text;
}

TEST_F(SettingsFile, StoreFieldsReadsNumbersAndTrimsTexts) {
    Settings config = defaults_;
    FieldTexts fields;
    // Ideographic spaces (U+3000) are trimmed like ordinary ones, and full-width digits are read
    // as numbers, so this text gives 12.
    fields["min_area"] = "\u3000１２ ";
    fields["color_tol"] = " 500 ";
    fields["min_extent"] = ".5";
    fields["detect_hollow"] = "false";
    // Blanks are removed at both ends, including the tab, the line feed and the U+3000, but the
    // space inside the folder name stays.
    fields["output_dir"] = " \t/data/出力 フォルダ\u3000\n";
    fields["hex_gray"] = "  ##D0D7DB ";
    // Colours are trimmed but not checked or normalised: the doubled # and the full-width letters
    // around this case are stored as typed.
    fields["hex_red"] = "not a colour";
    fields["hex_pink"] = "\u3000#ｆ２cbd1";
    ASSERT_TRUE(store_fields(config, fields).ok());
    EXPECT_EQ(config["min_area"], 12);
    EXPECT_TRUE(config["min_area"].is_number_integer());
    EXPECT_EQ(config["color_tol"], 500.0);
    EXPECT_TRUE(config["color_tol"].is_number_float());
    EXPECT_EQ(config["min_extent"], 0.5);
    EXPECT_EQ(config["detect_hollow"], false);
    EXPECT_EQ(config["output_dir"], "/data/出力 フォルダ");
    EXPECT_EQ(config["hex_gray"], "##D0D7DB");
    EXPECT_EQ(config["hex_red"], "not a colour");
    EXPECT_EQ(config["hex_pink"], "#ｆ２cbd1");
    // Storing replaces the eight known values and adds no key.
    EXPECT_EQ(config.size(), 8u);
}

TEST_F(SettingsFile, StoredOutputFolderIsThePathTheRunTakes) {
    Settings config = defaults_;
    FieldTexts fields = fields_of(config);
    fields["output_dir"] = " \"C:\\出力\\square_output\" ";  // pasted from Windows' "copy as path"
    ASSERT_TRUE(store_fields(config, fields).ok());
    // The blanks go first and then the quotation marks around the path; the backslashes stay as
    // they are.
    EXPECT_EQ(config["output_dir"], "C:\\出力\\square_output");
}

TEST_F(SettingsFile, FailedConversionStopsAndTheFileIsNotWritten) {
    ASSERT_TRUE(write_settings_file(file_, defaults_).ok());
    // The bytes are kept to show later that storing fields, failed or not, doesn't reach the disk.
    const std::string before = read_bytes(file_);

    struct Case {
        FieldTexts fields;
        const char* failing_name;   // the field's label, as the failure names it
        int stored_before_failure;  // how many of min_area, color_tol are stored before the failure
    };
    // The fields are stored in the order min_area, color_tol, min_extent and so on, stopping at
    // the first that can't be read. Each case puts the fault one field further along and also
    // changes a later field, which must then stay at its old value. "15.0" fails because the area
    // must be an integer, even though its value is whole.
    FieldTexts bad_area = fields_of(defaults_);
    bad_area["min_area"] = "15.0";
    bad_area["color_tol"] = "99";
    FieldTexts bad_tol = fields_of(defaults_);
    bad_tol["min_area"] = "20";
    bad_tol["color_tol"] = "abc";
    bad_tol["min_extent"] = "0.9";
    FieldTexts bad_extent = fields_of(defaults_);
    bad_extent["min_area"] = "20";
    bad_extent["color_tol"] = "50";
    // An underscore between digits isn't accepted as part of a number.
    bad_extent["min_extent"] = "1_0";
    bad_extent["output_dir"] = "/elsewhere";
    const Case cases[] = {{bad_area, "最小面積", 0}, {bad_tol, "色の許容誤差", 1}, {bad_extent, "充填率しきい値", 2}};

    for (const Case& c : cases) {
        Settings config = load_settings(file_, defaults_);
        // The caller's save: store, and write only when every field was read.
        const Status failure = store_fields(config, c.fields);
        ASSERT_FALSE(failure.ok()) << c.failing_name;
        EXPECT_NE(failure.error().find(c.failing_name), std::string::npos) << failure.error();
        // A failure doesn't undo the fields stored before it. With color_tol at fault, min_area is
        // already 20 while color_tol is still 38.0, so after a failure config is a mixture and
        // must not be saved.
        EXPECT_EQ(config["min_area"], c.stored_before_failure >= 1 ? Json(20) : Json(15));
        EXPECT_EQ(config["color_tol"], c.stored_before_failure >= 2 ? Json(50.0) : Json(38.0));
        EXPECT_EQ(config["min_extent"], 0.45);
        EXPECT_EQ(config["output_dir"], "/home/tester/square_output");
        EXPECT_EQ(read_bytes(file_), before);
    }
    FieldTexts bad = fields_of(defaults_);
    bad["min_area"] = "15.0";
    Settings config = defaults_;
    const Status refused = store_fields(config, bad);
    EXPECT_FALSE(refused.ok());
    // The message names the field by its label and quotes the text as entered.
    EXPECT_EQ(refused.error(), "最小面積は整数で入力してください（15.0）");
}

TEST_F(SettingsFile, RoundTripKeepsValuesTypesAndOrder) {
    Settings config = defaults_;
    config["min_area"] = -3;
    // The sum is 0.30000000000000004 and needs 17 significant digits; a writer that rounds to
    // fewer would read back a different number.
    config["color_tol"] = 0.1 + 0.2;
    config["min_extent"] = 1e-7;
    config["detect_hollow"] = false;
    config["output_dir"] = "C:\\Users\\名前\\出力 \"q\"\t/";
    config["later"] =
        Json::parse(R"({"n": [1.5, -0.0, 18446744073709551615, -9223372036854775808], "s": "\u2028\u007f"})");
    for (bool crlf : {false, true}) {
        write_bytes(file_, serialize_settings(config, crlf));
        const Settings loaded = load_settings(file_, defaults_);
        // Equality alone is too weak here, since it takes -0.0 and 0.0 as equal; comparing the
        // dumps as well catches a lost sign.
        EXPECT_EQ(loaded, config);
        EXPECT_EQ(loaded.dump(), config.dump());  // same order, same number types
        EXPECT_EQ(serialize_settings(loaded, crlf), serialize_settings(config, crlf));
    }
    ASSERT_TRUE(write_settings_file(file_, config).ok());
    EXPECT_EQ(load_settings(file_, defaults_), config);
}

TEST(SerializeSettings, EscapesOnlyWhatJsonRequires) {
    Settings config = Settings::object();
    // The literal is split after \x01 and \x7f because a hex escape takes in the hex digits that
    // follow: "\x01d" would be the single character 0x1D.
    config["t"] = std::string(
        "q\"b\\t\tn\nr\rc\x01"
        "d\x7f"
        "e\u2028f\u00e9日本\b\f\x1f");
    config["日本語キー"] = "値";
    EXPECT_EQ(serialize_settings(config, false),
              "{\n"
              "    \"t\": \"q\\\"b\\\\t\\tn\\nr\\rc\\u0001d\x7f"
              "e\u2028f\u00e9日本\\b\\f\\u001f\",\n"
              "    \"日本語キー\": \"値\"\n"
              "}");
}

TEST(SerializeSettings, NestedContainersAndEmptyObject) {
    const Settings config = Settings::parse(R"({"a": [], "b": {}, "c": [1, 2.5, [true, null]], "d": {"x": {"y": 1}}})");
    EXPECT_EQ(serialize_settings(config, false),
              "{\n"
              "    \"a\": [],\n"
              "    \"b\": {},\n"
              "    \"c\": [\n"
              "        1,\n"
              "        2.5,\n"
              "        [\n"
              "            true,\n"
              "            null\n"
              "        ]\n"
              "    ],\n"
              "    \"d\": {\n"
              "        \"x\": {\n"
              "            \"y\": 1\n"
              "        }\n"
              "    }\n"
              "}");
    // An empty object has no line break inside, so the CR LF setting makes no difference.
    EXPECT_EQ(serialize_settings(Settings::object(), true), "{}");
}

// ---- field texts -------------------------------------------------------------------------------

TEST(FieldText, Table) {
    // A real number keeps a mark of its type, so 38.0 doesn't show as 38. A text on its own shows
    // without quotation marks, but inside an array or object it's quoted as in JSON.
    const std::pair<Json, const char*> cases[] = {
        {Json(15), "15"},
        {Json(-5), "-5"},
        {Json(18446744073709551615ull), "18446744073709551615"},
        {Json(38.0), "38.0"},
        {Json(0.45), "0.45"},
        {Json(40.0), "40.0"},
        {Json(1e16), "1e+16"},
        {Json("abc"), "abc"},
        {Json(" #d0d7db "), " #d0d7db "},
        {Json(""), ""},
        {Json("日本"), "日本"},
        {Json(true), "true"},
        {Json(false), "false"},
        {Json(nullptr), ""},
        {Json::array(), "[]"},
        {Json::object(), "{}"},
        {Json::parse(R"([1, 2.0, "a", [null]])"), "[1, 2.0, \"a\", [null]]"},
        {Json::parse(R"({"a": {"b": false}, "c": 1})"), "{\"a\": {\"b\": false}, \"c\": 1}"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(field_text(value), expected) << value.dump();
}

TEST(FieldChecked, JsonTruthiness) {
    // Texts and containers count by whether they're empty, not by what they hold: "false", "0" and
    // [0] are true, while "" and [] are false.
    const std::pair<Json, bool> cases[] = {
        {Json(true), true},     {Json(false), false},     {Json(nullptr), false},  {Json(0), false},
        {Json(1), true},        {Json(-1), true},         {Json(0u), false},       {Json(0.0), false},
        {Json(0.5), true},      {Json(""), false},        {Json("false"), true},   {Json("0"), true},
        {Json::array(), false}, {Json::array({0}), true}, {Json::object(), false}, {Json::object({{"a", 0}}), true},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(field_checked(value), expected) << value.dump();
}

// ---- moving an unreadable file aside ------------------------------------------------------------

TEST_F(SettingsFile, MovingAsideNeverReplacesAnEarlierBackup) {
    const SettingsLocation location{file_, {}, false};
    const std::string bad[] = {"{\"min_area\": 5,}", "not json", std::string(3, '[')};
    const std::string backups[] = {"config.json.bak", "config.json.bak.1", "config.json.bak.2"};
    // Each round leaves one more backup: the first takes .bak, and the next ones, finding that
    // name in use, take .bak.1 and .bak.2. The save at the end puts a good file back, which the
    // next round overwrites with bad text.
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        write_bytes(file_, bad[i]);
        const LoadedSettings loaded = load_settings(location, defaults_);
        ASSERT_TRUE(loaded.unusable);
        EXPECT_FALSE(loaded.reason.empty());
        const Result<fs::path> moved = move_settings_aside(file_);
        ASSERT_TRUE(moved.ok()) << moved.error();
        EXPECT_EQ(moved.value(), folder_ / backups[i]);
        ASSERT_TRUE(save_settings(location, defaults_).ok());
    }
    // The contents are compared after the last move, so a later backup that overwrote an earlier
    // one would show up here.
    for (std::size_t i = 0; i < std::size(bad); ++i) EXPECT_EQ(read_bytes(folder_ / backups[i]), bad[i]);
    EXPECT_EQ(load_settings(file_, defaults_), defaults_);
    // Nothing left to move: no backup made.
    fs::remove(file_);
    // Nothing to move counts as success with an empty path, which a caller can tell from both a
    // failure and a backup made.
    EXPECT_EQ(move_settings_aside(file_).value(), fs::path());
    EXPECT_FALSE(fs::exists(folder_ / "config.json.bak.3"));
}

// ---- writing in one step -----------------------------------------------------------------------

TEST_F(SettingsFile, WriteReplacesTheFileAndLeavesNoTemporaryFile) {
    write_bytes(file_, "old");
    Settings config = defaults_;
    config["output_dir"] = "/出力";
    ASSERT_TRUE(write_settings_file(file_, config).ok());
    EXPECT_EQ(load_settings(file_, defaults_), config);
    ASSERT_TRUE(write_settings_file(file_, defaults_).ok());
    EXPECT_EQ(load_settings(file_, defaults_), defaults_);
    // The listing must hold no leftover from the two writes before it.
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"config.json"}));
}

// POSIX only: permission bits (Windows keeps attributes instead, tests/platform) and links made with
// std::filesystem (tests/platform makes them on both).
#ifndef _WIN32
TEST_F(SettingsFile, WriteKeepsPermissionsAndWritesThroughASymbolicLink) {
    write_bytes(file_, "old");
    // The mode is 0640. A newly created file would usually get another, such as 0644, so the check
    // fails if the replacement doesn't take over the old file's rights.
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(write_settings_file(file_, defaults_).ok());
    EXPECT_EQ(fs::status(file_).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    const fs::path link = folder_ / "link.json";
    // The link's target is relative and is resolved from the folder of the link, not from the
    // working folder.
    fs::create_symlink("config.json", link);
    Settings config = defaults_;
    config["min_area"] = 99;
    ASSERT_TRUE(write_settings_file(link, config).ok());
    // Renaming the new file onto the link itself would leave an ordinary file here and the old
    // content in config.json.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(load_settings(file_, defaults_), config);
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"config.json", "link.json"}));
}
#endif

TEST_F(SettingsFile, FailedWriteReportsAndLeavesTheOldFileAlone) {
    // A missing folder: nothing can be created.
    const Status missing = write_settings_file(folder_ / "absent" / "config.json", defaults_);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("absent"), std::string::npos) << missing.error();
    // Writing doesn't create missing parent folders.
    EXPECT_FALSE(fs::exists(folder_ / "absent"));

    // A non-empty folder in the target's place: the temporary file is written, the rename fails, and the
    // temporary file must go again.
    const fs::path blocked = folder_ / "blocked.json";
    fs::create_directories(blocked / "inside");
    const Status renamed = write_settings_file(blocked, defaults_);
    ASSERT_FALSE(renamed.ok());
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    // The listing covers the folder itself and not what lies inside blocked.json, so a temporary
    // file left beside it would appear here.
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"blocked.json"}));
}

// POSIX only: a folder's permission bits (Windows has access lists instead).
#ifndef _WIN32
TEST_F(SettingsFile, ReadOnlyFolderKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    ASSERT_TRUE(write_settings_file(file_, defaults_).ok());
    const std::string before = read_bytes(file_);
    // Without write permission no entry can be created or renamed in the folder, although the file
    // itself stays writable. The expected failure thus shows that a save needs the folder and
    // doesn't fall back to overwriting the file in place.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    Settings config = defaults_;
    config["min_area"] = 1;
    // This is EXPECT so that the next line still gives the folder its rights back if the check
    // fails.
    EXPECT_FALSE(write_settings_file(file_, config).ok());
    fs::permissions(folder_, fs::perms::owner_all);
    EXPECT_EQ(read_bytes(file_), before);
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"config.json"}));
}
#endif

}  // namespace
}  // namespace sc
