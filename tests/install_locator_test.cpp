#include "platform/errors.h"
#include "registration/install_locator.h"
#include "support/registry_scratch.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace test_support;

using Place = PythonPlace;

struct Registration {
    Place place;
    const char* tag;
    const wchar_t* installPath;  // nullptr: InstallPath key without a default value;
                                 // L"-": no InstallPath key at all; L"#": a REG_DWORD default value
};

struct LocatorCase {
    const char* label;
    std::vector<Registration> registrations;
    const char* expected;
};

void Make(const Registration& r)
{
    RegisterPythonIn(r.place, r.tag, r.installPath);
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

// The list marks the registration a run takes by the rule over what it
// read; on every row it must be the one the locator returns.
TEST_P(FindPythonInstallPathTest, TheListedOneIsTheOneFound)
{
    for (const Registration& r : GetParam().registrations) Make(r);
    const std::vector<PythonRegistration> registrations = ListPythonRegistrations();
    const PythonRegistration* located = LocatedRegistration(registrations);
    EXPECT_EQ(located ? located->installPath.value_or("(none)") : "", GetParam().expected) << GetParam().label;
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
    LocatorCase{"machine-wide anaconda ends the machine search; a later machine-wide one is not taken",
                {{Place::Machine64, "3.8", L"C:\\ProgramData\\anaconda3\\"},
                 {Place::Machine64, "3.9", L"C:\\Python39\\"}},
                ""},
    LocatorCase{"the marker is case-sensitive",
                {{Place::Machine64, "3.9", L"C:\\ProgramData\\Anaconda3\\"}}, "C:\\ProgramData\\Anaconda3\\"},
    LocatorCase{"per user, an InstallPath without value: nothing",
                {{Place::User, "3.8", nullptr}, {Place::User, "3.9", L"C:\\Users\\me\\Python39\\"}}, ""},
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
                "C:\\Users\\me\\Python38\\"},
    LocatorCase{"values of another type after the one found, and in the 32-bit view, are never read",
                {{Place::Machine64, "3.9", L"C:\\Python39\\"}, {Place::Machine64, "3.99", L"#"},
                 {Place::User, "3.8", L"#"}, {Place::Machine32, "3.7-32", L"#"}},
                "C:\\Python39\\"}),
    test_support::CaseNumber());

class ListPythonRegistrationsTest : public testing::Test {
protected:
    void SetUp() override { ClearPythonRegistrations(); }
    void TearDown() override { ClearPythonRegistrations(); }
};

TEST_F(ListPythonRegistrationsTest, ListsEveryPlaceInTheLocatorsOrderThenThe32BitView)
{
    for (const Registration& r : std::vector<Registration>{
             {Place::Machine32, "3.9-32", L"C:\\Python39-32\\"},
             {Place::User, "3.8", L"-"},
             {Place::Machine64, "3.9", L"C:\\Python39\\"},
             {Place::User, "3.12", L"C:\\Users\\me\\Python312"},
             {Place::Machine64, "2.7", nullptr},
             {Place::Machine32, "3.7-32", L"relative\\Py"}})
        Make(r);

    const std::vector<PythonRegistration> registrations = ListPythonRegistrations();

    const auto shown = [](const PythonRegistration& r) {
        const char* places[] = {"HKLM", "HKCU", "HKLM32"};
        return std::string(places[static_cast<int>(r.place)]) + " " + r.tag + " " +
               (r.installPath ? "[" + *r.installPath + "]" : "none");
    };
    std::vector<std::string> listed;
    for (const PythonRegistration& r : registrations) listed.push_back(shown(r));
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "HKLM 2.7 []", "HKLM 3.9 [C:\\Python39\\]", "HKCU 3.12 [C:\\Users\\me\\Python312]",
                          "HKCU 3.8 none", "HKLM32 3.7-32 [relative\\Py]", "HKLM32 3.9-32 [C:\\Python39-32\\]"}));
}

// A tag named on the command line, looked up in a list as the registry
// gives it.
struct TagCase {
    const char* label;
    const char* tag;
    int expected;  // index into kTagList; -1: none
};

const std::vector<PythonRegistration> kTagList = {
    {"3.12", RegistryPlace::Machine, std::string("C:\\Python312")},
    {"3.13t", RegistryPlace::Machine, std::nullopt},
    {"3.12", RegistryPlace::User, std::string("C:\\Users\\me\\Python312")},
    {"3.11", RegistryPlace::User, std::string("C:\\Users\\me\\Python311")},
    {"3.11-32", RegistryPlace::Machine32Bit, std::string("C:\\Python311-32")},
    {"3.11", RegistryPlace::Machine32Bit, std::string("C:\\Python311-32b")},
};

class RegistrationOfTagTest : public testing::TestWithParam<TagCase> {};

TEST_P(RegistrationOfTagTest, IsTheFirstWithThatTagLetterCaseAside)
{
    const PythonRegistration* found = RegistrationOfTag(kTagList, GetParam().tag);
    EXPECT_EQ(found, GetParam().expected < 0 ? nullptr : &kTagList[GetParam().expected]) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(Table, RegistrationOfTagTest, testing::Values(
    TagCase{"registered twice: the machine-wide one", "3.12", 0},
    TagCase{"per user, before the 32-bit view", "3.11", 3},
    TagCase{"only in the 32-bit view", "3.11-32", 4},
    TagCase{"letter case aside, even without InstallPath", "3.13T", 1},
    TagCase{"a prefix of a tag is no match", "3.1", -1},
    TagCase{"a tag with more is no match", "3.12-32", -1},
    TagCase{"empty", "", -1}),
    test_support::CaseNumber());

// The locator fails on the first InstallPath it opens when its value is of
// another type, and does not go on to the user's; the list keeps that one
// with the failure and marks none.
TEST(FindPythonInstallPathFailureTest, InstallPathOfAnotherTypeFails)
{
    ClearPythonRegistrations();
    for (const Registration& r : std::vector<Registration>{{Place::Machine64, "3.9", L"#"},
                                                           {Place::Machine64, "3.99", L"C:\\Python399\\"},
                                                           {Place::User, "3.8", L"C:\\Users\\me\\Python38\\"}})
        Make(r);
    try {
        FindPythonInstallPath();
        ADD_FAILURE() << "a DWORD InstallPath must fail";
    } catch (const platform::ERegistryException& failure) {
        EXPECT_EQ(failure.Message(), "Invalid data type for ''");
    }
    const std::vector<PythonRegistration> registrations = ListPythonRegistrations();
    ASSERT_EQ(registrations.size(), 3u);
    EXPECT_EQ(registrations[0].tag, "3.9");
    EXPECT_FALSE(registrations[0].installPath);
    ASSERT_TRUE(registrations[0].unreadable);
    EXPECT_EQ(registrations[0].unreadable->Message(), "Invalid data type for ''");
    EXPECT_EQ(WhyPassedOver(registrations[0]), PassedOver::UnreadableInstallPath);
    EXPECT_EQ(registrations[1].installPath, "C:\\Python399\\");
    EXPECT_FALSE(registrations[1].unreadable);
    EXPECT_EQ(registrations[2].installPath, "C:\\Users\\me\\Python38\\");
    EXPECT_EQ(LocatedRegistration(registrations), nullptr);
    ClearPythonRegistrations();
}

}  // namespace
