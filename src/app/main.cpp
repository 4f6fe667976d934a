// Program entry: DPI declaration, the settings file's place and defaults, the window, the event loop.

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/app_constants.h"
#include "app/dpi_awareness.h"
#include "app/main_window.h"
#include "app/dialogs.h"

int main(int argc, char** argv) {
    sc::declare_dpi_awareness();  // before any window exists
    QApplication app(argc, argv);

    auto window = std::make_unique<sc::TargetColorSquareCounterGUI>(sc::make_app_constants(),
                                                                    std::make_shared<sc::QtDialogs>());
    window->show();
    const int status = app.exec();

    if (window->run_in_flight()) {
        // The user chose to close during a run. The worker is abandoned: ending the process here,
        // without static destructors, keeps it from racing the teardown of the libraries it uses.
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return status;
}
