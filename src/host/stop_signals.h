// The signals that ask a running program to stop (Ctrl+C, a logout, a kill): a host notices them
// where it lets time pass and turns the machine off, so that the program's results are kept.
#pragma once

namespace host {

// Catches SIGINT, SIGTERM and SIGHUP from now on.
void catch_stop_signals();

// SIGPIPE is ignored from now on, in the whole process: a write to a pipe or FIFO whose reader
// went away fails with EPIPE, and the one who wrote handles it (the run ends, its results kept),
// instead of the signal killing the program with nothing kept.
void ignore_broken_pipes();

// The signal caught since catch_stop_signals, or 0.
int stop_signal();

// The exit status of a run a signal ended, as shells report it: 128 + the signal's number.
int status_for_signal(int signal_number);

} // namespace host
