#include "sysutils/main_thread.hpp"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qor::sysutils {
namespace {

struct Queue {
  std::mutex lock;
  std::deque<std::function<void()>> calls;
  std::vector<std::function<void()>> hooks;
};

Queue& queue() {
  static Queue q;
  return q;
}

std::atomic<std::thread::id> g_main_thread{};

}  // namespace

void MarkMainThread() { g_main_thread.store(std::this_thread::get_id()); }

bool IsMainThread() {
  std::thread::id none{};
  std::thread::id self = std::this_thread::get_id();
  if (g_main_thread.compare_exchange_strong(none, self)) return true;
  return g_main_thread.load() == self;
}

void PostToMainThread(std::function<void()> pCall) {
  auto& q = queue();
  std::lock_guard<std::mutex> guard(q.lock);
  q.calls.push_back(std::move(pCall));
}

int DrainMainThreadQueue() {
  auto& q = queue();
  int count = 0;
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.calls.empty()) break;
      call = std::move(q.calls.front());
      q.calls.pop_front();
    }
    call();
    ++count;
  }
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    hooks = q.hooks;
  }
  for (auto& hook : hooks) hook();
  return count;
}

void AddDrainHook(std::function<void()> pHook) {
  auto& q = queue();
  std::lock_guard<std::mutex> guard(q.lock);
  q.hooks.push_back(std::move(pHook));
}

}  // namespace qor::sysutils
