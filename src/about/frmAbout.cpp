// SPDX-License-Identifier: MIT
#include "frmAbout.h"

#include "AboutInfo.h"
#include "ProgramIcon.h"
#include "ProgramVersion.h"
#include "Services.h"
#include "TextBox.h"
#include "Units.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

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
