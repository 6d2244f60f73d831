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

const QString face = u"ＭＳ Ｐゴシック"_s;

// A borderless, editable address box on the button face, in blue.
void styleAddressBox(platform::TextBox* field, const QString& text) {
    field->setFrame(false);
    QPalette palBox = field->palette();
    const QColor clrFace = palBox.color(QPalette::Button);
    palBox.setColor(QPalette::Base, clrFace);
    palBox.setColor(QPalette::Window, clrFace);
    palBox.setColor(QPalette::Text, QColor(0, 0, 255));
    field->setPalette(palBox);
    field->setAutoFillBackground(true);
    field->setText(text);
    // Show the start of the address, not its end.
    field->setCursorPosition(0);
}

// A box barely as high as its font centres the font's line, whose ascent holds room above
// the letters, so the descenders of "p" and "j" fall below the box: the line is moved (by a
// top margin, which keeps the bottom) so that the text's own ink, measured at the box's
// pixel ratio, lies inside the box.
void centreAddressInk(platform::TextBox* field) {
    const QFontMetrics fm(field->font());
    const qreal dpr = field->devicePixelRatioF();
    // The ink's first and last pixel rows against the baseline, in device pixels.
    const int room = 4 * fm.height();
    QImage image(QSize(fm.horizontalAdvance(field->text()) + 4, room) * dpr,
                 QImage::Format_Grayscale8);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(field->font());
        painter.setPen(Qt::black);
        painter.drawText(QPointF(2, room / 2), field->text());
    }
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        if (std::any_of(row, row + image.width(), [](uchar c) { return c < 250; })) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (bottom < 0)
        return;
    const int baselineRow = int(room / 2 * dpr);
    const qreal above = baselineRow - top; // rows above the baseline row
    const qreal below = bottom - baselineRow;
    const int height = field->height();
    // The line edit puts a vertically centred line at this top (whole logical pixels) and
    // its baseline the font's exact ascent below; the tops at which the ink fits, the one
    // nearest the ink's centre.
    const int lineTop = (height - fm.height() + 1) / 2;
    const qreal ascent = QFontMetricsF(field->font()).ascent();
    const qreal device = height * dpr;
    int best = lineTop;
    qreal bestMiss = -device;
    for (int v = -fm.height(); v <= height; ++v) {
        const qreal baseline = std::round((v + ascent) * dpr);
        const qreal miss = std::min(baseline - above, device - 1 - baseline - below);
        if (miss > bestMiss) {
            bestMiss = miss;
            best = v;
        }
    }
    const int shift = best - lineTop;
    field->setTextMargins(0, std::min(shift, 0), 0, 0);
}

} // namespace

AboutDialog::AboutDialog(QWidget* owner, platform::UrlOpener& opener)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      m_opener(opener) {
    setWindowTitle(u"About"_s);
    setWindowIcon(programIcon());
    setFont(platform::designFont(face, 9));
    setFixedSize(platform::twips(5520), platform::twips(1515));
    buildControls();
    wireEvents();
}

void AboutDialog::buildControls() {
    // Created in tab order, which is also Qt's default focus chain.
    titleLabel = new QLabel(u"ZORAKI-J Version"_s + platform::programVersion(), this);
    titleLabel->setGeometry(platform::twipsRect(1200, 120, 2880, 240));
    titleLabel->setFont(platform::designFont(face, 12, true));
    titleLabel->setAccessibleName(titleLabel->text());

    webAddressBox = new platform::TextBox(this);
    webAddressBox->setGeometry(platform::twipsRect(1560, 960, 1695, 270));
    styleAddressBox(webAddressBox, webAddress());
    centreAddressInk(webAddressBox);
    webAddressBox->setCursor(Qt::PointingHandCursor);
    webAddressBox->setAccessibleName(u"ホームページ"_s);
    webAddressBox->setAccessibleDescription(u"ダブルクリックでホームページを開きます"_s);

    makerLabel = new QLabel(this);
    // Plain text: the maker line is a build setting and must not turn into markup.
    makerLabel->setTextFormat(Qt::PlainText);
    makerLabel->setText(makerLine());
    makerLabel->setGeometry(platform::twipsRect(1680, 480, 1275, 195));
    makerLabel->setFont(platform::designFont(face, 9.75));
    makerLabel->setAccessibleName(makerLabel->text());

    mailAddressBox = new platform::TextBox(this);
    mailAddressBox->setGeometry(platform::twipsRect(1440, 1200, 1815, 180));
    styleAddressBox(mailAddressBox, mailAddress());
    centreAddressInk(mailAddressBox);
    mailAddressBox->setAccessibleName(u"メールアドレス"_s);
    mailAddressBox->setAccessibleDescription(u"ダブルクリックでメールを作成します"_s);

    okButton = new QPushButton(u"OK"_s, this);
    okButton->setGeometry(platform::twipsRect(4200, 120, 1215, 375));
    // Neither default nor cancel: Enter and Esc must not close the window.
    okButton->setAutoDefault(false);
    okButton->setDefault(false);
    okButton->setAccessibleName(u"OK"_s);

    iconLabel = new QLabel(this);
    const QRect rcImage = platform::twipsRect(360, 120, 480, 480);
    iconLabel->setGeometry(rcImage);
    iconLabel->setPixmap(windowIcon().pixmap(rcImage.size()));
    iconLabel->setFocusPolicy(Qt::NoFocus);
    iconLabel->setAccessibleName(u"プログラムのアイコン"_s);

    setTabOrder(webAddressBox, mailAddressBox);
    setTabOrder(mailAddressBox, okButton);
    webAddressBox->setFocus();
}

void AboutDialog::wireEvents() {
    // Labels and line edits have no double-click signal; the filter turns the event into
    // the handlers below.
    titleLabel->installEventFilter(this);
    webAddressBox->installEventFilter(this);
    mailAddressBox->installEventFilter(this);
    connect(okButton, &QPushButton::clicked, this, &AboutDialog::onOkClicked);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == titleLabel) {
            onTitleDoubleClicked();
        } else if (watched == webAddressBox) {
            onWebAddressDoubleClicked();
        } else if (watched == mailAddressBox) {
            onMailAddressDoubleClicked();
        }
    }
    // The boxes still select the word under the pointer as usual.
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject on Esc; this window closes only by OK or the close box.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AboutDialog::setVisible(bool visible) {
    QDialog::setVisible(visible);
    if (visible) {
        // QDialog hands the first box a Tab focus, which selects its text and scrolls to
        // its end; the window opens with the caret at the start and nothing selected.
        for (QLineEdit* field :
             {static_cast<QLineEdit*>(webAddressBox), static_cast<QLineEdit*>(mailAddressBox)}) {
            field->deselect();
            field->setCursorPosition(0);
        }
        // The screen, and so the pixel ratio, is known now.
        centreAddressInk(webAddressBox);
        centreAddressInk(mailAddressBox);
    }
}

int AboutDialog::showModal() {
    QRect rcWindow(QPoint(), size());
    if (QWidget* ownerWindow = parentWidget() ? parentWidget()->window() : nullptr) {
        rcWindow.moveCenter(ownerWindow->geometry().center());
    } else if (const QScreen* scr = QGuiApplication::primaryScreen()) {
        rcWindow.moveCenter(scr->availableGeometry().center());
    }
    setGeometry(rcWindow);
    return exec();
}

void AboutDialog::onTitleDoubleClicked() {
    openWebPage();
}

void AboutDialog::onWebAddressDoubleClicked() {
    openWebPage();
}

void AboutDialog::onMailAddressDoubleClicked() {
    // A failed open is ignored; the window stays as it is.
    (void)m_opener.open(QUrl(u"mailto:"_s + mailAddress()));
}

void AboutDialog::onOkClicked() {
    accept();
}

void AboutDialog::openWebPage() {
    // The fixed address, never the box's text; a failed open is ignored.
    (void)m_opener.open(QUrl(webAddress()));
}

} // namespace about
