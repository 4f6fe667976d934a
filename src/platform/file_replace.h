#pragma once
// Replacing a file in one step, for every file the program writes (settings, annotated images,
// tables). Each platform has its own source file (file_replace_posix.cpp, file_replace_windows.cpp).

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace sc {

// Writes `bytes` to a new temporary file in the folder of `target`, flushes it to the disk and renames
// it over `target`, so that readers see either the old or the new file, never a part of one. A target
// that is a symbolic link is replaced through the link, and on POSIX systems the new file keeps the
// permissions of the file it replaces. On failure the temporary file is removed, the old file is
// untouched, and the failure's text is the target's path and the system's reason ("<path>: <reason>").
Status replace_file(const std::filesystem::path& target, std::string_view bytes);

// The file that replace_file writes for `target`: the file a symbolic link points to, so that a save
// through a link updates the linked file instead of replacing the link.
std::filesystem::path replaced_file(const std::filesystem::path& target);

// The folder that holds `file` ("." for a bare name): where the temporary file is made.
std::filesystem::path folder_of(const std::filesystem::path& file);

// The same for a path kept as UTF-8 text (the output files of a run), with the failure worded for the
// log: "ファイルを書き込めません (<path>: <reason>)", or "ファイル名がありません: <path>" when the path
// ends in no file name ("out/", "."). Never throws.
Status replace_file_utf8(const std::string& path, std::string_view bytes);

}  // namespace sc
