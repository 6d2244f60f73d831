// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QObject>

namespace platform {

// The toolkit's check box: value 0 (off), 1 (on) or 2 (grayed, from code only). A user click
// toggles 0 and 1 (a grayed box becomes 0); a new value set in code emits valueChanged as a click
// does. Drawn as an ordinary check box, or in the graphical style as a push button that
// stays pressed while on.
class CheckBox : public QObject {
    Q_OBJECT
public:
    enum class Style { Standard, Graphical };
    CheckBox(const QString& caption, Style style, QWidget* parent);

    int value() const { return m_value; }
    // Refuses (false) anything but 0, 1 and 2.
    bool setValue(int newValue);
    QAbstractButton* widget() const { return m_button; }

signals:
    void valueChanged();

private:
    void userToggle();
    void showValue();

    QAbstractButton* m_button;
    int m_value = 0;
};

} // namespace platform
