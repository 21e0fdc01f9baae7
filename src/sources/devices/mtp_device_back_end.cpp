/*
 * Reaches USB devices through libmtp: raw_devices scans the bus, open_device opens one device and
 * reads its names, and the back end builds device lists and connections from these. A
 * TMtpConnection keeps the open device handle and a map of every storage and object its listings
 * returned. GetValues and OpenStream answer only from that map, so an object must be listed by
 * EnumObjects of its parent before its properties or content can be asked for. Content is copied
 * whole into a temporary file by a libmtp handler callback and then read back through
 * TMtpContentStream.
 */
#include "sources/devices/mtp_device_back_end.hpp"

#include <libmtp.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/temp_files.hpp"

namespace qor::enumerators {
namespace {

using platform::Result;

// A function-local static, not std::call_once: a missing library raises its error from the
// first call, and that must not unwind through pthread_once.
void init_library() {
  // Runs once, on the first call from any path that touches the bus.
  static const bool initialized = [] {
    LIBMTP_Init();
    LIBMTP_Set_Debug(0);
    return true;
  }();
  (void)initialized;
}

// Text returned by libmtp, freed here.
std::optional<std::string> take_text(char* pText) {
  // Null text and empty text both give no value; non-null text is freed in both cases, after the
  // copy is taken.
  if (!pText) return std::nullopt;
  std::string text = pText;
  std::free(pText);
  if (text.empty()) return std::nullopt;
  return text;
}

std::string identifier_of(const LIBMTP_raw_device_t& pRaw) {
  // Example: bus location 3 and device number 7 give "usb:3,7"; Connect compares against this same
  // text.
  return "usb:" + std::to_string(pRaw.bus_location) + "," + std::to_string(pRaw.devnum);
}

// The raw devices attached now; empty when there is none or USB cannot be read.
// The devices on the bus; pError: why the bus could not be searched (none attached is no error).
std::vector<LIBMTP_raw_device_t> raw_devices(LIBMTP_error_number_t* pError = nullptr) {
  init_library();
  LIBMTP_raw_device_t* raw = nullptr;
  int count = 0;
  LIBMTP_error_number_t error = LIBMTP_Detect_Raw_Devices(&raw, &count);
  std::vector<LIBMTP_raw_device_t> devices;
  // The array is copied only on success; libmtp's allocation is freed right after.
  if (error == LIBMTP_ERROR_NONE && raw && count > 0) devices.assign(raw, raw + count);
  std::free(raw);
  // An empty bus counts as no error, so GetDevices returns an empty list and does not throw.
  if (error == LIBMTP_ERROR_NO_DEVICE_ATTACHED) error = LIBMTP_ERROR_NONE;
  if (pError) *pError = error;
  return devices;
}

std::string detect_error_text(LIBMTP_error_number_t pError) {
  switch (pError) {
    case LIBMTP_ERROR_USB_LAYER:
      return "the USB layer failed";
    case LIBMTP_ERROR_PTP_LAYER:
      return "the device protocol failed";
    case LIBMTP_ERROR_CONNECTING:
      return "a device could not be connected";
    case LIBMTP_ERROR_MEMORY_ALLOCATION:
      return "out of memory";
    default:
      // Any other code is shown by its number.
      return "libmtp error " + std::to_string(static_cast<int>(pError));
  }
}

struct TDeviceCloser {
  // unique_ptr calls the deleter only for a non-null handle, so a failed open needs no release.
  void operator()(LIBMTP_mtpdevice_t* pDevice) const { LIBMTP_Release_Device(pDevice); }
};
using TDeviceHandle = std::unique_ptr<LIBMTP_mtpdevice_t, TDeviceCloser>;

std::string hex(std::uint32_t pValue) {
  char text[16];
  // Uppercase hexadecimal without leading zeros: 26 gives "1A"; the eight digits of any 32-bit
  // value fit the buffer.
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(pValue));
  return text;
}

// Reads come from the temporary file that holds the whole object, and the file lives as long as
// the stream.
class TMtpContentStream : public IDeviceContentStream {
 public:
  explicit TMtpContentStream(platform::TTempFile pFile) : fFile(std::move(pFile)) {}
  Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) override { return fFile.Read(pBuffer); }

 private:
  platform::TTempFile fFile;
};

class TMtpConnection : public IDeviceConnection {
 public:
  TMtpConnection(TDeviceHandle pDevice, TDeviceInfo pInfo)
      : fDevice(std::move(pDevice)), fInfo(std::move(pInfo)) {}

  Result<std::vector<std::string>> EnumObjects(const std::string& pParentID) override {
    // The device object is not in fObjects; its children are the storages, listed fresh on each
    // call.
    if (pParentID == kDeviceObjectID) return Storages();
    auto parent = fObjects.find(pParentID);
    if (parent == fObjects.end()) return Result<std::vector<std::string>>::failure(2);
    // A storage lists from the root of its own storage id; a folder lists below its handle within
    // its storage.
    if (parent->second.fIsStorage)
      return Children(parent->second.fStorage, LIBMTP_FILES_AND_FOLDERS_ROOT);
    return Children(parent->second.fStorage, parent->second.fHandle);
  }

  Result<TDeviceObjectValues> GetValues(const std::string& pObjectID) override {
    if (pObjectID == kDeviceObjectID) {
      TDeviceObjectValues values;
      values.ObjectID = pObjectID;
      // The name is the friendly name, else the model description, else left unset.
      values.Name = fInfo.FriendlyName ? fInfo.FriendlyName : fInfo.Description;
      values.ContentType = TDeviceContentType::dctFunctionalObject;
      values.Category = TDeviceFunctionalCategory::dfcDevice;
      return values;
    }
    auto object = fObjects.find(pObjectID);
    if (object == fObjects.end()) return Result<TDeviceObjectValues>::failure(2);
    return object->second.fValues;
  }

  Result<std::shared_ptr<IDeviceContentStream>> OpenStream(const std::string& pObjectID) override {
    using TStreamResult = Result<std::shared_ptr<IDeviceContentStream>>;
    auto object = fObjects.find(pObjectID);
    // Storages have no content, and objects not listed yet are unknown.
    if (object == fObjects.end() || object->second.fIsStorage) return TStreamResult::failure(2);
    // MTP pushes a whole object; it is kept in an anonymous temporary file and read from there.
    auto file = platform::TTempFile::Create("");
    if (!file) return TStreamResult::failure(file.error());
    // Passed to Put, so that a failed write can report its own error code.
    TPutState state{&file.value(), platform::kErrorSuccess};
    // Cleared first so that LastError sees only errors from this transfer.
    LIBMTP_Clear_Errorstack(fDevice.get());
    if (LIBMTP_Get_File_To_Handler(fDevice.get(), object->second.fHandle, &Put, &state, nullptr,
                                   nullptr) != 0)
      return TStreamResult::failure(state.fError != platform::kErrorSuccess ? state.fError
                                                                            : LastError());
    // The file was written from its start; rewinding makes the first Read return the first byte.
    if (auto rewound = file->Rewind(); !rewound) return TStreamResult::failure(rewound.error());
    return std::shared_ptr<IDeviceContentStream>(
        std::make_shared<TMtpContentStream>(std::move(file.value())));
  }

 private:
  struct TObject {
    TDeviceObjectValues fValues;
    std::uint32_t fStorage = 0;
    std::uint32_t fHandle = 0;
    bool fIsStorage = false;
  };
  struct TPutState {
    platform::TTempFile* fFile;
    platform::ErrorCode fError;
  };

  // Called by libmtp for each chunk; returning the error value stops the transfer.
  static std::uint16_t Put(void*, void* pPriv, std::uint32_t pLength, unsigned char* pData,
                           std::uint32_t* pPut) {
    auto* state = static_cast<TPutState*>(pPriv);
    auto written = state->fFile->Write(std::span<const std::uint8_t>(pData, pLength));
    if (!written) {
      state->fError = written.error();
      return LIBMTP_HANDLER_RETURN_ERROR;
    }
    *pPut = pLength;
    return LIBMTP_HANDLER_RETURN_OK;
  }

  // 170 when the device said it is busy, else a general I/O error; clears libmtp's errors.
  platform::ErrorCode LastError() {
    platform::ErrorCode code = platform::kErrorIoDevice;
    for (auto* error = LIBMTP_Get_Errorstack(fDevice.get()); error; error = error->next) {
      std::string text = error->error_text ? error->error_text : "";
      // Lower-casing makes the match on "busy" ignore case, and any entry on the stack that
      // contains the word decides the code.
      for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (text.find("busy") != std::string::npos) code = platform::kErrorBusy;
    }
    LIBMTP_Clear_Errorstack(fDevice.get());
    return code;
  }

  Result<std::vector<std::string>> Storages() {
    LIBMTP_Clear_Errorstack(fDevice.get());
    // LIBMTP_Get_Storage fills fDevice->storage, which the loop below walks.
    if (LIBMTP_Get_Storage(fDevice.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0)
      return Result<std::vector<std::string>>::failure(LastError());
    std::vector<std::string> ids;
    for (auto* storage = fDevice->storage; storage; storage = storage->next) {
      TObject object;
      object.fIsStorage = true;
      object.fStorage = storage->id;
      // Example: storage id 0x10001 gives "s10001".
      object.fValues.ObjectID = "s" + hex(storage->id);
      // The name is the storage description, else its volume identifier, else left unset.
      if (storage->StorageDescription && *storage->StorageDescription)
        object.fValues.Name = storage->StorageDescription;
      else if (storage->VolumeIdentifier && *storage->VolumeIdentifier)
        object.fValues.Name = storage->VolumeIdentifier;
      object.fValues.ContentType = TDeviceContentType::dctFunctionalObject;
      object.fValues.Category = TDeviceFunctionalCategory::dfcStorage;
      ids.push_back(object.fValues.ObjectID);
      // Listing again overwrites the entry under the same identifier, so properties follow the
      // latest listing.
      fObjects[ids.back()] = std::move(object);
    }
    return ids;
  }

  Result<std::vector<std::string>> Children(std::uint32_t pStorage, std::uint32_t pParent) {
    LIBMTP_Clear_Errorstack(fDevice.get());
    LIBMTP_file_t* files = LIBMTP_Get_Files_And_Folders(fDevice.get(), pStorage, pParent);
    // No list is an empty folder unless libmtp recorded an error.
    if (!files && LIBMTP_Get_Errorstack(fDevice.get()))
      return Result<std::vector<std::string>>::failure(LastError());
    std::vector<std::string> ids;
    // The next pointer is saved before each node is destroyed, so the walk can continue after the
    // free.
    while (files) {
      LIBMTP_file_t* file = files;
      files = files->next;
      TObject object;
      object.fStorage = file->storage_id;
      object.fHandle = file->item_id;
      // Objects get "o" plus the handle in hex, so their identifiers differ from the "s"
      // identifiers of storages.
      object.fValues.ObjectID = "o" + hex(file->item_id);
      if (file->filename && *file->filename) object.fValues.OriginalFileName = file->filename;
      const bool folder = file->filetype == LIBMTP_FILETYPE_FOLDER;
      object.fValues.ContentType =
          folder ? TDeviceContentType::dctFolder : TDeviceContentType::dctOther;
      // Folders get no size; files take the size libmtp listed.
      if (!folder) object.fValues.Size = file->filesize;
      // A date of zero or less leaves DateModified unset; a positive value is read as Unix
      // seconds.
      if (file->modificationdate > 0)
        object.fValues.DateModified =
            sysutils::TQorFileTime::FromUnix(static_cast<std::int64_t>(file->modificationdate));
      ids.push_back(object.fValues.ObjectID);
      fObjects[ids.back()] = std::move(object);
      LIBMTP_destroy_file_t(file);
    }
    return ids;
  }

  TDeviceHandle fDevice;
  TDeviceInfo fInfo;
  // Every object listed so far, by identifier: its properties came with the listing.
  std::map<std::string, TObject> fObjects;
};

// Opens a raw device and reads its names.
TDeviceHandle open_device(LIBMTP_raw_device_t& pRaw, TDeviceInfo& pInfo) {
  // Set before opening, so a device that cannot be opened still has an identifier.
  pInfo.Identifier = identifier_of(pRaw);
  TDeviceHandle device(LIBMTP_Open_Raw_Device_Uncached(&pRaw));
  std::string entry;
  if (pRaw.device_entry.vendor) entry = pRaw.device_entry.vendor;
  // Builds "V P" from vendor V and product P of libmtp's device entry, or either one alone.
  if (pRaw.device_entry.product)
    entry += (entry.empty() ? "" : " ") + std::string(pRaw.device_entry.product);
  if (device) {
    pInfo.FriendlyName = take_text(LIBMTP_Get_Friendlyname(device.get()));
    pInfo.Description = take_text(LIBMTP_Get_Modelname(device.get()));
  }
  // The device-entry text is used only when the model name is missing or empty.
  if (!pInfo.Description && !entry.empty()) pInfo.Description = entry;
  return device;
}

}  // namespace

// Throws EDeviceListError only for bus errors. Each device is opened just to read its names; the
// handle that open_device returns is discarded, so it is released at once.
std::vector<TDeviceInfo> TMtpDeviceBackEnd::GetDevices() {
  LIBMTP_error_number_t error = LIBMTP_ERROR_NONE;
  auto raws = raw_devices(&error);
  if (error != LIBMTP_ERROR_NONE)
    throw EDeviceListError("The list of portable devices cannot be read (" +
                           detect_error_text(error) + ")");
  std::vector<TDeviceInfo> devices;
  for (auto& raw : raws) {
    TDeviceInfo info;
    open_device(raw, info);
    devices.push_back(std::move(info));
  }
  return devices;
}

Result<std::shared_ptr<IDeviceConnection>> TMtpDeviceBackEnd::Connect(
    const std::string& pIdentifier) {
  // The bus is scanned again, so a device unplugged since GetDevices is simply not found.
  for (auto& raw : raw_devices()) {
    if (identifier_of(raw) != pIdentifier) continue;
    TDeviceInfo info;
    TDeviceHandle device = open_device(raw, info);
    // A device that matches the identifier but cannot be opened ends the search with
    // kErrorDeviceNotConnected.
    if (!device) break;
    return std::shared_ptr<IDeviceConnection>(
        std::make_shared<TMtpConnection>(std::move(device), std::move(info)));
  }
  return Result<std::shared_ptr<IDeviceConnection>>::failure(platform::kErrorDeviceNotConnected);
}

}  // namespace qor::enumerators
