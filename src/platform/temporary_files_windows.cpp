// Temporary files and processes on Windows.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <system_error>

#include "platform/long_paths.h"
#include "platform/path_text.h"
#include "platform/pending_files.h"
#include "platform/system_failure.h"
#include "platform/temporary_files.h"
#include "platform/windows_failure.h"

namespace sc {

// Does the temporary-file and process work with Windows calls. Creation opens a fresh name inside
// the pending-files registry and closes it again, leaving an empty file for the caller to write.
// The probe grows an existing file, flushes it and restores its length, while the process check
// serves the clean-up of stale files.
std::uint32_t current_process_id() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

bool process_is_running(std::uint32_t id) {
    if (id == 0) return false;
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    // No such process; any other refusal (another user's, a protected one) means it is there.
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    // A process object can outlast its process while handles to it stay open, so opening it proves
    // nothing yet. The handle is signalled once the process has ended, so a zero wait that times
    // out means it still runs.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

Result<std::filesystem::path> create_temporary_file(const std::filesystem::path& folder,
                                                    const std::filesystem::path& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path temp = folder / new_temporary_name();
        DWORD create_error = 0;
        const bool allowed = pending_temporary_files().create(temp, [&] {
            // CREATE_NEW fails with ERROR_FILE_EXISTS on a taken name, and FILE_SHARE_DELETE lets
            // the file be deleted while this handle is open.
            const HANDLE file = CreateFileW(long_path_form(temp).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                create_error = GetLastError();
                return false;
            }
            CloseHandle(file);
            return true;
        });
        if (!allowed) return fail(windows_failure_text(target, ERROR_OPERATION_ABORTED));  // the program is ending
        if (create_error == 0) return temp;
        if (create_error != ERROR_FILE_EXISTS) return fail(windows_failure_text(target, create_error));
    }
    return fail(windows_failure_text(target, ERROR_FILE_EXISTS));
}

Status probe_file_write(const std::filesystem::path& file) {
    const HANDLE handle = CreateFileW(long_path_form(file).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail(windows_failure_text(GetLastError()));
    LARGE_INTEGER size{};
    const bool sized = GetFileSizeEx(handle, &size) != 0;
    static const char zeros[64 * 1024] = {};
    DWORD failure = 0;
    DWORD written = 0;
    // INVALID_SET_FILE_POINTER is also the low half of a real position, 4294967295, so the last
    // error has to decide.
    if (SetFilePointer(handle, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
        failure = GetLastError();
    } else if (!WriteFile(handle, zeros, sizeof zeros, &written, nullptr) || !FlushFileBuffers(handle)) {
        // Read at once, before the calls that restore and close the file can replace the error.
        failure = GetLastError();
    }
    // Cuts the added zeros off again, even after a failed write; without a known size there is no
    // length to return to.
    if (sized && SetFilePointerEx(handle, size, nullptr, FILE_BEGIN)) SetEndOfFile(handle);
    CloseHandle(handle);
    if (failure != 0) return fail(windows_failure_text(failure));
    return {};
}

}  // namespace sc
