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
QAccessibleInterface* FormFactory(const QString& strClass, QObject* object) {
    if (strClass == QLatin1StringView("platform::Form") && object && object->isWidgetType() &&
        static_cast<QWidget*>(object)->isWindow())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

bool Form::KeypadEnterOwnedElsewhere(const QKeyEvent* event) {
    // Orca's default key map makes keypad Enter "where am I" (twice: the details). Qt's
    // bridge hands a key to the program anyway when the screen reader has not claimed it
    // within 100 ms, which a busy screen reader misses; so while assistive technology
    // listens (Orca turns org.a11y.Status IsEnabled on, which activates the bridge), keypad
    // Enter presses no button. Return still does, and without it keypad Enter does too.
    return event->key() == Qt::Key_Enter && (event->modifiers() & Qt::KeypadModifier) &&
           (s_fnListening ? s_fnListening() : QAccessible::isActive());
}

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

void Form::CarryActionPress(CommandButton* cmd) {
    const std::optional<qint64> lngArrival =
        m_fnArrivalTick ? std::optional(m_fnArrivalTick()) : std::nullopt;
    auto fnPress = [button = QPointer<CommandButton>(cmd), lngArrival] {
        if (!button)
            return;
        if (lngArrival)
            button->PressAt(*lngArrival);
        else
            button->Press();
    };
    if (m_fnCarry)
        m_fnCarry(std::move(fnPress));
    else
        QMetaObject::invokeMethod(this, std::move(fnPress), Qt::QueuedConnection);
}

quint64 Form::TakeShortcutStamp(const QKeySequence& keys) {
    const quint64 ulngStamp = std::exchange(m_ulngShortcutStamp, 0);
    return keys.count() == 1 && keys[0] == m_keyShortcut ? ulngStamp : 0;
}

bool Form::event(QEvent* event) {
    // An access key reaches its button as a shortcut event, which carries no timestamp; the
    // key press offered first as a shortcut override does, and no widget took it on its way
    // up to the window.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        m_keyShortcut = key->keyCombination();
        m_ulngShortcutStamp = key->timestamp();
    }
    return QWidget::event(event);
}

void Form::keyPressEvent(QKeyEvent* event) {
    const bool bolEnter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (bolEnter && KeypadEnterOwnedElsewhere(event))
        return QWidget::keyPressEvent(event);
    if (bolEnter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_cmdDefault &&
        m_cmdDefault->isEnabled() && m_cmdDefault->isVisible()) {
        event->accept();
        m_cmdDefault->Press(event->timestamp());
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace platform
