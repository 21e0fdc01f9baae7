#pragma once
// File operations of the log files and the facts the debug log records about the process.
#include <cstdint>
#include <string>

#include "platform/errors.hpp"

namespace qor::platform {

bool log_file_exists(const std::string& pPath);
Result<std::uint64_t> log_file_size(const std::string& pPath);
// Deletes a file; a read-only one is made writable and the deletion retried.
ErrorCode delete_log_file(const std::string& pPath);
ErrorCode rename_log_file(const std::string& pFrom, const std::string& pTo);
// Copies; fails with kErrorAlreadyExists when pTo exists.
ErrorCode copy_log_file(const std::string& pFrom, const std::string& pTo);
// Creates the folder and any missing parents.
ErrorCode create_log_folder(const std::string& pPath);
// Appends text to the file, creating it; an empty file first gets the UTF-8 byte-order mark.
// The file is opened and closed for this one call, shared with other writers. A symbolic
// link as the file is not followed: kErrorCantResolveFilename.
ErrorCode append_to_log_file(const std::string& pPath, const std::string& pText);
// The path made absolute against the current folder, "." and ".." resolved textually.
std::string absolute_log_path(const std::string& pPath);

// The user's Documents folder (XDG_DOCUMENTS_DIR, else $HOME/Documents).
std::string documents_folder();
// The user's desktop folder (XDG_DESKTOP_DIR, else $HOME/Desktop).
std::string desktop_folder();
// "Linux 6.1.0 (x86_64)".
std::string os_description();
// The executable's file name without folder and extension.
std::string executable_name();
// The process command line as the system reports it, arguments joined by blanks.
std::string raw_command_line();

}  // namespace qor::platform
