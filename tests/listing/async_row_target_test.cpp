#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "listing/async_row_target.hpp"

namespace {

using qor::listing::TAsyncRowTarget;

// Records what reaches it; fails on the row numbered FailAt or in Finish when asked.
class TRecordingTarget : public qor::listing::IRowTarget {
 public:
  void AddRow(const std::string& pKey, const std::string& pRow) override {
    if (static_cast<int>(Rows.size()) == FailAt) throw std::runtime_error("disk I/O error");
    Rows.push_back(pKey + "=" + pRow);
  }
  void Finish() override {
    ++Finishes;
    if (FailFinish) throw std::runtime_error("commit failed");
  }
  void Close() override { ++Closes; }
  std::vector<std::string> Rows;
  int FailAt = -1;
  bool FailFinish = false;
  int Finishes = 0;
  int Closes = 0;
};

std::vector<std::string> Expected(int pCount) {
  std::vector<std::string> rows;
  for (int i = 0; i < pCount; ++i)
    rows.push_back("k" + std::to_string(i) + "=r" + std::to_string(i));
  return rows;
}

void Add(TAsyncRowTarget& pTarget, int pFrom, int pTo) {
  for (int i = pFrom; i < pTo; ++i)
    pTarget.AddRow("k" + std::to_string(i), "r" + std::to_string(i));
}

TEST(AsyncRowTargetTest, StoresEveryRowInOrderBeforeFinishingAndClosing) {
  // Several times what may be queued, plus a partial batch; and a listing without rows. Two
  // roots: each end of a root finishes the inner target after its rows.
  for (int count : {0, 1, 10000 + 17}) {
    auto inner = std::make_shared<TRecordingTarget>();
    {
      TAsyncRowTarget target(inner);
      Add(target, 0, count);
      target.Finish();
      Add(target, count, 2 * count);
      target.Finish();
      target.Close();
      EXPECT_EQ(inner->Rows, Expected(2 * count)) << count;
      EXPECT_EQ(inner->Finishes, 2);
      EXPECT_EQ(inner->Closes, 1);
    }
    EXPECT_EQ(inner->Closes, 1) << "releasing does not close twice";
  }
}

TEST(AsyncRowTargetTest, ReleasingWithoutFinishStoresWhatWasQueued) {
  // The inner target's own release commits them, as when the walk is cut short by an error.
  auto inner = std::make_shared<TRecordingTarget>();
  {
    TAsyncRowTarget target(inner);
    Add(target, 0, 3000);
  }
  EXPECT_EQ(inner->Rows, Expected(3000));
  EXPECT_EQ(inner->Finishes, 0);
}

TEST(AsyncRowTargetTest, AStoreErrorIsRaisedAndNothingAfterItIsStored) {
  auto inner = std::make_shared<TRecordingTarget>();
  inner->FailAt = 700;
  {
    TAsyncRowTarget target(inner);
    // Raised by a later AddRow once the worker met it, at the latest by Finish.
    try {
      Add(target, 0, 20000);
      target.Finish();
      FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "disk I/O error");
    }
    EXPECT_THROW(target.Finish(), std::runtime_error);
    Add(target, 20000, 20010);
  }
  EXPECT_EQ(inner->Rows, Expected(700));
  EXPECT_EQ(inner->Finishes, 0);
}

// The worker finishes a root while the walk goes on: its error comes with the next call.
TEST(AsyncRowTargetTest, AFinishErrorIsRaisedByTheNextCall) {
  auto inner = std::make_shared<TRecordingTarget>();
  inner->FailFinish = true;
  TAsyncRowTarget target(inner);
  Add(target, 0, 5);
  target.Finish();
  EXPECT_THROW(target.Close(), std::runtime_error);
  EXPECT_EQ(inner->Rows, Expected(5));
  EXPECT_EQ(inner->Closes, 0);
}

}  // namespace
