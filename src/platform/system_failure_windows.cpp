// System failures in the user's words on Windows: the system's own error numbers (GetLastError, and
// the system category of std::error_code) are sorted here, since the C++ library does not map them
// all to the portable conditions; the system's text, where no cause fits, comes from Windows itself
// in UTF-8.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "platform/system_failure.h"
#include "text/failure_reasons.h"

namespace sc {

namespace {

std::optional<FailureCause> cause_of_windows_error(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return FailureCause::NotFound;
        case ERROR_INVALID_DRIVE: return FailureCause::DriveNotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD: return FailureCause::NoPermission;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE: return FailureCause::InUse;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_COMMITMENT_LIMIT: return FailureCause::OutOfMemory;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return FailureCause::DiskFull;
        case ERROR_WRITE_PROTECT: return FailureCause::ReadOnlyFileSystem;
        case ERROR_DIRECTORY: return FailureCause::NotAFolder;
        case ERROR_FILENAME_EXCED_RANGE: return FailureCause::NameTooLong;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME: return FailureCause::InvalidName;
        case ERROR_OPERATION_ABORTED:
        case ERROR_CANCELLED: return FailureCause::Cancelled;
        default: return std::nullopt;
    }
}

std::string utf8_from_wide(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

// Windows' own words for the code, in UTF-8 (std::error_code::message gives them in the ANSI code page).
std::string windows_text(DWORD code) {
    wchar_t* message = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(message, length) : L"error " + std::to_wstring(code);
    if (message != nullptr) LocalFree(message);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return utf8_from_wide(text);
}

}  // namespace

std::string system_failure_text(const std::error_code& error) {
    if (error.category() == std::system_category()) {
        const auto code = static_cast<DWORD>(error.value());
        std::optional<FailureCause> cause = cause_of_windows_error(code);
        if (!cause) cause = cause_of_error(error);
        return system_failure_text(cause, windows_text(code));
    }
    return system_failure_text(cause_of_error(error), error.message());
}

}  // namespace sc
