#pragma once
// The remote storage service of a root: the metadata supplier of its items plus the file
// operations and the authentication state of the place it stands for.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "enumerators/enumerator_interfaces.hpp"
#include "metadata/base_meta_data_supplier.hpp"

namespace qor::metadata {

enum class TAuthenticationState { None, Issued, Authenticated, Failed, Cancelled };

struct TURL {
  std::string Host;
  std::string Path;
  std::int32_t Port = 0;
  std::string Protocol;
  std::string Password;
  std::string Username;
  std::string Params;
  bool UseSSL = false;

  // "scheme://[user[:password]@]host[:port]/path[?params]"; false when the text is no URL.
  static bool TryParse(const std::string& pText, TURL& pURL);
};

// Windows codes of the authentication outcomes.
inline constexpr std::uint32_t kErrorLogonFailure = 1244;  // ERROR_NOT_AUTHENTICATED
inline constexpr std::uint32_t kErrorCancelled = 1223;     // ERROR_CANCELLED

class TBaseRemoteStorageService : public TBaseMetaDataSupplier,
                                  public enumerators::IRemoteStorageService {
 public:
  explicit TBaseRemoteStorageService(TURL pURL);
  // A URL base path becomes that URL; any other text a URL with Path = the text and
  // Protocol "file:".
  explicit TBaseRemoteStorageService(const std::string& pBasePath);
  ~TBaseRemoteStorageService() override = default;

  // --- file operations; the listing uses none of them.
  virtual void Delete(IMetaDataFormatter& pObject, bool pPermanently) = 0;
  virtual void Upload(const std::string& pLocalPath, IMetaDataFormatter& pObject) = 0;
  virtual void Download(IMetaDataFormatter& pObject, const std::string& pLocalPath) = 0;
  virtual void CreateFolder(const std::string& pBasePath, const std::string& pRelativePath,
                            const std::string& pTemplate) = 0;
  virtual void CopyFile(const std::string& pSource, const std::string& pDestination) = 0;

  virtual TURL GetBaseURL() const;
  virtual void SetBaseURL(const TURL& pURL);

  // Authenticates against the base URL unless that happened already; a failed or cancelled
  // service raises EOSError (1244, 1223) until ResetAuthentication. With pOnce a failed
  // attempt is not repeated.
  void Authenticate(bool pOnce);
  TAuthenticationState GetAuthenticationState() const;
  void ResetAuthentication();

 protected:
  // One attempt; raises EOSError on failure.
  virtual void DoAuthenticate(const TURL& pURL) = 0;
  // The credentials for the next attempt; the console program asks nobody, so the base URL
  // as it is. Raises EOSError 1223 when the user cancels.
  virtual TURL QueryCredentials(const TURL& pURL);

  mutable std::mutex fURLLock;
  TURL fBaseURL;
  std::atomic<TAuthenticationState> fAuthState{TAuthenticationState::None};
  std::mutex fAuthLock;
};

// A service whose place the listing only reads (archives, images, devices, web folders): every
// file operation raises ENotSupportedException with the text given.
class TReadOnlyRemoteStorageService : public TBaseRemoteStorageService {
 public:
  TReadOnlyRemoteStorageService(const std::string& pBasePath, std::string pReadOnlyText)
      : TBaseRemoteStorageService(pBasePath), fReadOnlyText(std::move(pReadOnlyText)) {}

  void Delete(IMetaDataFormatter& pObject, bool pPermanently) override;
  void Upload(const std::string& pLocalPath, IMetaDataFormatter& pObject) override;
  void Download(IMetaDataFormatter& pObject, const std::string& pLocalPath) override;
  void CreateFolder(const std::string& pBasePath, const std::string& pRelativePath,
                    const std::string& pTemplate) override;
  void CopyFile(const std::string& pSource, const std::string& pDestination) override;

 private:
  [[noreturn]] void NotSupported() const;
  const std::string fReadOnlyText;
};

}  // namespace qor::metadata
