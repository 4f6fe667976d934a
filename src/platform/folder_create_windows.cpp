// Creating folders on Windows, one level at a time from the root of the path made absolute. The C++
// library's create_directories (MinGW's) walks up from the folder until it finds one that exists; on
// a drive that is not there, a bare drive ("D:") or a network share that cannot be reached it never
// does, and gives up with "file name too long" after a thousand steps.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwctype>
#include <system_error>

#include "platform/folder_create.h"
#include "platform/system_failure.h"
#include "platform/windows_failure.h"
#include "text/failure_reasons.h"

namespace sc {

namespace {

enum class Kind { Missing, Folder, Other, Unknown };

Kind kind_of(const std::filesystem::path& path, DWORD& error) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Kind::Missing : Kind::Unknown;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder : Kind::Other;
}

// "D:" for a path on drive D, else empty (a network path, a "\\?\" path).
std::wstring drive_of(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':' && std::iswalpha(path[0])) return path.substr(0, 2);
    return {};
}

}  // namespace

Status create_folders(const std::filesystem::path& folder) {
    if (folder.empty()) return fail(std::string(failure_text(FailureCause::InvalidName)));
    // An unplugged stick or a letter never given: named as such, not as a folder that is missing.
    if (const std::wstring drive = drive_of(folder.native()); !drive.empty()) {
        if (GetDriveTypeW((drive + L"\\").c_str()) == DRIVE_NO_ROOT_DIR) {
            return fail(std::string(failure_text(FailureCause::DriveNotFound)));
        }
    }
    // GetFullPathNameW underneath: "D:" and "D:name" from drive D's current folder, "." and "..".
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(folder, error);
    if (error) return fail(system_failure_text(error));

    std::filesystem::path current = full.root_path();
    for (const std::filesystem::path& part : full.relative_path()) {
        if (part.empty()) continue;  // a trailing separator
        current /= part;
        DWORD code = 0;
        switch (kind_of(current, code)) {
            case Kind::Folder: continue;
            case Kind::Other: return fail(std::string(failure_text(FailureCause::NotAFolder)));
            case Kind::Unknown: return fail(windows_failure_text(code));
            case Kind::Missing: break;
        }
        if (CreateDirectoryW(current.c_str(), nullptr)) continue;
        code = GetLastError();
        // Made meanwhile by another program: as good as made here.
        if (code == ERROR_ALREADY_EXISTS && kind_of(current, code) == Kind::Folder) continue;
        return fail(windows_failure_text(code));
    }
    return {};
}

}  // namespace sc
