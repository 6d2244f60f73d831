// SPDX-License-Identifier: MIT
// The Qt settings the program puts in its environment: only where the user set nothing,
// and taken out again without touching the user's own.
#include "QtEnvironmentDefaults.h"

#include <QTest>

// Sets up the user's variables for each data row, lets a QtEnvironmentDefaults object fill in the
// rest, and checks the environment before and after restore().
class TestQtEnvironmentDefaults : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void setsOnlyWhatIsUnset_data();
    void setsOnlyWhatIsUnset();
};

// Runs after each data row, even a failed one, so no variable is left to pass for the user's in
// the next.
void TestQtEnvironmentDefaults::cleanup() {
    qunsetenv("QT_XCB_NO_MITSHM");
    qunsetenv("QT_NO_GLIB");
}

void TestQtEnvironmentDefaults::setsOnlyWhatIsUnset_data() {
    QTest::addColumn<bool>("userShm");
    QTest::addColumn<bool>("userGlib");
    QTest::newRow("nothing set") << false << false;
    QTest::newRow("empty QT_NO_GLIB keeps GLib") << false << true;
    QTest::newRow("both set") << true << true;
}

void TestQtEnvironmentDefaults::setsOnlyWhatIsUnset() {
    QFETCH(bool, userShm);
    QFETCH(bool, userGlib);
    if (userShm)
        qputenv("QT_XCB_NO_MITSHM", "0");
    if (userGlib)
        qputenv("QT_NO_GLIB", "");
    platform::QtEnvironmentDefaults defaults;
    QCOMPARE(qgetenv("QT_XCB_NO_MITSHM"), userShm ? QByteArray("0") : QByteArray("1"));
    QCOMPARE(qgetenv("QT_NO_GLIB"), userGlib ? QByteArray() : QByteArray("1"));
    // qgetenv gives an empty array for an unset variable as well as an empty one, so only this
    // line shows that the user's empty QT_NO_GLIB is still there.
    QVERIFY(qEnvironmentVariableIsSet("QT_NO_GLIB"));
    defaults.restore();
    QCOMPARE(qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"), userShm);
    QCOMPARE(qEnvironmentVariableIsSet("QT_NO_GLIB"), userGlib);
    if (userShm)
        QCOMPARE(qgetenv("QT_XCB_NO_MITSHM"), QByteArray("0"));
}

QTEST_APPLESS_MAIN(TestQtEnvironmentDefaults)
#include "tst_QtEnvironmentDefaults.moc"
