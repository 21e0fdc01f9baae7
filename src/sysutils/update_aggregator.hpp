#pragma once
// Merges frequent requests for a background refresh into few runs: the first request starts
// a run on a worker thread at once; requests during the run or within the update interval
// after it are counted, and when more than the starting request came in, one further run
// follows once the interval has passed.
#include <chrono>
#include <functional>
#include <memory>

namespace qor::sysutils {

class TUpdateAggregator {
 public:
  TUpdateAggregator(std::function<void()> pProcedureToExecute,
                    std::chrono::milliseconds pUpdateInterval);
  ~TUpdateAggregator();
  TUpdateAggregator(const TUpdateAggregator&) = delete;
  TUpdateAggregator& operator=(const TUpdateAggregator&) = delete;

  void Request();
  // Cancels: a run that has not started does not execute. A run in progress finishes on
  // its own thread. Later requests are ignored.
  void Dispose();
  // No run executing or pending, and no interval running.
  bool IsIdle() const;

 private:
  struct TState;
  static void worker(std::shared_ptr<TState> pState);
  std::shared_ptr<TState> fState;
};

}  // namespace qor::sysutils
