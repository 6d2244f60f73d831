// SPDX-License-Identifier: MIT
#include "QtMessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace platform {

// Shows modal Qt message boxes under one shared title and turns the button pressed into the
// caller's result. Each call builds its box on the stack and blocks in exec() until it is closed.
// The owner becomes the parent only if it is a widget; otherwise the box has none.
QString applicationTitle() {
    return u"ゾラキ-J"_s;
}

namespace {

QMessageBox::Icon toQt(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    }
    // Reached only by a value outside the enumerators.
    return QMessageBox::NoIcon;
}

} // namespace

void QtMessageBoxes::show(QObject* ownerObject, const QString& text, MessageIcon icon) {
    QMessageBox box(toQt(icon), applicationTitle(), text, QMessageBox::Ok,
                    qobject_cast<QWidget*>(ownerObject));
    box.exec();
}

bool QtMessageBoxes::askYesNo(QObject* ownerObject, const QString& text, DefaultAnswer answer) {
    QMessageBox box(QMessageBox::Question, applicationTitle(), text,
                    QMessageBox::Yes | QMessageBox::No, qobject_cast<QWidget*>(ownerObject));
    // The default button is the one Enter presses.
    box.setDefaultButton(answer == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
    // Only the label changes; the button keeps its Yes identity, which the comparison with the
    // result relies on.
    box.button(QMessageBox::Yes)->setText(u"はい(&Y)"_s);
    box.button(QMessageBox::No)->setText(u"いいえ(&N)"_s);
    // Closing the box counts as No, so it cannot be told from a real No here; ask() makes that
    // difference.
    return box.exec() == QMessageBox::Yes;
}

Answer QtMessageBoxes::ask(QObject* ownerObject, const QString& text, DefaultAnswer answer) {
    QMessageBox box(QMessageBox::Question, applicationTitle(), text,
                    QMessageBox::Yes | QMessageBox::No, qobject_cast<QWidget*>(ownerObject));
    box.setDefaultButton(answer == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(u"はい(&Y)"_s);
    box.button(QMessageBox::No)->setText(u"いいえ(&N)"_s);
    // Without an escape button of its own, the box takes No for × and Esc.
    QAbstractButton* closeButton = box.addButton(QMessageBox::Cancel);
    // Hidden, it still serves as the escape button, while the user sees just Yes and No.
    closeButton->hide();
    box.setEscapeButton(closeButton);
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Yes))
        return Answer::Yes;
    if (box.clickedButton() == box.button(QMessageBox::No))
        return Answer::No;
    // Neither visible button was clicked, so the box was closed or escaped.
    return Answer::Closed;
}

} // namespace platform
