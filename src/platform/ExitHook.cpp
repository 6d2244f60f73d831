// SPDX-License-Identifier: MIT
#include "ExitHook.h"

#include <cstdlib>
#include <thread>
#include <utility>

namespace platform {

namespace {

std::function<void()>* s_handler = nullptr;
const ExitHook* s_hook = nullptr; // the hook whose handler s_handler is
std::thread::id s_owner;

void runHandler() {
    if (!s_handler || std::this_thread::get_id() != s_owner)
        return;
    // Taken first: whatever the handler does, it runs once.
    const std::function<void()> handler = std::move(*s_handler);
    delete s_handler;
    s_handler = nullptr;
    s_hook = nullptr;
    handler();
}

} // namespace

ExitHook::ExitHook(std::function<void()> handler) {
    static const bool registered = std::atexit(&runHandler) == 0;
    if (!registered)
        return;
    delete s_handler;
    s_handler = new std::function<void()>(std::move(handler));
    s_hook = this;
    s_owner = std::this_thread::get_id();
}

ExitHook::~ExitHook() {
    // A hook that replaced this one keeps its handler.
    if (s_hook != this)
        return;
    delete s_handler;
    s_handler = nullptr;
    s_hook = nullptr;
}

} // namespace platform
