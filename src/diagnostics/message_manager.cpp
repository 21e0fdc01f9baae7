#include "diagnostics/message_manager.hpp"

#include <algorithm>

#include "sysutils/exceptions.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/connection_uri.hpp"
#include "sysutils/main_thread.hpp"

namespace qor::diagnostics {

void TMessageManager::ClearHandlers() {
  std::lock_guard<std::mutex> guard(fListLock);
  fHandlers.clear();
}

void TMessageManager::DeregisterHandler(const IMessageHandlerPtr& pLogger) {
  std::lock_guard<std::mutex> guard(fListLock);
  auto it = std::find(fHandlers.begin(), fHandlers.end(), pLogger);
  if (it != fHandlers.end()) fHandlers.erase(it);
}

void TMessageManager::EnregisterHandler(const IMessageHandlerPtr& pLogger) {
  if (!pLogger) return;
  std::lock_guard<std::mutex> guard(fListLock);
  fHandlers.push_back(pLogger);
}

void TMessageManager::OverwriteHandlersCategories(const std::vector<std::string>& pCategories) {
  if (!sysutils::IsMainThread()) {
    sysutils::PostToMainThread(
        [pCategories] { GetInstance()->OverwriteHandlersCategories(pCategories); });
    return;
  }
  for (auto& handler : Handlers()) handler->SetCategories(pCategories);
}

void TMessageManager::OverwriteHandlersMessageLevel(TMessageLevel pMessageLevel) {
  if (!sysutils::IsMainThread()) {
    sysutils::PostToMainThread(
        [pMessageLevel] { GetInstance()->OverwriteHandlersMessageLevel(pMessageLevel); });
    return;
  }
  for (auto& handler : Handlers()) handler->SetMessageLevel(pMessageLevel);
}

std::vector<IMessageHandlerPtr> TMessageManager::Handlers() const {
  std::lock_guard<std::mutex> guard(fListLock);
  return fHandlers;
}

void TMessageManager::WriteToHandlers(const std::string& pMessage,
                                      const std::string& pExceptionText,
                                      TMessageLevel pMessageLevel, const std::string& pCategory) {
  auto handlers = Handlers();
  if (handlers.empty()) return;
  const std::string message = MaskSecrets(pMessage);
  const std::string exception_text = MaskSecrets(pExceptionText);
  std::lock_guard<std::recursive_mutex> guard(fWriteLock);
  for (auto& handler : handlers) handler->Write(message, exception_text, pMessageLevel, pCategory);
}

void TMessageManager::AddSecret(const std::string& pSecret) {
  if (pSecret.empty()) return;
  std::lock_guard<std::mutex> guard(fSecretLock);
  if (std::find(fSecrets.begin(), fSecrets.end(), pSecret) != fSecrets.end()) return;
  fSecrets.push_back(pSecret);
  // Longer secrets first, so that one containing another is masked whole.
  std::stable_sort(fSecrets.begin(), fSecrets.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string TMessageManager::MaskSecrets(std::string pText) const {
  std::lock_guard<std::mutex> guard(fSecretLock);
  for (const auto& secret : fSecrets) {
    for (std::size_t pos = pText.find(secret); pos != std::string::npos;
         pos = pText.find(secret, pos + std::char_traits<char>::length(kSecretMask)))
      pText.replace(pos, secret.size(), kSecretMask);
  }
  return pText;
}

std::shared_ptr<TMessageManager> TMessageManager::GetInstance() {
  static const std::shared_ptr<TMessageManager> instance = std::make_shared<TMessageManager>();
  return instance;
}

void TMessageManager::Enregister(const IMessageHandlerPtr& pLogger) {
  GetInstance()->EnregisterHandler(pLogger);
}

void TMessageManager::Deregister(const IMessageHandlerPtr& pLogger) {
  GetInstance()->DeregisterHandler(pLogger);
}

void TMessageManager::Clear() { GetInstance()->ClearHandlers(); }

void TMessageManager::OverwriteCategories(const std::vector<std::string>& pCategories) {
  GetInstance()->OverwriteHandlersCategories(pCategories);
}

void TMessageManager::OverwriteMessageLevel(TMessageLevel pMessageLevel) {
  GetInstance()->OverwriteHandlersMessageLevel(pMessageLevel);
}

void TMessageManager::RegisterSecret(const std::string& pSecret) {
  GetInstance()->AddSecret(pSecret);
}

void TMessageManager::RegisterCommandLineSecrets() {
  const auto& args = sysutils::ProcessArguments();
  // A database connection URI may carry a password wherever it stands.
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::size_t scheme = args[i].find("postgres");
    if (scheme == std::string::npos) continue;
    for (const auto& secret :
         sysutils::ConnectionURISecrets(std::string_view(args[i]).substr(scheme)))
      RegisterSecret(secret);
  }
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;
    arg.remove_prefix(1);
    if (!sysutils::SameText(arg, "PASSWORD") && !sysutils::SameText(arg, "ENCRYPTEDPASSWORD"))
      continue;
    std::string value = args[i + 1];
    RegisterSecret(value);
    // The parser hands the value over without its enclosing quotes.
    if (value.size() >= 3 && value.front() == '"' && value.back() == '"')
      RegisterSecret(value.substr(1, value.size() - 2));
  }
}

void TMessageManager::Write(const std::string& pMessage, TMessageLevel pMessageLevel,
                            const std::string& pCategory) {
  GetInstance()->WriteToHandlers(pMessage, "", pMessageLevel, pCategory);
}

void TMessageManager::Write(const std::string& pMessage, const std::exception& pException,
                            const std::string& pCategory) {
  GetInstance()->WriteToHandlers(pMessage.empty() ? std::string(pException.what()) : pMessage,
                                 GetExceptionText(&pException), TMessageLevel::mlDebug, pCategory);
}

std::string TMessageManager::GetExceptionText(const std::exception* pException) {
  if (pException == nullptr) return "";
  return ExceptionClassName(*pException) + ": " + pException->what();
}

std::string TMessageManager::ExceptionClassName(const std::exception& pException) {
  if (const auto* own = dynamic_cast<const qor::Exception*>(&pException)) return own->class_name();
  if (dynamic_cast<const std::bad_alloc*>(&pException) != nullptr) return "EOutOfMemory";
  return "Exception";
}

}  // namespace qor::diagnostics
