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
    explicit AccessibleTextBox(TextBox* field)
        : QAccessibleWidget(field, QAccessible::EditableText) {
        // Qt looks these signals up by their text, so a changed signature is not caught by the
        // compiler. Widgets connected to them are reported as controlled by this box.
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    QString text(QAccessible::Text t) const override {
        // Only the value comes from the box's content; name, description and the other kinds stay
        // with the base class.
        if (t == QAccessible::Value)
            return box()->text();
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& newText) override {
        if (t != QAccessible::Value)
            return QAccessibleWidget::setText(t, newText);
        // A read-only box ignores the new value, because QLineEdit::setText itself would still
        // change it.
        if (!box()->isReadOnly())
            box()->setText(newText);
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.readOnly = box()->isReadOnly();
        st.editable = !box()->isReadOnly();
        st.selectableText = true;
        return st;
    }
    // The result travels as a bare void pointer, and each base class sits at its own address
    // inside the object. The cast to the requested interface must therefore come first; returning
    // plain this would make the caller use the wrong function table.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Text.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // A line edit has at most one selection, so only index 0 can exist; otherwise both offsets
        // stay 0.
        if (index == 0 && box()->hasSelectedText()) {
            *start = box()->selectionStart();
            *end = box()->selectionEnd();
        }
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0)
            box()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        // QLineEdit wants a start and a length, not an end: the range 2 to 5 becomes start 2,
        // length 3.
        if (index == 0)
            box()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    QString text(int start, int end) const override {
        return accessibleTextRange(box()->text(), start, end);
    }
    int characterCount() const override { return int(box()->text().size()); }
    QRect characterRect(int offset) const override {
        const QString newText = box()->text();
        // The position after the last character is valid for the caret but has no character, so it
        // gets a null rectangle too.
        if (offset < 0 || offset >= newText.size())
            return QRect();
        // Where the caret would stand before and after the character; the box scrolls only
        // when its text is wider than it, which three digits never are.
        const QFontMetrics metrics(box()->font());
        const QRect caretRect = box()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int caretX = metrics.horizontalAdvance(newText.left(box()->cursorPosition()));
        // Subtracting the width of the text before the caret gives the x where the text begins,
        // whatever the alignment. With the caret at x 30 after 16 pixels of text, the text begins
        // at 14; a character preceded by 8 pixels then starts at 22.
        const int left =
            caretRect.center().x() - caretX + metrics.horizontalAdvance(newText.left(offset));
        const QRect localRect(left, caretRect.top(),
                              std::max(1, metrics.horizontalAdvance(newText.at(offset))),
                              caretRect.height());
        return QRect(box()->mapToGlobal(localRect.topLeft()), localRect.size());
    }
    // The result is a caret position, so a point inside the box but right of the text gives the
    // text length; a point outside the box gives -1.
    int offsetAtPoint(const QPoint& globalPos) const override {
        const QPoint localPos = box()->mapFromGlobal(globalPos);
        return box()->rect().contains(localPos) ? box()->cursorPositionAt(localPos) : -1;
    }
    // The caret ends at start, so the beginning of the range is what stays visible if the range is
    // wider than the box. Any selection is dropped.
    void scrollToSubstring(int start, int end) override {
        box()->setCursorPosition(end);
        box()->setCursorPosition(start);
    }
    QString attributes(int offset, int* start, int* end) const override {
        wholeAttributeRun(characterCount(), offset, start, end);
        return QString();
    }

    // Editable text, through the box's own editing so that its length limit holds.
    void deleteText(int start, int end) override {
        // An empty range must stop here: with nothing selected, del() would remove the character
        // right of the caret.
        if (box()->isReadOnly() || end <= start)
            return;
        box()->setSelection(start, end - start);
        box()->del();
    }
    void insertText(int offset, const QString& newText) override {
        if (box()->isReadOnly())
            return;
        // Moving the caret also clears the selection, which insert() would otherwise replace.
        box()->setCursorPosition(offset);
        box()->insert(newText);
    }
    void replaceText(int start, int end, const QString& newText) override {
        if (box()->isReadOnly())
            return;
        // insert() removes the selection before it adds text, so the freed room counts towards the
        // length limit: with a limit of 3, replacing 0 to 2 of "123" by "45" gives "453".
        box()->setSelection(start, end - start);
        box()->insert(newText);
    }

private:
    // The cast holds because the constructor accepts nothing but a TextBox.
    TextBox* box() const { return static_cast<TextBox*>(widget()); }
};

// Qt asks with the class names of an object from the most derived upwards, so a subclass gets here
// under the TextBox name unless something answers earlier. Null lets Qt try further.
QAccessibleInterface* textBoxFactory(const QString& className, QObject* object) {
    if (className == QLatin1StringView(TextBox::staticMetaObject.className()))
        if (auto* field = qobject_cast<TextBox*>(object))
            return new AccessibleTextBox(field);
    return nullptr;
}

bool movesWithinWindow(const QFocusEvent* event) {
    return event->reason() != Qt::ActiveWindowFocusReason &&
           event->reason() != Qt::PopupFocusReason;
}

// The length limit counts UTF-16 units: a paste cut at it can end in half a character (a
// lone surrogate, shown as �). What is left of a cut character goes.
class WholeCharacters final : public QValidator {
public:
    using QValidator::QValidator;
    // Repairs the input in place and never rejects it, so Return still works. For "a" plus a lone
    // high surrogate with pos 2, index 1 is removed, pos becomes 1 and "a" remains.
    State validate(QString& input, int& pos) const override {
        for (qsizetype i = 0; i < input.size();) {
            const bool pair =
                i + 1 < input.size() && input[i].isHighSurrogate() && input[i + 1].isLowSurrogate();
            if (pair) {
                i += 2;
            } else if (input[i].isSurrogate()) {
                // The index stays put, since the next unit has moved into this place.
                input.remove(i, 1);
                if (pos > i)
                    --pos;
            } else {
                ++i;
            }
        }
        return Acceptable;
    }
};

} // namespace

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
    // The static's initializer runs once, with the first text box; later ones skip it.
    static const bool factory = [] {
        QAccessible::installFactory(textBoxFactory);
        return true;
    }();
    Q_UNUSED(factory);
    setValidator(new WholeCharacters(this));
}

void TextBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (movesWithinWindow(event))
        emit focusEntered();
}

void TextBox::focusOutEvent(QFocusEvent* event) {
    // The base class goes first, so an editingFinished it emits arrives before focusLeft.
    QLineEdit::focusOutEvent(event);
    if (movesWithinWindow(event))
        emit focusLeft();
}

} // namespace platform
