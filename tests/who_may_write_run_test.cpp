// The rule of who may write through pysetup.exe under Wine, for what it
// holds back before anything is changed: pip's machine-wide configuration
// folder (made by the run when missing), a course's file and what it
// includes, with and without /requirements-sha256, and a folder of wheels;
// and for the Path warning, which holds nothing back. Wine keeps of an
// access list what the Unix mode holds, a grant to Everyone: the other
// accounts and owners are in the rule's own table.
#include "platform/sha256.h"
#include "support/case_names.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

using namespace test_support;
namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The DACL of `path` as Wine reads it back, in SDDL.
std::string DaclOf(const std::string& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return "unreadable";
    char* sddl = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl,
                                                         nullptr);
    std::string text = sddl ? sddl : "";
    LocalFree(sddl);
    LocalFree(descriptor);
    return text;
}

// A pip.ini that sends line 2 of the batch to a user's own wheels.
const char kPlantedConfig[] = "[global]\r\nfind-links = C:\\Users\\me\\wheels\r\n";

class PipConfigFolderTest : public PysetupRunTest {
protected:
    void SetUp() override
    {
        PysetupRunTest::SetUp();
        RegisterInstall(Wide(install_));
    }
};

// Missing: made before the batch, with an access list of its own. Wine
// keeps of it only the Unix mode: a folder made with no access list gives
// Everyone read and execute, this one gives Everyone nothing.
TEST_F(PipConfigFolderTest, MissingIsMadeWithItsOwnAccessListAndTheBatchRuns)
{
    fs::remove(pipConfig_);
    const std::string plain = work_ + "\\plain";
    ASSERT_TRUE(CreateDirectoryA(plain.c_str(), nullptr));
    ASSERT_NE(DaclOf(plain).find(";;;WD)"), std::string::npos) << DaclOf(plain);
    ChildOptions options = Options();
    options.arguments = "/quiet";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(fs::is_directory(pipConfig_));
    EXPECT_EQ(DaclOf(pipConfig_).find(";;;WD)"), std::string::npos) << DaclOf(pipConfig_);
    ExpectSetUpWith(install_, "pip's folder made");
    EXPECT_EQ(run.out.find(Gbk("pip 的全局配置目录")), std::string::npos) << Utf8FromGbk(run.out);
}

// It is made before the batch: where it cannot be made, no batch runs.
TEST_F(PipConfigFolderTest, WhereItCannotBeMadeNoBatchRuns)
{
    ChildOptions options = Options();
    options.arguments = "/quiet";
    options.setEnv["ProgramData"] = work_ + "\\no-such-folder";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 2u);
    // The text of an I/O error 3, as every failed file step of the batch gives it.
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, kAdded, kAdded, "执行过程中发生错误: Invalid filename"}));
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(fs::exists(temp_ + "\\command.cmd"));
}

// What Everyone may write, the folder, a file in it or a folder above:
// refused before anything is read or changed, naming it.
struct UnsafeConfigCase {
    const char* label;
    const char* changeable;  // below the test's ProgramData
};

class UnsafePipConfigTest : public PipConfigFolderTest, public testing::WithParamInterface<UnsafeConfigCase> {};

TEST_P(UnsafePipConfigTest, IsRefusedAndNothingChanges)
{
    const UnsafeConfigCase& c = GetParam();
    WriteFile(pipConfig_ + "\\pip.ini", kPlantedConfig);
    const std::string changeable = programData_ + c.changeable;
    LetEveryoneChange(changeable);
    const FILETIME written = EnvironmentKeyWritten();
    ChildOptions options = Options();
    options.arguments = "/quiet /allusers /log " + work_ + "\\run.log";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 87u) << c.label;
    EXPECT_EQ(run.out, "") << c.label;
    EXPECT_EQ(run.err, Lines({"pip 的全局配置目录普通用户可写: " + changeable + "（Everyone）"})) << c.label;
    EXPECT_TRUE(Calls().empty()) << c.label;
    EXPECT_TRUE(NamesIn(temp_).empty()) << c.label;
    EXPECT_EQ(TextOf(MachinePath()), kBasePath) << c.label;
    EXPECT_TRUE(EnvironmentKeyWritten() == written) << c.label;
    EXPECT_FALSE(fs::exists(work_ + "\\run.log")) << c.label;
    EXPECT_EQ(ReadFileBytes(pipConfig_ + "\\pip.ini"), kPlantedConfig) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, UnsafePipConfigTest, testing::Values(
    UnsafeConfigCase{"the folder", "\\pip"},
    UnsafeConfigCase{"its pip.ini", "\\pip\\pip.ini"},
    UnsafeConfigCase{"the folder above", ""}),
    CaseNumber());

// A dry run says which would happen, and changes nothing.
TEST_F(PipConfigFolderTest, DryRunSaysWhetherItWouldBeMadeOrRefused)
{
    fs::remove(pipConfig_);
    ChildOptions options = Options();
    options.arguments = "/whatif /quiet";

    const ChildRun missing = RunChild(options);

    EXPECT_EQ(missing.exitCode, 0u);
    EXPECT_EQ(missing.out, Lines({"[预演] Python 安装目录: " + install_, "[预演] " + std::string(kAdded),
                                  "[预演] " + std::string(kAdded), "[预演] 将创建 pip 的全局配置目录: " + pipConfig_}));
    EXPECT_FALSE(fs::exists(pipConfig_));

    fs::create_directory(pipConfig_);
    LetEveryoneChange(pipConfig_);
    const ChildRun unsafe = RunChild(options);

    EXPECT_EQ(unsafe.exitCode, 87u);
    EXPECT_EQ(unsafe.out, Lines({"[预演] pip 的全局配置目录普通用户可写: " + pipConfig_ + "（Everyone）"}));
    EXPECT_EQ(unsafe.err, "");
    EXPECT_EQ(TextOf(MachinePath()), kBasePath);
    EXPECT_TRUE(Calls().empty());
}

// A check writes no batch: pip's folder is not its matter.
TEST_F(PipConfigFolderTest, CheckDoesNotLookAtIt)
{
    LetEveryoneChange(pipConfig_);
    ChildOptions options = Options();
    options.arguments = "/check /quiet";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find(Gbk("pip 的全局配置目录")), std::string::npos) << Utf8FromGbk(run.out);
    EXPECT_NE(run.out.find(Lines({"不在PATH中: " + install_})), std::string::npos) << Utf8FromGbk(run.out);
}

// A course's file that includes another; the list pip reads of them.
const char kCourse[] = "numpy\r\n-r base.txt\r\n";
const char kBase[] = "pandas\r\n";
const char kCopy[] = "numpy\r\npandas\r\n";
// The SHA-256 of kCopy, as Python's hashlib gives it.
const char kCopySha256[] = "48155bbd1c9e04413103c1e4b4701879cb8b0ed6161b452f285324241e4bf7df";

class CourseFileTest : public PysetupRunTest {
protected:
    void SetUp() override
    {
        PysetupRunTest::SetUp();
        RegisterInstall(Wide(install_));
        courses_ = work_ + "\\courses";
        fs::create_directories(courses_);
        WriteFile(courses_ + "\\course.txt", kCourse);
        WriteFile(courses_ + "\\base.txt", kBase);
        fs::create_directories(work_ + "\\wheels");
        WriteFile(work_ + "\\wheels\\numpy-2.0-py3-none-any.whl", "PK");
    }

    std::string courses_;
};

// What Everyone may write: refused, naming it, before anything is read or
// changed.
struct UnsafeSourceCase {
    const char* label;
    const char* changeable;  // relative to the test's directory
    const char* arguments;   // "{work}" for it
    const char* line;        // before the location
};

class UnsafeSourceTest : public CourseFileTest, public testing::WithParamInterface<UnsafeSourceCase> {};

TEST_P(UnsafeSourceTest, IsRefusedNamingWhatEveryoneMayWrite)
{
    const UnsafeSourceCase& c = GetParam();
    const std::string changeable = work_ + c.changeable;
    LetEveryoneChange(changeable);
    ChildOptions options = Options();
    options.arguments = "/quiet " + Replace(std::string(c.arguments), std::string("{work}"), work_);

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 87u) << c.label;
    EXPECT_EQ(run.out, "") << c.label;
    EXPECT_EQ(run.err, Lines({c.line + changeable + "（Everyone）"})) << c.label;
    EXPECT_TRUE(Calls().empty()) << c.label;
    EXPECT_TRUE(NamesIn(temp_).empty()) << c.label;
    EXPECT_EQ(TextOf(MachinePath()), kBasePath) << c.label;
}

const char kUnsafeList[] = "软件包清单所在位置普通用户可写，请用 /requirements-sha256 指定校验值: ";

INSTANTIATE_TEST_SUITE_P(Table, UnsafeSourceTest, testing::Values(
    UnsafeSourceCase{"the course's file", "\\courses\\course.txt", "/requirements {work}\\courses\\course.txt",
                     kUnsafeList},
    UnsafeSourceCase{"the file it includes", "\\courses\\base.txt", "/requirements {work}\\courses\\course.txt",
                     kUnsafeList},
    UnsafeSourceCase{"their folder", "\\courses", "/requirements {work}\\courses\\course.txt", kUnsafeList},
    UnsafeSourceCase{"the folder of wheels", "\\wheels", "/find-links {work}\\wheels", "软件包目录普通用户可写: "},
    UnsafeSourceCase{"a wheel in it", "\\wheels\\numpy-2.0-py3-none-any.whl", "/find-links {work}\\wheels",
                     "软件包目录普通用户可写: "}),
    CaseNumber());

// The check prints the list's SHA-256; with it as the pin, a file anyone
// may write is accepted, and the pin is that of the copy pip read.
TEST_F(CourseFileTest, ThePinTheCheckPrintsAcceptsTheListWhereverItLies)
{
    LetEveryoneChange(courses_ + "\\base.txt");
    LetEveryoneChange(courses_);
    ChildOptions options = Options();
    options.arguments = "/check /quiet /requirements " + courses_ + "\\course.txt";

    const ChildRun check = RunChild(options);

    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.out.substr(0, Lines({"软件包清单 SHA-256: " + std::string(kCopySha256)}).size()),
              Lines({"软件包清单 SHA-256: " + std::string(kCopySha256)}))
        << Utf8FromGbk(check.out);

    options.arguments = "/quiet /requirements " + courses_ + "\\course.txt /requirements-sha256 " +
                        std::string(kCopySha256);
    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u) << Utf8FromGbk(run.out) << Utf8FromGbk(run.err);
    const std::string read = ReadFileBytes(work_ + "\\pip-read.txt");
    EXPECT_EQ(read, kCopy);
    EXPECT_EQ(platform::Sha256Hex(read), kCopySha256);
}

// A pin in capitals is the same pin; one digit off refuses the list.
TEST_F(CourseFileTest, AnotherPinIsRefused)
{
    std::string wrong = kCopySha256;
    wrong.back() = 'e';
    std::string capitals = kCopySha256;
    for (char& c : capitals) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    for (const auto& [pin, refused] : {std::pair{wrong, true}, std::pair{capitals, false}}) {
        SCOPED_TRACE(pin);
        ChildOptions options = Options();
        options.arguments = "/quiet /requirements " + courses_ + "\\course.txt /requirements-sha256 " + pin;

        const ChildRun run = RunChild(options);

        if (!refused) {
            EXPECT_EQ(run.exitCode, 0u);
            continue;
        }
        EXPECT_EQ(run.exitCode, 87u);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, Lines({"软件包清单的 SHA-256 不符: " + courses_ + "\\course.txt"}));
        EXPECT_TRUE(Calls().empty());
        EXPECT_TRUE(NamesIn(temp_).empty());
    }
}

// A dry run still reads no file: neither the list nor its pin is judged.
TEST_F(CourseFileTest, DryRunReadsNoList)
{
    LetEveryoneChange(courses_ + "\\course.txt");
    ChildOptions options = Options();
    options.arguments = "/whatif /quiet /requirements " + courses_ + "\\absent.txt /requirements-sha256 " +
                        std::string(64, '0');

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Lines({"[预演] Python 安装目录: " + install_, "[预演] " + std::string(kAdded),
                              "[预演] " + std::string(kAdded)}));
}

// The Path warning stays a warning: the directory is still added, and the
// line names what Everyone may write and who.
TEST_F(PysetupRunTest, PathWarningNamesWhatEveryoneMayWriteAndTheDirectoryIsStillAdded)
{
    RegisterInstall(Wide(install_));
    LetEveryoneChange(install_);
    ChildOptions options = Options();
    options.arguments = "/quiet";

    const ChildRun run = RunChild(options);

    const std::string warning = "警告: 普通用户可写，放在系统PATH中存在提权风险: " + install_ + "（Everyone）";
    EXPECT_NE(run.out.find(Lines({"Python 安装目录: " + install_, kAdded, warning, kAdded, warning})),
              std::string::npos)
        << Utf8FromGbk(run.out);
    ExpectSetUpWith(install_, "an install directory Everyone may write");
}

}  // namespace
