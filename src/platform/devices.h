#pragma once
// Paths at which the system opens a device rather than a file (devices_<platform>.cpp). On Windows
// some names are devices in every folder; elsewhere a device is a file of its own kind, in /dev.

#include <filesystem>

namespace sc {

// Whether the system takes `path` for a device by its name alone: on Windows a final name such as
// CON, nul.txt or com1.tif (CON, PRN, AUX, NUL, COM1-9 and LPT1-9, in any case, with or without an
// extension), as far as the system's own path rules still reserve it (the system is asked, so a
// Windows that no longer reserves a name with an extension reads such a file as a file). Never
// elsewhere.
bool names_device(const std::filesystem::path& path);

// Whether `path` is the system's null device, which takes any bytes and keeps none: NUL on Windows
// (any case, any extension, in any folder), /dev/null or another name of that device elsewhere.
bool is_null_device(const std::filesystem::path& path);

}  // namespace sc
