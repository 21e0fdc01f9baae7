#pragma once
// Lists the objects of a portable device (storages, folders, files) like a folder tree. A
// device path is the computer folder's name (optional), the device's name, then object names:
// "This PC/MyPhone/Internal storage/DCIM"; "\" separates as well as "/", and an "mtp:" URL
// ("mtp://MyPhone/Internal storage") names the same path.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "enumerators/base_hierarchical_enumerator.hpp"
#include "enumerators/hierarchical_enumerator_factory.hpp"
#include "enumerators/read_stream.hpp"
#include "sources/devices/qor_wp_device.hpp"

namespace qor::enumerators {

class TWPDEnumerator : public TBaseVisualHierarchicalEnumerator {
 public:
  // Lists the object at pPath of the device ("" for the device itself). The path is made to
  // begin with the computer folder's name; the object is found on the first Next.
  TWPDEnumerator(IQorWPDevicePtr pDevice, const std::string& pPath,
                 const THierarchicalEnumeratorOptions& pOptions);

  static std::string ProtocolPrefixOfClass() { return "mtp"; }
  // An enumerator for a device path of an attached device, or null.
  static std::shared_ptr<IHierarchicalEnumerator> CreateForPath(
      std::string& pPath, const THierarchicalEnumeratorOptions& pOptions);
  static THierarchicalEnumeratorClass EnumeratorClass();
  // The storage service under the class's protocol prefix, and the answer to the command
  // line whether an argument names a folder of an attached device (once).
  static void RegisterServices();
  // "This PC/MyPhone/DCIM" for "MyPhone\\DCIM", "mtp://MyPhone/DCIM" and the like when the
  // device is attached, else nothing. Without the device library: nothing.
  static std::optional<std::string> DeviceFolderPath(const std::string& pArgument);

  std::string ClassName() const override { return "TWPDEnumerator"; }
  std::string ProtocolPrefix() const override { return ProtocolPrefixOfClass(); }

  std::string GetEnumeratedPath() override { return fCurrentEnumeratedPath; }
  bool Next() override;
  void Reset(THierarchicalEnumeratorFlags pFlags = heoDefault) override;
  std::shared_ptr<IHierarchicalEnumerator> GetChildHierarchicalEnumerator() override;

  // The original file name, else the name, else the object identifier; trimmed.
  std::string GetObjectName() override;
  TAttributes GetAttributes() override;
  std::int64_t GetSize() override;
  TQorFileTime GetLastChangeDate() override;
  TQorFileTime GetCreationDate() override;
  std::string GetFormattedString(const TShellColumnId& pViewType) override;
  TMetaDataArray GetAdditionalColumns() override;

  // The content of the current object (hashes).
  std::shared_ptr<IReadStream> OpenContentStream();
  const IQorWPDevicePtr& Device() const { return fDevice; }

 private:
  // The child enumerator of an object whose children are already known.
  TWPDEnumerator(IQorWPDevicePtr pDevice, std::string pPath, std::vector<std::string> pObjectIDs,
                 const THierarchicalEnumeratorOptions& pOptions);
  // pPath without an mtp: scheme and trailing separators; "" for another URL.
  static std::string WithoutScheme(const std::string& pPath);
  // Finds the listed object by its path, one scan per level.
  void WalkToObject();
  // Moves to the next object of fObjectIDs and reads its properties; false at the end.
  bool Advance();
  const TDeviceObjectValues& Current() const;

  IQorWPDevicePtr fDevice;
  std::optional<std::vector<std::string>> fObjectIDs;
  std::size_t fNextIndex = 0;
  std::optional<TDeviceObjectValues> fCurrent;
  std::string fCurrentEnumeratedPath;
};

}  // namespace qor::enumerators
