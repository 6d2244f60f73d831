// SPDX-License-Identifier: MIT
#include "TextBox.h"

#include <QFocusEvent>

namespace platform {

namespace {

bool MovesWithinWindow(const QFocusEvent* event) {
    return event->reason() != Qt::ActiveWindowFocusReason &&
           event->reason() != Qt::PopupFocusReason;
}

} // namespace

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {}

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
