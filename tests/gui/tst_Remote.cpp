// SPDX-License-Identifier: MIT
// The session-bus interface on a private bus: each method runs the handler of its button,
// with the tick of the call's arrival, and says what changed.
#include "ApplicationAdaptor.h"
#include "BusService.h"
#include "FakeServices.h"
#include "MainWindow.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using fakes::MainRig;
using remote::Command;

namespace {

// The service's view of the clock: each reading of the arrival is followed by later ms
// before anything else can read it, as on a busy machine between the call's arrival and the
// handler; a handler that took the tick itself would record the later time.
class ArrivalClock final : public platform::Clock {
public:
    ArrivalClock(fakes::FakeClock& clock, qint64 later) : m_clock(clock), m_later(later) {}
    qint64 tick() override {
        const qint64 tick = m_clock.tick();
        m_clock.advance(m_later);
        return tick;
    }
    QTime timeOfDay() override { return m_clock.timeOfDay(); }
    QDateTime wallClock() override { return m_clock.wallClock(); }
    std::optional<qint64> inputStampOffsetUs() override { return m_clock.inputStampOffsetUs(); }

private:
    fakes::FakeClock& m_clock;
    qint64 m_later;
};

// What a command leaves behind, in every part that the handlers write. The elapsed times
// are compared only once stopped: while running the next passes move them on.
struct Outcome {
    int sounds = 0;
    QString defaultText;
    int stopped = 0;
    int running = 0;
    int lapCount = 0;
    QStringList entries;
    qint64 splitStart = 0;
    qint64 lapStart = 0;
    qint64 splitElapsed = -1;
    qint64 lapElapsed = -1;
    QStringList signalNames;

    bool operator==(const Outcome&) const = default;
};

QString describe(const Outcome& o) {
    return u"sounds %1, default %2, stopped %3, running %4, laps %5 [%6], starts %7/%8, "
           "elapsed %9/%10, signals [%11]"_s.arg(o.sounds)
               .arg(o.defaultText)
               .arg(o.stopped)
               .arg(o.running)
               .arg(o.lapCount)
               .arg(o.entries.join(u"; "_s))
               .arg(o.splitStart)
               .arg(o.lapStart)
               .arg(o.splitElapsed)
               .arg(o.lapElapsed)
               .arg(o.signalNames.join(u' '));
}

// Ms before the command, and how long the call takes to reach its handler.
constexpr qint64 GAP_MS = 270;
constexpr qint64 LATER_MS = 40;

} // namespace

Q_DECLARE_METATYPE(Command)

class TestRemote : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void busAndButtonRunTheSameHandler_data();
    void busAndButtonRunTheSameHandler();
    void arrivalTickIsKeptWithinItsBounds_data();
    void arrivalTickIsKeptWithinItsBounds();
    void secondServiceTakesTheNameOver();
    void getLapsGivesTheHeldMilliseconds();

private:
    // Brings the window of rig to the state of the row: two laps recorded and stopped, or running
    // (with full, 255 laps recorded), then runs give() and returns what it left once done() says
    // the command has been handled.
    Outcome run(MainRig& rig, remote::BusService& service, bool running, bool full,
                const std::function<void()>& give, const std::function<bool()>& done);

    QProcess m_daemon;
    QString m_address;
    bool m_timedOut = false; // a run or a command that Run waited for did not end
};

void TestRemote::initTestCase() {
    m_daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    QVERIFY2(m_daemon.waitForStarted(), "dbus-daemon does not start");
    const QDeadlineTimer deadline(30000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(int(deadline.remainingTime()));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY2(!m_address.isEmpty(), "dbus-daemon gave no address");
}

void TestRemote::cleanupTestCase() {
    QDBusConnection::disconnectFromBus(u"service"_s);
    QDBusConnection::disconnectFromBus(u"client"_s);
    QDBusConnection::disconnectFromBus(u"second"_s);
    m_daemon.terminate();
    m_daemon.waitForFinished();
}

Outcome TestRemote::run(MainRig& rig, remote::BusService& service, bool running, bool full,
                        const std::function<void()>& give, const std::function<bool()>& done) {
    MainWindow& form = rig.mainWindow();
    form.show();
    remote::followWindow(form, service);
    QStringList signalNames;
    connect(&service, &remote::BusService::Started, this, [&] { signalNames << u"Started"_s; });
    connect(&service, &remote::BusService::Stopped, this, [&] { signalNames << u"Stopped"_s; });
    connect(&service, &remote::BusService::LapRecorded, this,
            [&](int n, const QString& entry) { signalNames << u"Lap %1 %2"_s.arg(n).arg(entry); });
    connect(&service, &remote::BusService::ResetDone, this, [&] { signalNames << u"Reset"_s; });

    std::optional<Outcome> outcome;
    const auto take = [&] {
        Outcome o;
        o.sounds = int(rig.sound.played.size());
        o.defaultText = form.defaultButton() ? form.defaultButton()->objectName() : QString();
        o.stopped = !form.isRunning();
        o.running = form.isRunning();
        o.lapCount = form.lapSlots().lapCount;
        for (int i = 0; i < form.lapList->entryCount(); ++i)
            o.entries << form.lapList->entryText(i);
        o.splitStart = form.splitChannel().startTick;
        o.lapStart = form.lapChannel().startTick;
        if (!form.isRunning()) {
            o.splitElapsed = form.splitChannel().elapsedMs;
            o.lapElapsed = form.lapChannel().elapsedMs;
        }
        o.signalNames = signalNames;
        return o;
    };
    // Takes the outcome as soon as the command has been handled, also from inside a run
    // that the command started (and then ends that run).
    QTimer probe;
    probe.setInterval(1);
    connect(&probe, &QTimer::timeout, this, [&] {
        if (outcome || !done())
            return;
        outcome = take();
        probe.stop();
        if (!running && form.isRunning())
            form.stopButton->click();
    });
    const auto command = [&] {
        signalNames.clear();
        rig.clock.advance(GAP_MS);
        probe.start();
        give();
        // A press is handled when it returns, unless it started a run (the probe took it).
        if (!outcome && done()) {
            outcome = take();
            probe.stop();
        }
    };

    // The same history before every command: a run with laps (255 of them when full).
    const bool ran = rig.runScript({
        [&] { rig.clock.advance(500); },
        [&] {
            rig.clock.advance(120);
            for (int i = 0; i < (full ? 255 : 2); ++i) {
                rig.clock.advance(3);
                form.lapButton->click();
            }
        },
        [&] {
            rig.clock.advance(80);
            if (running)
                command();
        },
        // A call is handled in the loop's event pump.
        [&] {
            if (running && !QTest::qWaitFor([&] { return outcome.has_value(); }, 20000))
                m_timedOut = true;
        },
    });
    if (!ran)
        m_timedOut = true;
    if (!running)
        command();
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 20000)) {
        m_timedOut = true;
        return take();
    }
    return *outcome;
}

void TestRemote::busAndButtonRunTheSameHandler_data() {
    QTest::addColumn<Command>("method");
    QTest::addColumn<QString>("button"); // the button whose press the call must equal
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("full");        // 255 laps recorded
    QTest::addColumn<QStringList>("told"); // the signals it gives, by name

    QTest::newRow("Start, stopped")
        << Command::Start << u"startButton"_s << false << false << QStringList{u"Started"_s};
    QTest::newRow("Start, running")
        << Command::Start << u"startButton"_s << true << false << QStringList{};
    QTest::newRow("Stop, stopped")
        << Command::Stop << u"stopButton"_s << false << false << QStringList{};
    QTest::newRow("Stop, running")
        << Command::Stop << u"stopButton"_s << true << false << QStringList{u"Stopped"_s};
    QTest::newRow("Toggle, stopped")
        << Command::Toggle << u"startButton"_s << false << false << QStringList{u"Started"_s};
    QTest::newRow("Toggle, running")
        << Command::Toggle << u"stopButton"_s << true << false << QStringList{u"Stopped"_s};
    QTest::newRow("Lap, stopped") << Command::Lap << u"lapButton"_s << false << false
                                  << QStringList{};
    QTest::newRow("Lap, running") << Command::Lap << u"lapButton"_s << true << false
                                  << QStringList{u"Lap"_s};
    QTest::newRow("Lap, running, 255 laps")
        << Command::Lap << u"lapButton"_s << true << true << QStringList{};
    QTest::newRow("Reset, stopped")
        << Command::Reset << u"resetButton"_s << false << false << QStringList{u"Reset"_s};
    QTest::newRow("Reset, running")
        << Command::Reset << u"resetButton"_s << true << false << QStringList{u"Reset"_s};
}

void TestRemote::busAndButtonRunTheSameHandler() {
    QFETCH(Command, method);
    QFETCH(QString, button);
    QFETCH(bool, running);
    QFETCH(bool, full);
    QFETCH(QStringList, told);
    m_timedOut = false;

    Outcome byButton;
    {
        MainRig rig;
        rig.create();
        remote::BusService quiet(rig.mainWindow(), rig.clock, QDBusConnection(u"none"_s));
        bool pressed = false;
        byButton = run(
            rig, quiet, running, full,
            [&] {
                pressed = true;
                QTest::mouseClick(rig.mainWindow().findChild<QWidget*>(button), Qt::LeftButton);
            },
            [&] { return pressed; });
    }

    // The same command over the bus, as a call that makeCall makes; with the application
    // interface, as a launcher's desktop action sends it.
    const auto throughBus = [&](bool withApplication,
                                const std::function<QDBusMessage()>& makeCall) {
        Outcome outcome;
        MainRig rig;
        rig.create();
        ArrivalClock arrival(rig.clock, LATER_MS);
        QDBusConnection service = QDBusConnection::connectToBus(m_address, u"service"_s);
        QDBusConnection client = QDBusConnection::connectToBus(m_address, u"client"_s);
        if (!service.isConnected() || !client.isConnected()) {
            QTest::qFail("no connection to the test bus", __FILE__, __LINE__);
            return outcome;
        }
        std::unique_ptr<QDBusPendingCallWatcher> watcher;
        {
            remote::BusService bus(rig.mainWindow(), arrival, service);
            std::optional<remote::ApplicationAdaptor> application;
            if (withApplication)
                application.emplace(&bus, service, rig.mainWindow(), arrival,
                                    remote::ApplicationAdaptor::Handlers{});
            if (bus.registerOnBus()) {
                outcome = run(
                    rig, bus, running, full,
                    [&] {
                        watcher =
                            std::make_unique<QDBusPendingCallWatcher>(client.asyncCall(makeCall()));
                    },
                    [&] { return watcher && watcher->isFinished(); });
            }
        }
        QDBusConnection::disconnectFromBus(u"service"_s);
        if (!watcher || !watcher->isFinished())
            QTest::qFail("the call was not answered", __FILE__, __LINE__);
        else if (watcher->isError())
            QTest::qFail(qPrintable(watcher->error().message()), __FILE__, __LINE__);
        return outcome;
    };
    const Outcome byBus = throughBus(false, [&] {
        return QDBusMessage::createMethodCall(remote::busName(), remote::objectPath(),
                                              remote::interfaceName(),
                                              remote::infoOf(method).method);
    });
    if (QTest::currentTestFailed())
        return;
    const Outcome byAction = throughBus(true, [&] {
        QDBusMessage call =
            QDBusMessage::createMethodCall(remote::busName(), remote::objectPath(),
                                           u"org.freedesktop.Application"_s, u"ActivateAction"_s);
        call << remote::infoOf(method).option << QVariantList() << QVariantMap();
        return call;
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!m_timedOut);
    QVERIFY2(byBus == byButton, qPrintable(u"by the bus: %1\nby %2: %3"_s.arg(
                                    describe(byBus), button, describe(byButton))));
    QVERIFY2(byAction == byButton, qPrintable(u"by the action: %1\nby %2: %3"_s.arg(
                                       describe(byAction), button, describe(byButton))));
    // Not an outcome that two broken paths share: the command did what its button does.
    if (method == Command::Lap && running && !full)
        QCOMPARE(byButton.lapCount, 3);
    QStringList names;
    for (const QString& signal : byButton.signalNames)
        names << signal.section(u' ', 0, 0);
    QCOMPARE(names, told);
}

void TestRemote::arrivalTickIsKeptWithinItsBounds_data() {
    QTest::addColumn<qint64>("arrival"); // ms relative to the command's delivery
    QTest::addColumn<qint64>("recorded");
    // The latest pass ran 100 ms before the delivery, the Start 1100 ms before it.
    QTest::newRow("between the pass and now") << qint64(-30) << qint64(-30);
    QTest::newRow("at the delivery") << qint64(0) << qint64(0);
    // As a command held while a dialog was open, the tick timer's passes going on.
    QTest::newRow("before the latest pass") << qint64(-250) << qint64(-250);
    QTest::newRow("before the Start") << qint64(-5000) << qint64(-1100);
    QTest::newRow("after the delivery") << qint64(500) << qint64(0);
}

void TestRemote::arrivalTickIsKeptWithinItsBounds() {
    QFETCH(qint64, arrival);
    QFETCH(qint64, recorded);
    MainRig rig;
    MainWindow& form = rig.create();
    form.show();
    qint64 delivery = 0;
    rig.runScript({
        [&] { rig.clock.advance(1000); }, // the passes from here on are the latest ones
        [&] {
            rig.clock.advance(100);
            delivery = rig.clock.nowTick;
            form.press(Command::Lap, delivery + arrival);
        },
    });
    QCOMPARE(form.lapSlots().lapCount, 1);
    QCOMPARE(form.lapChannel().startTick, delivery + recorded);
}

void TestRemote::secondServiceTakesTheNameOver() {
    MainRig first;
    MainRig second;
    first.create();
    MainWindow& formSecond = second.create();
    // The second copy's window holds two laps, the first one's none.
    QVERIFY(second.runScript({[&] { second.clock.advance(100); },
                              [&] { formSecond.lapButton->click(); },
                              [&] { formSecond.lapButton->click(); }}));
    QDBusConnection connFirst = QDBusConnection::connectToBus(m_address, u"service"_s);
    QDBusConnection connSecond = QDBusConnection::connectToBus(m_address, u"second"_s);
    QDBusConnection client = QDBusConnection::connectToBus(m_address, u"client"_s);
    remote::BusService busSecond(formSecond, second.clock, connSecond);
    {
        remote::BusService busFirst(first.mainWindow(), first.clock, connFirst);
        QVERIFY(busFirst.registerOnBus());
        QVERIFY(busSecond.registerOnBus()); // queued for the name
        QCOMPARE(connSecond.interface()->serviceOwner(remote::busName()).value(),
                 connFirst.baseService());
        QVERIFY(busFirst.ownsName());
        QVERIFY(!busSecond.ownsName());
    }
    // The first copy is gone: the bus hands the name to the second, and a call by the name
    // reaches the second copy's window.
    QTRY_VERIFY(busSecond.ownsName());
    QCOMPARE(client.interface()->serviceOwner(remote::busName()).value(), connSecond.baseService());
    QDBusMessage get = QDBusMessage::createMethodCall(
        remote::busName(), remote::objectPath(), u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << remote::interfaceName() << u"LapCount"_s;
    const QDBusMessage reply = client.call(get, QDBus::BlockWithGui);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(reply.arguments().value(0).value<QDBusVariant>().variant().toInt(), 2);
    QDBusConnection::disconnectFromBus(u"service"_s);
}

void TestRemote::getLapsGivesTheHeldMilliseconds() {
    MainRig rig;
    MainWindow& form = rig.create();
    // The entries then show no split, and the last lap is longer than 32 bits of ms: neither
    // can come from the entry's text or through an int.
    QTest::mouseClick(form.showSplitOption->widget(), Qt::LeftButton);
    QCOMPARE(form.showSplitOption->value(), 0);
    constexpr qint64 LONG_MS = qint64(1000) * 3600 * 1000 + 7;
    QVERIFY(rig.runScript({
        [&] {
            rig.clock.advance(1234);
            form.lapButton->click();
        },
        [&] {
            rig.clock.advance(4321);
            form.lapButton->click();
        },
        [&] {
            rig.clock.advance(LONG_MS);
            form.lapButton->click();
        },
    }));
    QDBusConnection service = QDBusConnection::connectToBus(m_address, u"service"_s);
    QDBusConnection client = QDBusConnection::connectToBus(m_address, u"client"_s);
    remote::BusService bus(form, rig.clock, service);
    QVERIFY(bus.registerOnBus());
    const QDBusMessage reply =
        client.call(QDBusMessage::createMethodCall(remote::busName(), remote::objectPath(),
                                                   remote::interfaceName(), u"GetLaps"_s),
                    QDBus::BlockWithGui);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(reply.signature(), u"a(ixxs)"_s);
    const QList<remote::LapRow> rows =
        qdbus_cast<QList<remote::LapRow>>(reply.arguments().value(0));
    QCOMPARE(rows.size(), 3);
    const QList<std::pair<qint64, qint64>> want = {
        {1234, 1234}, {5555, 4321}, {5555 + LONG_MS, LONG_MS}};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rows[i].number, i + 1);
        QCOMPARE(rows[i].splitMs, want[i].first);
        QCOMPARE(rows[i].lapMs, want[i].second);
        QCOMPARE(rows[i].text, form.lapList->entryText(i));
        QVERIFY2(!rows[i].text.contains(u"Split"_s), qPrintable(rows[i].text));
    }
    QDBusConnection::disconnectFromBus(u"service"_s);
}

QTEST_MAIN(TestRemote)
#include "tst_Remote.moc"
