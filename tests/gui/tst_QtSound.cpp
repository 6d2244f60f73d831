// SPDX-License-Identifier: MIT
// The command sound's player, here without a sound server (tests/e2e/sound.sh meets a real
// one): files it can play stay silent, the others give the desktop's beep.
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
    void playsWithoutBlocking_data();
    void playsWithoutBlocking();
};

void TestQtSound::playsWithoutBlocking_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("beeps");
    QTest::addColumn<bool>("preload");
    for (const bool preload : {true, false}) {
        const char* when = preload ? "preloaded" : "first press loads";
        QTest::addRow("our sound, %s", when) << u"ss.wav"_s << false << preload;
        QTest::addRow("missing, %s", when) << u"none.wav"_s << true << preload;
        QTest::addRow("not a sound, %s", when) << u"junk.wav"_s << true << preload;
        QTest::addRow("a wave header over nothing, %s", when) << u"cut.wav"_s << true << preload;
        QTest::addRow("a folder, %s", when) << u"folder.wav"_s << true << preload;
    }
}

void TestQtSound::playsWithoutBlocking() {
    QFETCH(QString, file);
    QFETCH(bool, beeps);
    QFETCH(bool, preload);
    QTemporaryDir dir;
    QVERIFY(QFile::copy(qEnvironmentVariable("ZJ_BUILD_DIR") + u"/ss.wav"_s,
                        dir.filePath(u"ss.wav"_s)));
    QFile junk(dir.filePath(u"junk.wav"_s));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("RIFF not really a wave file");
    junk.close();
    QFile source(dir.filePath(u"ss.wav"_s));
    QFile cut(dir.filePath(u"cut.wav"_s));
    QVERIFY(source.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
    cut.write(source.read(44)); // the header alone: its data chunk holds no sample
    cut.close();
    QVERIFY(QDir(dir.path()).mkdir(u"folder.wav"_s));

    // Played many times in a row, as fast presses would: each call returns at once and the
    // event loop keeps running (a blocked or crashed player would stop the test here).
    platform::QtSound sound;
    if (preload)
        sound.preload(dir.filePath(file));
    // The file is judged when it is loaded, so the very first press already knows.
    sound.play(dir.filePath(file));
    QCOMPARE(sound.beepCount(), beeps ? 1 : 0);
    for (int i = 1; i < 20; ++i) {
        sound.play(dir.filePath(file));
        QTest::qWait(5);
    }
    // A file that cannot be played gives the desktop's beep on every press instead.
    QCOMPARE(sound.beepCount(), beeps ? 20 : 0);
}

QTEST_MAIN(TestQtSound)
#include "tst_QtSound.moc"
