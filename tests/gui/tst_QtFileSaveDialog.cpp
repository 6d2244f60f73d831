// SPDX-License-Identifier: MIT
#include "QtFileSaveDialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Drives a modal file save dialog from inside its own event loop and compares the reply with what
// the request asked for. A test builds a request with saveRequest, registers steps on a
// ModalScript and then calls run, which blocks while timers find the open dialog and act on it.
// The steps only record what they see in locals of the test, and the checks follow once run has
// returned. Steps must be registered before run is called, since nothing else in the test executes
// while the dialog is open.
constexpr QChar NUL = QChar(u'\0');

// The NULs are real characters and count towards size(), so comparisons with these strings cover
// the whole buffer and not just the text before the first NUL.
QString nuls(qsizetype count) {
    return QString(count, NUL);
}

// The save path's request as the wrapper builds it.
platform::FileDialogRequest saveRequest(QObject* ownerObject, const QString& folder) {
    platform::FileDialogRequest request;
    request.action = 2;
    request.ownerObject = ownerObject;
    request.filter = u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)"_s + NUL + u"*.txt"_s + NUL + u"All Files (*.*)"_s + NUL +
                     u"*.*"_s + NUL;
    request.filterIndex = 1;
    request.fileText = nuls(255);
    request.maxFile = 255;
    request.fileTitle = QString(254, u' ') + NUL;
    request.maxFileTitle = 255;
    request.initialDir = folder;
    request.title = u"全部保存"_s;
    request.flags = 2623494;
    request.defExt = nuls(1);
    return request;
}

// Looks the edit up by object name and gives null when the dialog has no such child widget, so
// callers test the result before using it.
QLineEdit* fileNameEdit(QFileDialog* dlg) {
    return dlg->findChild<QLineEdit*>(u"fileNameEdit"_s);
}

// Types a name and presses Enter, with any completion popup out of the way first.
void typeAndEnter(QFileDialog* dlg, const QString& name) {
    QLineEdit* edit = fileNameEdit(dlg);
    // Without an edit nothing is typed and the dialog stays open until the watchdog rejects it.
    if (edit == nullptr) {
        return;
    }
    // The request may have preset a name, and typed characters would be added to it.
    edit->clear();
    // keyClicks knows ASCII keys only; other characters go as key events carrying their text,
    // which is what an input method delivers.
    for (const QChar ch : name) {
        if (ch.unicode() < 0x80) {
            QTest::keyClicks(edit, QString(ch));
        } else {
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
    if (edit->completer() != nullptr && edit->completer()->popup() != nullptr) {
        edit->completer()->popup()->hide();
    }
    QTest::keyClick(edit, Qt::Key_Return);
}

// Scripted steps for the modal dialogs that Run opens in its own event loop. Every step has
// a timer of its own, because a step may block inside a nested dialog and a blocked timer is
// not fired again. A watchdog rejects whatever is left open so that a failing test ends.
class ModalScript {
public:
    ModalScript() {
        m_watchdog.setSingleShot(true);
        QObject::connect(&m_watchdog, &QTimer::timeout, &m_watchdog, [this] {
            timedOut = true;
            // The active modal widget is the innermost one, so a question box is rejected first
            // and the file dialog behind it on the next pass. The loop ends when no modal dialog
            // is left.
            while (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dlg->reject();
            }
        });
        m_watchdog.start(20000);
    }

    // Runs the step once, as soon as the active modal widget is a visible T. The timer polls every
    // 10 ms, and a modal widget of another type just lets it go on polling, so steps for different
    // types can wait side by side. A step whose dialog never appears stays pending until the
    // script is destroyed.
    template <typename T> void when(std::function<void(T*)> step) {
        auto tmr = std::make_unique<QTimer>();
        QTimer* stepTimer = tmr.get();
        stepTimer->setInterval(10);
        QObject::connect(stepTimer, &QTimer::timeout, stepTimer, [stepTimer, step] {
            auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
            if (widget == nullptr || !widget->isVisible()) {
                return;
            }
            // Stopped before the step runs, because the step may enter a nested event loop in
            // which a live timer could act a second time.
            stepTimer->stop();
            step(widget);
        });
        stepTimer->start();
        m_timers.push_back(std::move(tmr));
    }

    // A dialog rejected by the watchdog gives the same result as a cancelled one, so tests check
    // this flag to tell the two apart.
    bool timedOut = false;

private:
    QTimer m_watchdog;
    // Held by pointer so that a timer keeps its address when the vector grows, which can happen
    // while a step is running and registers another one.
    std::vector<std::unique_ptr<QTimer>> m_timers;
};

} // namespace

// Qt Test calls a slot once for each row of the slot with the same name plus _data. The tests
// share no state: each call makes its own folder, owner window, request and script.
class tst_QtFileSaveDialog : public QObject {
    Q_OBJECT

private slots:
    void typedNameIsAccepted_data();
    void typedNameIsAccepted();
    void escapeCancels();
    void nameFiltersAndIndex_data();
    void nameFiltersAndIndex();
    void refusedNameKeepsTheDialogOpen_data();
    void refusedNameKeepsTheDialogOpen();
};

void tst_QtFileSaveDialog::typedNameIsAccepted_data() {
    QTest::addColumn<qint32>("maxFile");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("defExt");
    QTest::addColumn<QString>("name");

    QTest::newRow("save path") << 255 << u"laps.txt"_s << nuls(1) << u"laps.txt"_s;
    QTest::newRow("no suffix of its own") << 255 << u"laps"_s << nuls(1) << u"laps"_s;
    QTest::newRow("default suffix") << 255 << u"laps"_s << u"txt"_s + NUL << u"laps.txt"_s;
    QTest::newRow("Japanese name") << 255 << u"ラップ一覧.txt"_s << nuls(1) << u"ラップ一覧.txt"_s;
    // An absolute path ending in this 8-character name cannot fit in 8 characters, so this row
    // reaches the branch for paths that are too long.
    QTest::newRow("path longer than the buffer") << 8 << u"laps.txt"_s << nuls(1) << u"laps.txt"_s;
}

void tst_QtFileSaveDialog::typedNameIsAccepted() {
    QFETCH(qint32, maxFile);
    QFETCH(QString, typed);
    QFETCH(QString, defExt);
    QFETCH(QString, name);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QWidget owner;
    owner.show();
    platform::FileDialogRequest request = saveRequest(&owner, tmp.path());
    // The buffer and its stated size are replaced together so that they keep agreeing.
    request.fileText = nuls(maxFile);
    request.maxFile = maxFile;
    request.defExt = defExt;

    QString title;
    QWidget* parent = nullptr;
    bool modal = false;
    int acceptMode = -1;
    QString directory;
    bool hasEdit = false;
    ModalScript script;
    // The values are only stored here. A failing QCOMPARE returns from the enclosing function,
    // which would be the lambda, and the dialog would be left open.
    script.when<QFileDialog>([&](QFileDialog* dlg) {
        title = dlg->windowTitle();
        parent = dlg->parentWidget();
        modal = dlg->isModal();
        acceptMode = dlg->acceptMode();
        directory = dlg->directory().absolutePath();
        hasEdit = fileNameEdit(dlg) != nullptr;
        typeAndEnter(dlg, typed);
    });

    platform::QtFileSaveDialog dialog;
    const platform::FileDialogReply reply = dialog.run(request);

    QVERIFY(!script.timedOut);
    QVERIFY(hasEdit);
    QCOMPARE(title, u"全部保存"_s);
    QCOMPARE(parent, &owner);
    QVERIFY(modal);
    QCOMPARE(acceptMode, int(QFileDialog::AcceptSave));
    QCOMPARE(directory, QDir(tmp.path()).absolutePath());

    const QString path = QDir(tmp.path()).absoluteFilePath(name);
    QCOMPARE(reply.result, 1);
    // A path that fits is padded with NULs to exactly maxFile characters: a path of 40 characters
    // in a buffer of 255 is followed by 215 NULs. A longer path comes back whole with a single
    // NUL, not cut to the buffer size.
    if (path.size() < maxFile) {
        QCOMPARE(reply.fileText, path + nuls(maxFile - path.size()));
    } else {
        QCOMPARE(reply.fileText, path + NUL);
    }
    // The title overwrites only the start of the space-filled buffer. For laps.txt that is 8
    // characters and a NUL, then 245 of the original spaces and the final NUL, 255 in all.
    QCOMPARE(reply.fileTitle, name + NUL + QString(254 - name.size() - 1, u' ') + NUL);
    // Choosing a name creates nothing: writing the file is the caller's business.
    QVERIFY(!QFile::exists(path));
}

void tst_QtFileSaveDialog::escapeCancels() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QWidget owner;
    owner.show();
    platform::FileDialogRequest request = saveRequest(&owner, tmp.path());
    // Ten characters of name and 245 NULs fill the 255 characters of the buffer. The edit is
    // expected to show only the part before the first NUL.
    request.fileText = u"preset.txt"_s + nuls(245);

    QString shownName;
    ModalScript script;
    script.when<QFileDialog>([&](QFileDialog* dlg) {
        if (QLineEdit* edit = fileNameEdit(dlg)) {
            shownName = edit->text();
            QTest::keyClick(edit, Qt::Key_Escape);
        }
    });

    platform::QtFileSaveDialog dialog;
    const platform::FileDialogReply reply = dialog.run(request);

    QVERIFY(!script.timedOut);
    QCOMPARE(shownName, u"preset.txt"_s);
    QCOMPARE(reply.result, 0);
    QCOMPARE(reply.fileText, QString());
}

void tst_QtFileSaveDialog::nameFiltersAndIndex_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<qint32>("filterIndex");
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QString>("selected");

    const QString saveList = saveRequest(nullptr, QString()).filter;
    const QStringList save = {u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)"_s, u"All Files (*.*)"_s};
    // The index counts from 1, so index 1 selects save.at(0). Zero, negative values and values
    // past the end fall back to the first filter.
    QTest::newRow("index 1") << saveList << 1 << save << save.at(0);
    QTest::newRow("index 2") << saveList << 2 << save << save.at(1);
    QTest::newRow("index 0 selects the first") << saveList << 0 << save << save.at(0);
    QTest::newRow("index past the end") << saveList << 3 << save << save.at(0);
    QTest::newRow("negative index") << saveList << -1 << save << save.at(0);

    const QString text = u"Text (*.txt *.log)"_s;
    QTest::newRow("patterns added to the description")
        << u"Text"_s + NUL + u"*.txt;*.log"_s + NUL << 1 << QStringList{text} << text;
    QTest::newRow("semicolons in the description")
        << u"Text (*.txt;*.log)"_s + NUL + u"*.txt;*.log"_s + NUL << 1 << QStringList{text} << text;
    // The described pattern differs from the real one, so the real one is appended and the
    // description stays as it is.
    QTest::newRow("another pattern than described")
        << u"Text (*.txt)"_s + NUL + u"*.log"_s + NUL << 1 << QStringList{u"Text (*.txt) (*.log)"_s}
        << u"Text (*.txt) (*.log)"_s;
    // The pair after the empty entry is dropped. Index 2 then lies past the end of a list of one,
    // and the first filter is selected.
    QTest::newRow("two NULs end the list")
        << u"A"_s + NUL + u"*.a"_s + NUL + NUL + u"B"_s + NUL + u"*.b"_s + NUL << 2
        << QStringList{u"A (*.a)"_s} << u"A (*.a)"_s;
}

void tst_QtFileSaveDialog::nameFiltersAndIndex() {
    QFETCH(QString, filter);
    QFETCH(qint32, filterIndex);
    QFETCH(QStringList, filters);
    QFETCH(QString, selected);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QWidget owner;
    owner.show();
    platform::FileDialogRequest request = saveRequest(&owner, tmp.path());
    request.filter = filter;
    request.filterIndex = filterIndex;

    QStringList shown;
    QString shownSelected;
    ModalScript script;
    script.when<QFileDialog>([&](QFileDialog* dlg) {
        shown = dlg->nameFilters();
        shownSelected = dlg->selectedNameFilter();
        dlg->reject();
    });

    platform::QtFileSaveDialog dialog;
    QCOMPARE(dialog.run(request).result, 0);
    QVERIFY(!script.timedOut);
    QCOMPARE(shown, filters);
    QCOMPARE(shownSelected, selected);
}

void tst_QtFileSaveDialog::refusedNameKeepsTheDialogOpen_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint32>("flags");
    QTest::addColumn<int>("answer"); // the button pressed in the question, 0: none expected
    QTest::addColumn<QString>("mentioned");

    // Neither the overwrite prompt nor the path check is in the base flags, so each row adds just
    // the one it tests.
    const qint32 base =
        platform::OFN_HIDEREADONLY | platform::OFN_EXPLORER | platform::OFN_LONGNAMES;
    QTest::newRow("existing file, overwrite prompt")
        << u"existing.txt"_s << (base | platform::OFN_OVERWRITEPROMPT) << int(QMessageBox::No)
        << u"existing.txt"_s;
    QTest::newRow("existing file, no prompt") << u"existing.txt"_s << base << 0 << QString();
    QTest::newRow("missing folder, path must exist")
        << u"missing/laps.txt"_s << (base | platform::OFN_PATHMUSTEXIST) << int(QMessageBox::Ok)
        << u"missing"_s;
    QTest::newRow("missing folder, any path") << u"missing/laps.txt"_s << base << 0 << QString();
}

void tst_QtFileSaveDialog::refusedNameKeepsTheDialogOpen() {
    QFETCH(QString, typed);
    QFETCH(qint32, flags);
    QFETCH(int, answer);
    QFETCH(QString, mentioned);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QFile existing(QDir(tmp.path()).absoluteFilePath(u"existing.txt"_s));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept\r\n");
    existing.close();

    QWidget owner;
    owner.show();
    platform::FileDialogRequest request = saveRequest(&owner, tmp.path());
    request.flags = flags;

    bool wasAsked = false;
    QString question;
    bool answered = false;
    bool stillOpen = false;
    ModalScript script;
    script.when<QFileDialog>([&](QFileDialog* dlg) {
        // Registered before the name is typed, because the Enter key can open the question box and
        // then does not return until the box is closed.
        script.when<QMessageBox>([&, dlg](QMessageBox* box) {
            wasAsked = true;
            question = box->text();
            // Cannot fire while the box is the active modal widget. It runs once the file dialog
            // is active again, which shows that the refusal led back to the same dialog.
            script.when<QFileDialog>([&, dlg](QFileDialog* dialogAgain) {
                stillOpen = dialogAgain == dlg && dialogAgain->isVisible();
                dialogAgain->reject();
            });
            // With answer 0 no button matches and the box is rejected, so an unexpected question
            // still ends the run and then fails the wasAsked check.
            if (QAbstractButton* button = box->button(QMessageBox::StandardButton(answer))) {
                answered = true;
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                box->reject();
            }
        });
        typeAndEnter(dlg, typed);
    });

    platform::QtFileSaveDialog dialog;
    const platform::FileDialogReply reply = dialog.run(request);

    QVERIFY(!script.timedOut);
    QCOMPARE(wasAsked, answer != 0);
    if (answer != 0) {
        QVERIFY(answered);
        QVERIFY2(question.contains(mentioned), qPrintable(question));
        QVERIFY(stillOpen);
        QCOMPARE(reply.result, 0);
    } else {
        // Accepted rows must return the path as typed below the folder, even where the missing
        // subfolder does not exist.
        const QString path = QDir(tmp.path()).absoluteFilePath(typed);
        QCOMPARE(reply.result, 1);
        // Compares the path and its terminating NUL only, leaving the padding to
        // typedNameIsAccepted.
        QCOMPARE(reply.fileText.left(path.size() + 1), path + NUL);
    }
    // Holds for every row, including the one that accepts the existing name without a prompt: the
    // dialog must not touch the file.
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("kept\r\n"));
}

QTEST_MAIN(tst_QtFileSaveDialog)
#include "tst_QtFileSaveDialog.moc"
