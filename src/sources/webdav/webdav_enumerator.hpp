#pragma once
// Lists a WebDAV folder tree folder by folder like a file system: one PROPFIND per folder,
// all enumerators of one root sharing the root's session (connections, credentials and the
// reads ahead of the walk).
// Rows show the decoded URL ("https://host/some folder/file.txt"); requests use the
// encoded one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "enumerators/base_hierarchical_enumerator.hpp"
#include "enumerators/hierarchical_enumerator_factory.hpp"
#include "sources/webdav/webdav_session.hpp"

namespace qor::enumerators {

class TWebDavEnumerator : public TBaseVisualHierarchicalEnumerator {
 public:
  // pPath: the folder, percent-encoded with a trailing "/"; pDisplayPath its decoded URL.
  // pKey: the folder's place in the walk, which orders the session's read-ahead.
  TWebDavEnumerator(std::shared_ptr<TWebDavSession> pSession, std::string pPath,
                    std::string pDisplayPath, const THierarchicalEnumeratorOptions& pOptions,
                    TWalkKey pKey = {});

  // Claims "http://" and "https://" URLs and the WebDAV UNC forms; the path becomes the
  // decoded URL. A URL with user information is refused (EInvalidArgumentValue, without
  // the URL): credentials come from /USERNAME and /PASSWORD only.
  static std::shared_ptr<IHierarchicalEnumerator> CreateForPath(
      std::string& pPath, const THierarchicalEnumeratorOptions& pOptions);
  static THierarchicalEnumeratorClass EnumeratorClass();

  std::string ClassName() const override { return "TWebDavEnumerator"; }
  std::string ProtocolPrefix() const override { return "webdav:"; }
  std::uint32_t GetCapabilityFlags() override {
    return TBaseVisualHierarchicalEnumerator::GetCapabilityFlags() | 4;
  }
  std::string GetPathDelimiter() override { return "/"; }

  std::string GetEnumeratedPath() override { return fDisplayPath; }
  bool Next() override;
  void Reset(THierarchicalEnumeratorFlags pFlags = heoDefault) override;
  std::shared_ptr<IHierarchicalEnumerator> GetChildHierarchicalEnumerator() override;

  std::string GetObjectName() override;
  // A folder's full path ends with "/".
  std::string GetFullPath() override;
  TAttributes GetAttributes() override;
  std::int64_t GetSize() override;
  TQorFileTime GetLastChangeDate() override;
  TQorFileTime GetCreationDate() override;

  // The service shares this root's session (the root folder's own row comes from it).
  std::shared_ptr<IRemoteStorageService> GetRemoteStorageService() override;
  // "D" or "A", with "H" for a name that starts with a dot.
  static TAttributes ItemAttributes(const TDavItem& pItem);

  // Hands the current file's content to pSink (GET); raises EOSError.
  void ReadContent(const std::function<bool(std::span<const std::uint8_t>)>& pSink);

 private:
  const TDavItem& Current();

  std::shared_ptr<TWebDavSession> fSession;
  std::string fPath;
  std::string fDisplayPath;
  TWalkKey fKey;
  std::shared_ptr<const std::vector<TDavItem>> fItems;
  std::size_t fIndex = 0;
};

}  // namespace qor::enumerators
