// SPDX-License-Identifier: MIT
#include "CheckBox.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <functional>

namespace platform {

namespace {

// Qt's own state change on a click is replaced by the toolkit's rule.
class PlainCheck final : public QCheckBox {
public:
    PlainCheck(const QString& strCaption, QWidget* parent, std::function<void()> fnToggle)
        : QCheckBox(strCaption, parent), m_fnToggle(std::move(fnToggle)) {}

protected:
    void nextCheckState() override { m_fnToggle(); }
    // The whole control takes the click, not only the tick box and its caption.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    std::function<void()> m_fnToggle;
};

class GraphicalCheck final : public QPushButton {
public:
    GraphicalCheck(const QString& strCaption, QWidget* parent, std::function<void()> fnToggle)
        : QPushButton(strCaption, parent), m_fnToggle(std::move(fnToggle)) {
        setCheckable(true);
        setAutoDefault(false);
    }

protected:
    void nextCheckState() override { m_fnToggle(); }

private:
    std::function<void()> m_fnToggle;
};

} // namespace

CheckBox::CheckBox(const QString& strCaption, Style style, QWidget* parent) : QObject(parent) {
    auto fnToggle = [this] { UserToggle(); };
    if (style == Style::Graphical)
        m_button = new GraphicalCheck(strCaption, parent, fnToggle);
    else
        m_button = new PlainCheck(strCaption, parent, fnToggle);
    // clicked comes after nextCheckState; the new value is in place when Click is raised.
    connect(m_button, &QAbstractButton::clicked, this, &CheckBox::Click);
    ShowValue();
}

bool CheckBox::SetValue(int intValue) {
    if (intValue < 0 || intValue > 2)
        return false;
    if (intValue == m_intValue)
        return true;
    m_intValue = intValue;
    ShowValue();
    emit Click();
    return true;
}

void CheckBox::UserToggle() {
    m_intValue = m_intValue == 0 ? 1 : 0;
    ShowValue();
}

void CheckBox::ShowValue() {
    const QSignalBlocker blocker(m_button);
    if (auto* check = qobject_cast<QCheckBox*>(m_button)) {
        check->setTristate(m_intValue == 2);
        check->setCheckState(m_intValue == 0   ? Qt::Unchecked
                             : m_intValue == 1 ? Qt::Checked
                                               : Qt::PartiallyChecked);
    } else {
        m_button->setChecked(m_intValue != 0);
        // Fusion barely shades a checked push button; make "pressed" plain to see.
        QPalette pal = m_button->parentWidget() ? m_button->parentWidget()->palette() : QPalette();
        if (m_intValue != 0)
            pal.setColor(QPalette::Button, pal.color(QPalette::Button).darker(125));
        m_button->setPalette(pal);
    }
}

} // namespace platform
