// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWidget>

namespace platform {

class CommandButton;

// A top-level window of the toolkit: it owns the one default button that Enter presses,
// wherever the focus is inside the window.
class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    CommandButton* DefaultButton() const { return m_cmdDefault; }
    void SetDefaultButton(CommandButton* cmd);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<CommandButton> m_cmdDefault;
};

} // namespace platform
