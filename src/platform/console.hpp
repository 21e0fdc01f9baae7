#pragma once
// The standard streams as the OS sees them. Only the console class above calls these.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/errors.hpp"

namespace qor::platform {

enum class TStdStream { Output, Error };

// True when the stream is an interactive console (a terminal).
bool stream_is_console(TStdStream pStream);

// The width in columns of the terminal behind the stream; 0 when it is no terminal or does
// not tell.
std::size_t console_columns(TStdStream pStream);

// True when both standard streams write to the same file (as with 2>&1).
bool streams_share_file();

// Stands a placeholder in for standard streams that were closed at start (>&-), so that
// files opened later never take their numbers. Writes to them still fail. Call first thing.
void reserve_closed_streams();

// A readable name of what the stream writes to ("/dev/full"), or "" when unknown.
std::string stream_target(TStdStream pStream);

// Writes all bytes, retrying short writes and interrupts. A closed pipe fails with
// kErrorBrokenPipe and never raises a signal.
Result<bool> write_stream(TStdStream pStream, std::string_view pBytes);

// Makes a write to a closed pipe an error result instead of a fatal signal.
void ignore_broken_pipe_signal();

// Ends the process at once with the code: no destructors, no buffered output.
[[noreturn]] void exit_process_now(int pExitCode);

}  // namespace qor::platform
