// SPDX-License-Identifier: MIT
#include "SessionEnd.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

class tst_SessionEnd : public QObject {
    Q_OBJECT

private slots:
    void quitEndsWithoutClosingTheWindow_data();
    void quitEndsWithoutClosingTheWindow();
};

void tst_SessionEnd::quitEndsWithoutClosingTheWindow_data() {
    QTest::addColumn<bool>("watched");
    // Without the watch Qt closes every window on Quit: a close the user did not choose.
    QTest::newRow("Qt alone") << false;
    QTest::newRow("watched") << true;
}

void tst_SessionEnd::quitEndsWithoutClosingTheWindow() {
    QFETCH(bool, watched);
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    std::unique_ptr<platform::SessionEnd> watch;
    std::unique_ptr<QSignalSpy> ended;
    if (watched) {
        watch = std::make_unique<platform::SessionEnd>();
        ended = std::make_unique<QSignalSpy>(watch.get(), &platform::SessionEnd::ended);
    }
    // What Qt's session management sends when the session manager says Die.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    QCOMPARE(window.isVisible(), watched);
    if (ended)
        QCOMPARE(ended->count(), 1);
}

QTEST_MAIN(tst_SessionEnd)
#include "tst_SessionEnd.moc"
