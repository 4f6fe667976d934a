#pragma once
// A failure of a Windows API call (its GetLastError() number) in the user's words, for the
// <thing>_windows.cpp files.

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/path_text.h"
#include "platform/system_failure.h"

namespace sc {

inline std::string windows_failure_text(unsigned long error_number) {
    return system_failure_text(std::error_code(static_cast<int>(error_number), std::system_category()));
}

// The same after the path it concerns: "<path>: <reason>".
inline std::string windows_failure_text(const std::filesystem::path& path, unsigned long error_number) {
    return path_to_utf8(path) + ": " + windows_failure_text(error_number);
}

}  // namespace sc
