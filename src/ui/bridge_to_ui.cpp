#include "ui/bridge_to_ui.h"

#include <QMetaObject>
#include <QObject>

namespace sc {

void UiBridge::post(std::function<void()> call) const {
    // Queued calls on one receiver are delivered in posting order, which gives the FIFO order.
    QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
}

}  // namespace sc
