// SPDX-License-Identifier: MIT
#include "Form.h"

#include "CommandButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>

namespace platform {

namespace {

// A top-level window is a frame to assistive technology (a plain widget would be a filler);
// its name is the caption.
QAccessibleInterface* FormFactory(const QString& strClass, QObject* object) {
    if (strClass == QLatin1StringView("platform::Form") && object && object->isWidgetType() &&
        static_cast<QWidget*>(object)->isWindow())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

Form::Form(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
    static const bool bolFactory = [] {
        QAccessible::installFactory(FormFactory);
        return true;
    }();
    Q_UNUSED(bolFactory);
}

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
