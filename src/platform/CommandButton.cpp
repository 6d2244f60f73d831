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

void CommandButton::Press() {
    if (isEnabled())
        click();
}

bool CommandButton::event(QEvent* event) {
    // Qt animates a click from an access key and raises it 100 ms later; a stopwatch must
    // act at the key press. A mnemonic shared with another button keeps Qt's rule (the
    // focus cycles between them, nothing is pressed).
    if (event->type() == QEvent::Shortcut) {
        auto* se = static_cast<QShortcutEvent*>(event);
        if (!se->isAmbiguous() && se->key() == shortcut()) {
            Press();
            return true;
        }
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
