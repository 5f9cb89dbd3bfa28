#include "packages/requirements.h"
#include "support/case_names.h"
#include "support/gbk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::Gbk;

// A file that is refused, and why (UTF-8, as the program says it in GBK).
struct RefusedCase {
    std::string bytes;
    const char* reason;
};

class RefusedRequirementsTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedRequirementsTest, NamesTheLineAndTheReason)
{
    const RequirementsFileLines file = ParseRequirementsFile(GetParam().bytes);
    EXPECT_EQ(file.refusal, Gbk(GetParam().reason)) << GetParam().bytes;
}

const char kMalformed[] = "第 1 行: 格式无效，应为 项目名[附加功能] 版本条件, 版本条件";

INSTANTIATE_TEST_SUITE_P(Table, RefusedRequirementsTest, testing::Values(
    // The file's own faults.
    RefusedCase{"scrapy\n# caf\xE9\n", "不是 UTF-8 文本"},
    RefusedCase{"\xFF\xFEs\0c\0", "不是 UTF-8 文本"},
    RefusedCase{"scrapy\n\xED\xA0\x80\n", "不是 UTF-8 文本"},  // a surrogate
    RefusedCase{"scrapy\n" + std::string(kLargestRequirementsFile - 7 + 1, '#'), "大于 64 KiB"},
    // pip's options, each of which would go around the package source;
    // of them only an include is read.
    RefusedCase{"-c constraints.txt", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"-e .", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"  -i https://pypi.example/simple/", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"--index-url https://pypi.example/simple/",
                "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"--extra-index-url https://pypi.example/simple/",
                "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"-f wheels", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"--trusted-host pypi.example", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"--pre", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"scrapy==2.11 --hash=sha256:abc", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"scrapy\t--no-deps", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"-rbase.txt", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"-r=base.txt", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"--requirements base.txt", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"-R base.txt", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    // An include names one file, as a path.
    RefusedCase{"scrapy\n-r\n", "第 2 行: 包含的文件名无效"},
    RefusedCase{"--requirement=", "第 1 行: 包含的文件名无效"},
    RefusedCase{"-r my base.txt", "第 1 行: 包含的文件名无效"},
    RefusedCase{"-r \"my base.txt\"", "第 1 行: 包含的文件名无效"},
    RefusedCase{"-r base.txt --hash=sha256:abc", "第 1 行: 包含的文件名无效"},
    RefusedCase{"-r https://example.com/requirements.txt", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"-r base\xC3\xA9.txt", "第 1 行: 含有非 ASCII 字符"},
    // URLs, paths and direct references; a ":" alone is an address's sign.
    RefusedCase{"scrapy @ https://example.com/scrapy-2.11.0-py2.py3-none-any.whl",
                "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"scrapy@file:///C:/wheels/scrapy.whl", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"https://example.com/scrapy.whl", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"./wheels/scrapy.whl", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"C:\\wheels\\scrapy.whl", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"pkg:1.0", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"file:x", "第 1 行: 不能使用网址、路径或直接引用"},
    // Continuations.
    RefusedCase{"django>=4.2 \\\n  ,<5", "第 1 行: 不能用 \\ 续行"},
    RefusedCase{"scrapy\\", "第 1 行: 不能用 \\ 续行"},
    // Characters outside the grammar.
    RefusedCase{"scrapy%PATH%", "第 1 行: 含有不允许的字符 %"},
    RefusedCase{"scrapy^", "第 1 行: 含有不允许的字符 ^"},
    RefusedCase{"scrapy&calc", "第 1 行: 含有不允许的字符 &"},
    RefusedCase{"scrapy|calc", "第 1 行: 含有不允许的字符 |"},
    RefusedCase{"\"scrapy\"", "第 1 行: 含有不允许的字符 \""},
    RefusedCase{"scrapy (>=2.0)", "第 1 行: 含有不允许的字符 ("},
    RefusedCase{"scrapy#no blank before", "第 1 行: 含有不允许的字符 #"},
    RefusedCase{"scrapy==${VERSION}", "第 1 行: 含有不允许的字符 $"},
    RefusedCase{"scrapy\n\n\nlxml\rnumpy\n", "第 4 行: 含有控制字符"},
    RefusedCase{std::string("scrapy\0", 7), "第 1 行: 含有控制字符"},
    RefusedCase{"scrapy\n\xE7\x88\xAC\xE8\x99\xAB\n", "第 2 行: 含有非 ASCII 字符"},
    RefusedCase{"scrapy\xC2\xA0# a no-break space", "第 1 行: 含有非 ASCII 字符"},
    // The grammar itself.
    RefusedCase{"scrapy-\n", "第 1 行: 项目名无效"},
    RefusedCase{"_scrapy", "第 1 行: 项目名无效"},
    RefusedCase{"==2.11", "第 1 行: 项目名无效"},
    RefusedCase{"[socks]", "第 1 行: 项目名无效"},
    RefusedCase{"requests[socks,]", "第 1 行: 附加功能名无效"},
    RefusedCase{"requests[-socks]", "第 1 行: 附加功能名无效"},
    RefusedCase{"requests[socks", kMalformed},
    RefusedCase{"requests[socks security]", kMalformed},
    RefusedCase{"scrapy 2.11", kMalformed},
    RefusedCase{"scrapy lxml", kMalformed},
    RefusedCase{"scrapy=2.11", kMalformed},
    RefusedCase{"scrapy=>2.11", kMalformed},
    RefusedCase{"scrapy>=2.11,", kMalformed},
    RefusedCase{"scrapy>=2.11,,<3", kMalformed},
    RefusedCase{"scrapy>=2.11 <3", kMalformed},
    RefusedCase{"requests[socks]lxml", kMalformed},
    RefusedCase{"scrapy>=", kMalformed},
    RefusedCase{"scrapy>= ,<3", kMalformed},
    RefusedCase{"scrapy==two", "第 1 行: 版本号无效: two"},
    RefusedCase{"scrapy==2.11!", "第 1 行: 版本号无效: 2.11!"},
    RefusedCase{"scrapy!", kMalformed},
    RefusedCase{"scrapy!==2.11", kMalformed},
    RefusedCase{"scrapy====2.11", kMalformed},
    RefusedCase{"scrapy>=2.*", "第 1 行: 版本号无效: 2.*"},
    RefusedCase{"scrapy~=2.11.*", "第 1 行: 版本号无效: 2.11.*"},
    RefusedCase{"scrapy==2.*.1", "第 1 行: 版本号无效: 2.*.1"},
    RefusedCase{"scrapy==2.11rc1.*", "第 1 行: 版本号无效: 2.11rc1.*"},
    RefusedCase{"scrapy!=2.11.post1.*", "第 1 行: 版本号无效: 2.11.post1.*"},
    RefusedCase{"scrapy==2.11+local.*", "第 1 行: 版本号无效: 2.11+local.*"},
    RefusedCase{"scrapy==.*", "第 1 行: 版本号无效: .*"},
    RefusedCase{"scrapy==1!", "第 1 行: 版本号无效: 1!"},
    RefusedCase{"scrapy>=2.11+local", "第 1 行: 只有 == 和 != 的版本号可以带 + 本地标签"},
    RefusedCase{"scrapy~=2", "第 1 行: ~= 的版本号至少要有两段"},
    RefusedCase{"scrapy===", kMalformed},
    // The first line that breaks a rule is named.
    RefusedCase{"scrapy\nlxml%\nnumpy;x\n", "第 2 行: 含有不允许的字符 %"}),
    test_support::CaseNumber());

// A file that is accepted: every line as pip reads it from the copy, the
// file it includes, and the name and pin the check reads from it.
struct AcceptedLine {
    size_t number;
    std::string text;
    std::string include;
    Requirement requirement;
};

struct AcceptedCase {
    std::string bytes;
    std::vector<AcceptedLine> lines;
};

class AcceptedRequirementsTest : public testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedRequirementsTest, KeepsEachLineAsWrittenInOrder)
{
    const AcceptedCase& c = GetParam();
    const RequirementsFileLines file = ParseRequirementsFile(c.bytes);
    EXPECT_EQ(file.refusal, "") << c.bytes;
    ASSERT_EQ(file.lines.size(), c.lines.size()) << c.bytes;
    for (size_t i = 0; i < c.lines.size(); ++i) {
        SCOPED_TRACE(c.lines[i].text);
        EXPECT_EQ(file.lines[i].number, c.lines[i].number);
        EXPECT_EQ(file.lines[i].text, c.lines[i].text);
        EXPECT_EQ(file.lines[i].include, c.lines[i].include);
        EXPECT_EQ(file.lines[i].requirement.name, c.lines[i].requirement.name);
        EXPECT_EQ(file.lines[i].requirement.exact, c.lines[i].requirement.exact);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptedRequirementsTest, testing::Values(
    // A file with nothing in it may be one that another includes.
    AcceptedCase{"", {}},
    AcceptedCase{"\xEF\xBB\xBF# only a comment\r\n\r\n   \n\t# another\n", {}},
    AcceptedCase{"scrapy", {{1, "scrapy", "", {"scrapy", ""}}}},
    AcceptedCase{"pandas\nmatplotlib\njupyter\n",
                 {{1, "pandas", "", {"pandas", ""}}, {2, "matplotlib", "", {"matplotlib", ""}},
                  {3, "jupyter", "", {"jupyter", ""}}}},
    // A BOM, CR LF, comments on lines of their own and after a blank,
    // blank lines, outer blanks kept out of what pip reads.
    AcceptedCase{"\xEF\xBB\xBF# the course's packages\r\n\r\n  Django >= 4.2 , < 5  # web\r\n\t"
                 "requests[socks,security]==2.31.0\t#\r\nnumpy==1.26.*\r\n",
                 {{3, "Django >= 4.2 , < 5", "", {"Django", ""}},
                  {4, "requests[socks,security]==2.31.0", "", {"requests", "2.31.0"}},
                  {5, "numpy==1.26.*", "", {"numpy", "1.26.*"}}}},
    // Blanks inside the extras and around the clauses; every operator.
    AcceptedCase{"requests [ socks , security ] ~= 2.31 , <= 3.0\nscrapy>2,<3\nlxml<6 , >=4.9.3\n"
                 "nbconvert>=6.0.7,!=6.3.0,!=6.4.*\nmsgpack!=0.6.0\nodd===1.0-SNAPSHOT\n",
                 {{1, "requests [ socks , security ] ~= 2.31 , <= 3.0", "", {"requests", ""}},
                  {2, "scrapy>2,<3", "", {"scrapy", ""}},
                  {3, "lxml<6 , >=4.9.3", "", {"lxml", ""}},
                  {4, "nbconvert>=6.0.7,!=6.3.0,!=6.4.*", "", {"nbconvert", ""}},
                  {5, "msgpack!=0.6.0", "", {"msgpack", ""}},
                  {6, "odd===1.0-SNAPSHOT", "", {"odd", ""}}}},
    // Versions as PEP 440 spells them; a local label only with "==" and "!=".
    AcceptedCase{"a==v1.0rc1\nb==2.0.post1.dev3\nc==1.0+ubuntu.1\nd>=1.0a1\nE.F_G-h[x]\nf==1!2.0\ng!=1.0+local\n",
                 {{1, "a==v1.0rc1", "", {"a", "v1.0rc1"}},
                  {2, "b==2.0.post1.dev3", "", {"b", "2.0.post1.dev3"}},
                  {3, "c==1.0+ubuntu.1", "", {"c", "1.0+ubuntu.1"}},
                  {4, "d>=1.0a1", "", {"d", ""}},
                  {5, "E.F_G-h[x]", "", {"E.F_G-h", ""}},
                  {6, "f==1!2.0", "", {"f", "1!2.0"}},
                  {7, "g!=1.0+local", "", {"g", ""}}}},
    // Empty extras, as PEP 508 allows; a name of one character.
    AcceptedCase{"requests[]\nx\n", {{1, "requests[]", "", {"requests", ""}}, {2, "x", "", {"x", ""}}}},
    // A comment may hold any text, cmd's characters and non-ASCII included.
    AcceptedCase{"scrapy # 爬虫 %PATH% & | ^ ! \" -r x; @ \\\n", {{1, "scrapy", "", {"scrapy", ""}}}},
    // Includes in each of pip's spellings, among requirements; the file as
    // written, a path among them.
    AcceptedCase{"-r base.txt\r\nscrapy\r\n  --requirement   ..\\common\\web.txt  # shared\r\n"
                 "--requirement=C:/courses/ml.txt\r\n-r\textra-reqs.txt\r\n",
                 {{1, "-r base.txt", "base.txt", {}},
                  {2, "scrapy", "", {"scrapy", ""}},
                  {3, "--requirement   ..\\common\\web.txt", "..\\common\\web.txt", {}},
                  {4, "--requirement=C:/courses/ml.txt", "C:/courses/ml.txt", {}},
                  {5, "-r\textra-reqs.txt", "extra-reqs.txt", {}}}},
    // One project on several lines, each kept for pip; two pins too.
    AcceptedCase{"Scrapy\nlxml\nscrapy>=2\ntwisted==21.2,==21.2.0\n",
                 {{1, "Scrapy", "", {"Scrapy", ""}}, {2, "lxml", "", {"lxml", ""}},
                  {3, "scrapy>=2", "", {"scrapy", ""}}, {4, "twisted==21.2,==21.2.0", "", {"twisted", "21.2.0"}}}},
    // The last line needs no line end; exactly 64 KiB is accepted.
    AcceptedCase{"scrapy\n" + std::string(kLargestRequirementsFile - 7 - 5, '#') + "\nlxml",
                 {{1, "scrapy", "", {"scrapy", ""}}, {3, "lxml", "", {"lxml", ""}}}}),
    test_support::CaseNumber());

}  // namespace
