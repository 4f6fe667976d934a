#pragma once
// A failure of the system in the user's words (text/failure_reasons.h), with the codes that only one
// platform knows sorted too: Windows' own error numbers, a disk quota on POSIX systems
// (system_failure_<platform>.cpp).

#include <exception>
#include <string>
#include <system_error>

namespace sc {

// The cause's text, or "システムエラー (<the system's own text>)" when no cause fits.
std::string system_failure_text(const std::error_code& error);

// The same for an errno value.
inline std::string errno_failure_text(int error_number) {
    return system_failure_text(std::error_code(error_number, std::generic_category()));
}

// What an exception caught where a failure must become a text says, in the same words: out of memory,
// a system failure by its code, else "不明なエラー (<its own text>)".
std::string exception_failure_text(const std::exception_ptr& error);

}  // namespace sc
