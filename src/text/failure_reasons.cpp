/*
 * Turns failures into short Japanese texts for the user. Two classifiers, one for a
 * std::error_code and one for a message in a library's own words, reduce a failure to a
 * FailureCause, or to an empty optional when they do not recognise it. The text functions take
 * such a cause, look its wording up in one table indexed by the enum's value, and use a general
 * phrase plus the source's own words when the cause is empty. The tables are constants, so no
 * state is kept between calls.
 */
#include "text/failure_reasons.h"

#include <array>

#include "text/text_rules.h"

namespace sc {

namespace {

// The text views a string literal, which lives as long as the program, so failure_text can hand
// the view out without a copy.
struct CauseText {
    FailureCause cause;
    std::string_view text;
};

// In the order of FailureCause.
constexpr std::array<CauseText, 25> kCauseTexts{{
    {FailureCause::NotFound, "ファイルまたはフォルダーが見つかりません"},
    {FailureCause::NoPermission, "アクセス権がありません"},
    {FailureCause::IsAFolder, "ファイルではなくフォルダーです"},
    {FailureCause::NotRegularFile, "通常のファイルではありません"},
    {FailureCause::EmptyFile, "空のファイルです"},
    {FailureCause::Damaged, "ファイルが壊れているか、途中で切れています"},
    {FailureCause::UnsupportedFormat, "対応していない形式か、画像ではないファイルです"},
    {FailureCause::RleBmp, "RLE 圧縮の BMP には対応していません"},
    {FailureCause::IcoImage, "ICO 形式の画像には対応していません"},
    {FailureCause::OtherPnm, "PBM・テキスト形式・PAM・PFM の PNM には対応していません"},
    {FailureCause::TooLarge, "画素数が上限を超えています"},
    {FailureCause::ImplausibleSize, "画素数がファイルの大きさに見合いません"},
    {FailureCause::OutOfMemory, "メモリが足りません"},
    {FailureCause::DiskFull, "ディスクの空き容量が足りません"},
    {FailureCause::ReadOnlyFile, "読み取り専用のファイルです"},
    {FailureCause::ReadOnlyFileSystem, "読み取り専用のファイルシステムです"},
    {FailureCause::NotAFolder, "フォルダーではありません"},
    {FailureCause::InUse, "ほかのプログラムが使用中です"},
    {FailureCause::NameTooLong, "パスが長すぎます"},
    {FailureCause::InvalidName, "ファイル名またはパスが正しくありません"},
    {FailureCause::ReservedName,
     "Windows の予約デバイス名 (CON・PRN・AUX・NUL・COM1〜COM9・LPT1〜LPT9、拡張子付きも) のため、ファイルとして開けません"},
    {FailureCause::DriveNotFound, "ドライブが見つかりません（接続されていないか、割り当てられていません）"},
    {FailureCause::Cancelled, "処理が中止されました"},
    {FailureCause::NoImageLibrary, "画像ライブラリを初期化できません"},
    {FailureCause::Unknown, "不明なエラー"},
}};

// Checks while compiling that row i holds the cause whose value is i, because failure_text uses
// the cause as the index. Swapping the first two rows would put value 1 at index 0, give false and
// stop the build.
constexpr bool in_enum_order() {
    for (std::size_t i = 0; i < kCauseTexts.size(); ++i) {
        if (static_cast<std::size_t>(kCauseTexts[i].cause) != i) return false;
    }
    return true;
}
static_assert(in_enum_order(), "kCauseTexts must list every cause once, in the order of FailureCause");
// Ties the last row to Unknown: its value is 24 and the table has 25 rows. failure_text relies on
// this when it falls back to the last row, so Unknown has to stay the last enumerator.
static_assert(kCauseTexts.size() == static_cast<std::size_t>(FailureCause::Unknown) + 1, "a cause without its text");

// Phrases of the image libraries (libvips and its loaders, stb_image) and of the C library, lower-cased,
// with the cause they tell of. The first phrase found wins: the system's own causes first (a loader
// passes on "No space left on device" inside its own words), then the picture's size, then an unknown
// format before damage ("unsupported" is the more telling word where both appear).
struct CausePhrase {
    FailureCause cause;
    // Has to be in lower case: it is compared with a lower-cased message, so a capital letter here
    // would never match.
    std::string_view phrase;
};

// A row's place decides, not the phrase's place in the message. Broad words such as "invalid"
// therefore stand late, and a new phrase belongs below the more telling ones it may appear with.
constexpr CausePhrase kLibraryPhrases[] = {
    {FailureCause::OutOfMemory, "out of memory"},
    {FailureCause::OutOfMemory, "insufficient memory"},
    {FailureCause::OutOfMemory, "not enough memory"},
    {FailureCause::OutOfMemory, "cannot allocate memory"},
    {FailureCause::OutOfMemory, "memory allocation failed"},
    {FailureCause::DiskFull, "no space left"},
    {FailureCause::DiskFull, "disk full"},
    {FailureCause::DiskFull, "disk quota"},
    {FailureCause::ReadOnlyFileSystem, "read-only file system"},
    {FailureCause::NoPermission, "permission denied"},
    {FailureCause::NoPermission, "access is denied"},
    {FailureCause::NoPermission, "operation not permitted"},
    {FailureCause::NotFound, "no such file"},
    {FailureCause::NotFound, "cannot find the file"},
    {FailureCause::NotFound, "cannot find the path"},
    {FailureCause::IsAFolder, "is a directory"},
    {FailureCause::TooLarge, "too large"},
    {FailureCause::TooLarge, "too big"},
    {FailureCause::TooLarge, "maximum supported image dimension"},
    {FailureCause::TooLarge, "exceeds limit"},
    {FailureCause::UnsupportedFormat, "not a known file format"},
    {FailureCause::UnsupportedFormat, "not in a known format"},
    {FailureCause::UnsupportedFormat, "unsupported"},
    {FailureCause::UnsupportedFormat, "not supported"},
    {FailureCause::UnsupportedFormat, "unknown format"},
    {FailureCause::UnsupportedFormat, "unknown file format"},
    {FailureCause::Damaged, "premature end"},
    {FailureCause::Damaged, "truncated"},
    {FailureCause::Damaged, "unexpected end"},
    {FailureCause::Damaged, "end of file"},
    {FailureCause::Damaged, "end of data"},
    {FailureCause::Damaged, "end of stream"},
    {FailureCause::Damaged, "corrupt"},
    {FailureCause::Damaged, "damaged"},
    {FailureCause::Damaged, "crc error"},
    {FailureCause::Damaged, "checksum"},
    {FailureCause::Damaged, "bad huffman"},
    {FailureCause::Damaged, "invalid"},
    {FailureCause::Damaged, "read error"},
    {FailureCause::Damaged, "not enough data"},
    {FailureCause::Damaged, "incorrect header"},
    {FailureCause::Damaged, "error reading"},
    {FailureCause::Damaged, "out of data"},
    {FailureCause::Damaged, "data error"},
};

}  // namespace

std::string_view failure_text(FailureCause cause) {
    const auto index = static_cast<std::size_t>(cause);
    // A value past the table, such as 25, gets the text of Unknown instead of reading beyond the
    // end.
    return index < kCauseTexts.size() ? kCauseTexts[index].text : kCauseTexts.back().text;
}

// Only formats the numbers; the comparison with the limit is the caller's. Width 20000, height
// 10000 and limit 100000000 add "(20000 × 10000 画素、上限 100000000 画素)" to the cause's text.
std::string too_large_text(std::uint64_t width, std::uint64_t height, std::uint64_t limit) {
    std::string text = std::string(failure_text(FailureCause::TooLarge)) + " (" + std::to_string(width) + " × " +
                       std::to_string(height) + " 画素";
    // A limit of 0 means there is no figure to quote, so the bracket then holds the picture's size
    // alone.
    if (limit != 0) text += "、上限 " + std::to_string(limit) + " 画素";
    return text + ")";
}

std::string implausible_size_text(std::uint64_t width, std::uint64_t height, std::uint64_t file_bytes,
                                  std::uint64_t least_bytes) {
    return std::string(failure_text(FailureCause::ImplausibleSize)) + " (" + std::to_string(width) + " × " +
           std::to_string(height) + " 画素、ファイル " + std::to_string(file_bytes) + " バイト、最小 " +
           std::to_string(least_bytes) + " バイト)";
}

// Empty both for "no error" and for an error without a matching cause, so a caller cannot tell
// success from failure by this result.
std::optional<FailureCause> cause_of_error(const std::error_code& error) {
    if (!error) return std::nullopt;
    // Maps the platform's own code to the portable one, so that one switch serves every system:
    // Windows error 5 (access denied) becomes permission_denied here.
    const std::error_condition condition = error.default_error_condition();
    // A code without a portable counterpart keeps its own category. Its number must not reach the
    // switch, where it could equal an unrelated errc value.
    if (condition.category() != std::generic_category()) return std::nullopt;
    switch (static_cast<std::errc>(condition.value())) {
        case std::errc::no_such_file_or_directory:
        case std::errc::no_such_device:
        case std::errc::no_such_device_or_address: return FailureCause::NotFound;
        case std::errc::permission_denied:
        case std::errc::operation_not_permitted: return FailureCause::NoPermission;
        case std::errc::is_a_directory: return FailureCause::IsAFolder;
        case std::errc::not_a_directory: return FailureCause::NotAFolder;
        case std::errc::not_enough_memory: return FailureCause::OutOfMemory;
        case std::errc::no_space_on_device: return FailureCause::DiskFull;
        case std::errc::read_only_file_system: return FailureCause::ReadOnlyFileSystem;
        case std::errc::device_or_resource_busy:
        case std::errc::text_file_busy: return FailureCause::InUse;
        case std::errc::filename_too_long: return FailureCause::NameTooLong;
        case std::errc::operation_canceled: return FailureCause::Cancelled;
        default: return std::nullopt;
    }
}

std::optional<FailureCause> cause_of_library_text(std::string_view text) {
    const std::string lower = ascii_lower(text);
    for (const CausePhrase& entry : kLibraryPhrases) {
        // "Premature end of file: unsupported marker" gives UnsupportedFormat, although "premature
        // end" comes first in the message, because the row for "unsupported" stands higher in the
        // table.
        if (lower.find(entry.phrase) != std::string::npos) return entry.cause;
    }
    return std::nullopt;
}

namespace {

std::string general_text(std::optional<FailureCause> cause, std::string_view general, std::string_view own_text) {
    // A known cause replaces both the general phrase and own_text. Passing Unknown would thus lose
    // the source's words, while an empty cause keeps them.
    if (cause) return std::string(failure_text(*cause));
    // Without own words the phrase stands alone, which avoids an empty pair of brackets.
    if (own_text.empty()) return std::string(general);
    return std::string(general) + " (" + std::string(own_text) + ")";
}

}  // namespace

std::string system_failure_text(std::optional<FailureCause> cause, std::string_view own_text) {
    return general_text(cause, "システムエラー", own_text);
}

// Differs from system_failure_text only in the general phrase. With no cause and the own text "bad
// tile" the result is "画像をデコードできません (bad tile)".
std::string decode_failure_text(std::optional<FailureCause> cause, std::string_view own_text) {
    return general_text(cause, "画像をデコードできません", own_text);
}

}  // namespace sc
