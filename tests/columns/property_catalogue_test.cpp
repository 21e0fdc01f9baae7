/*
 * Checks the TPropertyCatalogue singleton against the key table in property_keys.inc and against
 * itself: every table key must be found both by name and by key and map back to the same entry,
 * names must be unique ignoring case, keys unique, and each entry valid, titled and under
 * "System.".
 */
#include "columns/property_catalogue.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "columns/meta_data_helper.hpp"

namespace qor::metadata {
namespace {

// The .inc file is included inside the braces, so its entries become this array's initialisers.
const TPropertyDescription kHeaderKeys[] = {
#include "columns/property_keys.inc"
};

// Casts to unsigned char before toupper, since a negative char is outside its allowed range.
std::string upper(std::string_view pText) {
  std::string s(pText);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(PropertyCatalogueTest, EveryHeaderKeyIsNamedAndFound) {
  const auto& catalogue = TPropertyCatalogue::Instance();
  // Pins the table size: adding or removing a key in the .inc file requires changing 395.
  ASSERT_EQ(std::size(kHeaderKeys), 395u);
  for (const auto& key : kHeaderKeys) {
    const auto* byName = catalogue.FindByName(key.fCanonicalName);
    ASSERT_NE(byName, nullptr) << key.fCanonicalName;
    EXPECT_EQ(byName->fKey, key.fKey) << key.fCanonicalName;
    const auto* byKey = catalogue.FindByKey(key.fKey);
    ASSERT_NE(byKey, nullptr) << key.fCanonicalName;
    EXPECT_EQ(byKey->fCanonicalName, key.fCanonicalName);
  }
}

TEST(PropertyCatalogueTest, NamesAndKeysAreUniqueAndTitled) {
  std::set<std::string> names;
  std::set<std::string> keys;
  for (const auto& p : TPropertyCatalogue::Instance().Properties()) {
    // Names are compared upper-cased, so two names differing only in case count as duplicates.
    EXPECT_TRUE(names.insert(upper(p.fCanonicalName)).second) << p.fCanonicalName;
    EXPECT_TRUE(keys.insert(p.fKey.fmtid.to_string() + std::to_string(p.fKey.pid)).second)
        << p.fCanonicalName;
    EXPECT_TRUE(p.fKey.IsValid()) << p.fCanonicalName;
    EXPECT_FALSE(p.fTitle.empty()) << p.fCanonicalName;
    EXPECT_TRUE(p.fCanonicalName.starts_with("System.")) << p.fCanonicalName;
  }
  // The catalogue holds more properties than the 395 listed in the header table.
  EXPECT_GT(names.size(), 395u);
}

// FromString ignores case and ToString returns the catalogue's spelling; an unknown name gives ""
// and pdtUnknown, and its title is skipped because DisplayName has no catalogue entry to use.
TEST(PropertyCatalogueTest, NamesAndTitles) {
  struct {
    const char* fName;
    const char* fCanonical;  // "" when unknown
    const char* fTitle;
    std::uint8_t fDisplayType;
  } const cases[] = {
      {"system.photo.datetaken", "System.Photo.DateTaken", "Date taken", pdtDateTime},
      {"SYSTEM.FREESPACE", "System.FreeSpace", "Space free", pdtNumber},
      {"System.Audio.ChannelCount", "System.Audio.ChannelCount", "Channel count", pdtNumber},
      {"System.MIMEType", "System.MIMEType", "MIME type", pdtString},
      {"System.Contact.BusinessAddress1Street", "System.Contact.BusinessAddress1Street",
       "Business address1 street", pdtString},
      {"System.NoSuchThing", "", "", pdtUnknown},
  };
  for (const auto& c : cases) {
    TShellColumnId id = TShellColumnId::FromString(c.fName);
    EXPECT_EQ(id.ToString(), c.fCanonical) << c.fName;
    EXPECT_EQ(id.GetDisplayType(), c.fDisplayType) << c.fName;
    if (*c.fCanonical) EXPECT_EQ(TMetaDataHelper::DisplayName(id), c.fTitle) << c.fName;
  }
}

}  // namespace
}  // namespace qor::metadata
