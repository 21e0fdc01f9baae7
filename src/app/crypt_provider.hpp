#pragma once
// Decrypts the value of /ENCRYPTEDPASSWORD. Units that offer an algorithm register a
// provider at start-up; the listing program registers none. The key is never part of the
// program: it is read from the environment variable TRAVANEL_CRYPT_KEY (32 characters).
#include <memory>
#include <string>

namespace qor::app {

inline constexpr const char* kCryptKeyVariable = "TRAVANEL_CRYPT_KEY";

class ICryptProvider {
 public:
  virtual ~ICryptProvider() = default;
  virtual std::string Decrypt(const std::string& pCipherText, const std::string& pKey) = 0;
};
using ICryptProviderPtr = std::shared_ptr<ICryptProvider>;

class TCryptProviders {
 public:
  // Replaces the registered provider; nullptr removes it.
  static void Register(ICryptProviderPtr pProvider);
  // The registered provider, or nullptr.
  static ICryptProviderPtr Get();
};

}  // namespace qor::app
