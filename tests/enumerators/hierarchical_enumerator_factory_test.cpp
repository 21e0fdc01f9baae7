/*
 * Checks THierarchicalEnumeratorFactory. It covers splitting a path into a folder part and a
 * wildcard part, URL and IPv4 range detection, which registered class claims a path, the legacy
 * flag with its command-line override, and the order of registered claim functions. It also shows
 * that a claim function may rewrite the path for those after it. FactoryTest restores the source
 * registry and the process arguments before and after each test, since both are shared by all
 * tests in the process.
 */
#include "enumerators/hierarchical_enumerator_factory.hpp"
#include "sources/sources.hpp"

#include <gtest/gtest.h>

#include "sysutils/exceptions.hpp"
#include "enumerators/fake_enumerator.hpp"
#include "sources/folders/file_system_enumerator.hpp"
#include "sources/folders/nt_api_enumerator.hpp"
#include "support/test_support.hpp"
#include "sysutils/command_line.hpp"

using namespace qor::enumerators;
using travanel_test::FakeEnumerator;
using travanel_test::TempDir;

namespace {

class FactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qor::sources::RegisterSources();
    THierarchicalEnumeratorFactory::ResetRegistryForTests();
    qor::sysutils::SetProcessArguments({"travanel"});
  }
  void TearDown() override {
    qor::sources::RegisterSources();
    THierarchicalEnumeratorFactory::ResetRegistryForTests();
    qor::sysutils::SetProcessArguments({"travanel"});
  }
};

std::string class_of(const std::shared_ptr<IHierarchicalEnumerator>& e) {
  // dynamic_pointer_cast yields null for an enumerator not derived from the base class, so this
  // helper is only used on such enumerators.
  return std::dynamic_pointer_cast<TBaseHierarchicalEnumerator>(e)->ClassName();
}

}  // namespace

TEST(WildcardSplit, FolderAndWildcardPart) {
  struct {
    const char* path;
    const char* folder;
    const char* wildcard;
  } cases[] = {{"/data/*.txt", "/data/", "*.txt"},
               {"/data/*", "/data/", "*"},
               {"/data/", "/data/", ""},
               {"/data", "/data", ""},
               {"/d*r/sub/*.txt", "/", "d*r/sub/*.txt"},
               {"/a/b?/c", "/a/", "b?/c"},
               {"rel/*.md", "rel/", "*.md"},
               {"*.md", "", "*.md"},
               {"::{20D04FE0}*", "::{20D04FE0}*", ""}};
  for (const auto& c : cases) {
    std::string folder, wildcard;
    THierarchicalEnumeratorFactory::SplitPathWithWildcards(c.path, folder, wildcard);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(wildcard, c.wildcard) << c.path;
  }
}

TEST(WildcardSplit, UrlAndIPv4Tests) {
  struct {
    const char* path;
    bool url;
  } urls[] = {{"http://host/x", true}, {"https://h", true}, {"file:\\x", true},
              {"C:\\data", false},     {"/tmp/x", false},   {"ab:", false},
              {"zip:C:\\a.zip", true}, {"x:/y", false}};
  // A scheme of two or more letters followed by more text counts as a URL, as in zip:C:\a.zip. A
  // single drive letter such as x:/y does not, nor does ab: with nothing after it.
  for (const auto& c : urls)
    EXPECT_EQ(THierarchicalEnumeratorFactory::LooksLikeURL(c.path), c.url) << c.path;
  struct {
    const char* path;
    bool range;
  } ranges[] = {{"192.168.1.*", true}, {"10.0.0.1?", true}, {"10.0.0.12", true},
                {"10.0.0.1", false},   {"10.0.*.1", false}, {"/tmp/x", false},
                {"300.1.1.1", false}};
  for (const auto& c : ranges)
    EXPECT_EQ(THierarchicalEnumeratorFactory::IsIPv4RangePattern(c.path), c.range) << c.path;
}

TEST_F(FactoryTest, ClaimRulesOfTheFileSystemClasses) {
  TempDir tmp;
  std::string file = tmp.write("f.txt", "x");
  // Without the legacy flag, an existing folder goes to TNTApiEnumerator.
  auto folder = THierarchicalEnumeratorFactory::CreateForPath(tmp.path(), {}, true);
  EXPECT_EQ(class_of(folder), "TNTApiEnumerator");
  // A missing folder is claimed; opening it fails later.
  auto missing = THierarchicalEnumeratorFactory::CreateForPath(tmp / "nope", {}, true);
  EXPECT_EQ(class_of(missing), "TNTApiEnumerator");
  // A file with a trailing delimiter is claimed too.
  auto file_as_folder = THierarchicalEnumeratorFactory::CreateForPath(file + "/", {}, true);
  // Treating the file as a folder fails with EOSError on the first Next, not when the enumerator
  // is created.
  EXPECT_THROW(file_as_folder->Next(), qor::EOSError);
  try {
    // An existing file without a delimiter is declined by every class, so the factory throws
    // ENotSupportedException naming the path.
    THierarchicalEnumeratorFactory::CreateForPath(file, {}, true);
    FAIL();
  } catch (const qor::ENotSupportedException& e) {
    EXPECT_EQ(e.message(), "This path type is not supported: " + file);
  }
  auto url = THierarchicalEnumeratorFactory::CreateForPath("file://" + tmp.path(), {}, true);
  auto items = 0;
  while (url->Next()) ++items;
  EXPECT_EQ(items, 1);
}

TEST_F(FactoryTest, LegacyFlagAndForceSwitch) {
  TempDir tmp;
  auto options = THierarchicalEnumeratorOptions::Create(heoLegacy);
  // heoLegacy picks TFileSystemEnumerator unless the arguments hold the force switch. The switch
  // matches with either / or - and in any case, but a longer word such as ...X does not count.
  EXPECT_EQ(class_of(THierarchicalEnumeratorFactory::CreateForPath(tmp.path(), options, true)),
            "TFileSystemEnumerator");
  for (const char* sw : {"/QOR_ForceNTEnumerator", "-qor_forcentenumerator"}) {
    qor::sysutils::SetProcessArguments({"travanel", sw, tmp.path()});
    EXPECT_EQ(class_of(THierarchicalEnumeratorFactory::CreateForPath(tmp.path(), options, true)),
              "TNTApiEnumerator")
        << sw;
  }
  qor::sysutils::SetProcessArguments({"travanel", "/QOR_ForceNTEnumeratorX"});
  // UseNTEnumerator is false for the legacy flags without the switch and true when no flags are
  // given.
  EXPECT_FALSE(UseNTEnumerator(options.Flags));
  EXPECT_TRUE(UseNTEnumerator({}));
}

TEST_F(FactoryTest, EmptyPath) {
  try {
    // An empty path is rejected with EInvalidArgumentValue, not passed to the registered classes.
    THierarchicalEnumeratorFactory::CreateForPath("", {}, true);
    FAIL();
  } catch (const qor::EInvalidArgumentValue& e) {
    EXPECT_EQ(e.message(), "The parameter pPath was invalid: \"\"     (Path may not be empty)");
  }
}

TEST_F(FactoryTest, RegistrationOrderAndPathRewriting) {
  std::vector<std::string> seen;
  TempDir tmp;
  // An existing file is declined by the file system classes and reaches the late class.
  std::string alias_target = tmp.write("plain.txt", "x");
  // The second argument places a class at the front (true) or the end (false) of the list, so
  // TFirst comes before the built-in protocols and TLate after them, as
  // GetKnownEnumeratorsProtocols shows.
  THierarchicalEnumeratorFactory::RegisterEnumerator(
      {"TLate", "late:",
       [&](std::string& p, const THierarchicalEnumeratorOptions&) {
         seen.push_back("late " + p);
         return std::shared_ptr<IHierarchicalEnumerator>();
       }},
      false);
  THierarchicalEnumeratorFactory::RegisterEnumerator(
      {"TFirst", "first:",
       [&](std::string& p, const THierarchicalEnumeratorOptions&) {
         seen.push_back("first " + p);
         if (p.rfind("fake:", 0) == 0)
           return std::static_pointer_cast<IHierarchicalEnumerator>(
               std::make_shared<FakeEnumerator>(p, std::vector<travanel_test::FakeItem>{}));
         // The path is passed by reference, so rewriting alias here makes every later class, down
         // to TLate, see the file path instead.
         if (p == "alias") p = alias_target;
         return std::shared_ptr<IHierarchicalEnumerator>();
       }},
      true);
  auto e = THierarchicalEnumeratorFactory::CreateForPath("fake://x", {}, false);
  EXPECT_EQ(class_of(e), "FakeEnumerator");
  EXPECT_EQ(THierarchicalEnumeratorFactory::GetKnownEnumeratorsProtocols(),
            (std::vector<std::string>{"first:", "mtp", "zip:", "webdav:", "vdisk:", "file:", "late:"}));
  seen.clear();
  try {
    THierarchicalEnumeratorFactory::CreateForPath("alias", {}, true);
    FAIL();
  } catch (const qor::ENotSupportedException& e) {
    // When no class returns an enumerator, the message still names the path as the caller gave it.
    EXPECT_EQ(e.message(), "This path type is not supported: alias");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"first alias", "late " + alias_target}));
}

TEST_F(FactoryTest, WildcardRootsGoThroughTheFilterHook) {
  TempDir tmp;
  tmp.write("d/a.txt", "");
  std::vector<std::string> filtered;
  // Without a filter the folder of a wildcard root is listed as it is.
  auto plain = THierarchicalEnumeratorFactory::CreateForPath(tmp / "d/*.txt", {}, true);
  EXPECT_EQ(plain->GetFormattedString(
                qor::metadata::FromViewType(qor::metadata::TViewType::vt_PathWithoutName)),
            tmp / "d/");
  THierarchicalEnumeratorFactory::SetWildcardFilterFactory(
      [&](std::shared_ptr<IHierarchicalEnumerator> e, const std::string& w) {
        filtered.push_back(w);
        return e;
      });
  THierarchicalEnumeratorFactory::CreateForPath(tmp / "d/*.txt", {}, true);
  THierarchicalEnumeratorFactory::CreateForPath(tmp / "d/*.txt", {}, false);
  THierarchicalEnumeratorFactory::CreateForPath(tmp / "d/*", {}, true);
  THierarchicalEnumeratorFactory::CreateForPath(tmp / "d/", {}, true);
  // The hook runs only with wildcard handling on and a wildcard part other than a lone *, so of
  // the four calls only the first reaches it, with *.txt.
  EXPECT_EQ(filtered, std::vector<std::string>{"*.txt"});
}
