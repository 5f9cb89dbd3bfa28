#include "support/child_process.h"

#include <gtest/gtest.h>

#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>

namespace test_support {
namespace {

struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    void Close()
    {
        if (value && value != INVALID_HANDLE_VALUE) CloseHandle(value);
        value = nullptr;
    }
};

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Our environment with the options applied, as a sorted ANSI block.
std::string EnvironmentBlock(const ChildOptions& options)
{
    std::map<std::string, std::string> byUpperName;  // upper name -> "Name=value"
    char* strings = GetEnvironmentStringsA();
    for (const char* entry = strings; *entry; entry += std::strlen(entry) + 1) {
        const std::string text(entry);
        const size_t equals = text.find('=', 1);
        if (equals == std::string::npos) continue;
        byUpperName[Upper(text.substr(0, equals))] = text;
    }
    FreeEnvironmentStringsA(strings);
    for (const std::string& name : options.unsetEnv) byUpperName.erase(Upper(name));
    for (const auto& [name, value] : options.setEnv) byUpperName[Upper(name)] = name + "=" + value;
    std::string block;
    for (const auto& entry : byUpperName) block += entry.second + '\0';
    block += '\0';
    return block;
}

void MakePipe(Handle& ours, Handle& theirs, bool theyWrite)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    ours.value = theyWrite ? read : write;
    theirs.value = theyWrite ? write : read;
    SetHandleInformation(ours.value, HANDLE_FLAG_INHERIT, 0);
}

// Bytes read from a pipe so far, readable while the reader goes on. Plain
// Win32 locks and threads: the win32 thread model has no std::mutex or
// std::thread.
struct Collected {
    CRITICAL_SECTION lock;
    std::string bytes;

    Collected() { InitializeCriticalSection(&lock); }
    ~Collected() { DeleteCriticalSection(&lock); }
    Collected(const Collected&) = delete;
    Collected& operator=(const Collected&) = delete;

    void Append(const char* data, DWORD size)
    {
        EnterCriticalSection(&lock);
        bytes.append(data, size);
        LeaveCriticalSection(&lock);
    }

    std::string SoFar()
    {
        EnterCriticalSection(&lock);
        std::string copy = bytes;
        LeaveCriticalSection(&lock);
        return copy;
    }
};

// Reads a pipe to its end into `into` on a thread of its own; Join waits
// for that end.
class PipeReader {
public:
    PipeReader(HANDLE pipe, Collected& into) : pipe_(pipe), into_(into)
    {
        thread_.value = CreateThread(nullptr, 0, &PipeReader::Drain, this, 0, nullptr);
        if (!thread_.value) throw std::runtime_error("CreateThread failed");
    }
    // As std::thread: a reader never joined ends the test program.
    ~PipeReader()
    {
        if (thread_.value) std::terminate();
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    void Join()
    {
        if (thread_.value) WaitForSingleObject(thread_.value, INFINITE);
        thread_.Close();
    }

private:
    static DWORD WINAPI Drain(void* self)
    {
        auto& reader = *static_cast<PipeReader*>(self);
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(reader.pipe_, buffer, sizeof buffer, &read, nullptr) && read > 0)
            reader.into_.Append(buffer, read);
        return 0;
    }

    HANDLE pipe_;
    Collected& into_;
    Handle thread_;
};

}  // namespace

ChildRun RunChild(const ChildOptions& options)
{
    Handle inOurs, inTheirs, outOurs, outTheirs, errOurs, errTheirs;
    MakePipe(inOurs, inTheirs, false);
    MakePipe(outOurs, outTheirs, true);
    MakePipe(errOurs, errTheirs, true);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    Handle inFile;
    if (!options.inputPath.empty()) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        inFile.value = CreateFileA(options.inputPath.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (inFile.value == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + options.inputPath);
    }
    startup.hStdInput = inFile.value ? inFile.value : inTheirs.value;
    startup.hStdOutput = options.noStandardOutput ? nullptr : outTheirs.value;
    startup.hStdError = errTheirs.value;

    std::string commandLine = "\"" + options.program + "\" " + options.arguments;
    std::string environment = EnvironmentBlock(options);
    const char* directory = options.currentDirectory.empty() ? nullptr : options.currentDirectory.c_str();
    PROCESS_INFORMATION process = {};
    BOOL started = FALSE;
    if (options.wideArguments.empty()) {
        started = CreateProcessA(options.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                 environment.data(), directory, &startup, &process);
    } else {
        const auto widen = [](const std::string& text) {
            std::wstring wide(text.size(), L'\0');
            wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                                                wide.data(), static_cast<int>(wide.size()))));
            return wide;
        };
        STARTUPINFOW wideStartup = {};
        wideStartup.cb = sizeof wideStartup;
        wideStartup.dwFlags = startup.dwFlags;
        wideStartup.hStdInput = startup.hStdInput;
        wideStartup.hStdOutput = startup.hStdOutput;
        wideStartup.hStdError = startup.hStdError;
        const std::wstring program = widen(options.program);
        std::wstring wideCommandLine = L"\"" + program + L"\" " + options.wideArguments;
        const std::wstring wideDirectory = widen(options.currentDirectory);
        // The environment block stays ANSI: no CREATE_UNICODE_ENVIRONMENT.
        started = CreateProcessW(program.c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE, 0,
                                 environment.data(), directory ? wideDirectory.c_str() : nullptr, &wideStartup,
                                 &process);
    }
    if (!started)
        throw std::runtime_error("cannot start " + options.program + ": error " +
                                 std::to_string(GetLastError()));
    Handle processHandle, threadHandle;
    processHandle.value = process.hProcess;
    threadHandle.value = process.hThread;
    inTheirs.Close();
    outTheirs.Close();
    errTheirs.Close();

    ChildRun run;
    Collected out, err;
    PipeReader outReader(outOurs.value, out);
    PipeReader errReader(errOurs.value, err);
    DWORD written = 0;
    if (!options.input.empty())
        WriteFile(inOurs.value, options.input.data(), static_cast<DWORD>(options.input.size()),
                  &written, nullptr);
    if (options.beforeInputEnds) options.beforeInputEnds([&out] { return out.SoFar(); });
    inOurs.Close();

    // Polled while it runs: the peak counter may not be readable once the
    // process has gone.
    const ULONGLONG deadline = GetTickCount64() + options.timeoutMs;
    const DWORD step = options.watchMemory ? 5 : options.timeoutMs;
    while (WaitForSingleObject(processHandle.value, step) == WAIT_TIMEOUT) {
        PROCESS_MEMORY_COUNTERS memory = {};
        if (options.watchMemory && GetProcessMemoryInfo(processHandle.value, &memory, sizeof memory))
            run.peakWorkingSet = std::max(run.peakWorkingSet, static_cast<size_t>(memory.PeakWorkingSetSize));
        if (GetTickCount64() >= deadline) {
            TerminateProcess(processHandle.value, 99);
            ADD_FAILURE() << options.program << " did not end within " << options.timeoutMs << " ms";
            break;
        }
    }
    WaitForSingleObject(processHandle.value, INFINITE);
    GetExitCodeProcess(processHandle.value, &run.exitCode);
    outReader.Join();
    errReader.Join();
    run.out = std::move(out.bytes);
    run.err = std::move(err.bytes);
    return run;
}

std::string ReadAvailable(HANDLE pipe)
{
    DWORD available = 0;
    PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr);
    std::string bytes(available, '\0');
    DWORD read = 0;
    if (available > 0) ReadFile(pipe, bytes.data(), available, &read, nullptr);
    bytes.resize(read);
    return bytes;
}

std::string ProgramDirectory()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path, length);
    return directory.substr(0, directory.find_last_of('\\'));
}

void InstallStandIns(const std::filesystem::path& directory)
{
    std::filesystem::create_directories(directory / "Scripts");
    const std::filesystem::path standIns = ProgramDirectory() + "\\standin";
    std::filesystem::copy_file(standIns / "python.exe", directory / "python.exe");
    std::filesystem::copy_file(standIns / "pip.exe", directory / "Scripts" / "pip.exe");
}

}  // namespace test_support
