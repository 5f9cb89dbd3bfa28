#include "platform/private_folder.h"

#include "platform/environment.h"
#include "platform/errors.h"

#include <windows.h>

#include <sddl.h>
#include <winternl.h>

#include <cstring>

namespace platform {
namespace {

// SYSTEM and the administrators, inherited by what is made inside: TEMP
// may be C:\Windows\Temp, where any user may create files.
constexpr wchar_t kAccess[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

constexpr unsigned kAttempts = 256;
constexpr DWORD kChunk = 0x100000;

using CreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using StatusCall = ULONG(NTAPI*)(NTSTATUS);

// The name NtCreateFile takes for a full Win32 path.
std::wstring NtName(const std::wstring& path)
{
    if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0) return L"\\??\\" + path.substr(4);
    if (path.compare(0, 2, L"\\\\") == 0) return L"\\??\\UNC\\" + path.substr(2);
    return L"\\??\\" + path;
}

// Creates the directory `path` with `descriptor` and opens it in the same
// call. Windows' own CreateDirectoryW leaves a moment between making the
// folder and opening it in which TEMP's owner could rename it away and put
// another in its place; NtCreateFile gives the handle of the folder it made.
// Looked up in ntdll, which every process has loaded, rather than imported.
UniqueFile CreateHeldDirectory(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor)
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto create = reinterpret_cast<CreateFileCall>(
        reinterpret_cast<void*>(ntdll ? GetProcAddress(ntdll, "NtCreateFile") : nullptr));
    const auto toError = reinterpret_cast<StatusCall>(
        reinterpret_cast<void*>(ntdll ? GetProcAddress(ntdll, "RtlNtStatusToDosError") : nullptr));
    if (!create || !toError) RaiseInOutError(ERROR_PROC_NOT_FOUND);
    std::wstring name = NtName(path);
    UNICODE_STRING text;
    text.Buffer = &name[0];
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, nullptr, descriptor);
    IO_STATUS_BLOCK status;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // No FILE_SHARE_DELETE: while the handle is open nobody can rename or
    // remove the folder, nor rename a folder above it.
    const NTSTATUS result = create(&handle, FILE_LIST_DIRECTORY | SYNCHRONIZE, &attributes, &status, nullptr,
                                   FILE_ATTRIBUTE_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                                   FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (result < 0) RaiseInOutError(toError(result));
    return UniqueFile(handle);
}

void WriteAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = bytes.size() > kChunk ? kChunk : static_cast<DWORD>(bytes.size());
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) RaiseInOutError(GetLastError());
        bytes.remove_prefix(written);
    }
}

// Whether the file holds exactly `bytes`, read from its start.
bool Holds(HANDLE file, std::string_view bytes)
{
    std::string chunk(kChunk, '\0');
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, &chunk[0], kChunk, &read, nullptr)) RaiseInOutError(GetLastError());
        if (read == 0) return bytes.empty();
        if (read > bytes.size() || std::memcmp(chunk.data(), bytes.data(), read) != 0) return false;
        bytes.remove_prefix(read);
    }
}

}  // namespace

UniqueLocalMemory PrivateFolderDescriptor()
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kAccess, SDDL_REVISION_1, &descriptor, nullptr))
        RaiseInOutError(GetLastError());
    return UniqueLocalMemory(descriptor);
}

TPrivateFolder::TPrivateFolder(const wchar_t* prefix, End end) : end_(end)
{
    const UniqueLocalMemory descriptor = PrivateFolderDescriptor();
    const std::wstring temp = FullPathName(TempDirectory());
    if (temp.empty()) RaiseInOutError(ERROR_FILENAME_EXCED_RANGE);
    // A name someone made first is never used: the folder must be new to be ours.
    const unsigned seed = GetCurrentProcessId() * 2654435761u + GetTickCount();
    for (unsigned attempt = 0;; ++attempt) {
        wchar_t digits[16];
        wsprintfW(digits, L"%08X", seed + attempt * 40503u);
        const std::wstring path = temp + prefix + digits;
        try {
            folder_ = CreateHeldDirectory(path, descriptor.get());
            path_ = path;
            return;
        } catch (const EInOutError& failure) {
            if (failure.ErrorCode() != ERROR_ALREADY_EXISTS || attempt + 1 == kAttempts) throw;
        }
    }
}

TPrivateFolder::~TPrivateFolder()
{
    for (Written& file : files_) {
        file.held.reset();
        if (end_ == End::Removed) DeleteFileW(file.path.c_str());
    }
    folder_.reset();
    if (end_ == End::Removed) RemoveDirectoryW(path_.c_str());
}

std::wstring TPrivateFolder::WriteFile(const std::wstring& name, std::string_view bytes)
{
    std::wstring path = path_ + L'\\' + name;
    {
        UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) RaiseInOutError(GetLastError());
        files_.push_back({path, {}});
        WriteAll(file.get(), bytes);
        if (!CloseHandle(file.release())) RaiseInOutError(GetLastError());
    }
    // Held for reading alone, sharing nothing but reading, until the object
    // ends: nobody can then write, rename or delete it, while pip can still
    // open it to read and Windows can still start it as a program (which it
    // refuses while any handle may write). The folder's access list already
    // keeps the running user's unelevated processes out; where TEMP's file
    // system keeps no access lists, the bytes read back through the held
    // handle show that nobody wrote between the two opens.
    UniqueFile held(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held) RaiseInOutError(GetLastError());
    if (!Holds(held.get(), bytes)) RaiseInOutError(ERROR_FILE_INVALID);
    files_.back().held = std::move(held);
    return path;
}

}  // namespace platform
