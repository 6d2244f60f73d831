// SPDX-License-Identifier: MIT
#include "ProcessContinues.h"

#include <atomic>
#include <csignal>

namespace platform {

namespace {

std::atomic<quint64> s_continues{0};
static_assert(std::atomic<quint64>::is_always_lock_free, "read and written by a signal handler");

void OnContinue(int) {
    s_continues.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void CountProcessContinues() {
    static const bool bolInstalled = [] {
        struct sigaction action {};
        action.sa_handler = OnContinue;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        return ::sigaction(SIGCONT, &action, nullptr) == 0;
    }();
    Q_UNUSED(bolInstalled);
}

quint64 ProcessContinues() {
    return s_continues.load(std::memory_order_relaxed);
}

} // namespace platform
