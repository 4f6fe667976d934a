#include "app/app_constants.h"

#include <QCoreApplication>
#include <QString>

#include "platform/user_config_folder.h"

namespace sc {

AppConstants make_app_constants() {
    // UTF-16 keeps non-ASCII program folders intact on Windows as well.
    const std::filesystem::path program_dir(QCoreApplication::applicationDirPath().toStdU16String());
    const SettingsLocation location = choose_settings_location(program_dir, user_config_folder());
    return AppConstants{location.file, build_defaults(home_folder()), location.first_read, location.per_user};
}

}  // namespace sc
