#include "app/program_end.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/main_window.h"
#include "platform/pending_files.h"

namespace sc {

int end_after_event_loop(TargetColorSquareCounterGUI& window, int status) {
    if (window.abandon_run(kAbandonedRunWait)) return status;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // The run may be in the middle of writing an output file; its hidden temporary file would
    // otherwise stay in the output folder for good.
    remove_pending_temporary_files();
    std::_Exit(status);
}

}  // namespace sc
