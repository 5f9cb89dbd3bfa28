// The program's console: lines to standard output, one line from standard
// input. The program's own texts are written as the bytes they are (GBK for
// the Chinese lines); the console's code pages are never set, and read only
// to understand what other programs write.
#pragma once

#include <functional>
#include <string>

namespace platform {

// The code page of every line the program writes: its texts are compiled
// as GBK, whatever the system's code page is.
constexpr unsigned kLineCodePage = 936;

// Writes the bytes and CR LF to standard output: at once on a console,
// through a 128-byte buffer when output is redirected. Raises EInOutError,
// code 105 when standard output is missing or unusable. Once a write to
// standard output has failed, every later line raises the same failure.
void WriteLine(const std::string& bytes);

// Writes a line that came from another program, as UTF-16: to standard
// output as WriteLine does, in GBK with "?" for every character that code
// page 936 lacks, and to the copy with every character kept. The copy gets
// it first, so that it keeps the line when standard output fails.
void WriteUnicodeLine(const std::wstring& text);

// Puts `prefix` in front of every later line (a dry run marks its lines).
void SetLinePrefix(const std::string& prefix);

// With `off`, every later line goes only to the copy of CopyLinesTo, not
// to standard output: a run whose standard output is one structure.
void KeepLinesOffStandardOutput(bool off);

// Writes the bytes unchanged to standard output, as WriteLine writes a
// line's, with the same failures.
void WriteOutput(const std::string& bytes);

// Hands every later line, in UTF-8 and without CR LF, also to `copy` (a
// log); nullptr stops it.
void CopyLinesTo(std::function<void(const std::string& utf8Line)> copy);

// The code page a console program's text is in when it is not UTF-8: the
// console's output code page, or the OEM code page when there is no console.
unsigned ConsoleOutputCodePage();

// Writes the bytes unchanged to standard error, at once; a failure is not
// reported (there is nowhere left to report it).
void WriteToStandardError(const std::string& bytes) noexcept;

// Writes out what is still buffered for standard output; raises EInOutError.
// Called before every wait, so that a reader through a pipe sees how far
// the program has come.
void FlushOutput();

// Same, for the way out after a failure: a second failure is not reported.
void FlushOutputQuietly() noexcept;

// Writes out what is buffered for standard output (whoever waits at the
// other end of a pipe is to see what is asked of them), then consumes
// standard input up to and including the next LF and discards it; returns
// at once at end of input, on a broken pipe and at a Ctrl+Z. Raises
// EInOutError: the failure of that write, or code 104 when standard input
// is missing or unusable.
void ReadLine();

}  // namespace platform
