#pragma once
// Hands the rows to another target on a worker thread, so that storing them overlaps the
// walk. Rows reach the inner target in the order given and are queued in small batches, at
// most a few of them ahead; the end of a root is queued as well, so that the walk of the next
// root never waits for the worker. An error of the inner target is raised by the next AddRow,
// Finish or Close; no row after it is stored.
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
  // Queues the end of the root: the worker finishes the inner target after the rows before.
  // Raises an error the worker has met so far.
  void Finish() override;
  // Waits until every row is stored and finished, then closes the inner target.
  void Close() override;

 private:
  using TBatch = std::vector<std::pair<std::string, std::string>>;
  struct TQueued {
    TBatch fBatch;
    std::size_t fCount;  // rows of fBatch in use
    bool fFinish;        // the inner target's Finish follows the rows
  };

  void Run();
  // Queues the filling batch, waiting while the queue is full.
  void Hand(bool pFinish = false);
  // Waits until the worker has stored everything queued.
  void Drain();
  void RaiseStoredError();

  std::shared_ptr<IRowTarget> fInner;
  TBatch fFilling;
  std::size_t fFilled = 0;  // rows of fFilling in use; the others keep their capacity
  std::mutex fMutex;
  std::condition_variable fChanged;
  std::deque<TQueued> fQueue;
  std::vector<TBatch> fSpare;  // stored batches, reused so that the strings keep their buffers
  bool fWorking = false;
  bool fStopping = false;
  std::exception_ptr fError;
  std::thread fWorker;  // last: starts after everything it uses
};

}  // namespace qor::listing
