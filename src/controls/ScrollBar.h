// SPDX-License-Identifier: MIT
#pragma once

#include <QScrollBar>

namespace platform {

// The toolkit's vertical scroll bar. A value outside minimum..maximum is refused
// (setValueChecked); a new value, from code or from the user (arrows, keys, wheel,
// dragging), emits changed; setMax emits nothing.
class ScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit ScrollBar(QWidget* parent);

    void setMin(int min);
    void setMax(int max);
    bool setValueChecked(int newValue);

signals:
    void changed();

private:
    bool m_setting = false;
};

} // namespace platform
