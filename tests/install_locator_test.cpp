#include "platform/errors.h"
#include "registration/install_locator.h"
#include "support/registry_scratch.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace test_support;

// Where a registration is made: the machine-wide 64-bit view (where the
// locator looks), the machine-wide 32-bit view (Wow6432Node), or per user.
enum class Place { Machine64, Machine32, User };

struct Registration {
    Place place;
    const char* tag;
    const wchar_t* installPath;  // nullptr: InstallPath key without a default value;
                                 // L"-": no InstallPath key at all
};

struct LocatorCase {
    const char* label;
    std::vector<Registration> registrations;
    const char* expected;
};

void Make(const Registration& r)
{
    const HKEY root = r.place == Place::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const REGSAM view = r.place == Place::Machine64 ? KEY_WOW64_64KEY
                        : r.place == Place::Machine32 ? KEY_WOW64_32KEY
                                                      : 0;
    const std::string version = std::string(kPythonCore) + "\\" + r.tag;
    if (r.installPath == nullptr)
        CreateKey(root, version + "\\InstallPath", view);
    else if (std::wstring(r.installPath) == L"-")
        CreateKey(root, version, view);
    else
        RegisterPython(root, view, r.tag, r.installPath);
}

class FindPythonInstallPathTest : public testing::TestWithParam<LocatorCase> {
protected:
    void SetUp() override { ClearPythonRegistrations(); }
    void TearDown() override { ClearPythonRegistrations(); }
};

TEST_P(FindPythonInstallPathTest, FindsTheFirstUsableRegistration)
{
    for (const Registration& r : GetParam().registrations) Make(r);
    EXPECT_EQ(FindPythonInstallPath(), GetParam().expected) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(Table, FindPythonInstallPathTest, testing::Values(
    LocatorCase{"machine-wide, returned unchanged with its backslash",
                {{Place::Machine64, "3.9", L"C:\\Python39\\"}}, "C:\\Python39\\"},
    LocatorCase{"the first in enumeration order wins over a newer one",
                {{Place::Machine64, "3.9", L"C:\\Python39\\"}, {Place::Machine64, "2.7", L"C:\\Python27\\"}},
                "C:\\Python27\\"},
    LocatorCase{"a version without InstallPath is passed over",
                {{Place::Machine64, "2.7", L"-"}, {Place::Machine64, "3.9", L"C:\\Python39\\"}},
                "C:\\Python39\\"},
    LocatorCase{"an InstallPath without value ends the machine search; the user's is taken",
                {{Place::Machine64, "2.7", nullptr}, {Place::Machine64, "3.9", L"C:\\Python39\\"},
                 {Place::User, "3.8", L"C:\\Users\\me\\Python38\\"}},
                "C:\\Users\\me\\Python38\\"},
    LocatorCase{"an InstallPath without value, and no user registration",
                {{Place::Machine64, "2.7", nullptr}, {Place::Machine64, "3.9", L"C:\\Python39\\"}}, ""},
    LocatorCase{"machine-wide anaconda is discarded for the user's",
                {{Place::Machine64, "3.9", L"C:\\ProgramData\\anaconda3\\"},
                 {Place::User, "3.8", L"C:\\Users\\me\\Python38\\"}},
                "C:\\Users\\me\\Python38\\"},
    LocatorCase{"machine-wide anaconda and nothing per user",
                {{Place::Machine64, "3.9", L"C:\\ProgramData\\anaconda3\\"}}, ""},
    LocatorCase{"the marker is case-sensitive",
                {{Place::Machine64, "3.9", L"C:\\ProgramData\\Anaconda3\\"}}, "C:\\ProgramData\\Anaconda3\\"},
    LocatorCase{"per-user anaconda is kept",
                {{Place::User, "3.9", L"C:\\Users\\me\\anaconda3\\"}}, "C:\\Users\\me\\anaconda3\\"},
    LocatorCase{"machine-wide wins over per user",
                {{Place::Machine64, "3.9", L"C:\\Python39\\"}, {Place::User, "3.8", L"C:\\Users\\me\\Python38\\"}},
                "C:\\Python39\\"},
    LocatorCase{"nothing registered anywhere", {}, ""},
    LocatorCase{"only in the 32-bit view: not found",
                {{Place::Machine32, "3.9-32", L"C:\\Python39-32\\"}}, ""},
    LocatorCase{"only in the 32-bit view: the user's is taken",
                {{Place::Machine32, "3.9-32", L"C:\\Python39-32\\"},
                 {Place::User, "3.8", L"C:\\Users\\me\\Python38\\"}},
                "C:\\Users\\me\\Python38\\"}),
    test_support::CaseNumber());

TEST(FindPythonInstallPathFailureTest, InstallPathOfAnotherTypeFails)
{
    ClearPythonRegistrations();
    WriteRaw(HKEY_LOCAL_MACHINE, std::string(kPythonCore) + "\\3.9\\InstallPath", "", DwordValue(1),
             KEY_WOW64_64KEY);
    try {
        FindPythonInstallPath();
        ADD_FAILURE() << "a DWORD InstallPath must fail";
    } catch (const platform::ERegistryException& failure) {
        EXPECT_EQ(failure.Message(), "Invalid data type for ''");
    }
    ClearPythonRegistrations();
}

}  // namespace
