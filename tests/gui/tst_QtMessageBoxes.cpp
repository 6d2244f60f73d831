// SPDX-License-Identifier: MIT
// The real question box: each way of leaving it gives its own answer, and closing it with
// × or Esc is neither Yes nor No.
#include "QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

using namespace Qt::StringLiterals;
using platform::Answer;

Q_DECLARE_METATYPE(platform::Answer)

class TestQtMessageBoxes : public QObject {
    Q_OBJECT

private slots:
    void AskAnswers_data();
    void AskAnswers();
    void AskYesNoTakesCloseAsNo();
};

namespace {

// Acts on the box once it is open; gives up (closing nothing) after a deadline.
void WhenOpen(std::function<void(QMessageBox*)> fnAct) {
    auto* timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fnAct, deadline] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            if (deadline->hasExpired())
                timer->deleteLater();
            return;
        }
        timer->deleteLater();
        fnAct(box);
    });
    timer->start(10);
}

} // namespace

void TestQtMessageBoxes::AskAnswers_data() {
    QTest::addColumn<int>("intWay");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("Esc") << 0 << Answer::Closed;
    QTest::newRow("× (window closed)") << 1 << Answer::Closed;
    QTest::newRow("Enter: the default はい") << 2 << Answer::Yes;
    QTest::newRow("Alt+N: いいえ") << 3 << Answer::No;
    QTest::newRow("click いいえ") << 4 << Answer::No;
}

void TestQtMessageBoxes::AskAnswers() {
    QFETCH(int, intWay);
    QFETCH(Answer, answer);
    QWidget owner;
    owner.show();
    WhenOpen([intWay](QMessageBox* box) {
        switch (intWay) {
        case 0:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case 1:
            box->close();
            break;
        case 2:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case 3:
            QTest::keyClick(box, Qt::Key_N, Qt::AltModifier);
            break;
        default:
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
            break;
        }
    });
    platform::QtMessageBoxes boxes;
    QCOMPARE(boxes.Ask(&owner, u"記録を復元しますか?"_s, platform::DefaultAnswer::Yes), answer);
}

void TestQtMessageBoxes::AskYesNoTakesCloseAsNo() {
    // The other questions (replace a file?) keep taking × as No.
    QWidget owner;
    owner.show();
    WhenOpen([](QMessageBox* box) { box->close(); });
    platform::QtMessageBoxes boxes;
    QVERIFY(!boxes.AskYesNo(&owner, u"置き換えますか?"_s, platform::DefaultAnswer::Yes));
}

QTEST_MAIN(TestQtMessageBoxes)
#include "tst_QtMessageBoxes.moc"
