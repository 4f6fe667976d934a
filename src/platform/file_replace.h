#pragma once
// Replacing a file in one step, for every file the program writes (settings, annotated images,
// tables). Each platform has its own source file (file_replace_posix.cpp, file_replace_windows.cpp).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sc::files {

// Writes `bytes` to a new temporary file in the folder of `target`, flushes it to the disk and renames
// it over `target`, so that readers see either the old or the new file, never a part of one. A target
// that is a symbolic link is replaced through the link, and on POSIX systems the new file keeps the
// permissions of the file it replaces. Returns the failure's text, if any; the temporary file is then
// removed and the old file is untouched.
std::optional<std::string> replace_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace sc::files
