// SPDX-License-Identifier: MIT
// The about window: layout and fonts, how it opens and closes, what its double-clicks
// open, and what assistive technology reads from it.

#include "AboutInfo.h"
#include "FakeUrlOpener.h"
#include "ProgramIcon.h"
#include "TextBox.h"
#include "Units.h"
#include "AboutDialog.h"

#include <QAccessible>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;
using about::frmAbout;

class tst_frmAbout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void WindowProperties();
    void ControlGeometryAndFont_data();
    void ControlGeometryAndFont();
    void TextsFitTheirControls();
    void AddressInkIsWhole_data();
    void AddressInkIsWhole();
    void ContentAndColours();
    void OnlyTheWebAddressShowsAPointingHand();
    void ProgramIconIsOurs();
    void FixedAddressesAreWellFormed();
    void OpensModalCentredOnOwnerWithFocusInWebAddress();
    void EnterAndEscInWebAddressDoNotClose_data();
    void EnterAndEscInWebAddressDoNotClose();
    void OkAndCloseBoxClose_data();
    void OkAndCloseBoxClose();
    void DoubleClickOpens_data();
    void DoubleClickOpens();
    void EditedBoxTextIsIgnored_data();
    void EditedBoxTextIsIgnored();
    void FailedOpenLeavesWindowOpen();
    void AccessibleNamesAndRoles_data();
    void AccessibleNamesAndRoles();
    void Screenshot();
};

namespace {

const QString strFace = u"ＭＳ Ｐゴシック"_s;

QWidget* Control(frmAbout& frm, const QString& strName) {
    const QHash<QString, QWidget*> map{{u"Label1"_s, frm.Label1}, {u"txtUrl"_s, frm.txtUrl},
                                       {u"Label2"_s, frm.Label2}, {u"txtMail"_s, frm.txtMail},
                                       {u"cmdOk"_s, frm.cmdOk},   {u"Image1"_s, frm.Image1}};
    return map.value(strName);
}

// Runs ShowModal and calls fnWhileOpen from inside its event loop. A watchdog closes a
// window that the test left open, so a failure cannot hang the run; it reports -99. It is
// a bound against a hang, well beyond the waits inside fnWhileOpen.
int RunModal(frmAbout& frm, const std::function<void()>& fnWhileOpen) {
    QTimer::singleShot(0, &frm, fnWhileOpen);
    QTimer::singleShot(60000, &frm, [&frm] {
        if (frm.isVisible()) {
            frm.done(-99);
        }
    });
    return frm.ShowModal();
}

} // namespace

void tst_frmAbout::initTestCase() {
    // The same mapping the program installs: the design face is served by IPAPGothic.
    platform::InstallFontSubstitutes();
}

void tst_frmAbout::WindowProperties() {
    fakes::FakeUrlOpener opener;
    frmAbout frm(nullptr, opener);

    QCOMPARE(frm.windowTitle(), u"About"_s);
    // Client area 5520 x 1515 twips, and it cannot be resized.
    QCOMPARE(frm.size(), QSize(368, 101));
    QCOMPARE(frm.minimumSize(), QSize(368, 101));
    QCOMPARE(frm.maximumSize(), QSize(368, 101));

    const Qt::WindowFlags flags = frm.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QVERIFY(!frm.isSizeGripEnabled());

    // The window's own default font, which the boxes and the button keep.
    QCOMPARE(frm.font().family(), strFace);
    QCOMPARE(frm.font().pixelSize(), 12);
}

void tst_frmAbout::ControlGeometryAndFont_data() {
    QTest::addColumn<QString>("strControl");
    QTest::addColumn<QRect>("rcExpected");
    QTest::addColumn<int>("intPixelSize"); // 0: no text
    QTest::addColumn<bool>("bolBold");

    // Twips / 15; points * 96 / 72.
    QTest::newRow("Label1") << u"Label1"_s << QRect(80, 8, 192, 16) << 16 << true;
    QTest::newRow("txtUrl") << u"txtUrl"_s << QRect(104, 64, 113, 18) << 12 << false;
    QTest::newRow("Label2") << u"Label2"_s << QRect(112, 32, 85, 13) << 13 << false;
    QTest::newRow("txtMail") << u"txtMail"_s << QRect(96, 80, 121, 12) << 12 << false;
    QTest::newRow("cmdOk") << u"cmdOk"_s << QRect(280, 8, 81, 25) << 12 << false;
    QTest::newRow("Image1") << u"Image1"_s << QRect(24, 8, 32, 32) << 0 << false;
}

void tst_frmAbout::ControlGeometryAndFont() {
    QFETCH(QString, strControl);
    QFETCH(QRect, rcExpected);
    QFETCH(int, intPixelSize);
    QFETCH(bool, bolBold);

    fakes::FakeUrlOpener opener;
    frmAbout frm(nullptr, opener);
    QWidget* ctl = Control(frm, strControl);
    QVERIFY(ctl);
    QCOMPARE(ctl->parentWidget(), &frm);
    QCOMPARE(ctl->geometry(), rcExpected);
    if (intPixelSize != 0) {
        QCOMPARE(ctl->font().family(), strFace);
        QCOMPARE(ctl->font().pixelSize(), intPixelSize);
        QCOMPARE(ctl->font().bold(), bolBold);
    }
}

void tst_frmAbout::TextsFitTheirControls() {
    // Labels cut off what does not fit and the boxes would scroll, so every text of the
    // window must fit its control at its font (the addresses and the maker line are build
    // settings: ZJ_WEB_ADDRESS, ZJ_MAIL_ADDRESS, ZJ_MAKER_LINE).
    fakes::FakeUrlOpener opener;
    frmAbout frm(nullptr, opener);
    const QList<std::pair<QWidget*, QString>> lstTexts{{frm.Label1, frm.Label1->text()},
                                                       {frm.Label2, frm.Label2->text()},
                                                       {frm.txtUrl, frm.txtUrl->text()},
                                                       {frm.txtMail, frm.txtMail->text()}};
    for (const auto& [ctl, strText] : lstTexts) {
        const QFontMetrics fm(ctl->font());
        // A line edit keeps 2 px of margin on either side of its text.
        const int intRoom = qobject_cast<QLineEdit*>(ctl) ? ctl->width() - 4 : ctl->width();
        QVERIFY2(fm.horizontalAdvance(strText) <= intRoom,
                 qPrintable(u"\"%1\" needs %2 px, has %3"_s.arg(strText)
                                .arg(fm.horizontalAdvance(strText))
                                .arg(intRoom)));
        QVERIFY2(fm.ascent() + fm.descent() <= ctl->height() + 1,
                 qPrintable(u"\"%1\" is %2 px high, has %3"_s.arg(strText)
                                .arg(fm.ascent() + fm.descent())
                                .arg(ctl->height())));
    }
}

void tst_frmAbout::AddressInkIsWhole_data() {
    QTest::addColumn<QString>("strControl");
    QTest::newRow("txtUrl") << u"txtUrl"_s;
    QTest::newRow("txtMail") << u"txtMail"_s;
}

// The blue ink of an address as shown is as high as its text's own ink: neither the
// descenders of "p" and "j" nor the tops of the letters are cut off.
void tst_frmAbout::AddressInkIsWhole() {
    QFETCH(QString, strControl);
    fakes::FakeUrlOpener opener;
    frmAbout frm(nullptr, opener);
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    auto* box = qobject_cast<QLineEdit*>(Control(frm, strControl));
    QVERIFY(box);
    box->deselect();
    box->clearFocus();
    const QImage image = box->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    // The rows of blue ink on the grey face, down to the faint anti-aliased edges.
    const auto inkRows = [](const QImage& img) {
        int intTop = img.height(), intBottom = -1;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor col = img.pixelColor(x, y);
                if (col.blue() - col.red() > 16) {
                    intTop = std::min(intTop, y);
                    intBottom = std::max(intBottom, y);
                }
            }
        }
        return std::pair{intTop, intBottom};
    };
    const auto [intTop, intBottom] = inkRows(image);
    QVERIFY(intBottom >= 0);
    // The same text drawn with room to spare.
    QImage imgFree(image.width(), image.height() * 3, QImage::Format_RGB32);
    imgFree.setDevicePixelRatio(dpr);
    imgFree.fill(box->palette().color(QPalette::Base));
    {
        QPainter painter(&imgFree);
        painter.setFont(box->font());
        painter.setPen(QColor(0, 0, 255));
        painter.drawText(QPointF(2, box->height() * 1.5), box->text());
    }
    const auto [intFreeTop, intFreeBottom] = inkRows(imgFree);
    const QString strWhere =
        u"%1 at scale %2: ink rows %3..%4 of %5, free text %6..%7"_s.arg(strControl)
            .arg(dpr)
            .arg(intTop)
            .arg(intBottom)
            .arg(image.height())
            .arg(intFreeTop)
            .arg(intFreeBottom);
    QVERIFY2(intBottom - intTop >= intFreeBottom - intFreeTop, qPrintable(strWhere));
}

void tst_frmAbout::ContentAndColours() {
    fakes::FakeUrlOpener opener;
    frmAbout frm(nullptr, opener);

    QCOMPARE(frm.Label1->text(), u"ZORAKI-J Version"_s + QString::fromLatin1(ZJ_TEST_VERSION));
    QCOMPARE(frm.Label2->text(), about::MakerLine());
    QCOMPARE(frm.txtUrl->text(), about::WebAddress());
    QCOMPARE(frm.txtMail->text(), about::MailAddress());
    QCOMPARE(frm.cmdOk->text(), u"OK"_s);
    // The maker line is shown as it stands, never as markup.
    QCOMPARE(frm.Label2->textFormat(), Qt::PlainText);

    for (QLineEdit* txt :
         {static_cast<QLineEdit*>(frm.txtUrl), static_cast<QLineEdit*>(frm.txtMail)}) {
        QVERIFY(!txt->hasFrame());
        QVERIFY(!txt->isReadOnly());
        QCOMPARE(txt->palette().color(QPalette::Text), QColor(0, 0, 255));
        QCOMPARE(txt->palette().color(QPalette::Base), frm.palette().color(QPalette::Button));
        // The start of the address is in view.
        QCOMPARE(txt->cursorPosition(), 0);
    }
}

void tst_frmAbout::OnlyTheWebAddressShowsAPointingHand() {
    fakes::FakeUrlOpener opener;
    frmAbout frm(nullptr, opener);
    QCOMPARE(frm.txtUrl->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(frm.txtMail->cursor().shape(), Qt::IBeamCursor);
    QCOMPARE(frm.Label1->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(frm.Label2->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(frm.Image1->cursor().shape(), Qt::ArrowCursor);
}

void tst_frmAbout::ProgramIconIsOurs() {
    // The PNGs come from the resource library; a missing one would be a null icon here.
    const QIcon icon = about::ProgramIcon();
    const QList<QSize> lstSizes = icon.availableSizes();
    for (const int intSize : {16, 32, 48, 256}) {
        QVERIFY2(lstSizes.contains(QSize(intSize, intSize)), qPrintable(QString::number(intSize)));
    }

    fakes::FakeUrlOpener opener;
    frmAbout frm(nullptr, opener);
    QVERIFY(!frm.windowIcon().isNull());
    const QImage imgShown = frm.Image1->pixmap().toImage();
    QCOMPARE(imgShown.size(), QSize(32, 32));
    // The 32 px picture itself, opaque in the dial's middle.
    const QImage imgIcon = QImage(u":/icons/zoraki-j-32.png"_s).convertToFormat(imgShown.format());
    QCOMPARE(imgShown, imgIcon);
    QCOMPARE(qAlpha(imgShown.pixel(16, 18)), 255);
}

void tst_frmAbout::FixedAddressesAreWellFormed() {
    const QUrl urlWeb(about::WebAddress(), QUrl::StrictMode);
    QVERIFY(urlWeb.isValid());
    QVERIFY(urlWeb.scheme() == u"http"_s || urlWeb.scheme() == u"https"_s);
    QVERIFY(!urlWeb.host().isEmpty());

    const QUrl urlMail(u"mailto:"_s + about::MailAddress(), QUrl::StrictMode);
    QVERIFY(urlMail.isValid());
    QCOMPARE(urlMail.scheme(), u"mailto"_s);
    QCOMPARE(urlMail.path(), about::MailAddress());
    QVERIFY(!urlMail.hasQuery());
    QVERIFY(!urlMail.hasFragment());
    QCOMPARE(about::MailAddress().count(u'@'), 1);
}

void tst_frmAbout::OpensModalCentredOnOwnerWithFocusInWebAddress() {
    QWidget wndOwner;
    wndOwner.setGeometry(200, 150, 600, 400);
    wndOwner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wndOwner));
    int intOwnerTicks = 0;
    QTimer tmrOwner;
    connect(&tmrOwner, &QTimer::timeout, &wndOwner, [&intOwnerTicks] { ++intOwnerTicks; });
    tmrOwner.start(5);

    fakes::FakeUrlOpener opener;
    frmAbout frm(&wndOwner, opener);
    bool bolRan = false;
    RunModal(frm, [&] {
        bolRan = true;
        QCOMPARE(QApplication::activeModalWidget(), &frm);
        QCOMPARE(frm.windowModality(), Qt::ApplicationModal);
        QCOMPARE(frm.geometry().center(), wndOwner.geometry().center());
        QTRY_COMPARE(QApplication::focusWidget(), frm.txtUrl);
        // Caret at the start of the address, nothing selected.
        QVERIFY(!frm.txtUrl->hasSelectedText());
        QCOMPARE(frm.txtUrl->cursorPosition(), 0);
        // The owner's timers keep running while the window is open.
        const int intBefore = intOwnerTicks;
        QTRY_VERIFY(intOwnerTicks > intBefore + 2);
        frm.cmdOk->click();
    });
    QVERIFY(bolRan);
    QVERIFY(!frm.isVisible());
}

void tst_frmAbout::EnterAndEscInWebAddressDoNotClose_data() {
    QTest::addColumn<int>("intKey");
    QTest::addColumn<int>("intModifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
}

void tst_frmAbout::EnterAndEscInWebAddressDoNotClose() {
    QFETCH(int, intKey);
    QFETCH(int, intModifiers);

    fakes::FakeUrlOpener opener;
    frmAbout frm(nullptr, opener);
    bool bolStillOpen = false;
    const int intResult = RunModal(frm, [&] {
        QTRY_COMPARE(QApplication::focusWidget(), frm.txtUrl);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(intKey),
                        Qt::KeyboardModifiers(intModifiers));
        QCoreApplication::processEvents(); // whatever the key posted
        bolStillOpen = frm.isVisible();
        frm.cmdOk->click();
    });
    QVERIFY(bolStillOpen);
    QCOMPARE(intResult, int(QDialog::Accepted)); // closed by OK, not by the key
    QVERIFY(opener.lstOpened.isEmpty());
}

void tst_frmAbout::OkAndCloseBoxClose_data() {
    QTest::addColumn<bool>("bolCloseBox");
    QTest::newRow("OK") << false;
    QTest::newRow("close box") << true;
}

void tst_frmAbout::OkAndCloseBoxClose() {
    QFETCH(bool, bolCloseBox);

    fakes::FakeUrlOpener opener;
    frmAbout frm(nullptr, opener);
    const int intResult = RunModal(frm, [&] {
        if (bolCloseBox) {
            // What the window manager sends for the close box.
            frm.close();
        } else {
            QTest::mouseClick(frm.cmdOk, Qt::LeftButton);
        }
    });
    QVERIFY(intResult != -99); // not closed by the watchdog
    QVERIFY(!frm.isVisible());
    QVERIFY(opener.lstOpened.isEmpty());
}

void tst_frmAbout::DoubleClickOpens_data() {
    QTest::addColumn<QString>("strControl");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QList<QUrl>>("lstExpected");

    const QList<QUrl> lstWeb{QUrl(about::WebAddress())};
    const QList<QUrl> lstMail{QUrl(u"mailto:"_s + about::MailAddress())};
    QTest::newRow("title line") << u"Label1"_s << Qt::LeftButton << lstWeb;
    QTest::newRow("web address") << u"txtUrl"_s << Qt::LeftButton << lstWeb;
    QTest::newRow("mail address") << u"txtMail"_s << Qt::LeftButton << lstMail;
    QTest::newRow("year line") << u"Label2"_s << Qt::LeftButton << QList<QUrl>();
    QTest::newRow("image") << u"Image1"_s << Qt::LeftButton << QList<QUrl>();
    QTest::newRow("OK") << u"cmdOk"_s << Qt::LeftButton << QList<QUrl>();
    QTest::newRow("web address, right button") << u"txtUrl"_s << Qt::RightButton << QList<QUrl>();
}

void tst_frmAbout::DoubleClickOpens() {
    QFETCH(QString, strControl);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QList<QUrl>, lstExpected);

    fakes::FakeUrlOpener opener;
    frmAbout frm(nullptr, opener);
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    QTest::mouseDClick(Control(frm, strControl), button);
    QCOMPARE(opener.lstOpened, lstExpected);
    if (strControl != u"cmdOk"_s) {
        QVERIFY(frm.isVisible());
    }
}

void tst_frmAbout::EditedBoxTextIsIgnored_data() {
    QTest::addColumn<QString>("strControl");
    QTest::addColumn<QString>("strTyped");
    QTest::addColumn<QUrl>("urlExpected");

    QTest::newRow("web address") << u"txtUrl"_s << u"https://elsewhere.example/x"_s
                                 << QUrl(about::WebAddress());
    QTest::newRow("web address, a command")
        << u"txtUrl"_s << u"file:///bin/sh"_s << QUrl(about::WebAddress());
    QTest::newRow("mail address") << u"txtMail"_s << u"x@elsewhere.example?subject=hi"_s
                                  << QUrl(u"mailto:"_s + about::MailAddress());
}

void tst_frmAbout::EditedBoxTextIsIgnored() {
    QFETCH(QString, strControl);
    QFETCH(QString, strTyped);
    QFETCH(QUrl, urlExpected);

    fakes::FakeUrlOpener opener;
    frmAbout frm(nullptr, opener);
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    auto* txt = qobject_cast<QLineEdit*>(Control(frm, strControl));
    QVERIFY(txt);
    txt->setFocus();
    txt->selectAll();
    QTest::keyClicks(txt, strTyped);
    QCOMPARE(txt->text(), strTyped);

    QTest::mouseDClick(txt, Qt::LeftButton);
    QCOMPARE(opener.lstOpened, QList<QUrl>{urlExpected});
    // Another opening shows the fixed address again.
    frmAbout frmAgain(nullptr, opener);
    QCOMPARE(qobject_cast<QLineEdit*>(Control(frmAgain, strControl))->text(),
             strControl == u"txtUrl"_s ? about::WebAddress() : about::MailAddress());
}

void tst_frmAbout::FailedOpenLeavesWindowOpen() {
    fakes::FakeUrlOpener opener;
    opener.bolResult = false;
    frmAbout frm(nullptr, opener);
    bool bolStillOpen = false;
    const int intResult = RunModal(frm, [&] {
        QTest::mouseDClick(frm.txtUrl, Qt::LeftButton);
        QTest::mouseDClick(frm.Label1, Qt::LeftButton);
        QTest::mouseDClick(frm.txtMail, Qt::LeftButton);
        QCoreApplication::processEvents(); // whatever the double clicks posted
        // Still open, and no message box came up over it.
        bolStillOpen = frm.isVisible() && QApplication::activeModalWidget() == &frm;
        frm.cmdOk->click();
    });
    QVERIFY(bolStillOpen);
    QCOMPARE(intResult, int(QDialog::Accepted));
    QCOMPARE(opener.lstOpened.size(), 3);
}

void tst_frmAbout::AccessibleNamesAndRoles_data() {
    QTest::addColumn<QString>("strControl");
    QTest::addColumn<QString>("strName");
    QTest::addColumn<int>("intRole");

    QTest::newRow("Label1") << u"Label1"_s
                            << u"ZORAKI-J Version"_s + QString::fromLatin1(ZJ_TEST_VERSION)
                            << int(QAccessible::StaticText);
    QTest::newRow("txtUrl") << u"txtUrl"_s << u"ホームページ"_s << int(QAccessible::EditableText);
    QTest::newRow("Label2") << u"Label2"_s << about::MakerLine() << int(QAccessible::StaticText);
    QTest::newRow("txtMail") << u"txtMail"_s << u"メールアドレス"_s
                             << int(QAccessible::EditableText);
    QTest::newRow("cmdOk") << u"cmdOk"_s << u"OK"_s << int(QAccessible::Button);
    QTest::newRow("Image1") << u"Image1"_s << u"プログラムのアイコン"_s
                            << int(QAccessible::Graphic);
    QTest::newRow("window") << QString() << u"About"_s << int(QAccessible::Dialog);
}

void tst_frmAbout::AccessibleNamesAndRoles() {
    QFETCH(QString, strControl);
    QFETCH(QString, strName);
    QFETCH(int, intRole);

    fakes::FakeUrlOpener opener;
    frmAbout frm(nullptr, opener);
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    QWidget* ctl = strControl.isEmpty() ? &frm : Control(frm, strControl);
    QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(ctl);
    QVERIFY(acc);
    QCOMPARE(acc->text(QAccessible::Name), strName);
    QCOMPARE(int(acc->role()), intRole);
}

void tst_frmAbout::Screenshot() {
    const QString strBuild = qEnvironmentVariable("ZJ_BUILD_DIR");
    if (strBuild.isEmpty()) {
        QSKIP("ZJ_BUILD_DIR is not set");
    }
    fakes::FakeUrlOpener opener;
    frmAbout frm(nullptr, opener);
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    const QImage img = frm.grab().toImage();
    QCOMPARE(img.size(), QSize(368, 101));
    const QString strFolder = strBuild + u"/screenshots"_s;
    QVERIFY(QDir().mkpath(strFolder));
    QVERIFY(img.save(strFolder + u"/about.png"_s));

    // Blue text in both address boxes: something really was drawn in them.
    for (QWidget* txt : {static_cast<QWidget*>(frm.txtUrl), static_cast<QWidget*>(frm.txtMail)}) {
        const QImage imgBox = img.copy(txt->geometry());
        bool bolBlue = false;
        for (int y = 0; y < imgBox.height() && !bolBlue; ++y) {
            for (int x = 0; x < imgBox.width() && !bolBlue; ++x) {
                const QColor clr = imgBox.pixelColor(x, y);
                bolBlue = clr.blue() > 200 && clr.red() < 100 && clr.green() < 100;
            }
        }
        QVERIFY2(bolBlue, qPrintable(txt->objectName()));
    }
}

QTEST_MAIN(tst_frmAbout)
#include "tst_AboutDialog.moc"
