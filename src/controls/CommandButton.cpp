// SPDX-License-Identifier: MIT
#include "CommandButton.h"

#include "Form.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QShortcutEvent>

namespace platform {

namespace {

// Index of the access key's '&' in a caption ("&&" is a plain '&'); -1 for none.
qsizetype accessKeyIndex(const QString& caption) {
    for (qsizetype i = caption.indexOf(u'&'); i != -1 && i + 1 < caption.size();
         i = caption.indexOf(u'&', i + 2)) {
        if (caption.at(i + 1) != u'&')
            return i;
    }
    return -1;
}

// What assistive technology sees of a command button: what Qt's push button interface gives
// a button that is neither checkable nor has a menu (that class is private to Qt), except
// the press action. Qt's animates a click and raises it 100 ms later; a screen reader's
// press is a command like any other and must act, and take its time, when it arrives.
class AccessibleCommandButton final : public QAccessibleWidget {
public:
    explicit AccessibleCommandButton(CommandButton* cmd)
        : QAccessibleWidget(cmd, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked()"));
    }

    QString text(QAccessible::Text t) const override {
        QString str;
        const qsizetype key = accessKeyIndex(button()->text());
        switch (t) {
        case QAccessible::Accelerator:
            if (button()->isDefault())
                str = QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText);
            else if (key != -1)
                str = QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) +
                      button()->text().at(key + 1);
            break;
        case QAccessible::Name:
            str = widget()->accessibleName();
            if (str.isEmpty()) {
                str = button()->text();
                if (key != -1)
                    str.remove(key, 1);
                str.replace(QStringLiteral("&&"), QStringLiteral("&"));
            }
            break;
        default:
            break;
        }
        return str.isEmpty() ? QAccessibleWidget::text(t) : str;
    }

    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        if (button()->isDown())
            st.pressed = true;
        if (button()->isDefault())
            st.defaultButton = true;
        return st;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled())
            names << pressAction();
        return names << QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (!widget()->isEnabled())
            return;
        // Not animated, and not raised inside the action either: a handler that runs a loop
        // of its own (Start runs the stopwatch, Save opens a dialog) would hold back the
        // reply to the action and leave the screen reader waiting. Raised after the reply,
        // by the window, at the tick of the action.
        if (action == pressAction() || action == showMenuAction())
            button()->carryPress();
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction())
            return {button()->shortcut().toString()};
        return {};
    }

private:
    CommandButton* button() const { return static_cast<CommandButton*>(widget()); }
};

QAccessibleInterface* commandButtonFactory(const QString& className, QObject* object) {
    if (className == QLatin1StringView(CommandButton::staticMetaObject.className()))
        if (auto* cmd = qobject_cast<CommandButton*>(object))
            return new AccessibleCommandButton(cmd);
    return nullptr;
}

} // namespace

CommandButton::CommandButton(const QString& caption, Form* form)
    : QPushButton(caption, form), m_form(form) {
    static const bool factory = [] {
        QAccessible::installFactory(commandButtonFactory);
        return true;
    }();
    Q_UNUSED(factory);
    // Enter belongs to the window (default button), not to the focused button.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &CommandButton::triggered);
}

void CommandButton::makeDefault() {
    m_form->setDefaultButton(this);
}

bool CommandButton::isFormDefault() const {
    return m_form->defaultButton() == this;
}

void CommandButton::press(quint64 rawStamp) {
    if (!isEnabled())
        return;
    m_inputStamp = rawStamp;
    click();
    m_inputStamp = 0;
}

void CommandButton::carryPress() {
    m_form->carryActionPress(this);
}

void CommandButton::pressAt(qint64 tick) {
    if (!isEnabled())
        return;
    m_inputTick = tick;
    click();
    m_inputTick.reset();
}

bool CommandButton::stampedEvent(QEvent* event, quint64 rawStamp) {
    m_inputStamp = rawStamp;
    const bool handled = QPushButton::event(event);
    m_inputStamp = 0;
    return handled;
}

bool CommandButton::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Shortcut: {
        // Qt animates a click from an access key and raises it 100 ms later; a stopwatch
        // must act at the key press. A mnemonic shared with another button keeps Qt's rule
        // (the focus cycles between them, nothing is pressed).
        auto* se = static_cast<QShortcutEvent*>(event);
        if (!se->isAmbiguous() && se->key() == shortcut()) {
            press(m_form->takeShortcutStamp(se->key()));
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: // a click
    case QEvent::KeyRelease:         // Space on the focused button
        return stampedEvent(event, static_cast<QInputEvent*>(event)->timestamp());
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
