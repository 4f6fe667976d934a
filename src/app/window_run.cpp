#include "app/window_run.h"

#include <utility>

namespace sc {

WindowRun::WindowRun(std::function<void(WindowRun&)> body) {
    thread_ = std::thread([this, body = std::move(body)] {
        try {
            body(*this);
        } catch (...) {
            // Whatever went wrong, the thread ends normally, so that joining it never waits for good.
        }
    });
}

WindowRun::~WindowRun() {
    stop();
    join();
}

void WindowRun::join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace sc
