#pragma once
// What text files and paths look like on the system the program is built for: the line end of its
// text files and the characters that separate the parts of a path. The rest of the program asks here
// instead of testing the platform itself.

#include <string_view>

namespace sc {

#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr char kPathSeparator = '\\';
inline constexpr std::string_view kPathSeparators = "\\/";
inline constexpr bool kDriveLetters = true;  // "D:" names a drive
#else
inline constexpr std::string_view kLineEnd = "\n";
inline constexpr char kPathSeparator = '/';
inline constexpr std::string_view kPathSeparators = "/";
inline constexpr bool kDriveLetters = false;
#endif

// Whether a backslash just before a double quote makes the quote a character of the argument, as
// Windows programs split their command line (the C runtime, CommandLineToArgvW): `"D:\scans\" -o out`
// arrives as the one argument `D:\scans" -o out`. POSIX shells split the line themselves.
#ifdef _WIN32
inline constexpr bool kBackslashQuotesQuote = true;
#else
inline constexpr bool kBackslashQuotesQuote = false;
#endif

// Whether the file systems the program usually meets take names that differ only in case for one
// file: Windows' and macOS's do (by default), the others' do not.
#if defined(_WIN32) || defined(__APPLE__)
inline constexpr bool kCaseInsensitiveNames = true;
#else
inline constexpr bool kCaseInsensitiveNames = false;
#endif

// The line end of the platform's text files: the settings file and the tables.
constexpr std::string_view platform_line_end() { return kLineEnd; }

constexpr bool is_path_separator(char c) { return kPathSeparators.find(c) != std::string_view::npos; }

// True for a bare drive such as "D:" (never on systems without drive letters).
constexpr bool is_bare_drive(std::string_view path) { return kDriveLetters && path.size() == 2 && path[1] == ':'; }

}  // namespace sc
