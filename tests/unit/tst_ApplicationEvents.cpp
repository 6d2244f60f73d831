// SPDX-License-Identifier: MIT
// The application's one event filter, shared by every watcher of the whole program's events.
#include "ApplicationEvents.h"

#include <QCoreApplication>
#include <QTest>

using platform::ApplicationEvents;

namespace {

// Counts what reaches it, to tell a stopped event from a delivered one.
class Receiver : public QObject {
public:
    int intEvents = 0;
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
            event->type() == QEvent::User)
            ++intEvents;
        return QObject::event(event);
    }
};

void Send(QObject* receiver, QEvent::Type type) {
    QEvent event(type);
    QCoreApplication::sendEvent(receiver, &event);
}

} // namespace

class tst_ApplicationEvents : public QObject {
    Q_OBJECT

private slots:
    void HandlersSeeTheirTypesForEveryObject();
    void AHandlerThatStopsAnEventStopsItForEveryone();
    void HandlersComeAndGoFromInsideAHandler();
};

void tst_ApplicationEvents::HandlersSeeTheirTypesForEveryObject() {
    Receiver one;
    Receiver two;
    QList<std::pair<QObject*, QEvent::Type>> seenA;
    QList<QEvent::Type> seenB;
    const int intA =
        ApplicationEvents::Watch({QEvent::Show, QEvent::Hide}, [&](QObject* o, QEvent* e) {
            seenA.append({o, e->type()});
            return false;
        });
    const int intB = ApplicationEvents::Watch({QEvent::Hide}, [&](QObject*, QEvent* e) {
        seenB.append(e->type());
        return false;
    });
    Send(&one, QEvent::Show);
    Send(&two, QEvent::Hide);
    Send(&one, QEvent::User); // nobody watches it, and none can
    Send(qApp, QEvent::Show); // the application itself is one of the objects
    QCOMPARE(seenA, (QList<std::pair<QObject*, QEvent::Type>>{
                        {&one, QEvent::Show}, {&two, QEvent::Hide}, {qApp, QEvent::Show}}));
    QCOMPARE(seenB, QList<QEvent::Type>{QEvent::Hide});
    QCOMPARE(one.intEvents, 2); // the filters let every event through
    QCOMPARE(two.intEvents, 1);
    ApplicationEvents::Unwatch(intA);
    Send(&one, QEvent::Hide);
    QCOMPARE(seenA.size(), 3);
    QCOMPARE(seenB.size(), 2);
    ApplicationEvents::Unwatch(intB);
    Send(&one, QEvent::Hide);
    QCOMPARE(seenB.size(), 2);
}

void tst_ApplicationEvents::AHandlerThatStopsAnEventStopsItForEveryone() {
    Receiver receiver;
    int intLater = 0;
    const int intStop =
        ApplicationEvents::Watch({QEvent::Show}, [](QObject*, QEvent*) { return true; });
    const int intLate =
        ApplicationEvents::Watch({QEvent::Show, QEvent::Hide}, [&](QObject*, QEvent*) {
            ++intLater;
            return false;
        });
    Send(&receiver, QEvent::Show);
    Send(&receiver, QEvent::Hide);
    QCOMPARE(receiver.intEvents, 1); // the Hide only
    QCOMPARE(intLater, 1);
    ApplicationEvents::Unwatch(intStop);
    ApplicationEvents::Unwatch(intLate);
}

void tst_ApplicationEvents::HandlersComeAndGoFromInsideAHandler() {
    // What a real watcher does in its handler: a dialog's Show makes another watcher go, an
    // event sent from a handler comes back through the filter, a watcher ends itself.
    Receiver receiver;
    QStringList calls;
    int intSecond = 0;
    int intAdded = 0;
    int intFirst = 0;
    intFirst = ApplicationEvents::Watch({QEvent::Show, QEvent::Hide}, [&](QObject*, QEvent* e) {
        calls.append(e->type() == QEvent::Show ? u"first show"_qs : u"first hide"_qs);
        if (e->type() == QEvent::Show) {
            ApplicationEvents::Unwatch(intSecond); // not called for this Show any more
            intAdded = ApplicationEvents::Watch({QEvent::Hide}, [&](QObject*, QEvent*) {
                calls.append(u"added hide"_qs);
                return false;
            });
            Send(&receiver, QEvent::Hide);        // nested
            ApplicationEvents::Unwatch(intFirst); // itself, while it runs
        }
        return false;
    });
    intSecond = ApplicationEvents::Watch({QEvent::Show}, [&](QObject*, QEvent*) {
        calls.append(u"second show"_qs);
        return false;
    });
    Send(&receiver, QEvent::Show);
    Send(&receiver, QEvent::Show);
    QCOMPARE(calls, (QStringList{u"first show"_qs, u"first hide"_qs, u"added hide"_qs}));
    QCOMPARE(receiver.intEvents, 3);
    ApplicationEvents::Unwatch(intAdded);
}

QTEST_GUILESS_MAIN(tst_ApplicationEvents)
#include "tst_ApplicationEvents.moc"
