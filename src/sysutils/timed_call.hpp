#pragma once
// Runs a call on a worker thread and waits for it at most a given time. A call that does
// not finish in time is abandoned: it keeps running on its own thread, and its late result
// is dropped. For OS calls that can hang, such as questions to a dead network mount.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qor::sysutils {

// The call's result, or no value when it did not finish within `pLimit`, raised, or no
// thread could be started.
template <class T>
std::optional<T> RunWithTimeLimit(std::function<T()> pCall, std::chrono::milliseconds pLimit) {
  struct State {
    std::mutex lock;
    std::condition_variable done_signal;
    bool done = false;
    std::optional<T> result;
  };
  // The worker owns a reference, so an abandoned call writes into live memory.
  auto state = std::make_shared<State>();
  try {
    std::thread([state, call = std::move(pCall)]() {
      std::optional<T> value;
      try {
        value = call();
      } catch (...) {
      }
      std::lock_guard<std::mutex> guard(state->lock);
      state->result = std::move(value);
      state->done = true;
      state->done_signal.notify_all();
    }).detach();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::unique_lock<std::mutex> guard(state->lock);
  if (!state->done_signal.wait_for(guard, pLimit, [&] { return state->done; })) return std::nullopt;
  return std::move(state->result);
}

}  // namespace qor::sysutils
