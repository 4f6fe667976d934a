// The current user's configuration folder of this program on POSIX systems, macOS included.

#include <cstdlib>

#include "platform/home_folder.h"
#include "platform/user_config_folder.h"

namespace sc {

std::filesystem::path user_config_folder() {
#ifdef __APPLE__
    return home_folder() / "Library" / "Application Support" / "SquareCounter";
#else
    // The XDG rules ignore a relative XDG_CONFIG_HOME: it would move with the working folder.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg) / "square-counter";
    }
    return home_folder() / ".config" / "square-counter";
#endif
}

}  // namespace sc
