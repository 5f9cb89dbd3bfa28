// SHA-256 through the system's CryptoAPI (advapi32).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The SHA-256 of `bytes` as 64 lower-case hex digits. Raises Exception when
// the system cannot compute it.
std::string Sha256Hex(std::string_view bytes);

}  // namespace platform
