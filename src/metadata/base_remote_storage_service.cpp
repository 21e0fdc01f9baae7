/*
 * Parses URL text into a TURL and runs the authentication state machine of a remote storage
 * service. Authenticate moves fAuthState from None to Issued and then to Authenticated, Failed or
 * Cancelled, calling QueryCredentials and DoAuthenticate in a loop. fAuthLock lets one thread at a
 * time make attempts, while fURLLock guards the base URL that GetBaseURL copies out and SetBaseURL
 * replaces. The read-only service turns every file operation into ENotSupportedException.
 */
#include "metadata/base_remote_storage_service.hpp"

#include <cstdlib>
#include <optional>

#include "diagnostics/debug.hpp"
#include "sysutils/exceptions.hpp"
#include "enumerators/hierarchical_enumerator_factory.hpp"

namespace qor::metadata {

bool TURL::TryParse(const std::string& pText, TURL& pURL) {
  if (!enumerators::THierarchicalEnumeratorFactory::LooksLikeURL(pText)) return false;
  TURL url;
  std::size_t colon = pText.find(':');
  url.Protocol = pText.substr(0, colon + 1);
  std::string rest = pText.substr(colon + 1);
  if (rest.rfind("//", 0) == 0) {
    rest.erase(0, 2);
    std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    // The last '@' splits the user part from the host, so an '@' inside the user part stays in the
    // user part.
    std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
      std::string user = authority.substr(0, at);
      authority.erase(0, at + 1);
      std::size_t sep = user.find(':');
      url.Username = user.substr(0, sep);
      if (sep != std::string::npos) url.Password = user.substr(sep + 1);
    }
    std::size_t port = authority.rfind(':');
    // A colon followed by a ']' belongs to a bracketed IPv6 host, so "[::1]" keeps its colons,
    // while "[::1]:80" gives port 80. atoi turns port text without digits into 0.
    if (port != std::string::npos && authority.find(']', port) == std::string::npos) {
      url.Port = std::atoi(authority.c_str() + port + 1);
      authority.erase(port);
    }
    url.Host = authority;
  }
  std::size_t query = rest.find('?');
  if (query != std::string::npos) {
    url.Params = rest.substr(query + 1);
    rest.erase(query);
  }
  url.Path = rest;
  url.UseSSL = url.Protocol == "https:" || url.Protocol == "davs:" || url.Protocol == "webdavs:";
  // pURL is written only on success, so a failed parse leaves it untouched.
  pURL = std::move(url);
  return true;
}

TBaseRemoteStorageService::TBaseRemoteStorageService(TURL pURL) : fBaseURL(std::move(pURL)) {}

TBaseRemoteStorageService::TBaseRemoteStorageService(const std::string& pBasePath) {
  if (!TURL::TryParse(pBasePath, fBaseURL)) {
    // Text that is no URL becomes a "file:" URL whose Path is the text unchanged.
    fBaseURL = TURL{};
    fBaseURL.Path = pBasePath;
    fBaseURL.Protocol = "file:";
  }
}

TURL TBaseRemoteStorageService::GetBaseURL() const {
  // Returns a copy taken under the lock, so a concurrent SetBaseURL never hands out a half-written
  // URL.
  std::lock_guard lock(fURLLock);
  return fBaseURL;
}

void TBaseRemoteStorageService::SetBaseURL(const TURL& pURL) {
  std::lock_guard lock(fURLLock);
  fBaseURL = pURL;
}

TURL TBaseRemoteStorageService::QueryCredentials(const TURL& pURL) { return pURL; }

TAuthenticationState TBaseRemoteStorageService::GetAuthenticationState() const {
  return fAuthState.load();
}

void TBaseRemoteStorageService::ResetAuthentication() { fAuthState = TAuthenticationState::None; }

namespace {

// True when already authenticated; raises for a failed or cancelled service.
bool check_state(TAuthenticationState pState) {
  // None and Issued return false, which means an attempt is still needed.
  switch (pState) {
    case TAuthenticationState::Authenticated:
      return true;
    case TAuthenticationState::Failed:
      throw EOSError(kErrorLogonFailure);
    case TAuthenticationState::Cancelled:
      throw EOSError(kErrorCancelled);
    default:
      return false;
  }
}

bool same_credentials(const TURL& a, const TURL& b) {
  return a.Username == b.Username && a.Password == b.Password && a.Host == b.Host &&
         a.Path == b.Path && a.Port == b.Port && a.Protocol == b.Protocol;
}

}  // namespace

void TBaseRemoteStorageService::Authenticate(bool pOnce) {
  // The fast path reads the atomic state without taking the lock.
  if (check_state(fAuthState)) return;
  // try_to_lock tells an attempt running in another thread apart from an idle lock.
  std::unique_lock lock(fAuthLock, std::try_to_lock);
  if (!lock.owns_lock()) {
    // Another thread is inside; a second authentication at the same time is refused.
    if (fAuthState == TAuthenticationState::Issued)
      throw EInvalidOperation(
          "A target should not have to be authenticated twice at the same time.");
    // Blocks until the other thread's attempt ends; the state is then checked again, because that
    // attempt may have finished the work.
    lock.lock();
  }
  if (check_state(fAuthState)) return;
  if (fAuthState == TAuthenticationState::Issued)
    throw EInvalidOperation("A target should not have to be authenticated twice at the same time.");
  fAuthState = TAuthenticationState::Issued;
  std::optional<TURL> failed;
  // Each round asks for credentials and makes one attempt. Only a logon failure without pOnce
  // leads to another round.
  for (;;) {
    diagnostics::TDebug::Log("RemoteStorageservice: Query credentials");
    TURL url;
    try {
      url = QueryCredentials(GetBaseURL());
    } catch (const EOSError& e) {
      // Cancellation is recorded apart from other failures, so later calls raise 1223 rather than
      // 1244.
      fAuthState = e.error_code() == kErrorCancelled ? TAuthenticationState::Cancelled
                                                     : TAuthenticationState::Failed;
      throw;
    }
    // Nobody was asked, so the same credentials would fail again forever.
    if (failed && same_credentials(*failed, url)) return;
    diagnostics::TDebug::Log("RemoteStorageservice: Perform auth attempt");
    try {
      DoAuthenticate(url);
    } catch (const EOSError& e) {
      if (e.error_code() == kErrorCancelled) {
        fAuthState = TAuthenticationState::Cancelled;
        throw;
      }
      fAuthState = TAuthenticationState::Failed;
      // Errors other than a logon failure propagate at once, with the state left Failed.
      if (e.error_code() != kErrorLogonFailure) throw;
      if (pOnce) return;
      // Remembers the rejected credentials, so the next round can tell whether anything changed.
      failed = url;
      continue;
    }
    // The credentials that worked replace the base URL, so later GetBaseURL calls carry them.
    SetBaseURL(url);
    fAuthState = TAuthenticationState::Authenticated;
    return;
  }
}

// Every file operation of the read-only service ends here and raises with the text given at
// construction.
void TReadOnlyRemoteStorageService::NotSupported() const {
  throw ENotSupportedException(fReadOnlyText);
}
void TReadOnlyRemoteStorageService::Delete(IMetaDataFormatter&, bool) { NotSupported(); }
void TReadOnlyRemoteStorageService::Upload(const std::string&, IMetaDataFormatter&) {
  NotSupported();
}
void TReadOnlyRemoteStorageService::Download(IMetaDataFormatter&, const std::string&) {
  NotSupported();
}
void TReadOnlyRemoteStorageService::CreateFolder(const std::string&, const std::string&,
                                                 const std::string&) {
  NotSupported();
}
void TReadOnlyRemoteStorageService::CopyFile(const std::string&, const std::string&) {
  NotSupported();
}

}  // namespace qor::metadata
