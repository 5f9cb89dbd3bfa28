#include "registration/path_entries.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

namespace {

struct PresenceCase {
    const wchar_t* path;
    const wchar_t* directory;
    bool present;
};

class PathHasEntryTest : public testing::TestWithParam<PresenceCase> {};

TEST_P(PathHasEntryTest, ComparesWholeEntries)
{
    const PresenceCase& c = GetParam();
    EXPECT_EQ(PathHasEntry(c.path, c.directory), c.present) << "Path: " << c.path;
}

INSTANTIATE_TEST_SUITE_P(Table, PathHasEntryTest, testing::Values(
    PresenceCase{L"", L"C:\\Python39", false},
    PresenceCase{L"C:\\Python39", L"C:\\Python39", true},
    PresenceCase{L"C:\\Windows;C:\\Python39", L"C:\\Python39", true},
    PresenceCase{L"C:\\Python39;C:\\Windows", L"C:\\Python39", true},
    // A longer entry that merely starts with the directory is another one.
    PresenceCase{L"C:\\Windows;C:\\Python39\\Scripts", L"C:\\Python39", false},
    PresenceCase{L"C:\\Python39\\Scripts", L"C:\\Python39\\Script", false},
    PresenceCase{L"C:\\Python3", L"C:\\Python39", false},
    PresenceCase{L"C:\\Python39;", L"C:\\Python39", true},
    PresenceCase{L";;C:\\Python39;;", L"C:\\Python39", true},
    PresenceCase{L"C:\\Python39\\", L"C:\\Python39", true},
    PresenceCase{L"C:\\Python39", L"C:\\Python39\\", true},
    PresenceCase{L"C:\\Python39\\\\", L"C:\\Python39", false},
    PresenceCase{L"c:\\python39", L"C:\\PYTHON39", true},
    PresenceCase{L"C:\\ÄPFEL", L"C:\\äpfel", true},
    PresenceCase{L"%SystemRoot%\\system32", L"C:\\windows\\system32", false},
    PresenceCase{L"C:\\ก\\Python", L"C:\\ก\\Python", true},
    PresenceCase{L"C:\\ก\\Python", L"C:\\ข\\Python", false}),
    test_support::CaseNumber());

struct AppendCase {
    const wchar_t* path;
    const wchar_t* expected;
};

class AppendPathEntryTest : public testing::TestWithParam<AppendCase> {};

TEST_P(AppendPathEntryTest, PutsOneSeparatorOnlyWhereNeeded)
{
    EXPECT_EQ(AppendPathEntry(GetParam().path, L"C:\\Python39"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, AppendPathEntryTest, testing::Values(
    AppendCase{L"", L"C:\\Python39"},
    AppendCase{L"C:\\Windows", L"C:\\Windows;C:\\Python39"},
    AppendCase{L"C:\\Windows;", L"C:\\Windows;C:\\Python39"},
    AppendCase{L"C:\\Windows;;", L"C:\\Windows;;C:\\Python39"},
    AppendCase{L"%SystemRoot%\\system32", L"%SystemRoot%\\system32;C:\\Python39"}),
    test_support::CaseNumber());

struct RemoveCase {
    const wchar_t* path;
    const wchar_t* expected;
};

class RemovePathEntryTest : public testing::TestWithParam<RemoveCase> {};

TEST_P(RemovePathEntryTest, TakesOutEachMatchingEntryWithOneSeparator)
{
    EXPECT_EQ(RemovePathEntry(GetParam().path, L"C:\\Python39"), GetParam().expected) << "Path: " << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Table, RemovePathEntryTest, testing::Values(
    RemoveCase{L"C:\\Python39", L""},
    RemoveCase{L"C:\\Python39;C:\\Windows", L"C:\\Windows"},
    RemoveCase{L"C:\\Windows;C:\\Python39;%SystemRoot%", L"C:\\Windows;%SystemRoot%"},
    RemoveCase{L"C:\\Windows;C:\\Python39", L"C:\\Windows"},
    RemoveCase{L"C:\\Windows;C:\\Python39;", L"C:\\Windows;"},
    RemoveCase{L"C:\\Python39;C:\\Windows;c:\\PYTHON39\\", L"C:\\Windows"},
    RemoveCase{L"C:\\Windows;;C:\\Python39", L"C:\\Windows;"},
    RemoveCase{L"C:\\Python39\\Scripts;C:\\Python3", L"C:\\Python39\\Scripts;C:\\Python3"},
    RemoveCase{L"", L""}),
    test_support::CaseNumber());

struct BeforeCase {
    const wchar_t* path;
    std::vector<std::wstring> before;
};

class EntriesBeforeTest : public testing::TestWithParam<BeforeCase> {};

TEST_P(EntriesBeforeTest, ListsTheEntriesInFront)
{
    EXPECT_EQ(EntriesBefore(GetParam().path, L"C:\\Python39"), GetParam().before) << "Path: " << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Table, EntriesBeforeTest, testing::Values(
    BeforeCase{L"%SystemRoot%;;C:\\Old;c:\\python39\\;C:\\After", {L"%SystemRoot%", L"C:\\Old"}},
    BeforeCase{L"C:\\Python39;C:\\Old", {}},
    BeforeCase{L"C:\\Old;C:\\Python39\\Scripts", {}}),
    test_support::CaseNumber());

}  // namespace
