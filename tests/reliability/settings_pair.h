#pragma once
// The two settings that settings_save_loop saves in turn, and that interrupt_test expects to find.

#include <string>

#include "settings/settings.h"

namespace reliability {

inline sc::Settings settings_first() {
    sc::Settings s = sc::build_defaults("/home/user");
    s["min_area"] = 20;
    s["output_dir"] = "/home/user/出力";
    return s;
}

// Much longer than the first, so that a save takes long enough to be cut in the middle.
inline sc::Settings settings_second() {
    sc::Settings s = sc::build_defaults("/home/user");
    s["color_tol"] = 12.5;
    s["hex_pink"] = "#ffc0cb";
    s["notes"] = std::string(256 * 1024, 'x');
    return s;
}

}  // namespace reliability
