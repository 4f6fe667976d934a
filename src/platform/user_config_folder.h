#pragma once
// The current user's configuration folder of this program (user_config_folder_<platform>.cpp).

#include <filesystem>

namespace sc {

// Where the program keeps the user's settings when it may not write beside itself (an installation
// in a protected folder):
//   Windows: %APPDATA%\SquareCounter
//   macOS:   ~/Library/Application Support/SquareCounter
//   others:  $XDG_CONFIG_HOME/square-counter, or ~/.config/square-counter when that is unset or not an
//            absolute path
// Each platform gets the name its users expect there: the product's name in Windows's and macOS's
// per-application folders, the program's own lower-case name (that of the executable) in the XDG
// folder. The folder is not created here.
std::filesystem::path user_config_folder();

}  // namespace sc
