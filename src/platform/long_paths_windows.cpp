// Paths of any length on Windows: the "\\?\" form, which the Win32 calls take up to 32 767 characters.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/long_paths.h"
#include "platform/path_text.h"

namespace sc {

namespace {

// Folders are refused from here on (CreateDirectoryW leaves room for a file name of 8.3 characters).
constexpr std::size_t kShortestLongPath = MAX_PATH - 12;

bool has_prefix(const std::wstring& text) {
    return text.rfind(L"\\\\?\\", 0) == 0 || text.rfind(L"\\\\.\\", 0) == 0 || text.rfind(L"\\??\\", 0) == 0;
}

}  // namespace

std::filesystem::path long_path_form(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.empty() || has_prefix(text)) return path;
    // Making an absolute path normal never lengthens it; a relative one grows by the working folder.
    if (text.size() < kShortestLongPath && path.is_absolute()) return path;
    const DWORD needed = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(text.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    if (full.size() < kShortestLongPath) return path;
    if (full.rfind(L"\\\\", 0) == 0) return std::filesystem::path(L"\\\\?\\UNC\\" + full.substr(2));
    return std::filesystem::path(L"\\\\?\\" + full);
}

std::string long_path_text(std::string_view utf8_path) {
    return path_to_utf8(long_path_form(path_from_utf8(utf8_path)));
}

}  // namespace sc
