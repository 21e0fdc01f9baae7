#pragma once
// Base of the handlers: level and category filter in front of the actual output.
#include <mutex>
#include <string>
#include <vector>

#include "diagnostics/message_handler.hpp"

namespace qor::diagnostics {

class TAbstractMessageHandler : public virtual IMessageHandler {
 public:
  std::vector<std::string> GetCategories() const override;
  TMessageLevel GetMessageLevel() const override;
  void SetCategories(const std::vector<std::string>& pCategories) override;
  void SetMessageLevel(TMessageLevel pMessageLevel) override;
  // Drops the message when the handler is silent, the level is less severe than the
  // handler's, or a non-empty category list lacks the category; else calls WriteMessage.
  void Write(const std::string& pMessage, const std::string& pExceptionText,
             TMessageLevel pMessageLevel, const std::string& pCategory) override;

 protected:
  virtual void WriteMessage(const std::string& pMessage, const std::string& pExceptionText,
                            TMessageLevel pMessageLevel, const std::string& pCategory) = 0;

 private:
  mutable std::mutex fStateLock;
  TMessageLevel fMessageLevel = TMessageLevel::mlSilent;
  std::vector<std::string> fCategories;
};

}  // namespace qor::diagnostics
