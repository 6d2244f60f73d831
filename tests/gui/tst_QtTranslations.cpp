// SPDX-License-Identifier: MIT
// Qt's own texts in the session's language: the file dialog's type column and buttons, the
// line edit's context menu, with the qtbase translations Debian installs.
#include "QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestQtTranslations : public QObject {
    Q_OBJECT
private slots:
    void FileDialogAndLineEditSpeakTheLanguage_data();
    void FileDialogAndLineEditSpeakTheLanguage();
};

void TestQtTranslations::FileDialogAndLineEditSpeakTheLanguage_data() {
    QTest::addColumn<QString>("strLocale");
    QTest::addColumn<QString>("strFolder"); // the type column of a folder
    QTest::addColumn<QString>("strSave");   // the accept button, without its mnemonic
    QTest::addColumn<QString>("strCopy");   // the line edit's copy, without its shortcut
    QTest::newRow("Japanese") << u"ja_JP"_s << u"フォルダ"_s << u"保存"_s << u"コピー"_s;
    QTest::newRow("English") << u"en_US"_s << u"Folder"_s << u"Save"_s << u"Copy"_s;
    // A language Qt has no texts for here: the program's own.
    QTest::newRow("Zulu, none installed")
        << u"zu_ZA"_s << u"フォルダ"_s << u"保存"_s << u"コピー"_s;
}

void TestQtTranslations::FileDialogAndLineEditSpeakTheLanguage() {
    QFETCH(QString, strLocale);
    QFETCH(QString, strFolder);
    QFETCH(QString, strSave);
    QFETCH(QString, strCopy);
    const std::unique_ptr<QTranslator> translator =
        platform::InstallQtTranslations(QLocale(strLocale));
    QCOMPARE(translator != nullptr, strLocale != u"en_US"_s);
    const auto plain = [](QString strText) {
        strText = strText.section(u'\t', 0, 0).remove(u'&');
        // Japanese mnemonics stand in brackets: "保存(&S)".
        const qsizetype intBracket = strText.indexOf(u'(');
        return intBracket > 0 ? strText.left(intBracket) : strText;
    };

    // The dialog as the program opens it (Qt's own widgets, not the desktop's).
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(u"sub"_s));
    QFileDialog dialog(nullptr, u"保存"_s, dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* model = dialog.findChild<QFileSystemModel*>();
    QVERIFY(model);
    const QModelIndex sub = model->index(dir.filePath(u"sub"_s));
    QTRY_VERIFY(model->data(sub.siblingAtColumn(2)).isValid());
    QCOMPARE(model->data(sub.siblingAtColumn(2)).toString(), strFolder);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons && !buttons->buttons().isEmpty());
    QCOMPARE(plain(buttons->buttons().first()->text()), strSave);
    dialog.close();

    QLineEdit edit;
    edit.setText(u"12"_s);
    edit.selectAll();
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList colTexts;
    for (const QAction* action : menu->actions())
        colTexts << plain(action->text());
    QVERIFY2(colTexts.contains(strCopy), qPrintable(colTexts.join(u", "_s)));
}

QTEST_MAIN(TestQtTranslations)
#include "tst_QtTranslations.moc"
