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
    const RequirementsList list = ParseRequirements(GetParam().bytes);
    EXPECT_EQ(list.refusal, Gbk(GetParam().reason)) << GetParam().bytes;
}

const char kMalformed[] = "第 1 行: 格式无效，应为 项目名[附加功能] 版本条件, 版本条件";

INSTANTIATE_TEST_SUITE_P(Table, RefusedRequirementsTest, testing::Values(
    // The file's own faults.
    RefusedCase{"", "没有任何软件包"},
    RefusedCase{"\xEF\xBB\xBF", "没有任何软件包"},
    RefusedCase{"# only a comment\r\n\r\n   \n\t# another\n", "没有任何软件包"},
    RefusedCase{"scrapy\n# caf\xE9\n", "不是 UTF-8 文本"},
    RefusedCase{"\xFF\xFEs\0c\0", "不是 UTF-8 文本"},
    RefusedCase{"scrapy\n\xED\xA0\x80\n", "不是 UTF-8 文本"},  // a surrogate
    RefusedCase{"scrapy\n" + std::string(kLargestRequirementsFile - 7 + 1, '#'), "大于 64 KiB"},
    // pip's options, each of which would go around the package source.
    RefusedCase{"scrapy\n-r other.txt\n", "第 2 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"-c constraints.txt", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"-e .", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"  -i https://pypi.example/simple/", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"--index-url https://pypi.example/simple/",
                "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"--extra-index-url https://pypi.example/simple/",
                "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"-f wheels", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"--pre", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"scrapy==2.11 --hash=sha256:abc", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedCase{"scrapy\t--no-deps", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    // URLs, paths and direct references.
    RefusedCase{"scrapy @ https://example.com/scrapy-2.11.0-py2.py3-none-any.whl",
                "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"scrapy@file:///C:/wheels/scrapy.whl", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"https://example.com/scrapy.whl", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"./wheels/scrapy.whl", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"C:\\wheels\\scrapy.whl", "第 1 行: 不能使用网址、路径或直接引用"},
    // Markers, exclusions, continuations.
    RefusedCase{"pywin32; sys_platform == 'win32'", "第 1 行: 不能使用环境标记（;）"},
    RefusedCase{"django>=4.2,!=4.2.1", "第 1 行: 不支持 != 和 === 条件"},
    RefusedCase{"django===4.2", "第 1 行: 不支持 != 和 === 条件"},
    RefusedCase{"django>=4.2 \\\n  ,<5", "第 1 行: 不能用 \\ 续行"},
    RefusedCase{"scrapy\\", "第 1 行: 不能用 \\ 续行"},
    // Characters outside the grammar; cmd's among them.
    RefusedCase{"scrapy%PATH%", "第 1 行: 含有不允许的字符 %"},
    RefusedCase{"scrapy==2.11!", "第 1 行: 含有不允许的字符 !"},
    RefusedCase{"django==1!4.2", "第 1 行: 含有不允许的字符 !"},  // an epoch
    RefusedCase{"scrapy^", "第 1 行: 含有不允许的字符 ^"},
    RefusedCase{"scrapy&calc", "第 1 行: 含有不允许的字符 &"},
    RefusedCase{"scrapy|calc", "第 1 行: 含有不允许的字符 |"},
    RefusedCase{"\"scrapy\"", "第 1 行: 含有不允许的字符 \""},
    RefusedCase{"scrapy (>=2.0)", "第 1 行: 含有不允许的字符 ("},
    RefusedCase{"scrapy#no blank before", "第 1 行: 含有不允许的字符 #"},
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
    RefusedCase{"scrapy>=2.*", "第 1 行: 版本号无效: 2.*"},
    RefusedCase{"scrapy==2.*.1", "第 1 行: 版本号无效: 2.*.1"},
    RefusedCase{"scrapy==2.11rc1.*", "第 1 行: 版本号无效: 2.11rc1.*"},
    RefusedCase{"scrapy==2.11+local.*", "第 1 行: 版本号无效: 2.11+local.*"},
    RefusedCase{"scrapy==.*", "第 1 行: 版本号无效: .*"},
    RefusedCase{"scrapy>=2.11+local", "第 1 行: 只有 == 的版本号可以带 + 本地标签"},
    RefusedCase{"scrapy~=2", "第 1 行: ~= 的版本号至少要有两段"},
    RefusedCase{"scrapy==2.11,==2.11.0", "第 1 行: 只能有一个 == 条件"},
    // One project named twice, as pip compares names.
    RefusedCase{"Scrapy\nlxml\nscrapy>=2", "第 3 行: 与前面的项目重复: Scrapy"},
    RefusedCase{"zope.interface\r\n# c\r\nzope_interface==6.0\r\n", "第 3 行: 与前面的项目重复: zope.interface"},
    RefusedCase{"lxml\nzope.interface\nZope-_Interface[x]", "第 3 行: 与前面的项目重复: zope.interface"},
    // The first line that breaks a rule is named.
    RefusedCase{"scrapy\nlxml;x\nnumpy%\n", "第 2 行: 不能使用环境标记（;）"}),
    test_support::CaseNumber());

// A file that is accepted: every requirement as the batch writes it, and
// the name, extras and clauses the check reads from it.
struct Expected {
    const char* name;
    const char* clauses;  // as ClausesText writes them
    std::vector<std::string> extras = {};
};

struct AcceptedCase {
    std::string bytes;
    std::vector<std::string> written;
    std::vector<Expected> requirements;
};

class AcceptedRequirementsTest : public testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedRequirementsTest, KeepsEachRequirementAsWrittenInOrder)
{
    const AcceptedCase& c = GetParam();
    const RequirementsList list = ParseRequirements(c.bytes);
    EXPECT_EQ(list.refusal, "") << c.bytes;
    EXPECT_EQ(list.written, c.written) << c.bytes;
    ASSERT_EQ(list.requirements.size(), c.requirements.size()) << c.bytes;
    for (size_t i = 0; i < c.requirements.size(); ++i) {
        EXPECT_EQ(list.requirements[i].name, c.requirements[i].name) << c.bytes;
        EXPECT_EQ(ClausesText(list.requirements[i].clauses), c.requirements[i].clauses) << c.bytes;
        EXPECT_EQ(list.requirements[i].extras, c.requirements[i].extras) << c.bytes;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptedRequirementsTest, testing::Values(
    AcceptedCase{"scrapy", {"scrapy"}, {{"scrapy", ""}}},
    AcceptedCase{"pandas\nmatplotlib\njupyter\n", {"pandas", "matplotlib", "jupyter"},
                 {{"pandas", ""}, {"matplotlib", ""}, {"jupyter", ""}}},
    // A BOM, CR LF, comments on lines of their own and after a blank,
    // blank lines, outer blanks kept out of what the batch writes.
    AcceptedCase{"\xEF\xBB\xBF# the course's packages\r\n\r\n  Django >= 4.2 , < 5  # web\r\n\t"
                 "requests[socks,security]==2.31.0\t#\r\nnumpy==1.26.*\r\n",
                 {"Django >= 4.2 , < 5", "requests[socks,security]==2.31.0", "numpy==1.26.*"},
                 {{"Django", ">=4.2,<5"}, {"requests", "==2.31.0", {"socks", "security"}}, {"numpy", "==1.26.*"}}},
    // Blanks inside the extras and around the clauses; every operator.
    AcceptedCase{"requests [ socks , security ] ~= 2.31 , <= 3.0\nscrapy>2,<3\nlxml<6 , >=4.9.3\n",
                 {"requests [ socks , security ] ~= 2.31 , <= 3.0", "scrapy>2,<3", "lxml<6 , >=4.9.3"},
                 {{"requests", "~=2.31,<=3.0", {"socks", "security"}}, {"scrapy", ">2,<3"}, {"lxml", "<6,>=4.9.3"}}},
    // "==" beside other clauses: every clause is the check's.
    AcceptedCase{"twisted>=21,==21.2.0,<22", {"twisted>=21,==21.2.0,<22"}, {{"twisted", ">=21,==21.2.0,<22"}}},
    // Versions as PEP 440 spells them; a local label only with "==".
    AcceptedCase{"a==v1.0rc1\nb==2.0.post1.dev3\nc==1.0+ubuntu.1\nd>=1.0a1\nE.F_G-h[x]\nf==0.0.5-beta-\n",
                 {"a==v1.0rc1", "b==2.0.post1.dev3", "c==1.0+ubuntu.1", "d>=1.0a1", "E.F_G-h[x]", "f==0.0.5-beta-"},
                 {{"a", "==v1.0rc1"}, {"b", "==2.0.post1.dev3"}, {"c", "==1.0+ubuntu.1"}, {"d", ">=1.0a1"},
                  {"E.F_G-h", "", {"x"}}, {"f", "==0.0.5-beta-"}}},
    // Empty extras, as PEP 508 allows; a name of one character.
    AcceptedCase{"requests[]\nx\n", {"requests[]", "x"}, {{"requests", ""}, {"x", ""}}},
    // A comment may hold any text, cmd's characters and non-ASCII included.
    AcceptedCase{"scrapy # 爬虫 %PATH% & | ^ ! \" -r x; @ \\\n", {"scrapy"}, {{"scrapy", ""}}},
    // The last line needs no line end; exactly 64 KiB is accepted.
    AcceptedCase{"scrapy\n" + std::string(kLargestRequirementsFile - 7 - 5, '#') + "\nlxml",
                 {"scrapy", "lxml"}, {{"scrapy", ""}, {"lxml", ""}}}),
    test_support::CaseNumber());

}  // namespace
