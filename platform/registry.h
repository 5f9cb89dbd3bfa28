// The registry accessor: a root key, the access rights fixed at creation and
// at most one open ("current") key, closed when the accessor goes away.
#pragma once

#include "platform/handles.h"

#include <windows.h>

#include <string>
#include <vector>

namespace platform {

// Ordered list of strings, as the key listing fills it.
using TStringList = std::vector<std::string>;

// A string value read in UTF-16, with the registry type it was stored under.
struct WideStringValue {
    std::wstring text;
    DWORD type = REG_NONE;  // REG_NONE when the value is missing
};

// True when KEY_WOW64_32KEY opens keys of their own (Wow6432Node): always
// for a 64-bit build, and for this 32-bit one under WOW64 (64-bit Windows).
bool HasSeparate32BitView() noexcept;

class TRegistry {
public:
    // `access` is used for every key this accessor opens. The root starts
    // as HKEY_CURRENT_USER.
    explicit TRegistry(REGSAM access) noexcept;

    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Closes the current key and makes `root` the root for later paths.
    void SetRootKey(HKEY root) noexcept;

    // Opens `path` under the root (creating it when `canCreate`); returns
    // false, and keeps the current key, when it does not open.
    bool OpenKey(const std::string& path, bool canCreate);

    // Closes the current key; later paths resolve against the root again.
    void CloseKey() noexcept;

    // Opens `path` under the root, creating it when it is missing, and makes
    // it the current key; `created` says whether it was made now. Raises
    // ERegistryException naming the key when it can be neither.
    void CreateKey(const std::string& path, bool& created);

    // Deletes the key `path` under the root with every key and value below
    // it, in the accessor's view; false when it does not exist. Raises
    // ERegistryException naming the key when it cannot be deleted.
    bool DeleteKeyTree(const std::string& path);

    // Deletes the key `path` when it holds no value and no key; true when
    // it was deleted.
    bool DeleteKeyIfEmpty(const std::string& path);

    // Replaces `names` with the subkey names of the current key in
    // enumeration order; leaves it empty when the key cannot be queried.
    void GetKeyNames(TStringList& names) const;

    // Reads a REG_SZ or REG_EXPAND_SZ value up to its first NUL, without
    // expanding references; a missing value, or one with no data, reads as
    // "". Any other type with data raises ERegistryException.
    std::string ReadString(const std::string& name) const;

    // Stores the text and its NUL as REG_SZ; raises ERegistryException.
    void WriteString(const std::string& name, const std::string& value) const;

    // As ReadString, but in UTF-16 and with the type, so that a value can be
    // written back with every character it had, also those the ANSI code
    // page lacks.
    WideStringValue ReadWideString(const std::string& name) const;

    // Stores the text and its NUL under `type`; raises ERegistryException.
    void WriteWideString(const std::string& name, const std::wstring& value, DWORD type) const;

private:
    HKEY root_ = HKEY_CURRENT_USER;
    REGSAM access_;
    UniqueKey current_;
};

}  // namespace platform
