// Ctrl+C (SIGINT) and termination requests (SIGTERM) on POSIX systems. The signals are blocked in
// every thread and taken one at a time by a thread of their own (sigwait), so that the clean-up of a
// second request (removing temporary files, under a mutex) never runs inside a thread that may hold
// that mutex, as it could in a signal handler.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/pending_files.h"
#include "platform/stop_signals.h"

namespace sc {

namespace {

std::atomic<int> first_status{0};

int status_of(int signal_number) { return signal_number == SIGINT ? kInterruptedStatus : kTerminatedStatus; }

}  // namespace

bool listen_for_stop_requests(StopSource& stop) noexcept {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Inherited by every thread started from here on (the workers, the image library's threads).
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return false;
    try {
        std::thread([signals, &stop] {
            for (;;) {
                int signal_number = 0;
                if (sigwait(&signals, &signal_number) != 0) continue;
                const int status = status_of(signal_number);
                int none = 0;
                if (first_status.compare_exchange_strong(none, status)) {
                    stop.request_stop();
                    continue;
                }
                remove_pending_temporary_files();
                std::_Exit(first_status.load());
            }
        }).detach();
    } catch (...) {
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        return false;
    }
    return true;
}

int stop_request_status() noexcept { return first_status.load(); }

}  // namespace sc
