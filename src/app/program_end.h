#pragma once

namespace sc {

class TargetColorSquareCounterGUI;

// Called once the event loop has returned. A run still under way is abandoned: the process ends
// here at once with `status`, streams flushed and the temporary files of writes still under way
// removed, without static destructors that could race the worker thread. Otherwise returns
// `status` for main to return.
int end_after_event_loop(const TargetColorSquareCounterGUI& window, int status);

}  // namespace sc
