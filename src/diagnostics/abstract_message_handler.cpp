/*
 * Keeps a handler's level and category filter under one mutex, and Write checks the filter before
 * handing the message to the subclass's WriteMessage. The getters return copies taken under the
 * lock.
 */
#include "diagnostics/abstract_message_handler.hpp"

#include <algorithm>

namespace qor::diagnostics {

std::vector<std::string> TAbstractMessageHandler::GetCategories() const {
  std::lock_guard<std::mutex> guard(fStateLock);
  return fCategories;
}

TMessageLevel TAbstractMessageHandler::GetMessageLevel() const {
  std::lock_guard<std::mutex> guard(fStateLock);
  return fMessageLevel;
}

void TAbstractMessageHandler::SetCategories(const std::vector<std::string>& pCategories) {
  std::lock_guard<std::mutex> guard(fStateLock);
  fCategories = pCategories;
}

void TAbstractMessageHandler::SetMessageLevel(TMessageLevel pMessageLevel) {
  std::lock_guard<std::mutex> guard(fStateLock);
  fMessageLevel = pMessageLevel;
}

void TAbstractMessageHandler::Write(const std::string& pMessage, const std::string& pExceptionText,
                                    TMessageLevel pMessageLevel, const std::string& pCategory) {
  {
    std::lock_guard<std::mutex> guard(fStateLock);
    // While the handler is silent, every message is dropped whatever its level.
    if (fMessageLevel == TMessageLevel::mlSilent) return;
    if (pMessageLevel > fMessageLevel) return;
    // An empty list lets every category pass. Otherwise the match is exact, so a message in "io"
    // does not pass a list holding "IO".
    if (!fCategories.empty() &&
        std::find(fCategories.begin(), fCategories.end(), pCategory) == fCategories.end())
      return;
  }
  // The output runs after the lock is released, so slow output never holds up the setters.
  // WriteMessage can run for several threads at once.
  WriteMessage(pMessage, pExceptionText, pMessageLevel, pCategory);
}

}  // namespace qor::diagnostics
