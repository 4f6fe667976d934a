// Folder listings on Windows through FindFirstFileExW, which tells each entry's attributes and, for a
// reparse point, its tag: MinGW's std::filesystem sees neither symbolic links nor junctions, and
// cannot list a folder whose path passes MAX_PATH (its _wopendir works in MAX_PATH buffers).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <system_error>

#include "platform/folder_listing.h"
#include "platform/long_paths.h"
#include "platform/path_text.h"
#include "platform/system_failure.h"
#include "platform/windows_failure.h"

namespace sc {

namespace {

// A folder entry that stands for another name: a symbolic link, a junction (mount point) and the other
// tags that Windows marks as name surrogates. Other reparse points (files kept in the cloud,
// deduplicated or compressed ones) are real folders. Wine shows its Unix links as reparse points
// without telling their tag (0, which Windows never uses).
bool is_link(const WIN32_FIND_DATAW& data) {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    const DWORD tag = data.dwReserved0;
    return tag == 0 || IsReparseTagNameSurrogate(tag);
}

}  // namespace

Result<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) {
    std::wstring pattern = long_path_form(folder).native();
    // "D:" is the drive's current folder, listed by "D:*".
    const bool bare_drive = pattern.size() == 2 && pattern[1] == L':';
    if (!pattern.empty() && !bare_drive && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Nothing matched: a drive's root folder, which has no "." and "..", holding nothing.
        if (error == ERROR_FILE_NOT_FOUND) return std::vector<FolderEntry>{};
        return fail(windows_failure_text(error));
    }
    std::vector<FolderEntry> entries;
    DWORD error = 0;
    try {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            FolderEntry entry{path_to_utf8(std::filesystem::path(name)), FolderEntry::Kind::File};
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                entry.kind = is_link(data) ? FolderEntry::Kind::LinkToFolder : FolderEntry::Kind::Folder;
            }
            entries.push_back(std::move(entry));
        } while (FindNextFileW(find, &data));
        error = GetLastError();
    } catch (...) {
        FindClose(find);
        throw;
    }
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) return fail(windows_failure_text(error));
    return entries;
}

}  // namespace sc
