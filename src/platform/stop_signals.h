#pragma once
// The user's requests to end a console program (Ctrl+C, a termination request), turned into a stop
// request (stop_signals_<platform>.cpp): the first request stops the run as the window's stop button
// does, a second one ends the program at once.

#include "base/stop_token.h"

namespace sc {

// Exit statuses of a program ended by a request, as shells report a program killed by the signal.
inline constexpr int kInterruptedStatus = 130;  // SIGINT, Ctrl+C
inline constexpr int kTerminatedStatus = 143;   // SIGTERM (on Windows: closing the console, logging off)

// Starts listening. The first request asks `stop` to stop (the source must outlive the program) and
// records its exit status; a second one, the last resort when the run does not end, removes the
// temporary files being written (remove_pending_temporary_files) and ends the process at once with
// the first one's status. Call once, before any other thread starts: on
// POSIX the signals are blocked in every thread and taken by one listening thread, so that nothing
// beyond setting atomics ever runs inside an interrupted thread. Returns false when listening could
// not be set up (the program then ends as the system ends it).
bool listen_for_stop_requests(StopSource& stop) noexcept;

// The exit status of the first request received, 0 while none has come.
int stop_request_status() noexcept;

}  // namespace sc
