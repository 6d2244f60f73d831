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

// The service's view of the clock: each reading of the arrival is followed by lngLater ms
// before anything else can read it, as on a busy machine between the call's arrival and the
// handler; a handler that took the tick itself would record the later time.
class ArrivalClock final : public platform::Clock {
public:
    ArrivalClock(fakes::FakeClock& clock, qint64 lngLater) : m_clock(clock), m_lngLater(lngLater) {}
    qint64 Tick() override {
        const qint64 lngTick = m_clock.Tick();
        m_clock.Advance(m_lngLater);
        return lngTick;
    }
    QTime TimeOfDay() override { return m_clock.TimeOfDay(); }
    QDateTime WallClock() override { return m_clock.WallClock(); }
    std::optional<qint64> InputStampOffsetUs() override { return m_clock.InputStampOffsetUs(); }

private:
    fakes::FakeClock& m_clock;
    qint64 m_lngLater;
};

// What a command leaves behind, in every part that the handlers write. The elapsed times
// are compared only once stopped: while running the next passes move them on.
struct Outcome {
    int intSounds = 0;
    QString strDefault;
    int intStopped = 0;
    int intRunning = 0;
    int intLapCount = 0;
    QStringList lstEntries;
    qint64 lngSplitStart = 0;
    qint64 lngLapStart = 0;
    qint64 lngSplitElapsed = -1;
    qint64 lngLapElapsed = -1;
    QStringList lstSignals;

    bool operator==(const Outcome&) const = default;
};

QString Describe(const Outcome& o) {
    return u"sounds %1, default %2, stopped %3, running %4, laps %5 [%6], starts %7/%8, "
           "elapsed %9/%10, signals [%11]"_s.arg(o.intSounds)
               .arg(o.strDefault)
               .arg(o.intStopped)
               .arg(o.intRunning)
               .arg(o.intLapCount)
               .arg(o.lstEntries.join(u"; "_s))
               .arg(o.lngSplitStart)
               .arg(o.lngLapStart)
               .arg(o.lngSplitElapsed)
               .arg(o.lngLapElapsed)
               .arg(o.lstSignals.join(u' '));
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
    void BusAndButtonRunTheSameHandler_data();
    void BusAndButtonRunTheSameHandler();
    void ArrivalTickIsKeptWithinItsBounds_data();
    void ArrivalTickIsKeptWithinItsBounds();
    void SecondServiceTakesTheNameOver();
    void GetLapsGivesTheHeldMilliseconds();

private:
    // Brings the window of rig to the state of the row: two laps recorded and stopped, or running
    // (with bolFull, 255 laps recorded), then runs give() and returns what it left once done() says
    // the command has been handled.
    Outcome Run(MainRig& rig, remote::BusService& service, bool bolRunning, bool bolFull,
                const std::function<void()>& give, const std::function<bool()>& done);

    QProcess m_daemon;
    QString m_strAddress;
    bool m_bolTimedOut = false; // a run or a command that Run waited for did not end
};

void TestRemote::initTestCase() {
    m_daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    QVERIFY2(m_daemon.waitForStarted(), "dbus-daemon does not start");
    const QDeadlineTimer deadline(30000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(int(deadline.remainingTime()));
    m_strAddress = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY2(!m_strAddress.isEmpty(), "dbus-daemon gave no address");
}

void TestRemote::cleanupTestCase() {
    QDBusConnection::disconnectFromBus(u"service"_s);
    QDBusConnection::disconnectFromBus(u"client"_s);
    QDBusConnection::disconnectFromBus(u"second"_s);
    m_daemon.terminate();
    m_daemon.waitForFinished();
}

Outcome TestRemote::Run(MainRig& rig, remote::BusService& service, bool bolRunning, bool bolFull,
                        const std::function<void()>& give, const std::function<bool()>& done) {
    frmMain& form = rig.Form();
    form.show();
    remote::FollowWindow(form, service);
    QStringList lstSignals;
    connect(&service, &remote::BusService::Started, this, [&] { lstSignals << u"Started"_s; });
    connect(&service, &remote::BusService::Stopped, this, [&] { lstSignals << u"Stopped"_s; });
    connect(&service, &remote::BusService::LapRecorded, this, [&](int n, const QString& strEntry) {
        lstSignals << u"Lap %1 %2"_s.arg(n).arg(strEntry);
    });
    connect(&service, &remote::BusService::ResetDone, this, [&] { lstSignals << u"Reset"_s; });

    std::optional<Outcome> outcome;
    const auto take = [&] {
        Outcome o;
        o.intSounds = int(rig.sound.lstPlayed.size());
        o.strDefault = form.DefaultButton() ? form.DefaultButton()->objectName() : QString();
        o.intStopped = form.Stopped();
        o.intRunning = form.Running();
        o.intLapCount = form.LapSlots().bytLapCount;
        for (int i = 0; i < form.lstLap->ListCount(); ++i)
            o.lstEntries << form.lstLap->List(i);
        o.lngSplitStart = form.SplitChannel().lngStart;
        o.lngLapStart = form.LapChannel().lngStart;
        if (form.Stopped() == 1) {
            o.lngSplitElapsed = form.SplitChannel().lngElapsed;
            o.lngLapElapsed = form.LapChannel().lngElapsed;
        }
        o.lstSignals = lstSignals;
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
        if (!bolRunning && form.Stopped() == 0)
            form.cmdStop->click();
    });
    const auto command = [&] {
        lstSignals.clear();
        rig.clock.Advance(GAP_MS);
        probe.start();
        give();
        // A press is handled when it returns, unless it started a run (the probe took it).
        if (!outcome && done()) {
            outcome = take();
            probe.stop();
        }
    };

    // The same history before every command: a run with laps (255 of them when full).
    const bool bolRan = rig.RunScript({
        [&] { rig.clock.Advance(500); },
        [&] {
            rig.clock.Advance(120);
            for (int i = 0; i < (bolFull ? 255 : 2); ++i) {
                rig.clock.Advance(3);
                form.cmdLap->click();
            }
        },
        [&] {
            rig.clock.Advance(80);
            if (bolRunning)
                command();
        },
        // A call is handled in the loop's event pump.
        [&] {
            if (bolRunning && !QTest::qWaitFor([&] { return outcome.has_value(); }, 20000))
                m_bolTimedOut = true;
        },
    });
    if (!bolRan)
        m_bolTimedOut = true;
    if (!bolRunning)
        command();
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 20000)) {
        m_bolTimedOut = true;
        return take();
    }
    return *outcome;
}

void TestRemote::BusAndButtonRunTheSameHandler_data() {
    QTest::addColumn<Command>("method");
    QTest::addColumn<QString>("button"); // the button whose press the call must equal
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("full");        // 255 laps recorded
    QTest::addColumn<QStringList>("told"); // the signals it gives, by name

    QTest::newRow("Start, stopped")
        << Command::Start << u"cmdOn"_s << false << false << QStringList{u"Started"_s};
    QTest::newRow("Start, running")
        << Command::Start << u"cmdOn"_s << true << false << QStringList{};
    QTest::newRow("Stop, stopped")
        << Command::Stop << u"cmdStop"_s << false << false << QStringList{};
    QTest::newRow("Stop, running")
        << Command::Stop << u"cmdStop"_s << true << false << QStringList{u"Stopped"_s};
    QTest::newRow("Toggle, stopped")
        << Command::Toggle << u"cmdOn"_s << false << false << QStringList{u"Started"_s};
    QTest::newRow("Toggle, running")
        << Command::Toggle << u"cmdStop"_s << true << false << QStringList{u"Stopped"_s};
    QTest::newRow("Lap, stopped") << Command::Lap << u"cmdLap"_s << false << false << QStringList{};
    QTest::newRow("Lap, running") << Command::Lap << u"cmdLap"_s << true << false
                                  << QStringList{u"Lap"_s};
    QTest::newRow("Lap, running, 255 laps")
        << Command::Lap << u"cmdLap"_s << true << true << QStringList{};
    QTest::newRow("Reset, stopped")
        << Command::Reset << u"cmdReset"_s << false << false << QStringList{u"Reset"_s};
    QTest::newRow("Reset, running")
        << Command::Reset << u"cmdReset"_s << true << false << QStringList{u"Reset"_s};
}

void TestRemote::BusAndButtonRunTheSameHandler() {
    QFETCH(Command, method);
    QFETCH(QString, button);
    QFETCH(bool, running);
    QFETCH(bool, full);
    QFETCH(QStringList, told);
    m_bolTimedOut = false;

    Outcome byButton;
    {
        MainRig rig;
        rig.Create();
        remote::BusService quiet(rig.Form(), rig.clock, QDBusConnection(u"none"_s));
        bool bolPressed = false;
        byButton = Run(
            rig, quiet, running, full,
            [&] {
                bolPressed = true;
                QTest::mouseClick(rig.Form().findChild<QWidget*>(button), Qt::LeftButton);
            },
            [&] { return bolPressed; });
    }

    // The same command over the bus, as a call that makeCall makes; with the application
    // interface, as a launcher's desktop action sends it.
    const auto throughBus = [&](bool withApplication,
                                const std::function<QDBusMessage()>& makeCall) {
        Outcome outcome;
        MainRig rig;
        rig.Create();
        ArrivalClock arrival(rig.clock, LATER_MS);
        QDBusConnection service = QDBusConnection::connectToBus(m_strAddress, u"service"_s);
        QDBusConnection client = QDBusConnection::connectToBus(m_strAddress, u"client"_s);
        if (!service.isConnected() || !client.isConnected()) {
            QTest::qFail("no connection to the test bus", __FILE__, __LINE__);
            return outcome;
        }
        std::unique_ptr<QDBusPendingCallWatcher> watcher;
        {
            remote::BusService bus(rig.Form(), arrival, service);
            std::optional<remote::ApplicationAdaptor> application;
            if (withApplication)
                application.emplace(&bus, service, rig.Form(), arrival,
                                    remote::ApplicationAdaptor::Handlers{});
            if (bus.Register()) {
                outcome = Run(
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
        return QDBusMessage::createMethodCall(remote::BusName(), remote::ObjectPath(),
                                              remote::InterfaceName(),
                                              remote::InfoOf(method).strMethod);
    });
    if (QTest::currentTestFailed())
        return;
    const Outcome byAction = throughBus(true, [&] {
        QDBusMessage call =
            QDBusMessage::createMethodCall(remote::BusName(), remote::ObjectPath(),
                                           u"org.freedesktop.Application"_s, u"ActivateAction"_s);
        call << remote::InfoOf(method).strOption << QVariantList() << QVariantMap();
        return call;
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!m_bolTimedOut);
    QVERIFY2(byBus == byButton, qPrintable(u"by the bus: %1\nby %2: %3"_s.arg(
                                    Describe(byBus), button, Describe(byButton))));
    QVERIFY2(byAction == byButton, qPrintable(u"by the action: %1\nby %2: %3"_s.arg(
                                       Describe(byAction), button, Describe(byButton))));
    // Not an outcome that two broken paths share: the command did what its button does.
    if (method == Command::Lap && running && !full)
        QCOMPARE(byButton.intLapCount, 3);
    QStringList lstNames;
    for (const QString& strSignal : byButton.lstSignals)
        lstNames << strSignal.section(u' ', 0, 0);
    QCOMPARE(lstNames, told);
}

void TestRemote::ArrivalTickIsKeptWithinItsBounds_data() {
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

void TestRemote::ArrivalTickIsKeptWithinItsBounds() {
    QFETCH(qint64, arrival);
    QFETCH(qint64, recorded);
    MainRig rig;
    frmMain& form = rig.Create();
    form.show();
    qint64 lngDelivery = 0;
    rig.RunScript({
        [&] { rig.clock.Advance(1000); }, // the passes from here on are the latest ones
        [&] {
            rig.clock.Advance(100);
            lngDelivery = rig.clock.lngTick;
            form.Press(Command::Lap, lngDelivery + arrival);
        },
    });
    QCOMPARE(form.LapSlots().bytLapCount, 1);
    QCOMPARE(form.LapChannel().lngStart, lngDelivery + recorded);
}

void TestRemote::SecondServiceTakesTheNameOver() {
    MainRig first;
    MainRig second;
    first.Create();
    frmMain& formSecond = second.Create();
    // The second copy's window holds two laps, the first one's none.
    QVERIFY(
        second.RunScript({[&] { second.clock.Advance(100); }, [&] { formSecond.cmdLap->click(); },
                          [&] { formSecond.cmdLap->click(); }}));
    QDBusConnection connFirst = QDBusConnection::connectToBus(m_strAddress, u"service"_s);
    QDBusConnection connSecond = QDBusConnection::connectToBus(m_strAddress, u"second"_s);
    QDBusConnection client = QDBusConnection::connectToBus(m_strAddress, u"client"_s);
    remote::BusService busSecond(formSecond, second.clock, connSecond);
    {
        remote::BusService busFirst(first.Form(), first.clock, connFirst);
        QVERIFY(busFirst.Register());
        QVERIFY(busSecond.Register()); // queued for the name
        QCOMPARE(connSecond.interface()->serviceOwner(remote::BusName()).value(),
                 connFirst.baseService());
        QVERIFY(busFirst.OwnsName());
        QVERIFY(!busSecond.OwnsName());
    }
    // The first copy is gone: the bus hands the name to the second, and a call by the name
    // reaches the second copy's window.
    QTRY_VERIFY(busSecond.OwnsName());
    QCOMPARE(client.interface()->serviceOwner(remote::BusName()).value(), connSecond.baseService());
    QDBusMessage get = QDBusMessage::createMethodCall(
        remote::BusName(), remote::ObjectPath(), u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << remote::InterfaceName() << u"LapCount"_s;
    const QDBusMessage reply = client.call(get, QDBus::BlockWithGui);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(reply.arguments().value(0).value<QDBusVariant>().variant().toInt(), 2);
    QDBusConnection::disconnectFromBus(u"service"_s);
}

void TestRemote::GetLapsGivesTheHeldMilliseconds() {
    MainRig rig;
    frmMain& form = rig.Create();
    // The entries then show no split, and the last lap is longer than 32 bits of ms: neither
    // can come from the entry's text or through an int.
    QTest::mouseClick(form.chkSplit->Widget(), Qt::LeftButton);
    QCOMPARE(form.chkSplit->Value(), 0);
    constexpr qint64 LONG_MS = qint64(1000) * 3600 * 1000 + 7;
    QVERIFY(rig.RunScript({
        [&] {
            rig.clock.Advance(1234);
            form.cmdLap->click();
        },
        [&] {
            rig.clock.Advance(4321);
            form.cmdLap->click();
        },
        [&] {
            rig.clock.Advance(LONG_MS);
            form.cmdLap->click();
        },
    }));
    QDBusConnection service = QDBusConnection::connectToBus(m_strAddress, u"service"_s);
    QDBusConnection client = QDBusConnection::connectToBus(m_strAddress, u"client"_s);
    remote::BusService bus(form, rig.clock, service);
    QVERIFY(bus.Register());
    const QDBusMessage reply =
        client.call(QDBusMessage::createMethodCall(remote::BusName(), remote::ObjectPath(),
                                                   remote::InterfaceName(), u"GetLaps"_s),
                    QDBus::BlockWithGui);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(reply.signature(), u"a(ixxs)"_s);
    const QList<remote::LapRow> rows =
        qdbus_cast<QList<remote::LapRow>>(reply.arguments().value(0));
    QCOMPARE(rows.size(), 3);
    const QList<std::pair<qint64, qint64>> want = {
        {1234, 1234}, {5555, 4321}, {5555 + LONG_MS, LONG_MS}};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rows[i].intNumber, i + 1);
        QCOMPARE(rows[i].lngSplitMs, want[i].first);
        QCOMPARE(rows[i].lngLapMs, want[i].second);
        QCOMPARE(rows[i].strText, form.lstLap->List(i));
        QVERIFY2(!rows[i].strText.contains(u"Split"_s), qPrintable(rows[i].strText));
    }
    QDBusConnection::disconnectFromBus(u"service"_s);
}

QTEST_MAIN(TestRemote)
#include "tst_Remote.moc"
