#pragma once
// The two program-wide constants, fixed once at start-up.

#include <filesystem>

#include "settings/settings.h"

namespace sc {

struct AppConstants {
    std::filesystem::path CONFIG_FILE;  // config.json beside the program
    Settings DEFAULTS;
};

// CONFIG_FILE in the folder of the running program (not the working directory) and DEFAULTS with
// the current user's home folder. Needs the application object.
AppConstants make_app_constants();

}  // namespace sc
