// Devices on POSIX systems: files of their own kind, found by their kind, never by their name.

#include <sys/stat.h>

#include "platform/devices.h"

namespace sc {

bool names_device(const std::filesystem::path&) { return false; }

bool is_null_device(const std::filesystem::path& path) {
    struct stat state {};
    struct stat null_state {};
    if (::stat(path.c_str(), &state) != 0 || !S_ISCHR(state.st_mode)) return false;
    return ::stat("/dev/null", &null_state) == 0 && S_ISCHR(null_state.st_mode) && state.st_rdev == null_state.st_rdev;
}

}  // namespace sc
