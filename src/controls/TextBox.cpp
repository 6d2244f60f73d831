// SPDX-License-Identifier: MIT
#include "TextBox.h"

#include "AccessibleText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QValidator>
#include <algorithm>

namespace platform {

namespace {

// What assistive technology sees of a text box: Qt's own line edit interface reports every
// text attribute run as empty, and Orca then reads the text one character short ("1" for
// "12"); here one run spans the whole text, which has no attributes of its own.
class AccessibleTextBox final : public QAccessibleWidget,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
public:
    explicit AccessibleTextBox(TextBox* txt) : QAccessibleWidget(txt, QAccessible::EditableText) {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return Box()->text();
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& strText) override {
        if (t != QAccessible::Value)
            return QAccessibleWidget::setText(t, strText);
        if (!Box()->isReadOnly())
            Box()->setText(strText);
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.readOnly = Box()->isReadOnly();
        st.editable = !Box()->isReadOnly();
        st.selectableText = true;
        return st;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Text.
    void selection(int intIndex, int* intStart, int* intEnd) const override {
        *intStart = *intEnd = 0;
        if (intIndex == 0 && Box()->hasSelectedText()) {
            *intStart = Box()->selectionStart();
            *intEnd = Box()->selectionEnd();
        }
    }
    int selectionCount() const override { return Box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int intStart, int intEnd) override { setSelection(0, intStart, intEnd); }
    void removeSelection(int intIndex) override {
        if (intIndex == 0)
            Box()->deselect();
    }
    void setSelection(int intIndex, int intStart, int intEnd) override {
        if (intIndex == 0)
            Box()->setSelection(intStart, intEnd - intStart);
    }
    int cursorPosition() const override { return Box()->cursorPosition(); }
    void setCursorPosition(int intPosition) override { Box()->setCursorPosition(intPosition); }
    QString text(int intStart, int intEnd) const override {
        return AccessibleTextRange(Box()->text(), intStart, intEnd);
    }
    int characterCount() const override { return int(Box()->text().size()); }
    QRect characterRect(int intOffset) const override {
        const QString strText = Box()->text();
        if (intOffset < 0 || intOffset >= strText.size())
            return QRect();
        // Where the caret would stand before and after the character; the box scrolls only
        // when its text is wider than it, which three digits never are.
        const QFontMetrics metrics(Box()->font());
        const QRect rectCaret = Box()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int intCaretX = metrics.horizontalAdvance(strText.left(Box()->cursorPosition()));
        const int intLeft =
            rectCaret.center().x() - intCaretX + metrics.horizontalAdvance(strText.left(intOffset));
        const QRect rectLocal(intLeft, rectCaret.top(),
                              std::max(1, metrics.horizontalAdvance(strText.at(intOffset))),
                              rectCaret.height());
        return QRect(Box()->mapToGlobal(rectLocal.topLeft()), rectLocal.size());
    }
    int offsetAtPoint(const QPoint& ptGlobal) const override {
        const QPoint ptLocal = Box()->mapFromGlobal(ptGlobal);
        return Box()->rect().contains(ptLocal) ? Box()->cursorPositionAt(ptLocal) : -1;
    }
    void scrollToSubstring(int intStart, int intEnd) override {
        Box()->setCursorPosition(intEnd);
        Box()->setCursorPosition(intStart);
    }
    QString attributes(int intOffset, int* intStart, int* intEnd) const override {
        WholeAttributeRun(characterCount(), intOffset, intStart, intEnd);
        return QString();
    }

    // Editable text, through the box's own editing so that its length limit holds.
    void deleteText(int intStart, int intEnd) override {
        if (Box()->isReadOnly() || intEnd <= intStart)
            return;
        Box()->setSelection(intStart, intEnd - intStart);
        Box()->del();
    }
    void insertText(int intOffset, const QString& strText) override {
        if (Box()->isReadOnly())
            return;
        Box()->setCursorPosition(intOffset);
        Box()->insert(strText);
    }
    void replaceText(int intStart, int intEnd, const QString& strText) override {
        if (Box()->isReadOnly())
            return;
        Box()->setSelection(intStart, intEnd - intStart);
        Box()->insert(strText);
    }

private:
    TextBox* Box() const { return static_cast<TextBox*>(widget()); }
};

QAccessibleInterface* TextBoxFactory(const QString& strClass, QObject* object) {
    if (strClass == QLatin1StringView(TextBox::staticMetaObject.className()))
        if (auto* txt = qobject_cast<TextBox*>(object))
            return new AccessibleTextBox(txt);
    return nullptr;
}

bool MovesWithinWindow(const QFocusEvent* event) {
    return event->reason() != Qt::ActiveWindowFocusReason &&
           event->reason() != Qt::PopupFocusReason;
}

// The length limit counts UTF-16 units: a paste cut at it can end in half a character (a
// lone surrogate, shown as �). What is left of a cut character goes.
class WholeCharacters final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& strInput, int& intPos) const override {
        for (qsizetype i = 0; i < strInput.size();) {
            const bool bolPair = i + 1 < strInput.size() && strInput[i].isHighSurrogate() &&
                                 strInput[i + 1].isLowSurrogate();
            if (bolPair) {
                i += 2;
            } else if (strInput[i].isSurrogate()) {
                strInput.remove(i, 1);
                if (intPos > i)
                    --intPos;
            } else {
                ++i;
            }
        }
        return Acceptable;
    }
};

} // namespace

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
    static const bool bolFactory = [] {
        QAccessible::installFactory(TextBoxFactory);
        return true;
    }();
    Q_UNUSED(bolFactory);
    setValidator(new WholeCharacters(this));
}

void TextBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (MovesWithinWindow(event))
        emit GotFocus();
}

void TextBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (MovesWithinWindow(event))
        emit LostFocus();
}

} // namespace platform
