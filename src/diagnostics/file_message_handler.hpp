#pragma once
// A handler that appends its lines to a UTF-8 log file (with a byte-order mark), opening
// and closing the file for every line. On (re)opening it can start the file anew, write
// the format as a header line, and keep numbered backups when the file grew too large.
#include <cstdint>
#include <mutex>
#include <string>

#include "diagnostics/abstract_string_message_handler.hpp"
#include "platform/errors.hpp"

namespace qor::diagnostics {

enum class TFileMessageHandlerModes : std::uint8_t { fmhmAppend = 0, fmhmOverwrite = 1 };

class IFileMessageHandler : public virtual IStringMessageHandler {
 public:
  virtual TFileMessageHandlerModes GetAppend() const = 0;
  virtual std::string GetFilePath() const = 0;
  virtual int GetMaxBakFileCount() const = 0;
  virtual int GetMaxFileSize() const = 0;
  virtual bool GetPrintHeader() const = 0;
  virtual void SetAppend(TFileMessageHandlerModes pAppend) = 0;
  virtual void SetFilePath(const std::string& pFilePath) = 0;
  virtual void SetMaxBakFileCount(int pMaxBakFileCount) = 0;
  virtual void SetMaxFileSize(int pMaxSizeInMB) = 0;
  virtual void SetPrintHeader(bool pPrintHeader) = 0;
};

class TFileMessageHandler : public TAbstractStringMessageHandler,
                            public virtual IFileMessageHandler {
 public:
  TFileMessageHandler();

  TFileMessageHandlerModes GetAppend() const override;
  std::string GetFilePath() const override;
  int GetMaxBakFileCount() const override;
  int GetMaxFileSize() const override;
  bool GetPrintHeader() const override;
  void SetAppend(TFileMessageHandlerModes pAppend) override;
  // Made absolute against the current folder; a different path reopens at the next line.
  void SetFilePath(const std::string& pFilePath) override;
  // Negative counts are stored as 0.
  void SetMaxBakFileCount(int pMaxBakFileCount) override;
  // Limits of 0 or less are stored as 1 (MiB).
  void SetMaxFileSize(int pMaxSizeInMB) override;
  void SetPrintHeader(bool pPrintHeader) override;

  // Moves P to stem.bak0.ext after shifting the older backups up by one; the oldest beyond
  // pCount is deleted. Fails with the OS error and leaves P in place.
  static platform::ErrorCode RotateBackups(const std::string& pFilePath, int pCount);
  // The path of backup number pIndex: "/x/name.log" -> "/x/name.bak<pIndex>.log".
  static std::string BackupPath(const std::string& pFilePath, int pIndex);

 protected:
  void WriteMessage(const std::string& pMessage, const std::string& pExceptionText,
                    TMessageLevel pMessageLevel, const std::string& pCategory) override;

 private:
  void OpenFile();
  void ApplySizeLimit();
  void AppendText(const std::string& pText);

  mutable std::mutex fFileLock;
  TFileMessageHandlerModes fAppend = TFileMessageHandlerModes::fmhmOverwrite;
  bool fFileClosed = true;
  // A symbolic link at the log's path was refused (and said so).
  bool fLinkRefused = false;
  std::string fFilePath;
  int fMaxBakFileCount = 0;
  int fMaxFileSize = 50;
  bool fPrintHeader = true;
};

}  // namespace qor::diagnostics
