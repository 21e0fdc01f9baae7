/*
 * Moves rows from the caller's thread to a worker thread that feeds the inner target. The caller
 * fills fFilling up to kRowsPerBatch rows. Hand moves that batch onto fQueue under fMutex, waiting
 * while kBatchesAhead batches are already queued. Run pops each batch, stores it outside the lock
 * and returns the emptied vector to fSpare for reuse. A failure of the inner target is kept in
 * fError and empties the queue; Hand and Drain rethrow it on the caller's thread.
 */
#include "listing/async_row_target.hpp"

namespace qor::listing {

TAsyncRowTarget::TAsyncRowTarget(std::shared_ptr<IRowTarget> pInner)
    : fInner(std::move(pInner)), fWorker([this] { Run(); }) {}

TAsyncRowTarget::~TAsyncRowTarget() {
  {
    std::unique_lock lock(fMutex);
    // A partly filled batch is queued only when no error is stored; Run returns only once the
    // queue is empty, so the join below waits for these rows to be stored.
    if (fFilled > 0 && !fError) fQueue.push_back({std::move(fFilling), fFilled, false});
    fStopping = true;
  }
  fChanged.notify_all();
  fWorker.join();
}

void TAsyncRowTarget::Run() {
  std::unique_lock lock(fMutex);
  while (true) {
    fChanged.wait(lock, [this] { return fStopping || !fQueue.empty(); });
    if (fQueue.empty()) return;  // stopping, and everything stored
    auto [batch, count, finish] = std::move(fQueue.front());
    fQueue.pop_front();
    fWorking = true;
    // The lock is released while the inner target stores, so the caller can keep filling and
    // queuing batches in the meantime.
    lock.unlock();
    std::exception_ptr error;
    try {
      for (std::size_t i = 0; i < count; ++i) fInner->AddRow(batch[i].first, batch[i].second);
      if (finish) fInner->Finish();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    fWorking = false;
    fSpare.push_back(std::move(batch));
    if (error) {
      fError = error;
      // Batches queued behind a failed one are dropped, so no row after the failure reaches the
      // inner target.
      fQueue.clear();
    }
    fChanged.notify_all();
  }
}

void TAsyncRowTarget::RaiseStoredError() {
  // Stays set: nothing is queued after a failure, and Finish raises it again.
  if (fError) std::rethrow_exception(fError);
}

void TAsyncRowTarget::AddRow(const std::string& pKey, const std::string& pRow) {
  // Rows are assigned into existing pairs so that their strings reuse capacity; a pair is added
  // only when this batch has never held this many rows.
  if (fFilled == fFilling.size()) fFilling.emplace_back();
  auto& [key, row] = fFilling[fFilled++];
  key.assign(pKey);
  row.assign(pRow);
  if (fFilled == kRowsPerBatch) Hand();
}

void TAsyncRowTarget::Hand(bool pFinish) {
  std::unique_lock lock(fMutex);
  fChanged.wait(lock, [this] { return fError || fQueue.size() < kBatchesAhead; });
  if (fError) {
    // Resetting the count drops the rejected rows, so a later Drain or the destructor does not
    // queue them again.
    fFilled = 0;
    RaiseStoredError();
  }
  fQueue.push_back({std::move(fFilling), fFilled, pFinish});
  fFilled = 0;
  fFilling.clear();
  if (!fSpare.empty()) {
    fFilling = std::move(fSpare.back());
    fSpare.pop_back();
  }
  lock.unlock();
  fChanged.notify_all();
}

void TAsyncRowTarget::Drain() {
  if (fFilled > 0) Hand();
  std::unique_lock lock(fMutex);
  // fWorking covers the batch the worker has popped but not yet stored; an empty queue alone would
  // end the wait too early.
  fChanged.wait(lock, [this] { return fError || (fQueue.empty() && !fWorking); });
  RaiseStoredError();
}

void TAsyncRowTarget::Finish() { Hand(true); }

void TAsyncRowTarget::Close() {
  Drain();
  // The worker is idle until the next row: the inner target is ours meanwhile.
  fInner->Close();
}

}  // namespace qor::listing
