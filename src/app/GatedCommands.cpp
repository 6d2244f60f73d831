// SPDX-License-Identifier: MIT
#include "GatedCommands.h"

#include "MainWindow.h"

GatedCommands::GatedCommands()
    : m_modalWatch([this] { m_gate.Hold(); }, [this] { m_gate.Release(); }) {}

void GatedCommands::attach(frmMain& window) {
    m_gate.SetTarget(&window);
    window.SetPressCarrier(
        [this](std::function<void()> fnPress) { m_gate.Carry(std::move(fnPress)); });
}
