#pragma once
// The program-wide constants, fixed once at start-up.

#include <filesystem>

#include "settings/settings.h"

namespace sc {

struct AppConstants {
    std::filesystem::path CONFIG_FILE;  // config.json beside the program, or the per-user one
    Settings DEFAULTS;
    // Read at start-up instead of CONFIG_FILE while that does not exist yet (the file beside the
    // program, when CONFIG_FILE is the per-user one); empty: nothing.
    std::filesystem::path CONFIG_FIRST_READ = {};
    bool CONFIG_PER_USER = false;  // CONFIG_FILE is the per-user file: saving makes its folder first
    // Where the preview window keeps its place, size and modes, always in the user's own folder
    // (never in the settings file); empty: not kept.
    std::filesystem::path PREVIEW_STATE_FILE = {};
};

// CONFIG_FILE by choose_settings_location: config.json in the folder of the running program (not the
// working directory) when it can be written there, else in the user's configuration folder; DEFAULTS
// with the current user's home folder. Needs the application object.
AppConstants make_app_constants();

}  // namespace sc
