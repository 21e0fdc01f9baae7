#pragma once
// One WebDAV root's connection to its server (libcurl, loaded on first use): PROPFIND with
// Depth 1 per folder, GET for content. Credentials come from /USERNAME and /PASSWORD, are
// sent to the root's host only (basic or digest) and never appear in a message. TLS
// certificates are verified; redirects are followed within the same host; a server that
// stops answering ends the request with a time-out error.
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "sources/webdav/multistatus_parser.hpp"
#include "sources/webdav/webdav_location.hpp"

namespace qor::enumerators {

// Environment settings (the command line has no WebDAV switches):
//   TRAVANEL_WEBDAV_TIMEOUT  seconds a connection attempt or a silent server is waited for
//                            (1 to 3600, default 30)
//   TRAVANEL_WEBDAV_CAFILE   a PEM file of certificate authorities to trust instead of the
//                            system's
struct TWebDavSettings {
  static constexpr long kDefaultTimeoutSeconds = 30;
  long fTimeoutSeconds = kDefaultTimeoutSeconds;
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

  // The children of the folder at pPath (percent-encoded, ending with "/"). Raises EOSError
  // with pDisplayPath: 5 when access is denied (401, 403), 3 when the folder is missing,
  // 13 when the answer is refused, a WinINet code for transport failures.
  std::vector<TDavItem> ListFolder(const std::string& pPath, const std::string& pDisplayPath);
  // Hands the content of the file at pPath to pSink piece by piece (false from the sink
  // ends the transfer with 13); a missing file is 2.
  void Download(const std::string& pPath, const std::string& pDisplayPath,
                const std::function<bool(std::span<const std::uint8_t>)>& pSink);

 private:
  struct TRequest;
  // Sends the request, following same-host redirects; returns the HTTP status and sets
  // pPath to the path that answered.
  long Perform(TRequest& pRequest, std::string& pPath, const std::string& pDisplayPath);

  std::mutex fLock;
  TWebDavLocation fRoot;
  TWebDavSettings fSettings;
  TDavItem fRootItem;
  bool fForeignReported = false;
  bool fBasicAsked = false;  // the server answered a basic challenge: credentials go at once
  void* fCurl = nullptr;
};

}  // namespace qor::enumerators
