// SPDX-License-Identifier: MIT
#include "ProcessContinues.h"

#include <atomic>
#include <csignal>

namespace platform {

namespace {

// A SIGCONT handler bumps this counter and ordinary code reads it; relaxed order is enough because
// no other data is published through it.
std::atomic<quint64> s_continues{0};
static_assert(std::atomic<quint64>::is_always_lock_free, "read and written by a signal handler");

void onContinue(int) {
    s_continues.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void countProcessContinues() {
    // The static initializer runs once however often this is called, so a failed sigaction is not
    // retried.
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = onContinue;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        return ::sigaction(SIGCONT, &action, nullptr) == 0;
    }();
    Q_UNUSED(installed);
}

quint64 processContinues() {
    return s_continues.load(std::memory_order_relaxed);
}

} // namespace platform
