#include "packages/package_name.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

namespace {

struct CanonicalCase {
    const char* name;
    const char* canonical;
};

class CanonicalNameTest : public testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalNameTest, FoldsCaseAndRunsOfSeparators)
{
    EXPECT_EQ(CanonicalName(GetParam().name), GetParam().canonical) << "name: " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, CanonicalNameTest, testing::Values(
    CanonicalCase{"scrapy", "scrapy"},
    CanonicalCase{"pyOpenSSL", "pyopenssl"},
    CanonicalCase{"PyOpenSSL", "pyopenssl"},
    CanonicalCase{"zope.interface", "zope-interface"},
    CanonicalCase{"zope_interface", "zope-interface"},
    CanonicalCase{"Zope-Interface", "zope-interface"},
    CanonicalCase{"friendly-bard", "friendly-bard"},
    CanonicalCase{"Friendly-Bard", "friendly-bard"},
    CanonicalCase{"FRIENDLY-BARD", "friendly-bard"},
    CanonicalCase{"friendly.bard", "friendly-bard"},
    CanonicalCase{"friendly_bard", "friendly-bard"},
    CanonicalCase{"friendly--bard", "friendly-bard"},
    CanonicalCase{"FrIeNdLy-._.-bArD", "friendly-bard"},
    CanonicalCase{"a.b_c", "a-b-c"},
    CanonicalCase{"Twisted2", "twisted2"},
    CanonicalCase{"", ""}),
    test_support::CaseNumber());

struct NameCase {
    const char* text;
    bool isName;
};

class IsProjectNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(IsProjectNameTest, TakesLettersAndDigitsWithSeparatorsInside)
{
    EXPECT_EQ(IsProjectName(GetParam().text), GetParam().isName) << "text: " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, IsProjectNameTest, testing::Values(
    NameCase{"scrapy", true},
    NameCase{"A", true},
    NameCase{"7", true},
    NameCase{"zope.interface", true},
    NameCase{"typing_extensions", true},
    NameCase{"pyOpenSSL", true},
    NameCase{"a-_.b", true},
    NameCase{"", false},
    NameCase{"-scrapy", false},
    NameCase{"scrapy-", false},
    NameCase{".scrapy", false},
    NameCase{"scrapy_", false},
    NameCase{"scra py", false},
    NameCase{"scrapy[http2]", false},
    NameCase{"scrapy==2.0", false},
    NameCase{"scrapy%", false},
    NameCase{"sc\xC3\xA9rapy", false}),
    test_support::CaseNumber());

}  // namespace
