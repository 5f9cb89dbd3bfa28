#include "platform/piped_process.h"

#include "platform/errors.h"

#include <algorithm>
#include <memory>

namespace platform {
namespace {

constexpr DWORD kPipeBufferSize = 64 * 1024;

// Ours is the server end of a named pipe, since only such an end can be
// read with a wait that also watches the process. One instance, the first of
// its name, so that nobody else's pipe is taken for it and nobody else
// connects; the default access list lets only administrators, SYSTEM and us
// write to it.
UniqueFile CreateReadEnd(std::string& name)
{
    static unsigned serial = 0;
    name = "\\\\.\\pipe\\pysetup-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    const DWORD openMode = PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
    const DWORD pipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
    UniqueFile pipe(CreateNamedPipeA(name.c_str(), openMode, pipeMode, 1, 0, kPipeBufferSize, 0, nullptr));
    if (!pipe) RaiseLastError("CreateNamedPipe");
    return pipe;
}

UniqueFile OpenInheritable(const std::string& name, DWORD access)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    UniqueFile file(CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) RaiseLastError("CreateFile");
    return file;
}

// The list of the handles a started process inherits, and nothing else: not
// our own standard handles, which a program left running by the batch would
// otherwise hold open for whoever reads our output.
class InheritedHandles {
public:
    InheritedHandles(HANDLE first, HANDLE second) : handles_{first, second}
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.reset(new char[size]);
        const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) RaiseLastError("InitializeProcThreadAttributeList");
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_, sizeof handles_, nullptr,
                                       nullptr)) {
            DeleteProcThreadAttributeList(list);
            RaiseLastError("UpdateProcThreadAttribute");
        }
    }
    ~InheritedHandles() { DeleteProcThreadAttributeList(get()); }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const noexcept
    {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    }

private:
    HANDLE handles_[2];
    std::unique_ptr<char[]> storage_;
};

}  // namespace

TPipedProcess::TPipedProcess(const std::string& program, const std::string& commandLine, const std::string& directory)
{
    std::string name;
    pipe_ = CreateReadEnd(name);
    readDone_.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!readDone_) RaiseLastError("CreateEvent");
    // As the write end of an anonymous pipe: programs may ask what they
    // write to, and a pipe's information takes the right to read attributes.
    const UniqueFile writeEnd = OpenInheritable(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES);
    // Nothing in the batch can wait for an answer: a read gives end of input.
    const UniqueFile input = OpenInheritable("NUL", GENERIC_READ);
    const InheritedHandles inherited(input.get(), writeEnd.get());

    STARTUPINFOEXA startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = writeEnd.get();
    startup.StartupInfo.hStdError = writeEnd.get();
    startup.lpAttributeList = inherited.get();
    std::string mutableLine = commandLine;
    PROCESS_INFORMATION started = {};
    if (CreateProcessA(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                       directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &started)) {
        process_.reset(started.hProcess);
        const UniqueHandle thread(started.hThread);
    }
    // Our copies of the write end and the null device are closed on the way
    // out, so that the pipe breaks once the process and whatever it started
    // have closed theirs.
}

std::optional<std::string> TPipedProcess::ReadOutput()
{
    if (!pipe_) return std::nullopt;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = readDone_.get();
    DWORD read = 0;
    if (ReadFile(pipe_.get(), buffer_, static_cast<DWORD>(sizeof buffer_), nullptr, &overlapped) ||
        GetLastError() == ERROR_IO_PENDING) {
        // When both are signalled, the lower index wins: bytes come first.
        const HANDLE events[] = {readDone_.get(), process_.get()};
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) {
            if (GetOverlappedResult(pipe_.get(), &overlapped, &read, FALSE))
                return std::string(buffer_, read);
        } else {
            CancelIo(pipe_.get());
            std::string rest;
            if (GetOverlappedResult(pipe_.get(), &overlapped, &read, TRUE)) rest.assign(buffer_, read);
            rest += ReadWhatThePipeHolds();
            pipe_.reset();
            return rest;
        }
    }
    // Every writer has gone, or the pipe failed. Either way our end is
    // closed, as once the process has ended, so that nothing can block on
    // writing to a pipe that nobody reads.
    pipe_.reset();
    return std::nullopt;
}

// Only what is there now: a program left running may go on writing.
std::string TPipedProcess::ReadWhatThePipeHolds()
{
    DWORD left = 0;
    if (!PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &left, nullptr)) return {};
    std::string bytes;
    while (left > 0) {
        const DWORD read = ReadNow(std::min<DWORD>(left, static_cast<DWORD>(sizeof buffer_)));
        if (read == 0) break;
        bytes.append(buffer_, read);
        left -= std::min(left, read);
    }
    return bytes;
}

// A read into the buffer of bytes the pipe already holds, which completes
// at once.
DWORD TPipedProcess::ReadNow(DWORD size)
{
    OVERLAPPED overlapped = {};
    overlapped.hEvent = readDone_.get();
    DWORD read = 0;
    if (!ReadFile(pipe_.get(), buffer_, size, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING) return 0;
    if (!GetOverlappedResult(pipe_.get(), &overlapped, &read, TRUE)) return 0;
    return read;
}

}  // namespace platform
