// SPDX-License-Identifier: MIT
#include "AboutDialog.h"

#include "AboutInfo.h"
#include "ProgramIcon.h"
#include "ProgramVersion.h"
#include "Services.h"
#include "TextBox.h"
#include "Units.h"

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace about {

namespace {

const QString strFace = u"ＭＳ Ｐゴシック"_s;

// A borderless, editable address box on the button face, in blue.
void StyleAddressBox(platform::TextBox* txt, const QString& strText) {
    txt->setFrame(false);
    QPalette palBox = txt->palette();
    const QColor clrFace = palBox.color(QPalette::Button);
    palBox.setColor(QPalette::Base, clrFace);
    palBox.setColor(QPalette::Window, clrFace);
    palBox.setColor(QPalette::Text, QColor(0, 0, 255));
    txt->setPalette(palBox);
    txt->setAutoFillBackground(true);
    txt->setText(strText);
    // Show the start of the address, not its end.
    txt->setCursorPosition(0);
}

// A box barely as high as its font centres the font's line, whose ascent holds room above
// the letters, so the descenders of "p" and "j" fall below the box: the line is moved (by a
// top margin, which keeps the bottom) so that the text's own ink, measured at the box's
// pixel ratio, lies inside the box.
void CentreAddressInk(platform::TextBox* txt) {
    const QFontMetrics fm(txt->font());
    const qreal dpr = txt->devicePixelRatioF();
    // The ink's first and last pixel rows against the baseline, in device pixels.
    const int intRoom = 4 * fm.height();
    QImage image(QSize(fm.horizontalAdvance(txt->text()) + 4, intRoom) * dpr,
                 QImage::Format_Grayscale8);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(txt->font());
        painter.setPen(Qt::black);
        painter.drawText(QPointF(2, intRoom / 2), txt->text());
    }
    int intTop = image.height(), intBottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        if (std::any_of(row, row + image.width(), [](uchar c) { return c < 250; })) {
            intTop = std::min(intTop, y);
            intBottom = std::max(intBottom, y);
        }
    }
    if (intBottom < 0)
        return;
    const int intBaselineRow = int(intRoom / 2 * dpr);
    const qreal dblAbove = intBaselineRow - intTop; // rows above the baseline row
    const qreal dblBelow = intBottom - intBaselineRow;
    const int intHeight = txt->height();
    // The line edit puts a vertically centred line at this top (whole logical pixels) and
    // its baseline the font's exact ascent below; the tops at which the ink fits, the one
    // nearest the ink's centre.
    const int intLineTop = (intHeight - fm.height() + 1) / 2;
    const qreal dblAscent = QFontMetricsF(txt->font()).ascent();
    const qreal dblDevice = intHeight * dpr;
    int intBest = intLineTop;
    qreal dblBestMiss = -dblDevice;
    for (int v = -fm.height(); v <= intHeight; ++v) {
        const qreal dblBaseline = std::round((v + dblAscent) * dpr);
        const qreal dblMiss =
            std::min(dblBaseline - dblAbove, dblDevice - 1 - dblBaseline - dblBelow);
        if (dblMiss > dblBestMiss) {
            dblBestMiss = dblMiss;
            intBest = v;
        }
    }
    const int intShift = intBest - intLineTop;
    txt->setTextMargins(0, std::min(intShift, 0), 0, 0);
}

} // namespace

frmAbout::frmAbout(QWidget* owner, platform::UrlOpener& opener)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      m_opener(opener) {
    setWindowTitle(u"About"_s);
    setWindowIcon(ProgramIcon());
    setFont(platform::DesignFont(strFace, 9));
    setFixedSize(platform::Twips(5520), platform::Twips(1515));
    BuildControls();
    WireEvents();
}

void frmAbout::BuildControls() {
    // Created in tab order, which is also Qt's default focus chain.
    Label1 = new QLabel(u"ZORAKI-J Version"_s + platform::ProgramVersion(), this);
    Label1->setGeometry(platform::TwipsRect(1200, 120, 2880, 240));
    Label1->setFont(platform::DesignFont(strFace, 12, true));
    Label1->setAccessibleName(Label1->text());

    txtUrl = new platform::TextBox(this);
    txtUrl->setGeometry(platform::TwipsRect(1560, 960, 1695, 270));
    StyleAddressBox(txtUrl, WebAddress());
    CentreAddressInk(txtUrl);
    txtUrl->setCursor(Qt::PointingHandCursor);
    txtUrl->setAccessibleName(u"ホームページ"_s);
    txtUrl->setAccessibleDescription(u"ダブルクリックでホームページを開きます"_s);

    Label2 = new QLabel(this);
    // Plain text: the maker line is a build setting and must not turn into markup.
    Label2->setTextFormat(Qt::PlainText);
    Label2->setText(MakerLine());
    Label2->setGeometry(platform::TwipsRect(1680, 480, 1275, 195));
    Label2->setFont(platform::DesignFont(strFace, 9.75));
    Label2->setAccessibleName(Label2->text());

    txtMail = new platform::TextBox(this);
    txtMail->setGeometry(platform::TwipsRect(1440, 1200, 1815, 180));
    StyleAddressBox(txtMail, MailAddress());
    CentreAddressInk(txtMail);
    txtMail->setAccessibleName(u"メールアドレス"_s);
    txtMail->setAccessibleDescription(u"ダブルクリックでメールを作成します"_s);

    cmdOk = new QPushButton(u"OK"_s, this);
    cmdOk->setGeometry(platform::TwipsRect(4200, 120, 1215, 375));
    // Neither default nor cancel: Enter and Esc must not close the window.
    cmdOk->setAutoDefault(false);
    cmdOk->setDefault(false);
    cmdOk->setAccessibleName(u"OK"_s);

    Image1 = new QLabel(this);
    const QRect rcImage = platform::TwipsRect(360, 120, 480, 480);
    Image1->setGeometry(rcImage);
    Image1->setPixmap(windowIcon().pixmap(rcImage.size()));
    Image1->setFocusPolicy(Qt::NoFocus);
    Image1->setAccessibleName(u"プログラムのアイコン"_s);

    setTabOrder(txtUrl, txtMail);
    setTabOrder(txtMail, cmdOk);
    txtUrl->setFocus();
}

void frmAbout::WireEvents() {
    // Labels and line edits have no double-click signal; the filter turns the event into
    // the handlers below.
    Label1->installEventFilter(this);
    txtUrl->installEventFilter(this);
    txtMail->installEventFilter(this);
    connect(cmdOk, &QPushButton::clicked, this, &frmAbout::cmdOk_Click);
}

bool frmAbout::eventFilter(QObject* objWatched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (objWatched == Label1) {
            Label1_DblClick();
        } else if (objWatched == txtUrl) {
            txtUrl_DblClick();
        } else if (objWatched == txtMail) {
            txtMail_DblClick();
        }
    }
    // The boxes still select the word under the pointer as usual.
    return QDialog::eventFilter(objWatched, event);
}

void frmAbout::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject on Esc; this window closes only by OK or the close box.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmAbout::setVisible(bool bolVisible) {
    QDialog::setVisible(bolVisible);
    if (bolVisible) {
        // QDialog hands the first box a Tab focus, which selects its text and scrolls to
        // its end; the window opens with the caret at the start and nothing selected.
        for (QLineEdit* txt : {static_cast<QLineEdit*>(txtUrl), static_cast<QLineEdit*>(txtMail)}) {
            txt->deselect();
            txt->setCursorPosition(0);
        }
        // The screen, and so the pixel ratio, is known now.
        CentreAddressInk(txtUrl);
        CentreAddressInk(txtMail);
    }
}

int frmAbout::ShowModal() {
    QRect rcWindow(QPoint(), size());
    if (QWidget* wndOwner = parentWidget() ? parentWidget()->window() : nullptr) {
        rcWindow.moveCenter(wndOwner->geometry().center());
    } else if (const QScreen* scr = QGuiApplication::primaryScreen()) {
        rcWindow.moveCenter(scr->availableGeometry().center());
    }
    setGeometry(rcWindow);
    return exec();
}

void frmAbout::Label1_DblClick() {
    OpenWebPage();
}

void frmAbout::txtUrl_DblClick() {
    OpenWebPage();
}

void frmAbout::txtMail_DblClick() {
    // A failed open is ignored; the window stays as it is.
    (void)m_opener.Open(QUrl(u"mailto:"_s + MailAddress()));
}

void frmAbout::cmdOk_Click() {
    accept();
}

void frmAbout::OpenWebPage() {
    // The fixed address, never the box's text; a failed open is ignored.
    (void)m_opener.Open(QUrl(WebAddress()));
}

} // namespace about
