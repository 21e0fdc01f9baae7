/*
 * Keeps all scheduling state in one shared TState held by the object and by each detached worker,
 * so a worker that outlives the aggregator still writes live memory. Request counts calls under
 * the lock and starts a worker only when none is active. The worker runs the procedure unlocked,
 * then waits out the interval or until Dispose wakes it.
 */
#include "sysutils/update_aggregator.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace qor::sysutils {

struct TUpdateAggregator::TState {
  std::function<void()> procedure;
  std::chrono::milliseconds interval;
  mutable std::mutex lock;
  std::condition_variable wake;
  // Requests since the current run began, the starting one included; above 1 after the interval
  // means one more run is due.
  int requests = 0;
  bool active = false;  // a worker runs, or waits out the interval
  bool cancelled = false;
};

TUpdateAggregator::TUpdateAggregator(std::function<void()> pProcedureToExecute,
                                     std::chrono::milliseconds pUpdateInterval)
    : fState(std::make_shared<TState>()) {
  fState->procedure = std::move(pProcedureToExecute);
  fState->interval = pUpdateInterval;
}

TUpdateAggregator::~TUpdateAggregator() { Dispose(); }

void TUpdateAggregator::Request() {
  std::lock_guard<std::mutex> guard(fState->lock);
  if (fState->cancelled) return;
  ++fState->requests;
  if (fState->active) return;
  fState->active = true;
  try {
    std::thread(&TUpdateAggregator::worker, fState).detach();
  } catch (const std::exception&) {
    // No worker exists, so the state returns to idle and the counted request is dropped instead of
    // staying pending.
    fState->active = false;
    fState->requests = 0;
  }
}

void TUpdateAggregator::Dispose() {
  std::lock_guard<std::mutex> guard(fState->lock);
  fState->cancelled = true;
  fState->wake.notify_all();
}

bool TUpdateAggregator::IsIdle() const {
  std::lock_guard<std::mutex> guard(fState->lock);
  return !fState->active;
}

// Runs, then waits out the interval; runs again while more than one request was merged.
void TUpdateAggregator::worker(std::shared_ptr<TState> pState) {
  std::unique_lock<std::mutex> guard(pState->lock);
  for (;;) {
    if (pState->cancelled) break;
    guard.unlock();
    try {
      pState->procedure();
    } catch (...) {
    }
    guard.lock();
    pState->wake.wait_for(guard, pState->interval, [&] { return pState->cancelled; });
    // Example: three requests during a run leave requests at 3, so it drops to 1 and the procedure
    // runs again; with no request during that second interval it stays 1 and the worker ends.
    if (pState->cancelled || pState->requests <= 1) break;
    pState->requests = 1;  // the further run stands for the merged requests
  }
  pState->requests = 0;
  pState->active = false;
}

}  // namespace qor::sysutils
