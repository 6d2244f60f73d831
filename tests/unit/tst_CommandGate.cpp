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
    qint64 lngTick;
    friend bool operator==(const Given&, const Given&) = default;
};

// A window whose Start runs an event loop until a Stop comes, as the update loop does.
class LoopingTarget : public remote::CommandTarget {
public:
    void Press(Command command, qint64 lngTick) override {
        given.append({command, lngTick});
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
    remote::Snapshot Now() override { return {true, 5, 6, 7}; }
    QList<remote::LapRow> Laps() override { return {{1, 5, 5, QStringLiteral("1")}}; }

    QList<Given> given;

private:
    QEventLoop* m_loop = nullptr;
};

} // namespace

class TestCommandGate : public QObject {
    Q_OBJECT

private slots:
    void WaitsForATarget();
    void HeldCommandsKeepOrderAndTicks();
    void CommandsAfterAStartRunInsideIt();
    void CarriedPressesTakeTheirPlace();
};

void TestCommandGate::WaitsForATarget() {
    remote::CommandGate gate;
    QCOMPARE(gate.Now().bolRunning, false);
    QCOMPARE(gate.Now().intLapCount, 0);
    QVERIFY(gate.Laps().isEmpty());
    QVERIFY(gate.Now().bolCommandsWait); // no window yet
    gate.Press(Command::Lap, 100);
    gate.Press(Command::Reset, 150);
    QCoreApplication::processEvents();
    QCOMPARE(gate.Waiting(), 2);
    LoopingTarget target;
    gate.SetTarget(&target);
    QCOMPARE(gate.Now().intLapCount, 7);
    QCOMPARE(gate.Laps().size(), 1);
    QTRY_COMPARE(target.given, (QList<Given>{{Command::Lap, 100}, {Command::Reset, 150}}));
    // Open and nothing queued: a command meets the state the properties show.
    QVERIFY(!gate.Now().bolCommandsWait);
    gate.Hold();
    QVERIFY(gate.Now().bolCommandsWait);
    gate.Release();
    QVERIFY(!gate.Now().bolCommandsWait);
}

void TestCommandGate::HeldCommandsKeepOrderAndTicks() {
    remote::CommandGate gate;
    LoopingTarget target;
    gate.SetTarget(&target);
    gate.Press(Command::Lap, 1);
    QCOMPARE(target.given, (QList<Given>{{Command::Lap, 1}})); // open: given at once
    gate.Hold();
    gate.Hold(); // a message box over a dialog
    gate.Press(Command::Reset, 2);
    gate.Press(Command::Lap, 3);
    gate.Release();
    QCoreApplication::processEvents();
    QCOMPARE(target.given.size(), 1); // one hold is left
    gate.Release();
    // A command that comes before the waiting ones are given goes behind them.
    gate.Press(Command::Toggle, 4);
    QCOMPARE(target.given.size(), 1);
    QTRY_COMPARE(target.given.size(), 4);
    QCOMPARE(target.given,
             (QList<Given>{
                 {Command::Lap, 1}, {Command::Reset, 2}, {Command::Lap, 3}, {Command::Toggle, 4}}));
    gate.Release(); // more releases than holds change nothing
    QVERIFY(!gate.Held());
}

void TestCommandGate::CommandsAfterAStartRunInsideIt() {
    remote::CommandGate gate;
    LoopingTarget target;
    gate.Hold();
    gate.SetTarget(&target);
    gate.Press(Command::Start, 10);
    gate.Press(Command::Lap, 20);
    gate.Press(Command::Stop, 30);
    gate.Release();
    // The Lap and the Stop are given from inside the Start's loop, which the Stop ends.
    QTRY_COMPARE(target.given.size(), 4);
    QCOMPARE(
        target.given,
        (QList<Given>{
            {Command::Start, 10}, {Command::Lap, 20}, {Command::Stop, 30}, {Command::Start, -1}}));
}

void TestCommandGate::CarriedPressesTakeTheirPlace() {
    remote::CommandGate gate;
    LoopingTarget target;
    gate.SetTarget(&target);
    const auto carried = [&target](qint64 lngMark) {
        return [&target, lngMark] { target.given.append({Command::Toggle, lngMark}); };
    };
    // Open: never inside the call that brings it, but on the next turn of the loop.
    gate.Carry(carried(-10));
    QVERIFY(target.given.isEmpty());
    QTRY_COMPARE(target.given, (QList<Given>{{Command::Toggle, -10}}));
    target.given.clear();
    // Held: in its place among the commands, in arrival order.
    gate.Hold();
    gate.Press(Command::Lap, 1);
    gate.Carry(carried(-20));
    gate.Press(Command::Reset, 3);
    QCoreApplication::processEvents();
    QVERIFY(target.given.isEmpty());
    QCOMPARE(gate.Waiting(), 3);
    QVERIFY(gate.Now().bolCommandsWait);
    gate.Release();
    QTRY_COMPARE(target.given.size(), 3);
    QCOMPARE(target.given,
             (QList<Given>{{Command::Lap, 1}, {Command::Toggle, -20}, {Command::Reset, 3}}));
}

QTEST_GUILESS_MAIN(TestCommandGate)
#include "tst_CommandGate.moc"
