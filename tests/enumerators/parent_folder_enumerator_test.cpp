// The root folder as the single item of a level, its values from the root's supplier.
#include "enumerators/parent_folder_enumerator.hpp"

#include <gtest/gtest.h>

#include "enumerators/fake_enumerator.hpp"
#include "columns/view_type.hpp"

namespace travanel_test {
namespace {

using qor::enumerators::IHierarchicalEnumeratorPtr;
using qor::enumerators::IMetaDataFormatter;
using qor::enumerators::IMetaDataSupplier;
using qor::enumerators::kNullValue;
using qor::enumerators::TMetaDataValue;
using qor::enumerators::TParentFolderEnumerator;
using qor::enumerators::TQorFileTime;
using qor::metadata::FromViewType;
using qor::metadata::TShellColumnId;
using qor::metadata::TViewType;

// Turns a view type into the shell column id that the enumerators look values up by.
TShellColumnId col(TViewType pKind) { return FromViewType(pKind); }

// A root enumerator that answers column values itself, as some enumerators do.
class SupplyingEnumerator : public FakeEnumerator, public IMetaDataSupplier {
 public:
  SupplyingEnumerator() : FakeEnumerator("/data/", {}) {}
  std::shared_ptr<qor::enumerators::IRemoteStorageService> GetRemoteStorageService() override {
    return nullptr;
  }
  // Answers four columns and returns null for the rest. The owner text carries extra bytes around
  // root, which the formatted owner drops as checked below. DisplayPath is built from the full
  // path of the object being formatted.
  TMetaDataValue GetValue(IMetaDataFormatter& pObject, const TShellColumnId& pColumn,
                          bool&) override {
    if (pColumn == col(TViewType::vt_LastChange)) return TMetaDataValue::FromDate({1234});
    if (pColumn == col(TViewType::vt_Attributes)) return TMetaDataValue::FromInt64(0x11);
    if (pColumn == col(TViewType::vt_Owner))
      return TMetaDataValue::FromString(
          "\xE2\x80\xAA"
          "root\xE2\x80\xAC");
    if (pColumn == col(TViewType::vt_DisplayPath))
      return TMetaDataValue::FromString(pObject.GetFormattedString(col(TViewType::vt_FullPath)));
    return TMetaDataValue::Null();
  }
};

TEST(ParentFolderEnumeratorTest, NameOfTheRootItem) {
  struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/", "/"},
      {"/data/", "/data/"},
      {"/data", "data"},
      {"/srv/data", "data"},
  };
  // A path ending in a delimiter names the item by the whole path, otherwise by its last
  // component; the full path stays as given.
  for (const auto& c : cases) {
    TParentFolderEnumerator item(c.path, nullptr);
    EXPECT_EQ(item.GetObjectName(), c.name) << c.path;
    EXPECT_EQ(item.GetFormattedString(col(TViewType::vt_Name)), c.name) << c.path;
    EXPECT_EQ(item.GetFullPath(), c.path);
  }
}

TEST(ParentFolderEnumeratorTest, OneItemThenTheRootsEnumerator) {
  IHierarchicalEnumeratorPtr child =
      std::make_shared<FakeEnumerator>("/data/", std::vector<FakeItem>{});
  // The level yields exactly one folder item, attributes 0x10, and its child is the given
  // enumerator, the same object on every call. After the item Next returns false, and Reset makes
  // the level walkable again.
  auto level = TParentFolderEnumerator::Create("/data", child);
  EXPECT_TRUE(level->Next());
  EXPECT_TRUE(level->IsFolder());
  EXPECT_EQ(level->GetAttributes(), 0x10u);
  EXPECT_EQ(level->GetChildHierarchicalEnumerator(), child);
  EXPECT_EQ(level->GetChildHierarchicalEnumerator(), child);
  EXPECT_FALSE(level->Next());
  level->Reset();
  EXPECT_TRUE(level->Next());
  EXPECT_FALSE(level->Next());
}

TEST(ParentFolderEnumeratorTest, ValuesFromTheSupplier) {
  auto level = TParentFolderEnumerator::Create("/data", std::make_shared<SupplyingEnumerator>());
  ASSERT_TRUE(level->Next());
  // These values come from the supplier: change date 1234, attributes 0x11 shown as RD, the owner
  // root, and the display path /data, taken from the item's own full path.
  EXPECT_EQ(level->GetLastChangeDate(), TQorFileTime{1234});
  EXPECT_EQ(level->GetPlainValue(col(TViewType::vt_LastChange)), 1234);
  // The supplier has no value: 0, not the null value.
  EXPECT_EQ(level->GetPlainValue(col(TViewType::vt_CreationDate)), 0);
  EXPECT_EQ(level->GetFormattedString(col(TViewType::vt_Attributes)), "RD");
  EXPECT_EQ(level->GetFormattedString(col(TViewType::vt_Owner)), "root");
  EXPECT_EQ(level->GetFormattedString(col(TViewType::vt_DisplayPath)), "/data");
  EXPECT_EQ(level->GetFormattedString(col(TViewType::vt_FileType)), "Folder");
  // The protocol prefix comes from the wrapped enumerator, and the type Folder from the folder
  // attribute; the size is 0.
  EXPECT_EQ(level->GetFormattedString(col(TViewType::vt_ProtocolPrefix)), "fake:");
  EXPECT_EQ(level->GetSize(), 0);
}

TEST(ParentFolderEnumeratorTest, NoSupplierNoValues) {
  // The fake protocol has no storage service registered.
  auto level = TParentFolderEnumerator::Create(
      "/data", std::make_shared<FakeEnumerator>("/data/", std::vector<FakeItem>{}));
  ASSERT_TRUE(level->Next());
  // Without a supplier the dates are kNullValue and the owner is empty, while the name is still
  // taken from the path.
  EXPECT_EQ(level->GetPlainValue(col(TViewType::vt_LastChange)), kNullValue);
  EXPECT_EQ(level->GetFormattedString(col(TViewType::vt_Owner)), "");
  EXPECT_EQ(level->GetFormattedString(col(TViewType::vt_Name)), "data");
}

}  // namespace
}  // namespace travanel_test
