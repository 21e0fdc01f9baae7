#include "properties/property_prefetch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/test_support.hpp"

namespace qor::properties {
namespace {

namespace t = travanel_test;

// A reader that takes a little time, names the file in its title and counts its reads.
// Shared with the reads still under way when the test ends.
struct TCountingReader {
  std::mutex fLock;
  std::map<std::string, int> fReads;
  int fOtherThreads = 0;
  std::thread::id fWalker = std::this_thread::get_id();

  TPropertyValues Read(const std::string& pPath) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    {
      std::lock_guard guard(fLock);
      ++fReads[pPath];
      if (std::this_thread::get_id() != fWalker) ++fOtherThreads;
    }
    if (pPath.ends_with("bad.doc")) throw std::runtime_error("unreadable");
    TPropertyValues values;
    values.Set("System.Title", TMetaDataValue::FromString(pPath.substr(pPath.rfind('/') + 1)));
    return values;
  }
};

std::string title(const TPropertyValues& pValues) {
  return pValues.Get(TShellColumnId::FromString("System.Title")).ToText();
}

std::string name_of(const std::string& pPath) { return pPath.substr(pPath.rfind('/') + 1); }

// The files asked for in the folder's order, some passed by: every answer is the file's
// own, each file asked for is read once, an error of a read ahead reaches the one who asks.
// A file asked for again, out of order, is read again.
TEST(PropertyPrefetchTest, SameValuesInAnyOrder) {
  t::TempDir tmp;
  for (int i = 0; i < 40; ++i) tmp.write("docs/f" + std::to_string(i) + ".doc", "x");
  tmp.write("docs/bad.doc", "x");
  tmp.write("docs/notes.txt", "x");
  tmp.mkdir("docs/sub.doc");
  std::vector<std::string> order;  // as the folder lists its entries
  for (const auto& entry : std::filesystem::directory_iterator(tmp / "docs"))
    if (entry.is_regular_file() && entry.path().extension() == ".doc")
      order.push_back(entry.path().string());
  auto reader = std::make_shared<TCountingReader>();
  const TPropertyPrefetch::TRead read = [reader](const std::string& p) { return reader->Read(p); };
  const TPropertyPrefetch::TWanted wanted = [](const std::string& n) {
    return n.ends_with(".doc");
  };
  std::vector<std::string> asked;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i % 5 == 3) continue;  // filtered out by the walk
    asked.push_back(order[i]);
    if (order[i].ends_with("bad.doc"))
      EXPECT_THROW(TPropertyPrefetch::Values(order[i], read, wanted), std::runtime_error);
    else
      EXPECT_EQ(title(TPropertyPrefetch::Values(order[i], read, wanted)), name_of(order[i]));
  }
  {
    std::lock_guard guard(reader->fLock);
    for (const auto& path : asked) EXPECT_EQ(reader->fReads[path], 1) << path;
    if (std::thread::hardware_concurrency() > 1) {
      EXPECT_GT(reader->fOtherThreads, 0);
    }
  }
  const std::string again = order[0].ends_with("bad.doc") ? order[1] : order[0];
  EXPECT_EQ(title(TPropertyPrefetch::Values(again, read, wanted)), name_of(again));
  std::lock_guard guard(reader->fLock);
  EXPECT_EQ(reader->fReads[again], 2);
}

}  // namespace
}  // namespace qor::properties
