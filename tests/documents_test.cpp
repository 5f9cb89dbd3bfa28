// The README against the program: the options it lists one a line and its
// exit code table name what pysetup.exe /? prints, neither more nor less.
#include "support/gbk.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace test_support;

// The lines of one section of a Markdown file: after the heading, up to
// the next heading of any level.
std::vector<std::string> Section(const std::string& markdown, const std::string& heading)
{
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& line : LogLines(markdown)) {
        if (line.rfind("#", 0) == 0) {
            inside = line == heading;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

// The lines of the usage text between a heading line ("选项:") and the
// next empty line.
std::vector<std::string> UsagePart(const std::vector<std::string>& usage, const std::string& heading)
{
    std::vector<std::string> part;
    bool inside = false;
    for (const std::string& line : usage) {
        if (line == heading) {
            inside = true;
        } else if (inside && line.empty()) {
            break;
        } else if (inside) {
            part.push_back(line);
        }
    }
    return part;
}

class DocumentsTest : public PysetupRunTest {
protected:
    std::vector<std::string> UsageText()
    {
        ChildOptions options = Options();
        options.arguments = "/?";
        const ChildRun run = RunChild(options);
        EXPECT_EQ(run.exitCode, 0u);
        return LogLines(Utf8FromGbk(run.out));
    }

    std::string Readme() const { return ReadFileBytes(ProgramDirectory() + "\\README.md"); }
};

TEST_F(DocumentsTest, ReadmeListsTheOptionsTheUsageTextNames)
{
    // "  /python 版本|目录  ...", "  /help, /?  ...": the Windows forms before the description.
    std::set<std::string> program;
    const std::regex usageOption(R"(^  ((/[a-z?-]+)(, /[a-z?-]+)*))");
    const std::regex option("/[a-z?-]+");
    for (const std::string& line : UsagePart(UsageText(), "选项:")) {
        std::smatch match;
        if (!std::regex_search(line, match, usageOption)) continue;
        const std::string names = match[1];
        for (std::sregex_iterator each(names.begin(), names.end(), option), end; each != end; ++each)
            program.insert(each->str());
    }
    // "- `/python TAG`, `/python DIR`: ...": the options before the colon.
    std::set<std::string> readme;
    const std::regex quoted("`(/[a-z?-]+)");
    for (const std::string& line : Section(Readme(), "## Options")) {
        if (line.rfind("- `", 0) != 0) continue;
        const std::string names = line.substr(0, line.find("`: "));
        for (std::sregex_iterator each(names.begin(), names.end(), quoted), end; each != end; ++each)
            readme.insert((*each)[1].str());
    }
    EXPECT_GE(program.size(), 13u);
    EXPECT_EQ(readme, program);
}

TEST_F(DocumentsTest, ReadmesExitCodeTableHasTheCodesTheUsageTextNames)
{
    std::vector<std::string> program;
    const std::regex usageCode(R"(^  ([0-9]+) )");
    for (const std::string& line : UsagePart(UsageText(), "退出代码:")) {
        std::smatch match;
        if (std::regex_search(line, match, usageCode)) program.push_back(match[1]);
    }
    std::vector<std::string> readme;
    const std::regex tableCode(R"(^\| ([0-9]+) \|)");
    for (const std::string& line : Section(Readme(), "## Exit codes")) {
        std::smatch match;
        if (std::regex_search(line, match, tableCode)) readme.push_back(match[1]);
    }
    EXPECT_EQ(program, (std::vector<std::string>{"0", "1", "2", "87", "1618", "3010"}));
    EXPECT_EQ(readme, program);
}

}  // namespace
