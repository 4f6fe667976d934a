/*
 * Builds the start-up constants by passing the program's folder and the user's configuration
 * folder to the choice of settings file.
 */
#include "app/app_constants.h"

#include <QCoreApplication>
#include <QString>

#include "platform/user_config_folder.h"

namespace sc {

AppConstants make_app_constants() {
    // UTF-16 keeps non-ASCII program folders intact on Windows as well.
    const std::filesystem::path program_dir(QCoreApplication::applicationDirPath().toStdU16String());
    const SettingsLocation location = choose_settings_location(program_dir, user_config_folder());
    // Filled by position, so the order must match the members of AppConstants.
    AppConstants constants{location.file, build_defaults(home_folder()), location.first_read, location.per_user};
    constants.PREVIEW_STATE_FILE = user_config_folder() / "preview_state.ini";
    return constants;
}

}  // namespace sc
