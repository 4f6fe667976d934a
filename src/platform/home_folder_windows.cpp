// The current user's home folder on Windows.

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/home_folder.h"

namespace sc {

namespace {

// An unset variable and an empty one both give an empty text, so callers need test only empty().
std::wstring environment_value(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value != nullptr ? std::wstring(value) : std::wstring();
}

}  // namespace

std::filesystem::path home_folder() {
    if (std::wstring profile = environment_value(L"USERPROFILE"); !profile.empty()) {
        return std::filesystem::path(profile);
    }
    const std::wstring drive = environment_value(L"HOMEDRIVE");
    const std::wstring rest = environment_value(L"HOMEPATH");
    // Joined as plain text: "D:" and "\Users\me" give "D:\Users\me". HOMEDRIVE without HOMEPATH is
    // passed over, since "D:" alone would mean that drive's current folder.
    if (!rest.empty()) return std::filesystem::path(drive + rest);
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::filesystem::path(L".") : current;
}

}  // namespace sc
