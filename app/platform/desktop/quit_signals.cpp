#include "quit_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace keyglide {

namespace {

int pipeFds[2] = {-1, -1};
const int handled[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previous[3];

// Async-signal-safe: only a write to the self-pipe.
void onSignal(int signal) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
    if (pipeFds[0] >= 0) return; // another instance holds the signals
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) sigaction(handled[i], &action, &previous[i]);
    m_installed = true;
}

QuitOnSignals::~QuitOnSignals() {
    if (!m_installed) return;
    for (int i = 0; i < 3; ++i) sigaction(handled[i], &previous[i], nullptr);
    delete m_notifier;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void QuitOnSignals::readSignal() {
    unsigned char byte = 0;
    bool any = false;
    while (::read(pipeFds[0], &byte, 1) == 1) {
        any = true;
        emit received(byte);
    }
    // exit(), not quit(): quit() asks the windows first, and a window that only hides refuses.
    if (any) QCoreApplication::exit(0);
}

} // namespace keyglide
