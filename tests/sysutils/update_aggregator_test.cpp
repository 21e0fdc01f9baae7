#include "sysutils/update_aggregator.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "sysutils/timed_call.hpp"

namespace qor::sysutils {
namespace {

using namespace std::chrono_literals;

// Polls until the aggregator has gone idle; the bound only guards against a hang.
void wait_idle(const TUpdateAggregator& pAggregator) {
  for (int i = 0; i < 2000 && !pAggregator.IsIdle(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(pAggregator.IsIdle());
}

TEST(UpdateAggregatorTest, SingleRequestRunsOnce) {
  std::atomic<int> runs{0};
  TUpdateAggregator aggregator([&] { ++runs; }, 10ms);
  aggregator.Request();
  wait_idle(aggregator);
  EXPECT_EQ(runs.load(), 1);
}

TEST(UpdateAggregatorTest, RequestsDuringARunMergeIntoOneFurtherRun) {
  std::atomic<int> runs{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  TUpdateAggregator aggregator(
      [&] {
        if (++runs == 1) released.wait();
      },
      10ms);
  aggregator.Request();
  for (int i = 0; i < 5; ++i) aggregator.Request();
  release.set_value();
  wait_idle(aggregator);
  EXPECT_EQ(runs.load(), 2);
}

TEST(UpdateAggregatorTest, DisposedBeforeStartDoesNotRun) {
  std::atomic<int> runs{0};
  TUpdateAggregator aggregator([&] { ++runs; }, 10ms);
  aggregator.Dispose();
  aggregator.Request();
  EXPECT_TRUE(aggregator.IsIdle());
  EXPECT_EQ(runs.load(), 0);
}

TEST(TimedCallTest, ResultWithinTheLimit) {
  auto value = RunWithTimeLimit<int>([] { return 42; }, 10s);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, 42);
  EXPECT_FALSE(RunWithTimeLimit<int>([]() -> int { throw 1; }, 10s).has_value());
}

TEST(TimedCallTest, HangingCallIsAbandoned) {
  // The call blocks until the test ends; its late result goes nowhere.
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> opened = gate->get_future().share();
  auto value = RunWithTimeLimit<int>(
      [opened] {
        opened.wait();
        return 1;
      },
      20ms);
  EXPECT_FALSE(value.has_value());
  gate->set_value();
}

}  // namespace
}  // namespace qor::sysutils
