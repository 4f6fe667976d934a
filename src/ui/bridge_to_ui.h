#pragma once
// The hand-off from any thread into the UI thread: one first-in, first-out queue of calls that the
// UI thread works off at the next turn of its event loop.

#include <functional>

class QObject;

namespace sc {

// The receiver's owner makes sure that no thread posts once the receiver is being destroyed (the
// window joins its run first); calls still queued then are dropped with the receiver.
class UiBridge {
public:
    // `receiver` lives on the UI thread; every posted call runs in its thread.
    explicit UiBridge(QObject* receiver) : receiver_(receiver) {}

    UiBridge(const UiBridge&) = delete;
    UiBridge& operator=(const UiBridge&) = delete;

    // Callable from any thread. All calls run on the UI thread in the order they were posted.
    void post(std::function<void()> call) const;

private:
    QObject* receiver_;
};

}  // namespace sc
