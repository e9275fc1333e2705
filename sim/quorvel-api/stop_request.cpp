/*
 * Carries SIGTERM into the Qt event loop: the handler writes one byte to a socket pair, and a
 * notifier on the other end reads it and emits received(). The pair is global because a signal
 * handler is given no object, so one StopRequest at a time may exist.
 */
#include "stop_request.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalSockets[2] = {-1, -1};

void onTerminate(int) {
    const char byte = 1;
    ssize_t ignored = ::write(signalSockets[0], &byte, 1);
    (void)ignored;
}

} // namespace

StopRequest::StopRequest(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        throw std::runtime_error("socketpair");
    }
    notifier_ = std::make_unique<QSocketNotifier>(signalSockets[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        ssize_t ignored = ::read(signalSockets[1], &byte, 1);
        (void)ignored;
        emit received();
    });
    // Installed last, once the sockets the handler writes to exist.
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

StopRequest::~StopRequest() {
    ::signal(SIGTERM, SIG_DFL);
    notifier_.reset();
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
}
