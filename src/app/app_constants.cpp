#include "app/app_constants.h"

#include <QCoreApplication>
#include <QString>

namespace sc {

AppConstants make_app_constants() {
    // UTF-16 keeps non-ASCII program folders intact on Windows as well.
    const std::filesystem::path program_dir(QCoreApplication::applicationDirPath().toStdU16String());
    return AppConstants{program_dir / "config.json", build_defaults(home_folder())};
}

}  // namespace sc
