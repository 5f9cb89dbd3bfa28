#include "support/child_process.h"

#include "platform/ansi_text.h"

#include <gtest/gtest.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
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
    explicit Handle(HANDLE handle) : value(handle) {}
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

// Standard input: an anonymous pipe we write to.
void MakeInputPipe(Handle& ours, Handle& theirs)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    ours.value = write;
    theirs.value = read;
    SetHandleInformation(ours.value, HANDLE_FLAG_INHERIT, 0);
}

// Standard output or error: our end is overlapped, so that a read can be
// given up when something outside our reach keeps the other end open.
void MakeOutputPipe(Handle& ours, Handle& theirs)
{
    static std::atomic<unsigned> serial{0};
    const std::string name = "\\\\.\\pipe\\pysetup-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++serial);
    ours.value = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    if (ours.value == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateNamedPipe failed");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    theirs.value = CreateFileA(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
    if (theirs.value == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + name);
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

// Reads until every writer has closed the pipe or `stop` is set, or (with
// `closeAfter`) until what was read holds those bytes: the pipe is then
// closed here and `closed` set. Sets `done` at the end.
void Drain(HANDLE pipe, Collected& into, HANDLE stop, HANDLE done, const std::string& closeAfter, bool& closed)
{
    if (!pipe) {  // closed before the child started
        SetEvent(done);
        return;
    }
    Handle ready(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    char buffer[4096];
    for (;;) {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = ready.value;
        DWORD read = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING)
            break;
        const HANDLE events[] = {ready.value, stop};
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
            CancelIo(pipe);
            GetOverlappedResult(pipe, &overlapped, &read, TRUE);
            break;
        }
        if (!GetOverlappedResult(pipe, &overlapped, &read, FALSE) || read == 0) break;
        into.Append(buffer, read);
        if (!closeAfter.empty() && into.SoFar().find(closeAfter) != std::string::npos) {
            CloseHandle(pipe);
            closed = true;
            break;
        }
    }
    SetEvent(done);
}

// Runs Drain on a thread of its own; Join waits for it.
class PipeReader {
public:
    PipeReader(HANDLE pipe, Collected& into, HANDLE stop, HANDLE done, std::string closeAfter = {})
        : pipe_(pipe), into_(into), stop_(stop), done_(done), closeAfter_(std::move(closeAfter))
    {
        thread_.value = CreateThread(nullptr, 0, &PipeReader::Run, this, 0, nullptr);
        if (!thread_.value) throw std::runtime_error("CreateThread failed");
    }
    // As std::thread: a reader never joined ends the test program.
    ~PipeReader()
    {
        if (thread_.value) std::terminate();
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // Waits for the reader; true when it closed the pipe itself.
    bool Join()
    {
        if (thread_.value) WaitForSingleObject(thread_.value, INFINITE);
        thread_.Close();
        return closed_;
    }

private:
    static DWORD WINAPI Run(void* self)
    {
        auto& reader = *static_cast<PipeReader*>(self);
        Drain(reader.pipe_, reader.into_, reader.stop_, reader.done_, reader.closeAfter_, reader.closed_);
        return 0;
    }

    HANDLE pipe_;
    Collected& into_;
    HANDLE stop_;
    HANDLE done_;
    std::string closeAfter_;
    bool closed_ = false;
    Handle thread_;
};

// Every process of the job, with its program and the process that started it.
std::string JobProcesses(HANDLE job)
{
    std::vector<char> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + 256 * sizeof(ULONG_PTR));
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
    if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, list, static_cast<DWORD>(buffer.size()),
                                   nullptr))
        return "(the job's processes could not be listed: error " + std::to_string(GetLastError()) + ")";
    std::map<DWORD, std::pair<std::string, DWORD>> processes;  // id -> program, parent
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.value, &entry); more; more = Process32Next(snapshot.value, &entry))
        processes[entry.th32ProcessID] = {entry.szExeFile, entry.th32ParentProcessID};
    std::string text;
    for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
        const DWORD id = static_cast<DWORD>(list->ProcessIdList[i]);
        char image[MAX_PATH] = "?";
        DWORD size = MAX_PATH;
        Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        if (process.value) QueryFullProcessImageNameA(process.value, 0, image, &size);
        const DWORD parent = processes[id].second;
        text += "\n    " + std::string(image) + " (process " + std::to_string(id) + ", started by " +
                processes[parent].first + " " + std::to_string(parent) + ")";
    }
    return text.empty() ? " none (something outside the job holds its output pipes)" : text;
}

DWORD ActiveProcesses(HANDLE job)
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr))
        return 0;
    return accounting.ActiveProcesses;
}

std::string CurrentTestName()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return test ? std::string(test->test_suite_name()) + "." + test->name() : std::string("(no test)");
}

}  // namespace

ChildRun RunChild(const ChildOptions& options)
{
    // Under Wine the desktop's process is started by the first program that
    // needs it and inherits that program's handles: started from the child,
    // it would keep the child's output pipes open until the desktop closes.
    // Started from here, before the pipes exist, it holds none of them.
    GetDesktopWindow();

    Handle inOurs, inTheirs, outOurs, outTheirs, errOurs, errTheirs;
    MakeInputPipe(inOurs, inTheirs);
    MakeOutputPipe(outOurs, outTheirs);
    MakeOutputPipe(errOurs, errTheirs);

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

    // Everything the child starts (the shell, the batch's programs) joins
    // its job, so that all of it can be listed and ended; closing the job
    // ends whatever is left.
    Handle job(CreateJobObjectA(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job.value || !SetInformationJobObject(job.value, JobObjectExtendedLimitInformation, &limits, sizeof limits))
        throw std::runtime_error("cannot make a job object: error " + std::to_string(GetLastError()));

    const DWORD flags = CREATE_SUSPENDED | (options.ownConsole ? CREATE_NEW_CONSOLE : 0);
    std::string commandLine = "\"" + options.program + "\" " + options.arguments;
    std::string environment = EnvironmentBlock(options);
    const char* directory = options.currentDirectory.empty() ? nullptr : options.currentDirectory.c_str();
    PROCESS_INFORMATION process = {};
    BOOL started = FALSE;
    if (options.wideArguments.empty()) {
        started = CreateProcessA(options.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                 flags, environment.data(), directory, &startup, &process);
    } else {
        STARTUPINFOW wideStartup = {};
        wideStartup.cb = sizeof wideStartup;
        wideStartup.dwFlags = startup.dwFlags;
        wideStartup.hStdInput = startup.hStdInput;
        wideStartup.hStdOutput = startup.hStdOutput;
        wideStartup.hStdError = startup.hStdError;
        const std::wstring program = platform::AnsiToWide(options.program);
        std::wstring wideCommandLine = L"\"" + program + L"\" " + options.wideArguments;
        const std::wstring wideDirectory = platform::AnsiToWide(options.currentDirectory);
        // The environment block stays ANSI: no CREATE_UNICODE_ENVIRONMENT.
        started = CreateProcessW(program.c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE,
                                 flags, environment.data(), directory ? wideDirectory.c_str() : nullptr,
                                 &wideStartup, &process);
    }
    if (!started)
        throw std::runtime_error("cannot start " + options.program + ": error " +
                                 std::to_string(GetLastError()));
    Handle processHandle(process.hProcess), threadHandle(process.hThread);
    if (!AssignProcessToJobObject(job.value, processHandle.value)) {
        const DWORD error = GetLastError();
        TerminateProcess(processHandle.value, 99);
        throw std::runtime_error("cannot put " + options.program + " in a job: error " + std::to_string(error));
    }
    if (options.outputReaderGone) outOurs.Close();
    ResumeThread(threadHandle.value);
    inTheirs.Close();
    outTheirs.Close();
    errTheirs.Close();

    ChildRun run;
    Collected out, err;
    Handle stop(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle outDone(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle errDone(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    PipeReader outReader(outOurs.value, out, stop.value, outDone.value, options.closeOutputAfter);
    PipeReader errReader(errOurs.value, err, stop.value, errDone.value);
    DWORD written = 0;
    if (!options.input.empty())
        WriteFile(inOurs.value, options.input.data(), static_cast<DWORD>(options.input.size()),
                  &written, nullptr);
    if (options.beforeInputEnds) options.beforeInputEnds([&out] { return out.SoFar(); });

    // The limit covers the child and whatever keeps its output pipes open.
    const ULONGLONG deadline = GetTickCount64() + options.timeoutMs;
    const auto left = [deadline] {
        const ULONGLONG now = GetTickCount64();
        return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    };
    if (!options.answerAfter.empty()) {
        // A child that never shows the line is left waiting for its answer
        // until the time-out ends it.
        while (out.SoFar().find(options.answerAfter) == std::string::npos && left() > 0 &&
               WaitForSingleObject(processHandle.value, 20) == WAIT_TIMEOUT) {
        }
        if (out.SoFar().find(options.answerAfter) != std::string::npos)
            WriteFile(inOurs.value, options.answer.data(), static_cast<DWORD>(options.answer.size()), &written,
                      nullptr);
    } else {
        inOurs.Close();
    }
    if (options.whileRunning) options.whileRunning(processHandle.value);

    // Memory is polled while it runs: the peak counter may not be readable
    // once the process has gone.
    bool ended = false;
    for (;;) {
        const DWORD step = options.watchMemory ? std::min<DWORD>(5, left()) : left();
        ended = WaitForSingleObject(processHandle.value, step) == WAIT_OBJECT_0;
        PROCESS_MEMORY_COUNTERS memory = {};
        if (options.watchMemory && GetProcessMemoryInfo(processHandle.value, &memory, sizeof memory))
            run.peakWorkingSet = std::max(run.peakWorkingSet, static_cast<size_t>(memory.PeakWorkingSetSize));
        if (ended || left() == 0) break;
    }
    const HANDLE readers[] = {outDone.value, errDone.value};
    const bool closed = ended && WaitForMultipleObjects(2, readers, TRUE, left()) == WAIT_OBJECT_0;
    if (!closed) {
        std::string report = CurrentTestName() + ": " + options.program +
                             (ended ? " ended, but its output pipes were still open" : " did not end") +
                             " after " + std::to_string(options.timeoutMs) + " ms; still running, now ended:" +
                             JobProcesses(job.value);
        TerminateJobObject(job.value, 99);
        TerminateProcess(processHandle.value, 99);
        const ULONGLONG killDeadline = GetTickCount64() + 10000;
        while (ActiveProcesses(job.value) > 0 && GetTickCount64() < killDeadline) Sleep(20);
        if (ActiveProcesses(job.value) > 0) report += "\n  still alive after being ended:" + JobProcesses(job.value);
        // Pipes held from outside the job would never close.
        if (WaitForMultipleObjects(2, readers, TRUE, 2000) != WAIT_OBJECT_0) SetEvent(stop.value);
        ADD_FAILURE() << report;
    }
    WaitForSingleObject(processHandle.value, INFINITE);
    GetExitCodeProcess(processHandle.value, &run.exitCode);
    FILETIME createdAt, endedAt, kernel, user;
    if (GetProcessTimes(processHandle.value, &createdAt, &endedAt, &kernel, &user)) {
        run.created = (ULONGLONG(createdAt.dwHighDateTime) << 32) | createdAt.dwLowDateTime;
        run.ended = (ULONGLONG(endedAt.dwHighDateTime) << 32) | endedAt.dwLowDateTime;
    }
    if (outReader.Join()) outOurs.value = nullptr;  // closed by the reader
    errReader.Join();
    run.out = std::move(out.bytes);
    run.err = std::move(err.bytes);
    return run;
}

BackgroundRun::BackgroundRun(ChildOptions options) : options_(std::move(options))
{
    thread_ = CreateThread(nullptr, 0, &BackgroundRun::Run, this, 0, nullptr);
    if (!thread_) throw std::runtime_error("CreateThread failed");
}

BackgroundRun::~BackgroundRun()
{
    Join();
}

const ChildRun& BackgroundRun::Join()
{
    if (thread_) {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    return run_;
}

DWORD WINAPI BackgroundRun::Run(void* self)
{
    auto& background = *static_cast<BackgroundRun*>(self);
    try {
        background.run_ = RunChild(background.options_);
    } catch (const std::exception& failure) {
        ADD_FAILURE() << "cannot run " << background.options_.program << ": " << failure.what();
    }
    return 0;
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

void InstallDecoyStandIns(const std::string& directory)
{
    std::filesystem::create_directories(directory);
    const std::string standIns = ProgramDirectory() + "\\standin";
    for (const char* name : {"\\python.exe", "\\pip.exe"})
        std::filesystem::copy_file(standIns + name, directory + name);
}

}  // namespace test_support
