#include "packages/version_clause.h"
#include "support/case_names.h"
#include "support/child_process.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::Fields;
using test_support::LogLines;
using test_support::ProgramDirectory;
using test_support::ReadFileBytes;

// The rows of version_clauses.txt, which packaging_reference.py holds
// against packaging (or, where it marks a row, against PEP 440).
std::vector<std::vector<std::string>> ClauseTable()
{
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : LogLines(ReadFileBytes(ProgramDirectory() + "\\version_clauses.txt")))
        if (!line.empty() && line[0] != '#') rows.push_back(Fields(line, 4));
    return rows;
}

TEST(VersionClauseTableTest, JudgesEveryRowAsPackagingDoes)
{
    const auto rows = ClauseTable();
    ASSERT_GT(rows.size(), 100u);
    for (const std::vector<std::string>& row : rows) {
        if (row[0] == "refused") {
            EXPECT_FALSE(ParseVersionClauses(row[1]).has_value()) << row[1];
            continue;
        }
        const auto clauses = ParseVersionClauses(row[2]);
        ASSERT_TRUE(clauses.has_value()) << row[2];
        EXPECT_EQ(MeetsClauses(row[1], *clauses), row[0] == "met") << row[1] << " against " << row[2];
    }
}

struct ClausesCase {
    const char* text;
    std::vector<VersionClause> clauses;
    const char* shown;
};

class ParseVersionClausesTest : public testing::TestWithParam<ClausesCase> {};

TEST_P(ParseVersionClausesTest, KeepsEachClauseAsWrittenInOrder)
{
    const auto clauses = ParseVersionClauses(GetParam().text);
    ASSERT_TRUE(clauses.has_value()) << GetParam().text;
    ASSERT_EQ(clauses->size(), GetParam().clauses.size()) << GetParam().text;
    for (size_t i = 0; i < clauses->size(); ++i) {
        EXPECT_EQ((*clauses)[i].op, GetParam().clauses[i].op) << GetParam().text;
        EXPECT_EQ((*clauses)[i].version, GetParam().clauses[i].version) << GetParam().text;
    }
    EXPECT_EQ(ClausesText(*clauses), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseVersionClausesTest, testing::Values(
    ClausesCase{"", {}, ""},
    ClausesCase{" \t", {}, ""},
    ClausesCase{"==1.0", {{"==", "1.0"}}, "==1.0"},
    ClausesCase{">= 2.31, < 3", {{">=", "2.31"}, {"<", "3"}}, ">=2.31,<3"},
    ClausesCase{"~=3.8,!=3.8.1 ,<=4,>1", {{"~=", "3.8"}, {"!=", "3.8.1"}, {"<=", "4"}, {">", "1"}},
                "~=3.8,!=3.8.1,<=4,>1"},
    ClausesCase{"!=1.*,===x-Y", {{"!=", "1.*"}, {"===", "x-Y"}}, "!=1.*,===x-Y"},
    ClausesCase{"==V1.0RC1+Local", {{"==", "V1.0RC1+Local"}}, "==V1.0RC1+Local"}),
    test_support::CaseNumber());

}  // namespace
