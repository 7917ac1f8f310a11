/*
 * The handler only stores the signal's number in one flag, and the host asks for it later through
 * stop_signal.
 */
#include "host/stop_signals.h"

#include <csignal>
#include <initializer_list>

#include <signal.h>

namespace host {

namespace {

// A later signal overwrites an earlier one.
volatile std::sig_atomic_t caught = 0;

extern "C" void note_signal(int signal_number) { caught = signal_number; }

} // namespace

void catch_stop_signals() {
    // Cleared before the handlers go in, or a signal arriving in between would be lost.
    caught = 0;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = note_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: a host asleep in a wait wakes up to the signal
        sigaction(s, &action, nullptr);
    }
}

void ignore_broken_pipes() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

int stop_signal() { return caught; }

// SIGINT (2) gives 130.
int status_for_signal(int signal_number) { return 128 + signal_number; }

} // namespace host
