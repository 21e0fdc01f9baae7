#include "sources/folders/read_ahead.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sysutils/exceptions.hpp"
#include "sources/folders/fs_fixture.hpp"

using namespace qor::enumerators;
using namespace travanel_test;
using qor::EOSError;

namespace {

std::int64_t plain(IHierarchicalEnumerator& pItem, qor::metadata::TViewType pColumn) {
  return pItem.GetPlainValue(qor::metadata::FromViewType(pColumn));
}

struct WalkConfig {
  const char* name;
  THierarchicalEnumeratorFlags flags;
  int max_depth;      // folders of this depth are not entered
  bool skip_folders;  // folders named "skip*" are not entered
  bool ask_links;     // the hard-link count, which no read-ahead prepares
};

// A depth-first walk as the listing does it: the folder test, the subtree, then the item's
// values; an error of a level ends that level and is recorded where it happens.
void walk(IHierarchicalEnumerator& pLevel, const WalkConfig& pConfig, int pDepth,
          std::vector<std::string>& pOut) {
  while (pLevel.Next()) {
    try {
      const bool folder = pLevel.IsFolder();
      const TAttributes attributes = pLevel.GetAttributes();
      const std::string name = pLevel.GetObjectName();
      if (folder && !(attributes & kFileAttributeReparsePoint) && pDepth < pConfig.max_depth &&
          !(pConfig.skip_folders && name.rfind("skip", 0) == 0)) {
        if (auto child = pLevel.GetChildHierarchicalEnumerator())
          walk(*child, pConfig, pDepth + 1, pOut);
      }
      std::string line = std::to_string(pDepth) + " " + pLevel.GetFullPath() + " " +
                         AttributesToLetters(attributes) + " " + std::to_string(pLevel.GetSize()) +
                         " " + std::to_string(pLevel.GetAllocated()) + " " +
                         std::to_string(pLevel.GetLastChangeDate().fValue) + " " +
                         std::to_string(pLevel.GetLastAccessDate().fValue) + " " +
                         std::to_string(plain(pLevel, qor::metadata::TViewType::vt_CreationDate));
      if (pConfig.ask_links)
        line += " " + std::to_string(plain(pLevel, qor::metadata::TViewType::vt_Hardlinks));
      pOut.push_back(line);
    } catch (const EOSError& e) {
      pOut.push_back("error " + std::to_string(e.error_code()) + " " + e.message());
    }
  }
}

// Access times of folders from before their last change: the next reading of each sets it
// again (relatime), so a walk shows whether it examines a folder before or after it reads
// it. Links get an access time ahead of now, which following them leaves alone.
void age_access_times(const std::string& pRoot) {
  // Listed first: reading a folder sets its access time.
  std::vector<std::string> folders{pRoot}, links;
  for (const auto& item : std::filesystem::recursive_directory_iterator(pRoot)) {
    if (item.is_symlink())
      links.push_back(item.path().string());
    else if (item.is_directory())
      folders.push_back(item.path().string());
  }
  for (const auto& path : folders) travanel_test::set_times(path, 1000000000, 1500000000);
  for (const auto& path : links) travanel_test::set_times(path, 4000000000, 1500000000);
}

std::vector<std::string> walk_tree(const std::string& pRoot, const WalkConfig& pConfig,
                                   bool pReadAhead) {
  age_access_times(pRoot);
  ReadAheadSwitch read_ahead(pReadAhead);
  std::vector<std::string> out;
  auto root = nt(pRoot, pConfig.flags);
  walk(*root, pConfig, 1, out);
  return out;
}

// "" for equal walks, else the first line that differs (the walks are long).
std::string first_difference(const std::vector<std::string>& pA,
                             const std::vector<std::string>& pB) {
  for (std::size_t i = 0; i < std::max(pA.size(), pB.size()); ++i) {
    std::string a = i < pA.size() ? pA[i] : "(end)", b = i < pB.size() ? pB[i] : "(end)";
    if (a != b) return "line " + std::to_string(i) + ":\n" + a + "\n" + b;
  }
  return "";
}

// Several levels, hundreds of files, folders of many batches (more entries than the
// read-ahead budget), links of every kind, hard links, an empty folder, a FIFO, folders the
// walk skips and a chain deeper than the worker goes.
void make_tree(const TempDir& pTmp) {
  for (int d = 0; d < 4; ++d)
    for (int s = 0; s < 3; ++s)
      for (int f = 0; f < 15; ++f)
        pTmp.write("t/d" + std::to_string(d) + "/s" + std::to_string(s) + "/file " +
                       std::to_string(f) + ".txt",
                   std::string(static_cast<std::size_t>(f * 97), 'x'));
  for (int f = 0; f < 20; ++f) pTmp.write("t/skip me/f" + std::to_string(f), "s");
  pTmp.write("t/skip me/below/g", "g");
  for (int f = 0; f < 9000; ++f)
    pTmp.write("t/big/a rather long file name to fill the batches " + std::to_string(f));
  pTmp.mkdir("t/empty");
  mkfifo((pTmp / "t/fifo").c_str(), 0644);
  symlink("s0/file 0.txt", (pTmp / "t/d0/link to file").c_str());
  symlink("s1", (pTmp / "t/d0/link to folder").c_str());
  symlink("nowhere", (pTmp / "t/dangling").c_str());
  symlink("loop", (pTmp / "t/loop").c_str());
  link((pTmp / "t/d1/s0/file 1.txt").c_str(), (pTmp / "t/d1/hard").c_str());
  std::string deep = "t/deep";
  for (int level = 0; level < 80; ++level) deep += "/l" + std::to_string(level);
  pTmp.write(deep + "/leaf.txt", "leaf");
  // A subfolder among the big folder's batches (not in its first, most likely): the workers
  // take over from the batch it is in.
  pTmp.write("t/big/sub/inner.txt", "i");
  // Many folders side by side (225, a quarter of the names left out), and a tree both deep
  // and wide: several read at once.
  for (int w = 0; w < 300; ++w)
    for (int f = 0; f < (w % 4); ++f)
      pTmp.write("t/wide/w" + std::to_string(w) + "/f" + std::to_string(f), "w");
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 3; ++c)
        for (int d = 0; d < 3; ++d)
          pTmp.write("t/dw/a" + std::to_string(a) + "/b" + std::to_string(b) + "/c" +
                         std::to_string(c) + "/d" + std::to_string(d) + "/f.txt",
                     "dw");
}

// Sets the number of read-ahead workers while it lives (0: the default).
class WorkersSwitch {
 public:
  explicit WorkersSwitch(int pWorkers) {
    if (pWorkers > 0) setenv("TRAVANEL_READ_AHEAD_WORKERS", std::to_string(pWorkers).c_str(), 1);
  }
  ~WorkersSwitch() { unsetenv("TRAVANEL_READ_AHEAD_WORKERS"); }
  WorkersSwitch(const WorkersSwitch&) = delete;
  WorkersSwitch& operator=(const WorkersSwitch&) = delete;
};

class ReadAheadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fTmp = new TempDir();
    make_tree(*fTmp);
  }
  static void TearDownTestSuite() {
    delete fTmp;
    fTmp = nullptr;
  }
  static TempDir* fTmp;
};

TempDir* ReadAheadTest::fTmp = nullptr;

TEST_F(ReadAheadTest, WalksExactlyAsWithoutReadAhead) {
  const WalkConfig configs[] = {
      {"whole tree", {}, 1000, false, false},
      {"skipped folders", {}, 1000, true, false},
      {"two levels", {}, 2, false, false},
      {"top level only", {}, 1, false, false},
      {"hard links asked", heoTrackHardLinksAndADS, 1000, false, true},
      {"access times kept", heoKeepLastAccessDate, 1000, false, false},
  };
  for (const auto& config : configs) {
    auto alone = walk_tree(*fTmp / "t", config, false);
    auto ahead = walk_tree(*fTmp / "t", config, true);
    EXPECT_EQ(first_difference(ahead, alone), "") << config.name;
  }
  // The whole tree: every item once, the deep chain included.
  auto all = walk_tree(*fTmp / "t", {"count", {}, 1000, false, false}, true);
  const std::size_t folders_d = 4 + 4 * 3 + 4 * 3 * 15, skipped = 1 + 20 + 2,
                    big = 1 + 9000 + 2, deep = 1 + 80 + 1,
                    others = 1 + 1 + 4 + 1,  // empty, FIFO, links, hard link
      wide = 1 + 225 + (1 + 2 + 3) * 75, dw = 1 + 3 + 9 + 27 + 81 * 2;
  EXPECT_EQ(all.size(), folders_d + skipped + big + deep + others + wide + dw);
}

TEST_F(ReadAheadTest, AnyNumberOfWorkersWalksTheSame) {
  const WalkConfig config{"whole tree", {}, 1000, false, false};
  const auto alone = walk_tree(*fTmp / "t", config, false);
  for (int workers : {1, 2, 3, 8}) {
    WorkersSwitch switched(workers);
    EXPECT_EQ(first_difference(walk_tree(*fTmp / "t", config, true), alone), "") << workers;
  }
  // Roots of their own: the workers taking over from a later batch, and many folders at once.
  for (const char* root : {"t/big", "t/wide", "t/dw"}) {
    const auto one = walk_tree(*fTmp / root, config, false);
    for (int workers : {2, 8}) {
      WorkersSwitch switched(workers);
      EXPECT_EQ(first_difference(walk_tree(*fTmp / root, config, true), one), "")
          << root << " " << workers;
    }
  }
}

TEST_F(ReadAheadTest, WorkersStartAtTheFirstSubfolder) {
  TempDir tmp;
  tmp.mkdir("empty");
  for (int f = 0; f < 50; ++f) tmp.write("files/f" + std::to_string(f));
  tmp.write("nested/sub/f");
  ReadAheadSwitch read_ahead(true);
  // One thread by default: the spares start only for a device that makes readers wait, which
  // the few folders here, just written, never do.
  const struct {
    const char* root;
    std::size_t started;
  } cases[] = {{"empty", 0}, {"files", 0}, {"nested", 1}};
  for (const auto& c : cases) {
    const std::size_t before = TReadAhead::StartedWorkers();
    std::vector<std::string> out;
    auto root = nt(tmp / c.root);
    walk(*root, {"all", {}, 1000, false, false}, 1, out);
    root.reset();
    EXPECT_EQ(TReadAhead::StartedWorkers() - before, c.started) << c.root;
  }
}

TEST(ReadAhead, FoldersRemovedAheadOfTheWalk) {
  // While the walk is in the first folders, later ones vanish, some of them read ahead
  // already: each is listed as it was read or reported, and the rest of the walk is whole.
  TempDir tmp;
  auto folder = [](int i) { return "f" + std::to_string(100 + i); };
  for (int i = 0; i < 40; ++i)
    for (int s = 0; s < 2; ++s)
      for (int f = 0; f < 6; ++f)
        tmp.write("r/" + folder(i) + "/s" + std::to_string(s) + "/file" + std::to_string(f), "x");
  auto removed = [&](const std::string& pLine) {
    for (int i = 10; i < 40; i += 2)
      if (pLine.find("/" + folder(i) + "/") != std::string::npos ||
          pLine.find("/" + folder(i) + " ") != std::string::npos)
        return true;
    return false;
  };
  std::vector<std::string> intact;
  {
    ReadAheadSwitch read_ahead(false);
    auto root = nt(tmp / "r");
    walk(*root, {"all", {}, 1000, false, false}, 1, intact);
  }
  for (int workers : {1, 2, 8}) {
    // The folders come back for the next round.
    for (int i = 10; i < 40; i += 2)
      for (int s = 0; s < 2; ++s)
        for (int f = 0; f < 6; ++f)
          tmp.write("r/" + folder(i) + "/s" + std::to_string(s) + "/file" + std::to_string(f), "x");
    ReadAheadSwitch read_ahead(true);
    WorkersSwitch switched(workers);
    auto root = nt(tmp / "r");
    std::vector<std::string> out, kept, gone;
    int items = 0;
    while (root->Next()) {
      // Removed when the walk meets the fourth folder: the workers are well into the others.
      if (++items == 4)
        for (int i = 10; i < 40; i += 2) std::filesystem::remove_all(tmp / ("r/" + folder(i)));
      try {
        if (auto child = root->GetChildHierarchicalEnumerator())
          walk(*child, {"all", {}, 1000, false, false}, 2, out);
        out.push_back("1 " + root->GetFullPath() + " ");
      } catch (const EOSError& e) {
        out.push_back("error " + std::to_string(e.error_code()) + " " + e.message());
      }
    }
    for (const auto& line : out) {
      if (line.rfind("error ", 0) == 0) {
        EXPECT_TRUE(removed(line)) << line;
        EXPECT_TRUE(line.rfind("error 3 ", 0) == 0 || line.rfind("error 2 ", 0) == 0) << line;
      } else if (!removed(line)) {
        kept.push_back(line.substr(0, line.find(' ', 2)));
      }
    }
    std::vector<std::string> expected;
    for (const auto& line : intact)
      if (!removed(line)) expected.push_back(line.substr(0, line.find(' ', 2)));
    EXPECT_EQ(kept, expected) << workers;
  }
}

TEST_F(ReadAheadTest, WalkLeftEarlyStopsTheWorker) {
  ReadAheadSwitch read_ahead(true);
  struct {
    const char* name;
    int items;  // items walked before everything is dropped
    bool keep_child;
  } cases[] = {{"at once", 0, false}, {"after a few", 3, false}, {"child outlives root", 3, true}};
  for (const auto& c : cases) {
    auto root = nt(*fTmp / "t");
    std::shared_ptr<IHierarchicalEnumerator> child;
    for (int i = 0; i < c.items && root->Next(); ++i)
      if (root->IsFolder() && !child) child = root->GetChildHierarchicalEnumerator();
    if (child) child->Next();
    root.reset();
    if (!c.keep_child) child.reset();
    // A kept child goes on reading by itself.
    if (child) {
      while (child->Next()) {
      }
    }
    SUCCEED() << c.name;
  }
}

TEST(ReadAhead, FolderRemovedDuringTheWalk) {
  // The worker may have read the folder before it went (then it is listed as it was), or it
  // meets it gone and leaves it to the walk, which reports it as without read-ahead.
  TempDir tmp;
  tmp.write("root/gone/inside", "x");
  ReadAheadSwitch read_ahead(true);
  auto root = nt(tmp / "root");
  ASSERT_TRUE(root->Next());
  auto child = root->GetChildHierarchicalEnumerator();
  ASSERT_TRUE(child);
  std::filesystem::remove_all(tmp / "root/gone");
  try {
    ASSERT_TRUE(child->Next());
    EXPECT_EQ(child->GetObjectName(), "inside");
    EXPECT_FALSE(child->Next());
  } catch (const EOSError& err) {
    EXPECT_EQ(err.error_code(), 3u);
  }
  EXPECT_FALSE(root->Next());
}

TEST(ReadAhead, KeptAccessDatesOfFoldersNeverEntered) {
  TempDir tmp;
  tmp.write("k/sub/f", "x");
  travanel_test::set_times(tmp / "k/sub", 1000000000, 1500000000);
  ReadAheadSwitch read_ahead(true);
  auto e = nt(tmp / "k", heoKeepLastAccessDate);
  while (e->Next()) {
  }
  e.reset();  // the worker is done
  struct stat st {};
  stat((tmp / "k/sub").c_str(), &st);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
}

TEST(ReadAhead, FieldsTheBatchCarriesNeedNoStatCall) {
  // Where the directory batch answers the fields (Windows), the entry is not examined again:
  // a name that no longer exists keeps the batch's values.
  TempDir tmp;
  tmp.mkdir("f");
  auto fd = qor::platform::OpenFolderAt(qor::platform::kCurrentFolderFd, tmp / "f");
  ASSERT_TRUE(fd);
  const std::uint32_t fields = qor::platform::sfType | qor::platform::sfSize;
  TReadAheadChunk chunk(std::make_shared<qor::platform::TFileDescriptor>(std::move(fd.value())),
                        fields);
  qor::platform::TFileStat batch;
  batch.fMask = fields | qor::platform::sfTimes;
  batch.fType = qor::platform::TEntryType::etRegular;
  batch.fSize = 1234;
  chunk.Add("gone.txt", qor::platform::TEntryType::etRegular, true, &batch);
  // Without the batch's fields the stat call fails for the missing name.
  chunk.Add("gone2.txt", qor::platform::TEntryType::etRegular, true);
  TReadAheadEntry scratch;
  const TReadAheadEntry& carried = chunk.Examined(0, scratch);
  EXPECT_TRUE(carried.fStatOk);
  EXPECT_EQ(carried.fStat.fSize, 1234);
  EXPECT_FALSE(chunk.Examined(1, scratch).fStatOk);
}

TEST_F(ReadAheadTest, SwitchedByTheEnvironment) {
  struct {
    const char* value;
    bool on;
  } cases[] = {{"0", false}, {"1", true}};
  for (const auto& c : cases) {
    setenv("TRAVANEL_READ_AHEAD", c.value, 1);
    EXPECT_EQ(TReadAhead::Enabled(), c.on) << c.value;
  }
  unsetenv("TRAVANEL_READ_AHEAD");
}

}  // namespace
