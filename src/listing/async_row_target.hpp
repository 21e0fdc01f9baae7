#pragma once
// Hands the rows to another target on a worker thread, so that storing them overlaps the
// walk. Rows reach the inner target in the order given and are queued in small batches, at
// most a few of them ahead. An error of the inner target is raised by the next AddRow or by
// Finish; no row after it is stored.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "listing/row_target.hpp"

namespace qor::listing {

class TAsyncRowTarget : public IRowTarget {
 public:
  static constexpr std::size_t kRowsPerBatch = 256;
  static constexpr std::size_t kBatchesAhead = 8;

  explicit TAsyncRowTarget(std::shared_ptr<IRowTarget> pInner);
  // Stores what is queued (errors there are the inner target's to report), then releases
  // the inner target.
  ~TAsyncRowTarget() override;
  TAsyncRowTarget(const TAsyncRowTarget&) = delete;
  TAsyncRowTarget& operator=(const TAsyncRowTarget&) = delete;

  void AddRow(const std::string& pKey, const std::string& pRow) override;
  // Waits until every row is stored, then finishes the inner target.
  void Finish() override;
  // Waits until every row is stored, then closes the inner target.
  void Close() override;

 private:
  using TBatch = std::vector<std::pair<std::string, std::string>>;

  void Run();
  // Queues the filling batch, waiting while the queue is full.
  void Hand();
  // Waits until the worker has stored everything queued.
  void Drain();
  void RaiseStoredError();

  std::shared_ptr<IRowTarget> fInner;
  TBatch fFilling;
  std::size_t fFilled = 0;  // rows of fFilling in use; the others keep their capacity
  std::mutex fMutex;
  std::condition_variable fChanged;
  std::deque<std::pair<TBatch, std::size_t>> fQueue;
  std::vector<TBatch> fSpare;  // stored batches, reused so that the strings keep their buffers
  bool fWorking = false;
  bool fStopping = false;
  std::exception_ptr fError;
  std::thread fWorker;  // last: starts after everything it uses
};

}  // namespace qor::listing
