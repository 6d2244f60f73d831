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

int s_fds[2] = {-1, -1};
constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int intSignal) {
    const int intErrno = errno;
    const unsigned char chSignal = static_cast<unsigned char>(intSignal);
    // Async-signal-safe; a full pipe already holds an end to handle.
    [[maybe_unused]] const ssize_t lngWritten = ::write(s_fds[1], &chSignal, 1);
    errno = intErrno;
}

} // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_fds) != 0)
        return;
    m_notifier = new QSocketNotifier(s_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::Readable);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int intSignal : SIGNALS)
        ::sigaction(intSignal, &action, nullptr);
}

EndSignals::~EndSignals() {
    if (!m_notifier)
        return;
    for (const int intSignal : SIGNALS)
        std::signal(intSignal, SIG_DFL);
    delete m_notifier;
    ::close(s_fds[0]);
    ::close(s_fds[1]);
    s_fds[0] = s_fds[1] = -1;
}

void EndSignals::Readable() {
    unsigned char chSignal = 0;
    if (::read(s_fds[0], &chSignal, 1) == 1)
        emit Ended(chSignal);
}

} // namespace platform
