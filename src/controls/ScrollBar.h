// SPDX-License-Identifier: MIT
#pragma once

#include <QScrollBar>

namespace platform {

// The toolkit's vertical scroll bar: Min, Max, Value. A Value outside Min..Max is refused;
// a new Value, from code or from the user (arrows, keys, wheel, dragging), raises Change;
// setting Max raises nothing.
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
