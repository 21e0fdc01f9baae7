#pragma once
// The main thread's queue of posted calls. Other threads never touch the standard streams;
// they post a call here, and the main thread runs it when it drains the queue.
#include <functional>

namespace qor::sysutils {

// Marks the calling thread as the main thread (done once at start; the first caller of
// any function here becomes the main thread if none was marked).
void MarkMainThread();
bool IsMainThread();

// Queues a call for the main thread. Safe from any thread.
void PostToMainThread(std::function<void()> pCall);

// Runs every queued call on the calling (main) thread, then the drain hooks. Returns the
// number of calls run. Calls posted while draining run in the same drain.
int DrainMainThreadQueue();

// A hook run at the end of every drain (the console flushes its buffer there).
void AddDrainHook(std::function<void()> pHook);

}  // namespace qor::sysutils
