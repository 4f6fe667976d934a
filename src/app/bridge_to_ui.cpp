#include "app/bridge_to_ui.h"

#include <QMetaObject>
#include <QObject>

namespace sc {

std::shared_ptr<UiBridge> UiBridge::create(QObject* receiver) {
    return std::shared_ptr<UiBridge>(new UiBridge(receiver));
}

void UiBridge::post(std::function<void()> call) {
    // The lock keeps the receiver from being detached (and then freed) while the call is queued on it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (receiver_ == nullptr) return;
    // Queued calls on one receiver are delivered in posting order, which gives the FIFO order.
    // Qt also discards calls still queued when the receiver is deleted; the attached() test covers
    // the window between detach() and the end of its destruction.
    QMetaObject::invokeMethod(
        receiver_,
        [self = shared_from_this(), call = std::move(call)] {
            if (self->attached()) call();
        },
        Qt::QueuedConnection);
}

void UiBridge::detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    receiver_ = nullptr;
}

bool UiBridge::attached() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return receiver_ != nullptr;
}

}  // namespace sc
