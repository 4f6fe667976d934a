// Windows' own error numbers in the user's words: the C++ library does not map them all to the
// portable conditions, so the platform sorts them itself.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "platform/system_failure.h"
#include "support/printers.h"
#include "text/failure_reasons.h"

namespace sc {
namespace {

// Turns raw Windows error numbers into system-category error codes, passes them through
// system_failure_text and compares the result with failure_text of the expected cause, so no
// wording is repeated for sorted numbers. One test walks a table of such numbers; the other takes
// a number without a cause and checks only the shape of its text.
std::string text_of(FailureCause cause) { return std::string(failure_text(cause)); }

std::string windows_failure(DWORD code) {
    // The category decides the meaning: 5 is access denied here, but as a generic errno value it
    // would be an I/O error.
    return system_failure_text(std::error_code(static_cast<int>(code), std::system_category()));
}

TEST(SystemErrorsWindows, OwnNumbersAreSorted) {
    const struct {
        DWORD code;
        FailureCause cause;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, FailureCause::NotFound},       {ERROR_PATH_NOT_FOUND, FailureCause::NotFound},
        {ERROR_INVALID_DRIVE, FailureCause::DriveNotFound},   {ERROR_ACCESS_DENIED, FailureCause::NoPermission},
        {ERROR_SHARING_VIOLATION, FailureCause::InUse},       {ERROR_DISK_FULL, FailureCause::DiskFull},
        {ERROR_HANDLE_DISK_FULL, FailureCause::DiskFull},     {ERROR_WRITE_PROTECT, FailureCause::ReadOnlyFileSystem},
        {ERROR_NOT_ENOUGH_MEMORY, FailureCause::OutOfMemory}, {ERROR_DIRECTORY, FailureCause::NotAFolder},
        {ERROR_INVALID_NAME, FailureCause::InvalidName},      {ERROR_FILENAME_EXCED_RANGE, FailureCause::NameTooLong},
    };
    // EXPECT lets the remaining rows run after a mismatch, so the printed code tells which row
    // failed.
    for (const auto& c : cases) EXPECT_EQ(windows_failure(c.code), text_of(c.cause)) << c.code;
}

TEST(SystemErrorsWindows, UnsortedNumberKeepsWindowsOwnWordsInParentheses) {
    const std::string text = windows_failure(ERROR_CRC);
    // Searching backwards from position 0 can match only at the start, making this a prefix test.
    EXPECT_EQ(text.rfind("システムエラー (", 0), 0u) << text;
    EXPECT_EQ(text.back(), ')') << text;
}

}  // namespace
}  // namespace sc
