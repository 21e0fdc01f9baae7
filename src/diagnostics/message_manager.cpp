/*
 * A process-wide manager keeps shared handler pointers in a list guarded by fListLock and sends
 * each message out to them. Writers take a snapshot of the list, mask secrets once, and hold the
 * recursive fWriteLock while offering the message to every handler, so registration may change
 * during a write and a handler may write again on the same thread. Bulk changes to level and
 * categories run on the main thread and are posted there when called elsewhere. The static methods
 * all route through GetInstance.
 */
#include "diagnostics/message_manager.hpp"

#include <algorithm>

#include "sysutils/exceptions.hpp"
#include "sysutils/main_thread.hpp"
#include "sysutils/secret_mask.hpp"

namespace qor::diagnostics {

void TMessageManager::ClearHandlers() {
  std::lock_guard<std::mutex> guard(fListLock);
  fHandlers.clear();
}

void TMessageManager::DeregisterHandler(const IMessageHandlerPtr& pLogger) {
  std::lock_guard<std::mutex> guard(fListLock);
  // Removes only the first matching pointer; EnregisterHandler does not reject duplicates, so a
  // handler registered twice still receives messages after one Deregister.
  auto it = std::find(fHandlers.begin(), fHandlers.end(), pLogger);
  if (it != fHandlers.end()) fHandlers.erase(it);
}

void TMessageManager::EnregisterHandler(const IMessageHandlerPtr& pLogger) {
  // A null handler is ignored.
  if (!pLogger) return;
  std::lock_guard<std::mutex> guard(fListLock);
  fHandlers.push_back(pLogger);
}

void TMessageManager::OverwriteHandlersCategories(const std::vector<std::string>& pCategories) {
  if (!sysutils::IsMainThread()) {
    // Posting returns at once: the lambda holds its own copy of the list, and the change applies
    // later, when the main thread runs it.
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
  // A copy, so fListLock is not held while handlers write; a handler registered meanwhile misses
  // this message.
  auto handlers = Handlers();
  if (handlers.empty()) return;
  // Messages quote roots, arguments and libraries' texts: their secrets are masked here, once
  // for every handler.
  const std::string message = sysutils::MaskSecrets(pMessage);
  const std::string exception_text = sysutils::MaskSecrets(pExceptionText);
  // Serialises whole messages across threads, so each message reaches every handler before the
  // next starts; the recursive lock lets a handler write again on the same thread.
  std::lock_guard<std::recursive_mutex> guard(fWriteLock);
  for (auto& handler : handlers) handler->Write(message, exception_text, pMessageLevel, pCategory);
}

std::shared_ptr<TMessageManager> TMessageManager::GetInstance() {
  // Initialised once, thread-safely, as a function-local static; callers share ownership of it.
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

void TMessageManager::Write(const std::string& pMessage, TMessageLevel pMessageLevel,
                            const std::string& pCategory) {
  GetInstance()->WriteToHandlers(pMessage, "", pMessageLevel, pCategory);
}

void TMessageManager::Write(const std::string& pMessage, const std::exception& pException,
                            const std::string& pCategory) {
  // Always offered at mlDebug, with what() standing in for an empty message.
  GetInstance()->WriteToHandlers(pMessage.empty() ? std::string(pException.what()) : pMessage,
                                 GetExceptionText(&pException), TMessageLevel::mlDebug, pCategory);
}

std::string TMessageManager::GetExceptionText(const std::exception* pException) {
  if (pException == nullptr) return "";
  // For example, a bad_alloc gives "EOutOfMemory: " followed by its what().
  return ExceptionClassName(*pException) + ": " + pException->what();
}

std::string TMessageManager::ExceptionClassName(const std::exception& pException) {
  if (const auto* own = dynamic_cast<const qor::Exception*>(&pException)) return own->class_name();
  // Any type outside qor::Exception other than bad_alloc gets the generic "Exception".
  if (dynamic_cast<const std::bad_alloc*>(&pException) != nullptr) return "EOutOfMemory";
  return "Exception";
}

}  // namespace qor::diagnostics
