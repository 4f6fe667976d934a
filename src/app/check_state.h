#pragma once

#include <QCheckBox>

namespace sc {

// The on/off state bound to a check button, read and set like a variable.
class CheckState {
public:
    void bind(QCheckBox* box) { box_ = box; }
    bool get() const { return box_ != nullptr && box_->isChecked(); }
    void set(bool on) {
        if (box_ != nullptr) box_->setChecked(on);
    }

private:
    QCheckBox* box_ = nullptr;
};

}  // namespace sc
