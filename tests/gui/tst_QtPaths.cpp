// SPDX-License-Identifier: MIT
// Where the program looks for ss.wav: beside itself in a build tree, in
// <prefix>/share/zoraki-j when installed to <prefix>/bin; that file also tells an installed
// copy.

#include "QtPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class tst_QtPaths : public QObject {
    Q_OBJECT
private slots:
    void SoundFile_data();
    void SoundFile();
    void ProgramFolderHasNoTrailingSeparator();
};

namespace {

bool WriteFile(const QString& strPath) {
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write("RIFF") == 4;
}

} // namespace

void tst_QtPaths::SoundFile_data() {
    QTest::addColumn<bool>("bolBeside");
    QTest::addColumn<bool>("bolInstalled");
    QTest::addColumn<QString>("strExpected"); // relative to the prefix

    QTest::newRow("build tree") << true << false << u"bin/ss.wav"_s;
    QTest::newRow("installed") << false << true << u"share/zoraki-j/ss.wav"_s;
    QTest::newRow("both: the program folder wins") << true << true << u"bin/ss.wav"_s;
    QTest::newRow("neither: the program folder") << false << false << u"bin/ss.wav"_s;
}

void tst_QtPaths::SoundFile() {
    QFETCH(bool, bolBeside);
    QFETCH(bool, bolInstalled);
    QFETCH(QString, strExpected);

    QTemporaryDir dirPrefix;
    QVERIFY(dirPrefix.isValid());
    const QDir dir(dirPrefix.path());
    QVERIFY(dir.mkpath(u"bin"_s));
    if (bolBeside) {
        QVERIFY(WriteFile(dir.filePath(u"bin/ss.wav"_s)));
    }
    if (bolInstalled) {
        QVERIFY(WriteFile(dir.filePath(u"share/zoraki-j/ss.wav"_s)));
    }

    platform::QtPaths paths(dir.filePath(u"bin"_s));
    // Compared as written: the result is cleaned, with no "bin/.." left in it.
    QCOMPARE(paths.SoundFile(), dir.filePath(strExpected));
    QCOMPARE(paths.Installed(), bolInstalled);
}

void tst_QtPaths::ProgramFolderHasNoTrailingSeparator() {
    QTemporaryDir dirPrefix;
    QVERIFY(dirPrefix.isValid());
    platform::QtPaths paths(dirPrefix.path() + u"/bin/"_s);
    QCOMPARE(paths.ProgramFolder(), dirPrefix.path() + u"/bin"_s);

    // The real program folder is the executable's own.
    platform::QtPaths pathsReal;
    QCOMPARE(pathsReal.ProgramFolder(),
             QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    QVERIFY(!pathsReal.ProgramFolder().endsWith(u'/'));
}

QTEST_GUILESS_MAIN(tst_QtPaths)
#include "tst_QtPaths.moc"
