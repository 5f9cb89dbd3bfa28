#include "packages/package_check.h"
#include "support/case_names.h"
#include "support/gbk.h"
#include "support/work_directory.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct CheckCase {
    const char* label;
    std::vector<Distribution> installed;
    std::vector<std::string> lines;  // UTF-8
    bool allInstalled;
};

class CheckPackagesTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckPackagesTest, GivesOneLineForEachPackageOfTheSetInItsOrder)
{
    const CheckCase& c = GetParam();
    const std::vector<PackageVerdict> verdicts = CheckPackages(DefaultPackageSet(), c.installed);
    std::vector<std::string> lines;
    for (const PackageVerdict& verdict : verdicts) lines.push_back(PackageLine(verdict));
    EXPECT_EQ(lines, c.lines) << c.label;
    EXPECT_EQ(AllInstalled(verdicts), c.allInstalled) << c.label;
}

const std::vector<Distribution> kWholeSet = {
    {"Twisted", "21.2.0"}, {"pyOpenSSL", "20.0.1"}, {"cryptography", "3.3.2"}, {"Scrapy", "2.11.0"}};

INSTANTIATE_TEST_SUITE_P(Table, CheckPackagesTest, testing::Values(
    CheckCase{"everything, names and versions as the metadata writes them", kWholeSet,
              {u8"已安装: Scrapy 2.11.0", u8"已安装: cryptography 3.3.2", u8"已安装: pyOpenSSL 20.0.1",
               u8"已安装: Twisted 21.2.0"},
              true},
    CheckCase{"nothing", {},
              {u8"未安装: scrapy", u8"未安装: cryptography", u8"未安装: pyOpenSSL", u8"未安装: twisted"}, false},
    CheckCase{"names compared as pip compares them, versions as PEP 440 does",
              {{"SCRAPY", "0.1"}, {"Cryptography", "3.3.2.0"}, {"PYOPENSSL", "v20.0.1+local"},
               {"twisted", "0!21.2"}, {"py-open-ssl", "1.0"}, {"scrapy_extra", "1.0"}},
              {u8"已安装: SCRAPY 0.1", u8"已安装: Cryptography 3.3.2.0", u8"已安装: PYOPENSSL v20.0.1+local",
               u8"已安装: twisted 0!21.2"},
              true},
    CheckCase{"another version, and one that is no version",
              {{"Scrapy", "2.11.0"}, {"cryptography", "41.0.7"}, {"pyOpenSSL", "20.0.1rc1"},
               {"Twisted", "not a version"}},
              {u8"已安装: Scrapy 2.11.0", u8"版本不符: cryptography 41.0.7（要求 3.3.2）",
               u8"版本不符: pyOpenSSL 20.0.1rc1（要求 20.0.1）",
               u8"版本不符: Twisted not a version（要求 21.2.0）"},
              false},
    CheckCase{"two entries of a project, also of the version asked for",
              {{"Twisted", "22.10.0"}, {"pyOpenSSL", "20.0.1"}, {"cryptography", "3.3.2"}, {"twisted", "21.2.0"},
               {"Scrapy", "2.11.0"}, {"scrapy", "2.11.0"}},
              {u8"重复安装: Scrapy 2.11.0, 2.11.0", u8"已安装: cryptography 3.3.2", u8"已安装: pyOpenSSL 20.0.1",
               u8"重复安装: twisted 21.2.0, 22.10.0"},
              false},
    CheckCase{"three entries, versions sorted as text",
              {{"cryptography", "3.3.2"}, {"cryptography", "41.0.7"}, {"cryptography", "10.0"}},
              {u8"未安装: scrapy", u8"重复安装: cryptography 10.0, 3.3.2, 41.0.7", u8"未安装: pyOpenSSL",
               u8"未安装: twisted"},
              false}),
    test_support::CaseNumber());

TEST(PackageCheckTest, TakesTheRequirementsItIsGivenWithWildcardsAndAnyVersion)
{
    const std::vector<PackageVerdict> verdicts =
        CheckPackages({{"zope.interface", {}, {}}, {"Django", {}, {{"==", "4.2.*"}}}, {"numpy", {}, {{"==", "1.26.*"}}}},
                      {{"zope_interface", "6.1"}, {"django", "4.2.7"}, {"numpy", "1.3"}});
    ASSERT_EQ(verdicts.size(), 3u);
    EXPECT_EQ(PackageLine(verdicts[0]), u8"已安装: zope_interface 6.1");
    EXPECT_EQ(PackageLine(verdicts[1]), u8"已安装: django 4.2.7");
    EXPECT_EQ(PackageLine(verdicts[2]), u8"版本不符: numpy 1.3（要求 1.26.*）");
}

// More than a lone pin: every clause, in the order written, without blanks.
TEST(PackageCheckTest, ShowsTheClausesOfAVersionNotMet)
{
    const std::vector<PackageVerdict> verdicts =
        CheckPackages({{"matplotlib", {}, {{"~=", "3.8"}}}, {"requests", {}, {{">=", "2.31"}, {"<", "3"}}},
                       {"numpy", {}, {{"==", "1.26.4"}, {"!=", "1.26.3"}}}},
                      {{"matplotlib", "2.11.0"}, {"requests", "2.11.0"}, {"numpy", "1.26.3"}});
    ASSERT_EQ(verdicts.size(), 3u);
    EXPECT_EQ(PackageLine(verdicts[0]), u8"版本不符: matplotlib 2.11.0（要求 ~=3.8）");
    EXPECT_EQ(PackageLine(verdicts[1]), u8"版本不符: requests 2.11.0（要求 >=2.31,<3）");
    EXPECT_EQ(PackageLine(verdicts[2]), u8"版本不符: numpy 1.26.3（要求 ==1.26.4,!=1.26.3）");
}

// The real folder reader, with a count of what it was asked for.
class CountingReader : public platform::FolderReader {
public:
    std::map<std::wstring, int> listed;
    std::map<std::wstring, int> opened;

    std::vector<platform::DirectoryEntry> List(const std::wstring& directory) override
    {
        ++listed[directory];
        return FolderReader::List(directory);
    }

    platform::TFileStart Open(const std::wstring& path) override
    {
        ++opened[path];
        return FolderReader::Open(path);
    }
};

// A closure of 60 distributions that each require five others of it (with
// cycles, and one asked for again with an extra), among 40 that nothing
// requires: the folder is listed once and each metadata file in the closure
// opened once, nothing outside it; an egg-info folder's requires.txt only
// where its PKG-INFO names nothing.
TEST(DependencyWalkTest, ListsTheFolderOnceAndReadsEachDistributionOnce)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string site = test_support::CreateNewDirectory(temp, "walk");
    const auto write = [&](const std::string& relative, const std::string& bytes) {
        const std::filesystem::path path = std::filesystem::path(site) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    };
    const auto requiring = [](const std::string& prefix, int i, int count) {
        std::string fields;
        for (int k = 1; k <= 5; ++k)
            fields += "Requires-Dist: " + prefix + std::to_string((5 * i + k) % count) + " (>=1.0) ; python_version >= \"3.8\"\n";
        return fields;
    };
    std::vector<std::wstring> closure;
    for (int i = 0; i < 60; ++i) {
        const std::string name = "dep" + std::to_string(i);
        std::string fields = requiring("dep", i, 60);
        if (i == 0) fields += "Requires-Dist: dep1[more]\nRequires-Dist: egg-with ; extra == 'never'\n"
                             "Requires-Dist: egg-fields\nRequires-Dist: egg-file\n";
        if (i == 1) fields += "Requires-Dist: dep2[more] ; extra == \"more\"\n";
        write(name + "-1.0.dist-info\\METADATA", "Name: " + name + "\nVersion: 1.0\n" + fields + "\n");
        write(name + "-1.0.dist-info\\RECORD", "");
        closure.push_back(test_support::Wide(site + "\\" + name + "-1.0.dist-info\\METADATA"));
    }
    for (int i = 0; i < 40; ++i)
        write("other" + std::to_string(i) + "-1.0.dist-info\\METADATA",
              "Name: other" + std::to_string(i) + "\nVersion: 1.0\n" + requiring("other", i, 40) + "\n");
    write("egg_fields-1.0.egg-info\\PKG-INFO", "Name: egg-fields\nVersion: 1.0\nRequires-Dist: dep3\n\n");
    write("egg_fields-1.0.egg-info\\requires.txt", "missing-one\n");
    write("egg_file-1.0.egg-info\\PKG-INFO", "Name: egg-file\nVersion: 1.0\n\n");
    write("egg_file-1.0.egg-info\\requires.txt", "dep4\n");
    closure.push_back(test_support::Wide(site + "\\egg_fields-1.0.egg-info\\PKG-INFO"));
    closure.push_back(test_support::Wide(site + "\\egg_file-1.0.egg-info\\PKG-INFO"));
    closure.push_back(test_support::Wide(site + "\\egg_file-1.0.egg-info\\requires.txt"));

    CountingReader reader;
    std::vector<std::string> lines;
    bool installed = false;
    {
        TSitePackages site_packages(test_support::Wide(site), reader);
        const std::vector<Requirement> wanted = {{"dep0", {}, {}}, {"DEP1", {"more"}, {}}, {"absent", {}, {}}};
        const std::vector<PackageVerdict> verdicts = CheckPackages(wanted, FindRequired(wanted, site_packages));
        MarkerEnvironment environment;
        environment.platform_machine = "AMD64";
        environment.python_version = "3.11";
        environment.python_full_version = "3.11.4";
        lines = DependencyLines(verdicts, site_packages, environment);
        installed = verdicts[0].state == PackageState::Installed && verdicts[1].state == PackageState::Installed;
    }
    test_support::RemoveTree(site);

    EXPECT_TRUE(installed);
    EXPECT_TRUE(lines.empty()) << lines.front();
    EXPECT_EQ(reader.listed, (std::map<std::wstring, int>{{test_support::Wide(site), 1}}));
    std::map<std::wstring, int> once;
    for (const std::wstring& path : closure) once[path] = 1;
    EXPECT_EQ(reader.opened, once);
}

}  // namespace
