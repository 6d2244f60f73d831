// SPDX-License-Identifier: MIT
#include "CommonDialog.h"

#include "FileSaveDialog.h"

#include <QList>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr QChar NUL = QChar(u'\0');

QString Nuls(qsizetype lngCount) {
    return QString(lngCount, NUL);
}

// Records each request and answers as the test says (a cancel unless told otherwise).
class FakeFileSaveDialog final : public platform::FileSaveDialog {
public:
    platform::FileDialogReply Run(const platform::FileDialogRequest& request) override {
        colRequests.append(request);
        if (fnAnswer) {
            return fnAnswer(request);
        }
        return {};
    }

    // The same reply to every request.
    void AnswerAlways(const platform::FileDialogReply& reply) {
        fnAnswer = [reply](const platform::FileDialogRequest&) { return reply; };
    }

    QList<platform::FileDialogRequest> colRequests;
    std::function<platform::FileDialogReply(const platform::FileDialogRequest&)> fnAnswer;
};

platform::FileDialogReply Reply(qint32 lngResult, const QString& strFile = {},
                                qint32 lngExtendedError = 0) {
    platform::FileDialogReply reply;
    reply.lngResult = lngResult;
    reply.strFile = strFile;
    reply.lngExtendedError = lngExtendedError;
    return reply;
}

// What the platform answers when the user chose strPath: the path and the name written at the
// start of the request's buffers, NUL-terminated, the rest of each buffer as it was.
platform::FileDialogReply Chosen(const platform::FileDialogRequest& request, const QString& strPath,
                                 const QString& strName) {
    platform::FileDialogReply reply;
    reply.lngResult = 1;
    reply.strFile = strPath + NUL + request.strFile.mid(strPath.size() + 1);
    reply.strFileTitle = strName + NUL + request.strFileTitle.mid(strName.size() + 1);
    return reply;
}

const QString CURRENT_DIR = u"/home/user/laps"_s;

} // namespace

class tst_cCommonDlg : public QObject {
    Q_OBJECT

private slots:
    void FilterBecomesNulSeparatedList_data();
    void FilterBecomesNulSeparatedList();
    void FilterLongerThan16BitsFails_data();
    void FilterLongerThan16BitsFails();
    void NewObjectDefaultsReachTheDialog();
    void SavePathSettingsReachTheDialog();
    void FileBufferFromFileNameAndMaxFileSize_data();
    void FileBufferFromFileNameAndMaxFileSize();
    void QuietEndingBeforeAnyDialog_data();
    void QuietEndingBeforeAnyDialog();
    void CancelDependsOnCancelError_data();
    void CancelDependsOnCancelError();
    void ChosenPathComesBackClean();
    void FileNameCutAtFirstTwoNuls_data();
    void FileNameCutAtFirstTwoNuls();
    void PathFillingTheBufferStillNamesTheFile();
    void FileTitleTrimmedOfBlanksOnly_data();
    void FileTitleTrimmedOfBlanksOnly();
    void CancelButtonStaysTrue();
    void ActionRunsOnlyTheFileDialogs_data();
    void ActionRunsOnlyTheFileDialogs();
    void OtherResultSetsErrNumber_data();
    void OtherResultSetsErrNumber();
};

void tst_cCommonDlg::FilterBecomesNulSeparatedList_data() {
    QTest::addColumn<QString>("strFilter");
    QTest::addColumn<QString>("strExpected");

    QTest::newRow("four fields") << u"Text|*.txt|All|*.*"_s
                                 << u"Text"_s + NUL + u"*.txt"_s + NUL + u"All"_s + NUL + u"*.*"_s +
                                        NUL;
    QTest::newRow("trailing bar gets no second NUL")
        << u"Text|*.txt|"_s << u"Text"_s + NUL + u"*.txt"_s + NUL;
    QTest::newRow("no bar gains one NUL") << u"Text"_s << u"Text"_s + NUL;
    QTest::newRow("empty gives one NUL") << QString() << Nuls(1);
    QTest::newRow("adjacent bars") << u"a||b"_s << u"a"_s + Nuls(2) + u"b"_s + NUL;
    QTest::newRow("only bars") << u"|||"_s << Nuls(3);
    QTest::newRow("save path list") << u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)|*.txt|All Files (*.*)|*.*"_s
                                    << u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)"_s + NUL + u"*.txt"_s + NUL +
                                           u"All Files (*.*)"_s + NUL + u"*.*"_s + NUL;
}

void tst_cCommonDlg::FilterBecomesNulSeparatedList() {
    QFETCH(QString, strFilter);
    QFETCH(QString, strExpected);

    FakeFileSaveDialog fake;
    QObject owner;
    dialogs::cCommonDlg dlg(fake, CURRENT_DIR);
    dlg.SetForm(&owner);
    QVERIFY(dlg.SetFilter(strFilter));
    QCOMPARE(dlg.Filter(), strFilter);

    dlg.ShowSave();
    QCOMPARE(fake.colRequests.size(), 1);
    QCOMPARE(fake.colRequests.first().strFilter, strExpected);
}

void tst_cCommonDlg::FilterLongerThan16BitsFails_data() {
    QTest::addColumn<int>("intLength");
    QTest::addColumn<bool>("bolAccepted");

    QTest::newRow("32767 characters") << 32767 << true;
    QTest::newRow("32768 characters") << 32768 << false;
    QTest::newRow("70000 characters") << 70000 << false;
}

void tst_cCommonDlg::FilterLongerThan16BitsFails() {
    QFETCH(int, intLength);
    QFETCH(bool, bolAccepted);

    // Bars at every other character, so each of them must be replaced.
    QString strLong;
    for (int i = 0; i < intLength; ++i) {
        strLong.append(i % 2 == 0 ? u'x' : u'|');
    }
    QString strLongList = strLong;
    strLongList.replace(u'|', NUL);
    if (strLongList.back() != NUL) {
        strLongList.append(NUL);
    }

    FakeFileSaveDialog fake;
    QObject owner;
    dialogs::cCommonDlg dlg(fake, CURRENT_DIR);
    dlg.SetForm(&owner);
    QVERIFY(dlg.SetFilter(u"Text|*.txt"_s));
    QCOMPARE(dlg.SetFilter(strLong), bolAccepted);
    QCOMPARE(dlg.Filter(), strLong);

    dlg.ShowSave();
    QCOMPARE(fake.colRequests.size(), 1);
    const QString strPrevious = u"Text"_s + NUL + u"*.txt"_s + NUL;
    QCOMPARE(fake.colRequests.first().strFilter, bolAccepted ? strLongList : strPrevious);
}

void tst_cCommonDlg::NewObjectDefaultsReachTheDialog() {
    FakeFileSaveDialog fake;
    QObject owner;
    dialogs::cCommonDlg dlg(fake, CURRENT_DIR);

    QCOMPARE(dlg.Form(), nullptr);
    QCOMPARE(dlg.Filter(), QString());
    QCOMPARE(dlg.FileName(), QString());
    QCOMPARE(dlg.CancelError(), false);
    QCOMPARE(dlg.CancelButton(), false);
    QCOMPARE(dlg.ErrNumber(), 0);
    QCOMPARE(dlg.Action(), qint16(0));

    dlg.SetForm(&owner);
    QCOMPARE(dlg.Form(), &owner);
    dlg.ShowSave();

    QCOMPARE(fake.colRequests.size(), 1);
    const platform::FileDialogRequest& request = fake.colRequests.first();
    QCOMPARE(request.intAction, 2);
    QCOMPARE(request.objOwner, &owner);
    QCOMPARE(request.strFilter, u"All Files (*.*)"_s + NUL + u"*.*"_s + NUL);
    QCOMPARE(request.lngFilterIndex, 0);
    QCOMPARE(request.strFile, Nuls(255));
    QCOMPARE(request.lngMaxFile, 255);
    QCOMPARE(request.strFileTitle, QString(254, u' ') + NUL);
    QCOMPARE(request.lngMaxFileTitle, 255);
    QCOMPARE(request.strInitialDir, CURRENT_DIR);
    QCOMPARE(request.strTitle, u"Open File"_s);
    QCOMPARE(request.lngFlags, 0);
    QCOMPARE(request.strDefExt, Nuls(1));

    // A cancel with CancelError False changes nothing but Action.
    QCOMPARE(dlg.Action(), qint16(2));
    QCOMPARE(dlg.CancelButton(), false);
    QCOMPARE(dlg.FileName(), QString());
    QCOMPARE(dlg.ErrNumber(), 0);
}

void tst_cCommonDlg::SavePathSettingsReachTheDialog() {
    FakeFileSaveDialog fake;
    QObject owner;
    dialogs::cCommonDlg dlg(fake, CURRENT_DIR);
    dlg.SetForm(&owner);
    dlg.SetDialogTitle(u"全部保存"_s);
    QVERIFY(dlg.SetFilter(u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)|*.txt|All Files (*.*)|*.*"_s));
    dlg.SetFilterIndex(1);
    dlg.SetFlags(2623494);
    dlg.SetInitDir(u"/srv/export"_s);
    dlg.SetDefaultExt(u"txt"_s);
    dlg.SetCancelError(true);
    dlg.ShowSave();

    QCOMPARE(fake.colRequests.size(), 1);
    const platform::FileDialogRequest& request = fake.colRequests.first();
    QCOMPARE(request.strTitle, u"全部保存"_s);
    QCOMPARE(request.lngFilterIndex, 1);
    QCOMPARE(request.lngFlags, 2623494);
    QCOMPARE(request.lngFlags & platform::OFN_OVERWRITEPROMPT, platform::OFN_OVERWRITEPROMPT);
    QCOMPARE(request.strInitialDir, u"/srv/export"_s);
    QCOMPARE(request.strDefExt, u"txt"_s);

    // Negative indexes are passed on with their sign, untested, for the dialog to judge.
    dlg.SetFilterIndex(-3);
    dlg.ShowSave();
    QCOMPARE(fake.colRequests.at(1).lngFilterIndex, -3);
}

void tst_cCommonDlg::FileBufferFromFileNameAndMaxFileSize_data() {
    QTest::addColumn<qint32>("lngMaxFileSize");
    QTest::addColumn<QString>("strFileName");
    QTest::addColumn<QString>("strExpected");

    QTest::newRow("empty name, 255") << 255 << QString() << Nuls(255);
    QTest::newRow("300 characters cut to 254")
        << 255 << QString(300, u'x') << QString(254, u'x') + NUL;
    QTest::newRow("254 characters fit") << 255 << QString(254, u'y') << QString(254, u'y') + NUL;
    QTest::newRow("short name padded") << 10 << u"laps"_s << u"laps"_s + Nuls(6);
    QTest::newRow("size 1 holds only the NUL") << 1 << u"laps"_s << Nuls(1);
    QTest::newRow("Japanese name cut") << 7 << u"ラップ.txt"_s << u"ラップ.tx"_s + NUL;
}

void tst_cCommonDlg::FileBufferFromFileNameAndMaxFileSize() {
    QFETCH(qint32, lngMaxFileSize);
    QFETCH(QString, strFileName);
    QFETCH(QString, strExpected);

    FakeFileSaveDialog fake;
    QObject owner;
    dialogs::cCommonDlg dlg(fake, CURRENT_DIR);
    dlg.SetForm(&owner);
    dlg.SetMaxFileSize(lngMaxFileSize);
    dlg.SetFileName(strFileName);
    dlg.ShowSave();

    QCOMPARE(fake.colRequests.size(), 1);
    QCOMPARE(fake.colRequests.first().strFile, strExpected);
    QCOMPARE(fake.colRequests.first().strFile.size(), lngMaxFileSize);
    QCOMPARE(fake.colRequests.first().lngMaxFile, lngMaxFileSize);
    // The preset is only offered: a cancel without CancelError leaves it whole.
    QCOMPARE(dlg.FileName(), strFileName);
}

enum class Owner { Set, None, Destroyed };

void tst_cCommonDlg::QuietEndingBeforeAnyDialog_data() {
    QTest::addColumn<qint32>("lngMaxFileSize");
    QTest::addColumn<int>("intOwner");

    QTest::newRow("MaxFileSize 0") << 0 << int(Owner::Set);
    QTest::newRow("MaxFileSize -1") << -1 << int(Owner::Set);
    QTest::newRow("MaxFileSize beyond any allocation") << 0x7fffffff << int(Owner::Set);
    QTest::newRow("Form never set") << 255 << int(Owner::None);
    QTest::newRow("owner destroyed") << 255 << int(Owner::Destroyed);
}

void tst_cCommonDlg::QuietEndingBeforeAnyDialog() {
    QFETCH(qint32, lngMaxFileSize);
    QFETCH(int, intOwner);

    FakeFileSaveDialog fake;
    fake.AnswerAlways(Reply(2, QString(), 12291));
    auto owner = std::make_unique<QObject>();
    dialogs::cCommonDlg dlg(fake, CURRENT_DIR);
    dlg.SetForm(owner.get());
    dlg.SetFileName(u"/tmp/keep.txt"_s);
    dlg.SetCancelError(true);
    // A first dialog leaves an error number behind, which the ending must still reset.
    dlg.ShowSave();
    QCOMPARE(dlg.ErrNumber(), 12291);

    dlg.SetMaxFileSize(lngMaxFileSize);
    if (Owner(intOwner) == Owner::None) {
        dlg.SetForm(nullptr);
    } else if (Owner(intOwner) == Owner::Destroyed) {
        owner.reset();
        QCOMPARE(dlg.Form(), nullptr);
    }
    dlg.ShowOpen();

    QCOMPARE(fake.colRequests.size(), 1);
    QCOMPARE(dlg.Action(), qint16(1));
    QCOMPARE(dlg.ErrNumber(), 0);
    QCOMPARE(dlg.FileName(), u"/tmp/keep.txt"_s);
    QCOMPARE(dlg.CancelButton(), false);
}

void tst_cCommonDlg::CancelDependsOnCancelError_data() {
    QTest::addColumn<bool>("bolCancelError");
    QTest::addColumn<bool>("bolCancelButton");
    QTest::addColumn<QString>("strFileName");

    QTest::newRow("CancelError true") << true << true << QString();
    QTest::newRow("CancelError false") << false << false << u"preset.txt"_s;
}

void tst_cCommonDlg::CancelDependsOnCancelError() {
    QFETCH(bool, bolCancelError);
    QFETCH(bool, bolCancelButton);
    QFETCH(QString, strFileName);

    FakeFileSaveDialog fake;
    QObject owner;
    dialogs::cCommonDlg dlg(fake, CURRENT_DIR);
    dlg.SetForm(&owner);
    dlg.SetFileName(u"preset.txt"_s);
    dlg.SetCancelError(bolCancelError);
    dlg.ShowSave();

    QCOMPARE(fake.colRequests.size(), 1);
    QCOMPARE(dlg.CancelButton(), bolCancelButton);
    QCOMPARE(dlg.FileName(), strFileName);
    QCOMPARE(dlg.ErrNumber(), 0);
}

void tst_cCommonDlg::ChosenPathComesBackClean() {
    FakeFileSaveDialog fake;
    fake.fnAnswer = [](const platform::FileDialogRequest& request) {
        return Chosen(request, u"/home/user/ラップ/laps.txt"_s, u"laps.txt"_s);
    };
    QObject owner;
    dialogs::cCommonDlg dlg(fake, CURRENT_DIR);
    dlg.SetForm(&owner);
    dlg.SetCancelError(true);
    dlg.ShowSave();

    QCOMPARE(dlg.FileName(), u"/home/user/ラップ/laps.txt"_s);
    QCOMPARE(dlg.CancelButton(), false);
    QCOMPARE(dlg.ErrNumber(), 0);

    // The outcome is the preset of the next call.
    dlg.ShowSave();
    QCOMPARE(fake.colRequests.size(), 2);
    const QString strPath = u"/home/user/ラップ/laps.txt"_s;
    QCOMPARE(fake.colRequests.at(1).strFile, strPath + Nuls(255 - strPath.size()));
}

void tst_cCommonDlg::FileNameCutAtFirstTwoNuls_data() {
    QTest::addColumn<QString>("strReturned");
    QTest::addColumn<QString>("strFileName");

    QTest::newRow("path then NULs") << u"/tmp/a.txt"_s + Nuls(20) << u"/tmp/a.txt"_s;
    QTest::newRow("single NULs are kept")
        << u"/tmp/a"_s + NUL + u"b"_s + Nuls(2) << u"/tmp/a"_s + NUL + u"b"_s;
    QTest::newRow("path ends at its own NUL") << u"/tmp/a.txt"_s + NUL << u"/tmp/a.txt"_s;
    QTest::newRow("no NUL at all") << u"/tmp/a.txt"_s << u"/tmp/a.txt"_s;
    QTest::newRow("empty buffer") << QString() << QString();
}

void tst_cCommonDlg::FileNameCutAtFirstTwoNuls() {
    QFETCH(QString, strReturned);
    QFETCH(QString, strFileName);

    FakeFileSaveDialog fake;
    fake.AnswerAlways(Reply(1, strReturned));
    QObject owner;
    dialogs::cCommonDlg dlg(fake, CURRENT_DIR);
    dlg.SetForm(&owner);
    dlg.ShowSave();
    QCOMPARE(dlg.FileName(), strFileName);
}

void tst_cCommonDlg::PathFillingTheBufferStillNamesTheFile() {
    // 9 characters fill a 10-character buffer: only the path's own NUL follows it.
    const QString strPath = u"/tmp/a.tx"_s;
    FakeFileSaveDialog fake;
    fake.fnAnswer = [strPath](const platform::FileDialogRequest& request) {
        return Chosen(request, strPath, u"a.tx"_s);
    };
    QObject owner;
    dialogs::cCommonDlg dlg(fake, CURRENT_DIR);
    dlg.SetForm(&owner);
    dlg.SetMaxFileSize(10);
    dlg.SetFileTitle(u"old"_s);
    dlg.ShowSave();

    QCOMPARE(fake.colRequests.first().strFile, Nuls(10));
    QCOMPARE(dlg.FileName(), strPath);
    // FileTitle is taken as well: the next request carries it.
    dlg.ShowSave();
    QCOMPARE(fake.colRequests.at(1).strFileTitle, u"a.tx"_s + Nuls(2));
}

void tst_cCommonDlg::FileTitleTrimmedOfBlanksOnly_data() {
    QTest::addColumn<QString>("strReturned");
    QTest::addColumn<QString>("strFileTitle");

    QTest::newRow("blanks around") << u"  laps.txt   "_s << u"laps.txt"_s;
    QTest::newRow("NULs stay") << u"laps.txt"_s + NUL + u"   "_s << u"laps.txt"_s + NUL;
    QTest::newRow("blanks behind a NUL stay")
        << u"laps.txt"_s + NUL + u"  "_s + NUL << u"laps.txt"_s + NUL + u"  "_s + NUL;
    QTest::newRow("tabs are not blanks") << u"\tlaps.txt\t"_s << u"\tlaps.txt\t"_s;
    QTest::newRow("inner blanks stay") << u" lap list.txt "_s << u"lap list.txt"_s;
    QTest::newRow("only blanks") << u"    "_s << QString();
}

void tst_cCommonDlg::FileTitleTrimmedOfBlanksOnly() {
    QFETCH(QString, strReturned);
    QFETCH(QString, strFileTitle);

    FakeFileSaveDialog fake;
    fake.fnAnswer = [strReturned](const platform::FileDialogRequest& request) {
        platform::FileDialogReply reply = Chosen(request, u"/tmp/laps.txt"_s, u"laps.txt"_s);
        reply.strFileTitle = strReturned;
        return reply;
    };
    QObject owner;
    dialogs::cCommonDlg dlg(fake, CURRENT_DIR);
    dlg.SetForm(&owner);
    dlg.ShowSave();
    dlg.ShowSave();

    QCOMPARE(fake.colRequests.size(), 2);
    QCOMPARE(fake.colRequests.at(1).strFileTitle, strFileTitle + NUL);
    QCOMPARE(fake.colRequests.at(1).lngMaxFileTitle, strFileTitle.size() + 1);
}

void tst_cCommonDlg::CancelButtonStaysTrue() {
    FakeFileSaveDialog fake;
    QObject owner;
    dialogs::cCommonDlg dlg(fake, CURRENT_DIR);
    dlg.SetForm(&owner);
    dlg.SetFileName(u"first.txt"_s);
    dlg.SetCancelError(true);
    dlg.ShowSave();
    QCOMPARE(dlg.CancelButton(), true);
    QCOMPARE(dlg.FileName(), QString());

    fake.fnAnswer = [](const platform::FileDialogRequest& request) {
        return Chosen(request, u"/tmp/second.txt"_s, u"second.txt"_s);
    };
    dlg.ShowSave();
    QCOMPARE(fake.colRequests.size(), 2);
    // The cancel emptied the preset of the second call.
    QCOMPARE(fake.colRequests.at(1).strFile, Nuls(255));
    QCOMPARE(dlg.CancelButton(), true);
    QCOMPARE(dlg.FileName(), u"/tmp/second.txt"_s);

    // Even with CancelError switched off again.
    dlg.SetCancelError(false);
    dlg.ShowSave();
    QCOMPARE(dlg.CancelButton(), true);
}

void tst_cCommonDlg::ActionRunsOnlyTheFileDialogs_data() {
    QTest::addColumn<qint16>("intAction");
    QTest::addColumn<int>("intDialogAction"); // 0: no dialog

    QTest::newRow("1 open") << qint16(1) << 1;
    QTest::newRow("2 save") << qint16(2) << 2;
    QTest::newRow("3 colour, not built") << qint16(3) << 0;
    QTest::newRow("4 font, not built") << qint16(4) << 0;
    QTest::newRow("5 printer, not built") << qint16(5) << 0;
    QTest::newRow("6 help, not built") << qint16(6) << 0;
    QTest::newRow("7") << qint16(7) << 0;
    QTest::newRow("0") << qint16(0) << 0;
    QTest::newRow("-2") << qint16(-2) << 0;
}

void tst_cCommonDlg::ActionRunsOnlyTheFileDialogs() {
    QFETCH(qint16, intAction);
    QFETCH(int, intDialogAction);

    FakeFileSaveDialog fake;
    fake.fnAnswer = [](const platform::FileDialogRequest& request) {
        return Chosen(request, u"/tmp/laps.txt"_s, u"laps.txt"_s);
    };
    QObject owner;
    dialogs::cCommonDlg dlg(fake, CURRENT_DIR);
    dlg.SetForm(&owner);
    dlg.SetAction(intAction);

    QCOMPARE(dlg.Action(), intAction);
    if (intDialogAction == 0) {
        QCOMPARE(fake.colRequests.size(), 0);
        QCOMPARE(dlg.FileName(), QString());
    } else {
        QCOMPARE(fake.colRequests.size(), 1);
        QCOMPARE(fake.colRequests.first().intAction, intDialogAction);
        QCOMPARE(dlg.FileName(), u"/tmp/laps.txt"_s);
    }
}

void tst_cCommonDlg::OtherResultSetsErrNumber_data() {
    QTest::addColumn<qint32>("lngResult");
    QTest::addColumn<bool>("bolCancelError");

    QTest::newRow("2") << 2 << true;
    QTest::newRow("-1") << -1 << true;
    QTest::newRow("largest, CancelError false") << 0x7fffffff << false;
}

void tst_cCommonDlg::OtherResultSetsErrNumber() {
    QFETCH(qint32, lngResult);
    QFETCH(bool, bolCancelError);

    FakeFileSaveDialog fake;
    fake.AnswerAlways(Reply(lngResult, u"/tmp/ignored.txt"_s + NUL, 20476));
    QObject owner;
    dialogs::cCommonDlg dlg(fake, CURRENT_DIR);
    dlg.SetForm(&owner);
    dlg.SetFileName(u"preset.txt"_s);
    dlg.SetCancelError(bolCancelError);
    dlg.ShowSave();

    QCOMPARE(dlg.ErrNumber(), 20476);
    QCOMPARE(dlg.FileName(), u"preset.txt"_s);
    QCOMPARE(dlg.CancelButton(), false);

    // The next call starts from 0 again; a cancel does not ask for an error.
    fake.fnAnswer = nullptr;
    dlg.ShowSave();
    QCOMPARE(dlg.ErrNumber(), 0);
}

QTEST_GUILESS_MAIN(tst_cCommonDlg)
#include "tst_CommonDialog.moc"
