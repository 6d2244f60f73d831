// SPDX-License-Identifier: MIT
// Commands from outside wait while the gate is held and are given in arrival order, each
// with its own arrival tick, once it opens, also past a Start whose loop runs in its handler.
#include "CommandGate.h"

#include <QEventLoop>
#include <QTest>

using remote::Command;

namespace {

struct Given {
    Command command;
    qint64 tick;
    friend bool operator==(const Given&, const Given&) = default;
};

// A window whose Start runs an event loop until a Stop comes, as the update loop does.
class LoopingTarget : public remote::CommandTarget {
public:
    void press(Command command, qint64 tick) override {
        given.append({command, tick});
        if (command == Command::Start && !m_loop) {
            QEventLoop loop;
            m_loop = &loop;
            loop.exec();
            m_loop = nullptr;
            given.append({Command::Start, -1}); // the Start's handler has returned
        } else if (command == Command::Stop && m_loop) {
            m_loop->quit();
        }
    }
    remote::Snapshot now() override { return {true, 5, 6, 7}; }
    QList<remote::LapRow> laps() override { return {{1, 5, 5, QStringLiteral("1")}}; }

    QList<Given> given;

private:
    QEventLoop* m_loop = nullptr;
};

} // namespace

class TestCommandGate : public QObject {
    Q_OBJECT

private slots:
    void waitsForATarget();
    void heldCommandsKeepOrderAndTicks();
    void commandsAfterAStartRunInsideIt();
    void carriedPressesTakeTheirPlace();
};

void TestCommandGate::waitsForATarget() {
    remote::CommandGate gate;
    QCOMPARE(gate.now().running, false);
    QCOMPARE(gate.now().lapCount, 0);
    QVERIFY(gate.laps().isEmpty());
    QVERIFY(gate.now().commandsWait); // no window yet
    gate.press(Command::Lap, 100);
    gate.press(Command::Reset, 150);
    QCoreApplication::processEvents();
    QCOMPARE(gate.waiting(), 2);
    LoopingTarget target;
    gate.setTarget(&target);
    QCOMPARE(gate.now().lapCount, 7);
    QCOMPARE(gate.laps().size(), 1);
    QTRY_COMPARE(target.given, (QList<Given>{{Command::Lap, 100}, {Command::Reset, 150}}));
    // Open and nothing queued: a command meets the state the properties show.
    QVERIFY(!gate.now().commandsWait);
    gate.hold();
    QVERIFY(gate.now().commandsWait);
    gate.release();
    QVERIFY(!gate.now().commandsWait);
}

void TestCommandGate::heldCommandsKeepOrderAndTicks() {
    remote::CommandGate gate;
    LoopingTarget target;
    gate.setTarget(&target);
    gate.press(Command::Lap, 1);
    QCOMPARE(target.given, (QList<Given>{{Command::Lap, 1}})); // open: given at once
    gate.hold();
    gate.hold(); // a message box over a dialog
    gate.press(Command::Reset, 2);
    gate.press(Command::Lap, 3);
    gate.release();
    QCoreApplication::processEvents();
    QCOMPARE(target.given.size(), 1); // one hold is left
    gate.release();
    // A command that comes before the waiting ones are given goes behind them.
    gate.press(Command::Toggle, 4);
    QCOMPARE(target.given.size(), 1);
    QTRY_COMPARE(target.given.size(), 4);
    QCOMPARE(target.given,
             (QList<Given>{
                 {Command::Lap, 1}, {Command::Reset, 2}, {Command::Lap, 3}, {Command::Toggle, 4}}));
    gate.release(); // more releases than holds change nothing
    QVERIFY(!gate.held());
}

void TestCommandGate::commandsAfterAStartRunInsideIt() {
    remote::CommandGate gate;
    LoopingTarget target;
    gate.hold();
    gate.setTarget(&target);
    gate.press(Command::Start, 10);
    gate.press(Command::Lap, 20);
    gate.press(Command::Stop, 30);
    gate.release();
    // The Lap and the Stop are given from inside the Start's loop, which the Stop ends.
    QTRY_COMPARE(target.given.size(), 4);
    QCOMPARE(
        target.given,
        (QList<Given>{
            {Command::Start, 10}, {Command::Lap, 20}, {Command::Stop, 30}, {Command::Start, -1}}));
}

void TestCommandGate::carriedPressesTakeTheirPlace() {
    remote::CommandGate gate;
    LoopingTarget target;
    gate.setTarget(&target);
    const auto carried = [&target](qint64 mark) {
        return [&target, mark] { target.given.append({Command::Toggle, mark}); };
    };
    // Open: never inside the call that brings it, but on the next turn of the loop.
    gate.carry(carried(-10));
    QVERIFY(target.given.isEmpty());
    QTRY_COMPARE(target.given, (QList<Given>{{Command::Toggle, -10}}));
    target.given.clear();
    // Held: in its place among the commands, in arrival order.
    gate.hold();
    gate.press(Command::Lap, 1);
    gate.carry(carried(-20));
    gate.press(Command::Reset, 3);
    QCoreApplication::processEvents();
    QVERIFY(target.given.isEmpty());
    QCOMPARE(gate.waiting(), 3);
    QVERIFY(gate.now().commandsWait);
    gate.release();
    QTRY_COMPARE(target.given.size(), 3);
    QCOMPARE(target.given,
             (QList<Given>{{Command::Lap, 1}, {Command::Toggle, -20}, {Command::Reset, 3}}));
}

QTEST_GUILESS_MAIN(TestCommandGate)
#include "tst_CommandGate.moc"
