#pragma once
// The texts the engine libraries put in front of the user: the warnings about a run request, why a
// colour code, an image or a file could not be read or written, the lines of a run's log, and the
// command line's refusals. Kept in one table so that the window and the command-line program say the
// same thing in the same words. The window's own labels and dialogs stay with the window, the
// command line's help page with the command line, and the table headers with the tables.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

inline std::string cannot_create_output_folder(std::string_view folder, std::string_view reason) {
    return "出力フォルダーを作成できません: " + std::string(folder) + ": " + std::string(reason);
}
// The reason when the output folder's name is taken by something else.
inline constexpr char kNotAFolder[] = "フォルダーではありません";

// ---- Colour codes.

inline constexpr char kNotSixDigits[] = "6桁のカラーコードを指定してください。";

inline std::string unreadable_hex_pair(std::string_view pair) {
    return "16進数として読めない部分があります: '" + std::string(pair) + "'";
}

// ---- Reading and decoding images.

inline constexpr char kUnknownError[] = "不明なエラー";
inline constexpr char kOutOfMemory[] = "メモリが足りません";
inline constexpr char kNoImageLibrary[] = "画像ライブラリを初期化できません";
inline constexpr char kEmptyFile[] = "空のファイルです";
inline constexpr char kZeroSizedImage[] = "画像の大きさが0です";
inline constexpr char kNotConvertibleToRgb[] = "RGBに変換できません";
inline constexpr char kNotDecodable[] = "デコードできません";

inline std::string file_not_found(std::string_view path) { return "ファイルが見つかりません: " + std::string(path); }
inline std::string is_a_folder(std::string_view path) { return "フォルダーです: " + std::string(path); }
inline std::string not_a_regular_file(std::string_view path) {
    return "通常のファイルではありません: " + std::string(path);
}
// `reason` empty: the system gave none.
inline std::string cannot_open_file(std::string_view path, std::string_view reason) {
    std::string text = "ファイルを開けません: " + std::string(path);
    if (!reason.empty()) text += ": " + std::string(reason);
    return text;
}
inline std::string cannot_read_file(std::string_view path) { return "ファイルを読めません: " + std::string(path); }
inline std::string too_many_pixels(std::uint64_t width, std::uint64_t height) {
    return "画素数が上限を超えています (" + std::to_string(width) + " × " + std::to_string(height) + ")";
}
inline std::string not_decodable(std::string_view reason) {
    return std::string(kNotDecodable) + ": " + std::string(reason);
}
// Reasons a BMP file is refused (they go into not_decodable).
inline constexpr char kBmpDamagedHeader[] = "BMPのヘッダーが壊れています";
inline constexpr char kBmpTruncated[] = "BMPの画素データが途中で切れています";
inline constexpr char kBmpColourOutsidePalette[] = "BMPにパレットにない色番号があります";
inline std::string bmp_unsupported(std::string_view kind) { return "未対応のBMP形式です (" + std::string(kind) + ")"; }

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
// The same, shortly, for a status line that stands beside the field.
inline std::string field_note_not_an_integer(std::string_view name) {
    return std::string(name) + "が整数として読めません";
}
inline std::string field_note_not_a_number(std::string_view name) {
    return std::string(name) + "が数値として読めません";
}
inline std::string field_note_not_a_colour_code(std::string_view name, std::string_view reason) {
    return std::string(name) + " が読めません: " + std::string(reason);
}
inline std::string settings_out_of_memory(std::string_view path) { return std::string(path) + ": out of memory"; }
// A rename would replace a read-only file without asking; every file replacement refuses instead,
// with this reason after the file's path.
inline constexpr char kReadOnlyFile[] = "読み取り専用のファイルです";
inline std::string settings_file_read_only(std::string_view path) { return std::string(path) + ": " + kReadOnlyFile; }
// Printed when a settings file that could not be read or parsed at start-up is kept before the first
// save replaces it.
inline std::string settings_moved_aside(std::string_view backup_name, std::string_view backup_path) {
    return "設定ファイルを読めなかったため " + std::string(backup_name) +
           " に退避しました: " + std::string(backup_path);
}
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
inline std::string image_unreadable(std::string_view image) { return std::string(image) + ": 読み込み失敗"; }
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
inline std::string second_input(std::string_view input) {
    return "入力は 1 つだけ指定してください: " + std::string(input) + " (only one INPUT may be given)";
}
inline std::string settings_file_not_found(std::string_view path) {
    return "設定ファイルが見つかりません: " + std::string(path) + " (settings file not found)";
}
inline constexpr char kBadJobs[] =
    "--jobs には 1 から 1024 の整数を指定してください。 (--jobs takes a whole number from 1 to 1024)";
inline constexpr char kBadMaxMemory[] =
    "--max-memory には 1 以上の整数 (MB) を指定してください。 (--max-memory takes a whole number of megabytes, 1 "
    "or more)";
inline constexpr char kNoDetailsFile[] = "--details にはファイル名を指定してください。 (--details needs a file name)";
// After the run, when the --details table could not be written (the program ends with status 1).
inline std::string details_not_saved(std::string_view reason) {
    return "詳細CSVの書き出しに失敗しました: " + std::string(reason);
}

}  // namespace sc::messages
