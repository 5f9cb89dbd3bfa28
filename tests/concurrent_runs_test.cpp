// Runs of pysetup.exe that meet on one machine: one at a time changes it,
// the others wait and then go on from what is there; other writers of Path
// are not overwritten; and what each run says is what it did.
#include "app/setup_script.h"
#include "platform/machine_lock.h"
#include "registration/path_entries.h"
#include "support/broadcast_listener.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

namespace {

using namespace test_support;
namespace fs = std::filesystem;

const char kWaiting[] = "另一个 pysetup 正在运行，等待它结束...";

bool Holds(const std::string& output, const std::string& utf8Line)
{
    return output.find(Lines({utf8Line})) != std::string::npos;
}

// The entries of a Path value, in order.
std::vector<std::wstring> Entries(const std::wstring& value)
{
    std::vector<std::wstring> entries;
    std::wstringstream in(value);
    for (std::wstring entry; std::getline(in, entry, L';');) entries.push_back(entry);
    return entries;
}

// Waits up to `ms` for `done`; true when it came.
template <typename Done>
bool WaitFor(Done done, DWORD ms = 20000)
{
    const ULONGLONG deadline = GetTickCount64() + ms;
    while (!done()) {
        if (GetTickCount64() > deadline) return false;
        Sleep(10);
    }
    return true;
}

// The machine lock, held by the test itself as another run would hold it.
class HeldLock {
public:
    HeldLock()
        : mutex_(CreateMutexW(nullptr, TRUE, platform::kMachineLockName)),
          made_(mutex_ != nullptr && GetLastError() != ERROR_ALREADY_EXISTS)
    {
    }
    ~HeldLock()
    {
        Release();
        CloseHandle(mutex_);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool held() const { return made_; }
    void Release()
    {
        if (owned_) ReleaseMutex(mutex_);
        owned_ = false;
    }

private:
    HANDLE mutex_;
    bool made_;  // by us, and so ours from the start
    bool owned_ = true;
};

class ConcurrentRunTest : public PysetupRunTest {
protected:
    // A stand-in installation of its own, not registered.
    std::string Installation(const std::string& name) const
    {
        const std::string directory = work_ + "\\" + name;
        InstallStandIns(directory);
        return directory;
    }

    // The stand-ins' calls made from `directory`'s programs, in order.
    std::vector<Call> CallsFrom(const std::string& directory) const
    {
        std::vector<Call> calls;
        for (const Call& call : Calls())
            if (call.program.rfind(directory + "\\", 0) == 0) calls.push_back(call);
        return calls;
    }

    // The seven calls of one whole batch run in `directory`.
    std::vector<Call> WholeBatch(const std::string& directory) const
    {
        const std::string pip = directory + "\\Scripts\\pip.exe";
        return {{pip, std::string("config set global.index-url ") + PackageIndexUrl, directory, "1"},
                {directory + "\\python.exe", "-m pip install --upgrade pip", directory, "1"},
                {pip, "install scrapy", directory, "1"},
                {pip, "install cryptography==3.3.2", directory, "1"},
                {pip, "install pyOpenSSL==20.0.1", directory, "1"},
                {pip, "install twisted==21.2.0", directory, "1"},
                {pip, "show cryptography pyOpenSSL twisted", directory, "1"}};
    }
};

// Ten runs started together: `removals` of them each take out another
// installation that Path held before, the others each add their own.
class TenRunsTest : public ConcurrentRunTest, public testing::WithParamInterface<int> {};

TEST_P(TenRunsTest, GoOneAfterAnotherAndLoseNothing)
{
    const int removals = GetParam();
    std::vector<std::string> added, removed;
    std::wstring before = kBasePath;
    for (int i = 0; i < removals; ++i) {
        removed.push_back(work_ + "\\Old" + std::to_string(i));
        before += L";" + Wide(removed.back()) + L";" + Wide(removed.back()) + L"\\Scripts";
    }
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", StringValue(before, REG_EXPAND_SZ));
    std::vector<ChildOptions> runs;
    for (int i = 0; i < 10; ++i) {
        ChildOptions options = Options();
        if (i < removals) {
            options.arguments = "/remove \"" + removed[i] + "\" /quiet";
        } else {
            added.push_back(Installation("P" + std::to_string(i)));
            options.arguments = "/python \"" + added.back() + "\" /quiet";
        }
        runs.push_back(options);
    }
    // Removals and additions interleaved, all started before the first ends.
    std::vector<std::unique_ptr<BackgroundRun>> started;
    for (size_t i = 0; i < runs.size(); ++i)
        started.push_back(std::make_unique<BackgroundRun>(runs[(i * 3) % runs.size()]));

    int waited = 0;
    for (size_t i = 0; i < started.size(); ++i) {
        const ChildRun& run = started[i]->Join();
        const ChildOptions& options = runs[(i * 3) % runs.size()];
        EXPECT_EQ(run.exitCode, 0u) << options.arguments << "\n" << Utf8FromGbk(run.out) << run.err;
        EXPECT_EQ(run.err, "") << options.arguments;
        if (Holds(run.out, kWaiting)) ++waited;
    }
    EXPECT_GE(waited, 1) << "no run met another";

    // Every batch ran once and whole, and no two at the same time.
    std::vector<std::pair<ULONGLONG, ULONGLONG>> spans;
    for (const std::string& directory : added) {
        const std::vector<Call> calls = CallsFrom(directory);
        EXPECT_EQ(calls, WholeBatch(directory)) << directory;
        if (calls.empty()) continue;
        ULONGLONG first = calls.front().started, last = 0;
        for (const Call& call : calls) {
            first = std::min(first, call.started);
            last = std::max(last, call.logged);
        }
        spans.push_back({first, last});
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        EXPECT_LT(spans[i - 1].second, spans[i].first) << "batches " << i - 1 << " and " << i << " overlap";
    EXPECT_EQ(Calls().size(), 7 * added.size()) << "only the adding runs run a batch";

    // The old value first, then every added entry once; the removed ones gone.
    const std::wstring after = TextOf(MachinePath());
    ASSERT_EQ(after.rfind(kBasePath + L";", 0), 0u) << Gbk(fs::path(after).u8string());
    std::multiset<std::wstring> entries;
    for (const std::wstring& entry : Entries(after.substr(kBasePath.size() + 1))) entries.insert(entry);
    std::multiset<std::wstring> expected;
    for (const std::string& directory : added) {
        expected.insert(Wide(directory));
        expected.insert(Wide(directory) + L"\\Scripts");
    }
    EXPECT_EQ(entries, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TenRunsTest, testing::Values(0, 4), [](const testing::TestParamInfo<int>& info) {
    return info.param == 0 ? std::string("AllAdding") : std::string("FourRemoving");
});

TEST_F(ConcurrentRunTest, WaitingRunHasReadAndChangedNothingAndThenStartsFromWhatIsThere)
{
    RegisterInstall(Wide(install_));
    const FILETIME written = EnvironmentKeyWritten();
    HeldLock lock;
    ASSERT_TRUE(lock.held());
    ChildOptions options = Options();
    const std::string log = work_ + "\\run.log";
    options.arguments = "/quiet /log \"" + log + "\"";
    options.beforeInputEnds = [&](const std::function<std::string()>& outputSoFar) {
        // The line arrives while the run waits, through the pipe.
        ASSERT_TRUE(WaitFor([&] { return Holds(outputSoFar(), kWaiting); })) << Utf8FromGbk(outputSoFar());
        Sleep(1500);
        EXPECT_EQ(outputSoFar(), Lines({kWaiting})) << "nothing after the waiting line";
        EXPECT_TRUE(EnvironmentKeyWritten() == written) << "Path written while waiting";
        EXPECT_EQ(TextOf(MachinePath()), kBasePath);
        EXPECT_TRUE(NamesIn(temp_).empty()) << "something in TEMP while waiting";
        EXPECT_TRUE(Calls().empty());
        // What the run finds once the lock is free decides what it does.
        WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path",
                 StringValue(kBasePath + L";" + Wide(install_) + L"\\Scripts", REG_EXPAND_SZ));
        lock.Release();
    };

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u) << run.err;
    const std::string head = Lines({kWaiting, "Python 安装目录: " + install_, kAdded, kPresent, "命令正在执行..."});
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    EXPECT_EQ(run.out.find(Lines({kWaiting}), 1), std::string::npos) << "written once";
    const std::vector<std::string> logged = LogLines(ReadFileBytes(log));
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[1], kWaiting);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), std::string(kWaiting)), 1);
    EXPECT_EQ(TextOf(MachinePath()), kBasePath + L";" + Wide(install_) + L"\\Scripts;" + Wide(install_));
    EXPECT_EQ(Calls(), WholeBatch(install_));
}

TEST_F(ConcurrentRunTest, RunAtItsClosingPromptHoldsUpNoOther)
{
    RegisterInstall(Wide(install_));
    ChildOptions first = Options();
    first.input = "";  // the prompt waits until standard input ends, after the second run
    ChildRun second;
    first.beforeInputEnds = [&](const std::function<std::string()>& outputSoFar) {
        // Its batch is over; the first run is at its prompt, waiting for Enter.
        ASSERT_TRUE(WaitFor([&] { return Holds(outputSoFar(), kPrompt); })) << Utf8FromGbk(outputSoFar());
        EXPECT_EQ(Calls().size(), 7u);
        ChildOptions options = Options();
        options.arguments = "/quiet";
        options.timeoutMs = 20000;
        second = RunChild(options);
    };

    const ChildRun run = RunChild(first);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(second.exitCode, 0u) << Utf8FromGbk(second.out);
    EXPECT_FALSE(Holds(second.out, kWaiting));
    EXPECT_EQ(Calls().size(), 14u);
}

TEST_F(ConcurrentRunTest, DryRunsAndListsDoNotWaitForAHeldLock)
{
    RegisterInstall(Wide(install_));
    HeldLock lock;
    ASSERT_TRUE(lock.held());
    for (const char* arguments : {"/whatif /quiet", "/remove /whatif /quiet", "/list", "/check /quiet"}) {
        ChildOptions options = Options();
        options.arguments = arguments;
        options.timeoutMs = 15000;
        const ChildRun run = RunChild(options);
        // /check finds the stand-in installation without its packages.
        EXPECT_EQ(run.exitCode, std::string(arguments) == "/check /quiet" ? 2u : 0u) << arguments;
        EXPECT_FALSE(Holds(run.out, kWaiting)) << arguments;
        EXPECT_NE(run.out, "") << arguments;
    }
}

TEST_F(ConcurrentRunTest, HolderEndedWithoutReleasingLeavesTheLockFree)
{
    RegisterInstall(Wide(install_));
    ChildOptions holder = Options();
    holder.arguments = "/quiet";
    // Its batch goes on for a while, the lock held.
    holder.setEnv["PYSETUP_STANDIN_DELAY_MS"] = "4000";
    std::string lockAccess;
    ChildRun blocked, next;
    bool blockedBeforeBatchEnded = false;
    holder.whileRunning = [&](HANDLE process) {
        ASSERT_TRUE(WaitFor([&] { return !Calls().empty(); })) << "the holder's batch did not start";
        // Who may open the lock the run made: SYSTEM and the administrators.
        HANDLE mutex = OpenMutexW(READ_CONTROL, FALSE, platform::kMachineLockName);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        PACL dacl = nullptr;
        LPWSTR text = nullptr;
        if (mutex && GetSecurityInfo(mutex, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                     nullptr, &descriptor) == ERROR_SUCCESS &&
            ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                DACL_SECURITY_INFORMATION, &text, nullptr)) {
            lockAccess = fs::path(text).string();
            LocalFree(text);
        }
        if (descriptor) LocalFree(descriptor);
        // Held open here, the lock outlives its holder, as it does while
        // other runs wait for it: the next run finds it abandoned.
        TerminateProcess(process, 9);
        WaitForSingleObject(process, INFINITE);

        ChildOptions options = Options();
        options.arguments = "/quiet";
        // The killed run's batch goes on and holds its command.cmd: a run
        // with the same TEMP cannot replace it.
        blocked = RunChild(options);
        blockedBeforeBatchEnded = CallsFrom(install_).size() < WholeBatch(install_).size();
        options.setEnv["TEMP"] = work_;
        next = RunChild(options);
        if (mutex) CloseHandle(mutex);
    };

    const ChildRun killed = RunChild(holder);

    EXPECT_EQ(killed.exitCode, 9u);
    EXPECT_TRUE(blockedBeforeBatchEnded) << "the killed run's batch ended before the next run";
    EXPECT_EQ(blocked.exitCode, 2u) << Utf8FromGbk(blocked.out) << blocked.err;
    EXPECT_TRUE(Holds(blocked.out, "执行过程中发生错误: File access denied")) << Utf8FromGbk(blocked.out);
    // Wine keeps the generic right as given; Windows maps it to the mutex's own.
    EXPECT_TRUE(lockAccess == "D:P(A;;GA;;;SY)(A;;GA;;;BA)" || lockAccess == "D:P(A;;0x1f0001;;;SY)(A;;0x1f0001;;;BA)")
        << lockAccess;
    EXPECT_EQ(next.exitCode, 0u) << Utf8FromGbk(next.out) << next.err;
    EXPECT_FALSE(Holds(next.out, kWaiting));
    EXPECT_EQ(next.out.rfind(Lines({"Python 安装目录: " + install_, kPresent, kPresent}), 0), 0u)
        << Utf8FromGbk(next.out);
}

// Anyone may make the lock's name first. An event is no mutex a run can
// take; a mutex whose access list keeps the run out is waited out the same
// way, but Wine checks no access list on such objects.
TEST_F(ConcurrentRunTest, NameMadeFirstAsAnotherObjectOnlyDelaysTheRunUntilItIsGone)
{
    RegisterInstall(Wide(install_));
    HANDLE squatter = CreateEventW(nullptr, TRUE, FALSE, platform::kMachineLockName);
    ASSERT_NE(squatter, nullptr);
    ChildOptions options = Options();
    options.arguments = "/quiet";
    options.beforeInputEnds = [&](const std::function<std::string()>& outputSoFar) {
        EXPECT_TRUE(WaitFor([&] { return Holds(outputSoFar(), kWaiting); })) << Utf8FromGbk(outputSoFar());
        Sleep(700);
        EXPECT_EQ(outputSoFar(), Lines({kWaiting}));
        EXPECT_EQ(TextOf(MachinePath()), kBasePath);
        CloseHandle(squatter);
    };

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.out.rfind(Lines({kWaiting, "Python 安装目录: " + install_, kAdded, kAdded}), 0), 0u)
        << Utf8FromGbk(run.out);
    EXPECT_EQ(TextOf(MachinePath()), kBasePath + L";" + Wide(install_) + L";" + Wide(install_) + L"\\Scripts");
}

TEST_F(ConcurrentRunTest, PathChangedByAnotherWriterBetweenTheStepsIsKept)
{
    RegisterInstall(Wide(install_));
    const std::wstring other = L"C:\\Installed\\Meanwhile";
    // The first broadcast comes after the run's first write; while the run
    // waits for our answer, an installer writes Path.
    std::atomic<bool> first{true};
    BroadcastListener listener([&] {
        if (!first.exchange(false)) return;
        WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path",
                 StringValue(TextOf(MachinePath()) + L";" + other, REG_EXPAND_SZ));
    });
    ChildOptions options = Options();
    options.arguments = "/quiet";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.out.rfind(Lines({"Python 安装目录: " + install_, kAdded, kAdded}), 0), 0u) << Utf8FromGbk(run.out);
    EXPECT_EQ(TextOf(MachinePath()),
              kBasePath + L";" + Wide(install_) + L";" + other + L";" + Wide(install_) + L"\\Scripts");
}

// A writer of our own, as an installer that takes no lock of ours: again and
// again it reads Path and writes it back with its own last entry replaced by
// the next one, every other one long. Whatever value it reads that it did
// not write itself is one that a run wrote; it keeps each with the time it
// saw it, and every value it wrote.
class LoopWriter {
public:
    // `pauseMs` between one write and the next read; 0: none at all.
    explicit LoopWriter(DWORD pauseMs)
        : pauseMs_(pauseMs), thread_(CreateThread(nullptr, 0, &LoopWriter::Run, this, 0, nullptr))
    {
    }
    ~LoopWriter() { Stop(); }
    LoopWriter(const LoopWriter&) = delete;
    LoopWriter& operator=(const LoopWriter&) = delete;

    int Writes() const { return writes_; }

    // Stops the writer; the last value a run wrote is seen then at the latest.
    void Stop()
    {
        if (!thread_) return;
        stop_ = true;
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
        const std::wstring now = TextOf(ReadRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path"));
        if (now != last_) seen_.push_back({Now(), now});
    }

    std::vector<std::pair<ULONGLONG, std::wstring>> seen_;  // by a run, as the writer saw them
    std::set<std::wstring> wrote_;                          // by the writer

private:
    static ULONGLONG Now()
    {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        return (ULONGLONG(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    }

    static DWORD WINAPI Run(void* self)
    {
        static_cast<LoopWriter*>(self)->Loop();
        return 0;
    }

    void Loop()
    {
        HKEY key = nullptr;
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0, KEY_READ | KEY_WRITE, &key);
        // Larger than Path can be: one read, never a size query before it.
        std::vector<wchar_t> buffer(70000);
        const std::wstring mine = L";C:\\Writer\\";
        for (int n = 0; !stop_; ++n) {
            DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
            if (RegQueryValueExW(key, L"Path", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
                ERROR_SUCCESS)
                continue;
            std::wstring value(buffer.data(), size / sizeof(wchar_t));
            value = value.substr(0, value.find(L'\0'));
            if (n > 0 && value != last_) seen_.push_back({Now(), value});
            const size_t at = value.find(mine);
            if (at != std::wstring::npos) value.erase(at, value.find(L';', at + 1) - at);
            value += mine + std::to_wstring(n) + (n % 2 ? std::wstring(4000, L'w') : L"");
            RegSetValueExW(key, L"Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
            last_ = value;
            wrote_.insert(value);
            ++writes_;
            if (pauseMs_ > 0) Sleep(pauseMs_);
        }
        RegCloseKey(key);
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> writes_{0};
    std::wstring last_;
    const DWORD pauseMs_;
    HANDLE thread_;
};

// Without a pause the writer changes Path between nearly any two reads of a
// run, also between the query of its size and the read of its data; with
// one, the runs' own writes come through and are seen.
class LoopWriterTest : public ConcurrentRunTest, public testing::WithParamInterface<DWORD> {};

TEST_P(LoopWriterTest, EndsNoRunWithAFailureAndLetsNoRunSayWhatItDidNotDo)
{
    RegisterInstall(Wide(install_));
    const std::set<std::wstring> directories = {Wide(install_), Wide(install_) + L"\\Scripts"};
    LoopWriter writer(GetParam());
    // Adding, taking out, adding again.
    std::vector<ChildRun> runs;
    for (const char* arguments : {"/quiet", "/remove /quiet", "/quiet"}) {
        ASSERT_TRUE(WaitFor([&] { return writer.Writes() > 20; }));
        ChildOptions options = Options();
        options.arguments = arguments;
        runs.push_back(RunChild(options));
        EXPECT_EQ(runs.back().err, "") << arguments;
        EXPECT_TRUE(runs.back().exitCode == 0 || runs.back().exitCode == 2) << arguments << runs.back().exitCode;
    }
    writer.Stop();

    // Each value a run wrote is a value that was there with one of the run's
    // directories appended (an adding run) or taken out (a removing run).
    // Nothing else writes; a value is seen after it was written, before the
    // next run starts.
    std::set<std::wstring> there = writer.wrote_;
    there.insert(kBasePath);
    for (const auto& [at, value] : writer.seen_) {
        const auto run = std::find_if(runs.rbegin(), runs.rend(), [&](const ChildRun& r) { return r.created <= at; });
        ASSERT_NE(run, runs.rend()) << "written before the runs";
        const bool removing = &*run == &runs[1];
        bool made = false;
        for (const std::wstring& found : there)
            for (const std::wstring& directory : directories)
                made = made || value == (removing ? RemovePathEntry(found, directory) : AppendPathEntry(found, directory));
        EXPECT_TRUE(made) << "not made from a value that was there: "
                          << Gbk(fs::path(value.substr(0, 300)).u8string());
        there.insert(value);
    }
    if (GetParam() > 0) EXPECT_FALSE(writer.seen_.empty()) << "no value of a run was seen";
}

INSTANTIATE_TEST_SUITE_P(Table, LoopWriterTest, testing::Values(0, 1),
                         [](const testing::TestParamInfo<DWORD>& info) {
                             return info.param == 0 ? std::string("WithoutPause") : std::string("PausingAMillisecond");
                         });

}  // namespace
