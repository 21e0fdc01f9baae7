// Portable devices through the Windows Portable Devices API (COM). Every call enters the
// process's multithreaded apartment first, so the objects may be used from any thread.
#include "platform/portable_devices.hpp"

#include <algorithm>

#include "platform/win32/portable_device_api.hpp"
#include "platform/win32/wide_text.hpp"

namespace qor::platform {
namespace {

using namespace win32::wpd;
using win32::to_utf8;
using win32::to_wide;

// An owned COM interface pointer.
template <class T>
class TComPtr {
 public:
  // Move-only: a moved-from pointer is left null, so reset releases each interface exactly once.
  TComPtr() = default;
  ~TComPtr() { reset(); }
  TComPtr(TComPtr&& pOther) noexcept : fPointer(pOther.fPointer) { pOther.fPointer = nullptr; }
  TComPtr& operator=(TComPtr&& pOther) noexcept {
    if (this != &pOther) {
      reset();
      fPointer = pOther.fPointer;
      pOther.fPointer = nullptr;
    }
    return *this;
  }
  TComPtr(const TComPtr&) = delete;
  TComPtr& operator=(const TComPtr&) = delete;

  T* get() const { return fPointer; }
  T* operator->() const { return fPointer; }
  explicit operator bool() const { return fPointer != nullptr; }
  // The address to receive a new pointer; the old one is released first.
  T** out() {
    // Releasing here means that reusing a TComPtr as an out parameter does not leak the interface
    // it held.
    reset();
    return &fPointer;
  }
  // For CoCreateInstance, which takes a void**.
  void** out_void() { return reinterpret_cast<void**>(out()); }
  void reset() {
    if (fPointer) fPointer->Release();
    fPointer = nullptr;
  }

 private:
  T* fPointer = nullptr;
};

// Enters the multithreaded apartment once per thread. A thread already in a single-threaded
// one (RPC_E_CHANGED_MODE) stays there; COM works in it too. Never left: objects the program
// holds until exit are released after the thread's last call.
HRESULT enter_com() {
  // thread_local keeps the first result for each thread, so CoInitializeEx runs once per thread
  // and a failure there is returned again by every later call on that thread. S_FALSE (already
  // initialised) is not FAILED and also becomes S_OK.
  thread_local const HRESULT result = [] {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    return hr == RPC_E_CHANGED_MODE ? S_OK : hr;
  }();
  return FAILED(result) ? result : S_OK;
}

template <class T>
Result<T> failure(HRESULT pResult) {
  // Turns an HRESULT into the program's error code inside a failed Result of any value type.
  return Result<T>::failure(error_from_hresult(static_cast<std::uint32_t>(pResult)));
}

// A string of the system's allocator, freed here.
std::string take_string(LPWSTR pText) {
  // A null pointer gives an empty string; otherwise the text is converted before its memory is
  // freed.
  if (!pText) return {};
  std::string text = to_utf8(pText);
  CoTaskMemFree(pText);
  return text;
}

std::string guid_text(const GUID& pGuid) {
  wchar_t text[40] = {};
  // StringFromGUID2 returns 0 when the buffer is too small; 40 characters hold the braced form and
  // its null.
  if (StringFromGUID2(pGuid, text, 40) == 0) return {};
  return to_utf8(text);
}

class TObjectList : public IPortableDeviceObjectList {
 public:
  explicit TObjectList(TComPtr<IEnumPortableDeviceObjectIDs> pEnum) : fEnum(std::move(pEnum)) {}

  Result<TPortableDeviceBatch> Next(std::uint32_t pCount) override {
    if (HRESULT hr = enter_com(); FAILED(hr)) return failure<TPortableDeviceBatch>(hr);
    // A count of 0 is raised to 1, so the array handed to Next is never empty.
    std::vector<LPWSTR> ids(std::max<std::uint32_t>(pCount, 1), nullptr);
    ULONG fetched = 0;
    const HRESULT hr = fEnum->Next(static_cast<ULONG>(ids.size()), ids.data(), &fetched);
    TPortableDeviceBatch batch;
    // The strings fetched are taken and freed even when Next failed, so none leak; min keeps the
    // loop inside the array if the fetched count is larger than it.
    for (ULONG i = 0; i < std::min<ULONG>(fetched, ids.size()); ++i)
      batch.ObjectIDs.push_back(take_string(ids[i]));
    if (FAILED(hr)) return failure<TPortableDeviceBatch>(hr);
    // S_FALSE: fewer than asked for, the last batch.
    batch.More = hr == S_OK;
    return batch;
  }

 private:
  TComPtr<IEnumPortableDeviceObjectIDs> fEnum;
};

class TContentReader : public IPortableDeviceContentReader {
 public:
  explicit TContentReader(TComPtr<IStream> pStream) : fStream(std::move(pStream)) {}

  Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) override {
    if (HRESULT hr = enter_com(); FAILED(hr)) return failure<std::size_t>(hr);
    std::size_t total = 0;
    // Reads until the buffer is full or the stream returns 0 bytes (its end), in pieces of at most
    // 1 << 30 bytes so that each length fits a ULONG.
    while (total < pBuffer.size()) {
      const ULONG want =
          static_cast<ULONG>(std::min<std::size_t>(pBuffer.size() - total, 1u << 30));
      ULONG got = 0;
      const HRESULT hr = fStream->Read(pBuffer.data() + total, want, &got);
      // Bytes already read are handed out; the failure comes again with the next call.
      if (FAILED(hr)) return total > 0 ? Result<std::size_t>(total) : failure<std::size_t>(hr);
      if (got == 0) break;
      total += got;
    }
    return total;
  }

 private:
  TComPtr<IStream> fStream;
};

class TSession : public IPortableDeviceSession {
 public:
  TSession(TComPtr<IPortableDevice> pDevice, TComPtr<IPortableDeviceContent> pContent,
           TComPtr<IPortableDeviceProperties> pProperties,
           TComPtr<IPortableDeviceKeyCollection> pKeys)
      : fDevice(std::move(pDevice)),
        fContent(std::move(pContent)),
        fProperties(std::move(pProperties)),
        fKeys(std::move(pKeys)) {}
  // The collection and content interfaces are released before Close ends the device connection.
  ~TSession() override {
    fKeys.reset();
    fProperties.reset();
    fContent.reset();
    if (fDevice) fDevice->Close();
  }

  Result<std::unique_ptr<IPortableDeviceObjectList>> EnumObjects(
      const std::string& pParentID) override {
    using TValue = std::unique_ptr<IPortableDeviceObjectList>;
    if (HRESULT hr = enter_com(); FAILED(hr)) return failure<TValue>(hr);
    TComPtr<IEnumPortableDeviceObjectIDs> ids;
    // Flags 0 and no filter ask for all children of pParentID. A success that gives no enumerator
    // is treated as E_POINTER.
    const HRESULT hr = fContent->EnumObjects(0, to_wide(pParentID).c_str(), nullptr, ids.out());
    if (FAILED(hr) || !ids) return failure<TValue>(FAILED(hr) ? hr : E_POINTER);
    return TValue(std::make_unique<TObjectList>(std::move(ids)));
  }

  Result<TPortableDeviceObject> GetProperties(const std::string& pObjectID) override {
    if (HRESULT hr = enter_com(); FAILED(hr)) return failure<TPortableDeviceObject>(hr);
    TComPtr<IPortableDeviceValues> values;
    // fKeys, filled in TDevices::Open, limits the query to the properties read below; any the
    // device does not supply stay empty in the result.
    const HRESULT hr =
        fProperties->GetValues(to_wide(pObjectID).c_str(), fKeys.get(), values.out());
    if (FAILED(hr) || !values) return failure<TPortableDeviceObject>(FAILED(hr) ? hr : E_POINTER);
    TPortableDeviceObject object;
    object.ObjectID = Text(values.get(), kObjectID);
    object.Name = Text(values.get(), kObjectName);
    object.OriginalFileName = Text(values.get(), kObjectOriginalFileName);
    object.IsHidden = Flag(values.get(), kObjectIsHidden);
    object.IsSystem = Flag(values.get(), kObjectIsSystem);
    ULONGLONG size = 0;
    // Size is set only when the device reported it.
    if (SUCCEEDED(values->GetUnsignedLargeIntegerValue(kObjectSize, &size))) object.Size = size;
    object.DateCreated = Date(values.get(), kObjectDateCreated);
    object.DateModified = Date(values.get(), kObjectDateModified);
    object.ContentType = Guid(values.get(), kObjectContentType);
    object.FunctionalCategory = Guid(values.get(), kFunctionalObjectCategory);
    return object;
  }

  Result<std::unique_ptr<IPortableDeviceContentReader>> OpenContent(
      const std::string& pObjectID) override {
    using TValue = std::unique_ptr<IPortableDeviceContentReader>;
    if (HRESULT hr = enter_com(); FAILED(hr)) return failure<TValue>(hr);
    TComPtr<IPortableDeviceResources> resources;
    // A resources interface is fetched on each call; the returned reader keeps only the stream.
    HRESULT hr = fContent->Transfer(resources.out());
    if (FAILED(hr) || !resources) return failure<TValue>(FAILED(hr) ? hr : E_POINTER);
    TComPtr<IStream> stream;
    DWORD optimal = 0;
    hr = resources->GetStream(to_wide(pObjectID).c_str(), kResourceDefault, STGM_READ, &optimal,
                              stream.out());
    if (FAILED(hr) || !stream) return failure<TValue>(FAILED(hr) ? hr : E_POINTER);
    return TValue(std::make_unique<TContentReader>(std::move(stream)));
  }

 private:
  // Text, Flag, Guid and Date each return nullopt when the value is missing or cannot be read, so
  // one absent property does not fail the whole object.
  static std::optional<std::string> Text(IPortableDeviceValues* pValues, const PROPERTYKEY& pKey) {
    LPWSTR text = nullptr;
    if (FAILED(pValues->GetStringValue(pKey, &text))) return std::nullopt;
    return take_string(text);
  }
  static std::optional<bool> Flag(IPortableDeviceValues* pValues, const PROPERTYKEY& pKey) {
    BOOL flag = FALSE;
    if (FAILED(pValues->GetBoolValue(pKey, &flag))) return std::nullopt;
    return flag != FALSE;
  }
  static std::optional<std::string> Guid(IPortableDeviceValues* pValues, const PROPERTYKEY& pKey) {
    GUID guid{};
    if (FAILED(pValues->GetGuidValue(pKey, &guid))) return std::nullopt;
    return guid_text(guid);
  }
  // Only a VT_DATE value counts, and its double is returned as it is; PropVariantClear frees
  // whatever was read.
  static std::optional<double> Date(IPortableDeviceValues* pValues, const PROPERTYKEY& pKey) {
    PROPVARIANT value;
    PropVariantInit(&value);
    std::optional<double> date;
    if (SUCCEEDED(pValues->GetValue(pKey, &value)) && value.vt == VT_DATE) date = value.date;
    PropVariantClear(&value);
    return date;
  }

  TComPtr<IPortableDevice> fDevice;
  TComPtr<IPortableDeviceContent> fContent;
  TComPtr<IPortableDeviceProperties> fProperties;
  TComPtr<IPortableDeviceKeyCollection> fKeys;
};

class TDevices : public IPortableDevices {
 public:
  explicit TDevices(TComPtr<IPortableDeviceManager> pManager) : fManager(std::move(pManager)) {}

  Result<bool> Refresh() override {
    if (HRESULT hr = enter_com(); FAILED(hr)) return failure<bool>(hr);
    // Asks the manager to rebuild its device list, which later DeviceIDs calls read.
    const HRESULT hr = fManager->RefreshDeviceList();
    if (FAILED(hr)) return failure<bool>(hr);
    return true;
  }

  Result<std::vector<std::string>> DeviceIDs() override {
    using TValue = std::vector<std::string>;
    if (HRESULT hr = enter_com(); FAILED(hr)) return failure<TValue>(hr);
    DWORD count = 0;
    // The first call, with no array, gets only the count; zero devices return an empty list
    // without a second call.
    HRESULT hr = fManager->GetDevices(nullptr, &count);
    if (FAILED(hr)) return failure<TValue>(hr);
    TValue ids;
    if (count == 0) return ids;
    std::vector<LPWSTR> raw(count, nullptr);
    // The second call may report fewer IDs; min keeps the loop inside the array.
    hr = fManager->GetDevices(raw.data(), &count);
    if (FAILED(hr)) return failure<TValue>(hr);
    for (DWORD i = 0; i < std::min<DWORD>(count, raw.size()); ++i)
      ids.push_back(take_string(raw[i]));
    return ids;
  }

  Result<std::string> FriendlyName(const std::string& pDeviceID) override {
    return Name(pDeviceID, &IPortableDeviceManager::GetDeviceFriendlyName);
  }
  Result<std::string> Description(const std::string& pDeviceID) override {
    return Name(pDeviceID, &IPortableDeviceManager::GetDeviceDescription);
  }

  Result<std::unique_ptr<IPortableDeviceSession>> Open(
      const std::string& pDeviceID, const TPortableDeviceClient& pClient) override {
    using TValue = std::unique_ptr<IPortableDeviceSession>;
    if (HRESULT hr = enter_com(); FAILED(hr)) return failure<TValue>(hr);
    TComPtr<IPortableDeviceValues> client;
    // The client information goes to the device in Open: its name, the version parts and the
    // access mask.
    HRESULT hr = CoCreateInstance(kCLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER,
                                  kIID_IPortableDeviceValues, client.out_void());
    if (FAILED(hr)) return failure<TValue>(hr);
    client->SetStringValue(kClientName, to_wide(pClient.Name).c_str());
    client->SetUnsignedIntegerValue(kClientMajorVersion, pClient.MajorVersion);
    client->SetUnsignedIntegerValue(kClientMinorVersion, pClient.MinorVersion);
    client->SetUnsignedIntegerValue(kClientRevision, pClient.Revision);
    // Read access only: nothing on the device is ever changed.
    client->SetUnsignedIntegerValue(kClientDesiredAccess, GENERIC_READ);

    TComPtr<IPortableDevice> device;
    // The free-threaded class, so that the session's interfaces also work from other threads.
    hr = CoCreateInstance(kCLSID_PortableDeviceFTM, nullptr, CLSCTX_INPROC_SERVER,
                          kIID_IPortableDevice, device.out_void());
    if (FAILED(hr)) return failure<TValue>(hr);
    hr = device->Open(to_wide(pDeviceID).c_str(), client.get());
    if (FAILED(hr)) return failure<TValue>(hr);
    // From here on a failure closes the device again.
    struct TCloser {
      IPortableDevice* fDevice;
      ~TCloser() {
        if (fDevice) fDevice->Close();
      }
    } closer{device.get()};
    TComPtr<IPortableDeviceContent> content;
    hr = device->Content(content.out());
    if (FAILED(hr) || !content) return failure<TValue>(FAILED(hr) ? hr : E_POINTER);
    TComPtr<IPortableDeviceProperties> properties;
    hr = content->Properties(properties.out());
    if (FAILED(hr) || !properties) return failure<TValue>(FAILED(hr) ? hr : E_POINTER);
    TComPtr<IPortableDeviceKeyCollection> keys;
    hr = CoCreateInstance(kCLSID_PortableDeviceKeyCollection, nullptr, CLSCTX_INPROC_SERVER,
                          kIID_IPortableDeviceKeyCollection, keys.out_void());
    if (FAILED(hr)) return failure<TValue>(hr);
    // These keys must match what TSession::GetProperties reads; a key left out here comes back as
    // an empty field.
    for (const PROPERTYKEY& key :
         {kObjectID, kObjectName, kObjectIsHidden, kObjectIsSystem, kObjectSize,
          kObjectOriginalFileName, kObjectDateCreated, kObjectDateModified, kObjectContentType,
          kFunctionalObjectCategory})
      keys->Add(key);
    closer.fDevice = nullptr;
    return TValue(std::make_unique<TSession>(std::move(device), std::move(content),
                                             std::move(properties), std::move(keys)));
  }

 private:
  using TNameCall = HRESULT (STDMETHODCALLTYPE IPortableDeviceManager::*)(LPCWSTR, WCHAR*, DWORD*);

  // Shared by FriendlyName and Description through a member pointer. The first call, without a
  // buffer, counts as a failure only if it also gave no length.
  Result<std::string> Name(const std::string& pDeviceID, TNameCall pCall) {
    if (HRESULT hr = enter_com(); FAILED(hr)) return failure<std::string>(hr);
    const std::wstring id = to_wide(pDeviceID);
    DWORD length = 0;
    // Asked without a buffer, the service gives the length (some answer "insufficient
    // buffer" with it).
    HRESULT hr = (fManager.get()->*pCall)(id.c_str(), nullptr, &length);
    if (FAILED(hr) && length == 0) return failure<std::string>(hr);
    // One extra character in case the reported length leaves out the null; wcsnlen then cuts the
    // string at its first null, so the result ends there whichever way the length was counted.
    std::wstring name(length + 1, L'\0');
    length = static_cast<DWORD>(name.size());
    hr = (fManager.get()->*pCall)(id.c_str(), name.data(), &length);
    if (FAILED(hr)) return failure<std::string>(hr);
    name.resize(wcsnlen(name.c_str(), name.size()));
    return to_utf8(name);
  }

  TComPtr<IPortableDeviceManager> fManager;
};

}  // namespace

// Portable devices are reported as present on this platform without any check; problems show up
// when opening.
bool system_has_portable_devices() { return true; }

// Each call creates a new manager, which the shared TDevices owns; every method of it enters COM
// on the calling thread first.
Result<std::shared_ptr<IPortableDevices>> open_portable_devices() {
  using TValue = std::shared_ptr<IPortableDevices>;
  if (HRESULT hr = enter_com(); FAILED(hr)) return failure<TValue>(hr);
  TComPtr<IPortableDeviceManager> manager;
  const HRESULT hr = CoCreateInstance(kCLSID_PortableDeviceManager, nullptr, CLSCTX_INPROC_SERVER,
                                      kIID_IPortableDeviceManager, manager.out_void());
  if (FAILED(hr) || !manager) return failure<TValue>(FAILED(hr) ? hr : E_POINTER);
  return TValue(std::make_shared<TDevices>(std::move(manager)));
}

}  // namespace qor::platform
