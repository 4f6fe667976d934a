#pragma once
// A run that the window owns: the thread that carries it out and the source of its stop token. The
// window asks it to stop and waits for it; no run outlives its window.

#include <functional>
#include <thread>

#include "base/stop_token.h"

namespace sc {

class WindowRun {
public:
    // Starts `body` on a thread of its own. Throws std::system_error when no thread can be had.
    explicit WindowRun(std::function<void(WindowRun&)> body);
    // Stops the run and joins its thread: the images in flight give up within a few rows, and the
    // run ends as a stopped run does, its table of the images done written.
    ~WindowRun();

    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    // Callable from any thread. No further image starts, the images in flight give up, and the run
    // ends as usual on the images done.
    void stop() noexcept { stop_.request_stop(); }
    bool stop_requested() const noexcept { return stop_.stop_requested(); }
    // For RunParams::stop.
    StopToken stop_token() const noexcept { return stop_.token(); }

    // Waits for the thread to end; the thread that owns the run only.
    void join();

private:
    StopSource stop_;
    std::thread thread_;  // last: started once everything above exists
};

}  // namespace sc
