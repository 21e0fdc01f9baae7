#pragma once
// The process-wide message manager: producers hand it messages, it passes each to every
// registered handler under one lock. Secrets never reach a handler: each message is passed
// through sysutils::MaskSecrets first.
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "diagnostics/message_handler.hpp"

namespace qor::diagnostics {

class IMessageManager {
 public:
  virtual ~IMessageManager() = default;
  virtual void ClearHandlers() = 0;
  virtual void DeregisterHandler(const IMessageHandlerPtr& pLogger) = 0;
  virtual void EnregisterHandler(const IMessageHandlerPtr& pLogger) = 0;
  virtual void OverwriteHandlersCategories(const std::vector<std::string>& pCategories) = 0;
  virtual void OverwriteHandlersMessageLevel(TMessageLevel pMessageLevel) = 0;
  virtual void WriteToHandlers(const std::string& pMessage, const std::string& pExceptionText,
                               TMessageLevel pMessageLevel, const std::string& pCategory) = 0;
};

class TMessageManager : public IMessageManager {
 public:
  void ClearHandlers() override;
  void DeregisterHandler(const IMessageHandlerPtr& pLogger) override;
  void EnregisterHandler(const IMessageHandlerPtr& pLogger) override;
  // Off the main thread these two are posted to the main thread and return at once.
  void OverwriteHandlersCategories(const std::vector<std::string>& pCategories) override;
  void OverwriteHandlersMessageLevel(TMessageLevel pMessageLevel) override;
  void WriteToHandlers(const std::string& pMessage, const std::string& pExceptionText,
                       TMessageLevel pMessageLevel, const std::string& pCategory) override;

  // A copy of the handler list, in registration order.
  std::vector<IMessageHandlerPtr> Handlers() const;

  static std::shared_ptr<TMessageManager> GetInstance();
  static void Enregister(const IMessageHandlerPtr& pLogger);
  static void Deregister(const IMessageHandlerPtr& pLogger);
  static void Clear();
  static void OverwriteCategories(const std::vector<std::string>& pCategories);
  static void OverwriteMessageLevel(TMessageLevel pMessageLevel);

  static void Write(const std::string& pMessage, TMessageLevel pMessageLevel,
                    const std::string& pCategory = "");
  // pMessage, or the exception's message when pMessage is empty, at mlDebug with the
  // exception text "<class>: <message>".
  static void Write(const std::string& pMessage, const std::exception& pException,
                    const std::string& pCategory = "");

  // "<class name>: <message>"; empty for no exception.
  static std::string GetExceptionText(const std::exception* pException);
  // The class name of a program exception, "Exception" for others.
  static std::string ExceptionClassName(const std::exception& pException);

 private:
  // Recursive: a handler may itself report through the manager.
  mutable std::recursive_mutex fWriteLock;
  mutable std::mutex fListLock;
  std::vector<IMessageHandlerPtr> fHandlers;
};

}  // namespace qor::diagnostics
