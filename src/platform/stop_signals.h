#pragma once
// The user's requests to end a console program (Ctrl+C, a termination request), turned into a stop
// flag (stop_signals_<platform>.cpp): the first request stops the run gently, a second one ends the
// program at once.

#include <atomic>

namespace sc {

// Exit statuses of a program ended by a request, as shells report a program killed by the signal.
inline constexpr int kInterruptedStatus = 130;  // SIGINT, Ctrl+C
inline constexpr int kTerminatedStatus = 143;   // SIGTERM (on Windows: closing the console, logging off)

// Starts listening. The first request sets `stop` (which must outlive the program) and records its
// exit status; a second one removes the temporary files being written (remove_pending_temporary_files)
// and ends the process at once with the first one's status. Call once, before any other thread starts: on
// POSIX the signals are blocked in every thread and taken by one listening thread, so that nothing
// beyond setting atomics ever runs inside an interrupted thread. Returns false when listening could
// not be set up (the program then ends as the system ends it).
bool listen_for_stop_requests(std::atomic<bool>& stop) noexcept;

// The exit status of the first request received, 0 while none has come.
int stop_request_status() noexcept;

}  // namespace sc
