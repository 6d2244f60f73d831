// SPDX-License-Identifier: MIT
// What a launcher hands over (a startup id, an activation token) is taken only as a short
// printable string, and the message that ends a startup sequence quotes the id as the
// startup notification protocol reads it.
#include "LaunchData.h"
#include "StartupNotification.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Feeds startup ids and activation tokens through the two ways they come in, a platform data map
// and the environment, and checks which are taken and which come out empty. The map is also built
// from launch data and read back. A separate table fixes the exact text of the message that ends a
// startup sequence.
class TestLaunchData : public QObject {
    Q_OBJECT
private slots:
    void platformDataIsChecked_data();
    void platformDataIsChecked();
    void platformDataGoesBothWays();
    void environmentIsCheckedAsPlatformData();
    void removeMessageQuotesTheId_data();
    void removeMessageQuotesTheId();
};

// An empty "taken" means the value is refused as a whole, not shortened or stripped of the bad
// character.
void TestLaunchData::platformDataIsChecked_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("taken");
    QTest::newRow("GIO's id") << QVariant(u"zoraki-j-4711-host-gio-launch_TIME123"_s)
                              << QByteArray("zoraki-j-4711-host-gio-launch_TIME123");
    // The result is compared as UTF-8 bytes, where each of these two characters takes three.
    QTest::newRow("UTF-8") << QVariant(u"起動_TIME1"_s) << QByteArray("起動_TIME1");
    QTest::newRow("space and quote") << QVariant(u"a \"b\""_s) << QByteArray("a \"b\"");
    // The limit itself is still taken, and one byte more is refused.
    QTest::newRow("1024 bytes") << QVariant(QString(1024, u'x')) << QByteArray(1024, 'x');
    QTest::newRow("1025 bytes") << QVariant(QString(1025, u'x')) << QByteArray();
    QTest::newRow("empty") << QVariant(QString()) << QByteArray();
    QTest::newRow("a line break") << QVariant(u"id\nnew: ID=x"_s) << QByteArray();
    // The literal knows its length, so the NUL and the x after it reach the check instead of
    // ending the string.
    QTest::newRow("NUL") << QVariant(u"id\u0000x"_s) << QByteArray();
    QTest::newRow("DEL") << QVariant(u"id\u007f"_s) << QByteArray();
    // The variant's type counts: 42 and the byte array could both be converted to text, yet
    // neither is taken.
    QTest::newRow("a number") << QVariant(42) << QByteArray();
    QTest::newRow("bytes") << QVariant(QByteArray("id")) << QByteArray();
    QTest::newRow("missing") << QVariant() << QByteArray();
}

void TestLaunchData::platformDataIsChecked() {
    QFETCH(QVariant, value);
    QFETCH(QByteArray, taken);
    QVariantMap data;
    // The "missing" row leaves both keys out of the map. Otherwise both get the same value, so
    // each row tests the id and the token alike.
    if (value.isValid()) {
        data.insert(u"desktop-startup-id"_s, value);
        data.insert(u"activation-token"_s, value);
    }
    const remote::LaunchData launch = remote::launchDataOf(data);
    QCOMPARE(launch.startupId, taken);
    QCOMPARE(launch.activationToken, taken);
    QCOMPARE(launch.isEmpty(), taken.isEmpty());
}

void TestLaunchData::platformDataGoesBothWays() {
    const remote::LaunchData launch{"id_TIME5", "token"};
    const QVariantMap data = remote::platformDataOf(launch);
    QCOMPARE(data.value(u"desktop-startup-id"_s), QVariant(u"id_TIME5"_s));
    QCOMPARE(data.value(u"activation-token"_s), QVariant(u"token"_s));
    const remote::LaunchData back = remote::launchDataOf(data);
    QCOMPARE(back.startupId, launch.startupId);
    QCOMPARE(back.activationToken, launch.activationToken);
    // Nothing to hand on: no keys, so the command goes as a plain call.
    QVERIFY(remote::platformDataOf({}).isEmpty());
    // An empty field leaves out its own key only.
    QCOMPARE(remote::platformDataOf({"", "token"}).keys(), QStringList{u"activation-token"_s});
}

// The two variables are judged apart: the tab costs the id, while the token is still taken. Both
// are unset before the last check, which needs an environment with neither.
void TestLaunchData::environmentIsCheckedAsPlatformData() {
    qputenv("DESKTOP_STARTUP_ID", "id\tx");
    qputenv("XDG_ACTIVATION_TOKEN", "token-1");
    remote::LaunchData launch = remote::launchDataFromEnvironment();
    QCOMPARE(launch.startupId, QByteArray());
    QCOMPARE(launch.activationToken, QByteArray("token-1"));
    qunsetenv("DESKTOP_STARTUP_ID");
    qunsetenv("XDG_ACTIVATION_TOKEN");
    QVERIFY(remote::launchDataFromEnvironment().isEmpty());
}

// A space, a quote or a backslash puts the id in quotes, and the last two also get a backslash in
// front: a"b becomes "a\"b". An equals sign or colon needs no quoting, although the message uses
// both itself.
void TestLaunchData::removeMessageQuotesTheId_data() {
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("plain") << QByteArray("gio-1_TIME0") << QByteArray("remove: ID=gio-1_TIME0");
    QTest::newRow("space") << QByteArray("a b") << QByteArray("remove: ID=\"a b\"");
    QTest::newRow("quote") << QByteArray("a\"b") << QByteArray("remove: ID=\"a\\\"b\"");
    QTest::newRow("backslash") << QByteArray("a\\b") << QByteArray("remove: ID=\"a\\\\b\"");
    QTest::newRow("equals and colon") << QByteArray("a=b:c") << QByteArray("remove: ID=a=b:c");
}

void TestLaunchData::removeMessageQuotesTheId() {
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, message);
    QCOMPARE(platform::startupRemoveMessage(id), message);
}

QTEST_GUILESS_MAIN(TestLaunchData)
#include "tst_LaunchData.moc"
