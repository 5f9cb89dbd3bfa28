/*
 * Table-driven checks of how version strings are parsed, matched, ordered and written back.
 * ParseVersion is the common entry: spellings are parsed in pairs and their parts compared through
 * Describe, while malformed strings must give an empty optional. The matching table goes through
 * MeetsClauses with raw strings, so it covers parsing and comparing together, including input that
 * does not parse. The last tests take parsed versions further, into CompareVersions for order and
 * VersionText for the normal form. The tests share no mutable state and can run in any order.
 */
#include "packages/version.h"
#include "packages/version_clause.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

namespace {

// Each spelling next to the normal form it is read as: both must parse
// to the same parts.
struct SpellingCase {
    const char* text;
    const char* normal;
};

class ParseVersionSpellingTest : public testing::TestWithParam<SpellingCase> {};

// Flattens a version into one string so that a single EXPECT_EQ compares every part and a failure
// prints both sides. It is stricter than CompareVersions: release numbers are written as stored,
// so 1.0 and 1.0.0 give different text here though they compare equal.
std::string Describe(const Version& v)
{
    std::string text = v.epoch + "!";
    // The dot after each number keeps the boundaries visible: 1, 10 gives "1.10." and 11, 0 gives
    // "11.0.".
    for (const std::string& number : v.release)
        text += number + ".";
    // The words "post" and "dev" tell a label that is present from one that is absent, whatever
    // its number. The parentheses matter, because ?: binds more loosely than +.
    text += "|" + v.pre + "|" + (v.post ? "post" + *v.post : "") + "|" + (v.dev ? "dev" + *v.dev : "") + "|" + v.local;
    return text;
}

TEST_P(ParseVersionSpellingTest, ReadsThePermittedSpellingAsTheNormalForm)
{
    std::optional<Version> spelled = ParseVersion(GetParam().text);
    std::optional<Version> normal = ParseVersion(GetParam().normal);
    // These must be ASSERTs: they leave the test before an empty optional is dereferenced below.
    ASSERT_TRUE(spelled.has_value()) << GetParam().text;
    ASSERT_TRUE(normal.has_value()) << GetParam().normal;
    EXPECT_EQ(Describe(*spelled), Describe(*normal)) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, ParseVersionSpellingTest, testing::Values(
    SpellingCase{"1.0", "1.0"},
    SpellingCase{"v1.0", "1.0"},
    SpellingCase{"V1.0", "1.0"},
    SpellingCase{"  1.0\t", "1.0"},
    SpellingCase{"01.002", "1.2"},
    SpellingCase{"0!1.0", "1.0"},
    SpellingCase{"1.1RC1", "1.1rc1"},
    SpellingCase{"1.1a1", "1.1a1"},
    SpellingCase{"1.1.a1", "1.1a1"},
    SpellingCase{"1.1-a1", "1.1a1"},
    SpellingCase{"1.1_a1", "1.1a1"},
    SpellingCase{"1.1a.1", "1.1a1"},
    SpellingCase{"1.1a-1", "1.1a1"},
    SpellingCase{"1.1alpha1", "1.1a1"},
    SpellingCase{"1.1beta2", "1.1b2"},
    SpellingCase{"1.1c3", "1.1rc3"},
    SpellingCase{"1.1pre3", "1.1rc3"},
    SpellingCase{"1.1preview3", "1.1rc3"},
    SpellingCase{"1.2a", "1.2a0"},
    SpellingCase{"1.2.post2", "1.2.post2"},
    SpellingCase{"1.2post2", "1.2.post2"},
    SpellingCase{"1.2-post2", "1.2.post2"},
    SpellingCase{"1.2_post2", "1.2.post2"},
    SpellingCase{"1.2.post-2", "1.2.post2"},
    SpellingCase{"1.0-r4", "1.0.post4"},
    SpellingCase{"1.0-rev4", "1.0.post4"},
    SpellingCase{"1.0-1", "1.0.post1"},
    SpellingCase{"1.2.post", "1.2.post0"},
    SpellingCase{"1.2.dev2", "1.2.dev2"},
    SpellingCase{"1.2dev2", "1.2.dev2"},
    SpellingCase{"1.2-dev2", "1.2.dev2"},
    SpellingCase{"1.2.dev", "1.2.dev0"},
    // A separator after a label with no number, as versions on the index
    // have it.
    SpellingCase{"0.0.5-beta-", "0.0.5b0"},
    SpellingCase{"0.0.2-beta-", "0.0.2b0"},
    SpellingCase{"0.1.1.ALPHA-", "0.1.1a0"},
    SpellingCase{"1.0.post-", "1.0.post0"},
    SpellingCase{"1.0.dev_", "1.0.dev0"},
    SpellingCase{"1.0rc.post.dev", "1.0rc0.post0.dev0"},
    SpellingCase{"1.0rc1.post2.dev3", "1.0rc1.post2.dev3"},
    SpellingCase{"1.0+ubuntu-1", "1.0+ubuntu.1"},
    SpellingCase{"1.0+ubuntu_1", "1.0+ubuntu.1"},
    SpellingCase{"1.0+Ubuntu.01", "1.0+ubuntu.1"},
    SpellingCase{"2!1.0-1.dev3+abc.5", "2!1.0.post1.dev3+abc.5"}),
    test_support::CaseNumber());

class ParseVersionRefusalTest : public testing::TestWithParam<const char*> {};

TEST_P(ParseVersionRefusalTest, RefusesWhatIsNoVersion)
{
    EXPECT_FALSE(ParseVersion(GetParam()).has_value()) << GetParam();
}

// Some of these are near misses of accepted input. "1.0-" fails while "1.0.post-" parses, as a
// trailing separator is allowed only after a label, and "1.*" is no version although a wanted
// "3.3.*" works in a clause.
INSTANTIATE_TEST_SUITE_P(Table, ParseVersionRefusalTest, testing::Values(
    "", " ", "v", "french toast", "1.", ".1", "1..2", "1.0-", "1.0+", "1.0+abc.", "1.0+a b",
    "1!", "!1.0", "1.0 dev", "1.0a1a2", "1.0.post1.post2", "1.0dev1a1", "1.0 + abc",
    "1.*", "1.0==", "1.0\xC3\xA9"),
    test_support::CaseNumber());

struct MatchCase {
    const char* installed;
    // Right-hand side of ==, which may end in ".*" for a prefix match or be no version at all.
    const char* wanted;
    bool matches;
};

class VersionMatchesTest : public testing::TestWithParam<MatchCase> {};

TEST_P(VersionMatchesTest, ComparesAsEqualsDoes)
{
    EXPECT_EQ(MeetsClauses(GetParam().installed, {{"==", GetParam().wanted}}), GetParam().matches)
        << GetParam().installed << " == " << GetParam().wanted;
}

// Missing release numbers count as zero, so 3.3 equals 3.3.0 and 3 meets 3.0.*. A prefix is
// compared by whole numbers, which keeps 3.30 out of 3.3.*. A local part on the installed side is
// ignored unless the wanted side names one. Text that cannot be parsed on either side gives false.
INSTANTIATE_TEST_SUITE_P(Table, VersionMatchesTest, testing::Values(
    MatchCase{"3.3.2", "3.3.2", true},
    MatchCase{"3.3.2.0", "3.3.2", true},
    MatchCase{"3.3.2", "3.3.2.0.0", true},
    MatchCase{"3.3", "3.3.0", true},
    MatchCase{"03.3.02", "3.3.2", true},
    MatchCase{"0!3.3.2", "3.3.2", true},
    MatchCase{"v3.3.2", "3.3.2", true},
    MatchCase{"1!3.3.2", "3.3.2", false},
    MatchCase{"3.3.20", "3.3.2", false},
    MatchCase{"3.3.2", "3.3.20", false},
    MatchCase{"3.3", "3.3.2", false},
    MatchCase{"3.0.3", "3.3", false},
    MatchCase{"41.0.7", "3.3.2", false},
    MatchCase{"20.0.1RC1", "20.0.1rc1", true},
    MatchCase{"20.0.1c1", "20.0.1rc1", true},
    MatchCase{"20.0.1rc1", "20.0.1", false},
    MatchCase{"20.0.1", "20.0.1rc1", false},
    MatchCase{"20.0.1rc1", "20.0.1rc2", false},
    MatchCase{"20.0.1a1", "20.0.1b1", false},
    MatchCase{"21.2.0.post1", "21.2.0", false},
    MatchCase{"21.2.0-1", "21.2.0.post1", true},
    MatchCase{"21.2.0.post0", "21.2.0", false},
    MatchCase{"21.2.0.dev1", "21.2.0", false},
    MatchCase{"21.2.0.DEV1", "21.2.dev1", true},
    MatchCase{"21.2.0+local.7", "21.2.0", true},
    MatchCase{"21.2.0+local.7", "21.2.0+LOCAL-7", true},
    MatchCase{"21.2.0+local.7", "21.2.0+local.8", false},
    MatchCase{"21.2.0", "21.2.0+local.7", false},
    MatchCase{"3.3", "3.3.*", true},
    MatchCase{"3.3.2", "3.3.*", true},
    MatchCase{"3.3.2rc1", "3.3.*", true},
    MatchCase{"3.3.post1", "3.3.*", true},
    MatchCase{"3.3.2+local", "3.3.*", true},
    MatchCase{"3", "3.0.*", true},
    MatchCase{"3.30", "3.3.*", false},
    MatchCase{"3.4", "3.3.*", false},
    MatchCase{"1!3.3", "3.3.*", false},
    MatchCase{"1!3.3", "1!3.*", true},
    MatchCase{"3.3", "3.3rc1.*", false},
    MatchCase{"3.3", "3.3+x.*", false},
    MatchCase{"3.3", "*", false},
    MatchCase{"3.3", ".*", false},
    MatchCase{"not a version", "3.3.2", false},
    MatchCase{"3.3.2", "not a version", false},
    MatchCase{"3.3.2", "", false}),
    test_support::CaseNumber());

// PEP 440's order, each version before the next.
TEST(CompareVersionsTest, OrdersAsPep440Does)
{
    // Numbers must compare by value, as a2 comes before a12, and a numeric local part ranks above
    // a word, as +abc.7 comes before +5. A new entry has to go in its sorted place, since only
    // neighbours are compared.
    const char* const ordered[] = {"1.0.dev456", "1.0a1", "1.0a2.dev456", "1.0a12.dev456", "1.0a12",
                                   "1.0b1.dev456", "1.0b2", "1.0b2.post345.dev456", "1.0b2.post345",
                                   "1.0rc1.dev456", "1.0rc1", "1.0", "1.0+abc.5", "1.0+abc.7", "1.0+5",
                                   "1.0.post456.dev34", "1.0.post456", "1.0.15", "1.1.dev1", "1!0.1"};
    // Stops one short of the end so that ordered[i + 1] stays inside the array.
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        const std::optional<Version> a = ParseVersion(ordered[i]), b = ParseVersion(ordered[i + 1]);
        ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
        EXPECT_LT(CompareVersions(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_GT(CompareVersions(*b, *a), 0) << ordered[i + 1] << " > " << ordered[i];
        EXPECT_EQ(CompareVersions(*a, *a), 0) << ordered[i];
    }
    // Equality must survive differences in trailing zeros, letter case and leading zeros at once.
    EXPECT_EQ(CompareVersions(*ParseVersion("1.0.0+AbC.05"), *ParseVersion("1.0+abc.5")), 0);
}

TEST(VersionTextTest, WritesTheNormalForm)
{
    // Leading zeros, case and separators are normalised, but the next line shows that trailing
    // release zeros are kept and a zero epoch is dropped.
    EXPECT_EQ(VersionText(*ParseVersion("V01.02-Beta-3.POST-4_dev5+Ubuntu-007")), "1.2b3.post4.dev5+ubuntu.7");
    EXPECT_EQ(VersionText(*ParseVersion("0!1.0.0")), "1.0.0");
    EXPECT_EQ(VersionText(*ParseVersion("2!1.0-1")), "2!1.0.post1");
}

}  // namespace
