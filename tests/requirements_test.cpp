#include "packages/requirements.h"
#include "packages/version_clause.h"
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
    // Names that pip takes for an archive in its working directory.
    RefusedCase{"payload.zip", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"foo-1.0-py3-none-any.whl", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"scrapy\nevil.tar.gz", "第 2 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"evil.TAR", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"evil.Tgz[all]", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"evil.tar.BZ2>=1.0", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"evil.TBZ ; os_name == 'nt'", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"evil.tar.xz", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"evil.txz", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"evil.tlz", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"evil.tar.lz", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"evil.Tar.Lzma", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"evil.WHL==1.0", "第 1 行: 不能使用网址、路径或直接引用"},
    // Continuations.
    RefusedCase{"django>=4.2 \\\n  ,<5", "第 1 行: 不能用 \\ 续行"},
    RefusedCase{"scrapy\\", "第 1 行: 不能用 \\ 续行"},
    // pip joins the next line into the comment: it would read "alpha" alone.
    RefusedCase{"alpha  # pinned for the lab \\\nbeta\n", "第 1 行: 不能用 \\ 续行"},
    RefusedCase{"scrapy\r\nalpha # x\\\r\nbeta\r\n", "第 2 行: 不能用 \\ 续行"},
    RefusedCase{"-r base.txt # shared \\\nbeta\n", "第 1 行: 不能用 \\ 续行"},
    // An include's backslash is an escape to pip.
    RefusedCase{"-r common\\base.txt", "第 1 行: 包含的文件名中不能有反斜杠，请用 /"},
    RefusedCase{"scrapy\n--requirement=..\\common\\web.txt", "第 2 行: 包含的文件名中不能有反斜杠，请用 /"},
    RefusedCase{"--requirement C:\\courses\\base.txt  # 公共", "第 1 行: 包含的文件名中不能有反斜杠，请用 /"},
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
    // Markers that no installation can decide, and lines that break a
    // rule before or around theirs.
    RefusedCase{"pkg; platform_release >= '10'", "第 1 行: 无法判断的环境标记: platform_release >= '10'"},
    RefusedCase{"pkg ;platform.version == \"x\"  ", "第 1 行: 无法判断的环境标记: platform.version == \"x\""},
    RefusedCase{"pkg; sys_platform == 'win32' or platform_release == '5'",
                "第 1 行: 无法判断的环境标记: sys_platform == 'win32' or platform_release == '5'"},
    RefusedCase{"pkg; sys_platform = 'win32'", "第 1 行: 无法判断的环境标记: sys_platform = 'win32'"},
    RefusedCase{"pkg; sys_platform == 'win32' and", "第 1 行: 无法判断的环境标记: sys_platform == 'win32' and"},
    RefusedCase{"pkg; python_version < '3.8", "第 1 行: 无法判断的环境标记: python_version < '3.8"},
    RefusedCase{"pkg; os_name == 'n #t'", "第 1 行: 无法判断的环境标记: os_name == 'n"},
    RefusedCase{"pkg; shell == 'cmd'", "第 1 行: 无法判断的环境标记: shell == 'cmd'"},
    RefusedCase{"pkg;", "第 1 行: 无法判断的环境标记: "},
    RefusedCase{"pkg; os_name == '${OS}'", "第 1 行: 含有不允许的字符 $"},
    RefusedCase{"pkg==x; os_name == 'nt'", "第 1 行: 版本号无效: x"},
    RefusedCase{"pkg @ https://example.com/pkg.whl ; os_name == 'nt'", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedCase{"pkg; os_name == 'nt' --hash=sha256:abc", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    // The first line that breaks a rule is named.
    RefusedCase{"scrapy\nlxml%\nnumpy;x\n", "第 2 行: 含有不允许的字符 %"}),
    test_support::CaseNumber());

// A file that is accepted: every line as pip reads it from the copy, the
// file it includes, and the name, extras, clauses and marker the check
// reads from it.
struct AcceptedLine {
    size_t number;
    std::string text;
    std::string include;
    const char* name = "";
    const char* clauses = "";  // as ClausesText writes them
    std::vector<std::string> extras = {};
    std::string marker = "";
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
        EXPECT_EQ(file.lines[i].requirement.name, c.lines[i].name);
        EXPECT_EQ(ClausesText(file.lines[i].requirement.clauses), c.lines[i].clauses);
        EXPECT_EQ(file.lines[i].requirement.extras, c.lines[i].extras);
        EXPECT_EQ(file.lines[i].marker, c.lines[i].marker);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptedRequirementsTest, testing::Values(
    // A file with nothing in it may be one that another includes.
    AcceptedCase{"", {}},
    AcceptedCase{"\xEF\xBB\xBF# only a comment\r\n\r\n   \n\t# another\n", {}},
    AcceptedCase{"scrapy", {{1, "scrapy", "", "scrapy"}}},
    AcceptedCase{"pandas\nmatplotlib\njupyter\n",
                 {{1, "pandas", "", "pandas"}, {2, "matplotlib", "", "matplotlib"}, {3, "jupyter", "", "jupyter"}}},
    // A BOM, CR LF, comments on lines of their own and after a blank,
    // blank lines, outer blanks kept out of what pip reads.
    AcceptedCase{"\xEF\xBB\xBF# the course's packages\r\n\r\n  Django >= 4.2 , < 5  # web\r\n\t"
                 "requests[socks,security]==2.31.0\t#\r\nnumpy==1.26.*\r\n",
                 {{3, "Django >= 4.2 , < 5", "", "Django", ">=4.2,<5"},
                  {4, "requests[socks,security]==2.31.0", "", "requests", "==2.31.0", {"socks", "security"}},
                  {5, "numpy==1.26.*", "", "numpy", "==1.26.*"}}},
    // Blanks inside the extras and around the clauses; every operator,
    // "==" beside others, two of them.
    AcceptedCase{"requests [ socks , security ] ~= 2.31 , <= 3.0\nscrapy>2,<3\nlxml<6 , >=4.9.3\n"
                 "nbconvert>=6.0.7,!=6.3.0,!=6.4.*\nmsgpack!=0.6.0\nodd===1.0-SNAPSHOT\n"
                 "twisted>=21,==21.2.0,<22\nsix==1.16,==1.16.0\n",
                 {{1, "requests [ socks , security ] ~= 2.31 , <= 3.0", "", "requests", "~=2.31,<=3.0",
                   {"socks", "security"}},
                  {2, "scrapy>2,<3", "", "scrapy", ">2,<3"},
                  {3, "lxml<6 , >=4.9.3", "", "lxml", "<6,>=4.9.3"},
                  {4, "nbconvert>=6.0.7,!=6.3.0,!=6.4.*", "", "nbconvert", ">=6.0.7,!=6.3.0,!=6.4.*"},
                  {5, "msgpack!=0.6.0", "", "msgpack", "!=0.6.0"},
                  {6, "odd===1.0-SNAPSHOT", "", "odd", "===1.0-SNAPSHOT"},
                  {7, "twisted>=21,==21.2.0,<22", "", "twisted", ">=21,==21.2.0,<22"},
                  {8, "six==1.16,==1.16.0", "", "six", "==1.16,==1.16.0"}}},
    // Versions as PEP 440 spells them, epochs among them; a local label
    // only with "==" and "!=".
    AcceptedCase{"a==v1.0rc1\nb==2.0.post1.dev3\nc==1.0+ubuntu.1\nd>=1.0a1\nE.F_G-h[x]\nf==0.0.5-beta-\n"
                 "g==1!2.0\nh!=1.0+local\n",
                 {{1, "a==v1.0rc1", "", "a", "==v1.0rc1"},
                  {2, "b==2.0.post1.dev3", "", "b", "==2.0.post1.dev3"},
                  {3, "c==1.0+ubuntu.1", "", "c", "==1.0+ubuntu.1"},
                  {4, "d>=1.0a1", "", "d", ">=1.0a1"},
                  {5, "E.F_G-h[x]", "", "E.F_G-h", "", {"x"}},
                  {6, "f==0.0.5-beta-", "", "f", "==0.0.5-beta-"},
                  {7, "g==1!2.0", "", "g", "==1!2.0"},
                  {8, "h!=1.0+local", "", "h", "!=1.0+local"}}},
    // Names near an archive's, which are projects' names to pip.
    AcceptedCase{"backports.tarfile\nzipp\npytest-tar\n",
                 {{1, "backports.tarfile", "", "backports.tarfile"}, {2, "zipp", "", "zipp"},
                  {3, "pytest-tar", "", "pytest-tar"}}},
    // Empty extras, as PEP 508 allows; a name of one character.
    AcceptedCase{"requests[]\nx\n", {{1, "requests[]", "", "requests"}, {2, "x", "", "x"}}},
    // A comment may hold any text, cmd's characters and non-ASCII included.
    AcceptedCase{"scrapy # 爬虫 %PATH% & | ^ ! \" -r x; @ \\ .\n", {{1, "scrapy", "", "scrapy"}}},
    // A line that is a comment as a whole is no continuation to pip, even
    // ending in "\\".
    AcceptedCase{"# shared by both labs \\\n  # and so is this \\\r\nscrapy\n", {{3, "scrapy", "", "scrapy"}}},
    // Markers as pip writes them: after ";" with or without blanks, the
    // marker's own quotes and characters kept for pip; "#" after a blank
    // begins a comment there too, as pip reads it.
    AcceptedCase{"torch>=2.2; sys_platform == 'darwin' and platform_machine == 'x86_64'\r\n"
                 "torch>=2.2 ; sys_platform != 'darwin' or platform_machine != 'x86_64'  # the rest\r\n"
                 "pywin32;os_name==\"nt\"\r\n"
                 "requests[socks] ==2.31.0 ; (python_version < \"3.8\" or extra == 'a/b:c@d') and 'win' in sys_platform\r\n",
                 {{1, "torch>=2.2; sys_platform == 'darwin' and platform_machine == 'x86_64'", "", "torch", ">=2.2", {},
                   "sys_platform == 'darwin' and platform_machine == 'x86_64'"},
                  {2, "torch>=2.2 ; sys_platform != 'darwin' or platform_machine != 'x86_64'", "", "torch", ">=2.2", {},
                   "sys_platform != 'darwin' or platform_machine != 'x86_64'"},
                  {3, "pywin32;os_name==\"nt\"", "", "pywin32", "", {}, "os_name==\"nt\""},
                  {4, "requests[socks] ==2.31.0 ; (python_version < \"3.8\" or extra == 'a/b:c@d') and 'win' in sys_platform",
                   "", "requests", "==2.31.0", {"socks"},
                   "(python_version < \"3.8\" or extra == 'a/b:c@d') and 'win' in sys_platform"}}},
    // Includes in each of pip's spellings, among requirements; the file as
    // written, a path among them.
    AcceptedCase{"-r base.txt\r\nscrapy\r\n  --requirement   ../common/web.txt  # shared\r\n"
                 "--requirement=C:/courses/ml.txt\r\n-r\textra-reqs.txt\r\n",
                 {{1, "-r base.txt", "base.txt"},
                  {2, "scrapy", "", "scrapy"},
                  {3, "--requirement   ../common/web.txt", "../common/web.txt"},
                  {4, "--requirement=C:/courses/ml.txt", "C:/courses/ml.txt"},
                  {5, "-r\textra-reqs.txt", "extra-reqs.txt"}}},
    // One project on several lines, each kept for pip.
    AcceptedCase{"Scrapy\nlxml\nscrapy>=2\n",
                 {{1, "Scrapy", "", "Scrapy"}, {2, "lxml", "", "lxml"}, {3, "scrapy>=2", "", "scrapy", ">=2"}}},
    // The last line needs no line end; exactly 64 KiB is accepted.
    AcceptedCase{"scrapy\n" + std::string(kLargestRequirementsFile - 7 - 5, '#') + "\nlxml",
                 {{1, "scrapy", "", "scrapy"}, {3, "lxml", "", "lxml"}}}),
    test_support::CaseNumber());

// The requirements the check looks for: one for each project whose lines'
// markers apply to the installation, as pip takes them.
struct CheckedCase {
    std::string bytes;
    std::vector<std::string> checked;  // each as "name clauses [extras]"
};

class CheckedRequirementsTest : public testing::TestWithParam<CheckedCase> {};

TEST_P(CheckedRequirementsTest, AreOnePerProjectWhoseMarkersApply)
{
    const RequirementsFileLines file = ParseRequirementsFile(GetParam().bytes);
    ASSERT_EQ(file.refusal, "");
    MarkerEnvironment environment;
    environment.platform_machine = "AMD64";
    environment.python_version = "3.11";
    environment.python_full_version = "3.11.4";
    std::vector<std::string> checked;
    for (const Requirement& requirement : CheckedRequirements(file.lines, environment)) {
        std::string shown = requirement.name + " " + ClausesText(requirement.clauses) + " [";
        for (const std::string& extra : requirement.extras) shown += extra + (&extra == &requirement.extras.back() ? "" : ",");
        checked.push_back(shown + "]");
    }
    EXPECT_EQ(checked, GetParam().checked) << GetParam().bytes;
}

INSTANTIATE_TEST_SUITE_P(Table, CheckedRequirementsTest, testing::Values(
    CheckedCase{"-r base.txt\nscrapy\n", {"scrapy  []"}},
    // The usual idiom: one project, two complementary markers.
    CheckedCase{"torch>=2.2; sys_platform == 'darwin' and platform_machine == 'x86_64'\n"
                "torch>=2.3; sys_platform != 'darwin' or platform_machine != 'x86_64'\n",
                {"torch >=2.3 []"}},
    // Lines of one project, names as pip compares them: the first line's
    // name and place, every clause and extra in the files' order.
    CheckedCase{"Zope.Interface>=5\nlxml\nrequests[socks]>=2.31\nzope_interface!=5.1,<7 ; os_name == 'nt'\n"
                "REQUESTS[security,socks]<3\n",
                {"Zope.Interface >=5,!=5.1,<7 []", "lxml  []", "requests >=2.31,<3 [socks,security]"}},
    // Contradicting lines are no fault here: the check will say so.
    CheckedCase{"numpy==1.26.4\nnumpy<1.26\n", {"numpy ==1.26.4,<1.26 []"}},
    // A project none of whose lines applies is not looked for at all.
    CheckedCase{"pywin32; sys_platform == 'linux'\nuvloop ; os_name != 'nt'\nnumpy\n"
                "colorama; python_version < '3.8'\nenum34 ; python_full_version < '3.4.0' or extra == 'x'\n",
                {"numpy  []"}},
    CheckedCase{"tomli; python_version < '3.11'\nexceptiongroup; python_version <= '3.11'\n"
                "x ; platform_machine == 'AMD64'\ny; platform_machine == 'x86'\n",
                {"exceptiongroup  []", "x  []"}}),
    test_support::CaseNumber());

// A marker that this installation cannot decide (its Python's version is
// not known) counts as applying: the check looks for the project rather
// than call the machine ready without it.
TEST(CheckedRequirementsTest, CountMarkersUndecidedForTheInstallationAsApplying)
{
    const RequirementsFileLines file =
        ParseRequirementsFile("tomli; python_version < '3.11'\npywin32; sys_platform == 'win32'\nuvloop; os_name != 'nt'\n");
    ASSERT_EQ(file.refusal, "");
    const std::vector<Requirement> checked = CheckedRequirements(file.lines, MarkerEnvironment{});
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_EQ(checked[0].name, "tomli");
    EXPECT_EQ(checked[1].name, "pywin32");
}

}  // namespace
