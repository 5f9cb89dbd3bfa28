// A DLL planted in a program's folder under the name of a system library
// that gets loaded by name while the program runs.
#include "support/child_process.h"
#include "support/registry_scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

namespace {

using test_support::ChildOptions;
using test_support::ChildRun;
using test_support::ProgramDirectory;
using test_support::RunChild;

// Wine prefers its own uxtheme wherever the file is found, so the planted
// one would never load, restricted or not, without this override. Wine's
// loader reads it from the registry (a Windows environment variable does
// not reach it), for the probe only: Wine's own programs keep theirs.
constexpr char kProbeOverrides[] = "Software\\Wine\\AppDefaults\\library_probe.exe";

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

class PlantedLibrary : public testing::Test {
protected:
    void SetUp() override
    {
        // The system uxtheme needs Wine's desktop process; started from the
        // probe it would inherit the probe's standard error and hold our
        // pipe open after the probe ends. Started from here, it is shared.
        ASSERT_NE(GetDesktopWindow(), nullptr);
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        folder_ = std::string(temp) + "pysetup-planted-" + std::to_string(GetCurrentProcessId());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        const std::string built = ProgramDirectory() + "\\planted";
        std::filesystem::copy_file(built + "\\library_probe.exe", folder_ + "\\library_probe.exe");
        std::filesystem::copy_file(built + "\\planted_library.dll", folder_ + "\\uxtheme.dll");
        test_support::WriteRaw(HKEY_CURRENT_USER, std::string(kProbeOverrides) + "\\DllOverrides", "uxtheme",
                               test_support::StringValue(L"native,builtin"));
    }
    void TearDown() override
    {
        test_support::DeleteTree(HKEY_CURRENT_USER, kProbeOverrides);
        std::filesystem::remove_all(folder_);
    }

    ChildRun Probe(const std::string& mode)
    {
        ChildOptions options;
        options.program = folder_ + "\\library_probe.exe";
        options.arguments = mode + " uxtheme.dll";
        ChildRun run = RunChild(options);
        while (!run.out.empty() && std::isspace(static_cast<unsigned char>(run.out.back()))) run.out.pop_back();
        return run;
    }

    bool PlantedWasLoaded() const { return std::filesystem::exists(folder_ + "\\uxtheme.dll.loaded"); }

    std::string folder_;
};

// Shows that the planted file would be taken: the other test means nothing
// without this one.
TEST_F(PlantedLibrary, IsLoadedFromTheProgramFolderByDefault)
{
    const ChildRun run = Probe("open");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(Lower(run.out), Lower(folder_ + "\\uxtheme.dll"));
    EXPECT_TRUE(PlantedWasLoaded());
}

TEST_F(PlantedLibrary, IsPassedOverOnceTheSearchIsRestricted)
{
    char system[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    const ChildRun run = Probe("restricted");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(Lower(run.out), Lower(std::string(system) + "\\uxtheme.dll"));
    EXPECT_FALSE(PlantedWasLoaded());
}

}  // namespace
