#pragma once
// The hand-off from any thread into the UI thread: one first-in, first-out queue of calls that the
// UI thread works off at the next turn of its event loop.

#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace sc {

// Shared between the window and every worker thread, so that a worker abandoned at exit can keep
// posting after the window is gone: such calls are then dropped instead of touching freed widgets.
class UiBridge : public std::enable_shared_from_this<UiBridge> {
public:
    // `receiver` lives on the UI thread; every posted call runs in its thread while it is attached.
    static std::shared_ptr<UiBridge> create(QObject* receiver);

    UiBridge(const UiBridge&) = delete;
    UiBridge& operator=(const UiBridge&) = delete;

    // Callable from any thread. All calls run on the UI thread in the order they were posted.
    void post(std::function<void()> call);

    // UI thread only; called while the receiver is still whole (first thing in its destructor).
    // Calls posted or still queued afterwards never run.
    void detach();

    bool attached() const;

private:
    explicit UiBridge(QObject* receiver) : receiver_(receiver) {}

    mutable std::mutex mutex_;
    QObject* receiver_;
};

}  // namespace sc
