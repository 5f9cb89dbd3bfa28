#include "packages/package_check.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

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

}  // namespace
