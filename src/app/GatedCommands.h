// SPDX-License-Identifier: MIT
#pragma once

#include "CommandGate.h"
#include "ModalWatch.h"

class MainWindow;

// The window's commands in one order: bus calls, launcher actions and the buttons'
// accessible presses all go through one gate, which holds while a dialog, a message box or
// a menu is open. Made before the window, so that commands arriving meanwhile wait.
class GatedCommands {
public:
    GatedCommands();
    GatedCommands(const GatedCommands&) = delete;
    GatedCommands& operator=(const GatedCommands&) = delete;

    remote::CommandGate& gate() { return m_gate; }
    // From here on the commands reach the window.
    void attach(MainWindow& window);

private:
    remote::CommandGate m_gate;
    platform::ModalWatch m_modalWatch;
};
