#pragma once

#include <chrono>
#include <thread>

#include "platform/core/Thread.h"

namespace tarvo::testing_support {

// Generous on purpose: these bounds only catch a hang, they never measure speed.
constexpr auto LivenessLimit = std::chrono::seconds(5);

// Polls until `condition` holds; false when the limit passed first.
template <typename Condition>
bool waitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + LivenessLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What a headless main thread does while it waits: run the calls that workers hand over.
template <typename Condition>
bool pumpUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + LivenessLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        checkSynchronize(10);
    }
    return true;
}

}  // namespace tarvo::testing_support
