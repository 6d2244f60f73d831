// SPDX-License-Identifier: MIT
#include "GatedCommands.h"

#include "MainWindow.h"

// The watch's callbacks hold and release m_gate, which is declared before m_modalWatch and so
// outlives it.
GatedCommands::GatedCommands()
    : m_modalWatch([this] { m_gate.hold(); }, [this] { m_gate.release(); }) {}

void GatedCommands::attach(MainWindow& window) {
    m_gate.setTarget(&window);
    // The lambda captures this, so this object must outlive the window's presses.
    window.setPressCarrier([this](std::function<void()> press) { m_gate.carry(std::move(press)); });
}
