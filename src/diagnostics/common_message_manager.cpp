/*
 * Gives the program static reporting calls that pick a level and pass the message to the single
 * TMessageManager instance through write. The exception overloads use what() as the message unless
 * one is given, and add GetExceptionText as the exception text. The Write overloads that take an
 * exception report at mlDebug, not at mlError.
 */
#include "diagnostics/common_message_manager.hpp"

namespace qor::diagnostics {
namespace {
void write(const std::string& pMessage, const std::string& pExceptionText, TMessageLevel pLevel,
           const std::string& pCategory) {
  // The instance is looked up anew on every call instead of being cached.
  TMessageManager::GetInstance()->WriteToHandlers(pMessage, pExceptionText, pLevel, pCategory);
}
}  // namespace

void TCommonMessageManager::WriteError(const std::string& pMessage, const std::string& pCategory) {
  write(pMessage, "", TMessageLevel::mlError, pCategory);
}

void TCommonMessageManager::WriteError(const std::exception& pException,
                                       const std::string& pCategory) {
  // The what() text becomes the message, and GetExceptionText supplies the exception text that
  // FormatLineAt appends after it.
  write(pException.what(), GetExceptionText(&pException), TMessageLevel::mlError, pCategory);
}

void TCommonMessageManager::WriteError(const std::string& pMessage,
                                       const std::exception& pException,
                                       const std::string& pCategory) {
  write(pMessage, GetExceptionText(&pException), TMessageLevel::mlError, pCategory);
}

void TCommonMessageManager::WriteWarning(const std::string& pMessage,
                                         const std::string& pCategory) {
  write(pMessage, "", TMessageLevel::mlWarning, pCategory);
}

void TCommonMessageManager::WriteInformation(const std::string& pMessage,
                                             const std::string& pCategory) {
  write(pMessage, "", TMessageLevel::mlInformation, pCategory);
}

void TCommonMessageManager::WriteDetail(const std::string& pMessage, const std::string& pCategory) {
  write(pMessage, "", TMessageLevel::mlDetail, pCategory);
}

void TCommonMessageManager::WriteDebug(const std::string& pMessage, const std::string& pCategory) {
  write(pMessage, "", TMessageLevel::mlDebug, pCategory);
}

void TCommonMessageManager::Write(const std::exception& pException, const std::string& pCategory) {
  // Reports at mlDebug although it takes an exception, so a handler set to a more severe level
  // drops it.
  write(pException.what(), GetExceptionText(&pException), TMessageLevel::mlDebug, pCategory);
}

void TCommonMessageManager::Write(const std::string& pMessage, const std::exception& pException,
                                  const std::string& pCategory) {
  write(pMessage, GetExceptionText(&pException), TMessageLevel::mlDebug, pCategory);
}

std::string TCommonMessageManager::GetExceptionText(const std::exception* pException) {
  // No call-stack text on this platform: the class name and message say what happened.
  return TMessageManager::GetExceptionText(pException);
}

}  // namespace qor::diagnostics
