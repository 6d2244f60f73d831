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
    PlainCheck(const QString& caption, QWidget* parent, std::function<void()> toggle)
        : QCheckBox(caption, parent), m_toggle(std::move(toggle)) {}

protected:
    void nextCheckState() override { m_toggle(); }
    // The whole control takes the click, not only the tick box and its caption.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    std::function<void()> m_toggle;
};

class GraphicalCheck final : public QPushButton {
public:
    GraphicalCheck(const QString& caption, QWidget* parent, std::function<void()> toggle)
        : QPushButton(caption, parent), m_toggle(std::move(toggle)) {
        setCheckable(true);
        setAutoDefault(false);
    }

protected:
    void nextCheckState() override { m_toggle(); }

private:
    std::function<void()> m_toggle;
};

} // namespace

CheckBox::CheckBox(const QString& caption, Style style, QWidget* parent) : QObject(parent) {
    auto toggle = [this] { userToggle(); };
    if (style == Style::Graphical)
        m_button = new GraphicalCheck(caption, parent, toggle);
    else
        m_button = new PlainCheck(caption, parent, toggle);
    // clicked comes after nextCheckState; the new value is in place when valueChanged is emitted.
    connect(m_button, &QAbstractButton::clicked, this, &CheckBox::valueChanged);
    showValue();
}

bool CheckBox::setValue(int value) {
    if (value < 0 || value > 2)
        return false;
    if (value == m_value)
        return true;
    m_value = value;
    showValue();
    emit valueChanged();
    return true;
}

void CheckBox::userToggle() {
    m_value = m_value == 0 ? 1 : 0;
    showValue();
}

void CheckBox::showValue() {
    const QSignalBlocker blocker(m_button);
    if (auto* check = qobject_cast<QCheckBox*>(m_button)) {
        check->setTristate(m_value == 2);
        check->setCheckState(m_value == 0   ? Qt::Unchecked
                             : m_value == 1 ? Qt::Checked
                                            : Qt::PartiallyChecked);
    } else {
        m_button->setChecked(m_value != 0);
        // Fusion barely shades a checked push button; make "pressed" plain to see.
        QPalette pal = m_button->parentWidget() ? m_button->parentWidget()->palette() : QPalette();
        if (m_value != 0)
            pal.setColor(QPalette::Button, pal.color(QPalette::Button).darker(125));
        m_button->setPalette(pal);
    }
}

} // namespace platform
