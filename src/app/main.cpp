// Program entry: Qt's own texts in Japanese, the settings file's place and defaults, the
// window, the event loop.

#include <QApplication>

#include <memory>

#include "app/app_constants.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/program_end.h"
#include "app/translations.h"

int main(int argc, char** argv) {
    // Qt 6 declares the process per-monitor DPI aware on Windows itself; declaring anything before it
    // would only lower that to one DPI for all screens.
    QApplication app(argc, argv);
    sc::install_qt_japanese(app);  // without the file Qt's texts stay English; the program still runs

    auto window =
        std::make_unique<sc::TargetColorSquareCounterGUI>(sc::make_app_constants(), std::make_shared<sc::QtDialogs>());
    window->show();
    return sc::end_after_event_loop(*window, app.exec());
}
