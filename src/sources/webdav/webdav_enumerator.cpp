/*
 * Walks one WebDAV folder as a hierarchical enumerator. The first Next asks the shared session for
 * the folder's items, later calls step an index through that list, and each getter reads the item
 * at that index. Child enumerators reuse the session and extend the walk key with the item's
 * index, so the session can order its reads ahead. CreateForPath turns a URL or UNC form into a
 * new session and its root enumerator.
 */
#include "sources/webdav/webdav_enumerator.hpp"

#include "sources/webdav/webdav_storage_service.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {

TWebDavEnumerator::TWebDavEnumerator(std::shared_ptr<TWebDavSession> pSession, std::string pPath,
                                     std::string pDisplayPath,
                                     const THierarchicalEnumeratorOptions& pOptions, TWalkKey pKey)
    : TBaseVisualHierarchicalEnumerator(pOptions),
      fSession(std::move(pSession)),
      fPath(std::move(pPath)),
      fDisplayPath(std::move(pDisplayPath)),
      fKey(std::move(pKey)) {}

std::shared_ptr<IHierarchicalEnumerator> TWebDavEnumerator::CreateForPath(
    std::string& pPath, const THierarchicalEnumeratorOptions& pOptions) {
  TWebDavLocation location;
  // A text that is neither an http(s) URL nor a WebDAV UNC form is not claimed: nullptr, no
  // exception.
  if (!TWebDavLocation::Parse(pPath, location)) return nullptr;
  // DisplayPath is built from Origin, which leaves out user information, so the message never
  // repeats the credentials.
  if (location.fHasUserInfo)
    throw EInvalidArgumentValue("pPath", location.DisplayPath(),
                                "     (credentials in a URL are not accepted; use /USERNAME and "
                                "/PASSWORD)");
  // Child paths are built by appending a segment and "/", so the root needs the slash too: "/dav"
  // becomes "/dav/", whose child "a" is "/dav/a/". The parser never returns an empty path, so
  // back() is defined.
  if (location.fPath.back() != '/') location.fPath += '/';
  // pPath is in and out: the caller gets the decoded URL back.
  pPath = location.DisplayPath();
  auto session = std::make_shared<TWebDavSession>(location);
  return std::make_shared<TWebDavEnumerator>(session, location.fPath, pPath, pOptions);
}

THierarchicalEnumeratorClass TWebDavEnumerator::EnumeratorClass() {
  return THierarchicalEnumeratorClass{"TWebDavEnumerator",
                                      "webdav:", &TWebDavEnumerator::CreateForPath};
}

bool TWebDavEnumerator::Next() {
  // After construction, Reset or a Next past the end, the list is read again; ListFolder may
  // throw.
  if (!fItems) {
    fItems = std::make_shared<const std::vector<TDavItem>>(
        fSession->ListFolder(fPath, fDisplayPath, fKey));
    fIndex = 0;
  } else {
    ++fIndex;
  }
  // An empty folder makes the first Next return false.
  if (fIndex < fItems->size()) return true;
  // Past the end: a further Next reads the folder again.
  fItems.reset();
  return false;
}

void TWebDavEnumerator::Reset(THierarchicalEnumeratorFlags pFlags) {
  fItems.reset();
  fIndex = 0;
  TBaseVisualHierarchicalEnumerator::Reset(pFlags);
}

const TDavItem& TWebDavEnumerator::Current() {
  if (!fItems || fIndex >= fItems->size())
    throw EInvalidOperation("This enumerator does not have a current object. Did you call Next()?");
  return (*fItems)[fIndex];
}

std::shared_ptr<IHierarchicalEnumerator> TWebDavEnumerator::GetChildHierarchicalEnumerator() {
  if (!IsFolder()) return nullptr;
  const TDavItem& item = Current();
  TWalkKey key = fKey;
  // Parent key {2} and item 5 give {2, 5}, the same key the session gives this subfolder when it
  // queues its read ahead.
  key.push_back(static_cast<std::uint32_t>(fIndex));
  // fSegment is the encoded name for requests; fName is the decoded one for display.
  return std::make_shared<TWebDavEnumerator>(fSession, fPath + item.fSegment + "/",
                                             fDisplayPath + item.fName + "/", ChildOptions(),
                                             std::move(key));
}

std::string TWebDavEnumerator::GetObjectName() { return Current().fName; }

std::string TWebDavEnumerator::GetFullPath() {
  const TDavItem& item = Current();
  return fDisplayPath + item.fName + (item.fIsFolder ? "/" : "");
}

TAttributes TWebDavEnumerator::GetAttributes() { return ItemAttributes(Current()); }

TAttributes TWebDavEnumerator::ItemAttributes(const TDavItem& pItem) {
  TAttributes attributes = pItem.fIsFolder ? kFileAttributeDirectory : kFileAttributeArchive;
  // Hidden as on local folders and in archives: the Unix convention of a leading dot.
  if (pItem.fName.starts_with('.')) attributes |= kFileAttributeHidden;
  return attributes;
}

std::shared_ptr<IRemoteStorageService> TWebDavEnumerator::GetRemoteStorageService() {
  return std::make_shared<TWebDavStorageService>(fDisplayPath, fSession);
}

std::int64_t TWebDavEnumerator::GetSize() { return Current().fSize; }

TQorFileTime TWebDavEnumerator::GetLastChangeDate() { return Current().fLastModified; }

TQorFileTime TWebDavEnumerator::GetCreationDate() { return Current().fCreated; }

void TWebDavEnumerator::ReadContent(
    const std::function<bool(std::span<const std::uint8_t>)>& pSink) {
  const TDavItem& item = Current();
  // A status other than 200 raises EOSError; a sink that returns false stops the transfer, and the
  // session then raises invalid data.
  fSession->Download(fPath + item.fSegment, fDisplayPath + item.fName, pSink);
}

}  // namespace qor::enumerators
