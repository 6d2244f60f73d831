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
    int events = 0;
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
            event->type() == QEvent::User)
            ++events;
        return QObject::event(event);
    }
};

void send(QObject* receiver, QEvent::Type type) {
    QEvent event(type);
    QCoreApplication::sendEvent(receiver, &event);
}

} // namespace

class tst_ApplicationEvents : public QObject {
    Q_OBJECT

private slots:
    void handlersSeeTheirTypesForEveryObject();
    void aHandlerThatStopsAnEventStopsItForEveryone();
    void handlersComeAndGoFromInsideAHandler();
};

void tst_ApplicationEvents::handlersSeeTheirTypesForEveryObject() {
    Receiver one;
    Receiver two;
    QList<std::pair<QObject*, QEvent::Type>> seenA;
    QList<QEvent::Type> seenB;
    const int a =
        ApplicationEvents::watch({QEvent::Show, QEvent::Hide}, [&](QObject* o, QEvent* e) {
            seenA.append({o, e->type()});
            return false;
        });
    const int b = ApplicationEvents::watch({QEvent::Hide}, [&](QObject*, QEvent* e) {
        seenB.append(e->type());
        return false;
    });
    send(&one, QEvent::Show);
    send(&two, QEvent::Hide);
    send(&one, QEvent::User); // nobody watches it, and none can
    send(qApp, QEvent::Show); // the application itself is one of the objects
    QCOMPARE(seenA, (QList<std::pair<QObject*, QEvent::Type>>{
                        {&one, QEvent::Show}, {&two, QEvent::Hide}, {qApp, QEvent::Show}}));
    QCOMPARE(seenB, QList<QEvent::Type>{QEvent::Hide});
    QCOMPARE(one.events, 2); // the filters let every event through
    QCOMPARE(two.events, 1);
    ApplicationEvents::unwatch(a);
    send(&one, QEvent::Hide);
    QCOMPARE(seenA.size(), 3);
    QCOMPARE(seenB.size(), 2);
    ApplicationEvents::unwatch(b);
    send(&one, QEvent::Hide);
    QCOMPARE(seenB.size(), 2);
}

void tst_ApplicationEvents::aHandlerThatStopsAnEventStopsItForEveryone() {
    Receiver receiver;
    int later = 0;
    const int stop =
        ApplicationEvents::watch({QEvent::Show}, [](QObject*, QEvent*) { return true; });
    const int late = ApplicationEvents::watch({QEvent::Show, QEvent::Hide}, [&](QObject*, QEvent*) {
        ++later;
        return false;
    });
    send(&receiver, QEvent::Show);
    send(&receiver, QEvent::Hide);
    QCOMPARE(receiver.events, 1); // the Hide only
    QCOMPARE(later, 1);
    ApplicationEvents::unwatch(stop);
    ApplicationEvents::unwatch(late);
}

void tst_ApplicationEvents::handlersComeAndGoFromInsideAHandler() {
    // What a real watcher does in its handler: a dialog's Show makes another watcher go, an
    // event sent from a handler comes back through the filter, a watcher ends itself.
    Receiver receiver;
    QStringList calls;
    int second = 0;
    int added = 0;
    int first = 0;
    first = ApplicationEvents::watch({QEvent::Show, QEvent::Hide}, [&](QObject*, QEvent* e) {
        calls.append(e->type() == QEvent::Show ? u"first show"_qs : u"first hide"_qs);
        if (e->type() == QEvent::Show) {
            ApplicationEvents::unwatch(second); // not called for this Show any more
            added = ApplicationEvents::watch({QEvent::Hide}, [&](QObject*, QEvent*) {
                calls.append(u"added hide"_qs);
                return false;
            });
            send(&receiver, QEvent::Hide);     // nested
            ApplicationEvents::unwatch(first); // itself, while it runs
        }
        return false;
    });
    second = ApplicationEvents::watch({QEvent::Show}, [&](QObject*, QEvent*) {
        calls.append(u"second show"_qs);
        return false;
    });
    send(&receiver, QEvent::Show);
    send(&receiver, QEvent::Show);
    QCOMPARE(calls, (QStringList{u"first show"_qs, u"first hide"_qs, u"added hide"_qs}));
    QCOMPARE(receiver.events, 3);
    ApplicationEvents::unwatch(added);
}

QTEST_GUILESS_MAIN(tst_ApplicationEvents)
#include "tst_ApplicationEvents.moc"
