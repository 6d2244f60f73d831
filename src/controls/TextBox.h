// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>

namespace platform {

// The toolkit's single-line text box. focusEntered and focusLeft follow the focus between the
// controls of the window; switching to another window or a pop-up menu emits neither.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent);

signals:
    void focusEntered();
    void focusLeft();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace platform
