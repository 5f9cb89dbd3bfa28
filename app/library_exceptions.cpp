// Where the C++ runtime keeps thrown exceptions in pysetup.exe, a program
// with one thread.
//
// libstdc++ keeps the exceptions being handled in thread-local storage,
// which MinGW's GCC emulates with a lock and a key for every thread, and
// takes the space of each thrown object from malloc or, when that fails,
// from a reserve it allocates at start and guards with a lock: some 5 KB of
// emulated TLS and Win32 locks in all. pysetup never starts a thread, so
// one static record serves, and a small reserve taken at start keeps the promise
// that a failure (std::bad_alloc above all) can still be thrown when memory
// runs out. Starting a thread that throws would need the library's own
// versions back.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <unwind.h>

#if defined(__GLIBCXX__)

namespace {

// The exceptions caught and not yet finished, and the number thrown and
// not yet caught, as the runtime reads them.
struct ExceptionGlobals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
};

ExceptionGlobals globals;

// The runtime's record of one exception (the C++ ABI's __cxa_exception):
// eleven words of its own, then the unwinder's header, which is aligned as
// strictly as anything is.
struct ExceptionRecord {
    void* words[11];
    _Unwind_Exception unwinding;
};

// What stands before each thrown object: its reference count and record.
struct ThrownHeader {
    int references;
    ExceptionRecord record;
};
#if defined(__i386__)
static_assert(sizeof(ThrownHeader) == 96 && sizeof(ExceptionRecord) == 80,
              "the sizes libstdc++ gives these records on 32-bit x86");
#endif

// For a thrown object when malloc has nothing left, taken at start as the
// library takes its own (a static array would be stored in the file); the
// program's own failures, and std::bad_alloc, each take well under one slot.
constexpr std::size_t kReserveSlots = 4;
constexpr std::size_t kSlotBytes = 256;
unsigned char* const reserve = static_cast<unsigned char*>(std::malloc(kReserveSlots * kSlotBytes));
bool slotTaken[kReserveSlots];

void* Allocate(std::size_t bytes) noexcept
{
    if (void* memory = std::malloc(bytes)) return memory;
    if (reserve && bytes <= kSlotBytes)
        for (std::size_t slot = 0; slot < kReserveSlots; ++slot)
            if (!slotTaken[slot]) {
                slotTaken[slot] = true;
                return reserve + slot * kSlotBytes;
            }
    std::terminate();
}

void Free(void* memory) noexcept
{
    const auto* bytes = static_cast<unsigned char*>(memory);
    for (std::size_t slot = 0; slot < kReserveSlots; ++slot)
        if (reserve && bytes == reserve + slot * kSlotBytes) {
            slotTaken[slot] = false;
            return;
        }
    std::free(memory);
}

}  // namespace

extern "C" {

__cxxabiv1::__cxa_eh_globals* __cxa_get_globals_fast() noexcept
{
    return reinterpret_cast<__cxxabiv1::__cxa_eh_globals*>(&globals);
}

__cxxabiv1::__cxa_eh_globals* __cxa_get_globals() noexcept
{
    return reinterpret_cast<__cxxabiv1::__cxa_eh_globals*>(&globals);
}

void* __cxa_allocate_exception(std::size_t thrownSize) noexcept
{
    auto* header = static_cast<unsigned char*>(Allocate(sizeof(ThrownHeader) + thrownSize));
    std::memset(header, 0, sizeof(ThrownHeader));
    return header + sizeof(ThrownHeader);
}

void __cxa_free_exception(void* thrown) noexcept
{
    Free(static_cast<unsigned char*>(thrown) - sizeof(ThrownHeader));
}

__cxxabiv1::__cxa_dependent_exception* __cxa_allocate_dependent_exception() noexcept
{
    void* record = Allocate(sizeof(ExceptionRecord));
    std::memset(record, 0, sizeof(ExceptionRecord));
    return static_cast<__cxxabiv1::__cxa_dependent_exception*>(record);
}

void __cxa_free_dependent_exception(__cxxabiv1::__cxa_dependent_exception* record) noexcept
{
    Free(record);
}

}  // extern "C"

#endif
