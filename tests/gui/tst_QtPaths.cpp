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
    void soundFile_data();
    void soundFile();
    void programFolderHasNoTrailingSeparator();
};

namespace {

bool writeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("RIFF") == 4;
}

} // namespace

void tst_QtPaths::soundFile_data() {
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("expected"); // relative to the prefix

    QTest::newRow("build tree") << true << false << u"bin/ss.wav"_s;
    QTest::newRow("installed") << false << true << u"share/zoraki-j/ss.wav"_s;
    QTest::newRow("both: the program folder wins") << true << true << u"bin/ss.wav"_s;
    QTest::newRow("neither: the program folder") << false << false << u"bin/ss.wav"_s;
}

void tst_QtPaths::soundFile() {
    QFETCH(bool, beside);
    QFETCH(bool, installed);
    QFETCH(QString, expected);

    QTemporaryDir dirPrefix;
    QVERIFY(dirPrefix.isValid());
    const QDir dir(dirPrefix.path());
    QVERIFY(dir.mkpath(u"bin"_s));
    if (beside) {
        QVERIFY(writeFile(dir.filePath(u"bin/ss.wav"_s)));
    }
    if (installed) {
        QVERIFY(writeFile(dir.filePath(u"share/zoraki-j/ss.wav"_s)));
    }

    platform::QtPaths paths(dir.filePath(u"bin"_s));
    // Compared as written: the result is cleaned, with no "bin/.." left in it.
    QCOMPARE(paths.soundFile(), dir.filePath(expected));
    QCOMPARE(paths.installed(), installed);
}

void tst_QtPaths::programFolderHasNoTrailingSeparator() {
    QTemporaryDir dirPrefix;
    QVERIFY(dirPrefix.isValid());
    platform::QtPaths paths(dirPrefix.path() + u"/bin/"_s);
    QCOMPARE(paths.programFolder(), dirPrefix.path() + u"/bin"_s);

    // The real program folder is the executable's own.
    platform::QtPaths realPaths;
    QCOMPARE(realPaths.programFolder(),
             QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    QVERIFY(!realPaths.programFolder().endsWith(u'/'));
}

QTEST_GUILESS_MAIN(tst_QtPaths)
#include "tst_QtPaths.moc"
