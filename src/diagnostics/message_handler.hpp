#pragma once
// The handler interfaces of the message manager.
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/message_level.hpp"

namespace qor::diagnostics {

class IMessageHandler {
 public:
  virtual ~IMessageHandler() = default;
  virtual std::vector<std::string> GetCategories() const = 0;
  virtual TMessageLevel GetMessageLevel() const = 0;
  virtual void SetCategories(const std::vector<std::string>& pCategories) = 0;
  virtual void SetMessageLevel(TMessageLevel pMessageLevel) = 0;
  // Offers one message; the handler's level and categories decide whether it is emitted.
  virtual void Write(const std::string& pMessage, const std::string& pExceptionText,
                     TMessageLevel pMessageLevel, const std::string& pCategory) = 0;
};

class IStringMessageHandler : public virtual IMessageHandler {
 public:
  virtual std::string GetMessageFormat() const = 0;
  virtual void SetMessageFormat(const std::string& pMessageFormat) = 0;
};

class IConsoleMessageHandler : public virtual IStringMessageHandler {};

using IMessageHandlerPtr = std::shared_ptr<IMessageHandler>;

}  // namespace qor::diagnostics
