// What an administrator copies to a machine: pysetup.exe as a file.
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using test_support::ProgramDirectory;

std::string ProgramPath()
{
    return ProgramDirectory() + "\\pysetup.exe";
}

class ImageTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::ifstream in(ProgramPath(), std::ios::binary);
        image_.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_GT(image_.size(), sizeof(IMAGE_DOS_HEADER));
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image_.data());
        ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
        nt_ = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image_.data() + dos->e_lfanew);
        ASSERT_EQ(nt_->Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
    }

    // File offset of a relative virtual address, through the section table.
    size_t Offset(DWORD rva) const
    {
        const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt_);
        for (WORD i = 0; i < nt_->FileHeader.NumberOfSections; ++i, ++section) {
            if (rva >= section->VirtualAddress && rva < section->VirtualAddress + section->Misc.VirtualSize)
                return rva - section->VirtualAddress + section->PointerToRawData;
        }
        ADD_FAILURE() << "RVA " << rva << " lies in no section";
        return 0;
    }

    std::vector<char> image_;
    const IMAGE_NT_HEADERS32* nt_ = nullptr;
};

TEST_F(ImageTest, IsA32BitConsoleProgram)
{
    EXPECT_EQ(nt_->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_EQ(nt_->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    EXPECT_EQ(nt_->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);
}

TEST_F(ImageTest, ImportsOnlyWindowsSystemLibraries)
{
    const std::set<std::string> system = {"advapi32.dll", "kernel32.dll", "msvcrt.dll", "shell32.dll",
                                          "user32.dll"};
    const IMAGE_DATA_DIRECTORY& directory = nt_->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(directory.VirtualAddress, 0u);
    std::vector<std::string> imported;
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image_.data() +
                                                                       Offset(directory.VirtualAddress));
         entry->Name != 0; ++entry) {
        std::string name = image_.data() + Offset(entry->Name);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        imported.push_back(name);
    }
    EXPECT_FALSE(imported.empty());
    for (const std::string& name : imported) EXPECT_EQ(system.count(name), 1u) << "imports " << name;
}

// Windows 7 without KB2533623 has no SetDefaultDllDirectories: imported, it
// would keep the program from starting there at all.
TEST_F(ImageTest, ImportsNoLibrarySearchFunctionsWindows7MayLack)
{
    const IMAGE_DATA_DIRECTORY& directory = nt_->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(directory.VirtualAddress, 0u);
    std::set<std::string> functions;
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image_.data() +
                                                                       Offset(directory.VirtualAddress));
         entry->Name != 0; ++entry) {
        const DWORD names = entry->OriginalFirstThunk ? entry->OriginalFirstThunk : entry->FirstThunk;
        for (auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA32*>(image_.data() + Offset(names));
             thunk->u1.AddressOfData != 0; ++thunk) {
            if (IMAGE_SNAP_BY_ORDINAL32(thunk->u1.Ordinal)) continue;
            functions.insert(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
                                 image_.data() + Offset(thunk->u1.AddressOfData))->Name);
        }
    }
    EXPECT_EQ(functions.count("GetProcAddress"), 1u);
    for (const char* name : {"SetDefaultDllDirectories", "AddDllDirectory", "RemoveDllDirectory"})
        EXPECT_EQ(functions.count(name), 0u) << name;
}

class ResourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << GetLastError();
    }
    void TearDown() override { FreeLibrary(module_); }

    static BOOL CALLBACK Count(HMODULE, LPCSTR, LPSTR, LONG_PTR count)
    {
        ++*reinterpret_cast<int*>(count);
        return TRUE;
    }

    HMODULE module_ = nullptr;
};

TEST_F(ResourceTest, ManifestAsksForAdministratorRightsAndNothingElse)
{
    int manifests = 0;
    EnumResourceNamesA(module_, RT_MANIFEST, &ResourceTest::Count, reinterpret_cast<LONG_PTR>(&manifests));
    EXPECT_EQ(manifests, 1);

    HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    const char* data = static_cast<const char*>(LockResource(LoadResource(module_, found)));
    const std::string manifest(data, SizeofResource(module_, found));

    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"),
              std::string::npos)
        << manifest;
    std::set<std::string> elements;
    const std::regex element("<([A-Za-z][A-Za-z0-9:]*)");
    for (auto it = std::sregex_iterator(manifest.begin(), manifest.end(), element); it != std::sregex_iterator(); ++it)
        elements.insert((*it)[1].str());
    EXPECT_EQ(elements, (std::set<std::string>{"assembly", "trustInfo", "security", "requestedPrivileges",
                                               "requestedExecutionLevel"}));
}

TEST_F(ResourceTest, VersionResourceNamesTheTool)
{
    const std::string path = ProgramPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
    const auto text = [&](const char* name) {
        char* value = nullptr;
        UINT length = 0;
        const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) return std::string();
        return std::string(value);
    };
    EXPECT_EQ(text("ProductName"), "pysetup");
    EXPECT_EQ(text("OriginalFilename"), "pysetup.exe");
    EXPECT_FALSE(text("FileVersion").empty());
    EXPECT_FALSE(text("FileDescription").empty());
}

}  // namespace
