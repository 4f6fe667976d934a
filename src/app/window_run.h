#pragma once
// A run that the window owns: the thread that carries it out, the flag that stops it and the flag
// that abandons it. The window asks it to stop and waits for it; no run outlives its window.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace sc {

class WindowRun {
public:
    // Starts `body` on a thread of its own. Throws std::system_error when no thread can be had.
    explicit WindowRun(std::function<void(WindowRun&)> body);
    // Abandons the run and joins its thread: the images in flight finish first.
    ~WindowRun();

    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    // Callable from any thread. No further image is started; the run ends as usual on the images done.
    void stop() noexcept { stop_.store(true); }
    // Callable from any thread. Stops the run, and its end reaches no one: the window is going.
    void abandon() noexcept {
        abandon_.store(true);
        stop();
    }
    bool abandoned() const noexcept { return abandon_.load(); }
    // For RunParams::stop; lives as long as the run.
    const std::atomic<bool>* stop_flag() const noexcept { return &stop_; }

    // Waits at most `timeout` for the body to return; whether it has.
    bool wait_for(std::chrono::milliseconds timeout);
    // Waits for the thread to end; the thread that owns the run only.
    void join();

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> abandon_{false};
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    std::thread thread_;  // last: started once everything above exists
};

}  // namespace sc
