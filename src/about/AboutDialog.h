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
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(QWidget* owner, platform::UrlOpener& opener);

    // Centres the window on its owner and returns when it has been closed.
    int showModal();

    // Controls, in tab order; Image1 takes no focus.
    QLabel* titleLabel;
    platform::TextBox* webAddressBox;
    QLabel* makerLabel;
    platform::TextBox* mailAddressBox;
    QPushButton* okButton;
    QLabel* iconLabel;

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void wireEvents();

    void onTitleDoubleClicked();
    void onWebAddressDoubleClicked();
    void onMailAddressDoubleClicked();
    void onOkClicked();

    void openWebPage();

    platform::UrlOpener& m_opener;
};

} // namespace about
