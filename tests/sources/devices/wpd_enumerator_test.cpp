/*
 * Checks TWPDEnumerator over the phone built by AddPhone, once per back end. The tests cover which
 * paths it claims and how they become "This PC/..." paths, the rows of a walk and their names,
 * attributes, sizes and dates, recovery from busy answers, hashing through
 * TWPDRemoteStorageService, the stream of a device that cannot be opened, and registration with
 * the enumerator factory and the shell namespace.
 */
#include "sources/devices/wpd_enumerator.hpp"

#include <gtest/gtest.h>

#include "columns/view_type.hpp"
#include "device_fixture.hpp"
#include "enumerators/shell_namespace.hpp"
#include "sources/devices/wpd_remote_storage_service.hpp"
#include "sources/sources.hpp"

namespace qor::enumerators::devices_test {
namespace {

using metadata::FromViewType;
using metadata::TViewType;
using WPDEnumeratorTest = DeviceTest;
DEVICE_BACK_ENDS(WPDEnumeratorTest);

TEST_P(WPDEnumeratorTest, WalksFromDeviceStorageOrFolder) {
  AddPhone();
  const std::vector<std::string> whole = {
      "This PC/MyPhone/Internal storage/",
      "This PC/MyPhone/Internal storage/DCIM/",
      "This PC/MyPhone/Internal storage/DCIM/Camera/",
      "This PC/MyPhone/Internal storage/DCIM/Camera/IMG_1.jpg",
      "This PC/MyPhone/Internal storage/notes.txt",
      "This PC/MyPhone/SD card/",
      "This PC/MyPhone/SD card/music.mp3",
  };
  const std::vector<std::string> camera = {"This PC/MyPhone/Internal storage/DCIM/Camera/",
                                           "This PC/MyPhone/Internal storage/DCIM/Camera/IMG_1.jpg"};
  struct {
    std::string path;
    std::string enumerated;
    std::vector<std::string> rows;
  } cases[] = {
      {"MyPhone", "This PC/MyPhone", whole},
      {"This PC/MyPhone/", "This PC/MyPhone", whole},
      {"mtp://MyPhone", "This PC/MyPhone", whole},
      // Names match ignoring case; the path keeps the spelling it was given.
      {"MyPhone/internal STORAGE/DCIM",
       "This PC/MyPhone/internal STORAGE/DCIM",
       {"This PC/MyPhone/internal STORAGE/DCIM/Camera/",
        "This PC/MyPhone/internal STORAGE/DCIM/Camera/IMG_1.jpg"}},
      {"This PC\\MyPhone\\Internal storage\\DCIM\\", "This PC/MyPhone/Internal storage/DCIM",
       camera},
      {"mtp:MyPhone/Internal storage/DCIM", "This PC/MyPhone/Internal storage/DCIM", camera},
  };
  for (const auto& c : cases) {
    auto enumerator = Create(c.path);
    ASSERT_NE(enumerator, nullptr) << c.path;
    auto* device_enumerator = dynamic_cast<TWPDEnumerator*>(enumerator.get());
    EXPECT_EQ(device_enumerator->GetEnumeratedPath(), c.enumerated) << c.path;
    EXPECT_EQ(Walk(enumerator), c.rows) << c.path;
  }
}

// Unknown names, a leading "/", other URL schemes, drive paths and a lone "This PC" give no
// enumerator.
TEST_P(WPDEnumeratorTest, OtherPathsAreNotClaimed) {
  AddPhone();
  for (const char* path : {"Other", "/MyPhone", "http://MyPhone/x", "C:\\MyPhone", "This PC"})
    EXPECT_EQ(Create(path), nullptr) << path;
}

// Creation succeeds for a missing folder; the error comes on the first Next and names the
// normalized full path.
TEST_P(WPDEnumeratorTest, MissingFolderRaisesPathNotFoundWithThePath) {
  AddPhone();
  auto enumerator = Create("MyPhone/Internal storage/Missing");
  ASSERT_NE(enumerator, nullptr);
  std::string message;
  EXPECT_EQ(ErrorOf([&] { enumerator->Next(); }, &message), platform::kErrorPathNotFound);
  EXPECT_NE(message.find("This PC/MyPhone/Internal storage/Missing"), std::string::npos)
      << message;
}

// The name is the original file name when there is one ("plain.bin" over "Ignored name"),
// otherwise the trimmed Name, otherwise the trimmed object ID ("o7"). The ObjectID column keeps "
// o7 " untrimmed. A missing size reads 0, and music.mp3 counts its five content bytes.
TEST_P(WPDEnumeratorTest, NamesAttributesSizesAndDates) {
  auto& phone = AddPhone();
  auto& named = TFakeDeviceBackEnd::AddFile(phone, "s20001", "o6", "", "");
  named.Values.OriginalFileName.reset();
  named.Values.Name = " Only a name ";
  auto& bare = TFakeDeviceBackEnd::AddFile(phone, "s20001", " o7 ", "", "xy");
  bare.Values.OriginalFileName.reset();
  bare.Values.IsHidden = true;
  bare.Values.IsSystem = true;
  auto& plain = TFakeDeviceBackEnd::AddFile(phone, "s20001", "o8", "plain.bin", "");
  plain.Values.Name = "Ignored name";
  plain.Values.IsHidden = false;
  plain.Values.Size.reset();

  auto enumerator = Create("MyPhone/SD card");
  struct TItem {
    std::string name;
    TAttributes attributes;
    std::int64_t size;
    std::string object_id;
    bool operator==(const TItem&) const = default;
  };
  std::vector<TItem> items;
  while (enumerator->Next())
    items.push_back({enumerator->GetObjectName(), enumerator->GetAttributes(),
                     enumerator->GetSize(),
                     enumerator->GetFormattedString(FromViewType(TViewType::vt_ObjectID))});
  const std::vector<TItem> expected = {
      {"music.mp3", 0, 5, "o5"},
      {"Only a name", 0, 0, "o6"},
      {"o7", kFileAttributeHidden | kFileAttributeSystem, 2, " o7 "},
      {"plain.bin", 0, 0, "o8"},
  };
  EXPECT_EQ(items, expected);

  // Storages are folders; dates come as the device gives them.
  auto camera = Create("MyPhone/Internal storage/DCIM/Camera");
  auto* image = dynamic_cast<TWPDEnumerator*>(camera.get());
  ASSERT_TRUE(image->Next());
  EXPECT_EQ(image->GetLastChangeDate(), sysutils::TQorFileTime::FromUnix(1700000000));
  EXPECT_EQ(image->GetCreationDate(), sysutils::TQorFileTime::FromUnix(1600000000));
  EXPECT_EQ(image->GetPlainValue(FromViewType(TViewType::vt_DirLevelAbsolute)), 5);
  auto storages = Create("MyPhone");
  ASSERT_TRUE(storages->Next());
  // A storage is a functional object but is listed as a directory.
  EXPECT_EQ(storages->GetAttributes(), kFileAttributeDirectory);
  EXPECT_EQ(storages->GetObjectName(), "Internal storage");
}

TEST_P(WPDEnumeratorTest, BusyDeviceRecoversDuringWalk) {
  AddPhone();
  auto enumerator = Create("MyPhone/Internal storage");
  fBackEnd->SetBusyCalls(4);
  EXPECT_EQ(Walk(enumerator).size(), 4u);
  EXPECT_EQ(fBackEnd->BusyReported(), 4u);
}

// The enumerator is not walked into folders, so only DCIM and notes.txt are visited. The expected
// digests are of "abc", the content of notes.txt, and a folder gives an empty digest.
TEST_P(WPDEnumeratorTest, HashesThroughTheContentStreamWhileBusy) {
  AddPhone();
  TWPDRemoteStorageService service("This PC/MyPhone");
  auto enumerator = Create("MyPhone/Internal storage");
  std::map<std::string, std::string> md5, sha256;
  while (enumerator->Next()) {
    fBackEnd->SetBusyCalls(2);  // opening and the first read are answered "busy" once each
    bool cacheable = false;
    md5[enumerator->GetObjectName()] =
        service.GetValue(*enumerator, FromViewType(TViewType::vt_MD5), cacheable).ToText();
    sha256[enumerator->GetObjectName()] =
        service.GetValue(*enumerator, FromViewType(TViewType::vt_SHA256), cacheable).ToText();
  }
  EXPECT_EQ(md5["notes.txt"], "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(sha256["notes.txt"],
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(md5["DCIM"], "");
}

// The device is built directly, not found through the list; its stream does not throw, and every
// read, the first and the later ones, answers kErrorEmpty.
TEST_P(WPDEnumeratorTest, StreamOfADeviceThatCannotBeOpened) {
  AddPhone().CanConnect = false;
  auto device = std::make_shared<TQorWPDevice>("usb:1,5", "MyPhone");
  auto stream = device->GetStream("o4", 3);
  std::uint8_t buffer[8];
  EXPECT_EQ(stream->Read(buffer).error(), platform::kErrorEmpty);
  EXPECT_EQ(stream->Read(buffer).error(), platform::kErrorEmpty);
}

// After RegisterSources, the factory picks TWPDEnumerator for a device path, which also provides
// the WPD remote storage service. The shell namespace maps a device path to its "This PC" form
// with forward slashes, and gives nothing for an unknown device.
TEST_P(WPDEnumeratorTest, RegisteredSourceAnswersFactoryAndCommandLine) {
  AddPhone();
  sources::RegisterSources();
  auto enumerator = THierarchicalEnumeratorFactory::CreateForPath(
      "This PC/MyPhone/SD card", THierarchicalEnumeratorOptions::Empty(), true);
  ASSERT_NE(dynamic_cast<TWPDEnumerator*>(enumerator.get()), nullptr);
  auto provider = std::dynamic_pointer_cast<IRemoteStorageServiceProvider>(enumerator);
  EXPECT_NE(std::dynamic_pointer_cast<TWPDRemoteStorageService>(
                provider->GetRemoteStorageService()),
            nullptr);
  EXPECT_EQ(ResolveShellNamespaceFolder("MyPhone\\DCIM"), "This PC/MyPhone/DCIM");
  EXPECT_EQ(ResolveShellNamespaceFolder("NoPhone/DCIM"), std::nullopt);
}

}  // namespace
}  // namespace qor::enumerators::devices_test
