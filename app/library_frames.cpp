// How the unwinder finds a function's unwind entry in pysetup.exe.
//
// The program's startup code hands its one table of unwind entries (the
// .eh_frame section, ended by a zero length) to __register_frame_info, and
// the unwinder asks _Unwind_Find_FDE for the entry that covers an address
// each time an exception passes a function. libgcc's versions keep a list
// of such tables, sort each table's entries on first use and search them:
// some 10 KB. This program has one table and throws only to report a
// failure, so the entry is found by reading the table through; what is
// found, and what the unwinder is told about it, is what libgcc finds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBCXX__) && defined(__i386__)

namespace {

// The unwinder's bases of an entry's addresses (libgcc's dwarf_eh_bases):
// the table was registered without text or data bases.
struct EntryBases {
    void* text;
    void* data;
    void* function;
};

const unsigned char* table = nullptr;

std::uintptr_t ReadUnsigned128(const unsigned char*& at)
{
    std::uintptr_t value = 0;
    unsigned shift = 0;
    unsigned char byte;
    do {
        byte = *at++;
        value |= static_cast<std::uintptr_t>(byte & 0x7f) << shift;
        shift += 7;
    } while (byte & 0x80);
    return value;
}

std::intptr_t ReadSigned128(const unsigned char*& at)
{
    std::uintptr_t value = 0;
    unsigned shift = 0;
    unsigned char byte;
    do {
        byte = *at++;
        value |= static_cast<std::uintptr_t>(byte & 0x7f) << shift;
        shift += 7;
    } while (byte & 0x80);
    if (shift < 8 * sizeof value && (byte & 0x40)) value |= ~std::uintptr_t{0} << shift;
    return static_cast<std::intptr_t>(value);
}

template <typename T>
T Read(const unsigned char*& at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

// A value written in DWARF's pointer encoding `encoding` (DW_EH_PE_*):
// its format in the low four bits, relative to its own place with 0x10.
std::uintptr_t ReadEncoded(unsigned char encoding, const unsigned char*& at)
{
    const unsigned char* const place = at;
    std::uintptr_t value = 0;
    switch (encoding & 0x0f) {
    case 0x00: value = Read<std::uintptr_t>(at); break;
    case 0x01: value = ReadUnsigned128(at); break;
    case 0x02: value = Read<std::uint16_t>(at); break;
    case 0x03: value = Read<std::uint32_t>(at); break;
    case 0x04: value = static_cast<std::uintptr_t>(Read<std::uint64_t>(at)); break;
    case 0x09: value = static_cast<std::uintptr_t>(ReadSigned128(at)); break;
    case 0x0a: value = static_cast<std::uintptr_t>(Read<std::int16_t>(at)); break;
    case 0x0b: value = static_cast<std::uintptr_t>(Read<std::int32_t>(at)); break;
    case 0x0c: value = static_cast<std::uintptr_t>(Read<std::int64_t>(at)); break;
    default: std::abort();
    }
    if (value != 0 && (encoding & 0x70) == 0x10) value += reinterpret_cast<std::uintptr_t>(place);
    return value;
}

// How the entries of the common entry at `cie` write their addresses: the
// 'R' of its augmentation, absolute addresses without one.
unsigned char AddressEncoding(const unsigned char* cie)
{
    const unsigned char* at = cie + 8;
    const unsigned char version = *at++;
    const char* augmentation = reinterpret_cast<const char*>(at);
    at += std::strlen(augmentation) + 1;
    if (augmentation[0] != 'z') return 0x00;
    ReadUnsigned128(at);  // code alignment
    ReadSigned128(at);    // data alignment
    if (version == 1)
        ++at;  // return address register
    else
        ReadUnsigned128(at);
    ReadUnsigned128(at);  // length of the augmentation data
    for (const char* letter = augmentation + 1; *letter != '\0'; ++letter) {
        switch (*letter) {
        case 'R': return *at;
        case 'P': {
            const unsigned char personalityEncoding = *at++;
            ReadEncoded(personalityEncoding & 0x7f, at);
            break;
        }
        case 'L': ++at; break;
        // A letter it does not know ends libgcc's reading too: absolute addresses.
        default: return 0x00;
        }
    }
    return 0x00;
}

}  // namespace

extern "C" {

void __register_frame_info(const void* begin, void*)
{
    table = static_cast<const unsigned char*>(begin);
}

void* __deregister_frame_info(const void* begin)
{
    if (begin == table) table = nullptr;
    return nullptr;
}

const void* _Unwind_Find_FDE(void* pc, EntryBases* bases)
{
    if (!table) return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(pc);
    const unsigned char* cachedCie = nullptr;
    unsigned char encoding = 0;
    for (const unsigned char* entry = table;;) {
        std::uint32_t length;
        std::memcpy(&length, entry, sizeof length);
        if (length == 0) return nullptr;
        std::uint32_t cieOffset;
        std::memcpy(&cieOffset, entry + 4, sizeof cieOffset);
        if (cieOffset != 0) {
            const unsigned char* cie = entry + 4 - cieOffset;
            if (cie != cachedCie) {
                cachedCie = cie;
                encoding = AddressEncoding(cie);
            }
            const unsigned char* at = entry + 8;
            const std::uintptr_t begin = ReadEncoded(encoding, at);
            const std::uintptr_t range = ReadEncoded(encoding & 0x0f, at);
            // An entry of a function the link left out starts at 0.
            if (begin != 0 && address - begin < range) {
                bases->text = nullptr;
                bases->data = nullptr;
                bases->function = reinterpret_cast<void*>(begin);
                return entry;
            }
        }
        entry += 4 + length;
    }
}

}  // extern "C"

#endif
