// What a copied runtime is registered as, and the write of it into the
// prefix's real registry when part of it fails.
#include "platform/errors.h"
#include "registration/runtime_keys.h"
#include "registration/runtime_registration.h"
#include "support/case_names.h"
#include "support/registry_scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace test_support;

struct VersionCase {
    std::array<unsigned, 4> fileVersion;
    const char* majorMinor;
    const char* full;
};

class PythonVersionTest : public testing::TestWithParam<VersionCase> {};

TEST_P(PythonVersionTest, ReadsTheThirdNumberAsPythonsBuildWritesIt)
{
    const VersionCase& c = GetParam();
    const PythonVersion version = PythonVersionOf(c.fileVersion);
    EXPECT_EQ(version.majorMinor, c.majorMinor);
    EXPECT_EQ(version.full, c.full);
}

INSTANTIATE_TEST_SUITE_P(Table, PythonVersionTest, testing::Values(
    VersionCase{{3, 16, 150, 1013}, "3.16", "3.16.0"},
    VersionCase{{3, 12, 10150, 1013}, "3.12", "3.12.10"},
    VersionCase{{3, 14, 101, 0}, "3.14", "3.14.0a1"},
    VersionCase{{3, 14, 114, 0}, "3.14", "3.14.0b4"},
    VersionCase{{3, 13, 122, 0}, "3.13", "3.13.0rc2"},
    VersionCase{{3, 11, 4, 0}, "3.11", ""},
    VersionCase{{3, 11, 4130, 0}, "3.11", ""},
    VersionCase{{3, 11, 4160, 0}, "3.11", ""}));

// The machine field of the PE header names the platform.
TEST(RuntimeMachineTest, KnowsThePlatformsPythonIsBuiltFor)
{
    EXPECT_EQ(RuntimeMachineOf(0x14c), RuntimeMachine::X86);
    EXPECT_EQ(RuntimeMachineOf(0x8664), RuntimeMachine::Amd64);
    EXPECT_EQ(RuntimeMachineOf(0xAA64), RuntimeMachine::Arm64);
    EXPECT_EQ(RuntimeMachineOf(0x1c4), std::nullopt);
    EXPECT_EQ(RuntimeMachineOf(0x200), std::nullopt);
}

constexpr char kTagKey[] = "SOFTWARE\\Python\\PythonCore\\9.99";

class RuntimeKeysTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearPythonRegistrations();
        for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) DeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", view);
    }
    void TearDown() override { SetUp(); }

    static RuntimeRegistration Registration()
    {
        return RegistrationOfRuntime("C:\\Py999", {"9.99", "9.99.0"}, RuntimeMachine::Amd64, false);
    }
};

// A value the registry refuses, after the keys and the other values were
// written: every key the write made is gone again, also the PythonCore and
// Python keys it had to make, and what was there before stays.
TEST_F(RuntimeKeysTest, AFailedWriteLeavesNoHalfKey)
{
    for (const bool otherRegistration : {false, true}) {
        SetUp();
        if (otherRegistration) RegisterPython(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "3.11", L"C:\\Py311\\");
        const std::vector<std::string> before = KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", KEY_WOW64_64KEY);
        RuntimeRegistration registration = Registration();
        // Longer than any value name may be (16,383 characters).
        registration.installPathValues.push_back({std::string(20000, 'x'), "refused"});

        EXPECT_THROW(WriteRuntimeRegistration(registration), platform::ERegistryException) << otherRegistration;

        EXPECT_EQ(KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", KEY_WOW64_64KEY), before) << otherRegistration;
    }
}

// Written into a key that is already there, nothing is written and the key
// stays as it was.
TEST_F(RuntimeKeysTest, AnExistingTagKeyIsNotWrittenInto)
{
    RegisterPython(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "9.99", L"C:\\Elsewhere\\");
    const std::vector<std::string> before = KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", KEY_WOW64_64KEY);

    EXPECT_THROW(WriteRuntimeRegistration(Registration()), platform::ERegistryException);

    EXPECT_EQ(KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", KEY_WOW64_64KEY), before);
}

TEST_F(RuntimeKeysTest, DeletingTakesEmptyParentsAndKeepsOthers)
{
    WriteRuntimeRegistration(Registration());
    RegisterPython(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "9.99-32", L"C:\\Py999-32\\");
    const std::vector<std::string> thirtyTwo = KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", KEY_WOW64_32KEY);
    RegisterPython(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "3.11", L"C:\\Py311\\");
    const std::vector<std::string> withOther = KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", KEY_WOW64_64KEY);

    DeleteMachineRegistration(RegistryPlace::Machine, "9.99");

    std::vector<std::string> left;
    for (const std::string& line : withOther)
        if (line.rfind(kTagKey, 0) != 0) left.push_back(line);
    EXPECT_EQ(KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", KEY_WOW64_64KEY), left);
    EXPECT_EQ(KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", KEY_WOW64_32KEY), thirtyTwo) << "the other view";

    DeleteMachineRegistration(RegistryPlace::Machine, "3.11");
    EXPECT_TRUE(KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", KEY_WOW64_64KEY).empty());
}

}  // namespace
