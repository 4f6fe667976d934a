// Program entry: DPI declaration, Qt's own texts in Japanese, the settings file's place and defaults, the
// window, the event loop.

#include <QApplication>

#include <memory>

#include "app/app_constants.h"
#include "app/dialogs.h"
#include "app/dpi_awareness.h"
#include "app/main_window.h"
#include "app/translations.h"

int main(int argc, char** argv) {
    sc::declare_dpi_awareness();  // before any window exists
    QApplication app(argc, argv);
    sc::install_qt_japanese(app);  // without the file Qt's texts stay English; the program still runs

    auto window =
        std::make_unique<sc::TargetColorSquareCounterGUI>(sc::make_app_constants(), std::make_shared<sc::QtDialogs>());
    window->show();
    // The window closes only once a run under way has ended (leaving stops it and keeps its table),
    // so nothing is left running when the event loop returns.
    return app.exec();
}
