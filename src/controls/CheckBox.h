// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QObject>

namespace platform {

// The toolkit's check box: Value 0 (off), 1 (on) or 2 (grayed, from code only). A user click
// toggles 0 and 1 (a grayed box becomes 0); a new value set in code raises Click as a click
// does. Drawn as an ordinary check box, or in the graphical style as a push button that
// stays pressed while on.
class CheckBox : public QObject {
    Q_OBJECT
public:
    enum class Style { Standard, Graphical };
    CheckBox(const QString& strCaption, Style style, QWidget* parent);

    int Value() const { return m_intValue; }
    // Refuses (false) anything but 0, 1 and 2.
    bool SetValue(int intValue);
    QAbstractButton* Widget() const { return m_button; }

signals:
    void Click();

private:
    void UserToggle();
    void ShowValue();

    QAbstractButton* m_button;
    int m_intValue = 0;
};

} // namespace platform
