#pragma once
// The class operations the program reports through. They work on the single instance of
// TMessageManager. Messages are plain texts; callers format them before.
#include <exception>
#include <string>

#include "diagnostics/message_manager.hpp"

namespace qor::diagnostics {

class TCommonMessageManager : public TMessageManager {
 public:
  static void WriteError(const std::string& pMessage, const std::string& pCategory = "");
  // The exception's message at mlError, with the exception text.
  static void WriteError(const std::exception& pException, const std::string& pCategory = "");
  static void WriteError(const std::string& pMessage, const std::exception& pException,
                         const std::string& pCategory = "");
  static void WriteWarning(const std::string& pMessage, const std::string& pCategory = "");
  static void WriteInformation(const std::string& pMessage, const std::string& pCategory = "");
  static void WriteInfo(const std::string& pMessage, const std::string& pCategory = "") {
    WriteInformation(pMessage, pCategory);
  }
  static void WriteDetail(const std::string& pMessage, const std::string& pCategory = "");
  static void WriteDebug(const std::string& pMessage, const std::string& pCategory = "");
  // mlDebug with the exception text.
  static void Write(const std::exception& pException, const std::string& pCategory = "");
  static void Write(const std::string& pMessage, const std::exception& pException,
                    const std::string& pCategory = "");
  using TMessageManager::Write;

  // "<class name>: <message>", with the call stack where the platform offers one.
  static std::string GetExceptionText(const std::exception* pException);
};

}  // namespace qor::diagnostics
