// Ctrl+C, Ctrl+Break and the console's close, log-off and shut-down events on Windows. The system
// calls the handler on a thread of its own, so the clean-up of a second request may run right there.

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/pending_files.h"
#include "platform/stop_signals.h"

namespace sc {

namespace {

std::atomic<int> first_status{0};
std::atomic<StopSource*> stop_source{nullptr};

int status_of(DWORD event) { return event == CTRL_C_EVENT ? kInterruptedStatus : kTerminatedStatus; }

BOOL WINAPI on_console_event(DWORD event) {
    const int status = status_of(event);
    int none = 0;
    if (first_status.compare_exchange_strong(none, status)) {
        if (StopSource* stop = stop_source.load()) stop->request_stop();
        // Close, log-off and shut-down end the process when the handler returns; a stop cannot wait
        // for the run there, so those end it now, like a second request.
        if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    }
    remove_pending_temporary_files();
    std::_Exit(first_status.load());
}

}  // namespace

bool listen_for_stop_requests(StopSource& stop) noexcept {
    stop_source.store(&stop);
    return SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

int stop_request_status() noexcept { return first_status.load(); }

}  // namespace sc
