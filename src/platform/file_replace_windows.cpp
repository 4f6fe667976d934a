// One-step file replacement on Windows: the new file is written beside the target, then takes the
// target's place with ReplaceFileW, which keeps the old file's attributes, access rights and
// creation time, or with MoveFileExW where there is no old file yet.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/devices.h"
#include "platform/file_replace.h"
#include "platform/long_paths.h"
#include "platform/path_text.h"
#include "platform/pending_files.h"
#include "platform/system_failure.h"
#include "platform/temporary_files.h"
#include "platform/windows_failure.h"
#include "text/failure_reasons.h"

namespace sc {

namespace {

// A name that Windows takes for a device (CON, COM1.csv, ...) cannot be a file: the rename would fail
// with a reason that does not say why, or the bytes would go to the device.
Status refuse_device_name(const std::filesystem::path& target) {
    if (!names_device(target)) return {};
    return fail(path_to_utf8(target) + ": " + std::string(sc::failure_text(FailureCause::ReservedName)));
}

// A path that GetFinalPathNameByHandleW gave, without its "\\?\" prefix where the ordinary form means
// the same ("\\?\C:\a" is "C:\a", "\\?\UNC\server\share" is "\\server\share").
std::wstring without_long_path_prefix(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() >= 6 && path[5] == L':') return path.substr(4);
    return path;
}

// Puts the new file in the target's place. An existing file is replaced by ReplaceFileW, so that what
// Windows keeps with a file (attributes, access list, creation time) stays; a missing one is created
// by the rename.
DWORD put_in_place(const std::filesystem::path& temp, const std::filesystem::path& target) {
    const DWORD attributes = GetFileAttributesW(long_path_form(target).c_str());
    // A link in the place (the target of replace_file's LinkAtTarget::Replace) is renamed over itself:
    // ReplaceFileW would carry the link's attributes over to a plain file.
    const bool plain_file = attributes != INVALID_FILE_ATTRIBUTES &&
                            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (plain_file) {
        // ReplaceFileW carries these over itself; wine's does not, so the new file gets them first.
        constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if ((attributes & kKept) != 0) SetFileAttributesW(long_path_form(temp).c_str(), attributes & kKept);
        if (ReplaceFileW(long_path_form(target).c_str(), long_path_form(temp).c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            return 0;
        }
        return GetLastError();
    }
    if (!MoveFileExW(long_path_form(temp).c_str(), long_path_form(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return GetLastError();
    }
    return 0;
}

bool is_link(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(long_path_form(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A link in the target's place is replaced itself, whatever it points to; a read-only file is not.
Status refuse_read_only_unless_link(const std::filesystem::path& target) {
    if (is_link(target)) return {};
    return refuse_read_only(target);
}

}  // namespace

std::filesystem::path replaced_file(const std::filesystem::path& target) {
    // std::filesystem does not see symbolic links here (the C++ library of MinGW takes every file for
    // a plain one), so the system is asked: the final path of the file that opening the link reaches.
    const DWORD attributes = GetFileAttributesW(long_path_form(target).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return target;
    const HANDLE file = CreateFileW(long_path_form(target).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A link to nothing: the link itself is replaced by the file.
    if (file == INVALID_HANDLE_VALUE) return target;
    std::wstring final_path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= final_path.size()) {
        final_path.resize(length);
        length = GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(file);
    if (length == 0 || length >= final_path.size()) return target;
    final_path.resize(length);
    return std::filesystem::path(without_long_path_prefix(final_path));
}

Status put_file_in_place(const std::filesystem::path& temp, const std::filesystem::path& target) {
    if (Status file_name = refuse_device_name(target); !file_name) return file_name;
    if (Status writable = refuse_read_only_unless_link(target); !writable) return writable;
    const HANDLE file = CreateFileW(long_path_form(temp).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(windows_failure_text(target, GetLastError()));
    DWORD failure = FlushFileBuffers(file) ? 0 : GetLastError();
    CloseHandle(file);
    if (failure == 0) failure = put_in_place(temp, target);
    if (failure != 0) return fail(windows_failure_text(target, failure));
    return {};
}

Status replace_file(const std::filesystem::path& target_path, std::string_view bytes, LinkAtTarget link) {
    // NUL keeps nothing that is written to it: "--details NUL" asks for no table, as "> NUL" does.
    if (is_null_device(target_path)) return {};
    if (Status file_name = refuse_device_name(target_path); !file_name) return file_name;
    const std::filesystem::path target = link == LinkAtTarget::WriteThrough ? replaced_file(target_path) : target_path;
    const std::filesystem::path folder = folder_of(target);
    if (Status writable = refuse_read_only_unless_link(target); !writable) return writable;

    std::filesystem::path temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder / new_temporary_name();
        DWORD create_error = 0;
        const bool allowed = pending_temporary_files().create(temp, [&] {
            // Nobody else may read or write the file, but the program's end may delete it while
            // this thread still writes (remove_pending_temporary_files).
            file = CreateFileW(long_path_form(temp).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            create_error = GetLastError();
            return file != INVALID_HANDLE_VALUE;
        });
        if (!allowed) return fail(windows_failure_text(target, ERROR_OPERATION_ABORTED));  // the program is ending
        if (file == INVALID_HANDLE_VALUE && create_error != ERROR_FILE_EXISTS) {
            return fail(windows_failure_text(target, create_error));
        }
    }
    if (file == INVALID_HANDLE_VALUE) return fail(windows_failure_text(target, ERROR_FILE_EXISTS));

    DWORD failure = 0;
    while (!bytes.empty() && failure == 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
            failure = GetLastError();
        } else {
            bytes.remove_prefix(written);
        }
    }
    if (failure == 0 && !FlushFileBuffers(file)) failure = GetLastError();
    if (!CloseHandle(file) && failure == 0) failure = GetLastError();
    if (failure == 0) failure = put_in_place(temp, target);
    if (failure != 0) DeleteFileW(long_path_form(temp).c_str());
    pending_temporary_files().forget(temp);
    if (failure != 0) return fail(windows_failure_text(target, failure));
    return {};
}

}  // namespace sc
