// SPDX-License-Identifier: MIT
#include "ScrollBar.h"

namespace platform {

ScrollBar::ScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setSingleStep(1);
    setPageStep(1);
    // Passes on value changes made outside the setters below; they raise m_setting to mute this.
    connect(this, &QScrollBar::valueChanged, this, [this] {
        if (!m_setting)
            emit changed();
    });
}

void ScrollBar::setMin(int min) {
    m_setting = true;
    // Qt lifts a value below the new minimum, say 0 to 3 for min 3; changed stays silent.
    setMinimum(min);
    m_setting = false;
}

void ScrollBar::setMax(int max) {
    m_setting = true;
    setMaximum(max);
    m_setting = false;
}

bool ScrollBar::setValueChecked(int newValue) {
    if (newValue < minimum() || newValue > maximum())
        return false;
    if (newValue == value())
        return true;
    // Without the flag, changed would go out twice: from the constructor's lambda and below.
    m_setting = true;
    setValue(newValue);
    m_setting = false;
    emit changed();
    return true;
}

} // namespace platform
