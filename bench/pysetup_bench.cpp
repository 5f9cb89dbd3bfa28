// Prints, as Markdown tables, what one run of pysetup.exe costs next to the
// floor of starting its batch and a program at all, and how the Path step
// and the locator grow with what the registry holds. Measures only; it
// passes or fails nothing.
#include "platform/broadcast.h"
#include "platform/environment.h"
#include "platform/folder_reading.h"
#include "platform/piped_process.h"
#include "platform/shell.h"
#include "packages/installed_packages.h"
#include "packages/package_check.h"
#include "registration/install_locator.h"
#include "registration/system_path.h"
#include "support/child_process.h"
#include "support/gbk.h"
#include "support/registry_scratch.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using namespace test_support;
namespace fs = std::filesystem;

const std::wstring kBasePath = L"%SystemRoot%\\system32;%SystemRoot%";

double NowMs()
{
    static const double ticksPerMs = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / ticksPerMs;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double TimeMs(const std::function<void()>& action)
{
    const double start = NowMs();
    action();
    return NowMs() - start;
}

void SetMachinePath(const std::wstring& text)
{
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", StringValue(text, REG_EXPAND_SZ));
}

// Starts a batch file as pysetup does, through the shell in a window of its
// own, pauses `pauseMs` as pysetup does, and waits for the batch to end.
void RunBatchThroughShell(const std::string& path, unsigned pauseMs = 0)
{
    const platform::ShellStart batch = platform::StartThroughShell(path, "");
    if (!batch.process) {
        std::fprintf(stderr, "cannot start %s\n", path.c_str());
        std::exit(2);
    }
    if (pauseMs) platform::Pause(pauseMs);
    platform::WaitForProcess(batch.process);
}

// Runs a batch file as an unattended pysetup does, through cmd without a
// window, its output into a pipe read to the end, pauses `pauseMs` beside
// it and waits for it to end.
void RunBatchWithoutWindow(const std::string& path, unsigned pauseMs)
{
    const std::string cmd = platform::SystemDirectory() + "\\cmd.exe";
    platform::TPipedProcess batch(cmd, "\"" + cmd + "\" /d /c \"\"" + path + "\"\"", "");
    if (!batch.Started()) {
        std::fprintf(stderr, "cannot start %s\n", path.c_str());
        std::exit(2);
    }
    platform::Pause(pauseMs);
    while (batch.ReadOutput()) {
    }
    platform::WaitForProcess(batch.Process());
}

struct Workspace {
    std::string work;
    std::string install;
    std::string temp;
    std::string emptyInput;
    std::string emptyBatch;
    std::string standInBatch;
};

Workspace Prepare()
{
    Workspace w;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    w.work = std::string(temp) + "pysetup-bench";
    fs::remove_all(w.work);
    w.install = w.work + "\\Python39";
    w.temp = w.work + "\\temp";
    fs::create_directories(w.temp);
    InstallStandIns(w.install);

    w.emptyInput = w.work + "\\empty-input.txt";
    std::ofstream(w.emptyInput, std::ios::binary);
    w.emptyBatch = w.work + "\\empty.cmd";
    std::ofstream(w.emptyBatch, std::ios::binary) << "@rem\r\n";
    // The same seven commands as the setup script, against the stand-ins.
    w.standInBatch = w.work + "\\standins.cmd";
    const std::string pip = w.install + "\\Scripts\\pip.exe";
    std::ofstream(w.standInBatch, std::ios::binary)
        << pip << " config set global.index-url https://example/simple/\r\n"
        << w.install << "\\python.exe -m pip install --upgrade pip\r\n"
        << pip << " install scrapy\r\n" << pip << " install cryptography==3.3.2\r\n"
        << pip << " install pyOpenSSL==20.0.1\r\n" << pip << " install twisted==21.2.0\r\n"
        << pip << " show cryptography pyOpenSSL twisted\r\n\r\n";

    ClearPythonRegistrations();
    RegisterPython(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "3.9", Wide(w.install + "\\"));
    return w;
}

void WholeRun(const Workspace& w, int runs)
{
    ChildOptions pysetup;
    pysetup.program = ProgramDirectory() + "\\pysetup.exe";
    pysetup.currentDirectory = w.work;
    pysetup.setEnv["TEMP"] = w.temp;
    pysetup.inputPath = w.emptyInput;
    ChildOptions noop;
    noop.program = ProgramDirectory() + "\\noop.exe";
    noop.inputPath = w.emptyInput;

    ChildOptions quiet = pysetup;
    quiet.arguments = "/quiet";

    const auto runPysetup = [&](const ChildOptions& options) {
        SetMachinePath(kBasePath);  // both directories are appended on every run
        return TimeMs([&] {
            if (RunChild(options).exitCode != 0)
                std::fprintf(stderr, "pysetup.exe %s failed\n", options.arguments.c_str());
        });
    };
    const auto floor = [&](const std::string& batch, unsigned pauseMs) {
        return TimeMs([&] {
            RunBatchThroughShell(batch, pauseMs);
            RunChild(noop);
        });
    };

    const auto floorWithoutWindow = [&](const std::string& batch, unsigned pauseMs) {
        return TimeMs([&] {
            RunBatchWithoutWindow(batch, pauseMs);
            RunChild(noop);
        });
    };

    // warm-up: caches, the prefix's first process starts
    runPysetup(pysetup);
    runPysetup(quiet);
    floor(w.emptyBatch, 0);
    floor(w.standInBatch, 1000);
    floorWithoutWindow(w.standInBatch, 1000);
    std::vector<double> tool, toolQuiet, empty, mustDo, mustDoQuiet;
    for (int i = 0; i < runs; ++i) {
        tool.push_back(runPysetup(pysetup));
        toolQuiet.push_back(runPysetup(quiet));
        empty.push_back(floor(w.emptyBatch, 0));
        mustDo.push_back(floor(w.standInBatch, 1000));
        mustDoQuiet.push_back(floorWithoutWindow(w.standInBatch, 1000));
    }
    const double a = Median(tool);
    const double q = Median(toolQuiet);
    const double f = Median(empty);
    const double m = Median(mustDo);
    const double mq = Median(mustDoQuiet);

    std::printf("### One whole run (median of %d, alternating)\n\n", runs);
    std::printf("| what | ms |\n|---|---:|\n");
    std::printf("| pysetup.exe, whole run (stand-in installation, stdin an empty file) | %.1f |\n", a);
    std::printf("| floor: empty batch through the shell + a program that does nothing | %.1f |\n", f);
    std::printf("| overhead = pysetup - 1000 ms pause - floor | %.1f |\n", a - 1000 - f);
    std::printf("| ratio pysetup / (floor + 1000 ms) | %.3f |\n", a / (f + 1000));
    std::printf("| what the run must do, done by this harness: the seven stand-in commands' batch "
                "through the shell, the 1000 ms pause beside it, the wait, + a program start | %.1f |\n", m);
    std::printf("| pysetup's own time beyond that = pysetup - it | %.1f |\n", a - m);
    std::printf("| pysetup.exe /quiet, whole run: the batch without a window, its lines relayed "
                "(stdin an empty file) | %.1f |\n", q);
    std::printf("| /quiet against the run above = pysetup /quiet - pysetup | %.1f |\n", q - a);
    std::printf("| what the /quiet run must do, done by this harness: the same batch through cmd without a "
                "window, its output read to the end, the 1000 ms pause beside it, the wait, + a program start "
                "| %.1f |\n", mq);
    std::printf("| pysetup /quiet's own time beyond that = pysetup /quiet - it | %.1f |\n\n", q - mq);

    // Where that time goes: starting this program (its DLLs: user32 and
    // shell32 are large under Wine) against starting one that imports only
    // kernel32, and the broadcast.
    ChildOptions untilFirstLine = pysetup;
    untilFirstLine.noStandardOutput = true;  // the run ends at its first line
    ChildOptions noopShell = noop;
    noopShell.program = ProgramDirectory() + "\\noop_shell.exe";
    std::vector<double> start, startShell, early, broadcast;
    for (int i = 0; i < runs; ++i) {
        start.push_back(TimeMs([&] { RunChild(noop); }));
        startShell.push_back(TimeMs([&] { RunChild(noopShell); }));
        early.push_back(TimeMs([&] { RunChild(untilFirstLine); }));
        broadcast.push_back(TimeMs([] { platform::AnnounceEnvironmentChange(); }));
    }
    std::printf("| where it goes | ms |\n|---|---:|\n");
    std::printf("| start and end of a program that does nothing | %.1f |\n", Median(start));
    std::printf("| the same, importing user32 and shell32 as pysetup.exe does | %.1f |\n", Median(startShell));
    std::printf("| pysetup.exe up to its first line (locating included; ends there without standard output) | %.1f |\n",
                Median(early));
    std::printf("| one WM_SETTINGCHANGE broadcast, in process (pysetup sends two) | %.2f |\n\n", Median(broadcast));

    pysetup.watchMemory = true;
    SetMachinePath(kBasePath);
    const ChildRun watched = RunChild(pysetup);
    // For scale: the stand-in pip.exe, a console program of a few lines,
    // kept alive long enough to be watched.
    ChildOptions standIn;
    standIn.program = ProgramDirectory() + "\\standin\\pip.exe";
    standIn.arguments = "show";
    standIn.setEnv["PYSETUP_STANDIN_DELAY_MS"] = "300";
    standIn.watchMemory = true;
    std::printf("Peak working set during a run: pysetup.exe %.0f KiB; for scale, the stand-in pip.exe "
                "%.0f KiB.\n\n",
                static_cast<double>(watched.peakWorkingSet) / 1024,
                static_cast<double>(RunChild(standIn).peakWorkingSet) / 1024);
}

// Median time of one call of `action`, repeated until about `budgetMs` has
// been spent (at least `minimum` times); `reset` runs untimed before each.
double PerCallMs(const std::function<void()>& reset, const std::function<void()>& action,
                 double budgetMs = 400, int minimum = 15)
{
    std::vector<double> times;
    const double start = NowMs();
    while (static_cast<int>(times.size()) < minimum || NowMs() - start < budgetMs) {
        reset();
        times.push_back(TimeMs(action));
        if (times.size() >= 2000) break;
    }
    return Median(times);
}

void PathGrowth(const Workspace& w)
{
    std::printf("### The Path step alone (read, presence test, append, write, broadcast)\n\n");
    std::printf("| machine Path | characters | entries | us per call | us per 1,000 characters |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    struct Shape {
        std::string label;
        std::wstring text;
    };
    std::vector<Shape> shapes;
    // The two entries of kBasePath, then C:\p2, C:\p3 ... each padded to
    // `width` characters; none of them is the directory being appended.
    const auto numbered = [](size_t count, size_t width) {
        std::wstring text = kBasePath;
        for (size_t i = 2; i < count; ++i) {
            std::wstring entry = L"C:\\p" + std::to_wstring(i);
            entry.resize(std::max(entry.size(), width), L'x');
            text += L";" + entry;
        }
        return text;
    };
    for (const auto& [label, size] : {std::pair<const char*, size_t>{"1 KiB", 1024},
                                      {"8 KiB", 8192},
                                      {"32 KiB less room for the directory", 32767 - 1 - w.install.size()}}) {
        std::wstring text = numbered(size / 32 + 2, 31);  // entries of 32 characters with their ";"
        text.resize(size, L'x');
        shapes.push_back({label, text});
    }
    for (size_t count : {10, 200, 2000}) shapes.push_back({std::to_string(count) + " entries", numbered(count, 0)});
    const std::string directory = w.install;
    for (const Shape& shape : shapes) {
        size_t count = 1;
        for (wchar_t c : shape.text) count += c == L';';
        const double ms = PerCallMs([&] { SetMachinePath(shape.text); }, [&] { TSystemPath(false).Add(directory); });
        std::printf("| %s | %zu | %zu | %.1f | %.2f |\n", shape.label.c_str(), shape.text.size(), count,
                    ms * 1000, ms * 1000 * 1000 / static_cast<double>(shape.text.size()));
    }
    // An entry already present, found at the end: the presence test alone.
    {
        const std::wstring text = numbered(1999, 0) + L";" + Wide(directory);
        SetMachinePath(text);
        const double present = PerCallMs([] {}, [&] { TSystemPath(false).Add(directory); });
        std::printf("| 2000 entries, directory already the last one (no write) | %zu | 2000 | %.1f | %.2f |\n\n",
                    text.size(), present * 1000, present * 1000 * 1000 / static_cast<double>(text.size()));
    }
    SetMachinePath(kBasePath);
}

void LocatorGrowth(const Workspace& w)
{
    std::printf("### FindPythonInstallPath (only the last tag in enumeration order has an InstallPath)\n\n");
    std::printf("| version tags | us per call | us per tag |\n|---:|---:|---:|\n");
    for (int tags : {1, 20, 500}) {
        ClearPythonRegistrations();
        char tag[16];
        for (int i = 1; i < tags; ++i) {
            std::snprintf(tag, sizeof tag, "3.%04d", i);
            CreateKey(HKEY_LOCAL_MACHINE, std::string(kPythonCore) + "\\" + tag, KEY_WOW64_64KEY);
        }
        std::snprintf(tag, sizeof tag, "3.%04d", tags);
        RegisterPython(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, tag, Wide(w.install + "\\"));
        if (FindPythonInstallPath() != w.install + "\\") {
            std::fprintf(stderr, "the locator did not find the last tag of %d\n", tags);
            std::exit(2);
        }
        const double ms = PerCallMs([] {}, [] { FindPythonInstallPath(); });
        std::printf("| %d | %.1f | %.2f |\n", tags, ms * 1000, ms * 1000 / tags);
    }
    std::printf("\n");
    ClearPythonRegistrations();
}

// A site-packages of `count` distributions, the four of the set among them,
// each METADATA as a wheel writes it: a header of some 40 fields, then a
// project description of 16 KiB.
void FillSitePackages(const std::string& site, int count)
{
    std::error_code ignored;
    fs::remove_all(site, ignored);
    std::string header;
    for (int i = 0; i < 30; ++i) header += "Classifier: Programming Language :: Python :: 3." + std::to_string(i) + "\n";
    // Read and judged, but for an extra nobody asks for.
    for (int i = 0; i < 10; ++i)
        header += "Requires-Dist: dependency" + std::to_string(i) + " (>=1.0) ; extra == \"all\"\n";
    const std::string description(16 * 1024, 'd');
    const char* const set[][2] = {
        {"Scrapy", "2.11.0"}, {"cryptography", "3.3.2"}, {"pyOpenSSL", "20.0.1"}, {"Twisted", "21.2.0"}};
    for (int i = 0; i < count; ++i) {
        const std::string name = i < 4 ? set[i][0] : "project" + std::to_string(i);
        const std::string version = i < 4 ? set[i][1] : "1." + std::to_string(i);
        const std::string directory = site + "\\" + name + "-" + version + ".dist-info";
        fs::create_directories(directory);
        std::ofstream(directory + "\\METADATA", std::ios::binary)
            << "Metadata-Version: 2.1\nName: " << name << "\nVersion: " << version << "\n"
            << header << "\n" << description;
        std::ofstream(directory + "\\RECORD", std::ios::binary) << name << "/__init__.py,,\n";
    }
}

// The check as a run makes it: the set looked up in the folder, then what
// the set requires; true when nothing is lacking.
bool SetReady(const std::wstring& sitePackages, const std::vector<Requirement>& set)
{
    TSitePackages installed(sitePackages);
    const std::vector<PackageVerdict> verdicts = CheckPackages(set, FindRequired(set, installed));
    MarkerEnvironment environment;
    environment.python_version = "3.11";
    environment.python_full_version = "3.11.4";
    environment.platform_machine = "AMD64";
    return AllInstalled(verdicts) && DependencyLines(verdicts, installed, environment).empty();
}

// A site-packages of `installed` distributions: the set's four, which
// require dep0, and `closure` - 4 dependencies that each require five others
// among them (some before it: cycles), every one met; the rest each require
// five others of their own, which nothing in the closure requires.
void FillClosure(const std::string& site, int closure, int installed)
{
    std::error_code ignored;
    fs::remove_all(site, ignored);
    const auto write = [&](const std::string& name, const std::string& version, const std::string& requires) {
        const std::string directory = site + "\\" + name + "-" + version + ".dist-info";
        fs::create_directories(directory);
        std::ofstream(directory + "\\METADATA", std::ios::binary)
            << "Metadata-Version: 2.1\nName: " << name << "\nVersion: " << version << "\n"
            << requires << "\n" << std::string(4096, 'd');
    };
    const char* const set[][2] = {
        {"Scrapy", "2.11.0"}, {"cryptography", "3.3.2"}, {"pyOpenSSL", "20.0.1"}, {"Twisted", "21.2.0"}};
    for (const auto& package : set) write(package[0], package[1], "Requires-Dist: dep0>=1.0\n");
    const auto group = [&](const std::string& prefix, int count) {
        for (int i = 0; i < count; ++i) {
            std::string requires;
            for (int k = 1; k <= 5; ++k)
                requires += "Requires-Dist: " + prefix + std::to_string((5 * i + k) % count) +
                            " (>=1.0,<2) ; python_version >= \"3.8\"\n";
            write(prefix + std::to_string(i), "1." + std::to_string(i % 10), requires);
        }
    };
    group("dep", closure - 4);
    group("other", installed - closure);
}

// One row a site-packages: the check of the built-in set in process
// (`calls` calls a figure) and pysetup.exe /check as a whole process, also
// against a program that does nothing. `fill` makes the site-packages of a
// row; `what` names the check when it finds the set not ready.
struct CheckRow {
    std::string label;
    int count;  // the distributions a figure per distribution divides by
    std::function<void(const std::string&)> fill;
};

void CheckTable(const Workspace& w, int runs, const std::vector<CheckRow>& rows, int calls, const char* what)
{
    const std::string site = w.install + "\\Lib\\site-packages";
    SetMachinePath(kBasePath + L";" + Wide(w.install) + L";" + Wide(w.install) + L"\\Scripts");
    ChildOptions check;
    check.program = ProgramDirectory() + "\\pysetup.exe";
    check.arguments = "/check /quiet";
    check.currentDirectory = w.work;
    check.inputPath = w.emptyInput;
    ChildOptions noop;
    noop.program = ProgramDirectory() + "\\noop.exe";
    noop.inputPath = w.emptyInput;
    for (const CheckRow& row : rows) {
        row.fill(site);
        const std::wstring sitePackages = Wide(site);
        const std::vector<Requirement> set = DefaultPackageSet();
        const auto once = [&] {
            if (!SetReady(sitePackages, set)) {
                std::fprintf(stderr, "the %s of %s found the set not ready\n", what, row.label.c_str());
                std::exit(2);
            }
        };
        once();
        const double ms = PerCallMs([] {}, once, calls, 7);
        RunChild(check);
        std::vector<double> whole, empty;
        for (int i = 0; i < runs; ++i) {
            whole.push_back(TimeMs([&] {
                if (RunChild(check).exitCode != 0) std::fprintf(stderr, "pysetup.exe /check failed\n");
            }));
            empty.push_back(TimeMs([&] { RunChild(noop); }));
        }
        std::printf("| %s | %.2f | %.1f | %.1f | %.2f |\n", row.label.c_str(), ms, ms * 1000 / row.count,
                    Median(whole), Median(whole) / Median(empty));
    }
    std::printf("\n");
    std::error_code ignored;
    fs::remove_all(site, ignored);
    SetMachinePath(kBasePath);
}

void PackageCheckGrowth(const Workspace& w, int runs)
{
    std::printf("### The package check alone (site-packages listed, the headers of the set's entries read, the set looked up)\n\n");
    std::printf("| distributions | in process, ms per check | us per distribution | pysetup.exe /check /quiet, "
                "whole process, ms | whole process / a program that does nothing |\n|---:|---:|---:|---:|---:|\n");
    std::vector<CheckRow> rows;
    for (int count : {10, 100, 1000})
        rows.push_back({std::to_string(count), count, [count](const std::string& site) { FillSitePackages(site, count); }});
    CheckTable(w, runs, rows, 400, "check");
}

void DependencyCheckGrowth(const Workspace& w, int runs)
{
    std::printf("### The dependency walk (the set and the closure of what it requires, 5 requirements each, "
                "every one read, judged and met)\n\n");
    std::printf("| distributions in the closure, among installed | in process, ms per check | us per distribution "
                "in the closure | pysetup.exe /check /quiet, whole process, ms | whole process / a program that "
                "does nothing |\n|---|---:|---:|---:|---:|\n");
    // The closure counts the set's four besides the dependencies.
    std::vector<CheckRow> rows;
    for (const auto& [closure, installed] : {std::pair<int, int>{40, 40}, {40, 1000}, {1000, 1000}})
        rows.push_back({std::to_string(closure) + " among " + std::to_string(installed), closure,
                        [closure = closure, installed = installed](const std::string& site) {
                            FillClosure(site, closure, installed);
                        }});
    CheckTable(w, runs, rows, 50, "walk");

    // The floor of the last row: what reading the closure's files costs
    // here at all, one open, one read of the first part and one close each.
    const std::string site = w.install + "\\Lib\\site-packages";
    FillClosure(site, 1000, 1000);
    std::vector<std::wstring> files;
    for (const platform::DirectoryEntry& entry : platform::ListDirectory(Wide(site)))
        files.push_back(Wide(site) + L"\\" + entry.name + L"\\METADATA");
    const double reading = PerCallMs([] {}, [&] {
        for (const std::wstring& file : files) {
            platform::TFileStart start(file);
            std::string bytes;
            start.ReadMore(bytes, 4096);
        }
    }, 50, 7);
    std::printf("Reading alone, for scale: the first 4 KiB of each of the %zu METADATA files of the last row, "
                "one open, read and close each: %.2f ms (%.1f us a file).\n\n",
                files.size(), reading, reading * 1000 / static_cast<double>(files.size()));
    std::error_code ignored;
    fs::remove_all(site, ignored);
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(7, std::atoi(argv[1])) : 9;
    // "packages" as a second argument: the package check and the walk alone.
    const bool packagesOnly = argc > 2 && std::string(argv[2]) == "packages";
    // The Path step writes its console lines; the tables own standard output.
    // The C runtime keeps the original handle for printf.
    SetStdHandle(STD_OUTPUT_HANDLE, CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, 0, nullptr));
    const SavedValue savedPath(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path");
    const Workspace w = Prepare();
    if (!packagesOnly) {
        WholeRun(w, runs);
        PathGrowth(w);
    }
    PackageCheckGrowth(w, runs);
    DependencyCheckGrowth(w, runs);
    if (!packagesOnly) LocatorGrowth(w);
    std::error_code ignored;
    fs::remove_all(w.work, ignored);
    return 0;
}
