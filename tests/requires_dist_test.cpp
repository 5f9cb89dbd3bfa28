#include "packages/requires_dist.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

namespace {

struct RequiresDistCase {
    const char* text;
    const char* name;  // nullptr: refused
    std::vector<std::string> extras;
    const char* clauses;  // as ClausesText writes them
    const char* written;
    const char* marker;
};

class ParseRequiresDistTest : public testing::TestWithParam<RequiresDistCase> {};

TEST_P(ParseRequiresDistTest, ReadsTheRequirementAsPep508WritesIt)
{
    const RequiresDistCase& c = GetParam();
    const std::optional<Dependency> dependency = ParseRequiresDist(c.text);
    ASSERT_EQ(dependency.has_value(), c.name != nullptr) << c.text;
    if (!dependency) return;
    EXPECT_EQ(dependency->requirement.name, c.name) << c.text;
    EXPECT_EQ(dependency->requirement.extras, c.extras) << c.text;
    EXPECT_EQ(ClausesText(dependency->requirement.clauses), c.clauses) << c.text;
    EXPECT_EQ(dependency->written, c.written) << c.text;
    EXPECT_EQ(dependency->marker, c.marker) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, ParseRequiresDistTest, testing::Values(
    RequiresDistCase{"cryptography>=36.0.0", "cryptography", {}, ">=36.0.0", "cryptography>=36.0.0", ""},
    RequiresDistCase{"  zope.interface >= 5.4.0 ", "zope.interface", {}, ">=5.4.0", "zope.interface >= 5.4.0", ""},
    RequiresDistCase{"requests[socks, Security] (>=2.31,<3) ; python_version < \"3.8\"", "requests",
                     {"socks", "Security"}, ">=2.31,<3", "requests[socks, Security] (>=2.31,<3)",
                     "python_version < \"3.8\""},
    RequiresDistCase{"name (>=1.0)", "name", {}, ">=1.0", "name (>=1.0)", ""},
    RequiresDistCase{"PySocks!=1.5.7,>=1.5.6; extra == 'socks'", "PySocks", {}, "!=1.5.7,>=1.5.6",
                     "PySocks!=1.5.7,>=1.5.6", "extra == 'socks'"},
    RequiresDistCase{"tomli;python_version<\"3.11\"", "tomli", {}, "", "tomli", "python_version<\"3.11\""},
    RequiresDistCase{"x[]", "x", {}, "", "x[]", ""},
    RequiresDistCase{"pip @ https://example.org/pip-23.0.zip ; os_name == 'nt'", "pip", {}, "",
                     "pip @ https://example.org/pip-23.0.zip", "os_name == 'nt'"},
    RequiresDistCase{"legacy===1.0-SNAPSHOT", "legacy", {}, "===1.0-SNAPSHOT", "legacy===1.0-SNAPSHOT", ""},
    RequiresDistCase{"", nullptr, {}, "", "", ""},
    RequiresDistCase{"-x>=1", nullptr, {}, "", "", ""},
    RequiresDistCase{"x>=1.*", nullptr, {}, "", "", ""},
    RequiresDistCase{"x (>=1", nullptr, {}, "", "", ""},
    RequiresDistCase{"x[a", nullptr, {}, "", "", ""},
    RequiresDistCase{"x[a b]", nullptr, {}, "", "", ""},
    RequiresDistCase{"x 1.0", nullptr, {}, "", "", ""},
    RequiresDistCase{"x>=1;", nullptr, {}, "", "", ""},
    RequiresDistCase{"x @ ", nullptr, {}, "", "", ""}),
    test_support::CaseNumber());

}  // namespace
