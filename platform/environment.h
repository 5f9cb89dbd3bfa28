// The process environment, its command line, and path names.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The system's MAX_PATH: a path holds at most 259 bytes and its NUL.
constexpr size_t kMaxPath = 260;

// The program's arguments after its own name, as the C runtime would split
// them, in UTF-16 so that file names outside the ANSI code page survive.
std::vector<std::wstring> CommandLineArguments();

// `text` with %NAME% references expanded from this process's environment,
// as Windows expands the machine Path for the programs it starts.
std::wstring ExpandEnvironment(const std::wstring& text);

// True when `path` names an existing file (not a directory).
bool IsFile(const std::wstring& path);

// True when `path` names an existing directory.
bool IsDirectory(const std::wstring& path);

// The whole value of an environment variable, or "" when it is not set.
std::string GetEnvironmentString(const std::string& name);

// Sets an environment variable of this process, which programs it starts
// inherit. Raises Exception when that fails.
void SetEnvironmentString(const std::string& name, const std::string& value);

// The Windows system directory ("C:\Windows\system32").
std::string SystemDirectory();

// The folder TEMP names, with a final backslash. Raises EInOutError when
// TEMP is not set or is not shorter than MAX_PATH.
std::wstring TempDirectory();

// The folder of data shared by every user ("C:\ProgramData"), without a
// final backslash: ProgramData as the environment gives it, else as the
// shell knows it. Raises EInOutError when neither does.
std::wstring ProgramDataDirectory();

// `path` completed against the current directory and drive; "" when that
// fails (as for an empty path) or the result does not fit kMaxPath.
std::string FullPathName(const std::string& path);

// The same in UTF-16, of any length; "" when it fails.
std::wstring FullPathName(const std::wstring& path);

// Puts `directories` in front of this process's own PATH, which programs it
// starts inherit. Raises Exception when the variable cannot be set.
void PrependToProcessPath(const std::vector<std::string>& directories);

}  // namespace platform
