// SPDX-License-Identifier: MIT
#include "ExitHook.h"

#include <cstdlib>
#include <thread>
#include <utility>

namespace platform {

namespace {

std::function<void()>* s_pHandler = nullptr;
const ExitHook* s_pHook = nullptr; // the hook whose handler s_pHandler is
std::thread::id s_owner;

void RunHandler() {
    if (!s_pHandler || std::this_thread::get_id() != s_owner)
        return;
    // Taken first: whatever the handler does, it runs once.
    const std::function<void()> handler = std::move(*s_pHandler);
    delete s_pHandler;
    s_pHandler = nullptr;
    s_pHook = nullptr;
    handler();
}

} // namespace

ExitHook::ExitHook(std::function<void()> handler) {
    static const bool bolRegistered = std::atexit(&RunHandler) == 0;
    if (!bolRegistered)
        return;
    delete s_pHandler;
    s_pHandler = new std::function<void()>(std::move(handler));
    s_pHook = this;
    s_owner = std::this_thread::get_id();
}

ExitHook::~ExitHook() {
    // A hook that replaced this one keeps its handler.
    if (s_pHook != this)
        return;
    delete s_pHandler;
    s_pHandler = nullptr;
    s_pHook = nullptr;
}

} // namespace platform
