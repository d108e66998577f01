/*
 * Keeps SIGINT and SIGTERM blocked from construction on, so they stay pending until Wait collects
 * one.
 */
#include "common/StopSignals.h"

#include <pthread.h>

CStopSignals::CStopSignals() {
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
}

int CStopSignals::Wait() {
    int received = 0;
    sigwait(&m_signals, &received);
    return received;
}
