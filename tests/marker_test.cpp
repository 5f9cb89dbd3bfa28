#include "packages/marker.h"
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

// The environment markers.txt describes.
MarkerEnvironment TableEnvironment()
{
    MarkerEnvironment environment;
    environment.platform_machine = "AMD64";
    environment.python_version = "3.11";
    environment.python_full_version = "3.11.4";
    return environment;
}

std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> items;
    for (size_t start = 0; start < list.size();) {
        const size_t end = std::min(list.find(',', start), list.size());
        items.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

TEST(MarkerTableTest, EvaluatesEveryRowAsPackagingDoes)
{
    const MarkerEnvironment environment = TableEnvironment();
    size_t rows = 0;
    for (const std::string& line : LogLines(ReadFileBytes(ProgramDirectory() + "\\markers.txt"))) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> row = Fields(line, 3);
        const MarkerValue expected = row[0] == "true"    ? MarkerValue::True
                                     : row[0] == "false" ? MarkerValue::False
                                                         : MarkerValue::Undecided;
        EXPECT_EQ(static_cast<int>(EvaluateMarker(row[1], environment, Split(row[2]))), static_cast<int>(expected))
            << row[1] << " with extras " << row[2];
        ++rows;
    }
    EXPECT_GT(rows, 50u);
}

// What the environment does not know is not decided, where the answer
// depends on it.
TEST(MarkerTest, AValueNotFoundIsNotDecided)
{
    MarkerEnvironment environment = TableEnvironment();
    environment.python_version.clear();
    EXPECT_EQ(EvaluateMarker("python_version < \"3.8\"", environment, {}), MarkerValue::Undecided);
    EXPECT_EQ(EvaluateMarker("python_version < \"3.8\" and os_name == \"posix\"", environment, {}),
              MarkerValue::False);
    EXPECT_EQ(EvaluateMarker("python_version < \"3.8\" or os_name == \"nt\"", environment, {}), MarkerValue::True);

    // An empty value is not the text "".
    environment = TableEnvironment();
    environment.platform_machine.clear();
    for (const char* marker : {"platform_machine == \"\"", "platform_machine != \"AMD64\"",
                               "platform_machine == \"AMD64\"", "\"AMD\" in platform_machine",
                               "platform_machine not in \"x86\""})
        EXPECT_EQ(EvaluateMarker(marker, environment, {}), MarkerValue::Undecided) << marker;
}

}  // namespace
