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
    void fileDialogAndLineEditSpeakTheLanguage_data();
    void fileDialogAndLineEditSpeakTheLanguage();
};

void TestQtTranslations::fileDialogAndLineEditSpeakTheLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("folder"); // the type column of a folder
    QTest::addColumn<QString>("save");   // the accept button, without its mnemonic
    QTest::addColumn<QString>("copy");   // the line edit's copy, without its shortcut
    QTest::newRow("Japanese") << u"ja_JP"_s << u"フォルダ"_s << u"保存"_s << u"コピー"_s;
    QTest::newRow("English") << u"en_US"_s << u"Folder"_s << u"Save"_s << u"Copy"_s;
    // A language Qt has no texts for here: the program's own.
    QTest::newRow("Zulu, none installed")
        << u"zu_ZA"_s << u"フォルダ"_s << u"保存"_s << u"コピー"_s;
}

void TestQtTranslations::fileDialogAndLineEditSpeakTheLanguage() {
    QFETCH(QString, locale);
    QFETCH(QString, folder);
    QFETCH(QString, save);
    QFETCH(QString, copy);
    const std::unique_ptr<QTranslator> translator =
        platform::installQtTranslations(QLocale(locale));
    QCOMPARE(translator != nullptr, locale != u"en_US"_s);
    const auto plain = [](QString text) {
        text = text.section(u'\t', 0, 0).remove(u'&');
        // Japanese mnemonics stand in brackets: "保存(&S)".
        const qsizetype bracket = text.indexOf(u'(');
        return bracket > 0 ? text.left(bracket) : text;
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
    QCOMPARE(model->data(sub.siblingAtColumn(2)).toString(), folder);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons && !buttons->buttons().isEmpty());
    QCOMPARE(plain(buttons->buttons().first()->text()), save);
    dialog.close();

    QLineEdit edit;
    edit.setText(u"12"_s);
    edit.selectAll();
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << plain(action->text());
    QVERIFY2(texts.contains(copy), qPrintable(texts.join(u", "_s)));
}

QTEST_MAIN(TestQtTranslations)
#include "tst_QtTranslations.moc"
