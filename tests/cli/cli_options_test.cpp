/*
 * Tests how parse_command_line turns arguments, an optional settings file and built-in defaults
 * into a CliRequest, or into the text of a refusal. The fixture sets up a small folder tree and
 * sends its calls through parse(); ok() expects a request and error() expects a refusal, so a test
 * reads as arguments against outcome. Values come from the defaults, then the settings file, then
 * the options, each overriding the one before. Refusals are compared as text, because the wording
 * and the order of the checks are part of what users see.
 */
#include "cli_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "platform/conventions.h"
#include "support/cli_printers.h"
#include "support/files.h"
#include "support/printers.h"
#include "support/temp_folder.h"
#include "text/failure_reasons.h"
#include "text/messages.h"

// POSIX only: FIFOs and the unprivileged user of the permission test.
#ifndef _WIN32
#include <sys/stat.h>

#include "support/unprivileged.h"
#endif

namespace fs = std::filesystem;

namespace {

using sc::testing::write_bytes;

// Holds the files that the arguments refer to and the defaults they are laid over. The files
// contain just an "x", which is enough here because parsing collects paths and does not decode
// pictures.
class CliOptions : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "in" / "sub");
        write_bytes(root / "in" / "a.png", "x");
        // Lies in a subfolder and has its extension in capitals, so finding it shows that the
        // search goes down into folders and ignores case.
        write_bytes(root / "in" / "sub" / "b.JPG", "x");
        // A .gif is not among the types looked for in a folder, but EveryOptionIsTaken names this
        // file directly, and then it is taken.
        write_bytes(root / "single.gif", "x");
        defaults = sc::build_defaults("/home/someone/");  // joined the same way on every platform
    }

    sc::Result<sc::CliRequest> parse(std::vector<std::string> args) {
        // The 2 is the number of jobs used when -j is not given. The memory default is left out
        // here, which gives a budget of 0.
        return sc::parse_command_line(args, defaults, 2);
    }
    sc::CliRequest ok(std::vector<std::string> args) {
        auto r = parse(args);
        // ADD_FAILURE() records the failure without leaving the function, so an empty request is
        // returned and the test goes on to its other checks. Calling value() on a refusal is
        // avoided this way.
        if (!r) ADD_FAILURE() << r.error();
        return r ? r.value() : sc::CliRequest{};
    }
    std::string error(std::vector<std::string> args) {
        auto r = parse(args);
        if (!r) return r.error();
        // The mirror of ok(): an accepted command line is the failure here, and the empty text
        // returned then fails the caller's comparison as well.
        ADD_FAILURE() << "accepted";
        return "";
    }
    std::string in() const { return (root / "in").string(); }
    // The refusal of an INPUT that is not there.
    static std::string not_found(const std::string& input) {
        return "対象の画像ファイルまたは入力フォルダを指定してください。\n  INPUT: " + input + " (" +
               std::string(sc::failure_text(sc::FailureCause::NotFound)) + ")";
    }

    // folder has to stay declared before root, whose initialiser asks it for the path.
    sc::testing::TempFolder folder{"cli-options"};
    fs::path root = folder.path();
    sc::Settings defaults;
};

TEST_F(CliOptions, DefaultsMatchTheWindowsDefaults) {
    const auto r = ok({in()});
    EXPECT_EQ(r.action, sc::CliRequest::Action::Run);
    const std::string sep(1, sc::kPathSeparator);
    // Targets keep the folder as it was given in front, joined with the platform's separator, and
    // their order counts in this comparison.
    EXPECT_EQ(r.run.targets, (std::vector<std::string>{in() + sep + "a.png", in() + sep + "sub" + sep + "b.JPG"}));
    EXPECT_EQ(r.run.out_dir, "/home/someone/square_output");
    EXPECT_EQ(r.run.analysis.min_area, 15);
    EXPECT_EQ(r.run.analysis.color_tol, 38.0);
    EXPECT_EQ(r.run.analysis.min_extent, 0.45);
    EXPECT_TRUE(r.run.analysis.detect_hollow);
    EXPECT_EQ(r.run.analysis.t_gray, (sc::Rgb{208, 215, 219}));
    EXPECT_EQ(r.run.analysis.t_red, (sc::Rgb{200, 56, 56}));
    EXPECT_EQ(r.run.analysis.t_pink, (sc::Rgb{242, 203, 209}));
    EXPECT_EQ(r.run.jobs, 2u);
    EXPECT_TRUE(r.run.write_images);
    EXPECT_FALSE(r.quiet);
    EXPECT_TRUE(r.details_file.empty());
}

TEST_F(CliOptions, EveryOptionIsTaken) {
    // Mixes the accepted spellings: a value as the next argument or after "=", a full-width ７ read
    // as 7, and colours with two "#", with spaces around them or in mixed case. "##AABBCC" becomes
    // 170, 187, 204, as AA is 10 * 16 + 10 = 170.
    const auto r = ok({"-o",
                       "/tmp/o",
                       "--min-area",
                       "７",
                       "--tolerance=12",
                       "--min-extent",
                       "0.5",
                       "--no-hollow",
                       "--gray",
                       "##AABBCC",
                       "--red",
                       " 010203 ",
                       "--pink",
                       "fFfFfF",
                       "--details",
                       "d.csv",
                       "--no-images",
                       "-j",
                       "3",
                       "-q",
                       (root / "single.gif").string()});
    EXPECT_EQ(r.run.targets, (std::vector<std::string>{(root / "single.gif").string()}));
    EXPECT_EQ(r.run.out_dir, "/tmp/o");
    EXPECT_EQ(r.run.analysis.min_area, 7);
    EXPECT_EQ(r.run.analysis.color_tol, 12.0);
    EXPECT_EQ(r.run.analysis.min_extent, 0.5);
    EXPECT_FALSE(r.run.analysis.detect_hollow);
    EXPECT_EQ(r.run.analysis.t_gray, (sc::Rgb{170, 187, 204}));
    EXPECT_EQ(r.run.analysis.t_red, (sc::Rgb{1, 2, 3}));
    EXPECT_EQ(r.run.analysis.t_pink, (sc::Rgb{255, 255, 255}));
    EXPECT_EQ(r.details_file, "d.csv");
    EXPECT_FALSE(r.run.write_images);
    EXPECT_EQ(r.run.jobs, 3u);
    EXPECT_TRUE(r.quiet);
}

TEST_F(CliOptions, ConfigFileGivesValuesAndOptionsWin) {
    const fs::path cfg = root / "config.json";
    // min_area is in the file and among the options, so 9 must win over 5. hex_gray is absent and
    // keeps its default, and the unknown key "extra" is passed over even though its value is an
    // array.
    write_bytes(cfg, R"({"min_area": 5, "color_tol": 40, "detect_hollow": false, "output_dir": "/x/y",
                             "hex_red": "#000000", "extra": [1]})");
    const auto r = ok({"--config", cfg.string(), "--min-area", "9", in()});
    EXPECT_EQ(r.run.analysis.min_area, 9);
    EXPECT_EQ(r.run.analysis.color_tol, 40.0);
    EXPECT_FALSE(r.run.analysis.detect_hollow);
    EXPECT_EQ(r.run.out_dir, "/x/y");
    EXPECT_EQ(r.run.analysis.t_red, (sc::Rgb{0, 0, 0}));
    EXPECT_EQ(r.run.analysis.t_gray, (sc::Rgb{208, 215, 219}));
}

// The shell takes the quotes of a typed path away; one pair left over (a pasted Windows path put in
// single quotes, an output folder in a settings file) is read as the window reads its fields.
TEST_F(CliOptions, PathsInOnePairOfQuotesAreReadWithoutThem) {
    const auto r = ok({"-o", "\"/x/出力\"", "\"" + in() + "\""});
    EXPECT_EQ(r.run.out_dir, "/x/出力");
    const std::string sep(1, sc::kPathSeparator);
    EXPECT_EQ(r.run.targets, (std::vector<std::string>{in() + sep + "a.png", in() + sep + "sub" + sep + "b.JPG"}));

    const fs::path cfg = root / "config.json";
    // The escaped quotes are part of the JSON string, so the value read from the file still has
    // its pair of quotes.
    write_bytes(cfg, R"({"output_dir": "\"/x/y\""})");
    EXPECT_EQ(ok({"--config", cfg.string(), in()}).run.out_dir, "/x/y");
    // A path that only starts with a quote is taken as it is.
    // On Windows, where no name holds a quote, the quote is taken for the mark of a split gone wrong.
    EXPECT_EQ(error({"\"" + in()}),
              not_found("\"" + in()) +
                  (sc::kBackslashQuotesQuote ? "\n" + sc::messages::quote_joined_arguments("\"" + in()) : ""));

    // Every option that names a file, alike.
    write_bytes(cfg, R"({"min_area": 4})");
    // Spaces are dropped outside the quotes, as with the settings file, and inside them, as with "
    // s.json ".
    const auto quoted =
        ok({"--config", " \"" + cfg.string() + "\" ", "--details", "\"d.csv\"", "--save-config", "\" s.json \"", in()});
    EXPECT_EQ(quoted.run.analysis.min_area, 4);
    EXPECT_EQ(quoted.details_file, "d.csv");
    EXPECT_EQ(quoted.save_config_file, "s.json");
    const fs::path examples = root / "examples.json";
    // Valid JSON without the array: the refusal can only say so after the quoted path has been
    // opened, and it shows that path without the quotes.
    write_bytes(examples, "{}");
    EXPECT_EQ(error({"--learn", "\"" + examples.string() + "\"", in()}), "見本から設定を学習できません: 見本ファイル " +
                                                                             examples.string() +
                                                                             " に \"examples\" の配列がありません。");
}

// A settings file named on purpose is not swapped for the defaults without a word: one that is there
// but cannot be used ends the program (status 2) with its name and the reason.
TEST_F(CliOptions, ConfigFileThatCannotBeUsedIsRefusedWithTheReason) {
    // make is a function and not a string of contents, because some cases need a folder or a FIFO
    // in place of a file.
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::string reason;
    };
    const Case cases[] = {
        {"not-utf8.json", [](const fs::path& f) { write_bytes(f, "{\"output_dir\": \"\xff\"}"); },
         "UTF-8 のテキストではありません"},
        {"deep.json",
         [](const fs::path& f) { write_bytes(f, "{\"a\": " + std::string(64, '[') + std::string(64, ']') + "}"); },
         "入れ子が深すぎます（上限 16 段）"},
        {"huge-number.json", [](const fs::path& f) { write_bytes(f, "{\"color_tol\": 1e400}"); },
         "扱えない大きさの数値があります"},
        {"big.json",
         [](const fs::path& f) { write_bytes(f, "{\"pad\": \"" + std::string(std::size_t{1} << 20, ' ') + "\"}"); },
         "ファイルが大きすぎます（上限 1 MB）"},
        {"broken.json", [](const fs::path& f) { write_bytes(f, "{\n\"min_area\": 5,\n}"); },
         "JSON として読めません（3 行目）"},
        {"empty.json", [](const fs::path& f) { write_bytes(f, ""); }, "空のファイルです"},
        {"folder.json", [](const fs::path& f) { fs::create_directories(f); }, "ファイルではなくフォルダーです"},
// POSIX only: FIFOs.
#ifndef _WIN32
        {"fifo.json",
         [](const fs::path& f) {
             // Opening a FIFO to read normally waits for a writer, and this one has none, so the
             // refusal must come without such a wait or the test would hang. A failed mkfifo
             // throws, so that a missing file is not mistaken for the case under test.
             if (::mkfifo(f.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
         },
         "通常のファイルではありません"},
#endif
    };
    for (const Case& c : cases) {
        const fs::path file = root / c.name;
        c.make(file);
        EXPECT_EQ(error({"--config", file.string(), in()}),
                  "設定ファイルを使えません: " + file.string() + ": " + c.reason + " (settings file cannot be used)");
    }
    // A missing file keeps its own text.
    EXPECT_EQ(error({"--config", (root / "missing.json").string(), in()}),
              "設定ファイルが見つかりません: " + (root / "missing.json").string() + " (settings file not found)");
}

// POSIX only: permission bits, which bind only a user other than root (the tests run as root in CI).
#ifndef _WIN32
TEST_F(CliOptions, ConfigFileWithoutReadPermissionIsRefused) {
    if (!sc::testing::can_run_unprivileged()) GTEST_SKIP() << "no unprivileged user to run as";
    // The other user has to get through this folder to reach the file; otherwise the refusal could
    // come from the folder's permissions instead of the file's.
    fs::permissions(root, fs::perms::all);
    const fs::path file = root / "locked.json";
    write_bytes(file, R"({"min_area": 5})");
    // Taken away only after the contents are written, since a user bound by the permissions could
    // not open the file afterwards.
    fs::permissions(file, fs::perms::none);
    const std::string refusal = sc::testing::run_unprivileged([&] {
        const auto r = parse({"--config", file.string(), in()});
        // The outcome is handed back as text, and "accepted" cannot match the refusal expected
        // below.
        return r ? std::string("accepted") : r.error();
    });
    EXPECT_EQ(refusal,
              "設定ファイルを使えません: " + file.string() + ": アクセス権がありません (settings file cannot be used)");
}
#endif

// "--" ends the options, so that a file whose name begins with "-" can be given.
TEST_F(CliOptions, DoubleDashEndsTheOptions) {
    write_bytes(root / "-dash.png", "x");
    const fs::path before = fs::current_path();
    // Makes the bare name "-dash.png" reach the file. A path with root in front would not begin
    // with "-" and would test nothing.
    fs::current_path(root);
    EXPECT_EQ(ok({"--", "-dash.png"}).run.targets, (std::vector<std::string>{"-dash.png"}));
    const auto r = ok({"--min-area", "3", "--", "-dash.png"});
    EXPECT_EQ(r.run.targets, (std::vector<std::string>{"-dash.png"}));
    EXPECT_EQ(r.run.analysis.min_area, 3);
    EXPECT_EQ(error({"-dash.png"}), "不明なオプションです: -dash.png (unknown option; see --help)");
    // Only the first "--" ends the options; the second is taken as an INPUT, which makes two.
    EXPECT_EQ(error({"--", "-dash.png", "--"}), "入力は 1 つだけ指定してください: -- (only one INPUT may be given)");
    // After it, an option's name is a file's: here one that is not there.
    EXPECT_EQ(error({"--", "--help"}), not_found("--help"));
    // The working folder belongs to the whole process, so it is put back for later tests and
    // before the temporary folder is removed.
    fs::current_path(before);
    EXPECT_NE(sc::cli_help_text().find("\n  --                    "), std::string::npos);
}

TEST_F(CliOptions, MaxMemoryIsAWholeNumberOfMegabytes) {
    EXPECT_EQ(ok({in()}).run.memory_budget, 0u);  // the caller's default (none here)
    // The default passed by the caller is in bytes and is kept as it is, while a value given with
    // the option is in megabytes: 400 << 20 is 419430400 bytes.
    EXPECT_EQ(sc::parse_command_line({in()}, defaults, 2, 12345).value().run.memory_budget, 12345u);
    EXPECT_EQ(ok({"--max-memory", "400", in()}).run.memory_budget, std::uint64_t{400} << 20);
    EXPECT_EQ(ok({"--max-memory= 1 ", in()}).run.memory_budget, std::uint64_t{1} << 20);
    EXPECT_EQ(sc::parse_command_line({"--max-memory", "2", in()}, defaults, 2, 12345).value().run.memory_budget,
              std::uint64_t{2} << 20);
    const std::string refusal =
        "--max-memory には 1 以上の整数 (MB) を指定してください。 (--max-memory takes a whole number of megabytes, 1 or "
        "more)";
    // The last value is larger than 64 bits can hold (about 1.8e19), so it must be refused and not
    // wrapped round to some smaller budget.
    for (const char* bad : {"0", "-5", "1.5", "abc", "", "99999999999999999999"}) {
        EXPECT_EQ(error({"--max-memory", bad, in()}), refusal) << bad;
    }
    EXPECT_EQ(error({in(), "--max-memory"}),
              "オプション --max-memory には値が必要です。 (option --max-memory needs a value)");
}

TEST_F(CliOptions, HelpAndVersion) {
    // Neither help nor version needs an INPUT, and an unknown option after -h does not turn the
    // request for help into an error.
    EXPECT_EQ(ok({"--help"}).action, sc::CliRequest::Action::Help);
    EXPECT_EQ(ok({"-h", "--bogus"}).action, sc::CliRequest::Action::Help);
    EXPECT_EQ(ok({"--version"}).action, sc::CliRequest::Action::Version);
    for (const char* opt :
         {"--output", "--min-area", "--tolerance", "--min-extent", "--no-hollow", "--gray", "--red", "--pink",
          "--config", "--details", "--no-images", "--jobs", "--max-memory", "--quiet", "--learn", "--save-config"}) {
        // Ties the help text to the parser's options: a new option belongs in this list too, or
        // nothing here notices that its help is missing.
        EXPECT_NE(sc::cli_help_text().find(opt), std::string::npos) << opt;
    }
    // The pitfall of Windows' command lines, where a user reads the options.
    EXPECT_NE(sc::cli_help_text().find("\"D:\\scans\\\" の \\\" は引用符の文字になり"), std::string::npos);
}

TEST_F(CliOptions, InvalidInputIsRefusedWithTheWindowsTexts) {
    const std::string bad_hex = "カラーコードの形式が不正です（例: #d1d8dc）:\n";
    struct Case {
        std::vector<std::string> args;
        std::string starts_with;
    };
    // Where a case holds two faults, it fixes which one is reported first. "15.0" is refused for
    // --min-area although it is a whole number in value, and colours with five or seven digits are
    // refused alike.
    const Case cases[] = {
        {{}, "対象の画像ファイルまたは入力フォルダを指定してください。"},
        {{(root / "nothing-here").string()}, "対象の画像ファイルまたは入力フォルダを指定してください。"},
        {{"-o", "   ", in()}, "出力フォルダーを指定してください。"},
        // The targets are checked before the numbers, as in the window.
        {{"--min-area", "x", (root / "nothing-here").string()},
         "対象の画像ファイルまたは入力フォルダを指定してください。"},
        {{"--min-area", "15.0", in()}, "設定項目には有効な数値を入力してください。"},
        {{"--tolerance", "abc", in()}, "設定項目には有効な数値を入力してください。"},
        {{"--min-extent", "", in()}, "設定項目には有効な数値を入力してください。"},
        {{"--gray", "#12345", "--red", "zz", in()}, bad_hex + "6桁のカラーコードを指定してください。"},
        {{"--red", "#1234567", in()}, bad_hex + "6桁のカラーコードを指定してください。"},
        {{"--frobnicate", in()}, "不明なオプションです: --frobnicate"},
        {{in(), in()}, "入力は 1 つだけ指定してください"},
        {{in(), "--gray"}, "オプション --gray には値が必要です。"},
        {{"-j", "0", in()}, "--jobs には"},
        {{"--jobs", "two", in()}, "--jobs には"},
        {{"--config", (root / "missing.json").string(), in()}, "設定ファイルが見つかりません"},
    };
    for (const Case& c : cases) {
        const std::string message = error(c.args);
        // Only the beginning is compared, since several of these messages go on with details such
        // as the INPUT or an English version.
        EXPECT_TRUE(message.starts_with(c.starts_with)) << message;
    }
}

// What was looked for is named, with why it gave no image: the window's fields show it, a command
// line may have been split otherwise than the user meant.
TEST_F(CliOptions, InputThatGivesNoImageIsNamedWithTheReason) {
    // The folder is not bare: it has a subfolder and a text file, so the refusal depends on
    // finding no picture and not on finding nothing.
    fs::create_directories(root / "empty" / "sub");
    write_bytes(root / "empty" / "notes.txt", "x");
    const std::string head = "対象の画像ファイルまたは入力フォルダを指定してください。\n  ";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, head + "INPUT が指定されていません (no INPUT given)"},
        {{"-o", "out"}, head + "INPUT が指定されていません (no INPUT given)"},
        {{(root / "nothing-here").string()}, not_found((root / "nothing-here").string())},
        {{" \"" + (root / "nothing-here").string() + "\" "},
         not_found(" \"" + (root / "nothing-here").string() + "\" ")},
        {{(root / "empty").string()},
         head + "INPUT: " + (root / "empty").string() +
             " (フォルダーに対象の画像 (.jpg .jpeg .png .tif .tiff .bmp) がありません)"},
    };
    // Here the whole text is compared. The quoted path is looked up without its quotes, but the
    // message shows it as typed, spaces included.
    for (const auto& c : cases) EXPECT_EQ(error(c.args), c.message);
}

}  // namespace
