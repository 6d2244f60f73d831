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

    CommandButton* DefaultButton() const { return m_cmdDefault; }
    void SetDefaultButton(CommandButton* cmd);
    // The timestamp of the key press that gives the shortcut keys now, once; 0 when it is
    // not the latest key press the window saw.
    quint64 TakeShortcutStamp(const QKeySequence& keys);
    // Keypad Enter belongs to the screen reader while one may be listening.
    static bool KeypadEnterOwnedElsewhere(const QKeyEvent* event);
    // Whether assistive technology listens: Qt's bridge is active. Tests put their own.
    static inline std::function<bool()> s_fnListening;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<CommandButton> m_cmdDefault;
    // The latest key press offered as a shortcut, and its timestamp.
    QKeyCombination m_keyShortcut;
    quint64 m_ulngShortcutStamp = 0;
};

} // namespace platform
