#pragma once
// Type names of files as the desktop shows them ("PDF document"), from the shared MIME
// database on POSIX and from the shell's file-type registry on Windows.
#include <string>

namespace qor::platform {

// The type name of a file name's extension (the name may be a bare extension such as
// ".pdf"); "" when the system knows no type for it. The text follows LC_MESSAGES.
std::string file_type_description(const std::string& pFileName);
// The MIME type of a file name ("application/pdf"), guessed from the name as above; "" when
// the system knows none.
std::string mime_type_of(const std::string& pFileName);

}  // namespace qor::platform
