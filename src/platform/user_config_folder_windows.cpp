// The current user's configuration folder of this program on Windows.

#include <cstdlib>
#include <string>

#include "platform/home_folder.h"
#include "platform/user_config_folder.h"

namespace sc {

std::filesystem::path user_config_folder() {
    // The roaming folder, so that the settings follow the user between machines of a domain.
    if (const wchar_t* app_data = _wgetenv(L"APPDATA"); app_data != nullptr && app_data[0] != L'\0') {
        return std::filesystem::path(std::wstring(app_data)) / L"SquareCounter";
    }
    return home_folder() / L"AppData" / L"Roaming" / L"SquareCounter";
}

}  // namespace sc
