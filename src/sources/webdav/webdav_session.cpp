#include "sources/webdav/webdav_session.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "diagnostics/common_message_manager.hpp"
#include "enumerators/enumerator_trace.hpp"
#include "metadata/user.hpp"
#include "platform/errors.hpp"
#include "platform/system.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

constexpr int kMaxRedirects = 5;
// Below this many bytes a second over a time-out, a transfer counts as stalled.
constexpr curl_off_t kLowSpeedBytes = 1024;
// A folder's answer must be complete within this many time-outs.
constexpr long kAnswerTimeouts = 120;
// What is read of an error page before it is dropped.
constexpr std::size_t kMaxDiscardedBody = 1u << 20;

constexpr const char* kPropFindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/><D:getcontentlength/>"
    "<D:getlastmodified/><D:creationdate/></D:prop></D:propfind>";

// OpenSSL's verification results (X509_V_ERR_*), as libcurl reports them.
constexpr long kX509NotYetValid = 9;
constexpr long kX509Expired = 10;
constexpr long kX509SelfSigned = 18;
constexpr long kX509SelfSignedInChain = 19;
constexpr long kX509HostnameMismatch = 62;

CURL* handle(void* pCurl) { return static_cast<CURL*>(pCurl); }

// Once per process, before the first handle.
void init_curl() {
  static std::once_flag global;
  std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::uint32_t transport_error(CURLcode pCode) {
  switch (pCode) {
    case CURLE_OPERATION_TIMEDOUT:
      return kErrorInternetTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kErrorInternetNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kErrorInternetCannotConnect;
    case CURLE_SSL_CONNECT_ERROR:
      return kErrorInternetSecureChannel;
    case CURLE_TOO_MANY_REDIRECTS:
      return kErrorInternetRedirectFailed;
    default:
      return kErrorInternetConnectionAborted;
  }
}

// Segment lists compared as the server may spell them: letter case aside.
bool same_segment(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool starts_with_segments(const std::vector<std::string>& pPath,
                          const std::vector<std::string>& pFolder) {
  return pPath.size() >= pFolder.size() &&
         std::equal(pFolder.begin(), pFolder.end(), pPath.begin(), same_segment);
}

// The HTTP status of an answer: pSuccess goes on, the rest raise. A folder's request
// missing is a path (3), a file's a file (2).
void check_status(long pStatus, long pSuccess, const std::string& pDisplayPath) {
  if (pStatus == pSuccess) return;
  switch (pStatus) {
    case 401:
    case 403:
      throw EOSError(platform::kErrorAccessDenied, pDisplayPath);
    case 404:
    case 410:
      throw EOSError(pSuccess == 207 ? platform::kErrorPathNotFound : platform::kErrorFileNotFound,
                     pDisplayPath);
    case 405:
    case 501:
      if (pSuccess == 207) throw EOSError(platform::kErrorNotSupported, pDisplayPath);
      [[fallthrough]];
    default:
      throw EOSError(
          pStatus / 100 == 2 ? platform::kErrorInvalidData : platform::kErrorUnexpectedNetwork,
          pDisplayPath);
  }
}

// The items of one folder, taken from its answer response by response. Hrefs are compared
// by the path they mean, not by their spelling: servers answer with absolute URLs, other
// percent-encodings, "//" or dot segments, or their own letter case.
class TFolderAnswer {
 public:
  // pPath: the path that answers (changed by redirects while the request runs).
  TFolderAnswer(const TWebDavLocation& pRoot, const std::string& pPath)
      : fRoot(pRoot), fPath(pPath) {}

  const std::vector<TDavItem>& Items() const { return fItems; }

  bool Add(TDavEntry& pEntry) {
    if (!fFolderKnown) {
      fFolder = PathSegments(fPath);
      fFolderKnown = true;
    }
    std::string href;
    if (!HrefPath(pEntry.fHref, fRoot, fPath, href)) {
      if (fForeign.empty()) fForeign = pEntry.fHref;
      return true;
    }
    const std::vector<std::string> segments = PathSegments(href);
    if (!starts_with_segments(segments, fFolder)) return true;
    fAnswered = true;
    if (segments.size() == fFolder.size()) {
      fSelf.fIsFolder = true;
      fSelf.fLastModified = pEntry.fLastModified;
      fSelf.fCreated = pEntry.fCreated;
    }
    // The folder itself, or deeper items, which come with their own folder.
    if (segments.size() != fFolder.size() + 1) return true;
    if (fItems.size() >= kMaxFolderItems) {
      fTooMany = true;
      return false;
    }
    TDavItem item;
    item.fName = segments.back();
    if (item.fName.find('\0') != std::string::npos) return true;
    item.fSegment = PercentEncodeSegment(item.fName);
    item.fIsFolder = pEntry.fIsCollection;
    item.fSize = pEntry.fIsCollection ? 0 : pEntry.fSize;
    item.fLastModified = pEntry.fLastModified;
    item.fCreated = pEntry.fCreated;
    fItems.push_back(std::move(item));
    return true;
  }

  [[noreturn]] void Refused(const std::string& pReason, const std::string& pDisplayPath) {
    if (fTooMany)
      throw EOSError::with_message(platform::kErrorInvalidData,
                                   "The folder holds more than " + std::to_string(kMaxFolderItems) +
                                       " items: " + sysutils::VisibleText(pDisplayPath));
    TraceDebug("WebDAV answer refused (" + pReason + "): " + pDisplayPath);
    throw EOSError(platform::kErrorInvalidData, pDisplayPath);
  }

  // The items; the folder's own values go to pRootItem when it is the root.
  std::vector<TDavItem> Finish(const std::string& pDisplayPath, bool pIsRoot, TDavItem& pRootItem,
                               bool& pForeignReported) {
    if (!fForeign.empty() && !pForeignReported) {
      // Once per root: a server that names other servers does so everywhere.
      pForeignReported = true;
      diagnostics::TCommonMessageManager::WriteError(
          "Items on another server are left out (" +
          sysutils::VisibleText(PercentDecode(fForeign)) +
          "): " + sysutils::VisibleText(pDisplayPath));
    }
    if (!fAnswered)
      throw EOSError::with_message(platform::kErrorInvalidData,
                                   "The server's answer names no item of this folder: " +
                                       sysutils::VisibleText(pDisplayPath));
    if (pIsRoot) pRootItem = fSelf;
    return std::move(fItems);
  }

 private:
  // Far above any real folder; the items are kept until the folder has been walked.
  static constexpr std::size_t kMaxFolderItems = 1u << 24;

  const TWebDavLocation& fRoot;
  const std::string& fPath;
  bool fFolderKnown = false;
  std::vector<std::string> fFolder;
  std::vector<TDavItem> fItems;
  TDavItem fSelf;
  std::string fForeign;
  bool fAnswered = false;
  bool fTooMany = false;
};

// The failure of a transfer, a certificate's by its cause.
EOSError transport_failure(CURL* pCurl, CURLcode pCode, const char* pErrorText,
                           const std::string& pDisplayPath, const TWebDavSettings& pSettings) {
  // The TLS library's own words, for the debug log: the message names only the cause.
  TraceDebug("WebDAV transfer failed (libcurl " + std::to_string(static_cast<int>(pCode)) +
             (pErrorText[0] ? ": " + sysutils::VisibleText(pErrorText) : std::string()) +
             "): " + pDisplayPath);
  if (pCode == CURLE_SSL_CACERT_BADFILE)
    return EOSError(kErrorInternetInvalidCA, pDisplayPath,
                    "The file of TRAVANEL_WEBDAV_CAFILE cannot be read (" +
                        sysutils::VisibleText(pSettings.fCAFile) + "):");
  // Schannel reports an expired certificate it checked itself as a failed handshake.
  if (pCode == CURLE_SSL_CONNECT_ERROR &&
      std::string_view(pErrorText).find("SEC_E_CERT_EXPIRED") != std::string_view::npos)
    return EOSError(kErrorInternetCertificateDate, pDisplayPath);
  if (pCode != CURLE_PEER_FAILED_VERIFICATION)
    return EOSError(transport_error(pCode), pDisplayPath);
  long verify = 0;
  curl_easy_getinfo(pCurl, CURLINFO_SSL_VERIFYRESULT, &verify);
  const std::string_view text(pErrorText);
  const auto says = [&text](std::string_view pWords) {
    return text.find(pWords) != std::string_view::npos;
  };
  // libcurl checks the name itself once the chain is trusted, and says so only in its text.
  // Schannel (Windows) has no verification result: its causes are in the text alone.
  if (verify == kX509HostnameMismatch || says("host name") || says("connection hostname") ||
      says("SEC_E_WRONG_PRINCIPAL") || says("name verification failed"))
    return EOSError(kErrorInternetCertificateName, pDisplayPath);
  if (says("CERT_TRUST_IS_NOT_TIME_VALID") || says("SEC_E_CERT_EXPIRED"))
    return EOSError(kErrorInternetCertificateDate, pDisplayPath);
  switch (verify) {
    case kX509NotYetValid:
    case kX509Expired:
      return EOSError(kErrorInternetCertificateDate, pDisplayPath);
    case kX509SelfSigned:
    case kX509SelfSignedInChain:
      return EOSError(kErrorInternetInvalidCA, pDisplayPath, "The certificate is self-signed:");
    default:
      return EOSError(kErrorInternetInvalidCA, pDisplayPath);
  }
}

}  // namespace

TWebDavSettings TWebDavSettings::FromEnvironment() {
  TWebDavSettings settings;
  if (auto timeout = platform::environment_variable("TRAVANEL_WEBDAV_TIMEOUT")) {
    long seconds = 0;
    const bool valid = !timeout->empty() && timeout->size() <= 4 &&
                       std::all_of(timeout->begin(), timeout->end(),
                                   [](char c) { return c >= '0' && c <= '9'; }) &&
                       (seconds = std::stol(*timeout)) >= 1 && seconds <= 3600;
    if (valid) {
      settings.fTimeoutSeconds = seconds;
    } else {
      // Said once, not for every root.
      static std::once_flag warned;
      std::call_once(warned, [&timeout] {
        diagnostics::TCommonMessageManager::WriteError(
            "TRAVANEL_WEBDAV_TIMEOUT must be a number of seconds from 1 to 3600, not \"" +
            sysutils::VisibleText(*timeout) + "\"; " + std::to_string(kDefaultTimeoutSeconds) +
            " seconds are used.");
      });
    }
  }
  settings.fCAFile = platform::environment_variable("TRAVANEL_WEBDAV_CAFILE").value_or("");
  settings.fReadAhead = platform::environment_variable("TRAVANEL_READ_AHEAD").value_or("") != "0";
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
  curl_off_t fWindowReceived = 0;
  std::chrono::steady_clock::time_point fWindowStart;
  std::chrono::steady_clock::time_point fDeadline;
  char fErrorText[CURL_ERROR_SIZE] = {};

  void Start(CURL* pCurl, long pTimeoutSeconds) {
    fErrorText[0] = 0;
    curl_easy_setopt(pCurl, CURLOPT_ERRORBUFFER, fErrorText);
    fCurl = pCurl;
    fTimeoutSeconds = pTimeoutSeconds;
    fRefused = fTimedOut = false;
    fDiscarded = 0;
    fReceived = fWindowReceived = 0;
    fLastReceived = fWindowStart = std::chrono::steady_clock::now();
    fDeadline = fPropFind ? fLastReceived + std::chrono::seconds(pTimeoutSeconds * kAnswerTimeouts)
                          : std::chrono::steady_clock::time_point::max();
  }

  // Called at least once a second. The time-out bounds the request's progress: nothing
  // received for the time-out (from the start or since the last byte), less than
  // kLowSpeedBytes a second over a time-out, or an answer of a folder that takes
  // kAnswerTimeouts time-outs in all end it. libcurl's own low-speed limit would count the
  // request body as traffic.
  static int Progress(void* pUser, curl_off_t, curl_off_t pReceived, curl_off_t, curl_off_t) {
    auto& request = *static_cast<TRequest*>(pUser);
    const auto now = std::chrono::steady_clock::now();
    const auto timeout = std::chrono::seconds(request.fTimeoutSeconds);
    if (pReceived != request.fReceived) {
      request.fReceived = pReceived;
      request.fLastReceived = now;
    }
    bool timed_out = now - request.fLastReceived >= timeout || now >= request.fDeadline;
    if (now - request.fWindowStart >= timeout) {
      timed_out = timed_out ||
                  pReceived - request.fWindowReceived < kLowSpeedBytes * request.fTimeoutSeconds;
      request.fWindowStart = now;
      request.fWindowReceived = pReceived;
    }
    request.fTimedOut = timed_out;
    return timed_out ? 1 : 0;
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

// One folder's PROPFIND of the read-ahead, from queued to read.
struct TWebDavSession::TFolderRead {
  enum class TState { Queued, Running, Read };
  TFolderRead(const TWebDavLocation& pRoot, std::string pPath, std::string pDisplayPath,
              TWalkKey pKey)
      : fPath(std::move(pPath)),
        fRequestedPath(fPath),
        fDisplayPath(std::move(pDisplayPath)),
        fKey(std::move(pKey)),
        fAnswer(pRoot, fPath),
        fParser([this](TDavEntry& pEntry) { return fAnswer.Add(pEntry); }) {
    fRequest.fPropFind = true;
    fRequest.fOnData = [this](std::string_view pData) { return fParser.Feed(pData); };
  }
  TState fState = TState::Queued;
  std::string fPath;  // changed by redirects
  const std::string fRequestedPath;
  const std::string fDisplayPath;
  const TWalkKey fKey;
  TFolderAnswer fAnswer;
  TMultiStatusParser fParser;
  TRequest fRequest;
  CURL* fCurl = nullptr;
  curl_slist* fHeaders = nullptr;
  int fRedirects = 0;
  long fStatus = 0;
  bool fFinished = false;  // the answer was complete and well-formed
  bool fTaken = false;     // passed by the walk while running: dropped when read
  std::exception_ptr fError;
};

TWebDavSession::TWebDavSession(TWebDavLocation pRoot, TWebDavSettings pSettings)
    : fRoot(std::move(pRoot)), fSettings(std::move(pSettings)) {}

TWebDavSession::~TWebDavSession() {
  StopReadAhead();
  if (fCurl) curl_easy_cleanup(handle(fCurl));
}

void TWebDavSession::Prepare(void* pCurl, TRequest& pRequest, const std::string& pPath,
                             void*& pHeaders) {
  CURL* curl = handle(pCurl);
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
  // Schannel (Windows) also asks for revocation lists: a certificate known to be revoked
  // fails, one whose authority publishes no list (a private CA) or cannot be reached does
  // not, as with OpenSSL, which checks none. Other back ends ignore the option.
  curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  if (!fSettings.fCAFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, fSettings.fCAFile.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Travanel");
  // Several requests at once share connections rather than open one each.
  curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
  if (metadata::TUser::HasSuppliedUser()) {
    std::string user = metadata::TUser::SuppliedUserName();
    std::string password = metadata::TUser::SuppliedPassword();
    // Once the server has asked for basic authentication, every request carries it at once
    // instead of going twice; digest needs the server's challenge each time.
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH,
                     fBasicAsked ? static_cast<long>(CURLAUTH_BASIC)
                                 : static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());  // libcurl keeps its own copy
    std::fill(password.begin(), password.end(), '\0');
  }
  curl_slist_free_all(static_cast<curl_slist*>(pHeaders));
  pHeaders = nullptr;
  if (pRequest.fPropFind) {
    curl_slist* headers = curl_slist_append(nullptr, "Depth: 1");
    headers = curl_slist_append(headers, "Content-Type: application/xml; charset=utf-8");
    pHeaders = headers;
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PROPFIND");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kPropFindBody);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TRequest::Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &pRequest);
  pRequest.Start(curl, fSettings.fTimeoutSeconds);
}

long TWebDavSession::Outcome(void* pCurl, int pResult, TRequest& pRequest, std::string& pPath,
                             int& pRedirects, const std::string& pDisplayPath) {
  CURL* curl = handle(pCurl);
  const auto result = static_cast<CURLcode>(pResult);
  if (pRequest.fRefused) throw EOSError(platform::kErrorInvalidData, pDisplayPath);
  if (pRequest.fTimedOut) throw EOSError(kErrorInternetTimeout, pDisplayPath);
  if (result != CURLE_OK)
    throw transport_failure(curl, result, pRequest.fErrorText, pDisplayPath, fSettings);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  long offered = 0;
  curl_easy_getinfo(curl, CURLINFO_HTTPAUTH_AVAIL, &offered);
  if (status != 401 && (offered & CURLAUTH_BASIC) && !(offered & CURLAUTH_DIGEST))
    fBasicAsked = true;
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
    return status;
  // libcurl resolves a relative Location against the request's URL.
  char* location = nullptr;
  curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
  TWebDavLocation target;
  // Credentials go to the root's host only: another host, port or scheme is not followed.
  if (!location || pRedirects++ >= kMaxRedirects || !TWebDavLocation::Parse(location, target) ||
      target.fHasUserInfo || !target.SameOrigin(fRoot))
    throw EOSError(kErrorInternetRedirectFailed, pDisplayPath);
  pPath = target.fPath;
  return 0;
}

long TWebDavSession::Perform(TRequest& pRequest, std::string& pPath,
                             const std::string& pDisplayPath) {
  if (!fCurl) {
    init_curl();
    fCurl = curl_easy_init();
    if (!fCurl) throw EOSError(platform::kErrorNotEnoughMemory, pDisplayPath);
  }
  void* headers = nullptr;
  int redirects = 0;
  for (;;) {
    Prepare(fCurl, pRequest, pPath, headers);
    const CURLcode result = curl_easy_perform(handle(fCurl));
    curl_slist_free_all(static_cast<curl_slist*>(headers));
    headers = nullptr;
    if (const long status = Outcome(fCurl, result, pRequest, pPath, redirects, pDisplayPath))
      return status;
  }
}

void TWebDavSession::Schedule(const std::string& pPath, const std::string& pDisplayPath,
                              const TWalkKey& pKey) {
  auto& read = fReads[pKey];
  if (!read) read = std::make_unique<TFolderRead>(fRoot, pPath, pDisplayPath, pKey);
}

void TWebDavSession::ScheduleChildren(TFolderRead& pRead) {
  if (!fSettings.fReadAhead) return;
  const auto& items = pRead.fAnswer.Items();
  for (std::uint32_t i = 0; i < items.size() && fReads.size() < kMaxAhead; ++i) {
    if (!items[i].fIsFolder) continue;
    TWalkKey key = pRead.fKey;
    key.push_back(i);
    Schedule(pRead.fRequestedPath + items[i].fSegment + "/",
             pRead.fDisplayPath + items[i].fName + "/", key);
  }
}

void TWebDavSession::ReadAheadLoop() {
  CURLM* multi = static_cast<CURLM*>(fMulti);
  std::vector<CURL*> idle;
  std::size_t running = 0;
  for (;;) {
    {
      std::lock_guard guard(fReadLock);
      if (fStop) break;
      // The reads the walk wants first start first.
      // The reads the walk wants first start first; the one it waits for, the first queued,
      // never waits for a place.
      bool first = true;
      for (auto& [key, read] : fReads) {
        if (read->fState != TFolderRead::TState::Queued) continue;
        if (running >= kMaxInFlight + (first ? 1 : 0)) break;
        first = false;
        if (idle.empty()) idle.push_back(curl_easy_init());
        read->fCurl = idle.back();
        idle.pop_back();
        if (!read->fCurl) {
          read->fError = std::make_exception_ptr(
              EOSError(platform::kErrorNotEnoughMemory, read->fDisplayPath));
          read->fState = TFolderRead::TState::Read;
          fReadDone.notify_all();
          continue;
        }
        void* headers = nullptr;
        Prepare(read->fCurl, read->fRequest, read->fPath, headers);
        read->fHeaders = static_cast<curl_slist*>(headers);
        curl_easy_setopt(read->fCurl, CURLOPT_PRIVATE, read.get());
        curl_multi_add_handle(multi, read->fCurl);
        read->fState = TFolderRead::TState::Running;
        ++running;
      }
    }
    int still_running = 0;
    curl_multi_perform(multi, &still_running);
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &pending)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* curl = message->easy_handle;
      const CURLcode result = message->data.result;
      TFolderRead* read = nullptr;
      curl_easy_getinfo(curl, CURLINFO_PRIVATE, &read);
      curl_multi_remove_handle(multi, curl);
      bool again = false;
      try {
        read->fStatus = Outcome(curl, result, read->fRequest, read->fPath, read->fRedirects,
                                read->fDisplayPath);
        if (read->fStatus == 0) {
          void* headers = read->fHeaders;
          Prepare(curl, read->fRequest, read->fPath, headers);
          read->fHeaders = static_cast<curl_slist*>(headers);
          curl_easy_setopt(curl, CURLOPT_PRIVATE, read);
          curl_multi_add_handle(multi, curl);
          again = true;
        } else if (read->fStatus == 207) {
          read->fFinished = read->fParser.Finish();
        }
      } catch (...) {
        read->fError = std::current_exception();
      }
      if (again) continue;
      curl_slist_free_all(read->fHeaders);
      read->fHeaders = nullptr;
      read->fCurl = nullptr;
      idle.push_back(curl);
      --running;
      std::lock_guard guard(fReadLock);
      read->fState = TFolderRead::TState::Read;
      if (read->fTaken) {
        fReads.erase(read->fKey);
      } else if (read->fFinished) {
        ScheduleChildren(*read);
      }
      fReadDone.notify_all();
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  // Stopped: what is still running is dropped.
  for (auto& [key, read] : fReads) {
    if (read->fCurl) {
      curl_multi_remove_handle(multi, read->fCurl);
      curl_easy_cleanup(read->fCurl);
      curl_slist_free_all(read->fHeaders);
    }
  }
  fReads.clear();
  for (CURL* curl : idle) curl_easy_cleanup(curl);
}

void TWebDavSession::StopReadAhead() {
  if (!fReader.joinable()) return;
  {
    std::lock_guard guard(fReadLock);
    fStop = true;
  }
  curl_multi_wakeup(static_cast<CURLM*>(fMulti));
  fReader.join();
  curl_multi_cleanup(static_cast<CURLM*>(fMulti));
  fMulti = nullptr;
}

std::vector<TDavItem> TWebDavSession::ListFolder(const std::string& pPath,
                                                 const std::string& pDisplayPath,
                                                 const TWalkKey& pKey) {
  std::unique_ptr<TFolderRead> read;
  {
    std::unique_lock guard(fReadLock);
    if (!fReader.joinable()) {
      init_curl();
      CURLM* multi = curl_multi_init();
      if (!multi) throw EOSError(platform::kErrorNotEnoughMemory, pDisplayPath);
      curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kMaxInFlight));
      fMulti = multi;
      fReader = std::thread([this] { ReadAheadLoop(); });
    }
    // The walk has passed what comes before this folder: those reads are dropped.
    for (auto it = fReads.begin(); it != fReads.end() && it->first < pKey;) {
      if (it->second->fState == TFolderRead::TState::Running) {
        it->second->fTaken = true;
        ++it;
      } else {
        it = fReads.erase(it);
      }
    }
    // A read of this place passed by an earlier walk is dropped when it ends.
    fReadDone.wait(guard, [&] {
      auto found = fReads.find(pKey);
      return found == fReads.end() || !found->second->fTaken;
    });
    if (auto found = fReads.find(pKey); found != fReads.end() &&
                                        found->second->fRequestedPath != pPath &&
                                        found->second->fState != TFolderRead::TState::Running)
      fReads.erase(found);
    Schedule(pPath, pDisplayPath, pKey);
    curl_multi_wakeup(static_cast<CURLM*>(fMulti));
    fReadDone.wait(guard, [&] { return fReads.at(pKey)->fState == TFolderRead::TState::Read; });
    auto node = fReads.extract(pKey);
    read = std::move(node.mapped());
    // Its subfolders are next: the worker may not have had room to queue them.
    if (read->fFinished) ScheduleChildren(*read);
  }
  curl_multi_wakeup(static_cast<CURLM*>(fMulti));
  const std::string& display = pDisplayPath;
  if (read->fError) {
    if (!read->fParser.Error().empty()) read->fAnswer.Refused(read->fParser.Error(), display);
    std::rethrow_exception(read->fError);
  }
  check_status(read->fStatus, 207, display);
  if (!read->fFinished) read->fAnswer.Refused(read->fParser.Error(), display);
  return read->fAnswer.Finish(display, pPath == fRoot.fPath, fRootItem, fForeignReported);
}

void TWebDavSession::Download(const std::string& pPath, const std::string& pDisplayPath,
                              const std::function<bool(std::span<const std::uint8_t>)>& pSink) {
  std::lock_guard guard(fLock);
  TRequest request;
  request.fOnData = [&pSink](std::string_view pData) {
    return pSink(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(pData.data()),
                                               pData.size()));
  };
  std::string path = pPath;
  check_status(Perform(request, path, pDisplayPath), 200, pDisplayPath);
}

}  // namespace qor::enumerators
