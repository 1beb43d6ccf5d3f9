#pragma once

#include <functional>

namespace tarvo {

// The number of threads work that can use every core should run on: the cores the process may use, at
// least 1.
int coreCount();

// Runs work(index, worker) for every index from 0 to count - 1 on up to `threads` threads, the calling one
// among them, and returns when all are done. Indices are handed out in order to whichever thread is free;
// `worker` (0 to threads - 1) tells which thread runs the call, for state a thread keeps of its own. What the
// calls produce must not depend on which thread runs them. The first exception a call throws is rethrown
// here, once every call under way has ended; indices not yet started are then skipped.
void parallelFor(int count, int threads, const std::function<void(int index, int worker)>& work);

}  // namespace tarvo
