// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QKeyEvent;

namespace platform {

class CommandButton;

// A top-level window of the toolkit: it owns the one default button that Enter presses,
// wherever the focus is inside the window.
class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    CommandButton* defaultButton() const { return m_cmdDefault; }
    void setDefaultButton(CommandButton* cmd);
    // The timestamp of the key press that gives the shortcut keys now, once; 0 when it is
    // not the latest key press the window saw.
    quint64 takeShortcutStamp(const QKeySequence& keys);
    // Keypad Enter belongs to the screen reader while one may be listening.
    static bool keypadEnterOwnedElsewhere(const QKeyEvent* event);
    // Whether assistive technology listens: Qt's bridge is active. Tests put their own.
    static inline std::function<bool()> s_listening;

    // The press action of assistive technology on one of the window's buttons: the press is
    // carried out later, never inside the action's call, with the tick of its arrival where
    // the window has a clock. By default on the next turn of the event loop; a carrier set
    // here may hold it (while a dialog is open) and keep it in order with other commands.
    void carryActionPress(CommandButton* cmd);
    using PressCarrier = std::function<void(std::function<void()>)>;
    void setPressCarrier(PressCarrier carry) { m_carry = std::move(carry); }
    void setArrivalClock(std::function<qint64()> onTick) { m_arrivalTick = std::move(onTick); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<CommandButton> m_cmdDefault;
    // The latest key press offered as a shortcut, and its timestamp.
    QKeyCombination m_keyShortcut;
    quint64 m_shortcutStamp = 0;
    PressCarrier m_carry;
    std::function<qint64()> m_arrivalTick;
};

} // namespace platform
