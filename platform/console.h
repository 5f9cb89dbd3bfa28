// The program's console: lines to standard output, one line from standard
// input. Texts are written as the bytes they are (GBK for the Chinese
// lines); the console's code pages are neither read nor set.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Writes the bytes and CR LF to standard output: at once on a console,
// through a 128-byte buffer when output is redirected. Raises EInOutError,
// code 105 when standard output is missing or unusable.
void WriteLine(const std::string& bytes);

// Puts `prefix` in front of every later line (a dry run marks its lines).
void SetLinePrefix(const std::string& prefix);

// Hands every later line, as written and without CR LF, also to `copy`
// (a log); nullptr stops it.
void CopyLinesTo(std::function<void(const std::string& line)> copy);

// Writes the bytes unchanged to standard error, at once; a failure is not
// reported (there is nowhere left to report it).
void WriteToStandardError(const std::string& bytes) noexcept;

// Writes out what is still buffered for standard output; raises EInOutError.
void FlushOutput();

// Same, for the way out after a failure: a second failure is not reported.
void FlushOutputQuietly() noexcept;

// Consumes standard input up to and including the next LF and discards it;
// returns at once at end of input, on a broken pipe and at a Ctrl+Z. Does
// not write out pending output first. Raises EInOutError, code 104 when
// standard input is missing or unusable.
void ReadLine();

}  // namespace platform
