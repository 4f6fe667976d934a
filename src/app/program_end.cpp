#include "app/program_end.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/main_window.h"

namespace sc {

int end_after_event_loop(const TargetColorSquareCounterGUI& window, int status) {
    if (!window.run_in_flight()) return status;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace sc
