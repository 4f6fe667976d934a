#pragma once

#include <chrono>

namespace sc {

class TargetColorSquareCounterGUI;

// How long the program's end waits for an abandoned run: the images in flight normally finish well
// within it, and the program must be gone within a second of the user leaving.
inline constexpr std::chrono::milliseconds kAbandonedRunWait{800};

// Called once the event loop has returned. A run still under way is abandoned (no further image,
// no table) and waited for at most kAbandonedRunWait; then returns `status` for main to return, and
// the window's destructor joins the run's thread. Only when an image in flight takes longer (a huge
// picture's decoding cannot be interrupted) does the process end here at once with `status`: streams
// flushed, the temporary files of writes still under way removed and further ones refused, without
// static destructors that could race the run's thread.
int end_after_event_loop(TargetColorSquareCounterGUI& window, int status);

}  // namespace sc
