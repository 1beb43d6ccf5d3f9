/*
 * Counts the usable cores and spreads indices over threads that draw from one shared atomic
 * counter.
 */
#include "platform/core/ParallelWork.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo {

int coreCount() {
    cpu_set_t cores;
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

void parallelFor(int count, int threads, const std::function<void(int index, int worker)>& work) {
    // Never more threads than indices: count 3 with threads 8 gives 3, and count 0 gives 1, which
    // finds no work.
    threads = std::clamp(threads, 1, std::max(count, 1));
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr firstError;
    std::mutex errorLock;
    const auto run = [&](int worker) {
        // The failure flag is tested before fetch_add, so a thread that sees it set takes no
        // further index.
        for (int index; !failed.load() && (index = next.fetch_add(1)) < count;) {
            try {
                work(index, worker);
            } catch (...) {
                const std::lock_guard lock(errorLock);
                if (!firstError) firstError = std::current_exception();
                failed.store(true);
            }
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(threads - 1));
    for (int worker = 1; worker < threads; ++worker) helpers.emplace_back(run, worker);
    run(0);
    // Helpers use this function's locals by reference, so all must end before it returns or
    // rethrows.
    for (std::thread& helper : helpers) helper.join();
    if (firstError) std::rethrow_exception(firstError);
}

}  // namespace tarvo
