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

    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Value() const { return value(); }
    void SetMin(int intMin);
    void SetMax(int intMax);
    bool SetValue(int intValue);

signals:
    void Change();

private:
    bool m_bolSetting = false;
};

} // namespace platform
