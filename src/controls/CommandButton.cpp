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
qsizetype AccessKeyIndex(const QString& strCaption) {
    for (qsizetype i = strCaption.indexOf(u'&'); i != -1 && i + 1 < strCaption.size();
         i = strCaption.indexOf(u'&', i + 2)) {
        if (strCaption.at(i + 1) != u'&')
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
        const qsizetype intKey = AccessKeyIndex(Button()->text());
        switch (t) {
        case QAccessible::Accelerator:
            if (Button()->isDefault())
                str = QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText);
            else if (intKey != -1)
                str = QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) +
                      Button()->text().at(intKey + 1);
            break;
        case QAccessible::Name:
            str = widget()->accessibleName();
            if (str.isEmpty()) {
                str = Button()->text();
                if (intKey != -1)
                    str.remove(intKey, 1);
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
        if (Button()->isDown())
            st.pressed = true;
        if (Button()->isDefault())
            st.defaultButton = true;
        return st;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled())
            names << pressAction();
        return names << QAccessibleWidget::actionNames();
    }

    void doAction(const QString& strAction) override {
        if (!widget()->isEnabled())
            return;
        // Not animated, and not raised inside the action either: a handler that runs a loop
        // of its own (Start runs the stopwatch, Save opens a dialog) would hold back the
        // reply to the action and leave the screen reader waiting. Raised after the reply,
        // by the window, at the tick of the action.
        if (strAction == pressAction() || strAction == showMenuAction())
            Button()->CarryPress();
        else
            QAccessibleWidget::doAction(strAction);
    }

    QStringList keyBindingsForAction(const QString& strAction) const override {
        if (strAction == pressAction())
            return {Button()->shortcut().toString()};
        return {};
    }

private:
    CommandButton* Button() const { return static_cast<CommandButton*>(widget()); }
};

QAccessibleInterface* CommandButtonFactory(const QString& strClass, QObject* object) {
    if (strClass == QLatin1StringView(CommandButton::staticMetaObject.className()))
        if (auto* cmd = qobject_cast<CommandButton*>(object))
            return new AccessibleCommandButton(cmd);
    return nullptr;
}

} // namespace

CommandButton::CommandButton(const QString& strCaption, Form* form)
    : QPushButton(strCaption, form), m_form(form) {
    static const bool bolFactory = [] {
        QAccessible::installFactory(CommandButtonFactory);
        return true;
    }();
    Q_UNUSED(bolFactory);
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

void CommandButton::CarryPress() {
    m_form->CarryActionPress(this);
}

void CommandButton::PressAt(qint64 lngTick) {
    if (!isEnabled())
        return;
    m_lngInputTick = lngTick;
    click();
    m_lngInputTick.reset();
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
