// SPDX-License-Identifier: MIT
#include "EndSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Carries a signal from its handler into the Qt event loop over a socket pair: onSignal writes one
// byte, the notifier wakes readable, and readable emits ended. The descriptors are global because
// a signal handler receives no object pointer. If the pair cannot be created, no handler is
// installed.
int s_fds[2] = {-1, -1};
constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signal) {
    const int savedErrno = errno;
    const unsigned char signalChar = static_cast<unsigned char>(signal);
    // Async-signal-safe; a full pipe already holds an end to handle.
    [[maybe_unused]] const ssize_t written = ::write(s_fds[1], &signalChar, 1);
    errno = savedErrno;
}

} // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
    // Non-blocking, so that a full buffer cannot hang the handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_fds) != 0)
        return;
    m_notifier = new QSocketNotifier(s_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readable);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : SIGNALS)
        ::sigaction(signal, &action, nullptr);
}

EndSignals::~EndSignals() {
    if (!m_notifier)
        return;
    // Handlers go before the descriptors close, or a late signal would write to a closed one.
    for (const int signal : SIGNALS)
        std::signal(signal, SIG_DFL);
    delete m_notifier;
    ::close(s_fds[0]);
    ::close(s_fds[1]);
    s_fds[0] = s_fds[1] = -1;
}

void EndSignals::readable() {
    unsigned char signalChar = 0;
    // Bytes left unread activate the notifier again.
    if (::read(s_fds[0], &signalChar, 1) == 1)
        emit ended(signalChar);
}

} // namespace platform
