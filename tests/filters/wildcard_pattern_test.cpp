/*
 * Checks how TWildcardPattern turns user text into a matcher and a target column. A target is
 * either given or guessed: a '/' or '\' in the text makes it the display path, otherwise the
 * object name. The converted text decides the matcher kind: plain text becomes contains, a single
 * leading or trailing star becomes ends-with or starts-with, a rooted path becomes starts-with,
 * and anything else stays a full wildcard. FakeItem plays an item of a walk, deriving name and
 * folder flag from its path. Include/exclude inversion, activation, environment and date
 * expansion, equality, other targets and the TPatternList combination of include and exclude are
 * covered as well.
 */
#include "filters/wildcard_pattern.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>

#include "sysutils/exceptions.hpp"
#include "filters/pattern_list.hpp"
#include "sysutils/date_utils.hpp"

namespace qor::filters {
namespace {

using metadata::FromViewType;
using metadata::TShellColumnId;
using metadata::TViewType;
using Kind = TWildcardPattern::TMatcherKind;

// Object-name target, the guess for text without path delimiters.
const TShellColumnId kName = PatternTargetId(TPatternTarget::ptaObjectName);
// Display-path target, the guess for text containing '/' or '\'.
const TShellColumnId kPath = FromViewType(TViewType::vt_DisplayPath);

// An item of a walk: its full path decides name and folder flag.
class FakeItem : public IPatternSubject {
 public:
  explicit FakeItem(std::string pFullPath) : fFullPath(std::move(pFullPath)) {}
  // Columns that are not view types yield an empty string, as do view types the fake does not
  // model.
  std::string GetFormattedString(const TShellColumnId& pColumn) const override {
    if (!metadata::IsViewType(pColumn)) return "";
    switch (metadata::ViewType(pColumn)) {
      case TViewType::vt_Name: {
        std::string p = fFullPath;
        if (p.size() > 1 && p.back() == '/') p.pop_back();
        // One trailing '/' is stripped first so a folder yields its own name: "/top/mid/" gives
        // "mid". If no '/' is left, rfind returns npos and npos + 1 wraps to 0, giving the whole
        // string.
        return p.substr(p.rfind('/') + 1);
      }
      case TViewType::vt_DisplayPath:
      case TViewType::vt_FullPath:
        return fFullPath;
      // Fixed owner name and SID so the owner-target test can match either form.
      case TViewType::vt_Owner:
        return "alice";
      case TViewType::vt_OwnerSID:
        return "S-1-22-1-1000";
      default:
        return "";
    }
  }
  // A trailing '/' is the fake's only folder marker.
  bool IsFolder() const override { return fFullPath.ends_with('/'); }

 private:
  std::string fFullPath;
};

struct ConversionCase {
  const char* text;
  TShellColumnId target;
  const char* converted;
  Kind kind;
};

// Expectations: quoted text becomes an exact wildcard without the quotes. An unquoted "*.*"
// becomes contains ".". A wildcard ending in "*.*" gains another ".*", because the matcher lets a
// trailing ".*" match no extension and the extra part keeps a dot required. Text with a semicolon
// is framed with a star on the side away from it. Relative path wildcards gain a leading star.
// File-type targets stay unchanged wildcards.
TEST(WildcardPattern, ConversionTable) {
  const ConversionCase cases[] = {
      {"*.tmp", kName, ".tmp", Kind::mkEndsWith},
      {"tmp", kName, "tmp", Kind::mkContains},
      {"tmp*", kName, "tmp", Kind::mkStartsWith},
      {"*.*", kName, ".", Kind::mkContains},
      {"*", kName, "*", Kind::mkWildcard},
      {"a?c", kName, "a?c", Kind::mkWildcard},
      {"tmp;", kName, "*tmp;", Kind::mkWildcard},
      {";tmp", kName, ";tmp*", Kind::mkWildcard},
      {"*.log;*.tmp", kName, "*.log;*.tmp", Kind::mkWildcard},
      {"   ", kName, "   ", Kind::mkContains},
      {"*.", kName, "*.", Kind::mkWildcard},
      {"\"abc\"", kName, "abc", Kind::mkWildcard},
      {"\"*abc*\"", kName, "*abc*", Kind::mkWildcard},
      {"\"*.*\"", kName, "*.*.*", Kind::mkWildcard},
      {"*/System32/*.DLL", kPath, "*/System32/*.DLL", Kind::mkWildcard},
      {"/data", kPath, "/data", Kind::mkStartsWith},
      {"Windows/System32", kPath, "Windows/System32", Kind::mkContains},
      {"System32/*.dll", kPath, "*System32/*.dll", Kind::mkWildcard},
      {"/tmp/*.*", kPath, "/tmp/*.*.*", Kind::mkWildcard},
      {"/tmp/*.*", kPath, "/tmp/*.*.*", Kind::mkWildcard},
      {"C:\\Temp", kPath, "C:\\Temp", Kind::mkStartsWith},
      {"/a;", kPath, "/a;", Kind::mkWildcard},
      {"x*", PatternTargetId(TPatternTarget::ptaFileType), "x*", Kind::mkWildcard},
      {"doc", PatternTargetId(TPatternTarget::ptaFileType), "doc", Kind::mkWildcard},
  };
  for (const auto& c : cases) {
    TWildcardPattern pattern(c.text, c.target, ptyInclude);
    EXPECT_EQ(pattern.GetPattern(), c.converted) << c.text;
    EXPECT_EQ(pattern.MatcherKind(), c.kind) << c.text;
  }
}

// GetPattern keeps the plain blanks as contains text, while GetPatternText shows them framed in
// stars; the item with a single blank must not match two blanks.
TEST(WildcardPattern, BlankTextIsFramedInStars) {
  TWildcardPattern pattern("  ", kName, ptyInclude);
  EXPECT_EQ(pattern.GetPatternText(), "*  *");
  EXPECT_TRUE(pattern.Matches(FakeItem("/a/x  y"), false));
  EXPECT_FALSE(pattern.Matches(FakeItem("/a/x y"), false));
}

// The target is guessed from the text alone when none is given.
TEST(WildcardPattern, GuessesTargetFromDelimiters) {
  EXPECT_EQ(TWildcardPattern("*.txt", ptyInclude).GetTarget(), kName);
  EXPECT_EQ(TWildcardPattern("*/sub/*", ptyInclude).GetTarget(), kPath);
  EXPECT_EQ(TWildcardPattern("*\\sub\\*", ptyInclude).GetTarget(), kPath);
}

struct MatchCase {
  const char* pattern;
  const char* item;  // full path; a trailing "/" marks a folder
  bool expected;
};

// A starts-with on "/data" also accepts "/database/", since no delimiter is required after the
// prefix.
TEST(WildcardPattern, MatchesTable) {
  const MatchCase cases[] = {
      {"*.tmp", "/d/a.tmp", true},
      {"*.tmp", "/d/B.TMP", true},
      {"*.tmp", "/d/a.tmpx", false},
      {"tmp", "/d/mytmpfile", true},
      {"tmp", "/d/TMP", true},
      {"tmp", "/tmp/other", false},  // the name target ignores the folder
      {"*/System32/*.DLL", "/Windows/System32/kernel32.dll", true},
      {"*/System32/*.DLL", "/Windows/kernel32.dll", false},
      {"/data", "/data/", true},
      {"/data", "/data/x/y.txt", true},
      {"/data", "/database/", true},
      {"/data", "/other/data/", false},
      {"*.", "/d/README", true},
      {"*.", "/d/a.txt", false},
      {"*.*", "/d/a.txt", true},
      {"*.*", "/d/README", false},
      {"/tmp/*.*", "/tmp/a.txt", true},
      {"/tmp/*.*", "/tmp/README", false},
      {"\"abc\"", "/d/abc", true},
      {"\"abc\"", "/d/xabcx", false},
      {"\"a*\"", "/d/ABC", true},
      {"*.log;*.tmp", "/d/x.log", true},
      {"*.log;*.tmp", "/d/x.tmp", true},
      {"*.log;*.tmp", "/d/x.txt", false},
  };
  for (const auto& c : cases) {
    TWildcardPattern pattern(c.pattern, ptyInclude);
    EXPECT_EQ(pattern.Matches(FakeItem(c.item), false), c.expected)
        << c.pattern << " vs " << c.item;
  }
}

// Recognised roots include a leading '/', UNC and drive paths, a URL scheme and a volume name with
// a full GUID; a malformed GUID, a relative path, a single letter and empty text are not rooted.
TEST(WildcardPattern, RootedPaths) {
  const std::pair<const char*, bool> cases[] = {
      {"/data", true},
      {"\\\\server\\share", true},
      {"C:\\x", true},
      {"https://host/x", true},
      {"Volume{12345678-1234-1234-1234-123456789012}\\", true},
      {"Volume{x}", false},
      {"data/x", false},
      {"c", false},
      {"", false},
  };
  for (auto [text, rooted] : cases) EXPECT_EQ(TCustomPattern::IsRootedPath(text), rooted) << text;
}

// Under a path target, "*." requires no dot after the last delimiter only. A prefix such as "/x/"
// must still fit the whole path.
TEST(WildcardPattern, NoExtensionPatternOnFullPaths) {
  const MatchCase cases[] = {
      {"*.", "/x/README", true},    {"*.", "/x.d/README", true},     {"*.", "/x/a.txt", false},
      {"*.", "/x/README/", true},   {"*.", "/x.d/sub/", false},  // nothing after the last delimiter
      {"/x/*.", "/x/README", true}, {"/x/*.", "/y.d/README", false},  // the whole path must fit
  };
  for (const auto& c : cases) {
    TWildcardPattern pattern(c.pattern, kPath, ptyInclude);
    // Every case keeps the no-extension ending after conversion.
    EXPECT_TRUE(pattern.EndsWithNoExtensionPattern());
    EXPECT_EQ(pattern.Matches(FakeItem(c.item), false), c.expected)
        << c.pattern << " vs " << c.item;
  }
  // A name with a dot and no delimiter never matches "*.".
  EXPECT_FALSE(TWildcardPattern("*.", kName, ptyInclude).MatchesString("a.b"));
}

// For a path target an exact pattern is retried with the trailing '/' removed, so a folder path
// matches; a name target gets no such retry.
TEST(WildcardPattern, PathTargetsRetryWithoutTrailingDelimiter) {
  TWildcardPattern pattern("\"/data/sub\"", kPath, ptyInclude);
  EXPECT_TRUE(pattern.MatchesString("/data/sub/"));
  EXPECT_FALSE(pattern.MatchesString("/data/sub/x/"));
  TWildcardPattern name_pattern("\"sub\"", kName, ptyInclude);
  EXPECT_FALSE(name_pattern.MatchesString("sub/"));
}

// The second Matches argument applies exclude inversion: false reports the raw match, true inverts
// it for an exclude pattern.
TEST(WildcardPattern, ExcludeInvertsOnlyWhenAsked) {
  TWildcardPattern pattern("*.tmp", ptyExclude);
  FakeItem tmp("/d/a.tmp"), txt("/d/a.txt");
  EXPECT_TRUE(pattern.Matches(tmp, false));
  EXPECT_FALSE(pattern.Matches(tmp, true));
  EXPECT_TRUE(pattern.Matches(txt, true));
  // An inactive pattern matches everything, whatever its text or type.
  pattern.SetActive(false);
  EXPECT_TRUE(pattern.MatchesAll());
  EXPECT_TRUE(pattern.Matches(txt, false));
}

// Empty text throws both in the constructor and in SetPattern. After the failed SetPattern the
// previous text "x" is kept.
TEST(WildcardPattern, EmptyTextIsRejected) {
  EXPECT_THROW(TWildcardPattern("", ptyInclude), EInvalidArgumentValue);
  TWildcardPattern pattern("x", ptyInclude);
  try {
    pattern.SetPattern("");
    FAIL();
  } catch (const EInvalidArgumentValue& e) {
    EXPECT_NE(std::string(e.what()).find("Empty patterns are not allowed!"), std::string::npos);
  }
  EXPECT_EQ(pattern.GetPattern(), "x");
}

// SetPattern re-converts the text but keeps the earlier guessed path target and the exclude type;
// a relative path without wildcards becomes contains.
TEST(WildcardPattern, SetPatternKeepsGuessedTarget) {
  TWildcardPattern pattern("*/a/*", ptyExclude);
  pattern.SetPattern("b");
  EXPECT_EQ(pattern.GetTarget(), kPath);
  EXPECT_EQ(pattern.GetPattern(), "b");
  EXPECT_EQ(pattern.MatcherKind(), Kind::mkContains);
  EXPECT_EQ(pattern.GetPatternType(), ptyExclude);
}

TEST(WildcardPattern, ExpandsEnvironmentAndDate) {
  ::setenv("TRAVANEL_PATTERN_TEST", "abc", 1);
  // An undefined variable is left in the text with its percent signs.
  EXPECT_EQ(TWildcardPattern("%TRAVANEL_PATTERN_TEST%", kName, ptyInclude).GetPattern(), "abc");
  EXPECT_EQ(TWildcardPattern("%TRAVANEL_NOT_DEFINED_X%", kName, ptyInclude).GetPattern(),
            "%TRAVANEL_NOT_DEFINED_X%");
  const std::string today = sysutils::TDateUtils::DateTimeToString(
      sysutils::FileTimeToLocalDateTime(sysutils::FileTimeNow()), sysutils::TDateFormat::dfDate);
  ASSERT_FALSE(today.empty());
  // %date% expands to today's local date in the dfDate format, so an item named with that date
  // matches as contains.
  TWildcardPattern date("%date%", kName, ptyInclude);
  EXPECT_EQ(date.GetPattern(), today);
  EXPECT_TRUE(date.Matches(FakeItem("/d/report " + today + ".txt"), false));
}

// MatchesAll holds only for an active include "*". ToString writes the matcher kind back as
// wildcard text: a trailing star for starts-with, stars on both sides for contains.
TEST(WildcardPattern, MatchesAllToStringEquals) {
  EXPECT_TRUE(TWildcardPattern("*", ptyInclude).MatchesAll());
  EXPECT_FALSE(TWildcardPattern("*", ptyExclude).MatchesAll());
  EXPECT_EQ(TWildcardPattern("*.txt", ptyInclude).ToString(), "*.txt");
  EXPECT_EQ(TWildcardPattern("/data", ptyInclude).ToString(), "/data*");
  EXPECT_EQ(TWildcardPattern("tmp", ptyInclude).ToString(), "*tmp*");
  EXPECT_EQ(TWildcardPattern("C:\\Data", ptyInclude).ToString(), "C:\\Data*");
  EXPECT_EQ(TWildcardPattern("sub/dir", ptyInclude).ToString(), "*sub/dir*");
  auto a = std::make_shared<TWildcardPattern>("*.TXT", ptyInclude);
  auto b = std::make_shared<TWildcardPattern>("*.txt", ptyInclude);
  auto c = std::make_shared<TWildcardPattern>("*.txt", ptyExclude);
  // Text compares without regard to case. With true as the second argument the active flag must
  // also agree, as the inactive b shows.
  EXPECT_TRUE(a->Equals(b, true));
  EXPECT_FALSE(a->Equals(c, false));
  b->SetActive(false);
  EXPECT_TRUE(a->Equals(b, false));
  EXPECT_FALSE(a->Equals(b, true));
}

// FileName applies only to files and FolderName only to folders. ParentFolderName is the direct
// parent, "top" for the folder "/top/mid/". AnyParentFolderName checks the ancestors but not the
// item's own name.
TEST(WildcardPattern, OtherTargets) {
  FakeItem file("/top/mid/a.txt"), folder("/top/mid/");
  auto with = [](const char* pText, TPatternTarget pTarget) {
    return TWildcardPattern(pText, PatternTargetId(pTarget), ptyInclude);
  };
  EXPECT_TRUE(with("a*", TPatternTarget::ptaFileName).Matches(file, false));
  EXPECT_FALSE(with("mid", TPatternTarget::ptaFileName).Matches(folder, false));
  EXPECT_TRUE(with("mid", TPatternTarget::ptaFolderName).Matches(folder, false));
  EXPECT_FALSE(with("a*", TPatternTarget::ptaFolderName).Matches(file, false));
  EXPECT_TRUE(with("\"mid\"", TPatternTarget::ptaParentFolderName).Matches(file, false));
  EXPECT_TRUE(with("\"top\"", TPatternTarget::ptaParentFolderName).Matches(folder, false));
  EXPECT_TRUE(with("\"top\"", TPatternTarget::ptaAnyParentFolderName).Matches(file, false));
  EXPECT_FALSE(with("\"a.txt\"", TPatternTarget::ptaAnyParentFolderName).Matches(file, false));
  EXPECT_TRUE(with("ali", TPatternTarget::ptaOwner).Matches(file, false));
  EXPECT_TRUE(with("S-1-22-1-*", TPatternTarget::ptaOwner).Matches(file, false));
}

// On a plain path string a name target takes the last component, so "/x.txt/y" is judged by "y".
// An owner target cannot be answered from a path and throws.
TEST(WildcardPattern, PathStringVariant) {
  TWildcardPattern name("*.txt", ptyInclude);
  EXPECT_TRUE(name.Matches(std::string_view("/x/y/a.TXT"), false));
  EXPECT_FALSE(name.Matches(std::string_view("/x.txt/y"), false));
  TWildcardPattern path("*/y/*", ptyInclude);
  EXPECT_TRUE(path.Matches(std::string_view("/x/y/a"), false));
  TWildcardPattern owner("x", PatternTargetId(TPatternTarget::ptaOwner), ptyInclude);
  EXPECT_THROW(owner.Matches(std::string_view("/x"), false), EUnknownEnumException);
}

// An item must match the include pattern and not the exclude one; empty texts for both produce a
// list that matches anything rather than throwing.
TEST(PatternList, IncludeAndExclude) {
  auto only_txt = TPatternList::CreateFor("*.txt");
  EXPECT_TRUE(only_txt->Matches(FakeItem("/d/a.txt")));
  EXPECT_FALSE(only_txt->Matches(FakeItem("/d/a.doc")));
  EXPECT_EQ(only_txt->ExcludePattern(), nullptr);
  auto both = TPatternList::CreateFor("*.txt", "old*");
  EXPECT_TRUE(both->Matches(FakeItem("/d/new.txt")));
  EXPECT_FALSE(both->Matches(FakeItem("/d/old.txt")));
  EXPECT_TRUE(TPatternList::CreateFor("", "")->Matches("/anything"));
}

}  // namespace
}  // namespace qor::filters
