#include "platform/executable_image.h"

#include <cstring>

namespace platform {

std::optional<unsigned> ImageMachine(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 64 || data[0] != 'M' || data[1] != 'Z') return std::nullopt;
    const unsigned long header = data[60] | data[61] << 8 | data[62] << 16 | static_cast<unsigned long>(data[63]) << 24;
    // The signature and the file header's first field, the machine.
    if (header > bytes.size() || bytes.size() - header < 6 || std::memcmp(data + header, "PE\0\0", 4) != 0)
        return std::nullopt;
    return data[header + 4] | data[header + 5] << 8;
}

}  // namespace platform
