#pragma once
// Paths of any length for the system's own calls. Windows refuses paths of MAX_PATH (260) characters
// and more, folders from MAX_PATH - 12 on, unless they are given in their "\\?\" form (or the program
// is long-path aware, which also needs a setting of the machine). The "\\?\" form goes only to the
// Win32 calls and to libvips (which opens files with _wopen): MinGW's C runtime (msvcrt), under
// std::filesystem, takes a "?" in a path for a wildcard and refuses it.

#include <filesystem>
#include <string>
#include <string_view>

namespace sc {

// On Windows, a path whose absolute form reaches MAX_PATH - 12 characters as that absolute form with
// the "\\?\" prefix ("\\?\UNC\" for a network path), made normal first (separators, "." and ".."),
// since the prefix turns the system's own normalising off; shorter paths and paths that already carry
// a prefix as they are. Elsewhere the path itself.
std::filesystem::path long_path_form(const std::filesystem::path& path);

// long_path_form of a UTF-8 path, as UTF-8: for libraries that take file names as UTF-8 texts.
std::string long_path_text(std::string_view utf8_path);

}  // namespace sc
