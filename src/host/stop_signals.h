// The signals that ask a running program to stop (Ctrl+C, a logout, a kill): a host notices them
// where it lets time pass and turns the machine off, so that the program's results are kept.
#pragma once

namespace host {

// Catches SIGINT, SIGTERM and SIGHUP from now on.
void catch_stop_signals();

// The signal caught since catch_stop_signals, or 0.
int stop_signal();

// The exit status of a run a signal ended, as shells report it: 128 + the signal's number.
int status_for_signal(int signal_number);

} // namespace host
