#include "packages/installed_packages.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct HeaderCase {
    const char* text;
    bool whole;
    const char* name;
    const char* version;
    bool ended;
};

class ReadMetadataHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(ReadMetadataHeaderTest, ReadsNameAndVersionFromTheHeaderOnly)
{
    const HeaderCase& c = GetParam();
    const MetadataHeader header = ReadMetadataHeader(c.text, c.whole);
    EXPECT_EQ(header.name, c.name) << c.text;
    EXPECT_EQ(header.version, c.version) << c.text;
    EXPECT_EQ(header.ended, c.ended) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, ReadMetadataHeaderTest, testing::Values(
    HeaderCase{"Metadata-Version: 2.1\nName: Twisted\nVersion: 21.2.0\n\nbody", true, "Twisted", "21.2.0", true},
    HeaderCase{"Metadata-Version: 2.1\r\nName: Twisted\r\nVersion: 21.2.0\r\n\r\nbody", true, "Twisted", "21.2.0", true},
    // Field names letter case aside, values trimmed.
    HeaderCase{"NAME:   scrapy \t\nversion:\t2.11.0  \n", true, "scrapy", "2.11.0", true},
    HeaderCase{"Name:scrapy\nVersion:2.11.0", true, "scrapy", "2.11.0", true},
    // The first of a field counts.
    HeaderCase{"Name: a\nName: b\nVersion: 1\nVersion: 2\n", true, "a", "1", true},
    // What follows the empty line is the description, not the header.
    HeaderCase{"Name: scrapy\n\nVersion: 2.11.0\n", true, "scrapy", "", true},
    HeaderCase{"Name: scrapy\r\n\r\nVersion: 2.11.0\r\n", true, "scrapy", "", true},
    HeaderCase{"\nName: scrapy\nVersion: 2.11.0\n", true, "", "", true},
    // A continuation line belongs to the field before it.
    HeaderCase{"Summary: a\n Version: 9\nName: x\nVersion: 1\n", true, "x", "1", true},
    // A line that is no field ends the header, as the email parser takes it.
    HeaderCase{"Name: x\nnot a field\nVersion: 1\n", true, "x", "", true},
    HeaderCase{"\xEF\xBB\xBFName: x\nVersion: 1\n", true, "", "", true},
    HeaderCase{"Name: x\nVer sion: 2\nVersion: 1\n", true, "x", "", true},
    HeaderCase{"", true, "", "", true},
    HeaderCase{"Name: x\nVersion:\n", true, "x", "", true},
    // Not the whole file: an unended last line may go on.
    HeaderCase{"Name: x\nVersion: 3.3", false, "x", "", false},
    HeaderCase{"Name: x\nVersion: 3.3.2\n", false, "x", "3.3.2", false},
    HeaderCase{"Name: x\n\nVer", false, "x", "", true}),
    test_support::CaseNumber());

struct EntryCase {
    const wchar_t* name;
    bool directory;
    const wchar_t* file;  // nullptr: no metadata
};

class MetadataFileOfTest : public testing::TestWithParam<EntryCase> {};

TEST_P(MetadataFileOfTest, FindsTheMetadataAsImportlibDoes)
{
    const EntryCase& c = GetParam();
    EXPECT_EQ(MetadataFileOf(c.name, c.directory), c.file ? c.file : L"");
}

INSTANTIATE_TEST_SUITE_P(Table, MetadataFileOfTest, testing::Values(
    EntryCase{L"scrapy-2.11.0.dist-info", true, L"scrapy-2.11.0.dist-info\\METADATA"},
    EntryCase{L"Scrapy-2.11.0.DIST-INFO", true, L"Scrapy-2.11.0.DIST-INFO\\METADATA"},
    EntryCase{L"scrapy-2.11.0.dist-info", false, nullptr},
    EntryCase{L"twisted-21.2.0-py3.9.egg-info", true, L"twisted-21.2.0-py3.9.egg-info\\PKG-INFO"},
    EntryCase{L"twisted-21.2.0-py3.9.egg-info", false, L"twisted-21.2.0-py3.9.egg-info"},
    EntryCase{L"Twisted.EGG-INFO", false, L"Twisted.EGG-INFO"},
    EntryCase{L"~wisted-21.2.0.dist-info", true, nullptr},
    EntryCase{L"~crapy-2.11.0.egg-info", false, nullptr},
    EntryCase{L"scrapy", true, nullptr},
    EntryCase{L"scrapy-2.11.0.dist-info.bak", true, nullptr},
    EntryCase{L"scrapy.pth", false, nullptr},
    EntryCase{L"__pycache__", true, nullptr},
    EntryCase{L".dist-info", true, nullptr},
    EntryCase{L"\u0E01-1.0.dist-info", true, L"\u0E01-1.0.dist-info\\METADATA"}),
    test_support::CaseNumber());

struct ProjectCase {
    const wchar_t* name;
    const char* project;
};

class EntryProjectTest : public testing::TestWithParam<ProjectCase> {};

TEST_P(EntryProjectTest, IsTheNameUpToTheFirstDashAsPipComparesIt)
{
    EXPECT_EQ(EntryProject(GetParam().name), GetParam().project);
}

INSTANTIATE_TEST_SUITE_P(Table, EntryProjectTest, testing::Values(
    ProjectCase{L"scrapy-2.11.0.dist-info", "scrapy"},
    ProjectCase{L"Twisted-21.2.0-py3.9.egg-info", "twisted"},
    ProjectCase{L"pyOpenSSL-20.0.1.DIST-INFO", "pyopenssl"},
    ProjectCase{L"zope_interface-6.1.dist-info", "zope-interface"},
    ProjectCase{L"zope.interface-5.4.0-py3.9.egg-info", "zope-interface"},
    ProjectCase{L"Twisted.egg-info", "twisted"},
    ProjectCase{L"foo.bar.egg-info", "foo-bar"},
    ProjectCase{L"a.dist-info", "a"},
    ProjectCase{L"\u0E01-1.0.dist-info", "?"}),
    test_support::CaseNumber());

}  // namespace
