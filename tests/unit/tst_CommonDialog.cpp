// SPDX-License-Identifier: MIT
#include "CommonDialog.h"

#include "FileSaveDialog.h"

#include <QList>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Drives dialogs::CommonDialog against a fake platform dialog and checks both directions.
// Properties set on the object become a FileDialogRequest when showSave, showOpen or setAction
// runs; the fake records it and replies, and the reply changes the properties. A result of 1 is a
// choice, the fake's default reply a cancel, and the other results tested are errors. The number
// of recorded requests tells whether a dialog was reached at all. File name, title and
// cancelButton carry over from call to call, so several tests show the dialog twice and read the
// first outcome from the second request.
constexpr QChar NUL = QChar(u'\0');

// A QString carries its length, so it can hold NULs anywhere. Building them by count keeps them
// from being taken for an end of string, as they would be in a char pointer.
QString nuls(qsizetype count) {
    return QString(count, NUL);
}

// Records each request and answers as the test says (a cancel unless told otherwise).
class FakeFileSaveDialog final : public platform::FileSaveDialog {
public:
    // The request is stored before the answer is made, so requests.size() counts each call,
    // whatever the reply.
    platform::FileDialogReply run(const platform::FileDialogRequest& request) override {
        requests.append(request);
        // An empty std::function must not be called, it would throw. Setting answer to nullptr
        // therefore brings back the default cancel.
        if (answer) {
            return answer(request);
        }
        return {};
    }

    // The same reply to every request.
    void answerAlways(const platform::FileDialogReply& reply) {
        // The reply is captured by value because callers pass temporaries that are gone when the
        // dialog runs.
        answer = [reply](const platform::FileDialogRequest&) { return reply; };
    }

    QList<platform::FileDialogRequest> requests;
    std::function<platform::FileDialogReply(const platform::FileDialogRequest&)> answer;
};

// fileTitle is left at its default; a test that cares about the title uses chosen() or sets it
// itself.
platform::FileDialogReply replyOf(qint32 result, const QString& fileText = {},
                                  qint32 extendedError = 0) {
    platform::FileDialogReply reply;
    reply.result = result;
    reply.fileText = fileText;
    reply.extendedError = extendedError;
    return reply;
}

// What the platform answers when the user chose path: the path and the name written at the
// start of the request's buffers, NUL-terminated, the rest of each buffer as it was.
platform::FileDialogReply chosen(const platform::FileDialogRequest& request, const QString& path,
                                 const QString& name) {
    platform::FileDialogReply reply;
    reply.result = 1;
    // Skipping path.size() + 1 characters of the old text keeps the buffer's length: a path of 9
    // in a buffer of 10 gives 9 + 1 + 0 characters. mid() past the end yields an empty string, so
    // a path that just fits works too.
    reply.fileText = path + NUL + request.fileText.mid(path.size() + 1);
    // The title buffer starts out as blanks, so behind the name and its NUL the old blanks remain,
    // not NULs.
    reply.fileTitle = name + NUL + request.fileTitle.mid(name.size() + 1);
    return reply;
}

// Handed to each CommonDialog; it reaches the request as initialDir as long as setInitDir has not
// been called.
const QString CURRENT_DIR = u"/home/user/laps"_s;

} // namespace

// Each test function builds its own fake, owner and dialog, so nothing carries over between rows.
// The fake is declared before the dialog that calls it and so is destroyed after it.
class tst_CommonDialog : public QObject {
    Q_OBJECT

private slots:
    void filterBecomesNulSeparatedList_data();
    void filterBecomesNulSeparatedList();
    void filterLongerThan16BitsFails_data();
    void filterLongerThan16BitsFails();
    void newObjectDefaultsReachTheDialog();
    void savePathSettingsReachTheDialog();
    void fileBufferFromFileNameAndMaxFileSize_data();
    void fileBufferFromFileNameAndMaxFileSize();
    void quietEndingBeforeAnyDialog_data();
    void quietEndingBeforeAnyDialog();
    void cancelDependsOnCancelError_data();
    void cancelDependsOnCancelError();
    void chosenPathComesBackClean();
    void fileNameCutAtFirstTwoNuls_data();
    void fileNameCutAtFirstTwoNuls();
    void pathFillingTheBufferStillNamesTheFile();
    void fileTitleTrimmedOfBlanksOnly_data();
    void fileTitleTrimmedOfBlanksOnly();
    void cancelButtonStaysTrue();
    void actionRunsOnlyTheFileDialogs_data();
    void actionRunsOnlyTheFileDialogs();
    void otherResultSetsErrNumber_data();
    void otherResultSetsErrNumber();
};

// Each bar becomes one NUL, and one more is added at the end unless the text already ends in one.
// So "a||b" gives a, two NULs, b and a NUL, while "|||" gives just three.
void tst_CommonDialog::filterBecomesNulSeparatedList_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");

    QTest::newRow("four fields") << u"Text|*.txt|All|*.*"_s
                                 << u"Text"_s + NUL + u"*.txt"_s + NUL + u"All"_s + NUL + u"*.*"_s +
                                        NUL;
    QTest::newRow("trailing bar gets no second NUL")
        << u"Text|*.txt|"_s << u"Text"_s + NUL + u"*.txt"_s + NUL;
    QTest::newRow("no bar gains one NUL") << u"Text"_s << u"Text"_s + NUL;
    QTest::newRow("empty gives one NUL") << QString() << nuls(1);
    QTest::newRow("adjacent bars") << u"a||b"_s << u"a"_s + nuls(2) + u"b"_s + NUL;
    QTest::newRow("only bars") << u"|||"_s << nuls(3);
    QTest::newRow("save path list") << u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)|*.txt|All Files (*.*)|*.*"_s
                                    << u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)"_s + NUL + u"*.txt"_s + NUL +
                                           u"All Files (*.*)"_s + NUL + u"*.*"_s + NUL;
}

void tst_CommonDialog::filterBecomesNulSeparatedList() {
    QFETCH(QString, filter);
    QFETCH(QString, expected);

    FakeFileSaveDialog fake;
    QObject owner;
    dialogs::CommonDialog dlg(fake, CURRENT_DIR);
    dlg.setOwner(&owner);
    QVERIFY(dlg.setFilter(filter));
    // The property gives back the text with its bars; the converted list shows up only in the
    // request.
    QCOMPARE(dlg.filter(), filter);

    dlg.showSave();
    QCOMPARE(fake.requests.size(), 1);
    QCOMPARE(fake.requests.first().filter, expected);
}

// 32767 is the largest signed 16-bit number, so the two rows around it pin the exact limit.
void tst_CommonDialog::filterLongerThan16BitsFails_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("32767 characters") << 32767 << true;
    QTest::newRow("32768 characters") << 32768 << false;
    QTest::newRow("70000 characters") << 70000 << false;
}

// A filter that is too long is refused by the return value, yet the property still shows it. The
// dialog goes on with the last list that was accepted, so property and request differ after a
// failure.
void tst_CommonDialog::filterLongerThan16BitsFails() {
    QFETCH(int, length);
    QFETCH(bool, accepted);

    // Bars at every other character, so each of them must be replaced.
    QString longText;
    // Even positions get an x. A length of 32767 ends on position 32766, an x, so the expected
    // list gains a final NUL and is 32768 long: the limit applies to the text, not to the
    // converted list.
    for (int i = 0; i < length; ++i) {
        longText.append(i % 2 == 0 ? u'x' : u'|');
    }
    QString longList = longText;
    longList.replace(u'|', NUL);
    if (longList.back() != NUL) {
        longList.append(NUL);
    }

    FakeFileSaveDialog fake;
    QObject owner;
    dialogs::CommonDialog dlg(fake, CURRENT_DIR);
    dlg.setOwner(&owner);
    // An accepted filter comes first, so that a refusal has a recognisable list to fall back on.
    QVERIFY(dlg.setFilter(u"Text|*.txt"_s));
    QCOMPARE(dlg.setFilter(longText), accepted);
    QCOMPARE(dlg.filter(), longText);

    dlg.showSave();
    QCOMPARE(fake.requests.size(), 1);
    const QString previous = u"Text"_s + NUL + u"*.txt"_s + NUL;
    QCOMPARE(fake.requests.first().filter, accepted ? longList : previous);
}

// Reads the properties of an untouched object, then sets nothing but the owner, without which no
// dialog would come up. What the request holds beyond that owner is therefore a default.
void tst_CommonDialog::newObjectDefaultsReachTheDialog() {
    FakeFileSaveDialog fake;
    QObject owner;
    dialogs::CommonDialog dlg(fake, CURRENT_DIR);

    QCOMPARE(dlg.owner(), nullptr);
    QCOMPARE(dlg.filter(), QString());
    QCOMPARE(dlg.fileName(), QString());
    QCOMPARE(dlg.cancelError(), false);
    QCOMPARE(dlg.cancelButton(), false);
    QCOMPARE(dlg.errNumber(), 0);
    // QCOMPARE wants both sides of one type, hence the cast to the qint16 that action() returns.
    QCOMPARE(dlg.action(), qint16(0));

    dlg.setOwner(&owner);
    QCOMPARE(dlg.owner(), &owner);
    dlg.showSave();

    QCOMPARE(fake.requests.size(), 1);
    const platform::FileDialogRequest& request = fake.requests.first();
    // showSave asks for action 2 and leaves the same number in the Action property; showOpen uses
    // 1.
    QCOMPARE(request.action, 2);
    QCOMPARE(request.ownerObject, &owner);
    QCOMPARE(request.filter, u"All Files (*.*)"_s + NUL + u"*.*"_s + NUL);
    QCOMPARE(request.filterIndex, 0);
    QCOMPARE(request.fileText, nuls(255));
    QCOMPARE(request.maxFile, 255);
    // 254 blanks and the closing NUL make up the 255 announced in maxFileTitle. Unlike the file
    // buffer, the title is not filled with NULs.
    QCOMPARE(request.fileTitle, QString(254, u' ') + NUL);
    QCOMPARE(request.maxFileTitle, 255);
    QCOMPARE(request.initialDir, CURRENT_DIR);
    QCOMPARE(request.title, u"Open File"_s);
    QCOMPARE(request.flags, 0);
    // An extension that was never set is sent as a single NUL; one that was set goes out as it is,
    // without a NUL added.
    QCOMPARE(request.defExt, nuls(1));

    // A cancel with cancelError False changes nothing but Action.
    QCOMPARE(dlg.action(), qint16(2));
    QCOMPARE(dlg.cancelButton(), false);
    QCOMPARE(dlg.fileName(), QString());
    QCOMPARE(dlg.errNumber(), 0);
}

void tst_CommonDialog::savePathSettingsReachTheDialog() {
    FakeFileSaveDialog fake;
    QObject owner;
    dialogs::CommonDialog dlg(fake, CURRENT_DIR);
    dlg.setOwner(&owner);
    dlg.setDialogTitle(u"全部保存"_s);
    QVERIFY(dlg.setFilter(u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)|*.txt|All Files (*.*)|*.*"_s));
    dlg.setFilterIndex(1);
    dlg.setFlags(2623494);
    dlg.setInitDir(u"/srv/export"_s);
    dlg.setDefaultExt(u"txt"_s);
    dlg.setCancelError(true);
    dlg.showSave();

    QCOMPARE(fake.requests.size(), 1);
    const platform::FileDialogRequest& request = fake.requests.first();
    QCOMPARE(request.title, u"全部保存"_s);
    QCOMPARE(request.filterIndex, 1);
    QCOMPARE(request.flags, 2623494);
    // Checks that the flag number used above really contains the overwrite prompt bit, which the
    // plain comparison of numbers would not show.
    QCOMPARE(request.flags & platform::OFN_OVERWRITEPROMPT, platform::OFN_OVERWRITEPROMPT);
    QCOMPARE(request.initialDir, u"/srv/export"_s);
    QCOMPARE(request.defExt, u"txt"_s);

    // Negative indexes are passed on with their sign, untested, for the dialog to judge.
    dlg.setFilterIndex(-3);
    // This appends to fake.requests and may move its elements, so the reference taken above must
    // not be used from here on; the next check indexes the list anew.
    dlg.showSave();
    QCOMPARE(fake.requests.at(1).filterIndex, -3);
}

// The name is cut to one character less than the size, and the rest is filled with NULs: "laps" in
// 10 gives 4 characters and 6 NULs. Lengths count QString characters, not bytes, so the 7
// characters of "ラップ.txt" lose just the last t in a buffer of 7.
void tst_CommonDialog::fileBufferFromFileNameAndMaxFileSize_data() {
    QTest::addColumn<qint32>("maxFileSize");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty name, 255") << 255 << QString() << nuls(255);
    QTest::newRow("300 characters cut to 254")
        << 255 << QString(300, u'x') << QString(254, u'x') + NUL;
    QTest::newRow("254 characters fit") << 255 << QString(254, u'y') << QString(254, u'y') + NUL;
    QTest::newRow("short name padded") << 10 << u"laps"_s << u"laps"_s + nuls(6);
    QTest::newRow("size 1 holds only the NUL") << 1 << u"laps"_s << nuls(1);
    QTest::newRow("Japanese name cut") << 7 << u"ラップ.txt"_s << u"ラップ.tx"_s + NUL;
}

void tst_CommonDialog::fileBufferFromFileNameAndMaxFileSize() {
    QFETCH(qint32, maxFileSize);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);

    FakeFileSaveDialog fake;
    QObject owner;
    dialogs::CommonDialog dlg(fake, CURRENT_DIR);
    dlg.setOwner(&owner);
    dlg.setMaxFileSize(maxFileSize);
    dlg.setFileName(fileName);
    dlg.showSave();

    QCOMPARE(fake.requests.size(), 1);
    QCOMPARE(fake.requests.first().fileText, expected);
    // The size must agree with maxFile below, since that number tells the platform how much room
    // the buffer has.
    QCOMPARE(fake.requests.first().fileText.size(), maxFileSize);
    QCOMPARE(fake.requests.first().maxFile, maxFileSize);
    // The preset is only offered: a cancel without cancelError leaves it whole.
    QCOMPARE(dlg.fileName(), fileName);
}

// Rows store it as an int, which spares a metatype declaration for the enum.
enum class Owner { Set, None, Destroyed };

// Two kinds of obstacle end a call before the platform is asked: a buffer size that cannot be
// used, and an owner that is missing or gone.
void tst_CommonDialog::quietEndingBeforeAnyDialog_data() {
    QTest::addColumn<qint32>("maxFileSize");
    QTest::addColumn<int>("ownerIndex");

    QTest::newRow("MaxFileSize 0") << 0 << int(Owner::Set);
    QTest::newRow("MaxFileSize -1") << -1 << int(Owner::Set);
    QTest::newRow("MaxFileSize beyond any allocation") << 0x7fffffff << int(Owner::Set);
    QTest::newRow("Form never set") << 255 << int(Owner::None);
    QTest::newRow("owner destroyed") << 255 << int(Owner::Destroyed);
}

// The first showSave leaves an error number, then the row's obstacle is put in place and showOpen
// is called. That second call must still set Action and clear the error number, but raise no
// dialog, keep the file name and not count as a cancel, although cancelError is on.
void tst_CommonDialog::quietEndingBeforeAnyDialog() {
    QFETCH(qint32, maxFileSize);
    QFETCH(int, ownerIndex);

    FakeFileSaveDialog fake;
    fake.answerAlways(replyOf(2, QString(), 12291));
    // Held by pointer so that a row can destroy the owner while the dialog object lives on.
    auto owner = std::make_unique<QObject>();
    dialogs::CommonDialog dlg(fake, CURRENT_DIR);
    dlg.setOwner(owner.get());
    dlg.setFileName(u"/tmp/keep.txt"_s);
    dlg.setCancelError(true);
    // A first dialog leaves an error number behind, which the ending must still reset.
    dlg.showSave();
    QCOMPARE(dlg.errNumber(), 12291);

    dlg.setMaxFileSize(maxFileSize);
    if (Owner(ownerIndex) == Owner::None) {
        dlg.setOwner(nullptr);
    } else if (Owner(ownerIndex) == Owner::Destroyed) {
        // CommonDialog has to notice the destruction by itself: owner() turns null without a call
        // to setOwner, so no dangling pointer can reach a request.
        owner.reset();
        QCOMPARE(dlg.owner(), nullptr);
    }
    dlg.showOpen();

    // Still the one request of the first showSave; showOpen added none.
    QCOMPARE(fake.requests.size(), 1);
    // 1 comes from showOpen, so Action is set even when the call ends early. The 2 of the first
    // call would still stand otherwise.
    QCOMPARE(dlg.action(), qint16(1));
    QCOMPARE(dlg.errNumber(), 0);
    QCOMPARE(dlg.fileName(), u"/tmp/keep.txt"_s);
    QCOMPARE(dlg.cancelButton(), false);
}

// With cancelError on, a cancel sets cancelButton and empties the file name; with it off, both
// stay as they were.
void tst_CommonDialog::cancelDependsOnCancelError_data() {
    QTest::addColumn<bool>("cancelError");
    QTest::addColumn<bool>("cancelButton");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("CancelError true") << true << true << QString();
    QTest::newRow("CancelError false") << false << false << u"preset.txt"_s;
}

void tst_CommonDialog::cancelDependsOnCancelError() {
    QFETCH(bool, cancelError);
    QFETCH(bool, cancelButton);
    QFETCH(QString, fileName);

    FakeFileSaveDialog fake;
    QObject owner;
    dialogs::CommonDialog dlg(fake, CURRENT_DIR);
    dlg.setOwner(&owner);
    dlg.setFileName(u"preset.txt"_s);
    dlg.setCancelError(cancelError);
    dlg.showSave();

    QCOMPARE(fake.requests.size(), 1);
    QCOMPARE(dlg.cancelButton(), cancelButton);
    QCOMPARE(dlg.fileName(), fileName);
    // A cancel is not an error: the number stays 0 in both rows.
    QCOMPARE(dlg.errNumber(), 0);
}

// The reply's path comes with a NUL and the rest of the buffer behind it, here more NULs. All of
// that must be gone from fileName().
void tst_CommonDialog::chosenPathComesBackClean() {
    FakeFileSaveDialog fake;
    fake.answer = [](const platform::FileDialogRequest& request) {
        return chosen(request, u"/home/user/ラップ/laps.txt"_s, u"laps.txt"_s);
    };
    QObject owner;
    dialogs::CommonDialog dlg(fake, CURRENT_DIR);
    dlg.setOwner(&owner);
    // Switched on so that a choice mistaken for a cancel would show up in cancelButton.
    dlg.setCancelError(true);
    dlg.showSave();

    QCOMPARE(dlg.fileName(), u"/home/user/ラップ/laps.txt"_s);
    QCOMPARE(dlg.cancelButton(), false);
    QCOMPARE(dlg.errNumber(), 0);

    // The outcome is the preset of the next call.
    dlg.showSave();
    QCOMPARE(fake.requests.size(), 2);
    const QString path = u"/home/user/ラップ/laps.txt"_s;
    // The path has 23 characters, so 232 NULs fill the 255. Had NULs stayed in the file name, they
    // could not be told from this padding, which is why fileName() is checked separately above.
    QCOMPARE(fake.requests.at(1).fileText, path + nuls(255 - path.size()));
}

// The text ends at the first pair of NULs. Without a pair, one NUL at the very end is dropped, and
// a text without any is taken whole. A single NUL between other characters belongs to the name and
// stays.
void tst_CommonDialog::fileNameCutAtFirstTwoNuls_data() {
    QTest::addColumn<QString>("returned");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("path then NULs") << u"/tmp/a.txt"_s + nuls(20) << u"/tmp/a.txt"_s;
    QTest::newRow("single NULs are kept")
        << u"/tmp/a"_s + NUL + u"b"_s + nuls(2) << u"/tmp/a"_s + NUL + u"b"_s;
    QTest::newRow("path ends at its own NUL") << u"/tmp/a.txt"_s + NUL << u"/tmp/a.txt"_s;
    QTest::newRow("no NUL at all") << u"/tmp/a.txt"_s << u"/tmp/a.txt"_s;
    QTest::newRow("empty buffer") << QString() << QString();
}

void tst_CommonDialog::fileNameCutAtFirstTwoNuls() {
    QFETCH(QString, returned);
    QFETCH(QString, fileName);

    FakeFileSaveDialog fake;
    fake.answerAlways(replyOf(1, returned));
    QObject owner;
    dialogs::CommonDialog dlg(fake, CURRENT_DIR);
    dlg.setOwner(&owner);
    dlg.showSave();
    QCOMPARE(dlg.fileName(), fileName);
}

// The tightest case: path and NUL use up the buffer, so there is no pair of NULs to cut at and the
// end has to be found from the single one.
void tst_CommonDialog::pathFillingTheBufferStillNamesTheFile() {
    // 9 characters fill a 10-character buffer: only the path's own NUL follows it.
    const QString path = u"/tmp/a.tx"_s;
    FakeFileSaveDialog fake;
    fake.answer = [path](const platform::FileDialogRequest& request) {
        return chosen(request, path, u"a.tx"_s);
    };
    QObject owner;
    dialogs::CommonDialog dlg(fake, CURRENT_DIR);
    dlg.setOwner(&owner);
    dlg.setMaxFileSize(10);
    // A short title makes a title buffer of just 4 characters, so the reply's "a.tx" and its NUL
    // carry nothing of the old title behind them.
    dlg.setFileTitle(u"old"_s);
    dlg.showSave();

    QCOMPARE(fake.requests.first().fileText, nuls(10));
    QCOMPARE(dlg.fileName(), path);
    // FileTitle is taken as well: the next request carries it.
    dlg.showSave();
    // One NUL came with the reply and is kept in FileTitle, since only blanks are trimmed; the
    // second is the one added when the request is built.
    QCOMPARE(fake.requests.at(1).fileTitle, u"a.tx"_s + nuls(2));
}

// Trimming takes blanks from both ends and stops at the first other character, which may be a NUL
// or a tab. In "laps.txt", NUL, blanks, NUL the last NUL shields the blanks before it.
void tst_CommonDialog::fileTitleTrimmedOfBlanksOnly_data() {
    QTest::addColumn<QString>("returned");
    QTest::addColumn<QString>("fileTitle");

    QTest::newRow("blanks around") << u"  laps.txt   "_s << u"laps.txt"_s;
    QTest::newRow("NULs stay") << u"laps.txt"_s + NUL + u"   "_s << u"laps.txt"_s + NUL;
    QTest::newRow("blanks behind a NUL stay")
        << u"laps.txt"_s + NUL + u"  "_s + NUL << u"laps.txt"_s + NUL + u"  "_s + NUL;
    QTest::newRow("tabs are not blanks") << u"\tlaps.txt\t"_s << u"\tlaps.txt\t"_s;
    QTest::newRow("inner blanks stay") << u" lap list.txt "_s << u"lap list.txt"_s;
    QTest::newRow("only blanks") << u"    "_s << QString();
}

// The title is observed through the dialog: the first showSave takes it from the reply, the second
// sends it out again with a NUL behind it.
void tst_CommonDialog::fileTitleTrimmedOfBlanksOnly() {
    QFETCH(QString, returned);
    QFETCH(QString, fileTitle);

    FakeFileSaveDialog fake;
    fake.answer = [returned](const platform::FileDialogRequest& request) {
        // Starting from chosen() gives a result of 1 and a valid path, so that the reply counts as
        // a choice; then the title alone is replaced.
        platform::FileDialogReply reply = chosen(request, u"/tmp/laps.txt"_s, u"laps.txt"_s);
        reply.fileTitle = returned;
        return reply;
    };
    QObject owner;
    dialogs::CommonDialog dlg(fake, CURRENT_DIR);
    dlg.setOwner(&owner);
    dlg.showSave();
    dlg.showSave();

    QCOMPARE(fake.requests.size(), 2);
    QCOMPARE(fake.requests.at(1).fileTitle, fileTitle + NUL);
    // Room for the title and its NUL. A title of nothing but blanks shrinks to length 0 and leaves
    // a size of 1.
    QCOMPARE(fake.requests.at(1).maxFileTitle, fileTitle.size() + 1);
}

// Once a cancel has set cancelButton, neither a later choice nor switching cancelError off clears
// it. A caller cannot tell from it alone how the latest call ended.
void tst_CommonDialog::cancelButtonStaysTrue() {
    FakeFileSaveDialog fake;
    QObject owner;
    dialogs::CommonDialog dlg(fake, CURRENT_DIR);
    dlg.setOwner(&owner);
    dlg.setFileName(u"first.txt"_s);
    dlg.setCancelError(true);
    dlg.showSave();
    QCOMPARE(dlg.cancelButton(), true);
    QCOMPARE(dlg.fileName(), QString());

    // From here on the fake chooses a file, so the later checks run after a success, not after
    // another cancel.
    fake.answer = [](const platform::FileDialogRequest& request) {
        return chosen(request, u"/tmp/second.txt"_s, u"second.txt"_s);
    };
    dlg.showSave();
    QCOMPARE(fake.requests.size(), 2);
    // The cancel emptied the preset of the second call.
    QCOMPARE(fake.requests.at(1).fileText, nuls(255));
    QCOMPARE(dlg.cancelButton(), true);
    QCOMPARE(dlg.fileName(), u"/tmp/second.txt"_s);

    // Even with cancelError switched off again.
    dlg.setCancelError(false);
    dlg.showSave();
    QCOMPARE(dlg.cancelButton(), true);
}

// 1 and 2 lead to a dialog, the other numbers tested do not, whether they lie between, above or
// below zero.
void tst_CommonDialog::actionRunsOnlyTheFileDialogs_data() {
    QTest::addColumn<qint16>("action");
    QTest::addColumn<int>("dialogAction"); // 0: no dialog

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

// Assigning Action is itself the call: the dialog has already run when setAction returns. The
// number is kept even where no dialog belongs to it.
void tst_CommonDialog::actionRunsOnlyTheFileDialogs() {
    QFETCH(qint16, action);
    QFETCH(int, dialogAction);

    FakeFileSaveDialog fake;
    fake.answer = [](const platform::FileDialogRequest& request) {
        return chosen(request, u"/tmp/laps.txt"_s, u"laps.txt"_s);
    };
    QObject owner;
    dialogs::CommonDialog dlg(fake, CURRENT_DIR);
    dlg.setOwner(&owner);
    dlg.setAction(action);

    QCOMPARE(dlg.action(), action);
    if (dialogAction == 0) {
        QCOMPARE(fake.requests.size(), 0);
        // The fake would have chosen a file, so an empty name confirms that no reply was taken
        // over.
        QCOMPARE(dlg.fileName(), QString());
    } else {
        QCOMPARE(fake.requests.size(), 1);
        QCOMPARE(fake.requests.first().action, dialogAction);
        QCOMPARE(dlg.fileName(), u"/tmp/laps.txt"_s);
    }
}

// Positive, negative and very large results are all treated as errors, and cancelError has no say
// in it.
void tst_CommonDialog::otherResultSetsErrNumber_data() {
    QTest::addColumn<qint32>("result");
    QTest::addColumn<bool>("cancelError");

    QTest::newRow("2") << 2 << true;
    QTest::newRow("-1") << -1 << true;
    QTest::newRow("largest, CancelError false") << 0x7fffffff << false;
}

void tst_CommonDialog::otherResultSetsErrNumber() {
    QFETCH(qint32, result);
    QFETCH(bool, cancelError);

    FakeFileSaveDialog fake;
    // The reply carries a path on purpose: with an error result it must be ignored and the preset
    // kept. The error number comes from extendedError, not from the result itself.
    fake.answerAlways(replyOf(result, u"/tmp/ignored.txt"_s + NUL, 20476));
    QObject owner;
    dialogs::CommonDialog dlg(fake, CURRENT_DIR);
    dlg.setOwner(&owner);
    dlg.setFileName(u"preset.txt"_s);
    dlg.setCancelError(cancelError);
    dlg.showSave();

    QCOMPARE(dlg.errNumber(), 20476);
    QCOMPARE(dlg.fileName(), u"preset.txt"_s);
    QCOMPARE(dlg.cancelButton(), false);

    // The next call starts from 0 again; a cancel does not ask for an error.
    fake.answer = nullptr;
    dlg.showSave();
    QCOMPARE(dlg.errNumber(), 0);
}

// Runs with a QCoreApplication: the owners are plain QObjects and the dialog is a fake, so no
// display is needed.
QTEST_GUILESS_MAIN(tst_CommonDialog)
#include "tst_CommonDialog.moc"
