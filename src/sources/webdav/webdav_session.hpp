#pragma once
// One WebDAV root's connection to its server (libcurl, loaded on first use): PROPFIND with
// Depth 1 per folder, GET for content. Credentials come from /USERNAME and /PASSWORD, are
// sent to the root's host only (basic or digest) and never appear in a message. TLS
// certificates are verified; redirects are followed within the same host; a server that
// stops answering ends the request with a time-out error.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "sources/webdav/multistatus_parser.hpp"
#include "sources/webdav/webdav_location.hpp"

namespace qor::enumerators {

// Environment settings (the command line has no WebDAV switches):
//   TRAVANEL_WEBDAV_TIMEOUT  seconds a connection attempt or a silent server is waited for
//                            (1 to 3600, default 30)
//   TRAVANEL_WEBDAV_CAFILE   a PEM file of certificate authorities to trust instead of the
//                            system's
//   TRAVANEL_READ_AHEAD=0    one folder read at a time, none ahead of the walk
struct TWebDavSettings {
  static constexpr long kDefaultTimeoutSeconds = 30;
  long fTimeoutSeconds = kDefaultTimeoutSeconds;
  bool fReadAhead = true;
  std::string fCAFile;
  static TWebDavSettings FromEnvironment();
};

// A child of a listed folder.
struct TDavItem {
  std::string fName;     // decoded
  std::string fSegment;  // percent-encoded, for requests
  bool fIsFolder = false;
  std::int64_t fSize = 0;
  sysutils::TQorFileTime fLastModified{};
  sysutils::TQorFileTime fCreated{};
};

// Windows codes of the failures (WinINet codes for the transport).
inline constexpr std::uint32_t kErrorInternetTimeout = 12002;
inline constexpr std::uint32_t kErrorInternetNameNotResolved = 12007;
inline constexpr std::uint32_t kErrorInternetCannotConnect = 12029;
inline constexpr std::uint32_t kErrorInternetConnectionAborted = 12030;
inline constexpr std::uint32_t kErrorInternetCertificateDate = 12037;
inline constexpr std::uint32_t kErrorInternetCertificateName = 12038;
inline constexpr std::uint32_t kErrorInternetInvalidCA = 12045;
inline constexpr std::uint32_t kErrorInternetRedirectFailed = 12156;
inline constexpr std::uint32_t kErrorInternetSecureChannel = 12157;

// The place of a folder in the walk: the indexes of the folders leading to it from the root.
// Ordered as the depth-first walk meets the folders.
using TWalkKey = std::vector<std::uint32_t>;

class TWebDavSession {
 public:
  explicit TWebDavSession(TWebDavLocation pRoot,
                          TWebDavSettings pSettings = TWebDavSettings::FromEnvironment());
  ~TWebDavSession();
  TWebDavSession(const TWebDavSession&) = delete;
  TWebDavSession& operator=(const TWebDavSession&) = delete;

  const TWebDavLocation& Root() const { return fRoot; }
  // The root folder's own values, as its listing answered them (no dates before that).
  TDavItem RootItem() {
    std::lock_guard guard(fLock);
    return fRootItem;
  }

  // The children of the folder at pPath (percent-encoded, ending with "/"), pKey its place in
  // the walk. Raises EOSError with pDisplayPath: 5 when access is denied (401, 403), 3 when
  // the folder is missing, 13 when the answer is refused, a WinINet code for transport
  // failures. Folders are read on a worker thread through one libcurl multi handle: the
  // subfolders of each folder read are read ahead, up to kMaxInFlight at a time in the order
  // the walk will want them, over reused connections (HTTP/2 where the server offers it).
  std::vector<TDavItem> ListFolder(const std::string& pPath, const std::string& pDisplayPath,
                                   const TWalkKey& pKey = {});
  // Hands the content of the file at pPath to pSink piece by piece (false from the sink
  // ends the transfer with 13); a missing file is 2.
  void Download(const std::string& pPath, const std::string& pDisplayPath,
                const std::function<bool(std::span<const std::uint8_t>)>& pSink);

  static constexpr std::size_t kMaxInFlight = 16;
  // Folders read or being read ahead of the walk, at most.
  static constexpr std::size_t kMaxAhead = 256;

 private:
  struct TRequest;
  struct TFolderRead;
  // Sets pCurl up for the request of pPath.
  void Prepare(void* pCurl, TRequest& pRequest, const std::string& pPath, void*& pHeaders);
  // After a transfer: its HTTP status, or 0 when pPath now names the target of a same-host
  // redirect to request next. Raises EOSError.
  long Outcome(void* pCurl, int pResult, TRequest& pRequest, std::string& pPath, int& pRedirects,
               const std::string& pDisplayPath);
  // Sends the request on the calling thread, following same-host redirects; returns the HTTP
  // status and sets pPath to the path that answered.
  long Perform(TRequest& pRequest, std::string& pPath, const std::string& pDisplayPath);

  // Read-ahead (fReadLock held): queues the read of a folder unless it is known.
  void Schedule(const std::string& pPath, const std::string& pDisplayPath, const TWalkKey& pKey);
  // Queues the subfolders of a folder whose read has finished.
  void ScheduleChildren(TFolderRead& pRead);
  void ReadAheadLoop();
  void StopReadAhead();

  std::mutex fLock;  // the handle of downloads
  TWebDavLocation fRoot;
  TWebDavSettings fSettings;
  TDavItem fRootItem;
  bool fForeignReported = false;
  std::atomic<bool> fBasicAsked{false};  // the server answered a basic challenge
  void* fCurl = nullptr;

  std::mutex fReadLock;
  std::condition_variable fReadDone;
  std::map<TWalkKey, std::unique_ptr<TFolderRead>> fReads;  // queued, running or read
  bool fStop = false;
  void* fMulti = nullptr;
  std::thread fReader;
};

}  // namespace qor::enumerators
