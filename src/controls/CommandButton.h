// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>
#include <optional>
#include <utility>

namespace platform {

class Form;

// The toolkit's command button. Click is raised by a mouse click, by its access key, by
// Space while it has the focus, by Enter on the window while it is the default button, and
// by the press action of assistive technology as soon as the action has been answered.
class CommandButton : public QPushButton {
    Q_OBJECT
public:
    CommandButton(const QString& strCaption, Form* form);

    // Makes this the button that Enter presses in its window.
    void SetDefault();
    bool IsDefault() const;
    // Presses the button as the toolkit does: raises Click now. ulngStamp is the timestamp
    // of the input that presses it (0 for none).
    void Press(quint64 ulngStamp = 0);
    // While Click is raised by an input: that input's timestamp, for the first handler that
    // asks; 0 otherwise (no stamp, already taken, or Click raised by the program or an
    // accessibility action).
    quint64 TakeInputStamp() { return std::exchange(m_ulngInputStamp, 0); }
    // Presses the button for a command from outside the window (the session bus) that
    // arrived at lngTick: the first handler that asks gets that tick instead of a stamp.
    void PressAt(qint64 lngTick);
    std::optional<qint64> TakeInputTick() { return std::exchange(m_lngInputTick, std::nullopt); }
    // The press action of assistive technology: the window carries the press out later.
    void CarryPress();

signals:
    void Click();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Handles event with ulngStamp as the input stamp of any Click it raises.
    bool StampedEvent(QEvent* event, quint64 ulngStamp);

    Form* m_form;
    quint64 m_ulngInputStamp = 0;
    std::optional<qint64> m_lngInputTick;
};

} // namespace platform
