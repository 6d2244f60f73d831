// SPDX-License-Identifier: MIT
#include "TextBox.h"

#include <QFocusEvent>
#include <QValidator>

namespace platform {

namespace {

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
