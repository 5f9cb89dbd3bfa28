// What the headers of a Windows program say, read as bytes, never run.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The machine field of the PE header (0x14c x86, 0x8664 AMD64, 0xAA64
// ARM64, ...) of the program whose first bytes are `bytes`: an MZ header
// that points to a PE signature and file header within them; none when
// they are no Windows program.
std::optional<unsigned> ImageMachine(const std::string& bytes);

}  // namespace platform
