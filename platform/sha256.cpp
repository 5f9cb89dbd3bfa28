#include "platform/sha256.h"

#include "platform/errors.h"
#include "platform/library_search.h"

#include <windows.h>
#include <bcrypt.h>

namespace platform {

std::string Sha256Hex(std::string_view bytes)
{
    const UniqueModule bcrypt = LoadSystemLibrary(L"bcrypt.dll");
    const auto open = SystemProcedure<decltype(&BCryptOpenAlgorithmProvider)>(bcrypt, "BCryptOpenAlgorithmProvider");
    const auto create = SystemProcedure<decltype(&BCryptCreateHash)>(bcrypt, "BCryptCreateHash");
    const auto hashData = SystemProcedure<decltype(&BCryptHashData)>(bcrypt, "BCryptHashData");
    const auto finish = SystemProcedure<decltype(&BCryptFinishHash)>(bcrypt, "BCryptFinishHash");
    const auto destroy = SystemProcedure<decltype(&BCryptDestroyHash)>(bcrypt, "BCryptDestroyHash");
    const auto close = SystemProcedure<decltype(&BCryptCloseAlgorithmProvider)>(bcrypt, "BCryptCloseAlgorithmProvider");

    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[32] = {};
    NTSTATUS status = open(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (status >= 0) {
        status = create(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
        // A 32-bit process holds less than a ULONG's count of bytes.
        if (status >= 0)
            status = hashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                              static_cast<ULONG>(bytes.size()), 0);
        if (status >= 0) status = finish(hash, digest, sizeof digest, 0);
        if (hash) destroy(hash);
        close(algorithm, 0);
    }
    if (status < 0) {
        SetLastError(static_cast<DWORD>(status));
        RaiseLastError("SHA-256 (bcrypt.dll)");
    }
    std::string hex;
    for (const unsigned char byte : digest) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 15];
    }
    return hex;
}

}  // namespace platform
