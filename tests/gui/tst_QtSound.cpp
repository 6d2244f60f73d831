// SPDX-License-Identifier: MIT
// The command sound: a real QSoundEffect, with or without a sound server.
#include "QtSound.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestQtSound : public QObject {
    Q_OBJECT
private slots:
    void PlaysWithoutBlocking_data();
    void PlaysWithoutBlocking();
};

void TestQtSound::PlaysWithoutBlocking_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("beeps");
    QTest::newRow("our sound") << u"ss.wav"_s << false;
    QTest::newRow("missing") << u"none.wav"_s << true;
    QTest::newRow("not a sound") << u"junk.wav"_s << true;
    QTest::newRow("a folder") << u"folder.wav"_s << true;
}

void TestQtSound::PlaysWithoutBlocking() {
    QFETCH(QString, file);
    QFETCH(bool, beeps);
    QTemporaryDir dir;
    QVERIFY(QFile::copy(qEnvironmentVariable("ZJ_BUILD_DIR") + u"/ss.wav"_s,
                        dir.filePath(u"ss.wav"_s)));
    QFile junk(dir.filePath(u"junk.wav"_s));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("RIFF not really a wave file");
    junk.close();
    QVERIFY(QDir(dir.path()).mkdir(u"folder.wav"_s));

    // Played many times in a row, as fast presses would: each call returns at once and the
    // event loop keeps running (a blocked or crashed player would stop the test here).
    platform::QtSound sound;
    sound.Preload(dir.filePath(file));
    QTest::qWait(200); // a file that cannot be decoded is known by now
    for (int i = 0; i < 20; ++i) {
        sound.Play(dir.filePath(file));
        QTest::qWait(5);
    }
    // A file that cannot be played gives the desktop's beep on every press instead.
    QCOMPARE(sound.BeepCount(), beeps ? 20 : 0);
}

QTEST_MAIN(TestQtSound)
#include "tst_QtSound.moc"
