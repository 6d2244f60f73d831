// SPDX-License-Identifier: MIT
#include "Form.h"

#include "CommandButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPointer>
#include <utility>

namespace platform {

namespace {

// A top-level window is a frame to assistive technology (a plain widget would be a filler);
// its name is the caption.
QAccessibleInterface* formFactory(const QString& className, QObject* object) {
    if (className == QLatin1StringView("platform::Form") && object && object->isWidgetType() &&
        static_cast<QWidget*>(object)->isWindow())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

bool Form::keypadEnterOwnedElsewhere(const QKeyEvent* event) {
    // Orca's default key map makes keypad Enter "where am I" (twice: the details). Qt's
    // bridge hands a key to the program anyway when the screen reader has not claimed it
    // within 100 ms, which a busy screen reader misses; so while assistive technology
    // listens (Orca turns org.a11y.Status IsEnabled on, which activates the bridge), keypad
    // Enter presses no button. Return still does, and without it keypad Enter does too.
    return event->key() == Qt::Key_Enter && (event->modifiers() & Qt::KeypadModifier) &&
           (s_listening ? s_listening() : QAccessible::isActive());
}

Form::Form(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
    static const bool factory = [] {
        QAccessible::installFactory(formFactory);
        return true;
    }();
    Q_UNUSED(factory);
}

void Form::setDefaultButton(CommandButton* cmd) {
    if (m_cmdDefault == cmd)
        return;
    if (m_cmdDefault)
        m_cmdDefault->setDefault(false);
    m_cmdDefault = cmd;
    if (m_cmdDefault)
        m_cmdDefault->setDefault(true); // the look only; Enter is handled here
}

void Form::carryActionPress(CommandButton* cmd) {
    const std::optional<qint64> arrival =
        m_arrivalTick ? std::optional(m_arrivalTick()) : std::nullopt;
    auto press = [button = QPointer<CommandButton>(cmd), arrival] {
        if (!button)
            return;
        if (arrival)
            button->pressAt(*arrival);
        else
            button->press();
    };
    if (m_carry)
        m_carry(std::move(press));
    else
        QMetaObject::invokeMethod(this, std::move(press), Qt::QueuedConnection);
}

quint64 Form::takeShortcutStamp(const QKeySequence& keys) {
    const quint64 rawStamp = std::exchange(m_shortcutStamp, 0);
    return keys.count() == 1 && keys[0] == m_keyShortcut ? rawStamp : 0;
}

bool Form::event(QEvent* event) {
    // An access key reaches its button as a shortcut event, which carries no timestamp; the
    // key press offered first as a shortcut override does, and no widget took it on its way
    // up to the window.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        m_keyShortcut = key->keyCombination();
        m_shortcutStamp = key->timestamp();
    }
    return QWidget::event(event);
}

void Form::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && keypadEnterOwnedElsewhere(event))
        return QWidget::keyPressEvent(event);
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_cmdDefault &&
        m_cmdDefault->isEnabled() && m_cmdDefault->isVisible()) {
        event->accept();
        m_cmdDefault->press(event->timestamp());
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace platform
