// How pip reaches the index on a company network: /cert, /proxy (and the
// machine's WinHTTP proxy) and /timeout through pysetup.exe under Wine, with
// the batch file's bytes, what the stand-ins received, and the values
// refused before anything is read or changed.
#include "support/broadcast_listener.h"
#include "support/case_names.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace test_support;
namespace fs = std::filesystem;

constexpr char kCertificate[] =
    "# the company's root CA\n"
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBszCCAVmgAwIBAgIUW2x0ZXN0LWNhLWZvci1weXNldHVwMAoGCCqGSM49BAMC\n"
    "-----END CERTIFICATE-----\n";

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(fs::path(Wide(path)), std::ios::binary) << bytes;
}

// `text` with "{work}" for the test's directory.
std::string Filled(const std::string& text, const std::string& work)
{
    return Replace(text, std::string("{work}"), work);
}

// The batch's lines, CR LF taken off; the last one (empty) kept.
std::vector<std::string> BatchLines(const std::string& bytes)
{
    return LogLines(bytes);
}

// A run with network settings, against the same run without them: the
// batch is that run's batch with `lines` after its first line, and the
// stand-ins see the same calls with pip's calls for those lines after the
// first. "{work}" is the test's directory.
struct SettingCase {
    const char* label;
    const char* others;    // the rest of the command line, in both runs
    const char* settings;  // the network settings
    std::vector<const char*> lines;     // the batch lines they add (UTF-8)
    std::vector<const char*> received;  // the arguments pip.exe receives for them
};

class NetworkSettingTest : public PysetupRunTest, public testing::WithParamInterface<SettingCase> {
protected:
    void SetUp() override
    {
        PysetupRunTest::SetUp();
        WriteBytes(work_ + "\\ca.pem", kCertificate);
        fs::create_directory(work_ + "\\my certs");
        WriteBytes(work_ + "\\my certs\\corp ca.pem", kCertificate);
        fs::create_directory(fs::path(Wide(work_ + "\\证书")));
        WriteBytes(work_ + "\\证书\\ca.pem", kCertificate);
        fs::create_directory(work_ + "\\wheels");
        WriteBytes(work_ + "\\course.txt", "pandas\n");
    }
};

// `text` with the name of a requirements copy's folder, new for each run
// ("pysetup-" and eight hexadecimal digits), as "pysetup-*".
std::string WithoutCopyFolder(std::string text)
{
    for (size_t at = text.find("\\pysetup-"); at != std::string::npos; at = text.find("\\pysetup-", at + 1))
        if (text.size() > at + 17 && text.find_first_not_of("0123456789ABCDEF", at + 9) == at + 17)
            text.replace(at + 9, 8, "*");
    return text;
}

std::vector<std::string> WithoutCopyFolder(std::vector<std::string> lines)
{
    for (std::string& line : lines) line = WithoutCopyFolder(line);
    return lines;
}

std::vector<Call> WithoutCopyFolder(std::vector<Call> calls)
{
    for (Call& call : calls) call.arguments = WithoutCopyFolder(call.arguments);
    return calls;
}

TEST_P(NetworkSettingTest, FollowTheIndexLineAndReachPip)
{
    const SettingCase& c = GetParam();
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.wideArguments = Wide(Filled(std::string("/quiet ") + c.others, work_));
    const ChildRun without = RunChild(options);
    ASSERT_EQ(without.exitCode, 0u) << without.err;
    const std::vector<std::string> batchWithout = BatchLines(ReadFileBytes(temp_ + "\\command.cmd"));
    const std::vector<Call> callsWithout = Calls();
    ASSERT_FALSE(callsWithout.empty());
    fs::remove(log_);
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", StringValue(kBasePath, REG_EXPAND_SZ));

    options.wideArguments = Wide(Filled(std::string("/quiet ") + c.others + " " + c.settings, work_));
    const ChildRun with = RunChild(options);

    EXPECT_EQ(with.exitCode, 0u);
    EXPECT_EQ(with.err, "");
    const std::string started = Gbk("命令正在执行...");
    ASSERT_NE(with.out.find(started), std::string::npos);
    EXPECT_EQ(with.out.substr(0, with.out.find(started)), without.out.substr(0, without.out.find(started)))
        << "nothing before the batch changes";
    std::vector<std::string> expected = {batchWithout.front()};
    for (const char* line : c.lines) expected.push_back(Gbk(Filled(line, work_)));
    expected.insert(expected.end(), batchWithout.begin() + 1, batchWithout.end());
    EXPECT_EQ(WithoutCopyFolder(BatchLines(ReadFileBytes(temp_ + "\\command.cmd"))), WithoutCopyFolder(expected));
    std::vector<Call> calls = {callsWithout.front()};
    for (const char* arguments : c.received)
        calls.push_back({install_ + "\\Scripts\\pip.exe", Gbk(Filled(arguments, work_)), install_, "1"});
    calls.insert(calls.end(), callsWithout.begin() + 1, callsWithout.end());
    EXPECT_EQ(WithoutCopyFolder(Calls()), WithoutCopyFolder(calls));
}

INSTANTIATE_TEST_SUITE_P(Table, NetworkSettingTest, testing::Values(
    SettingCase{"a certificate file", "", "/cert {work}\\ca.pem",
                {"pip config set global.cert \"{work}\\ca.pem\""}, {"config set global.cert {work}\\ca.pem"}},
    SettingCase{"relative to the current directory", "", "--CERT ca.pem",
                {"pip config set global.cert \"{work}\\ca.pem\""}, {"config set global.cert {work}\\ca.pem"}},
    SettingCase{"with spaces", "", "/cert \"{work}\\my certs\\corp ca.pem\"",
                {"pip config set global.cert \"{work}\\my certs\\corp ca.pem\""},
                {"config set global.cert \"{work}\\my certs\\corp ca.pem\""}},
    SettingCase{"a name in the code page", "", "/cert {work}\\证书\\ca.pem",
                {"pip config set global.cert \"{work}\\证书\\ca.pem\""}, {"config set global.cert {work}\\证书\\ca.pem"}},
    SettingCase{"a proxy", "", "/proxy http://proxy.example:3128",
                {"pip config set global.proxy http://proxy.example:3128"},
                {"config set global.proxy http://proxy.example:3128"}},
    SettingCase{"the scheme in lower case", "", "--proxy HTTPS://Proxy-1.Example.COM:8443",
                {"pip config set global.proxy https://Proxy-1.Example.COM:8443"},
                {"config set global.proxy https://Proxy-1.Example.COM:8443"}},
    SettingCase{"an IPv4 address", "", "/proxy http://10.0.0.254:65535",
                {"pip config set global.proxy http://10.0.0.254:65535"},
                {"config set global.proxy http://10.0.0.254:65535"}},
    SettingCase{"a timeout", "", "/timeout 60", {"pip config set global.timeout 60"},
                {"config set global.timeout 60"}},
    SettingCase{"leading zeros dropped", "", "--timeout 0600", {"pip config set global.timeout 600"},
                {"config set global.timeout 600"}},
    SettingCase{"all three, in the batch's order whatever the line's", "",
                "/timeout 1 /proxy http://proxy.example:3128 /cert ca.pem",
                {"pip config set global.cert \"{work}\\ca.pem\"", "pip config set global.proxy http://proxy.example:3128",
                 "pip config set global.timeout 1"},
                {"config set global.cert {work}\\ca.pem", "config set global.proxy http://proxy.example:3128",
                 "config set global.timeout 1"}},
    SettingCase{"all users", "/allusers", "/cert ca.pem /proxy http://proxy.example:3128 /timeout 60",
                {"pip config --global set global.cert \"{work}\\ca.pem\"",
                 "pip config --global set global.proxy http://proxy.example:3128",
                 "pip config --global set global.timeout 60"},
                {"config --global set global.cert {work}\\ca.pem",
                 "config --global set global.proxy http://proxy.example:3128", "config --global set global.timeout 60"}},
    SettingCase{"a requirements file", "/requirements course.txt",
                "/cert ca.pem /proxy http://proxy.example:3128 /timeout 60",
                {"pip config set global.cert \"{work}\\ca.pem\"", "pip config set global.proxy http://proxy.example:3128",
                 "pip config set global.timeout 60"},
                {"config set global.cert {work}\\ca.pem", "config set global.proxy http://proxy.example:3128",
                 "config set global.timeout 60"}},
    SettingCase{"a folder of wheels", "/find-links wheels /index-url https://nexus.example.com/pypi/simple",
                "/cert ca.pem /timeout 60",
                {"pip config set global.cert \"{work}\\ca.pem\"", "pip config set global.timeout 60"},
                {"config set global.cert {work}\\ca.pem", "config set global.timeout 60"}}),
    CaseNumber());

// The machine's WinHTTP proxy as `netsh winhttp set proxy` keeps it: the
// binary value WinHttpSettings (a header of three DWORDs, the proxy list's
// length and bytes, the bypass list's length and bytes). Wine's winhttp
// reads it for a 32-bit program from the 32-bit view, and only with the
// header 0x18, a counter of 0 and the proxy flag (2) set; the value is put
// back as it was afterwards.
constexpr char kConnections[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

RawValue WinHttpSettings(DWORD flags, const std::string& proxy, const std::string& bypass)
{
    RawValue value;
    value.exists = true;
    value.type = REG_BINARY;
    const auto dword = [&](DWORD number) {
        for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<BYTE>(number >> (8 * i)));
    };
    dword(0x18);
    dword(0);
    dword(flags);
    dword(static_cast<DWORD>(proxy.size()));
    value.data.insert(value.data.end(), proxy.begin(), proxy.end());
    dword(static_cast<DWORD>(bypass.size()));
    value.data.insert(value.data.end(), bypass.begin(), bypass.end());
    return value;
}

class WinHttpProxyTest : public PysetupRunTest {
protected:
    void TearDown() override
    {
        WriteRaw(HKEY_LOCAL_MACHINE, kConnections, "WinHttpSettings", saved_, KEY_WOW64_32KEY);
        PysetupRunTest::TearDown();
    }

    // A run with /proxy winhttp and the setting `value`; Wine's winhttp
    // would take the Unix http_proxy in place of a missing setting.
    ChildRun RunWith(const RawValue& value)
    {
        WriteRaw(HKEY_LOCAL_MACHINE, kConnections, "WinHttpSettings", value, KEY_WOW64_32KEY);
        RegisterInstall(Wide(install_));
        ChildOptions options = Options();
        options.arguments = "/quiet /log " + work_ + "\\run.log /proxy WinHTTP";
        options.unsetEnv = {"http_proxy", "https_proxy"};
        return RunChild(options);
    }

    RawValue saved_ = ReadRaw(HKEY_LOCAL_MACHINE, kConnections, "WinHttpSettings", KEY_WOW64_32KEY);
};

TEST_F(WinHttpProxyTest, ListOfTheMachineGivesPipItsProxyForHttps)
{
    struct Case {
        const char* list;
        const char* server;
    };
    for (const Case& c : {Case{"proxy.example:3128", "proxy.example:3128"},
                          Case{"http=a.example:8080;https=b.example:8443", "b.example:8443"},
                          Case{"https=http://b.example:8443 http=a.example:8080", "b.example:8443"},
                          Case{"http=a.example:8080", "a.example:8080"},
                          Case{"https=b.example:8443;https=c.example:9443", "b.example:8443"},
                          Case{"ftp=f.example:21;http=http://a.example:8080", "a.example:8080"}}) {
        SCOPED_TRACE(c.list);
        fs::remove(log_);
        fs::remove(work_ + "\\run.log");
        const ChildRun run = RunWith(WinHttpSettings(3, c.list, "<local>;*.example.com"));

        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.err, "");
        const std::string first = Lines({std::string("使用 WinHTTP 代理: ") + c.server});
        EXPECT_EQ(run.out.substr(0, first.size()), first) << "the run's first line";
        const std::vector<std::string> log = LogLines(ReadFileBytes(work_ + "\\run.log"));
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[1], std::string("使用 WinHTTP 代理: ") + c.server) << "the log's first line after its header";
        const std::vector<std::string> batch = LogLines(ReadFileBytes(temp_ + "\\command.cmd"));
        ASSERT_GE(batch.size(), 2u);
        EXPECT_EQ(batch[1], std::string("pip config set global.proxy http://") + c.server);
        const std::vector<Call> calls = Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[1].arguments, std::string("config set global.proxy http://") + c.server);
    }
}

TEST_F(WinHttpProxyTest, NoneSetEndsTheRunBeforeAnyChange)
{
    for (const RawValue& value : {RawValue{}, WinHttpSettings(1, "", ""), WinHttpSettings(3, "ftp=f.example:21", ""),
                                  WinHttpSettings(3, "", "<local>")}) {
        SCOPED_TRACE(value.data.size());
        const RawValue before = MachinePath();
        const ChildRun run = RunWith(value);

        EXPECT_EQ(run.exitCode, 87u);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, Lines({"未设置 WinHTTP 代理"}));
        EXPECT_EQ(MachinePath().data, before.data);
        EXPECT_TRUE(NamesIn(temp_).empty());
        EXPECT_TRUE(Calls().empty());
        EXPECT_FALSE(fs::exists(work_ + "\\run.log"));
    }
}

TEST_F(WinHttpProxyTest, ServerThatIsNoProxyAddressIsRefusedAsOneGivenOnTheCommandLine)
{
    const ChildRun run = RunWith(WinHttpSettings(3, "https=proxy.example", ""));

    EXPECT_EQ(run.exitCode, 87u);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, Lines({"/proxy 的代理地址无效: http://proxy.example（缺少端口）"}));
    EXPECT_TRUE(Calls().empty());
}

// A value that is refused ends the run before anything is read or changed;
// "{work}" is the test's directory.
struct RefusedCase {
    const char* arguments;  // UTF-8
    const char* error;      // the line on standard error (UTF-8)
};

class RefusedSettingTest : public PysetupRunTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSettingTest, EndsTheRunAtOnceWithTheReason)
{
    const RefusedCase& c = GetParam();
    RegisterInstall(Wide(install_));
    WriteBytes(work_ + "\\notes.txt", "BEGIN CERTIFICATE, but not a PEM block\r\n");
    WriteBytes(work_ + "\\ca.cer", std::string("\x30\x82\x01\xb3\x30\x82\x01\x59\xa0\x03\x02\x01\x02", 13));
    WriteBytes(work_ + "\\begin-only.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n");
    for (const char* folder : {"100%", "certs!", "\u0E01\u0E02"}) {
        fs::create_directory(fs::path(Wide(work_ + "\\" + folder)));
        WriteBytes(work_ + "\\" + folder + "\\ca.pem", kCertificate);
    }
    const RawValue before = MachinePath();
    ChildOptions options = Options();
    options.wideArguments = Wide(Filled(std::string("/log {work}\\run.log ") + c.arguments, work_));

    BroadcastListener listener;
    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 87u) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
    EXPECT_EQ(run.err, Lines({Filled(c.error, work_)})) << c.arguments;
    EXPECT_EQ(MachinePath().data, before.data) << c.arguments;
    EXPECT_EQ(listener.EnvironmentChanges(), 0) << c.arguments;
    EXPECT_TRUE(NamesIn(temp_).empty()) << c.arguments;
    EXPECT_TRUE(Calls().empty()) << c.arguments;
    EXPECT_FALSE(fs::exists(work_ + "\\run.log")) << c.arguments;
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedSettingTest, testing::Values(
    RefusedCase{"/cert {work}\\notes.txt",
                "/cert 的证书文件无效: {work}\\notes.txt（没有 -----BEGIN CERTIFICATE----- 块，须为 PEM（Base64）格式）"},
    // What the certificate manager exports as "DER encoded binary X.509".
    RefusedCase{"/cert {work}\\ca.cer",
                "/cert 的证书文件无效: {work}\\ca.cer（没有 -----BEGIN CERTIFICATE----- 块，须为 PEM（Base64）格式）"},
    RefusedCase{"/cert {work}\\begin-only.pem",
                "/cert 的证书文件无效: {work}\\begin-only.pem（没有 -----BEGIN CERTIFICATE----- 块，须为 PEM（Base64）格式）"},
    RefusedCase{"/cert {work}\\100%\\ca.pem", "/cert 的证书文件无效: {work}\\100%\\ca.pem（含有引号、%、! 或控制字符）"},
    RefusedCase{"/cert {work}\\certs!\\ca.pem", "/cert 的证书文件无效: {work}\\certs!\\ca.pem（含有引号、%、! 或控制字符）"},
    RefusedCase{"/cert \"{work}\\a\\\"b.pem\"", "/cert 的证书文件无效: {work}\\a\"b.pem（含有引号、%、! 或控制字符）"},
    // Thai has no form in code page 936, which the batch file is written in.
    RefusedCase{"/cert {work}\\\u0E01\u0E02\\ca.pem",
                "/cert 的证书文件无效: {work}\\??\\ca.pem（含有 ANSI 代码页 936 中没有的字符）"},
    RefusedCase{"/proxy http://alice@proxy.example:3128", "/proxy 不能包含用户名或密码"},
    RefusedCase{"/proxy http://alice:secret@proxy.example:3128", "/proxy 不能包含用户名或密码"},
    RefusedCase{"/proxy alice:secret@proxy.example:3128", "/proxy 不能包含用户名或密码"},
    RefusedCase{"/proxy \"\"", "/proxy 的代理地址无效: （地址为空）"},
    RefusedCase{"/proxy proxy.example:3128", "/proxy 的代理地址无效: proxy.example:3128（须以 http:// 或 https:// 开头）"},
    RefusedCase{"/proxy socks5://proxy.example:1080",
                "/proxy 的代理地址无效: socks5://proxy.example:1080（须以 http:// 或 https:// 开头）"},
    RefusedCase{"/proxy http://proxy.example", "/proxy 的代理地址无效: http://proxy.example（缺少端口）"},
    RefusedCase{"/proxy http://proxy.example/:3128", "/proxy 的代理地址无效: http://proxy.example/:3128（缺少端口）"},
    RefusedCase{"/proxy http://proxy.example:3128/", "/proxy 的代理地址无效: http://proxy.example:3128/（端口后不能有路径或其他内容）"},
    RefusedCase{"/proxy http://proxy.example:3128/pac",
                "/proxy 的代理地址无效: http://proxy.example:3128/pac（端口后不能有路径或其他内容）"},
    RefusedCase{"/proxy http://proxy.example:0", "/proxy 的代理地址无效: http://proxy.example:0（端口须为 1 到 65535 之间的整数）"},
    RefusedCase{"/proxy http://proxy.example:65536",
                "/proxy 的代理地址无效: http://proxy.example:65536（端口须为 1 到 65535 之间的整数）"},
    RefusedCase{"/proxy http://proxy.example:31x8",
                "/proxy 的代理地址无效: http://proxy.example:31x8（端口须为 1 到 65535 之间的整数）"},
    RefusedCase{"/proxy http://:3128", "/proxy 的代理地址无效: http://:3128（主机名无效，须为主机名或 IPv4 地址）"},
    RefusedCase{"/proxy http://proxy_1.example:3128",
                "/proxy 的代理地址无效: http://proxy_1.example:3128（主机名无效，须为主机名或 IPv4 地址）"},
    RefusedCase{"/proxy http://-proxy.example:3128",
                "/proxy 的代理地址无效: http://-proxy.example:3128（主机名无效，须为主机名或 IPv4 地址）"},
    RefusedCase{"/proxy http://proxy..example:3128",
                "/proxy 的代理地址无效: http://proxy..example:3128（主机名无效，须为主机名或 IPv4 地址）"},
    RefusedCase{"/proxy http://10.0.0.256:3128",
                "/proxy 的代理地址无效: http://10.0.0.256:3128（主机名无效，须为主机名或 IPv4 地址）"},
    RefusedCase{"/proxy http://10.0.0:3128", "/proxy 的代理地址无效: http://10.0.0:3128（主机名无效，须为主机名或 IPv4 地址）"},
    RefusedCase{"/proxy http://10.0.0.1.5:3128",
                "/proxy 的代理地址无效: http://10.0.0.1.5:3128（主机名无效，须为主机名或 IPv4 地址）"},
    RefusedCase{"/proxy http://10.0.0.01:3128",
                "/proxy 的代理地址无效: http://10.0.0.01:3128（主机名无效，须为主机名或 IPv4 地址）"},
    RefusedCase{"/proxy http://[::1]:3128", "/proxy 的代理地址无效: http://[::1]:3128（主机名无效，须为主机名或 IPv4 地址）"},
    RefusedCase{"/proxy http://代理.example:3128",
                "/proxy 的代理地址无效: http://代理.example:3128（主机名无效，须为主机名或 IPv4 地址）"},
    RefusedCase{"/timeout 0", "/timeout 的值无效: 0（应为 1 到 600 之间的整数）"},
    RefusedCase{"/timeout 601", "/timeout 的值无效: 601（应为 1 到 600 之间的整数）"},
    RefusedCase{"/timeout 99999999999999999999", "/timeout 的值无效: 99999999999999999999（应为 1 到 600 之间的整数）"},
    RefusedCase{"/timeout 6o", "/timeout 的值无效: 6o（应为 1 到 600 之间的整数）"},
    RefusedCase{"/timeout 1.5", "/timeout 的值无效: 1.5（应为 1 到 600 之间的整数）"},
    RefusedCase{"/timeout \" 60\"", "/timeout 的值无效:  60（应为 1 到 600 之间的整数）"},
    RefusedCase{"/timeout \"\"", "/timeout 的值无效: （应为 1 到 600 之间的整数）"},
    // The certificate is judged first, then the proxy, then the timeout;
    // the package source before all three.
    RefusedCase{"/timeout 0 /proxy http://proxy.example /cert {work}\\notes.txt",
                "/cert 的证书文件无效: {work}\\notes.txt（没有 -----BEGIN CERTIFICATE----- 块，须为 PEM（Base64）格式）"},
    RefusedCase{"/timeout 0 /proxy http://proxy.example", "/proxy 的代理地址无效: http://proxy.example（缺少端口）"},
    RefusedCase{"/cert {work}\\notes.txt /find-links {work}\\no-such-folder",
                "软件包目录无效: {work}\\no-such-folder（不存在或无法访问）"}),
    CaseNumber());

// A file that cannot be read: what the system says.
TEST_F(PysetupRunTest, CertificateFileThatCannotBeReadIsRefusedWithTheSystemsMessage)
{
    RegisterInstall(Wide(install_));
    fs::create_directory(work_ + "\\a folder");
    struct Case {
        std::string file;
        DWORD code;
    };
    for (const Case& c : {Case{work_ + "\\no-such.pem", ERROR_FILE_NOT_FOUND},
                          Case{work_ + "\\no-such-folder\\ca.pem", ERROR_PATH_NOT_FOUND},
                          Case{work_ + "\\a folder", ERROR_ACCESS_DENIED}}) {
        SCOPED_TRACE(c.file);
        const std::string message = SystemText(c.code);
        ChildOptions options = Options();
        options.arguments = "/cert \"" + c.file + "\"";

        const ChildRun run = RunChild(options);

        EXPECT_EQ(run.exitCode, 87u);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, Gbk("/cert 的证书文件无效: ") + c.file + Gbk("（") + message + Gbk("）\r\n"));
        EXPECT_TRUE(NamesIn(temp_).empty());
        EXPECT_TRUE(Calls().empty());
    }
}

TEST_F(PysetupRunTest, CertificateFileOrdinaryUsersCouldReplaceIsRefused)
{
    RegisterInstall(Wide(install_));
    struct Case {
        std::string changeable;  // what Everyone may change
        std::string file;
    };
    for (const Case& c : {Case{work_ + "\\open\\ca.pem", work_ + "\\open\\ca.pem"},
                          Case{work_ + "\\shared", work_ + "\\shared\\certs\\ca.pem"}}) {
        SCOPED_TRACE(c.file);
        fs::create_directories(fs::path(c.file).parent_path());
        WriteBytes(c.file, kCertificate);
        LetEveryoneChange(c.changeable);
        ChildOptions options = Options();
        options.arguments = "/log " + work_ + "\\run.log /cert " + c.file;

        const ChildRun run = RunChild(options);

        EXPECT_EQ(run.exitCode, 87u);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, Lines({"/cert 的证书文件所在位置普通用户可写: " + c.changeable + "（Everyone）"}));
        EXPECT_TRUE(NamesIn(temp_).empty());
        EXPECT_TRUE(Calls().empty());
        EXPECT_FALSE(fs::exists(work_ + "\\run.log"));
    }
}

}  // namespace
