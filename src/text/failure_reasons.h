#pragma once
// Why something could not be read or written, in the user's words: one text per cause, whatever part
// of the program met it (an image that cannot be read, a copy or the table that cannot be written,
// the output folder, the settings file). The system's error codes and the image libraries' own texts
// are sorted into these causes, so that a user reads the same words for the same trouble and never
// the libraries' English. Only a failure that fits no cause keeps its own text, in parentheses after
// a general one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace sc {

enum class FailureCause : std::uint8_t {
    NotFound,
    NoPermission,
    IsAFolder,
    NotRegularFile,
    EmptyFile,
    Damaged,
    UnsupportedFormat,
    RleBmp,
    IcoImage,
    OtherPnm,
    TooLarge,
    ImplausibleSize,
    OutOfMemory,
    DiskFull,
    ReadOnlyFile,
    ReadOnlyFileSystem,
    NotAFolder,
    InUse,
    NameTooLong,
    InvalidName,
    ReservedName,
    DriveNotFound,
    Cancelled,
    NoImageLibrary,
    Unknown,  // the last
};

// The cause's text, such as "アクセス権がありません".
std::string_view failure_text(FailureCause cause);

// A picture refused for its size: the cause's text with the picture's size and, when not 0, the limit
// in pixels.
std::string too_large_text(std::uint64_t width, std::uint64_t height, std::uint64_t limit = 0);

// A picture refused because its file is too small to hold the size its header claims: the cause's
// text with the claimed size, the file's bytes and the fewest bytes such a picture takes.
std::string implausible_size_text(std::uint64_t width, std::uint64_t height, std::uint64_t file_bytes,
                                  std::uint64_t least_bytes);

// The cause of a failure of the system, by the portable (generic) condition of its code; none when no
// cause fits. Codes of a platform's own that have no portable condition are for platform/system_failure.h.
std::optional<FailureCause> cause_of_error(const std::error_code& error);

// The cause that an image library's failure text tells of ("Premature end of JPEG file": Damaged;
// "... is not a known file format": UnsupportedFormat); none when it tells of none.
std::optional<FailureCause> cause_of_library_text(std::string_view text);

// The text of a cause when there is one, else a general text with the failure's own text in
// parentheses: "システムエラー (Input/output error)", "画像をデコードできません (...)".
std::string system_failure_text(std::optional<FailureCause> cause, std::string_view own_text);
std::string decode_failure_text(std::optional<FailureCause> cause, std::string_view own_text);

// An image library's failure while decoding, sorted by its text.
inline std::string decode_failure_text(std::string_view library_text) {
    return decode_failure_text(cause_of_library_text(library_text), library_text);
}

}  // namespace sc
