// SPDX-License-Identifier: MIT
#include "Form.h"

#include "CommandButton.h"

#include <QKeyEvent>

namespace platform {

Form::Form(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void Form::SetDefaultButton(CommandButton* cmd) {
    if (m_cmdDefault == cmd)
        return;
    if (m_cmdDefault)
        m_cmdDefault->setDefault(false);
    m_cmdDefault = cmd;
    if (m_cmdDefault)
        m_cmdDefault->setDefault(true); // the look only; Enter is handled here
}

void Form::keyPressEvent(QKeyEvent* event) {
    const bool bolEnter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (bolEnter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_cmdDefault &&
        m_cmdDefault->isEnabled() && m_cmdDefault->isVisible()) {
        event->accept();
        m_cmdDefault->Press();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace platform
