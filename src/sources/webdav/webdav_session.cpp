#include "sources/webdav/webdav_session.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "enumerators/enumerator_trace.hpp"
#include "metadata/user.hpp"
#include "platform/errors.hpp"
#include "platform/system.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

constexpr int kMaxRedirects = 5;
// What is read of an error page before it is dropped.
constexpr std::size_t kMaxDiscardedBody = 1u << 20;

constexpr const char* kPropFindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/><D:getcontentlength/>"
    "<D:getlastmodified/><D:creationdate/></D:prop></D:propfind>";

CURL* handle(void* pCurl) { return static_cast<CURL*>(pCurl); }

std::uint32_t transport_error(CURLcode pCode) {
  switch (pCode) {
    case CURLE_OPERATION_TIMEDOUT: return kErrorInternetTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kErrorInternetNameNotResolved;
    case CURLE_COULDNT_CONNECT: return kErrorInternetCannotConnect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return kErrorInternetInvalidCA;
    case CURLE_SSL_CONNECT_ERROR: return kErrorInternetSecureChannel;
    case CURLE_TOO_MANY_REDIRECTS: return kErrorInternetRedirectFailed;
    default: return kErrorInternetConnectionAborted;
  }
}

bool same_host(const TWebDavLocation& a, const TWebDavLocation& b) {
  return a.fSecure == b.fSecure && a.EffectivePort() == b.EffectivePort() &&
         std::equal(a.fHost.begin(), a.fHost.end(), b.fHost.begin(), b.fHost.end(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The path part of an href, which may be an absolute URL.
std::string href_path(const std::string& pHref) {
  auto scheme = pHref.find("://");
  if (scheme == std::string::npos || pHref.find('/') < scheme) return pHref;
  auto slash = pHref.find('/', scheme + 3);
  return slash == std::string::npos ? "/" : pHref.substr(slash);
}

std::string without_trailing_slash(std::string pPath) {
  while (!pPath.empty() && pPath.back() == '/') pPath.pop_back();
  return pPath;
}

}  // namespace

TWebDavSettings TWebDavSettings::FromEnvironment() {
  TWebDavSettings settings;
  if (auto timeout = platform::environment_variable("TRAVANEL_WEBDAV_TIMEOUT")) {
    try {
      long seconds = std::stol(*timeout);
      if (seconds >= 1 && seconds <= 3600) settings.fTimeoutSeconds = seconds;
    } catch (const std::exception&) {
      // Not a number: the default stands.
    }
  }
  settings.fCAFile = platform::environment_variable("TRAVANEL_WEBDAV_CAFILE").value_or("");
  return settings;
}

struct TWebDavSession::TRequest {
  bool fPropFind = false;
  std::function<bool(std::string_view)> fOnData;  // false refuses the body
  CURL* fCurl = nullptr;
  bool fRefused = false;
  bool fTimedOut = false;
  std::size_t fDiscarded = 0;
  long fTimeoutSeconds = TWebDavSettings::kDefaultTimeoutSeconds;
  curl_off_t fReceived = 0;
  std::chrono::steady_clock::time_point fLastReceived;

  void Start(CURL* pCurl, long pTimeoutSeconds) {
    fCurl = pCurl;
    fTimeoutSeconds = pTimeoutSeconds;
    fRefused = fTimedOut = false;
    fDiscarded = 0;
    fReceived = 0;
    fLastReceived = std::chrono::steady_clock::now();
  }

  // Called at least once a second: a server that has sent nothing for the time-out (from
  // the start or since its last byte) ends the request. libcurl's own low-speed limit would
  // count the request body as traffic and wait longer.
  static int Progress(void* pUser, curl_off_t, curl_off_t pReceived, curl_off_t, curl_off_t) {
    auto& request = *static_cast<TRequest*>(pUser);
    const auto now = std::chrono::steady_clock::now();
    if (pReceived != request.fReceived) {
      request.fReceived = pReceived;
      request.fLastReceived = now;
      return 0;
    }
    if (now - request.fLastReceived < std::chrono::seconds(request.fTimeoutSeconds)) return 0;
    request.fTimedOut = true;
    return 1;
  }

  static std::size_t Write(char* pData, std::size_t pSize, std::size_t pCount, void* pUser) {
    auto& request = *static_cast<TRequest*>(pUser);
    const std::size_t length = pSize * pCount;
    long status = 0;
    curl_easy_getinfo(request.fCurl, CURLINFO_RESPONSE_CODE, &status);
    // Only a success answer is read; error pages and redirect bodies are dropped.
    if (status / 100 != 2) {
      request.fDiscarded += length;
      return request.fDiscarded > kMaxDiscardedBody ? 0 : length;
    }
    if (!request.fOnData(std::string_view(pData, length))) {
      request.fRefused = true;
      return 0;
    }
    return length;
  }
};

TWebDavSession::TWebDavSession(TWebDavLocation pRoot, TWebDavSettings pSettings)
    : fRoot(std::move(pRoot)), fSettings(std::move(pSettings)) {}

TWebDavSession::~TWebDavSession() {
  if (fCurl) curl_easy_cleanup(handle(fCurl));
}

long TWebDavSession::Perform(TRequest& pRequest, std::string& pPath, const std::string& pDisplayPath) {
  if (!fCurl) {
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    fCurl = curl_easy_init();
    if (!fCurl) throw EOSError(platform::kErrorNotEnoughMemory, pDisplayPath);
  }
  CURL* curl = handle(fCurl);
  for (int redirects = 0;; ++redirects) {
    curl_easy_reset(curl);
    const std::string url = fRoot.Origin() + pPath;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, fSettings.fTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TRequest::Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &pRequest);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!fSettings.fCAFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, fSettings.fCAFile.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Travanel");
    if (metadata::TUser::HasSuppliedUser()) {
      std::string user = metadata::TUser::SuppliedUserName();
      std::string password = metadata::TUser::SuppliedPassword();
      curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
      curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());  // libcurl keeps its own copy
      std::fill(password.begin(), password.end(), '\0');
    }
    curl_slist* headers = nullptr;
    if (pRequest.fPropFind) {
      headers = curl_slist_append(headers, "Depth: 1");
      headers = curl_slist_append(headers, "Content-Type: application/xml; charset=utf-8");
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PROPFIND");
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kPropFindBody);
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    } else {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TRequest::Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &pRequest);
    pRequest.Start(curl, fSettings.fTimeoutSeconds);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    if (pRequest.fRefused) throw EOSError(platform::kErrorInvalidData, pDisplayPath);
    if (pRequest.fTimedOut) throw EOSError(kErrorInternetTimeout, pDisplayPath);
    if (result != CURLE_OK) throw EOSError(transport_error(result), pDisplayPath);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
      return status;
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    TWebDavLocation target;
    // Credentials go to the root's host only: another host, port or scheme is not followed.
    if (!location || redirects >= kMaxRedirects || !TWebDavLocation::Parse(location, target) ||
        target.fHasUserInfo || !same_host(target, fRoot))
      throw EOSError(kErrorInternetRedirectFailed, pDisplayPath);
    pPath = target.fPath;
  }
}

std::vector<TDavItem> TWebDavSession::ListFolder(const std::string& pPath, const std::string& pDisplayPath) {
  std::lock_guard guard(fLock);
  TMultiStatusParser parser;
  TRequest request;
  request.fPropFind = true;
  request.fOnData = [&parser](std::string_view pData) { return parser.Feed(pData); };
  std::string path = pPath;
  long status;
  try {
    status = Perform(request, path, pDisplayPath);
  } catch (const EOSError&) {
    if (!parser.Error().empty())
      TraceDebug("WebDAV answer refused (" + parser.Error() + "): " + pDisplayPath);
    throw;
  }
  switch (status) {
    case 207: break;
    case 401:
    case 403: throw EOSError(platform::kErrorAccessDenied, pDisplayPath);
    case 404:
    case 410: throw EOSError(platform::kErrorPathNotFound, pDisplayPath);
    case 405:
    case 501: throw EOSError(platform::kErrorNotSupported, pDisplayPath);
    default:
      throw EOSError(status / 100 == 2 ? platform::kErrorInvalidData : platform::kErrorUnexpectedNetwork,
                     pDisplayPath);
  }
  if (!parser.Finish()) {
    TraceDebug("WebDAV answer refused (" + parser.Error() + "): " + pDisplayPath);
    throw EOSError(platform::kErrorInvalidData, pDisplayPath);
  }

  const std::string folder = without_trailing_slash(PercentDecode(path));
  std::vector<TDavItem> items;
  for (const auto& entry : parser.Entries()) {
    const std::string raw = without_trailing_slash(href_path(entry.fHref));
    const std::string decoded = PercentDecode(raw);
    const auto slash = decoded.rfind('/');
    // Only direct children: the folder itself and anything elsewhere are left out.
    if (decoded == folder || slash == std::string::npos || decoded.substr(0, slash) != folder) continue;
    TDavItem item;
    item.fName = decoded.substr(slash + 1);
    if (item.fName.empty() || item.fName == "." || item.fName == ".." ||
        item.fName.find('\0') != std::string::npos)
      continue;
    item.fSegment = PercentEncodePath(raw.substr(raw.rfind('/') + 1));
    item.fIsFolder = entry.fIsCollection;
    item.fSize = entry.fIsCollection ? 0 : entry.fSize;
    item.fLastModified = entry.fLastModified;
    item.fCreated = entry.fCreated;
    items.push_back(std::move(item));
  }
  return items;
}

void TWebDavSession::Download(const std::string& pPath, const std::string& pDisplayPath,
                              const std::function<bool(std::span<const std::uint8_t>)>& pSink) {
  std::lock_guard guard(fLock);
  TRequest request;
  request.fOnData = [&pSink](std::string_view pData) {
    return pSink(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(pData.data()), pData.size()));
  };
  std::string path = pPath;
  switch (const long status = Perform(request, path, pDisplayPath)) {
    case 200: return;
    case 401:
    case 403: throw EOSError(platform::kErrorAccessDenied, pDisplayPath);
    case 404:
    case 410: throw EOSError(platform::kErrorFileNotFound, pDisplayPath);
    default:
      throw EOSError(status / 100 == 2 ? platform::kErrorInvalidData : platform::kErrorUnexpectedNetwork,
                     pDisplayPath);
  }
}

}  // namespace qor::enumerators
