// SPDX-License-Identifier: MIT
#include "QtMessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace platform {

QString ApplicationTitle() {
    return u"ゾラキ-J"_s;
}

namespace {

QMessageBox::Icon ToQt(MessageIcon icon) {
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
    return QMessageBox::NoIcon;
}

} // namespace

void QtMessageBoxes::Show(QObject* objOwner, const QString& strText, MessageIcon icon) {
    QMessageBox box(ToQt(icon), ApplicationTitle(), strText, QMessageBox::Ok,
                    qobject_cast<QWidget*>(objOwner));
    box.exec();
}

bool QtMessageBoxes::AskYesNo(QObject* objOwner, const QString& strText, DefaultAnswer answer) {
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), strText,
                    QMessageBox::Yes | QMessageBox::No, qobject_cast<QWidget*>(objOwner));
    box.setDefaultButton(answer == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(u"はい(&Y)"_s);
    box.button(QMessageBox::No)->setText(u"いいえ(&N)"_s);
    return box.exec() == QMessageBox::Yes;
}

Answer QtMessageBoxes::Ask(QObject* objOwner, const QString& strText, DefaultAnswer answer) {
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), strText,
                    QMessageBox::Yes | QMessageBox::No, qobject_cast<QWidget*>(objOwner));
    box.setDefaultButton(answer == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(u"はい(&Y)"_s);
    box.button(QMessageBox::No)->setText(u"いいえ(&N)"_s);
    // Without an escape button of its own, the box takes No for × and Esc.
    QAbstractButton* btnClose = box.addButton(QMessageBox::Cancel);
    btnClose->hide();
    box.setEscapeButton(btnClose);
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Yes))
        return Answer::Yes;
    if (box.clickedButton() == box.button(QMessageBox::No))
        return Answer::No;
    return Answer::Closed;
}

} // namespace platform
