/*
 * Reads, writes, deletes and lists registry keys directly through the Windows API, so that tests
 * can set up a state and compare it afterwards. Values travel as RawValue: StringValue and
 * DwordValue build one, WriteRaw stores it, ReadRaw fetches it and TextOf turns it back into text.
 * The Python helpers build their key paths on top of CreateKey and WriteRaw, and SavedValue pairs
 * a ReadRaw at construction with a WriteRaw at destruction. Unexpected failures become exceptions
 * through Check, while a key that cannot be opened for reading or deleting counts as absent.
 */
#include "support/registry_scratch.h"

#include "support/gbk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace test_support {
namespace {

// Owns an open key handle, so that it is closed on early returns and when Check throws.
struct Key {
    HKEY handle = nullptr;
    ~Key()
    {
        if (handle) RegCloseKey(handle);
    }
};

void Check(LSTATUS status, const std::string& what)
{
    if (status != ERROR_SUCCESS)
        throw std::runtime_error(what + " failed with " + std::to_string(status));
}

}  // namespace

void CreateKey(HKEY root, const std::string& path, REGSAM view)
{
    Key key;
    // An existing key is opened rather than refused, and missing parent keys are made too, so
    // repeating the call does no harm.
    Check(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                          &key.handle, nullptr),
          "create " + path);
}

void DeleteTree(HKEY root, const std::string& path, REGSAM view)
{
    Key key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &key.handle) != ERROR_SUCCESS)
        return;
    // With a null subkey this removes the subkeys and values but leaves the key itself, which
    // RegDeleteKeyExA then deletes in the chosen view.
    Check(RegDeleteTreeA(key.handle, nullptr), "empty " + path);
    // Closed before the deletion, because a deleted key lingers until its last handle is closed.
    // The null keeps the destructor from closing the handle a second time.
    RegCloseKey(key.handle);
    key.handle = nullptr;
    Check(RegDeleteKeyExA(root, path.c_str(), view, 0), "delete " + path);
}

RawValue ReadRaw(HKEY root, const std::string& path, const std::string& name, REGSAM view)
{
    RawValue value;
    Key key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &key.handle) != ERROR_SUCCESS)
        return value;
    // Value names are UTF-8 and go through the wide functions, so they do not depend on the ANSI
    // code page.
    const std::wstring wideName = Wide(name);
    DWORD size = 0;
    // This first query has no buffer and yields only type and size. If it fails, the value is
    // reported as missing.
    if (RegQueryValueExW(key.handle, wideName.c_str(), nullptr, &value.type, nullptr, &size) !=
        ERROR_SUCCESS)
        return value;
    value.exists = true;
    value.data.resize(size);
    Check(RegQueryValueExW(key.handle, wideName.c_str(), nullptr, &value.type,
                           value.data.data(), &size),
          "read " + name);
    value.data.resize(size);
    return value;
}

void WriteRaw(HKEY root, const std::string& path, const std::string& name, const RawValue& value,
              REGSAM view)
{
    Key key;
    Check(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                          &key.handle, nullptr),
          "open " + path);
    const std::wstring wideName = Wide(name);
    // The key has been created by now even if there is only a value to delete. A value that is
    // already missing is the wanted result, not an error.
    if (!value.exists) {
        const LSTATUS status = RegDeleteValueW(key.handle, wideName.c_str());
        if (status != ERROR_FILE_NOT_FOUND) Check(status, "delete value " + name);
        return;
    }
    Check(RegSetValueExW(key.handle, wideName.c_str(), 0, value.type, value.data.data(),
                         static_cast<DWORD>(value.data.size())),
          "write " + name);
}

RawValue StringValue(const std::wstring& text, DWORD type)
{
    RawValue value;
    value.exists = true;
    value.type = type;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    // The terminating NUL is stored as well: L"ab" becomes 3 characters, 6 bytes.
    value.data.assign(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
    return value;
}

RawValue DwordValue(DWORD number)
{
    RawValue value;
    value.exists = true;
    value.type = REG_DWORD;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&number);
    value.data.assign(bytes, bytes + sizeof number);
    return value;
}

std::wstring TextOf(const RawValue& value)
{
    // The division drops an odd last byte. Without a NUL, find gives npos and substr keeps the
    // whole text.
    std::wstring text(reinterpret_cast<const wchar_t*>(value.data.data()),
                      value.data.size() / sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

void RegisterPython(HKEY root, REGSAM view, const std::string& tag, const std::wstring& installPath)
{
    // An empty value name addresses the key's default value.
    WriteRaw(root, std::string(kPythonCore) + "\\" + tag + "\\InstallPath", "",
             StringValue(installPath), view);
}

void RegisterPythonIn(PythonPlace place, const std::string& tag, const wchar_t* installPath)
{
    const HKEY root = place == PythonPlace::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const REGSAM view = place == PythonPlace::Machine64   ? KEY_WOW64_64KEY
                        : place == PythonPlace::Machine32 ? KEY_WOW64_32KEY
                                                          : 0;
    const std::string version = std::string(kPythonCore) + "\\" + tag;
    // The null test must come first, since a std::wstring cannot be built from a null pointer.
    if (installPath == nullptr)
        CreateKey(root, version + "\\InstallPath", view);
    else if (std::wstring(installPath) == L"-")
        CreateKey(root, version, view);
    else if (std::wstring(installPath) == L"#")
        WriteRaw(root, version + "\\InstallPath", "", DwordValue(1), view);
    else
        RegisterPython(root, view, tag, installPath);
}

void ClearPythonRegistrations()
{
    DeleteTree(HKEY_LOCAL_MACHINE, kPythonCore, KEY_WOW64_64KEY);
    DeleteTree(HKEY_LOCAL_MACHINE, kPythonCore, KEY_WOW64_32KEY);
    DeleteTree(HKEY_CURRENT_USER, kPythonCore);
}

namespace {

// Adds the key's own line, then one for each value, then calls itself for each subkey with the
// longer path. A key that cannot be opened adds nothing.
void AddKeyTree(HKEY root, const std::string& path, REGSAM view, std::vector<std::string>& lines)
{
    Key key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &key.handle) != ERROR_SUCCESS) return;
    lines.push_back(path);
    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
    Check(RegQueryInfoKeyA(key.handle, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values,
                           &longestName, &longestData, nullptr, nullptr),
          "query " + path);
    for (DWORD index = 0; index < values; ++index) {
        // The reported length counts characters without the NUL. An ANSI name can need two bytes
        // for each, so a longest name of 5 gets 12 bytes.
        std::vector<char> name(longestName * 2 + 2);
        std::vector<BYTE> data(longestData + 1);
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        Check(RegEnumValueA(key.handle, index, name.data(), &nameLength, nullptr, &type, data.data(), &size),
              "list the values of " + path);
        std::string line =
            path + " [" + std::string(name.data(), nameLength) + "] " + std::to_string(type) + ":";
        // Room for a space, two hex digits and the NUL: the byte 10 gives " 0A".
        char hex[4];
        for (DWORD at = 0; at < size; ++at) {
            std::snprintf(hex, sizeof hex, " %02X", data[at]);
            line += hex;
        }
        lines.push_back(line);
    }
    for (DWORD index = 0; index < subkeys; ++index) {
        std::vector<char> name(longestSubkey * 2 + 2);
        DWORD length = static_cast<DWORD>(name.size());
        Check(RegEnumKeyExA(key.handle, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr),
              "list the keys of " + path);
        AddKeyTree(root, path + "\\" + std::string(name.data(), length), view, lines);
    }
}

}  // namespace

std::vector<std::string> KeyTree(HKEY root, const std::string& path, REGSAM view)
{
    std::vector<std::string> lines;
    AddKeyTree(root, path, view, lines);
    // Enumeration promises no order, so sorting makes two listings comparable.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The members are initialized in the order of their declaration, so root_, path_ and name_ are
// ready when ReadRaw uses them.
SavedValue::SavedValue(HKEY root, std::string path, std::string name)
    : root_(root), path_(std::move(path)), name_(std::move(name)),
      saved_(ReadRaw(root_, path_, name_))
{
}

SavedValue::~SavedValue()
{
    // An exception must not leave a destructor, so a failed restore is reported as a test failure
    // instead. A value that was missing at construction is deleted again by WriteRaw.
    try {
        WriteRaw(root_, path_, name_, saved_);
    } catch (const std::exception& failure) {
        ADD_FAILURE() << "could not restore " << name_ << ": " << failure.what();
    }
}

}  // namespace test_support
