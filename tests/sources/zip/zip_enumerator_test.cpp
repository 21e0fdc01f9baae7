#include "sources/zip/zip_enumerator.hpp"
#include "sources/sources.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "columns/shell_column_id.hpp"
#include "columns/view_type.hpp"
#include "sysutils/exceptions.hpp"
#include "zip_fixture.hpp"

namespace qor::enumerators::zip_test {
namespace {

using sysutils::TQorFileTime;

struct TRow {
  std::string full_path;
  std::string name;
  std::uint32_t attributes;
  std::int64_t size;
  bool operator==(const TRow&) const = default;
};

std::ostream& operator<<(std::ostream& pOut, const TRow& pRow) {
  return pOut << pRow.full_path << " [" << pRow.name << "] " << std::hex << pRow.attributes
              << std::dec << " " << pRow.size;
}

// Walks the tree depth-first; rows sorted by full path.
std::vector<TRow> walk(const std::shared_ptr<IHierarchicalEnumerator>& pEnumerator) {
  std::vector<TRow> rows;
  std::function<void(const std::shared_ptr<IHierarchicalEnumerator>&)> visit =
      [&](const std::shared_ptr<IHierarchicalEnumerator>& pLevel) {
        while (pLevel->Next()) {
          rows.push_back({pLevel->GetFullPath(), pLevel->GetObjectName(), pLevel->GetAttributes(),
                          pLevel->GetSize()});
          if (pLevel->IsFolder()) visit(pLevel->GetChildHierarchicalEnumerator());
        }
      };
  visit(pEnumerator);
  std::sort(rows.begin(), rows.end(),
            [](const TRow& a, const TRow& b) { return a.full_path < b.full_path; });
  return rows;
}

std::shared_ptr<IHierarchicalEnumerator> create(std::string pPath) {
  return TZipEnumerator::CreateForPath(pPath, THierarchicalEnumeratorOptions::Empty());
}

platform::ErrorCode error_of(const std::function<void()>& pCall, std::string* pMessage = nullptr) {
  try {
    pCall();
  } catch (const EOSError& e) {
    if (pMessage) *pMessage = e.what();
    return e.error_code();
  }
  return platform::kErrorSuccess;
}

// A regular file made on Unix with mode 644: the archive attribute.
constexpr std::uint32_t kFileMode = 0x20;

using ZipEnumeratorTest = ZipFixture;

TEST_F(ZipEnumeratorTest, ImpliedFoldersAreListedLevelByLevel) {
  add_file("a/b/c.txt", "hello", kTime1);
  std::string zip = make_zip("t.zip", "-D", "a/b/c.txt");
  std::vector<TRow> expected = {
      {zip + "/a/", "a", 0x10, 0},
      {zip + "/a/b/", "b", 0x10, 0},
      {zip + "/a/b/c.txt", "c.txt", kFileMode, 5},
  };
  EXPECT_EQ(walk(create(zip)), expected);
}

TEST_F(ZipEnumeratorTest, PathsAfterTheSubtreeAsTheWriterAsksThem) {
  // The writer asks a folder's paths after its subtree (its row comes last), when the level
  // below has handed its path back.
  for (const std::string& name : {"a/b/d/e.txt", "a/b/c.txt", "a/x.txt", "y.txt"})
    add_file(name, "e", kTime1);
  std::string zip = make_zip("t.zip", "-D", "a/b/d/e.txt a/b/c.txt a/x.txt y.txt");
  std::vector<std::string> rows;
  std::function<void(const std::shared_ptr<IHierarchicalEnumerator>&)> visit =
      [&](const std::shared_ptr<IHierarchicalEnumerator>& pLevel) {
        while (pLevel->Next()) {
          if (pLevel->IsFolder()) visit(pLevel->GetChildHierarchicalEnumerator());
          rows.push_back(pLevel->GetFullPath() + " in " +
                         pLevel->GetFormattedString(
                             metadata::FromViewType(metadata::TViewType::vt_PathWithoutName)));
        }
      };
  visit(create(zip));
  std::vector<std::string> expected = {
      zip + "/a/b/d/e.txt in " + zip + "/a/b/d/",
      zip + "/a/b/d/ in " + zip + "/a/b/",
      zip + "/a/b/c.txt in " + zip + "/a/b/",
      zip + "/a/b/ in " + zip + "/a/",
      zip + "/a/x.txt in " + zip + "/a/",
      zip + "/a/ in " + zip,
      zip + "/y.txt in " + zip,
  };
  std::sort(rows.begin(), rows.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rows, expected);
}

TEST_F(ZipEnumeratorTest, StoredFoldersAreListedOnce) {
  add_file("a/b/c.txt", "hello", kTime1);
  add_file("a/d.txt", "dd", kTime1);
  std::string zip = make_zip("t.zip", "-r", "a");
  auto rows = walk(create(zip));
  std::vector<std::string> paths;
  for (const auto& row : rows) paths.push_back(row.full_path);
  std::vector<std::string> expected = {zip + "/a/", zip + "/a/b/", zip + "/a/b/c.txt",
                                       zip + "/a/d.txt"};
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(rows[0].attributes & 0x10u, 0x10u);
}

TEST_F(ZipEnumeratorTest, PathsIntoTheArchive) {
  add_file("a/b/c.txt", "hello", kTime1);
  add_file("a/x.txt", "x", kTime1);
  std::string zip = make_zip("t.zip", "-D", "a/b/c.txt a/x.txt");
  struct {
    std::string path;
    std::string enumerated;
    std::vector<std::string> names;
  } cases[] = {
      {zip, zip, {"a"}},
      {zip + "/", zip, {"a"}},
      {zip + "/a", zip + "/a/", {"b", "x.txt"}},
      {zip + "/a/b/", zip + "/a/b/", {"c.txt"}},
      {zip + "/A/B", zip + "/A/B/", {"c.txt"}},  // letter case of the prefix is ignored
  };
  for (const auto& c : cases) {
    auto enumerator = create(c.path);
    ASSERT_NE(enumerator, nullptr) << c.path;
    auto zip_enumerator = std::dynamic_pointer_cast<TZipEnumerator>(enumerator);
    EXPECT_EQ(zip_enumerator->GetEnumeratedPath(), c.enumerated);
    std::vector<std::string> names;
    while (enumerator->Next()) names.push_back(enumerator->GetObjectName());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.path;
    EXPECT_FALSE(enumerator->Next());  // stays at the end
  }
}

TEST_F(ZipEnumeratorTest, PathsThatAreNoArchivePaths) {
  fTmp.mkdir("folder.zip/inner");
  fTmp.write("data.zipper", "x");
  std::string cases[] = {fTmp / "folder.zip", fTmp / "folder.zip/inner", fTmp / "data.zipper",
                         fTmp / "plain"};
  for (const auto& path : cases) EXPECT_EQ(create(path), nullptr) << path;
}

TEST_F(ZipEnumeratorTest, ErrorsOfBadRootsAndFolders) {
  add_file("a/b.txt", "b", kTime1);
  std::string zip = make_zip("t.zip", "-D", "a/b.txt");
  std::string not_zip = fTmp.write("data.zip", "no archive here");
  std::string message;
  struct {
    std::string path;
    platform::ErrorCode expected;
    std::string message;
  } cases[] = {
      {zip + "/nothere", platform::kErrorPathNotFound,
       "The system cannot find the path specified: " + zip + "/nothere/"},
      {not_zip, platform::kErrorInvalidData, "The data is invalid: " + not_zip},
      {fTmp / "missing.zip", platform::kErrorInvalidData,
       "The data is invalid: " + fTmp / "missing.zip"},
  };
  for (const auto& c : cases) {
    auto enumerator = create(c.path);
    ASSERT_NE(enumerator, nullptr) << c.path;
    EXPECT_EQ(error_of([&] { enumerator->Next(); }, &message), c.expected) << c.path;
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(ZipEnumeratorTest, ItemValues) {
  add_file("docs/big.txt", std::string(5000, 'z'), kTime1);
  add_file("docs/new.txt", "n", kTime2);
  std::string zip =
      make_zip("t.zip", "-D -c", "docs/big.txt docs/new.txt", "UTC", "the big one\nthe new one\n");
  auto top = std::dynamic_pointer_cast<TZipEnumerator>(create(zip));
  ASSERT_TRUE(top->Next());
  EXPECT_EQ(top->GetObjectName(), "docs");
  EXPECT_TRUE(top->IsFolder());
  EXPECT_EQ(top->GetAllocated(), 0);
  EXPECT_EQ(top->GetLastChangeDate(), TQorFileTime::FromUnix(kTime2));  // newest inside
  auto description = metadata::FromViewType(metadata::TViewType::vt_Description);
  EXPECT_EQ(top->GetFormattedString(description), "");

  auto docs = std::dynamic_pointer_cast<TZipEnumerator>(top->GetChildHierarchicalEnumerator());
  ASSERT_NE(docs, nullptr);
  EXPECT_EQ(docs->ZipFile(), top->ZipFile());  // one archive object per root
  EXPECT_EQ(docs->GetRemoteStorageService(), top->GetRemoteStorageService());
  ASSERT_TRUE(docs->Next());
  EXPECT_EQ(docs->GetObjectName(), "big.txt");
  EXPECT_FALSE(docs->IsFolder());
  EXPECT_EQ(docs->GetChildHierarchicalEnumerator(), nullptr);
  EXPECT_EQ(docs->GetSize(), 5000);
  EXPECT_GT(docs->GetAllocated(), 0);
  EXPECT_LT(docs->GetAllocated(), 5000);  // the compressed size
  EXPECT_EQ(docs->GetLastChangeDate(), TQorFileTime::FromUnix(kTime1));
  EXPECT_EQ(docs->GetFormattedString(description), "the big one");
  auto stream = docs->OpenContentStream();
  EXPECT_EQ(stream->Size(), 5000u);
  ASSERT_TRUE(docs->Next());
  EXPECT_EQ(docs->GetFormattedString(description), "the new one");
  EXPECT_FALSE(docs->Next());
}

TEST_F(ZipEnumeratorTest, StorageServiceSuppliesHashesAndComments) {
  add_file("h.txt", "hello", kTime1);
  std::string zip = make_zip("t.zip", "-c", "h.txt", "UTC", "greeting\n");
  auto entry = std::dynamic_pointer_cast<TZipEnumerator>(create(zip));
  ASSERT_TRUE(entry->Next());
  auto service = std::dynamic_pointer_cast<IMetaDataSupplier>(entry->GetRemoteStorageService());
  ASSERT_NE(service, nullptr);
  struct {
    metadata::TViewType kind;
    std::string expected;
  } cases[] = {
      {metadata::TViewType::vt_MD5, "5d41402abc4b2a76b9719d911017c592"},
      {metadata::TViewType::vt_SHA256,
       "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"},
      {metadata::TViewType::vt_Description, "greeting"},
  };
  for (const auto& c : cases) {
    bool cacheable = false;
    auto value = service->GetValue(*entry, metadata::FromViewType(c.kind), cacheable);
    ASSERT_EQ(value.Kind(), TMetaDataValue::TKind::mvString);
    EXPECT_EQ(value.AsString(), c.expected) << static_cast<int>(c.kind);
  }
}

TEST_F(ZipEnumeratorTest, ResetReadsAChangedArchiveAgain) {
  add_file("one.txt", "1", kTime1);
  std::string zip = make_zip("t.zip", "", "one.txt");
  auto enumerator = create(zip);
  ASSERT_TRUE(enumerator->Next());
  EXPECT_FALSE(enumerator->Next());
  add_file("two.txt", "2", kTime1);
  make_zip("t.zip", "", "two.txt");  // added to the archive
  enumerator->Reset();
  int count = 0;
  while (enumerator->Next()) ++count;
  EXPECT_EQ(count, 2);
}

TEST_F(ZipEnumeratorTest, RegistersWithTheFactory) {
  auto zip_class = TZipEnumerator::EnumeratorClass();
  EXPECT_EQ(zip_class.ClassName, "TZipEnumerator");
  EXPECT_EQ(zip_class.ProtocolPrefix, "zip:");
  add_file("f.txt", "f", kTime1);
  std::string zip = make_zip("t.zip", "", "f.txt");
  std::string path = zip;
  EXPECT_NE(zip_class.CreateForPath(path, THierarchicalEnumeratorOptions::Empty()), nullptr);

  TZipEnumerator::Register();
  auto enumerator = THierarchicalEnumeratorFactory::CreateForPath(
      zip, THierarchicalEnumeratorOptions::Empty(), false);
  EXPECT_NE(std::dynamic_pointer_cast<TZipEnumerator>(enumerator), nullptr);
  EXPECT_EQ(THierarchicalEnumeratorFactory::GetKnownEnumeratorsProtocols().front(), "zip:");
  qor::sources::RegisterSources();
  THierarchicalEnumeratorFactory::ResetRegistryForTests();
}

}  // namespace
}  // namespace qor::enumerators::zip_test
