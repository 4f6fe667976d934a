// Device names on Windows. Which names are reserved has changed between versions of Windows (names
// with an extension, such as NUL.txt, are devices on older ones), so the system's own path rules
// decide: GetFullPathNameW turns a path that names a device into the device's "\\.\NUL" form.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "platform/devices.h"

namespace sc {

namespace {

bool starts_with(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// The device's own path ("\\.\CON") when the system takes `path` for a device by its name; empty
// when it takes it for a file. A path given in a "\\?\" or "\\.\" form is taken as it is written.
std::wstring device_path(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.empty() || starts_with(text, L"\\\\")) return {};
    const DWORD needed = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(text.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return {};
    full.resize(length);
    return starts_with(full, L"\\\\.\\") ? full : std::wstring();
}

}  // namespace

bool names_device(const std::filesystem::path& path) { return !device_path(path).empty(); }

bool is_null_device(const std::filesystem::path& path) {
    const std::wstring device = device_path(path);
    return device.size() == 7 && CompareStringOrdinal(device.c_str(), 7, L"\\\\.\\NUL", 7, TRUE) == CSTR_EQUAL;
}

}  // namespace sc
