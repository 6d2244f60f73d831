// SPDX-License-Identifier: MIT
// The about window: layout and fonts, how it opens and closes, what its double-clicks
// open, and what assistive technology reads from it.

#include "AboutDialog.h"
#include "AboutInfo.h"
#include "FakeUrlOpener.h"
#include "ProgramIcon.h"
#include "TextBox.h"
#include "Units.h"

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
using about::AboutDialog;

// Tests the about window through its public members, its accessibility interfaces and the
// addresses handed to a fake URL opener. Qt Test runs initTestCase first, which puts the font
// mapping in place that the measuring tests rely on, and then each test once per row of its
// "_data" slot, if it has one. Tests that need a window build their own, with the opener declared
// before the dialog so that it outlives it. Modal behaviour is tested through runModal, which runs
// the test's steps inside the dialog's event loop; the other tests show the window without
// blocking or only construct it.
class tst_AboutDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowProperties();
    void controlGeometryAndFont_data();
    void controlGeometryAndFont();
    void textsFitTheirControls();
    void addressInkIsWhole_data();
    void addressInkIsWhole();
    void contentAndColours();
    void onlyTheWebAddressShowsAPointingHand();
    void programIconIsOurs();
    void fixedAddressesAreWellFormed();
    void opensModalCentredOnOwnerWithFocusInWebAddress();
    void enterAndEscInWebAddressDoNotClose_data();
    void enterAndEscInWebAddressDoNotClose();
    void okAndCloseBoxClose_data();
    void okAndCloseBoxClose();
    void doubleClickOpens_data();
    void doubleClickOpens();
    void editedBoxTextIsIgnored_data();
    void editedBoxTextIsIgnored();
    void failedOpenLeavesWindowOpen();
    void accessibleNamesAndRoles_data();
    void accessibleNamesAndRoles();
    void screenshot();
};

namespace {

// QFont::family() returns the name that was asked for and not the substitute's, so tests can
// compare with this name although another font supplies the glyphs.
const QString face = u"ＭＳ Ｐゴシック"_s;

// Lets data rows name a control by text, as the widgets do not exist yet when the rows are made.
// The map is built anew for each call because it holds the children of this one dialog. An unknown
// name gives nullptr, so a control used in a new row needs an entry here.
QWidget* controlOf(AboutDialog& frm, const QString& name) {
    const QHash<QString, QWidget*> map{
        {u"titleLabel"_s, frm.titleLabel}, {u"webAddressBox"_s, frm.webAddressBox},
        {u"makerLabel"_s, frm.makerLabel}, {u"mailAddressBox"_s, frm.mailAddressBox},
        {u"okButton"_s, frm.okButton},     {u"iconLabel"_s, frm.iconLabel}};
    return map.value(name);
}

// Runs showModal and calls whileOpen from inside its event loop. A watchdog closes a
// window that the test left open, so a failure cannot hang the run; it reports -99. It is
// a bound against a hang, well beyond the waits inside whileOpen.
int runModal(AboutDialog& frm, const std::function<void()>& whileOpen) {
    // Queued before showModal because that call blocks until the window closes; the zero timer
    // then fires once its event loop runs.
    QTimer::singleShot(0, &frm, whileOpen);
    // The dialog is the timer's context object, so a dialog destroyed at the end of its test takes
    // the pending watchdog with it. The watchdog matters when a QCOMPARE fails inside whileOpen:
    // the macro only returns from the lambda, and the click on OK that follows it is never
    // reached.
    QTimer::singleShot(60000, &frm, [&frm] {
        if (frm.isVisible()) {
            frm.done(-99);
        }
    });
    return frm.showModal();
}

} // namespace

// The mapping has to be there before the first dialog is built, since text widths and ink rows
// depend on the font that really draws the text.
void tst_AboutDialog::initTestCase() {
    // The same mapping the program installs: the design face is served by IPAPGothic.
    platform::installFontSubstitutes();
}

void tst_AboutDialog::windowProperties() {
    fakes::FakeUrlOpener opener;
    AboutDialog frm(nullptr, opener);

    QCOMPARE(frm.windowTitle(), u"About"_s);
    // Client area 5520 x 1515 twips, and it cannot be resized.
    QCOMPARE(frm.size(), QSize(368, 101));
    // Equal minimum and maximum sizes are what pins the window: 5520 / 15 = 368 and 1515 / 15 =
    // 101.
    QCOMPARE(frm.minimumSize(), QSize(368, 101));
    QCOMPARE(frm.maximumSize(), QSize(368, 101));

    const Qt::WindowFlags flags = frm.windowFlags();
    // The window type is a value under a mask and not a single bit. Qt::Dialog includes the
    // Qt::Window bit, so testing that bit alone would accept an ordinary window too.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    // With this hint Qt drops its default title bar set, so just the hints that are named apply:
    // title and close button, but no minimise, maximise or help button.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QVERIFY(!frm.isSizeGripEnabled());

    // The window's own default font, which the boxes and the button keep.
    QCOMPARE(frm.font().family(), face);
    QCOMPARE(frm.font().pixelSize(), 12);
}

// Column names and types must match the QFETCH lines of the test. As an example of the units, a
// left edge of 80 px stands for 1200 twips and a font of 16 px for 12 points.
void tst_AboutDialog::controlGeometryAndFont_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("rcExpected");
    QTest::addColumn<int>("pixelSize"); // 0: no text
    QTest::addColumn<bool>("bold");

    // Twips / 15; points * 96 / 72.
    QTest::newRow("titleLabel") << u"titleLabel"_s << QRect(80, 8, 192, 16) << 16 << true;
    QTest::newRow("webAddressBox") << u"webAddressBox"_s << QRect(104, 64, 113, 18) << 12 << false;
    QTest::newRow("makerLabel") << u"makerLabel"_s << QRect(112, 32, 85, 13) << 13 << false;
    QTest::newRow("mailAddressBox") << u"mailAddressBox"_s << QRect(96, 80, 121, 12) << 12 << false;
    QTest::newRow("okButton") << u"okButton"_s << QRect(280, 8, 81, 25) << 12 << false;
    QTest::newRow("iconLabel") << u"iconLabel"_s << QRect(24, 8, 32, 32) << 0 << false;
}

// The dialog is never shown here: position and font must already be right after construction.
void tst_AboutDialog::controlGeometryAndFont() {
    QFETCH(QString, control);
    QFETCH(QRect, rcExpected);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);

    fakes::FakeUrlOpener opener;
    AboutDialog frm(nullptr, opener);
    QWidget* ctl = controlOf(frm, control);
    QVERIFY(ctl);
    // geometry() is relative to the parent, so the expected rectangles are client coordinates of
    // the window only if the dialog itself is the parent.
    QCOMPARE(ctl->parentWidget(), &frm);
    QCOMPARE(ctl->geometry(), rcExpected);
    if (pixelSize != 0) {
        QCOMPARE(ctl->font().family(), face);
        QCOMPARE(ctl->font().pixelSize(), pixelSize);
        QCOMPARE(ctl->font().bold(), bold);
    }
}

void tst_AboutDialog::textsFitTheirControls() {
    // Labels cut off what does not fit and the boxes would scroll, so every text of the
    // window must fit its control at its font (the addresses and the maker line are build
    // settings: ZJ_WEB_ADDRESS, ZJ_MAIL_ADDRESS, ZJ_MAKER_LINE).
    fakes::FakeUrlOpener opener;
    AboutDialog frm(nullptr, opener);
    const QList<std::pair<QWidget*, QString>> texts{
        {frm.titleLabel, frm.titleLabel->text()},
        {frm.makerLabel, frm.makerLabel->text()},
        {frm.webAddressBox, frm.webAddressBox->text()},
        {frm.mailAddressBox, frm.mailAddressBox->text()}};
    // Texts are measured with each control's own font, as the title and the maker line use other
    // sizes than the boxes.
    for (const auto& [ctl, text] : texts) {
        const QFontMetrics fm(ctl->font());
        // A line edit keeps 2 px of margin on either side of its text.
        const int room = qobject_cast<QLineEdit*>(ctl) ? ctl->width() - 4 : ctl->width();
        // For the web address box the room is 113 - 4 = 109 px.
        QVERIFY2(fm.horizontalAdvance(text) <= room,
                 qPrintable(u"\"%1\" needs %2 px, has %3"_s.arg(text)
                                .arg(fm.horizontalAdvance(text))
                                .arg(room)));
        // One pixel more than the control's height is let through: a 12 px high box accepts a font
        // whose ascent and descent add up to 13. Font metrics may include rows without ink;
        // whether real ink is lost is checked by addressInkIsWhole.
        QVERIFY2(fm.ascent() + fm.descent() <= ctl->height() + 1,
                 qPrintable(u"\"%1\" is %2 px high, has %3"_s.arg(text)
                                .arg(fm.ascent() + fm.descent())
                                .arg(ctl->height())));
    }
}

void tst_AboutDialog::addressInkIsWhole_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("webAddressBox") << u"webAddressBox"_s;
    QTest::newRow("mailAddressBox") << u"mailAddressBox"_s;
}

// The blue ink of an address as shown is as high as its text's own ink: neither the
// descenders of "p" and "j" nor the tops of the letters are cut off.
void tst_AboutDialog::addressInkIsWhole() {
    QFETCH(QString, control);
    fakes::FakeUrlOpener opener;
    AboutDialog frm(nullptr, opener);
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    auto* box = qobject_cast<QLineEdit*>(controlOf(frm, control));
    QVERIFY(box);
    // Selected text is painted in highlight colours and a caret may be drawn in the text's own
    // colour. Either would change the rows counted as ink, so both are removed before the picture
    // is taken.
    box->deselect();
    box->clearFocus();
    const QImage image = box->grab().toImage();
    // The grabbed image is in device pixels: at a scale of 2 a 12 px high box gives 24 rows. The
    // comparison image has to use the same scale for its rows to be comparable.
    const qreal dpr = image.devicePixelRatio();
    // The rows of blue ink on the grey face, down to the faint anti-aliased edges.
    const auto inkRows = [](const QImage& img) {
        // An empty range to start with: if no ink is found, top stays at the image height and
        // bottom at -1.
        int top = img.height(), bottom = -1;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor col = img.pixelColor(x, y);
                // Grey has equal red and blue, so the difference is 0 on the bare face. A tenth of
                // blue ink over a grey of 240 gives a red of 216 and a blue of about 241, a
                // difference of 25, and still counts.
                if (col.blue() - col.red() > 16) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        return std::pair{top, bottom};
    };
    const auto [top, bottom] = inkRows(image);
    // Two blank images would otherwise pass the last check: with heights of 12 and 36 it would
    // compare -13 with -37.
    QVERIFY(bottom >= 0);
    // The same text drawn with room to spare.
    QImage freeImage(image.width(), image.height() * 3, QImage::Format_RGB32);
    // The size above is in device pixels. With the ratio set before painting, the painter takes
    // logical coordinates, as it does in the box.
    freeImage.setDevicePixelRatio(dpr);
    // The same ground as in the box, so that anti-aliased edges blend to the same shades and meet
    // the same threshold.
    freeImage.fill(box->palette().color(QPalette::Base));
    {
        // The braces end the painter, and with it the drawing, before the image is read.
        QPainter painter(&freeImage);
        painter.setFont(box->font());
        painter.setPen(QColor(0, 0, 255));
        // The y value is the baseline. For a 12 px high box the image is 36 px high and the
        // baseline lies at 18, which leaves 18 px above and below it.
        painter.drawText(QPointF(2, box->height() * 1.5), box->text());
    }
    const auto [freeTop, freeBottom] = inkRows(freeImage);
    const QString where = u"%1 at scale %2: ink rows %3..%4 of %5, free text %6..%7"_s.arg(control)
                              .arg(dpr)
                              .arg(top)
                              .arg(bottom)
                              .arg(image.height())
                              .arg(freeTop)
                              .arg(freeBottom);
    // Heights are compared and not positions, because the two baselines differ. Ink in rows 2 to
    // 11 spans 9; if the free text spans 10, one row was cut off and the test fails.
    QVERIFY2(bottom - top >= freeBottom - freeTop, qPrintable(where));
}

void tst_AboutDialog::contentAndColours() {
    fakes::FakeUrlOpener opener;
    AboutDialog frm(nullptr, opener);

    QCOMPARE(frm.titleLabel->text(), u"ZORAKI-J Version"_s + QString::fromLatin1(ZJ_TEST_VERSION));
    QCOMPARE(frm.makerLabel->text(), about::makerLine());
    QCOMPARE(frm.webAddressBox->text(), about::webAddress());
    QCOMPARE(frm.mailAddressBox->text(), about::mailAddress());
    QCOMPARE(frm.okButton->text(), u"OK"_s);
    // The maker line is shown as it stands, never as markup.
    QCOMPARE(frm.makerLabel->textFormat(), Qt::PlainText);

    // The casts give the list one element type, whatever class each member is declared with.
    for (QLineEdit* field : {static_cast<QLineEdit*>(frm.webAddressBox),
                             static_cast<QLineEdit*>(frm.mailAddressBox)}) {
        QVERIFY(!field->hasFrame());
        // The boxes can be typed into, which is why editedBoxTextIsIgnored has to show that typing
        // does not change what is opened.
        QVERIFY(!field->isReadOnly());
        QCOMPARE(field->palette().color(QPalette::Text), QColor(0, 0, 255));
        // Without a frame and with the window's own face colour behind it, the box looks like
        // plain text. The ink tests count on this ground being grey.
        QCOMPARE(field->palette().color(QPalette::Base), frm.palette().color(QPalette::Button));
        // The start of the address is in view.
        QCOMPARE(field->cursorPosition(), 0);
    }
}

// A widget without a cursor of its own reports its parent's, so the labels show the arrow unless
// someone sets another shape on them.
void tst_AboutDialog::onlyTheWebAddressShowsAPointingHand() {
    fakes::FakeUrlOpener opener;
    AboutDialog frm(nullptr, opener);
    QCOMPARE(frm.webAddressBox->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(frm.mailAddressBox->cursor().shape(), Qt::IBeamCursor);
    QCOMPARE(frm.titleLabel->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(frm.makerLabel->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(frm.iconLabel->cursor().shape(), Qt::ArrowCursor);
}

void tst_AboutDialog::programIconIsOurs() {
    // The PNGs come from the resource library; a missing one would be a null icon here.
    const QIcon icon = about::programIcon();
    // A plain null check would pass with a single picture loaded; listing the sizes finds each one
    // that is absent.
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : {16, 32, 48, 256}) {
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    }

    fakes::FakeUrlOpener opener;
    AboutDialog frm(nullptr, opener);
    QVERIFY(!frm.windowIcon().isNull());
    const QImage shownImage = frm.iconLabel->pixmap().toImage();
    QCOMPARE(shownImage.size(), QSize(32, 32));
    // The 32 px picture itself, opaque in the dial's middle.
    const QImage iconImage =
        QImage(u":/icons/zoraki-j-32.png"_s).convertToFormat(shownImage.format());
    // QImage equality also compares the pixel format, hence the conversion of the file's picture
    // to the label's format.
    QCOMPARE(shownImage, iconImage);
    // Two fully transparent pictures would be equal as well; an opaque pixel shows that there is
    // something to see.
    QCOMPARE(qAlpha(shownImage.pixel(16, 18)), 255);
}

void tst_AboutDialog::fixedAddressesAreWellFormed() {
    // Strict mode refuses characters that the default tolerant mode would quietly repair, such as
    // a stray space.
    const QUrl urlWeb(about::webAddress(), QUrl::StrictMode);
    QVERIFY(urlWeb.isValid());
    QVERIFY(urlWeb.scheme() == u"http"_s || urlWeb.scheme() == u"https"_s);
    QVERIFY(!urlWeb.host().isEmpty());

    const QUrl urlMail(u"mailto:"_s + about::mailAddress(), QUrl::StrictMode);
    QVERIFY(urlMail.isValid());
    QCOMPARE(urlMail.scheme(), u"mailto"_s);
    // A "?" or "#" in the mail address would end the path and begin a query or fragment:
    // "name?subject=x" would leave "name" as the path. The address must come back whole.
    QCOMPARE(urlMail.path(), about::mailAddress());
    QVERIFY(!urlMail.hasQuery());
    QVERIFY(!urlMail.hasFragment());
    QCOMPARE(about::mailAddress().count(u'@'), 1);
}

void tst_AboutDialog::opensModalCentredOnOwnerWithFocusInWebAddress() {
    QWidget ownerWindow;
    ownerWindow.setGeometry(200, 150, 600, 400);
    ownerWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ownerWindow));
    int ownerTicks = 0;
    QTimer ownerTimer;
    // The timer is connected to the owner window and ticks every 5 ms, so its count shows whether
    // the event loop still serves the owner.
    connect(&ownerTimer, &QTimer::timeout, &ownerWindow, [&ownerTicks] { ++ownerTicks; });
    ownerTimer.start(5);

    fakes::FakeUrlOpener opener;
    AboutDialog frm(&ownerWindow, opener);
    bool ran = false;
    // The result is not needed. A failed check in the lambda is still recorded by Qt Test, and the
    // watchdog then closes the window.
    runModal(frm, [&] {
        ran = true;
        QCOMPARE(QApplication::activeModalWidget(), &frm);
        QCOMPARE(frm.windowModality(), Qt::ApplicationModal);
        QCOMPARE(frm.geometry().center(), ownerWindow.geometry().center());
        // Focus arrives with window activation, which the window system may deliver later, so this
        // waits for it; the caret checks make sense only afterwards.
        QTRY_COMPARE(QApplication::focusWidget(), frm.webAddressBox);
        // Caret at the start of the address, nothing selected.
        QVERIFY(!frm.webAddressBox->hasSelectedText());
        QCOMPARE(frm.webAddressBox->cursorPosition(), 0);
        // The owner's timers keep running while the window is open.
        const int before = ownerTicks;
        // The macro runs the event loop while it waits, and at least three further ticks must
        // arrive.
        QTRY_VERIFY(ownerTicks > before + 2);
        frm.okButton->click();
    });
    // Guards against a window that closed before the steps could run, in which case none of the
    // checks above would have been made.
    QVERIFY(ran);
    QVERIFY(!frm.isVisible());
}

void tst_AboutDialog::enterAndEscInWebAddressDoNotClose_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
}

// A QDialog normally clicks its default button on Enter and rejects on Esc when the focused widget
// lets the key pass. The key goes to the focus widget, as it would from a keyboard.
void tst_AboutDialog::enterAndEscInWebAddressDoNotClose() {
    QFETCH(int, key);
    QFETCH(int, modifiers);

    fakes::FakeUrlOpener opener;
    AboutDialog frm(nullptr, opener);
    bool stillOpen = false;
    const int result = runModal(frm, [&] {
        QTRY_COMPARE(QApplication::focusWidget(), frm.webAddressBox);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
        QCoreApplication::processEvents(); // whatever the key posted
        // Noted before OK is clicked, because the result cannot tell the two apart: an Enter that
        // reached the OK button would end in Accepted as well.
        stillOpen = frm.isVisible();
        frm.okButton->click();
    });
    QVERIFY(stillOpen);
    QCOMPARE(result, int(QDialog::Accepted)); // closed by OK, not by the key
    QVERIFY(opener.opened.isEmpty());
}

void tst_AboutDialog::okAndCloseBoxClose_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("OK") << false;
    QTest::newRow("close box") << true;
}

void tst_AboutDialog::okAndCloseBoxClose() {
    QFETCH(bool, closeBox);

    fakes::FakeUrlOpener opener;
    AboutDialog frm(nullptr, opener);
    const int result = runModal(frm, [&] {
        if (closeBox) {
            // What the window manager sends for the close box.
            frm.close();
        } else {
            QTest::mouseClick(frm.okButton, Qt::LeftButton);
        }
    });
    QVERIFY(result != -99); // not closed by the watchdog
    QVERIFY(!frm.isVisible());
    QVERIFY(opener.opened.isEmpty());
}

// An empty list means that nothing may be opened. The whole list is compared, so opening the right
// address twice fails too.
void tst_AboutDialog::doubleClickOpens_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QList<QUrl>>("expected");

    const QList<QUrl> web{QUrl(about::webAddress())};
    const QList<QUrl> mail{QUrl(u"mailto:"_s + about::mailAddress())};
    QTest::newRow("title line") << u"titleLabel"_s << Qt::LeftButton << web;
    QTest::newRow("web address") << u"webAddressBox"_s << Qt::LeftButton << web;
    QTest::newRow("mail address") << u"mailAddressBox"_s << Qt::LeftButton << mail;
    QTest::newRow("year line") << u"makerLabel"_s << Qt::LeftButton << QList<QUrl>();
    QTest::newRow("image") << u"iconLabel"_s << Qt::LeftButton << QList<QUrl>();
    QTest::newRow("OK") << u"okButton"_s << Qt::LeftButton << QList<QUrl>();
    QTest::newRow("web address, right button")
        << u"webAddressBox"_s << Qt::RightButton << QList<QUrl>();
}

void tst_AboutDialog::doubleClickOpens() {
    QFETCH(QString, control);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QList<QUrl>, expected);

    fakes::FakeUrlOpener opener;
    AboutDialog frm(nullptr, opener);
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    QTest::mouseDClick(controlOf(frm, control), button);
    QCOMPARE(opener.opened, expected);
    // A double click includes an ordinary click, which closes the window when it lands on OK. For
    // the other controls the window must stay.
    if (control != u"okButton"_s) {
        QVERIFY(frm.isVisible());
    }
}

void tst_AboutDialog::editedBoxTextIsIgnored_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QUrl>("urlExpected");

    QTest::newRow("web address") << u"webAddressBox"_s << u"https://elsewhere.example/x"_s
                                 << QUrl(about::webAddress());
    QTest::newRow("web address, a command")
        << u"webAddressBox"_s << u"file:///bin/sh"_s << QUrl(about::webAddress());
    QTest::newRow("mail address") << u"mailAddressBox"_s << u"x@elsewhere.example?subject=hi"_s
                                  << QUrl(u"mailto:"_s + about::mailAddress());
}

void tst_AboutDialog::editedBoxTextIsIgnored() {
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(QUrl, urlExpected);

    fakes::FakeUrlOpener opener;
    AboutDialog frm(nullptr, opener);
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    auto* field = qobject_cast<QLineEdit*>(controlOf(frm, control));
    QVERIFY(field);
    field->setFocus();
    // Selecting everything makes the typed text replace the address instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, typed);
    // Proves that the edit took effect; with an unchanged text the next check would pass without
    // showing anything.
    QCOMPARE(field->text(), typed);

    QTest::mouseDClick(field, Qt::LeftButton);
    QCOMPARE(opener.opened, QList<QUrl>{urlExpected});
    // Another opening shows the fixed address again.
    AboutDialog again(nullptr, opener);
    // The second dialog is built while the first still holds the edited text, so the address
    // cannot have come from there.
    QCOMPARE(qobject_cast<QLineEdit*>(controlOf(again, control))->text(),
             control == u"webAddressBox"_s ? about::webAddress() : about::mailAddress());
}

void tst_AboutDialog::failedOpenLeavesWindowOpen() {
    fakes::FakeUrlOpener opener;
    opener.succeeds = false;
    AboutDialog frm(nullptr, opener);
    bool stillOpen = false;
    const int result = runModal(frm, [&] {
        // All three controls that open something are tried, one after the other, so a failure must
        // not stop the next attempt either.
        QTest::mouseDClick(frm.webAddressBox, Qt::LeftButton);
        QTest::mouseDClick(frm.titleLabel, Qt::LeftButton);
        QTest::mouseDClick(frm.mailAddressBox, Qt::LeftButton);
        QCoreApplication::processEvents(); // whatever the double clicks posted
        // Still open, and no message box came up over it.
        stillOpen = frm.isVisible() && QApplication::activeModalWidget() == &frm;
        frm.okButton->click();
    });
    QVERIFY(stillOpen);
    QCOMPARE(result, int(QDialog::Accepted));
    // Each double click did reach the opener, so the window stayed open in spite of real failures
    // and not for lack of any.
    QCOMPARE(opener.opened.size(), 3);
}

void tst_AboutDialog::accessibleNamesAndRoles_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");

    QTest::newRow("titleLabel") << u"titleLabel"_s
                                << u"ZORAKI-J Version"_s + QString::fromLatin1(ZJ_TEST_VERSION)
                                << int(QAccessible::StaticText);
    QTest::newRow("webAddressBox")
        << u"webAddressBox"_s << u"ホームページ"_s << int(QAccessible::EditableText);
    QTest::newRow("makerLabel") << u"makerLabel"_s << about::makerLine()
                                << int(QAccessible::StaticText);
    QTest::newRow("mailAddressBox")
        << u"mailAddressBox"_s << u"メールアドレス"_s << int(QAccessible::EditableText);
    QTest::newRow("okButton") << u"okButton"_s << u"OK"_s << int(QAccessible::Button);
    QTest::newRow("iconLabel") << u"iconLabel"_s << u"プログラムのアイコン"_s
                               << int(QAccessible::Graphic);
    // An empty control name stands for the dialog itself, which controlOf does not know.
    QTest::newRow("window") << QString() << u"About"_s << int(QAccessible::Dialog);
}

void tst_AboutDialog::accessibleNamesAndRoles() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(int, role);

    fakes::FakeUrlOpener opener;
    AboutDialog frm(nullptr, opener);
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    QWidget* ctl = control.isEmpty() ? &frm : controlOf(frm, control);
    // Qt keeps the interface in its own cache, so the test must not delete it.
    QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(ctl);
    QVERIFY(acc);
    QCOMPARE(acc->text(QAccessible::Name), name);
    QCOMPARE(int(acc->role()), role);
}

void tst_AboutDialog::screenshot() {
    // Without a build folder there is nowhere to write the picture, and the whole test is skipped,
    // the check for blue text included.
    const QString build = qEnvironmentVariable("ZJ_BUILD_DIR");
    if (build.isEmpty()) {
        QSKIP("ZJ_BUILD_DIR is not set");
    }
    fakes::FakeUrlOpener opener;
    AboutDialog frm(nullptr, opener);
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    const QImage img = frm.grab().toImage();
    // grab() gives device pixels, so this equality belongs to a scale of 1. The copy of each box
    // below uses widget coordinates as pixels and rests on it.
    QCOMPARE(img.size(), QSize(368, 101));
    const QString folder = build + u"/screenshots"_s;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(img.save(folder + u"/about.png"_s));

    // Blue text in both address boxes: something really was drawn in them.
    for (QWidget* field :
         {static_cast<QWidget*>(frm.webAddressBox), static_cast<QWidget*>(frm.mailAddressBox)}) {
        const QImage boxImage = img.copy(field->geometry());
        bool blue = false;
        for (int y = 0; y < boxImage.height() && !blue; ++y) {
            for (int x = 0; x < boxImage.width() && !blue; ++x) {
                const QColor clr = boxImage.pixelColor(x, y);
                // Stricter than the threshold in addressInkIsWhole: a half-blended edge pixel over
                // a grey of 240 has a red of 120 and does not count. Some pixel must be nearly
                // pure blue, and the loops stop at the first one.
                blue = clr.blue() > 200 && clr.red() < 100 && clr.green() < 100;
            }
        }
        QVERIFY2(blue, qPrintable(field->objectName()));
    }
}

// Q_OBJECT classes declared in a .cpp file need the generated code included after the class, which
// is what the last line is for.
QTEST_MAIN(tst_AboutDialog)
#include "tst_AboutDialog.moc"
