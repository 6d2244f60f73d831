// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>
#include <optional>
#include <utility>

namespace platform {

class Form;

// The toolkit's command button. triggered is emitted on a mouse click, its access key,
// Space while it has the focus, Enter on the window while it is the default button, and
// the press action of assistive technology as soon as the action has been answered.
class CommandButton : public QPushButton {
    Q_OBJECT
public:
    CommandButton(const QString& caption, Form* form);

    // Makes this the button that Enter presses in its window.
    void makeDefault();
    bool isFormDefault() const;
    // Presses the button as the toolkit does: emits triggered now. rawStamp is the timestamp
    // of the input that presses it (0 for none).
    void press(quint64 rawStamp = 0);
    // While triggered is emitted for an input: that input's timestamp, for the first handler that
    // asks; 0 otherwise (no stamp, already taken, or triggered by the program or an
    // accessibility action).
    quint64 takeInputStamp() { return std::exchange(m_inputStamp, 0); }
    // Presses the button for a command from outside the window (the session bus) that
    // arrived at tick: the first handler that asks gets that tick instead of a stamp.
    void pressAt(qint64 tick);
    std::optional<qint64> takeInputTick() { return std::exchange(m_inputTick, std::nullopt); }
    // The press action of assistive technology: the window carries the press out later.
    void carryPress();

signals:
    void triggered();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Handles event with rawStamp as the input stamp of any triggered it emits.
    bool stampedEvent(QEvent* event, quint64 rawStamp);

    Form* m_form;
    quint64 m_inputStamp = 0;
    std::optional<qint64> m_inputTick;
};

} // namespace platform
