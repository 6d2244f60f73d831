// SPDX-License-Identifier: MIT
#include "ScrollBar.h"

namespace platform {

ScrollBar::ScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setSingleStep(1);
    setPageStep(1);
    connect(this, &QScrollBar::valueChanged, this, [this] {
        if (!m_bolSetting)
            emit Change();
    });
}

void ScrollBar::SetMin(int intMin) {
    m_bolSetting = true;
    setMinimum(intMin);
    m_bolSetting = false;
}

void ScrollBar::SetMax(int intMax) {
    m_bolSetting = true;
    setMaximum(intMax);
    m_bolSetting = false;
}

bool ScrollBar::SetValue(int intValue) {
    if (intValue < minimum() || intValue > maximum())
        return false;
    if (intValue == value())
        return true;
    m_bolSetting = true;
    setValue(intValue);
    m_bolSetting = false;
    emit Change();
    return true;
}

} // namespace platform
