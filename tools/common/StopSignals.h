// Ctrl-C and SIGTERM for a program that waits in its main thread until it is told to stop.
#pragma once

#include <signal.h>

class CStopSignals {
public:
    // Blocks both signals in the calling thread and in every thread started after, so none of
    // them has a system call cut short; call it before the first thread starts.
    CStopSignals();

    // Waits for one of them and returns its number.
    int Wait();

private:
    sigset_t m_signals;
};
