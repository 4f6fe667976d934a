// Whether a file may be written, on Windows.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <string>
#include <system_error>

#include "platform/file_access.h"
#include "platform/file_replace.h"
#include "platform/long_paths.h"

namespace sc {

namespace {

constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

// Windows has no cheap question for "may I create a file here": the folder's access list, the
// program-folder protection of User Account Control and the file system all have a say. Creating a
// probe file the way replace_file creates its temporary file asks all of them at once.
bool can_create_in(const std::filesystem::path& folder) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path probe = folder / (L".write-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                                      std::to_wstring(counter.fetch_add(1)));
        const HANDLE file = CreateFileW(long_path_form(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                        nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

}  // namespace

bool is_read_only_file(const std::filesystem::path& file) {
    const DWORD attributes = GetFileAttributesW(long_path_form(file).c_str());
    if (attributes == kNoAttributes) return false;
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool can_replace_file(const std::filesystem::path& target_path) {
    const std::filesystem::path target = replaced_file(target_path);
    const std::filesystem::path folder = folder_of(target);

    const DWORD folder_attributes = GetFileAttributesW(long_path_form(folder).c_str());
    if (folder_attributes == kNoAttributes || (folder_attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;

    const DWORD attributes = GetFileAttributesW(long_path_form(target).c_str());
    if (attributes == kNoAttributes) {
        const DWORD reason = GetLastError();
        if (reason != ERROR_FILE_NOT_FOUND && reason != ERROR_PATH_NOT_FOUND) return false;
    } else {
        constexpr DWORD kNotReplaceable = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY;
        if ((attributes & kNotReplaceable) != 0) return false;
        // Renaming over the file needs the right to delete it, which its access list may withhold.
        const HANDLE file = CreateFileW(long_path_form(target).c_str(), DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        CloseHandle(file);
    }
    return can_create_in(folder);
}

}  // namespace sc
