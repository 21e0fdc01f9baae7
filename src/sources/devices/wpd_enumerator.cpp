/*
 * Enumerates a portable device's object tree as a folder listing. The public constructor only
 * normalizes the path. The first Next then walks from the device's root object down, fetching one
 * listing per path component, and Advance reads each listed identifier's values into fCurrent,
 * skipping functional objects other than device and storage. Child enumerators receive their
 * identifier list already fetched, so they skip the walk. Every item getter reads fCurrent through
 * Current, which throws when no object is current; static helpers map paths or mtp: URLs to
 * attached devices and register services once.
 */
#include "sources/devices/wpd_enumerator.hpp"

#include <mutex>

#include "columns/view_type.hpp"
#include "diagnostics/common_message_manager.hpp"
#include "diagnostics/debug.hpp"
#include "enumerators/shell_namespace.hpp"
#include "platform/dynamic_library.hpp"
#include "sources/devices/wpd_remote_storage_service.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

using metadata::FromViewType;
using metadata::IsViewType;
using metadata::TViewType;
using metadata::ViewType;

// All-blank text gives ""; otherwise the text is cut from the first to the last non-blank, e.g. "
// DCIM \r\n" gives "DCIM".
std::string trimmed(const std::string& pText) {
  const char* blanks = " \t\r\n";
  const auto first = pText.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return pText.substr(first, pText.find_last_not_of(blanks) - first + 1);
}

// The path's components joined by the platform delimiter, beginning with the computer
// folder's name.
std::vector<std::string> normalized_components(const IQorWPDevicePtr& pDevice,
                                               const std::string& pPath) {
  auto components = TQorWPDevice::SplitDevicePath(pPath);
  // An empty split means the device itself, so its name stands in as the only component.
  if (components.empty()) components.push_back(pDevice->GetName());
  // Compared without case, so the computer folder's name is added only once, e.g. "MyPhone/DCIM"
  // becomes [computer folder, "MyPhone", "DCIM"].
  if (!sysutils::SameText(components.front(), kComputerFolderName))
    components.insert(components.begin(), kComputerFolderName);
  return components;
}

// Puts the delimiter only between components, never leading or trailing; an empty list gives "".
std::string join(const std::vector<std::string>& pComponents, const std::string& pDelimiter) {
  std::string path;
  for (const auto& component : pComponents) {
    if (!path.empty()) path += pDelimiter;
    path += component;
  }
  return path;
}

// The attached device a path names. Without the device library, or its list of devices, no
// path names one: a path that is no file-system path stays unknown and is reported so
// (SHOWDEVICES names the reason).
IQorWPDevicePtr attached_device(const std::string& pPath) {
  // Only the library and device-list failures become null after logging; any other exception
  // reaches the caller.
  try {
    return TQorWPDevice::CheckPathForDevice(pPath);
  } catch (const platform::EDynamicLibraryError& e) {
    diagnostics::TDebug::LogException("Portable devices cannot be asked for.", &e);
  } catch (const EDeviceListError& e) {
    diagnostics::TDebug::LogException("Portable devices cannot be asked for.", &e);
  }
  return nullptr;
}

}  // namespace

TWPDEnumerator::TWPDEnumerator(IQorWPDevicePtr pDevice, const std::string& pPath,
                               const THierarchicalEnumeratorOptions& pOptions)
    : TBaseVisualHierarchicalEnumerator(pOptions), fDevice(std::move(pDevice)) {
  const auto components = normalized_components(fDevice, pPath);
  // The stored path always leads with the computer folder's name, which WalkToObject relies on
  // when it skips the first two components.
  fCurrentEnumeratedPath = join(components, GetPathDelimiter());
  // The computer folder stands where a file system has its root.
  fParentPathDepth = components.size() - 1;
}

TWPDEnumerator::TWPDEnumerator(IQorWPDevicePtr pDevice, std::string pPath,
                               std::vector<std::string> pObjectIDs,
                               const THierarchicalEnumeratorOptions& pOptions)
    : TBaseVisualHierarchicalEnumerator(pOptions),
      fDevice(std::move(pDevice)),
      fObjectIDs(std::move(pObjectIDs)),
      fCurrentEnumeratedPath(std::move(pPath)) {
  // The parent's full path is taken as is, without normalization; the depth rule matches the other
  // constructor's, component count less one.
  fParentPathDepth = TQorWPDevice::SplitDevicePath(fCurrentEnumeratedPath).size() - 1;
}

std::string TWPDEnumerator::WithoutScheme(const std::string& pPath) {
  std::string path = pPath;
  if (THierarchicalEnumeratorFactory::LooksLikeURL(path)) {
    // Only mtp: URLs are device paths; the scheme and an optional "//" go.
    if (path.rfind(ProtocolPrefixOfClass(), 0) != 0) return {};
    path.erase(0, path.find(':') + 1);
    if (path.rfind("//", 0) == 0) path.erase(0, 2);
  }
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

std::shared_ptr<IHierarchicalEnumerator> TWPDEnumerator::CreateForPath(
    std::string& pPath, const THierarchicalEnumeratorOptions& pOptions) {
  const std::string path = WithoutScheme(pPath);
  IQorWPDevicePtr device;
  // Under a device root enumerator, its device is reused and the attached devices are not looked
  // up again.
  if (auto root = std::dynamic_pointer_cast<TWPDEnumerator>(pOptions.RootEnumerator))
    device = root->fDevice;
  else
    device = attached_device(path);
  if (!device) return nullptr;
  diagnostics::TDebug::Log("TWPDEnumerator.CreateForPath successful for path: " + pPath);
  // The enumerator gets the scheme-free path, while the log line shows the caller's text.
  return std::make_shared<TWPDEnumerator>(device, path, pOptions);
}

THierarchicalEnumeratorClass TWPDEnumerator::EnumeratorClass() {
  return THierarchicalEnumeratorClass{"TWPDEnumerator", ProtocolPrefixOfClass(),
                                      &TWPDEnumerator::CreateForPath};
}

std::optional<std::string> TWPDEnumerator::DeviceFolderPath(const std::string& pArgument) {
  const std::string path = WithoutScheme(pArgument);
  IQorWPDevicePtr device = attached_device(path);
  if (!device) return std::nullopt;
  // The temporary enumerator is built only to normalize the path; its Next is never called, so the
  // device is not walked.
  return TWPDEnumerator(device, path, THierarchicalEnumeratorOptions::Empty()).GetEnumeratedPath();
}

void TWPDEnumerator::RegisterServices() {
  static std::once_flag once;
  // call_once keeps registration to a single run even when calls race.
  std::call_once(once, [] {
    TWPDRemoteStorageService::RegisterServices();
    RegisterShellNamespaceResolver(&TWPDEnumerator::DeviceFolderPath);
  });
}

void TWPDEnumerator::WalkToObject() {
  // The walk always restarts from the device's root object listing.
  fObjectIDs = fDevice->GetEnumerator(kDeviceObjectID);
  fNextIndex = 0;
  const auto components = TQorWPDevice::SplitDevicePath(fCurrentEnumeratedPath);
  // The computer folder's name and the device's name lead every enumerated path.
  for (std::size_t i = 2; i < components.size(); ++i) {
    bool found = false;
    while (Advance()) {
      if (sysutils::SameText(GetObjectName(), components[i])) {
        found = true;
        break;
      }
    }
    // An object missing at any level aborts the walk with path-not-found for the whole path.
    if (!found) throw EOSError(platform::kErrorPathNotFound, fCurrentEnumeratedPath);
    fObjectIDs = fDevice->GetEnumerator(Current().ObjectID);
    fNextIndex = 0;
  }
  // Leaves no object current, so the first Advance after the walk starts at index 0 of the final
  // level's listing.
  fCurrent.reset();
}

bool TWPDEnumerator::Advance() {
  // Cleared first, so a false return leaves no current object and Current throws.
  fCurrent.reset();
  while (fObjectIDs && fNextIndex < fObjectIDs->size()) {
    const std::string& id = (*fObjectIDs)[fNextIndex++];
    TDeviceObjectValues values;
    try {
      // A failed property read is reported and the object is kept with empty values.
      values = fDevice->GetValues(id);
    } catch (const EOSError& e) {
      // The object is still listed, under its identifier.
      diagnostics::TCommonMessageManager::WriteError(e);
      values = TDeviceObjectValues{};
    }
    // Set after the try so even a failed object carries its identifier, which GetObjectName then
    // falls back to.
    values.ObjectID = id;
    // Service objects (contacts, messages) are no part of the tree; storages are folders.
    if (values.ContentType == TDeviceContentType::dctFunctionalObject &&
        values.Category != TDeviceFunctionalCategory::dfcDevice &&
        values.Category != TDeviceFunctionalCategory::dfcStorage)
      continue;
    // The values are moved into fCurrent; the identifier itself stays in fObjectIDs for Reset.
    fCurrent = std::move(values);
    return true;
  }
  return false;
}

bool TWPDEnumerator::Next() {
  // Without a device nothing is listed. An empty fObjectIDs marks a listing not yet walked, so the
  // public constructor never touches the device.
  if (!fDevice) return false;
  if (!fObjectIDs) WalkToObject();
  return Advance();
}

// Restarts at the first identifier of the listing already held; nothing is fetched or walked
// again.
void TWPDEnumerator::Reset(THierarchicalEnumeratorFlags pFlags) {
  TBaseVisualHierarchicalEnumerator::Reset(pFlags);
  fNextIndex = 0;
  fCurrent.reset();
}

const TDeviceObjectValues& TWPDEnumerator::Current() const {
  // Thrown before the first Next and after Advance has returned false.
  if (!fCurrent) throw EInvalidArgumentValue("fCurrentIndex", std::to_string(fNextIndex));
  return *fCurrent;
}

std::shared_ptr<IHierarchicalEnumerator> TWPDEnumerator::GetChildHierarchicalEnumerator() {
  // The children are listed here, once, and handed to the child, whose path is this object's full
  // path.
  auto children = fDevice->GetEnumerator(Current().ObjectID);
  // Built with new because the constructor it needs is private.
  return std::shared_ptr<TWPDEnumerator>(
      new TWPDEnumerator(fDevice, GetFullPath(), std::move(children), ChildOptions()));
}

std::string TWPDEnumerator::GetObjectName() {
  const auto& current = Current();
  if (current.OriginalFileName) return trimmed(*current.OriginalFileName);
  if (current.Name) return trimmed(*current.Name);
  return trimmed(current.ObjectID);
}

TAttributes TWPDEnumerator::GetAttributes() {
  const auto& current = Current();
  TAttributes attributes = 0;
  // Storages and the device object, the only functional objects that Advance keeps, read as
  // folders.
  if (current.ContentType == TDeviceContentType::dctFolder ||
      current.ContentType == TDeviceContentType::dctFunctionalObject)
    attributes |= kFileAttributeDirectory;
  // Flags the device does not report count as not set.
  if (current.IsHidden.value_or(false)) attributes |= kFileAttributeHidden;
  if (current.IsSystem.value_or(false)) attributes |= kFileAttributeSystem;
  return attributes;
}

std::int64_t TWPDEnumerator::GetSize() {
  // An unreported size reads as 0.
  return static_cast<std::int64_t>(Current().Size.value_or(0));
}

TQorFileTime TWPDEnumerator::GetLastChangeDate() { return Current().DateModified; }

TQorFileTime TWPDEnumerator::GetCreationDate() { return Current().DateCreated; }

std::string TWPDEnumerator::GetFormattedString(const TShellColumnId& pViewType) {
  if (IsViewType(pViewType) && ViewType(pViewType) == TViewType::vt_ObjectID)
    return Current().ObjectID;
  return TBaseVisualHierarchicalEnumerator::GetFormattedString(pViewType);
}

TMetaDataArray TWPDEnumerator::GetAdditionalColumns() {
  return {FromViewType(TViewType::vt_ObjectID)};
}

std::shared_ptr<IReadStream> TWPDEnumerator::OpenContentStream() {
  // The size passed to the stream is 0 when the device reports none.
  return fDevice->GetStream(Current().ObjectID, Current().Size.value_or(0));
}

}  // namespace qor::enumerators
