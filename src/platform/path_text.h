#pragma once
// Paths and UTF-8 texts: the program keeps every path the user typed or a walk found as UTF-8
// and turns it into a path only where it touches the file system.

#include <filesystem>
#include <string>
#include <string_view>

namespace sc {

// A path as UTF-8 text.
std::string path_to_utf8(const std::filesystem::path& path);

// A UTF-8 text as a path (UTF-16 underneath on Windows, so non-ASCII names survive).
std::filesystem::path path_from_utf8(std::string_view text);

// `path` as a key under which two paths are equal when the platform's file systems take them for one
// file as far as their spelling tells: the same text, or (kCaseInsensitiveNames) the same but for
// the case of letters (fold_name_case).
std::string path_key(const std::filesystem::path& path);

// Joins a folder and a name with the platform's separator, adding none when the folder already ends
// with one or is a bare drive such as "D:". An empty folder gives the name alone.
std::string join_path(const std::string& folder, const std::string& name);

}  // namespace sc
