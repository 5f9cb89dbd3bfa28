#include "platform/sha256.h"

#include "platform/errors.h"

#include <windows.h>

namespace platform {

std::string Sha256Hex(std::string_view bytes)
{
    // The AES provider of advapi32, which the program imports already, has
    // SHA-256 on every Windows since XP SP3.
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    unsigned char digest[32] = {};
    DWORD size = sizeof digest;
    // A 32-bit process holds less than a DWORD's count of bytes.
    const bool done = CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
                      CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash) &&
                      CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
                      CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    const DWORD error = GetLastError();
    if (hash) CryptDestroyHash(hash);
    if (provider) CryptReleaseContext(provider, 0);
    if (!done) {
        SetLastError(error);
        RaiseLastError("SHA-256");
    }
    std::string hex;
    for (const unsigned char byte : digest) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 15];
    }
    return hex;
}

}  // namespace platform
