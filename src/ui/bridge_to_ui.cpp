#include "ui/bridge_to_ui.h"

#include <QMetaObject>
#include <QObject>

#include <mutex>

namespace sc {

namespace {

// Qt's event queue orders a posted call after everything its poster did, behind locks of Qt's own.
// Passing through this lock as well, on both sides, states that order where race detectors can see
// it (Qt is not built for them): what a worker wrote before posting its result is then known to come
// before the UI thread's reads of it.
std::mutex& handoff() {
    static std::mutex lock;
    return lock;
}

}  // namespace

void UiBridge::post(std::function<void()> call) const {
    { const std::lock_guard<std::mutex> posted(handoff()); }
    // Queued calls on one receiver are delivered in posting order, which gives the FIFO order.
    QMetaObject::invokeMethod(
        receiver_,
        [call = std::move(call)] {
            { const std::lock_guard<std::mutex> taken(handoff()); }
            call();
        },
        Qt::QueuedConnection);
}

}  // namespace sc
