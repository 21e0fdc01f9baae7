/*
 * Checks how property keys parsed from their canonical names are sorted. ItemKeyKind gives the
 * listing column a key stands for, VolumeKeyOf gives the volume figure, and IsMimeTypeKey
 * recognizes the MIME type key.
 */
#include "properties/item_property_keys.hpp"

#include <gtest/gtest.h>

namespace qor::properties {
namespace {

// Each key is one of three sorts: an item column paired with vkNone, a volume key with no column,
// or, like System.Title, neither.
TEST(ItemPropertyKeysTest, KeysOfTheItemAndItsVolume) {
  struct {
    const char* fName;
    std::optional<TViewType> fKind;
    TVolumeKey fVolume;
  } const cases[] = {
      {"System.Size", TViewType::vt_Size, TVolumeKey::vkNone},
      {"System.ItemNameDisplay", TViewType::vt_Name, TVolumeKey::vkNone},
      {"System.DateModified", TViewType::vt_LastChange, TVolumeKey::vkNone},
      {"System.ItemFolderPathDisplay", TViewType::vt_DisplayPathWithoutName, TVolumeKey::vkNone},
      {"System.FileOwner", TViewType::vt_Owner, TVolumeKey::vkNone},
      {"System.Link.TargetParsingPath", TViewType::vt_LinkTarget, TVolumeKey::vkNone},
      {"System.FreeSpace", std::nullopt, TVolumeKey::vkFreeSpace},
      {"System.Capacity", std::nullopt, TVolumeKey::vkCapacity},
      {"System.Volume.FileSystem", std::nullopt, TVolumeKey::vkFileSystem},
      {"System.Title", std::nullopt, TVolumeKey::vkNone},
  };
  for (const auto& c : cases) {
    auto key = TShellColumnId::FromString(c.fName);
    // Every name must parse; otherwise the two lookups would be testing an invalid key.
    ASSERT_TRUE(key.IsValid()) << c.fName;
    EXPECT_EQ(ItemKeyKind(key), c.fKind) << c.fName;
    EXPECT_EQ(VolumeKeyOf(key), c.fVolume) << c.fName;
  }
  EXPECT_TRUE(IsMimeTypeKey(TShellColumnId::FromString("System.MIMEType")));
}

}  // namespace
}  // namespace qor::properties
