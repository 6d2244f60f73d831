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

constexpr QChar NUL = QChar(u'\0');

QString Nuls(qsizetype lngCount) {
    return QString(lngCount, NUL);
}

// The save path's request as the wrapper builds it.
platform::FileDialogRequest SaveRequest(QObject* objOwner, const QString& strFolder) {
    platform::FileDialogRequest request;
    request.intAction = 2;
    request.objOwner = objOwner;
    request.strFilter = u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)"_s + NUL + u"*.txt"_s + NUL + u"All Files (*.*)"_s +
                        NUL + u"*.*"_s + NUL;
    request.lngFilterIndex = 1;
    request.strFile = Nuls(255);
    request.lngMaxFile = 255;
    request.strFileTitle = QString(254, u' ') + NUL;
    request.lngMaxFileTitle = 255;
    request.strInitialDir = strFolder;
    request.strTitle = u"全部保存"_s;
    request.lngFlags = 2623494;
    request.strDefExt = Nuls(1);
    return request;
}

QLineEdit* FileNameEdit(QFileDialog* dlg) {
    return dlg->findChild<QLineEdit*>(u"fileNameEdit"_s);
}

// Types a name and presses Enter, with any completion popup out of the way first.
void TypeAndEnter(QFileDialog* dlg, const QString& strName) {
    QLineEdit* edit = FileNameEdit(dlg);
    if (edit == nullptr) {
        return;
    }
    edit->clear();
    // keyClicks knows ASCII keys only; other characters go as key events carrying their text,
    // which is what an input method delivers.
    for (const QChar ch : strName) {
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
            bolTimedOut = true;
            while (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dlg->reject();
            }
        });
        m_watchdog.start(20000);
    }

    template <typename T> void When(std::function<void(T*)> fnStep) {
        auto tmr = std::make_unique<QTimer>();
        QTimer* tmrStep = tmr.get();
        tmrStep->setInterval(10);
        QObject::connect(tmrStep, &QTimer::timeout, tmrStep, [tmrStep, fnStep] {
            auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
            if (widget == nullptr || !widget->isVisible()) {
                return;
            }
            tmrStep->stop();
            fnStep(widget);
        });
        tmrStep->start();
        m_colTimers.push_back(std::move(tmr));
    }

    bool bolTimedOut = false;

private:
    QTimer m_watchdog;
    std::vector<std::unique_ptr<QTimer>> m_colTimers;
};

} // namespace

class tst_QtFileSaveDialog : public QObject {
    Q_OBJECT

private slots:
    void TypedNameIsAccepted_data();
    void TypedNameIsAccepted();
    void EscapeCancels();
    void NameFiltersAndIndex_data();
    void NameFiltersAndIndex();
    void RefusedNameKeepsTheDialogOpen_data();
    void RefusedNameKeepsTheDialogOpen();
};

void tst_QtFileSaveDialog::TypedNameIsAccepted_data() {
    QTest::addColumn<qint32>("lngMaxFile");
    QTest::addColumn<QString>("strTyped");
    QTest::addColumn<QString>("strDefExt");
    QTest::addColumn<QString>("strName");

    QTest::newRow("save path") << 255 << u"laps.txt"_s << Nuls(1) << u"laps.txt"_s;
    QTest::newRow("no suffix of its own") << 255 << u"laps"_s << Nuls(1) << u"laps"_s;
    QTest::newRow("default suffix") << 255 << u"laps"_s << u"txt"_s + NUL << u"laps.txt"_s;
    QTest::newRow("Japanese name") << 255 << u"ラップ一覧.txt"_s << Nuls(1) << u"ラップ一覧.txt"_s;
    QTest::newRow("path longer than the buffer") << 8 << u"laps.txt"_s << Nuls(1) << u"laps.txt"_s;
}

void tst_QtFileSaveDialog::TypedNameIsAccepted() {
    QFETCH(qint32, lngMaxFile);
    QFETCH(QString, strTyped);
    QFETCH(QString, strDefExt);
    QFETCH(QString, strName);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QWidget owner;
    owner.show();
    platform::FileDialogRequest request = SaveRequest(&owner, tmp.path());
    request.strFile = Nuls(lngMaxFile);
    request.lngMaxFile = lngMaxFile;
    request.strDefExt = strDefExt;

    QString strTitle;
    QWidget* objParent = nullptr;
    bool bolModal = false;
    int intAcceptMode = -1;
    QString strDirectory;
    bool bolHasEdit = false;
    ModalScript script;
    script.When<QFileDialog>([&](QFileDialog* dlg) {
        strTitle = dlg->windowTitle();
        objParent = dlg->parentWidget();
        bolModal = dlg->isModal();
        intAcceptMode = dlg->acceptMode();
        strDirectory = dlg->directory().absolutePath();
        bolHasEdit = FileNameEdit(dlg) != nullptr;
        TypeAndEnter(dlg, strTyped);
    });

    platform::QtFileSaveDialog dialog;
    const platform::FileDialogReply reply = dialog.Run(request);

    QVERIFY(!script.bolTimedOut);
    QVERIFY(bolHasEdit);
    QCOMPARE(strTitle, u"全部保存"_s);
    QCOMPARE(objParent, &owner);
    QVERIFY(bolModal);
    QCOMPARE(intAcceptMode, int(QFileDialog::AcceptSave));
    QCOMPARE(strDirectory, QDir(tmp.path()).absolutePath());

    const QString strPath = QDir(tmp.path()).absoluteFilePath(strName);
    QCOMPARE(reply.lngResult, 1);
    if (strPath.size() < lngMaxFile) {
        QCOMPARE(reply.strFile, strPath + Nuls(lngMaxFile - strPath.size()));
    } else {
        QCOMPARE(reply.strFile, strPath + NUL);
    }
    QCOMPARE(reply.strFileTitle, strName + NUL + QString(254 - strName.size() - 1, u' ') + NUL);
    // Choosing a name creates nothing: writing the file is the caller's business.
    QVERIFY(!QFile::exists(strPath));
}

void tst_QtFileSaveDialog::EscapeCancels() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QWidget owner;
    owner.show();
    platform::FileDialogRequest request = SaveRequest(&owner, tmp.path());
    request.strFile = u"preset.txt"_s + Nuls(245);

    QString strShownName;
    ModalScript script;
    script.When<QFileDialog>([&](QFileDialog* dlg) {
        if (QLineEdit* edit = FileNameEdit(dlg)) {
            strShownName = edit->text();
            QTest::keyClick(edit, Qt::Key_Escape);
        }
    });

    platform::QtFileSaveDialog dialog;
    const platform::FileDialogReply reply = dialog.Run(request);

    QVERIFY(!script.bolTimedOut);
    QCOMPARE(strShownName, u"preset.txt"_s);
    QCOMPARE(reply.lngResult, 0);
    QCOMPARE(reply.strFile, QString());
}

void tst_QtFileSaveDialog::NameFiltersAndIndex_data() {
    QTest::addColumn<QString>("strFilter");
    QTest::addColumn<qint32>("lngFilterIndex");
    QTest::addColumn<QStringList>("colFilters");
    QTest::addColumn<QString>("strSelected");

    const QString strSaveList = SaveRequest(nullptr, QString()).strFilter;
    const QStringList colSave = {u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)"_s, u"All Files (*.*)"_s};
    QTest::newRow("index 1") << strSaveList << 1 << colSave << colSave.at(0);
    QTest::newRow("index 2") << strSaveList << 2 << colSave << colSave.at(1);
    QTest::newRow("index 0 selects the first") << strSaveList << 0 << colSave << colSave.at(0);
    QTest::newRow("index past the end") << strSaveList << 3 << colSave << colSave.at(0);
    QTest::newRow("negative index") << strSaveList << -1 << colSave << colSave.at(0);

    const QString strText = u"Text (*.txt *.log)"_s;
    QTest::newRow("patterns added to the description")
        << u"Text"_s + NUL + u"*.txt;*.log"_s + NUL << 1 << QStringList{strText} << strText;
    QTest::newRow("semicolons in the description")
        << u"Text (*.txt;*.log)"_s + NUL + u"*.txt;*.log"_s + NUL << 1 << QStringList{strText}
        << strText;
    QTest::newRow("another pattern than described")
        << u"Text (*.txt)"_s + NUL + u"*.log"_s + NUL << 1 << QStringList{u"Text (*.txt) (*.log)"_s}
        << u"Text (*.txt) (*.log)"_s;
    QTest::newRow("two NULs end the list")
        << u"A"_s + NUL + u"*.a"_s + NUL + NUL + u"B"_s + NUL + u"*.b"_s + NUL << 2
        << QStringList{u"A (*.a)"_s} << u"A (*.a)"_s;
}

void tst_QtFileSaveDialog::NameFiltersAndIndex() {
    QFETCH(QString, strFilter);
    QFETCH(qint32, lngFilterIndex);
    QFETCH(QStringList, colFilters);
    QFETCH(QString, strSelected);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QWidget owner;
    owner.show();
    platform::FileDialogRequest request = SaveRequest(&owner, tmp.path());
    request.strFilter = strFilter;
    request.lngFilterIndex = lngFilterIndex;

    QStringList colShown;
    QString strShownSelected;
    ModalScript script;
    script.When<QFileDialog>([&](QFileDialog* dlg) {
        colShown = dlg->nameFilters();
        strShownSelected = dlg->selectedNameFilter();
        dlg->reject();
    });

    platform::QtFileSaveDialog dialog;
    QCOMPARE(dialog.Run(request).lngResult, 0);
    QVERIFY(!script.bolTimedOut);
    QCOMPARE(colShown, colFilters);
    QCOMPARE(strShownSelected, strSelected);
}

void tst_QtFileSaveDialog::RefusedNameKeepsTheDialogOpen_data() {
    QTest::addColumn<QString>("strTyped");
    QTest::addColumn<qint32>("lngFlags");
    QTest::addColumn<int>("intAnswer"); // the button pressed in the question, 0: none expected
    QTest::addColumn<QString>("strMentioned");

    const qint32 lngBase =
        platform::OFN_HIDEREADONLY | platform::OFN_EXPLORER | platform::OFN_LONGNAMES;
    QTest::newRow("existing file, overwrite prompt")
        << u"existing.txt"_s << (lngBase | platform::OFN_OVERWRITEPROMPT) << int(QMessageBox::No)
        << u"existing.txt"_s;
    QTest::newRow("existing file, no prompt") << u"existing.txt"_s << lngBase << 0 << QString();
    QTest::newRow("missing folder, path must exist")
        << u"missing/laps.txt"_s << (lngBase | platform::OFN_PATHMUSTEXIST) << int(QMessageBox::Ok)
        << u"missing"_s;
    QTest::newRow("missing folder, any path") << u"missing/laps.txt"_s << lngBase << 0 << QString();
}

void tst_QtFileSaveDialog::RefusedNameKeepsTheDialogOpen() {
    QFETCH(QString, strTyped);
    QFETCH(qint32, lngFlags);
    QFETCH(int, intAnswer);
    QFETCH(QString, strMentioned);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QFile existing(QDir(tmp.path()).absoluteFilePath(u"existing.txt"_s));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept\r\n");
    existing.close();

    QWidget owner;
    owner.show();
    platform::FileDialogRequest request = SaveRequest(&owner, tmp.path());
    request.lngFlags = lngFlags;

    bool bolAsked = false;
    QString strQuestion;
    bool bolAnswered = false;
    bool bolStillOpen = false;
    ModalScript script;
    script.When<QFileDialog>([&](QFileDialog* dlg) {
        script.When<QMessageBox>([&, dlg](QMessageBox* box) {
            bolAsked = true;
            strQuestion = box->text();
            script.When<QFileDialog>([&, dlg](QFileDialog* dlgAgain) {
                bolStillOpen = dlgAgain == dlg && dlgAgain->isVisible();
                dlgAgain->reject();
            });
            if (QAbstractButton* button = box->button(QMessageBox::StandardButton(intAnswer))) {
                bolAnswered = true;
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                box->reject();
            }
        });
        TypeAndEnter(dlg, strTyped);
    });

    platform::QtFileSaveDialog dialog;
    const platform::FileDialogReply reply = dialog.Run(request);

    QVERIFY(!script.bolTimedOut);
    QCOMPARE(bolAsked, intAnswer != 0);
    if (intAnswer != 0) {
        QVERIFY(bolAnswered);
        QVERIFY2(strQuestion.contains(strMentioned), qPrintable(strQuestion));
        QVERIFY(bolStillOpen);
        QCOMPARE(reply.lngResult, 0);
    } else {
        const QString strPath = QDir(tmp.path()).absoluteFilePath(strTyped);
        QCOMPARE(reply.lngResult, 1);
        QCOMPARE(reply.strFile.left(strPath.size() + 1), strPath + NUL);
    }
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("kept\r\n"));
}

QTEST_MAIN(tst_QtFileSaveDialog)
#include "tst_QtFileSaveDialog.moc"
