#include "cli_options.h"

#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "analysis/learn.h"
#include "batch/paths.h"
#include "batch/run_request.h"
#include "platform/conventions.h"
#include "platform/path_text.h"
#include "text/messages.h"
#include "text/text_rules.h"

namespace sc {

namespace {

// Options of the command line's own that take a value, by every spelling; the settings' options come
// from their rows.
const std::map<std::string, std::string>& own_value_options() {
    static const std::map<std::string, std::string> options{
        {"--config", "config"},
        {"--details", "details"},
        {"-j", "jobs"},
        {"--jobs", "jobs"},
        {"--max-memory", "max_memory"},
        {"--learn", "learn"},
        {"--save-config", "save_config"},
    };
    return options;
}

// The key an option that takes a value stands for, by any spelling; empty when it is no such option.
std::string value_option_key(const std::string& option) {
    for (const SettingRow& row : setting_rows()) {
        if (row.kind == SettingKind::Switch) continue;
        if (option == row.option || (!row.short_option.empty() && option == row.short_option)) {
            return std::string(row.key);
        }
    }
    const auto own = own_value_options().find(option);
    return own == own_value_options().end() ? std::string() : own->second;
}

const SettingRow* switch_option_row(const std::string& option) {
    for (const SettingRow& row : setting_rows()) {
        if (row.kind == SettingKind::Switch && option == row.option) return &row;
    }
    return nullptr;
}

// "  --min-area N          最小面積 (px)（既定 15）" and its English line below, the help text
// starting in the 25th column.
std::string help_lines(const SettingRow& row) {
    std::string usage;
    if (!row.short_option.empty()) usage = std::string(row.short_option) + ", ";
    usage += row.option;
    if (!row.value_name.empty()) usage += " " + std::string(row.value_name);
    constexpr std::size_t kUsageWidth = 22;
    if (usage.size() < kUsageWidth) usage.resize(kUsageWidth, ' ');
    std::string ja(row.help_ja);
    std::string en(row.help_en);
    if (row.kind == SettingKind::Integer || row.kind == SettingKind::Real || row.kind == SettingKind::Colour) {
        const std::string shown = default_field_text(row);
        ja += "（既定 " + shown + "）";
        en += " (default " + shown + ")";
    }
    // An optional number's or colour's line says itself what an empty value means, its default.
    return "  " + usage + ja + "\n" + std::string(2 + kUsageWidth, ' ') + en + "\n";
}

// The refusal of an INPUT that gave no image, naming it and why. On Windows a double quote in an
// argument (no file name holds one) is the mark of a quoted path that ended in a backslash.
std::string no_targets_text(const std::optional<std::string>& input, const std::vector<std::string>& args,
                            const std::vector<std::string>& valid_exts) {
    std::string hint;
    if (kBackslashQuotesQuote) {
        for (const std::string& arg : args) {
            if (path_text(arg).find('"') != std::string::npos) {
                hint = messages::quote_joined_arguments(arg);
                break;
            }
        }
    }
    if (!input)
        return std::string(messages::kNoTargets) + "\n  " + messages::kNoInputGiven + (hint.empty() ? "" : "\n" + hint);
    return messages::no_targets_for_input(*input, why_no_targets(*input, valid_exts), hint);
}

}  // namespace

Result<CliRequest> parse_command_line(const std::vector<std::string>& args, const Settings& defaults,
                                      unsigned default_jobs, std::uint64_t default_memory_budget) {
    CliRequest request;
    std::map<std::string, std::string> given;
    std::optional<std::string> input;

    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_ended) {
            // After "--" a name beginning with "-" is a file's.
            if (input) return fail(messages::second_input(arg));
            input = arg;
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            request.action = CliRequest::Action::Help;
            return request;
        }
        if (arg == "--version") {
            request.action = CliRequest::Action::Version;
            return request;
        }
        const std::string before_equals = arg.substr(0, arg.find('='));
        if (const SettingRow* row = switch_option_row(arg)) {
            // A switch's option turns it away from its default.
            given[std::string(row->key)] = switch_text(default_field_text(*row) != kSwitchOn);
        } else if (arg == "--no-images") {
            request.run.write_images = false;
        } else if (arg == "-q" || arg == "--quiet") {
            request.quiet = true;
        } else if (arg.starts_with("--") && arg.find('=') != std::string::npos &&
                   !value_option_key(before_equals).empty()) {
            given[value_option_key(before_equals)] = arg.substr(arg.find('=') + 1);
        } else if (const std::string key = value_option_key(arg); !key.empty()) {
            if (i + 1 >= args.size()) return fail(messages::option_needs_value(arg));
            given[key] = args[++i];
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            return fail(messages::unknown_option(arg));
        } else if (input) {
            return fail(messages::second_input(arg));
        } else {
            input = arg;
        }
    }

    // Every option that names a file reads it as INPUT and -o are read: one pair of surrounding
    // quotes left over from a pasted path is not part of the name.
    for (const char* path_option : {"config", "details", "learn", "save_config"}) {
        if (auto it = given.find(path_option); it != given.end()) it->second = path_text(it->second);
    }

    Settings values = defaults;
    if (auto it = given.find("config"); it != given.end()) {
        // A file named on purpose that cannot be used ends the program: running on the defaults instead
        // would give results the user did not ask for, without a word.
        SettingsFileRead read = read_settings_file(path_from_utf8(it->second), defaults);
        if (read.state == SettingsFileState::Missing) return fail(messages::settings_file_not_found(it->second));
        if (read.state == SettingsFileState::Unusable) {
            return fail(messages::settings_file_unusable(it->second, read.reason));
        }
        values = std::move(read.values);
    }
    RunRequestTexts texts{input ? *input : std::string(), input ? *input : std::string(), fields_of(values)};
    for (const SettingRow& row : setting_rows()) {
        if (auto g = given.find(std::string(row.key)); g != given.end()) texts.fields[std::string(row.key)] = g->second;
    }
    if (auto l = given.find("learn"); l != given.end()) {
        // The settings given are where learning starts from (the colours it looks near, what it does
        // not learn); the learned ones then stand in the fields, as if typed.
        const Result<AnalysisParams, FieldProblem> base = read_analysis_fields(texts.fields);
        if (!base) return fail(problem_text(base.error()));
        const Result<std::vector<LearningExample>> examples = read_examples_file(l->second);
        if (!examples) return fail(messages::cannot_learn(examples.error()));
        const Result<AnalysisParams> learned = learn_settings(examples.value(), base.value());
        if (!learned) return fail(messages::cannot_learn(learned.error()));
        for (const SettingRow& row : setting_rows()) {
            if (std::holds_alternative<std::monostate>(row.analysis)) continue;
            texts.fields[std::string(row.key)] = field_text(row, learned.value());
        }
    }
    if (auto s = given.find("save_config"); s != given.end()) {
        request.save_config_file = s->second;
        if (request.save_config_file.empty()) return fail(messages::kNoSaveConfigFile);
        // Only settings that read are written, so that the file gives a run with --config.
        if (const auto read = read_analysis_fields(texts.fields); !read) return fail(problem_text(read.error()));
        request.settings_to_save = values;
        if (const Status stored = store_fields(request.settings_to_save, texts.fields); !stored) {
            return fail(stored.error());
        }
        if (!input) {
            request.action = CliRequest::Action::SaveConfig;
            return request;
        }
    }
    // The window's checks in the window's order; only the warning's text is printed.
    Result<RunParams, RunWarning> checked = check_run_request(texts, default_valid_exts());
    if (!checked && checked.error().text == messages::kNoTargets) {
        // The window's fields show what was looked for; a command line may have split it otherwise.
        return fail(no_targets_text(input, args, default_valid_exts()));
    }
    if (!checked) return fail(checked.error().text);
    request.run.targets = std::move(checked.value().targets);
    request.run.analysis = checked.value().analysis;
    request.run.out_dir = std::move(checked.value().out_dir);

    request.run.jobs = default_jobs == 0 ? 1 : default_jobs;
    if (auto j = given.find("jobs"); j != given.end()) {
        const auto jobs = parse_integer(j->second);
        if (!jobs || *jobs < 1 || *jobs > 1024) {
            return fail(messages::kBadJobs);
        }
        request.run.jobs = static_cast<unsigned>(*jobs);
    }
    request.run.memory_budget = default_memory_budget;
    if (auto m = given.find("max_memory"); m != given.end()) {
        // Megabytes of 2^20 bytes; the upper bound only keeps the product in range.
        constexpr std::int64_t kMostMegabytes = std::int64_t{1} << 40;
        const auto megabytes = parse_integer(m->second);
        if (!megabytes || *megabytes < 1 || *megabytes > kMostMegabytes) return fail(messages::kBadMaxMemory);
        request.run.memory_budget = static_cast<std::uint64_t>(*megabytes) << 20;
    }
    if (auto d = given.find("details"); d != given.end()) {
        request.details_file = d->second;
        if (request.details_file.empty()) return fail(messages::kNoDetailsFile);
    }
    return request;
}

std::string cli_help_text() {
    // The settings' lines come from their rows: the output folder first, as every run needs one, then
    // the others in the rows' order.
    const auto settings_help = [] {
        std::string lines;
        for (const SettingRow& row : setting_rows()) {
            if (row.kind == SettingKind::Folder) lines += help_lines(row);
        }
        for (const SettingRow& row : setting_rows()) {
            if (row.kind != SettingKind::Folder) lines += help_lines(row);
        }
        return lines;
    };
    return "使い方: square-counter-cli [オプション] [--] INPUT\n"
           "        square-counter-cli --learn EXAMPLES.json --save-config FILE [オプション]\n"
           "Usage:  square-counter-cli [options] [--] INPUT\n"
           "        square-counter-cli --learn EXAMPLES.json --save-config FILE [options]\n"
           "\n"
           "画像ファイル、またはフォルダー（サブフォルダーを含む）内の画像の灰色・赤色・ピンク色の四角形を数え、\n"
           "注釈付き画像と square_results.csv を出力フォルダーに書き出します。\n"
           "Counts the gray, red and pink squares in an image file or in every image of a folder tree, and writes\n"
           "annotated images and square_results.csv into the output folder.\n"
           "\n"
           "  INPUT                 画像ファイル、または入力フォルダー\n"
           "                        an image file, or a folder (.jpg .jpeg .png .tif .tiff .bmp, subfolders included)\n"
           "  --                    オプションの終わり。後の引数は INPUT（- で始まる名前も）\n"
           "                        end of the options: what follows is INPUT, even a name beginning with -\n" +
           settings_help() +
           "  --config FILE         設定ファイル (config.json 形式) から設定を読む（コマンドラインの指定が優先）\n"
           "                        take the settings from a settings file (options given here win)\n"
           "  --learn FILE          見本ファイル (JSON) の印から検出設定を学習し、その設定で解析する\n"
           "                        （ほかのオプション・--config の設定が学習の出発点）\n"
           "                        learn the detection settings from the squares marked in an examples file (JSON)\n"
           "                        and use them (the other options and --config are where learning starts)\n"
           "  --save-config FILE    使う設定（学習した設定を含む）を config.json の形式で書き出す。\n"
           "                        INPUT がなければ書き出すだけ（書き出せないときは終了コード 1）\n"
           "                        write the settings in effect (learned ones included) in config.json format;\n"
           "                        without INPUT only that (exit status 1 when it cannot be written)\n"
           "  --details FILE        四角形ごとの表 (CSV) も書き出す\n"
           "                        also write a per-square table (CSV)\n"
           "  --no-images           数えるだけで注釈付き画像を書き出さない\n"
           "                        count only: write no annotated images\n"
           "  -j, --jobs N          同時に解析する画像の数（既定: CPU コア数）\n"
           "                        images analysed at once (default: the number of cores)\n"
           "  --max-memory MB       同時に解析する画像が使うメモリの目安の上限 (MB)（既定: 物理メモリの 4 分の 1）。\n"
           "                        1 枚はこれを超えても解析する\n"
           "                        memory for the images analysed at once, in megabytes, by estimate (default: a\n"
           "                        quarter of physical memory); one image runs whatever its size\n"
           "  -q, --quiet           ログを標準出力に表示しない（失敗の行は標準エラーに表示する）\n"
           "                        no log lines on standard output (failure lines go to standard error)\n"
           "  -h, --help            このヘルプを表示する / show this help\n"
           "  --version             バージョンを表示する / show the version\n"
           "\n"
           "終了コード / exit status:\n"
           "  0  すべての画像を読み込み、すべてのファイルを保存した / every image read, every file written\n"
           "  1  読み込める画像がない、または表 (--details の表も) を保存できなかった\n"
           "     no image could be read, or a table (the --details table too) could not be written\n"
           "  2  入力の誤り（何も書き出さない） / invalid input; nothing written\n"
           "  3  表は保存したが、読み込めない画像か保存できなかった注釈付き画像がある\n"
           "     the table was written, but some images could not be read or their annotated copies not written\n"
           "  130 Ctrl+C (SIGINT) で中止した（143: SIGTERM）。始めた画像を終え、その表を書き出す。もう一度で即座に終了\n"
           "     stopped by Ctrl+C (SIGINT; 143: SIGTERM): the images begun are finished and tabulated; a second\n"
           "     request ends the program at once\n"
           "\n"
           "Windows:\n"
           "  引用したパスを \\ で終えないでください。\"D:\\scans\\\" の \\\" は引用符の文字になり、後の引数とつながります\n"
           "  （\"D:\\scans\" か \"D:\\scans\\\\\" と書く）。-o D: はドライブ D の現在のフォルダーです。\n"
           "  Do not end a quoted path with a backslash: in \"D:\\scans\\\" the \\\" is a quote character and joins the\n"
           "  arguments after it (write \"D:\\scans\" or \"D:\\scans\\\\\"). -o D: is the current folder of drive D.\n";
}

std::string cli_version_text() { return "square-counter-cli 1.0.0\n"; }

}  // namespace sc
