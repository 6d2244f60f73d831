// SPDX-License-Identifier: MIT
#include "CommandButton.h"

#include "Form.h"

#include <QKeyEvent>
#include <QShortcutEvent>

namespace platform {

CommandButton::CommandButton(const QString& strCaption, Form* form)
    : QPushButton(strCaption, form), m_form(form) {
    // Enter belongs to the window (default button), not to the focused button.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &CommandButton::Click);
}

void CommandButton::SetDefault() {
    m_form->SetDefaultButton(this);
}

bool CommandButton::IsDefault() const {
    return m_form->DefaultButton() == this;
}

void CommandButton::Press(quint64 ulngStamp) {
    if (!isEnabled())
        return;
    m_ulngInputStamp = ulngStamp;
    click();
    m_ulngInputStamp = 0;
}

bool CommandButton::StampedEvent(QEvent* event, quint64 ulngStamp) {
    m_ulngInputStamp = ulngStamp;
    const bool bolHandled = QPushButton::event(event);
    m_ulngInputStamp = 0;
    return bolHandled;
}

bool CommandButton::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Shortcut: {
        // Qt animates a click from an access key and raises it 100 ms later; a stopwatch
        // must act at the key press. A mnemonic shared with another button keeps Qt's rule
        // (the focus cycles between them, nothing is pressed).
        auto* se = static_cast<QShortcutEvent*>(event);
        if (!se->isAmbiguous() && se->key() == shortcut()) {
            Press(m_form->TakeShortcutStamp(se->key()));
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: // a click
    case QEvent::KeyRelease:         // Space on the focused button
        return StampedEvent(event, static_cast<QInputEvent*>(event)->timestamp());
    default:
        break;
    }
    return QPushButton::event(event);
}

void CommandButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore(); // let the window press its default button
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace platform
