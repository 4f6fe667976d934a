#include "app/window_run.h"

#include <utility>

namespace sc {

WindowRun::WindowRun(std::function<void(WindowRun&)> body) {
    thread_ = std::thread([this, body = std::move(body)] {
        try {
            body(*this);
        } catch (...) {
            // Whatever went wrong, the run must still come to its end below, or its waiters would wait for good.
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_all();
    });
}

WindowRun::~WindowRun() {
    abandon();
    join();
}

bool WindowRun::wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_changed_.wait_for(lock, timeout, [this] { return done_; });
}

void WindowRun::join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace sc
