/*
 * Writes formatted lines to one log file under fFileLock, which guards every field, including the
 * settings that the getters read. A line is formatted outside the lock, then WriteMessage calls
 * OpenFile when fFileClosed is set, which happens at construction and after SetFilePath changes
 * the path. Only then are overwrite mode, the header and the size limit applied. AppendText writes
 * each line through platform functions and creates a missing parent folder first. RotateBackups
 * and BackupPath are static and work on paths alone.
 */
#include "diagnostics/file_message_handler.hpp"

#include "diagnostics/console.hpp"
#include "platform/files.hpp"
#include "platform/log_files.hpp"
#include "sysutils/visible_text.hpp"

namespace qor::diagnostics {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

std::string parent_folder(const std::string& pPath) {
  std::size_t slash = pPath.find_last_of(platform::kPathSeparators);
  if (slash == std::string::npos) return "";
  // "/a/b.log" -> "/a", "/b.log" -> "/" (the root is kept), "b.log" -> "" (no folder to create).
  return slash == 0 ? pPath.substr(0, 1) : pPath.substr(0, slash);
}

}  // namespace

TFileMessageHandler::TFileMessageHandler()
    : fFilePath(platform::documents_folder() + "/" + platform::executable_name() + ".log") {}

TFileMessageHandlerModes TFileMessageHandler::GetAppend() const {
  std::lock_guard<std::mutex> guard(fFileLock);
  return fAppend;
}

std::string TFileMessageHandler::GetFilePath() const {
  std::lock_guard<std::mutex> guard(fFileLock);
  return fFilePath;
}

int TFileMessageHandler::GetMaxBakFileCount() const {
  std::lock_guard<std::mutex> guard(fFileLock);
  return fMaxBakFileCount;
}

int TFileMessageHandler::GetMaxFileSize() const {
  std::lock_guard<std::mutex> guard(fFileLock);
  return fMaxFileSize;
}

bool TFileMessageHandler::GetPrintHeader() const {
  std::lock_guard<std::mutex> guard(fFileLock);
  return fPrintHeader;
}

void TFileMessageHandler::SetAppend(TFileMessageHandlerModes pAppend) {
  std::lock_guard<std::mutex> guard(fFileLock);
  fAppend = pAppend;
}

void TFileMessageHandler::SetFilePath(const std::string& pFilePath) {
  std::string path = platform::absolute_log_path(pFilePath);
  std::lock_guard<std::mutex> guard(fFileLock);
  // The same absolute path leaves the open state untouched, so the header and overwrite mode are
  // not applied again.
  if (path == fFilePath) return;
  fFilePath = path;
  fFileClosed = true;
}

void TFileMessageHandler::SetMaxBakFileCount(int pMaxBakFileCount) {
  std::lock_guard<std::mutex> guard(fFileLock);
  fMaxBakFileCount = pMaxBakFileCount < 0 ? 0 : pMaxBakFileCount;
}

void TFileMessageHandler::SetMaxFileSize(int pMaxSizeInMB) {
  std::lock_guard<std::mutex> guard(fFileLock);
  fMaxFileSize = pMaxSizeInMB <= 0 ? 1 : pMaxSizeInMB;
}

void TFileMessageHandler::SetPrintHeader(bool pPrintHeader) {
  std::lock_guard<std::mutex> guard(fFileLock);
  fPrintHeader = pPrintHeader;
}

std::string TFileMessageHandler::BackupPath(const std::string& pFilePath, int pIndex) {
  std::size_t slash = pFilePath.find_last_of(platform::kPathSeparators);
  std::size_t dot = pFilePath.find_last_of('.');
  std::string number = std::to_string(pIndex);
  // A leading dot ("/x/.log") names the file, it starts no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot <= slash + 1) || dot == 0)
    return pFilePath + ".bak" + number;
  return pFilePath.substr(0, dot) + ".bak" + number + pFilePath.substr(dot);
}

platform::ErrorCode TFileMessageHandler::RotateBackups(const std::string& pFilePath, int pCount) {
  if (!platform::log_file_exists(pFilePath)) return platform::kErrorFileNotFound;
  if (pCount <= 0) return platform::kErrorInvalidParameter;
  // Deleting the highest slot first frees the target of the last rename.
  const std::string oldest = BackupPath(pFilePath, pCount - 1);
  if (platform::log_file_exists(oldest)) {
    platform::ErrorCode code = platform::delete_log_file(oldest);
    if (code != platform::kErrorSuccess) return code;
  }
  int existing = 0;
  // Counts consecutive backups from bak0; with a count of 3 and bak0 and bak1 present it gives 2,
  // then bak1->bak2 and bak0->bak1 run in descending order so no backup is overwritten. Backups
  // after a gap are left alone.
  while (existing < pCount && platform::log_file_exists(BackupPath(pFilePath, existing)))
    ++existing;
  if (pCount > 1) {
    for (int i = existing; i >= 1; --i) {
      platform::ErrorCode code =
          platform::rename_log_file(BackupPath(pFilePath, i - 1), BackupPath(pFilePath, i));
      if (code != platform::kErrorSuccess) return code;
    }
  }
  // The log is copied, not moved, to bak0; ApplySizeLimit then deletes the original.
  return platform::copy_log_file(pFilePath, BackupPath(pFilePath, 0));
}

void TFileMessageHandler::WriteMessage(const std::string& pMessage,
                                       const std::string& pExceptionText,
                                       TMessageLevel pMessageLevel, const std::string& pCategory) {
  // The lock is held across open and append, so lines from different threads do not interleave and
  // the reopen runs once.
  std::string line = FormatLine(pMessage, pExceptionText, pMessageLevel, pCategory);
  std::lock_guard<std::mutex> guard(fFileLock);
  if (fFileClosed) OpenFile();
  AppendText(line + "\r\n");
}

void TFileMessageHandler::OpenFile() {
  bool exists = platform::log_file_exists(fFilePath);
  // Fixed before the size limit runs, so in append mode a file restarted by ApplySizeLimit gets no
  // header line.
  const bool header_due =
      fPrintHeader && (!exists || fAppend == TFileMessageHandlerModes::fmhmOverwrite);
  if (exists && fAppend == TFileMessageHandlerModes::fmhmOverwrite) {
    (void)platform::delete_log_file(fFilePath);
    exists = false;
  }
  // Only an existing file kept in append mode is checked. Because OpenFile runs only after
  // construction or a path change, growth during a run is not checked until the next reopen.
  if (exists) ApplySizeLimit();
  fFileClosed = false;
  if (header_due) AppendText(GetMessageFormat() + "\r\n");
}

void TFileMessageHandler::ApplySizeLimit() {
  auto size = platform::log_file_size(fFilePath);
  // Casting before multiplying keeps large limits from overflowing int; 50 MiB is 52,428,800
  // bytes, and a file of exactly that size is already cut. An unknown size leaves the file as it
  // is.
  if (!size || *size < static_cast<std::uint64_t>(fMaxFileSize) * kMiB) return;
  // With no backups configured, the oversized file is simply deleted.
  if (fMaxBakFileCount > 0 && RotateBackups(fFilePath, fMaxBakFileCount) != platform::kErrorSuccess)
    return;  // keep appending to the oversized file rather than lose it
  (void)platform::delete_log_file(fFilePath);
}

void TFileMessageHandler::AppendText(const std::string& pText) {
  if (pText.empty()) return;
  const std::string folder = parent_folder(fFilePath);
  if (!folder.empty() && !platform::log_file_exists(folder))
    (void)platform::create_log_folder(folder);
  platform::ErrorCode code = platform::append_to_log_file(fFilePath, pText);
  if (code == platform::kErrorCantResolveFilename) {
    // The refusal is the program's own decision, the same for every line: said once.
    if (fLinkRefused) return;
    fLinkRefused = true;
    TConsole::WriteError("The log file is a symbolic link and is not written through. Path: \"" +
                         sysutils::VisibleText(fFilePath) + "\"  (Error Code " +
                         std::to_string(code) + ")");
  } else if (code != platform::kErrorSuccess) {
    // Any other error is reported on every line.
    TConsole::WriteError(code, fFilePath);
  }
}

}  // namespace qor::diagnostics
