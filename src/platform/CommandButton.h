// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>

namespace platform {

class Form;

// The toolkit's command button. Click is raised by a mouse click, by its access key, by
// Space while it has the focus, and by Enter on the window while it is the default button.
class CommandButton : public QPushButton {
    Q_OBJECT
public:
    CommandButton(const QString& strCaption, Form* form);

    // Makes this the button that Enter presses in its window.
    void SetDefault();
    bool IsDefault() const;
    // Presses the button as the toolkit does: raises Click now.
    void Press();

signals:
    void Click();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Form* m_form;
};

} // namespace platform
