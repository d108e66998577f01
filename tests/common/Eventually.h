// Polling for a condition with a generous deadline.
#pragma once

#include <chrono>
#include <thread>

// Checks at once, then sleeps 2 ms between tries, so the predicate runs at least once even when
// seconds is 0.
template <class Predicate>
bool Eventually(Predicate predicate, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
