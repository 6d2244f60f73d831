// SPDX-License-Identifier: MIT
// The real question box: each way of leaving it gives its own answer, and closing it with
// × or Esc is neither Yes nor No.
#include "QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using platform::Answer;

Q_DECLARE_METATYPE(platform::Answer)

class TestQtMessageBoxes : public QObject {
    Q_OBJECT

private slots:
    void askAnswers_data();
    void askAnswers();
    void askYesNoTakesCloseAsNo();
};

namespace {

// Acts on the box while it is open, again every 10 ms until it closes: a key sent before the
// box is the active window is not taken. Past the deadline the box is closed and *pbolGaveUp
// set, so that a box that never takes the key fails the test instead of hanging it.
void whenOpen(std::function<void(QMessageBox*)> act, std::shared_ptr<bool> pbolGaveUp) {
    auto* timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    // The box acted on: once it is gone, the next box (the next test's) is none of ours.
    auto acted = std::make_shared<QPointer<QMessageBox>>();
    auto didAct = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (*didAct && (box == nullptr || box != acted->data() || !box->isVisible())) {
            timer->deleteLater();
            return;
        }
        if (!box || !box->isVisible()) {
            if (deadline->hasExpired())
                timer->deleteLater();
            return;
        }
        if (deadline->hasExpired()) {
            *pbolGaveUp = true;
            timer->deleteLater();
            box->done(-1);
            return;
        }
        *didAct = true;
        *acted = box;
        act(box);
    });
    timer->start(10);
}

} // namespace

void TestQtMessageBoxes::askAnswers_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("Esc") << 0 << Answer::Closed;
    QTest::newRow("× (window closed)") << 1 << Answer::Closed;
    QTest::newRow("Enter: the default はい") << 2 << Answer::Yes;
    QTest::newRow("Alt+N: いいえ") << 3 << Answer::No;
    QTest::newRow("click いいえ") << 4 << Answer::No;
}

void TestQtMessageBoxes::askAnswers() {
    QFETCH(int, way);
    QFETCH(Answer, answer);
    QWidget owner;
    owner.show();
    auto gaveUp = std::make_shared<bool>(false);
    whenOpen(
        [way](QMessageBox* box) {
            switch (way) {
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
        },
        gaveUp);
    platform::QtMessageBoxes boxes;
    const Answer given = boxes.ask(&owner, u"記録を復元しますか?"_s, platform::DefaultAnswer::Yes);
    QVERIFY2(!*gaveUp, "the box did not take the key or click in 10 s");
    QCOMPARE(given, answer);
}

void TestQtMessageBoxes::askYesNoTakesCloseAsNo() {
    // The other questions (replace a file?) keep taking × as No.
    QWidget owner;
    owner.show();
    auto gaveUp = std::make_shared<bool>(false);
    whenOpen([](QMessageBox* box) { box->close(); }, gaveUp);
    platform::QtMessageBoxes boxes;
    const bool yes = boxes.askYesNo(&owner, u"置き換えますか?"_s, platform::DefaultAnswer::Yes);
    QVERIFY(!*gaveUp);
    QVERIFY(!yes);
}

QTEST_MAIN(TestQtMessageBoxes)
#include "tst_QtMessageBoxes.moc"
