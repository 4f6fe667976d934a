#pragma once
// The texts the engine libraries put in front of the user: the warnings about a run request, why a
// colour code could not be read, what a file could not be written as, the lines of a run's log, and
// the command line's refusals. Kept in one table so that the window and the command-line program say
// the same thing in the same words. Why a file could not be read or written (the system's and the
// image libraries' reasons) is worded by failure_reasons.h, whose texts these take up. The window's
// own labels and dialogs stay with the window, the command line's help page with the command line,
// and the table headers with the tables.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/failure_reasons.h"

namespace sc::messages {

// ---- A run request: the warning's title and text (the command line prints the text alone).

inline constexpr char kInputErrorTitle[] = "入力エラー";
inline constexpr char kSettingsErrorTitle[] = "設定エラー";
inline constexpr char kColourCodeErrorTitle[] = "HEX指定エラー";

inline constexpr char kNoOutputFolder[] = "出力フォルダーを指定してください。";
inline constexpr char kNoTargets[] = "対象の画像ファイルまたは入力フォルダを指定してください。";
inline constexpr char kBadNumber[] = "設定項目には有効な数値を入力してください。";

// Introduces the colour code's own failure text on the next line.
inline std::string bad_colour_code(std::string_view reason) {
    return "カラーコードの形式が不正です（例: #d1d8dc）:\n" + std::string(reason);
}

// `reason` as failure_reasons.h words it.
inline std::string cannot_create_output_folder(std::string_view folder, std::string_view reason) {
    return "出力フォルダーを作成できません: " + std::string(folder) + ": " + std::string(reason);
}

// ---- Colour codes.

inline constexpr char kNotSixDigits[] = "6桁のカラーコードを指定してください。";

inline std::string unreadable_hex_pair(std::string_view pair) {
    return "16進数として読めない部分があります: '" + std::string(pair) + "'";
}

// ---- Encoding images and writing files.

inline constexpr char kNoExtension[] = "拡張子がありません";
inline constexpr char kEmptyImage[] = "保存する画像が空です";

inline std::string unsupported_extension(std::string_view ext) { return "未対応の拡張子です: " + std::string(ext); }
inline std::string not_encodable(std::string_view ext, std::string_view reason) {
    return "画像を変換できません (" + std::string(ext) + "): " + std::string(reason);
}
inline constexpr char kCopyGivenUp[] = "画像の読み込みに失敗したため保存を中止しました";
inline std::string cannot_save_image(std::string_view reason) { return "画像を保存できません: " + std::string(reason); }

// `failure` names the file and the system's reason.
inline std::string cannot_write_file(std::string_view failure) {
    return "ファイルを書き込めません (" + std::string(failure) + ")";
}
inline std::string cannot_write_file(std::string_view path, std::string_view reason) {
    return "ファイルを書き込めません (" + std::string(path) + "): " + std::string(reason);
}
inline std::string no_file_name(std::string_view path) { return "ファイル名がありません: " + std::string(path); }

// ---- The settings file.

// A field that does not read as its setting's kind, named by its label (`name`) with the text typed:
// the reason a save fails.
inline std::string field_not_an_integer(std::string_view name, std::string_view text) {
    return std::string(name) + "は整数で入力してください（" + std::string(text) + "）";
}
inline std::string field_not_a_number(std::string_view name, std::string_view text) {
    return std::string(name) + "は数値で入力してください（" + std::string(text) + "）";
}
inline std::string field_not_a_colour_code(std::string_view name, std::string_view text, std::string_view reason) {
    return std::string(name) + " の形式が不正です（" + std::string(text) + "）: " + std::string(reason);
}
// A number outside the values its setting takes: "0 から 255 の範囲".
inline std::string range_text(std::string_view minimum, std::string_view maximum) {
    return std::string(minimum) + " から " + std::string(maximum) + " の範囲";
}
inline std::string field_out_of_range(std::string_view name, std::string_view text, std::string_view range) {
    return std::string(name) + "は " + std::string(range) + "で入力してください（" + std::string(text) + "）";
}
// The same, shortly, for a status line that stands beside the field.
inline std::string field_note_out_of_range(std::string_view name, std::string_view range) {
    return std::string(name) + "が " + std::string(range) + "にありません";
}
inline std::string field_note_not_an_integer(std::string_view name) {
    return std::string(name) + "が整数として読めません";
}
inline std::string field_note_not_a_number(std::string_view name) {
    return std::string(name) + "が数値として読めません";
}
inline std::string field_note_not_a_colour_code(std::string_view name, std::string_view reason) {
    return std::string(name) + " が読めません: " + std::string(reason);
}
inline std::string settings_out_of_memory(std::string_view path) {
    return std::string(path) + ": " + std::string(failure_text(FailureCause::OutOfMemory));
}
// A rename would replace a read-only file without asking; every file replacement refuses instead,
// with this reason after the file's path.
inline std::string settings_file_read_only(std::string_view path) {
    return std::string(path) + ": " + std::string(failure_text(FailureCause::ReadOnlyFile));
}
// Why a settings file could not be used, beside the system's reasons (failure_reasons.h).
inline constexpr char kSettingsNotUtf8[] = "UTF-8 のテキストではありません";
inline constexpr char kSettingsNotAnObject[] = "JSON のオブジェクト（{ から } まで）ではありません";
inline constexpr char kSettingsNumberTooLarge[] = "扱えない大きさの数値があります";
// `line`: the line where the JSON reader gave up, from 1.
inline std::string settings_not_json(std::size_t line) {
    return "JSON として読めません（" + std::to_string(line) + " 行目）";
}
// `limit` in bytes: "上限 1 MB" when a whole number of megabytes.
inline std::string settings_too_large(std::uint64_t limit) {
    constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
    const std::string shown = limit % kMegabyte == 0 ? std::to_string(limit / kMegabyte) + " MB"
                                                     : std::to_string(limit) + " バイト";
    return "ファイルが大きすぎます（上限 " + shown + "）";
}
inline std::string settings_too_deep(std::size_t limit) {
    return "入れ子が深すぎます（上限 " + std::to_string(limit) + " 段）";
}
// Printed when a settings file that could not be read or parsed at start-up is kept before the first
// save replaces it; `reason` says why it could not be read.
inline std::string settings_moved_aside(std::string_view backup_name, std::string_view backup_path,
                                        std::string_view reason) {
    return "設定ファイルを読めなかったため（" + std::string(reason) + "） " + std::string(backup_name) +
           " に退避しました: " + std::string(backup_path);
}
// Every backup name up to the last one tried is taken.
inline constexpr char kNoBackupNameLeft[] = "退避先の名前がすべて使われています";
// `failure` names the file and the system's reason.
inline std::string cannot_move_settings_aside(std::string_view failure) {
    return "読めなかった設定ファイルを退避できません (" + std::string(failure) + ")";
}

// ---- A run's log. `image` is the image's place in the run and its name: "[3/6] a.png".

inline std::string run_started(std::size_t target_count) {
    return "[処理開始] 対象画像: " + std::to_string(target_count) + " 件";
}
inline std::string run_output_folder(std::string_view folder) { return "[出力フォルダー] " + std::string(folder); }
// The colours as format_rgb writes them.
inline std::string run_colours(std::string_view gray, std::string_view red, std::string_view pink) {
    return "[検出色RGB] 灰:" + std::string(gray) + ", 赤:" + std::string(red) + ", 桃:" + std::string(pink);
}
// Logged after the header lines, one per folder of the input tree that could not be listed: its
// images are not among the run's targets.
inline std::string folder_unlisted(std::string_view folder, std::string_view reason) {
    return "[フォルダー読み込み失敗] " + std::string(folder) + " (" + std::string(reason) + ")";
}
inline std::string image_unreadable(std::string_view image) { return std::string(image) + ": 読み込み失敗"; }
// A line of its own, after the unreadable image's line: why it could not be read.
inline std::string image_unreadable_reason(std::string_view reason) { return "  -> " + std::string(reason); }
inline std::string image_counts(std::string_view image, std::int64_t gray, std::int64_t red, std::int64_t pink,
                                std::int64_t total) {
    return std::string(image) + ": 灰=" + std::to_string(gray) + ", 赤=" + std::to_string(red) +
           ", 桃=" + std::to_string(pink) + " (合計=" + std::to_string(total) + ")";
}
// Follows the counts when annotated images are written.
inline std::string image_saved_as(std::string_view output_name) { return " -> " + std::string(output_name) + " 保存"; }
// Follows the counts when the annotated image could not be written.
inline std::string image_save_failed_as(std::string_view output_name) {
    return " -> " + std::string(output_name) + " 保存失敗";
}
// A line of its own, after the image's counts.
inline std::string image_not_saved(std::string_view name, std::string_view reason) {
    return "  -> 画像保存失敗 (" + std::string(name) + "): " + std::string(reason);
}
inline std::string table_saved(std::string_view csv_path) {
    return "\n[完了] 解析結果CSVを保存しました: " + std::string(csv_path);
}
inline std::string table_not_saved(std::string_view reason) { return "\n[CSV保存エラー] " + std::string(reason); }
// Logged when a run starts after removing the temporary files that writers which no longer run (a
// killed program, a power cut) left in the output folder.
inline std::string stale_temporary_files_removed(std::size_t count) {
    return "古い一時ファイルを " + std::to_string(count) + " 件削除しました。";
}
// Logged before the closing line of a run that was stopped.
inline std::string run_stopped(std::size_t processed, std::size_t total) {
    return "\n[中止] " + std::to_string(processed) + "/" + std::to_string(total) + " 件で中止しました";
}
// The closing line when no image could be read (and so no table was written).
inline constexpr char kNoResults[] = "\n[結果なし] 読み込める画像がありませんでした";

// ---- The command line's refusals (printed on standard error; the program ends with status 2).

inline std::string option_needs_value(std::string_view option) {
    return "オプション " + std::string(option) + " には値が必要です。 (option " + std::string(option) +
           " needs a value)";
}
inline std::string unknown_option(std::string_view option) {
    return "不明なオプションです: " + std::string(option) + " (unknown option; see --help)";
}
// INPUT gave no image: the window's warning, then what was looked for and why (`why` ends without a
// full stop; `hint`, when not empty, is a line of its own after it).
inline std::string no_targets_for_input(std::string_view input, std::string_view why, std::string_view hint = {}) {
    std::string text = std::string(kNoTargets) + "\n  INPUT: " + std::string(input) + " (" + std::string(why) + ")";
    if (!hint.empty()) text += "\n" + std::string(hint);
    return text;
}
inline constexpr char kNoInputGiven[] = "INPUT が指定されていません (no INPUT given)";
inline std::string no_images_in_folder(std::string_view extensions) {
    return "フォルダーに対象の画像 (" + std::string(extensions) + ") がありません";
}
// A double quote in an argument on Windows, where no file name holds one: a quoted path ended in a
// backslash, which made its closing quote a character and joined the arguments after it.
inline std::string quote_joined_arguments(std::string_view argument) {
    return "  引数「" + std::string(argument) +
           "」: \\ で終わる引用の \\\" は引用符の文字になり、後の引数とつながります。末尾の \\ を省くか \\\\ "
           "と書いてください。 (a quoted path ended in a backslash: \\\" is a literal quote there and joined the "
           "arguments after it; leave the last backslash out or double it)";
}
inline std::string second_input(std::string_view input) {
    return "入力は 1 つだけ指定してください: " + std::string(input) + " (only one INPUT may be given)";
}
inline std::string settings_file_not_found(std::string_view path) {
    return "設定ファイルが見つかりません: " + std::string(path) + " (settings file not found)";
}
// --config names a file that is there but cannot be used; `reason` as read_settings_file words it.
inline std::string settings_file_unusable(std::string_view path, std::string_view reason) {
    return "設定ファイルを使えません: " + std::string(path) + ": " + std::string(reason) +
           " (settings file cannot be used)";
}
inline constexpr char kBadJobs[] =
    "--jobs には 1 から 1024 の整数を指定してください。 (--jobs takes a whole number from 1 to 1024)";
inline constexpr char kBadMaxMemory[] =
    "--max-memory には 1 以上の整数 (MB) を指定してください。 (--max-memory takes a whole number of megabytes, 1 "
    "or more)";
inline constexpr char kNoDetailsFile[] = "--details にはファイル名を指定してください。 (--details needs a file name)";
inline constexpr char kNoSaveConfigFile[] =
    "--save-config にはファイル名を指定してください。 (--save-config needs a file name)";
// --learn: the examples file or learning from it failed; `reason` names the file or the entry.
inline std::string cannot_learn(std::string_view reason) {
    return "見本から設定を学習できません: " + std::string(reason);
}
// --save-config: the file could not be written (the program ends with status 1, before any run).
inline std::string settings_not_saved(std::string_view reason) {
    return "設定ファイルを書き出せません: " + std::string(reason);
}
// After the run, when the --details table could not be written (the program ends with status 1).
inline std::string details_not_saved(std::string_view reason) {
    return "詳細CSVの書き出しに失敗しました: " + std::string(reason);
}

}  // namespace sc::messages
