#include "platform/registry.h"

#include "platform/ansi_text.h"
#include "platform/errors.h"

#include <algorithm>

namespace platform {
namespace {

constexpr char kInvalidType[] = "Invalid data type for '%s'";
constexpr char kGetFailed[] = "Failed to get data for '%s'";
constexpr char kSetFailed[] = "Failed to set data for '%s'";
constexpr char kCreateFailed[] = "Failed to create key '%s'";
constexpr char kDeleteFailed[] = "Failed to delete key '%s'";

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

template <typename Char>
std::basic_string<Char> UpToFirstNul(const std::vector<Char>& data)
{
    std::basic_string<Char> text(data.begin(), data.end());
    return text.substr(0, text.find(Char(0)));
}

// Reads a string value through `query` (RegQueryValueExA or W on the key and
// name): once for its type and size, once for its data. Another program may
// write the value in between: when it grew, or changed its type, it is
// queried again. `type` is REG_NONE for a missing value.
template <typename Char, typename Query>
std::basic_string<Char> ReadStringData(Query query, DWORD& type, const std::string& name)
{
    for (;;) {
        DWORD size = 0;
        if (query(&type, nullptr, &size) != ERROR_SUCCESS) {
            type = REG_NONE;
            return {};
        }
        if (size == 0) return {};
        if (!IsStringType(type)) RaiseRegistryError(kInvalidType, name);
        std::vector<Char> data(size / sizeof(Char) + 1);
        size = static_cast<DWORD>(data.size() * sizeof(Char));
        const LSTATUS status = query(&type, reinterpret_cast<BYTE*>(data.data()), &size);
        if (status == ERROR_MORE_DATA || status == ERROR_FILE_NOT_FOUND ||
            (status == ERROR_SUCCESS && !IsStringType(type)))
            continue;
        if (status != ERROR_SUCCESS) RaiseRegistryError(kGetFailed, name);
        data.resize(size / sizeof(Char));
        return UpToFirstNul(data);
    }
}

}  // namespace

bool HasSeparate32BitView() noexcept
{
#if defined(_WIN64)
    return true;
#else
    BOOL underWow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &underWow64) && underWow64;
#endif
}

TRegistry::TRegistry(REGSAM access) noexcept : access_(access) {}

void TRegistry::SetRootKey(HKEY root) noexcept
{
    CloseKey();
    root_ = root;
}

bool TRegistry::OpenKey(const std::string& path, bool canCreate)
{
    HKEY key = nullptr;
    const LSTATUS status =
        canCreate ? RegCreateKeyExA(root_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    access_, nullptr, &key, nullptr)
                  : RegOpenKeyExA(root_, path.c_str(), 0, access_, &key);
    if (status != ERROR_SUCCESS) return false;
    current_.reset(key);
    return true;
}

void TRegistry::CloseKey() noexcept
{
    current_.reset();
}

void TRegistry::CreateKey(const std::string& path, bool& created)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(root_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        RaiseRegistryError(kCreateFailed, path);
    current_.reset(key);
    created = disposition == REG_CREATED_NEW_KEY;
}

bool TRegistry::DeleteKeyTree(const std::string& path)
{
    CloseKey();
    HKEY key = nullptr;
    // The view comes from the access rights: RegDeleteTree alone would
    // leave the key itself, and RegDeleteKeyEx needs the view spelled out.
    const REGSAM view = access_ & (KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    LSTATUS status = RegOpenKeyExA(root_, path.c_str(), 0, KEY_READ | KEY_WRITE | DELETE | view, &key);
    if (status == ERROR_FILE_NOT_FOUND) return false;
    if (status != ERROR_SUCCESS) RaiseRegistryError(kDeleteFailed, path);
    const UniqueKey opened(key);
    status = RegDeleteTreeA(opened.get(), nullptr);
    if (status == ERROR_SUCCESS) status = RegDeleteKeyExA(root_, path.c_str(), view, 0);
    if (status != ERROR_SUCCESS) RaiseRegistryError(kDeleteFailed, path);
    return true;
}

bool TRegistry::DeleteKeyIfEmpty(const std::string& path)
{
    CloseKey();
    HKEY key = nullptr;
    const REGSAM view = access_ & (KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if (RegOpenKeyExA(root_, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    const UniqueKey opened(key);
    DWORD subkeys = 1;
    DWORD values = 1;
    if (RegQueryInfoKeyA(opened.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
        subkeys != 0 || values != 0)
        return false;
    return RegDeleteKeyExA(root_, path.c_str(), view, 0) == ERROR_SUCCESS;
}

void TRegistry::GetKeyNames(TStringList& names) const
{
    names.clear();
    DWORD count = 0;
    DWORD longest = 0;
    if (RegQueryInfoKeyA(current_.get(), nullptr, nullptr, nullptr, &count, &longest, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    // Room for the longest name a key can have (255 characters, in a
    // double-byte code page twice as many bytes), so that a subkey added
    // with a longer name meanwhile is not left out.
    std::vector<char> buffer(std::max<DWORD>(longest, 510) + 1);
    for (DWORD index = 0; index < count; ++index) {
        DWORD length = static_cast<DWORD>(buffer.size());
        // A subkey removed or renamed meanwhile fails here; it is left out
        // rather than listed under a name the registry did not give.
        if (RegEnumKeyExA(current_.get(), index, buffer.data(), &length, nullptr, nullptr,
                          nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        names.push_back(UpToFirstNul(std::vector<char>(buffer.begin(), buffer.begin() + length)));
    }
}

std::string TRegistry::ReadString(const std::string& name) const
{
    DWORD type = REG_NONE;
    return ReadStringData<char>(
        [&](DWORD* valueType, BYTE* data, DWORD* size) {
            return RegQueryValueExA(current_.get(), name.c_str(), nullptr, valueType, data, size);
        },
        type, name);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) const
{
    if (RegSetValueExA(current_.get(), name.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS)
        RaiseRegistryError(kSetFailed, name);
}

WideStringValue TRegistry::ReadWideString(const std::string& name) const
{
    const std::wstring wideName = AnsiToWide(name);
    WideStringValue value;
    value.text = ReadStringData<wchar_t>(
        [&](DWORD* valueType, BYTE* data, DWORD* size) {
            return RegQueryValueExW(current_.get(), wideName.c_str(), nullptr, valueType, data, size);
        },
        value.type, name);
    return value;
}

void TRegistry::WriteWideString(const std::string& name, const std::wstring& value,
                                DWORD type) const
{
    const std::wstring wideName = AnsiToWide(name);
    if (RegSetValueExW(current_.get(), wideName.c_str(), 0, type,
                       reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
        RaiseRegistryError(kSetFailed, name);
}

}  // namespace platform
