/*
 * Declares the Windows Portable Devices COM interfaces, their class and interface identifiers, and
 * the property keys that portable_devices_win32.cpp uses. Each interface is a struct of pure
 * virtual methods whose order must match the slot order of the real table after IUnknown's three
 * methods, because calls go by slot position. The GUID constants are handed to CoCreateInstance as
 * class and interface IDs. The property keys pair a property-set GUID with a property number and
 * choose which values are read from an object or sent when a device is opened.
 */
#pragma once
// The Windows Portable Devices interfaces mingw-w64 has no header for (its
// portabledevicetypes.h has the value and key collections only), declared here with their
// identifiers and the property keys the program reads. Only the leading slots of each table
// that the program calls are declared: the rest follow them and are never reached.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <propidl.h>
#include <portabledevicetypes.h>
// clang-format on

namespace qor::platform::win32::wpd {

// The manager class that open_portable_devices creates to list devices and read their names.
inline constexpr GUID kCLSID_PortableDeviceManager = {
    0x0af10cec, 0x2ecd, 0x4b92, {0x95, 0x81, 0x34, 0xf6, 0xae, 0x06, 0x37, 0xf3}};
// The free-threaded device object: usable from every thread of the process's apartment.
inline constexpr GUID kCLSID_PortableDeviceFTM = {
    0xf7c0039a, 0x4762, 0x488a, {0xb4, 0xb3, 0x76, 0x0e, 0xf9, 0xa1, 0xba, 0x9b}};
// A value collection, created to carry the client information passed to IPortableDevice::Open.
inline constexpr GUID kCLSID_PortableDeviceValues = {
    0x0c15d503, 0xd017, 0x47ce, {0x90, 0x16, 0x7b, 0x3f, 0x97, 0x87, 0x21, 0xcc}};
// A key collection, filled in TDevices::Open with the properties that each object query returns.
inline constexpr GUID kCLSID_PortableDeviceKeyCollection = {
    0xde2d022d, 0x2480, 0x43be, {0x97, 0xf0, 0xd1, 0xfa, 0x2c, 0xf9, 0x8f, 0x4f}};

// The interface IDs asked for in those CoCreateInstance calls; each must match the struct the
// result is used as.
inline constexpr GUID kIID_IPortableDeviceManager = {
    0xa1567595, 0x4c2f, 0x4574, {0xa6, 0xfa, 0xec, 0xef, 0x91, 0x7b, 0x9a, 0x40}};
inline constexpr GUID kIID_IPortableDevice = {
    0x625e2df8, 0x6392, 0x4cf0, {0x9a, 0xd1, 0x3c, 0xfa, 0x5f, 0x17, 0x77, 0x5c}};
inline constexpr GUID kIID_IPortableDeviceValues = {
    0x6848f6f2, 0x3155, 0x4f86, {0xb6, 0xf5, 0x26, 0x3e, 0xee, 0xab, 0x31, 0x43}};
inline constexpr GUID kIID_IPortableDeviceKeyCollection = {
    0xdada2357, 0xe0ad, 0x492e, {0x98, 0xdb, 0xdd, 0x61, 0xc5, 0x3b, 0xa3, 0x53}};

// Next fills pObjectIDs with up to pCount strings allocated by COM, which the caller frees with
// CoTaskMemFree, and answers S_FALSE when fewer remain.
struct IEnumPortableDeviceObjectIDs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG pCount, LPWSTR* pObjectIDs, ULONG* pFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
};

// GetValues returns only the properties named in pKeys, for one object.
struct IPortableDeviceProperties : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  GetSupportedProperties(LPCWSTR pObjectID, IPortableDeviceKeyCollection** pKeys) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropertyAttributes(LPCWSTR pObjectID,
                                                          const PROPERTYKEY& pKey,
                                                          IPortableDeviceValues** pAttributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValues(LPCWSTR pObjectID,
                                              IPortableDeviceKeyCollection* pKeys,
                                              IPortableDeviceValues** pValues) = 0;
};

// GetStream opens one resource of an object, such as kResourceDefault, in an STGM access mode and
// suggests a buffer size.
struct IPortableDeviceResources : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSupportedResources(LPCWSTR pObjectID,
                                                          IPortableDeviceKeyCollection** pKeys) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResourceAttributes(LPCWSTR pObjectID,
                                                          const PROPERTYKEY& pKey,
                                                          IPortableDeviceValues** pAttributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStream(LPCWSTR pObjectID, const PROPERTYKEY& pKey,
                                              DWORD pMode, DWORD* pOptimalBufferSize,
                                              IStream** pStream) = 0;
};

// The way into a device's objects: EnumObjects lists the children of a parent ID, while Properties
// and Transfer give the interfaces for reading their values and their content.
struct IPortableDeviceContent : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumObjects(DWORD pFlags, LPCWSTR pParentObjectID,
                                                IPortableDeviceValues* pFilter,
                                                IEnumPortableDeviceObjectIDs** pEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE Properties(IPortableDeviceProperties** pProperties) = 0;
  virtual HRESULT STDMETHODCALLTYPE Transfer(IPortableDeviceResources** pResources) = 0;
};

// Open must succeed before Content is used; Close ends the connection, and the session's
// destructor calls it, as does a session open that fails midway.
struct IPortableDevice : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Open(LPCWSTR pDeviceID, IPortableDeviceValues* pClientInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE SendCommand(DWORD pFlags, IPortableDeviceValues* pParameters,
                                                IPortableDeviceValues** pResults) = 0;
  virtual HRESULT STDMETHODCALLTYPE Content(IPortableDeviceContent** pContent) = 0;
  virtual HRESULT STDMETHODCALLTYPE Capabilities(IUnknown** pCapabilities) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

// GetDevices with a null array reports only the count; the name calls fill a caller buffer and
// report its length.
struct IPortableDeviceManager : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetDevices(LPWSTR* pDeviceIDs, DWORD* pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE RefreshDeviceList() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceFriendlyName(LPCWSTR pDeviceID, WCHAR* pName,
                                                          DWORD* pLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceDescription(LPCWSTR pDeviceID, WCHAR* pDescription,
                                                         DWORD* pLength) = 0;
};

inline constexpr GUID kIID_IEnumPortableDeviceObjectIDs = {
    0x10ece955, 0xcf41, 0x4728, {0xbf, 0xa0, 0x41, 0xee, 0xdf, 0x1b, 0xbf, 0x19}};

// The object properties (WPD_OBJECT_*).
inline constexpr GUID kObjectProperties = {
    0xef6b490d, 0x5cd8, 0x437a, {0xaf, 0xfc, 0xda, 0x8b, 0x60, 0xee, 0x4a, 0x3c}};
// The object properties read for each object: TDevices::Open adds them to the key collection and
// TSession::GetProperties reads them back.
inline constexpr PROPERTYKEY kObjectID = {kObjectProperties, 2};
inline constexpr PROPERTYKEY kObjectName = {kObjectProperties, 4};
inline constexpr PROPERTYKEY kObjectContentType = {kObjectProperties, 7};
inline constexpr PROPERTYKEY kObjectIsHidden = {kObjectProperties, 9};
inline constexpr PROPERTYKEY kObjectIsSystem = {kObjectProperties, 10};
inline constexpr PROPERTYKEY kObjectSize = {kObjectProperties, 11};
inline constexpr PROPERTYKEY kObjectOriginalFileName = {kObjectProperties, 12};
inline constexpr PROPERTYKEY kObjectDateCreated = {kObjectProperties, 18};
inline constexpr PROPERTYKEY kObjectDateModified = {kObjectProperties, 19};
// WPD_FUNCTIONAL_OBJECT_CATEGORY.
inline constexpr PROPERTYKEY kFunctionalObjectCategory = {
    {0x8f052d93, 0xabca, 0x4fc5, {0xa5, 0xac, 0xb0, 0x1d, 0xf4, 0xdb, 0xe5, 0x98}}, 2};

// The client information given when a device is opened (WPD_CLIENT_*).
inline constexpr GUID kClientInformation = {
    0x204d9f0c, 0x2292, 0x4080, {0x9f, 0x42, 0x40, 0x66, 0x4e, 0x70, 0xf8, 0x59}};
// Sent once per session in the client values; the desired-access key carries the access mask.
inline constexpr PROPERTYKEY kClientName = {kClientInformation, 2};
inline constexpr PROPERTYKEY kClientMajorVersion = {kClientInformation, 3};
inline constexpr PROPERTYKEY kClientMinorVersion = {kClientInformation, 4};
inline constexpr PROPERTYKEY kClientRevision = {kClientInformation, 5};
inline constexpr PROPERTYKEY kClientDesiredAccess = {kClientInformation, 9};

// WPD_RESOURCE_DEFAULT: an object's content.
inline constexpr PROPERTYKEY kResourceDefault = {
    {0xe81e79be, 0x34f0, 0x41bf, {0xb5, 0x3f, 0xf1, 0xa0, 0x6a, 0xe8, 0x78, 0x42}}, 0};

}  // namespace qor::platform::win32::wpd
