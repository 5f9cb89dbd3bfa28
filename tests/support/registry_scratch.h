// Direct registry access for putting the Wine prefix's registry into a known
// state, independent of the accessor under test.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace test_support {

constexpr char kPythonCore[] = "SOFTWARE\\Python\\PythonCore";
constexpr char kEnvironmentKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// A value as raw bytes with its type; `exists` false for a missing value.
struct RawValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// `view` is KEY_WOW64_64KEY, KEY_WOW64_32KEY or 0.
void CreateKey(HKEY root, const std::string& path, REGSAM view = 0);
void DeleteTree(HKEY root, const std::string& path, REGSAM view = 0);

RawValue ReadRaw(HKEY root, const std::string& path, const std::string& name, REGSAM view = 0);
// Creates the key if needed; deletes the value when `value.exists` is false.
void WriteRaw(HKEY root, const std::string& path, const std::string& name, const RawValue& value,
              REGSAM view = 0);

RawValue StringValue(const std::wstring& text, DWORD type = REG_SZ);
RawValue DwordValue(DWORD number);
// The text of a string value, cut at its terminating NUL.
std::wstring TextOf(const RawValue& value);

// Registers `installPath` as the default value of PythonCore\<tag>\InstallPath.
void RegisterPython(HKEY root, REGSAM view, const std::string& tag, const std::wstring& installPath);

// Where a test registers a Python: machine-wide in the 64-bit view (where
// the locator looks), in the 32-bit view (Wow6432Node), or per user.
enum class PythonPlace { Machine64, Machine32, User };

// Registers `tag` in `place`: `installPath` as its InstallPath's default
// value; nullptr: an InstallPath key without a default value; L"-": no
// InstallPath key at all; L"#": a default value of another type (REG_DWORD).
void RegisterPythonIn(PythonPlace place, const std::string& tag, const wchar_t* installPath);

// Removes every Python registration: machine-wide in both views, per user.
void ClearPythonRegistrations();

// Every key at and below `path` and every value in them, one sorted line
// each ("key" or "key [name] type: hex bytes"); empty if `path` is absent.
std::vector<std::string> KeyTree(HKEY root, const std::string& path, REGSAM view = 0);

// Keeps a value as it was at construction and puts it back on destruction.
class SavedValue {
public:
    SavedValue(HKEY root, std::string path, std::string name);
    ~SavedValue();
    SavedValue(const SavedValue&) = delete;
    SavedValue& operator=(const SavedValue&) = delete;

private:
    HKEY root_;
    std::string path_;
    std::string name_;
    RawValue saved_;
};

}  // namespace test_support
