// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace platform {
class TextBox;
class UrlOpener;
} // namespace platform

namespace about {

// The modal about window: product line, year and maker, and the maker's web page and mail
// address, which a double-click opens with the desktop's URL handler. It holds no state;
// every opening builds a new one. Only the fixed addresses are ever opened, whatever the
// user typed into the boxes.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    frmAbout(QWidget* owner, platform::UrlOpener& opener);

    // Centres the window on its owner and returns when it has been closed.
    int ShowModal();

    // Controls, in tab order; Image1 takes no focus.
    QLabel* Label1;
    platform::TextBox* txtUrl;
    QLabel* Label2;
    platform::TextBox* txtMail;
    QPushButton* cmdOk;
    QLabel* Image1;

    void setVisible(bool bolVisible) override;

protected:
    bool eventFilter(QObject* objWatched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void WireEvents();

    void Label1_DblClick();
    void txtUrl_DblClick();
    void txtMail_DblClick();
    void cmdOk_Click();

    void OpenWebPage();

    platform::UrlOpener& m_opener;
};

} // namespace about
