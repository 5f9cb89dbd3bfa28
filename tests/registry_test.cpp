#include "platform/errors.h"
#include "platform/registry.h"
#include "support/registry_scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

using platform::TRegistry;
using platform::TStringList;
using namespace test_support;

constexpr char kScratch[] = "Software\\pysetup-tests\\registry";

class RegistryTest : public testing::Test {
protected:
    void SetUp() override { DeleteTree(HKEY_CURRENT_USER, kScratch); }
    void TearDown() override { DeleteTree(HKEY_CURRENT_USER, kScratch); }

    static std::string Sub(const std::string& name) { return std::string(kScratch) + "\\" + name; }

    static void Put(const std::string& name, const RawValue& value)
    {
        WriteRaw(HKEY_CURRENT_USER, kScratch, name, value);
    }
};

TEST_F(RegistryTest, OpenKeyWithoutCreatingIsFalseForAMissingKeyAndCreatesNothing)
{
    TRegistry registry(KEY_READ);
    EXPECT_FALSE(registry.OpenKey(kScratch, false));
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, "Software\\pysetup-tests", "").exists);
    HKEY probe = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kScratch, 0, KEY_READ, &probe), ERROR_SUCCESS);
}

TEST_F(RegistryTest, OpenKeyCreatingMakesTheKeyCurrent)
{
    TRegistry registry(KEY_READ | KEY_WRITE);
    ASSERT_TRUE(registry.OpenKey(kScratch, true));
    registry.WriteString("made", "here");
    EXPECT_EQ(TextOf(ReadRaw(HKEY_CURRENT_USER, kScratch, "made")), L"here");
}

TEST_F(RegistryTest, FailedOpenKeepsTheCurrentKeyAndCloseForgetsIt)
{
    Put("name", StringValue(L"value"));
    TRegistry registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKey(kScratch, false));
    EXPECT_FALSE(registry.OpenKey(Sub("missing"), false));
    EXPECT_EQ(registry.ReadString("name"), "value");
    registry.CloseKey();
    EXPECT_EQ(registry.ReadString("name"), "");
}

TEST_F(RegistryTest, PathsResolveAgainstTheRootKey)
{
    Put("name", StringValue(L"in the scratch key"));
    TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.OpenKey(kScratch, false));
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(kScratch, false));
    EXPECT_EQ(registry.ReadString("name"), "in the scratch key");
}

TEST_F(RegistryTest, KeyNamesComeInEnumerationOrderAndReplaceTheList)
{
    for (const char* name : {"3.9", "2.7", "3.10", "3.11-32"}) CreateKey(HKEY_CURRENT_USER, Sub(name));
    TStringList expected;
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kScratch, 0, KEY_READ, &key), ERROR_SUCCESS);
        char name[64];
        for (DWORD i = 0;; ++i) {
            DWORD length = sizeof name;
            if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            expected.emplace_back(name, length);
        }
        RegCloseKey(key);
    }
    ASSERT_EQ(expected.size(), 4u);

    TRegistry registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKey(kScratch, false));
    TStringList names = {"left over"};
    registry.GetKeyNames(names);
    EXPECT_EQ(names, expected);
}

TEST_F(RegistryTest, KeyNamesOfNoKeyAreAnEmptyList)
{
    TRegistry registry(KEY_READ);
    TStringList names = {"left over"};
    registry.GetKeyNames(names);
    EXPECT_TRUE(names.empty());
}

struct ReadCase {
    const char* label;
    RawValue stored;
    const char* expected;
};

RawValue Bytes(DWORD type, std::vector<BYTE> data)
{
    RawValue value;
    value.exists = true;
    value.type = type;
    value.data = std::move(data);
    return value;
}

TEST_F(RegistryTest, ReadStringReadsStringTypesUpToTheFirstNul)
{
    const ReadCase cases[] = {
        {"REG_SZ", StringValue(L"C:\\Python39\\"), "C:\\Python39\\"},
        {"REG_EXPAND_SZ, not expanded", StringValue(L"%SystemRoot%\\py", REG_EXPAND_SZ), "%SystemRoot%\\py"},
        {"embedded NUL", StringValue(std::wstring(L"ab\0cd", 5)), "ab"},
        {"no terminating NUL", Bytes(REG_SZ, {'a', 0, 'b', 0}), "ab"},
        {"empty REG_SZ", Bytes(REG_SZ, {}), ""},
        {"REG_BINARY without data", Bytes(REG_BINARY, {}), ""},
        {"REG_DWORD without data", Bytes(REG_DWORD, {}), ""},
    };
    for (const ReadCase& c : cases) {
        Put("value", c.stored);
        TRegistry registry(KEY_READ);
        ASSERT_TRUE(registry.OpenKey(kScratch, false));
        EXPECT_EQ(registry.ReadString("value"), c.expected) << c.label;
        const platform::WideStringValue wide = registry.ReadWideString("value");
        EXPECT_EQ(wide.text, std::wstring(c.expected, c.expected + std::strlen(c.expected))) << c.label;
        EXPECT_EQ(wide.type, c.stored.type) << c.label;
    }
}

TEST_F(RegistryTest, MissingValueReadsAsEmpty)
{
    CreateKey(HKEY_CURRENT_USER, kScratch);
    TRegistry registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKey(kScratch, false));
    EXPECT_EQ(registry.ReadString("absent"), "");
    EXPECT_EQ(registry.ReadString(""), "");
    const platform::WideStringValue wide = registry.ReadWideString("absent");
    EXPECT_EQ(wide.text, L"");
    EXPECT_EQ(wide.type, static_cast<DWORD>(REG_NONE));
}

TEST_F(RegistryTest, OtherTypesWithDataFailNamingTheValue)
{
    struct Case {
        const char* name;
        RawValue stored;
        const char* message;
    } cases[] = {
        {"Path", DwordValue(7), "Invalid data type for 'Path'"},
        {"", DwordValue(7), "Invalid data type for ''"},
        {"Path", Bytes(REG_BINARY, {1, 2, 3}), "Invalid data type for 'Path'"},
        {"Path", Bytes(REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0}), "Invalid data type for 'Path'"},
    };
    for (const Case& c : cases) {
        Put(c.name, c.stored);
        TRegistry registry(KEY_READ);
        ASSERT_TRUE(registry.OpenKey(kScratch, false));
        for (int wide = 0; wide < 2; ++wide) {
            try {
                if (wide) registry.ReadWideString(c.name);
                else registry.ReadString(c.name);
                ADD_FAILURE() << c.message << " was not raised";
            } catch (const platform::ERegistryException& failure) {
                EXPECT_EQ(failure.Message(), c.message);
            }
        }
    }
}

TEST_F(RegistryTest, WriteStringStoresTheTextAndItsNul)
{
    TRegistry registry(KEY_READ | KEY_WRITE);
    ASSERT_TRUE(registry.OpenKey(kScratch, true));
    registry.WriteString("name", "abc");
    const RawValue stored = ReadRaw(HKEY_CURRENT_USER, kScratch, "name");
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored.data, StringValue(L"abc").data);
}

TEST_F(RegistryTest, WideStringsKeepCharactersOutsideTheCodePageAndTheirType)
{
    // U+0E01 has no form in code page 936; an ANSI round trip would turn it into "?".
    const std::wstring text = L"%SystemRoot%\\system32;C:\\\u0E01\\bin";
    TRegistry registry(KEY_READ | KEY_WRITE);
    ASSERT_TRUE(registry.OpenKey(kScratch, true));
    registry.WriteWideString("Path", text, REG_EXPAND_SZ);
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, kScratch, "Path").data, StringValue(text).data);
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, kScratch, "Path").type, static_cast<DWORD>(REG_EXPAND_SZ));
    const platform::WideStringValue read = registry.ReadWideString("Path");
    EXPECT_EQ(read.text, text);
    EXPECT_EQ(read.type, static_cast<DWORD>(REG_EXPAND_SZ));
}

TEST_F(RegistryTest, WritingThroughReadOnlyRightsFailsNamingTheValue)
{
    CreateKey(HKEY_CURRENT_USER, kScratch);
    TRegistry registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKey(kScratch, false));
    try {
        registry.WriteString("name", "x");
        FAIL() << "a key opened for reading must refuse a write";
    } catch (const platform::ERegistryException& failure) {
        EXPECT_EQ(failure.Message(), "Failed to set data for 'name'");
    }
    EXPECT_THROW(registry.WriteWideString("Path", L"x", REG_SZ), platform::ERegistryException);
}

}  // namespace

// Another program writes the value all the time, one length and another:
// a read that finds it longer than its size query said reads it again.
class GrowingValue {
public:
    explicit GrowingValue(std::wstring shorter, std::wstring longer)
        : values_{StringValue(shorter), StringValue(longer)},
          thread_(CreateThread(nullptr, 0, &GrowingValue::Run, this, 0, nullptr))
    {
    }
    ~GrowingValue()
    {
        stop_ = true;
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    GrowingValue(const GrowingValue&) = delete;
    GrowingValue& operator=(const GrowingValue&) = delete;
    int Writes() const { return writes_; }

private:
    static DWORD WINAPI Run(void* self)
    {
        auto& value = *static_cast<GrowingValue*>(self);
        HKEY key = nullptr;
        RegOpenKeyExA(HKEY_CURRENT_USER, kScratch, 0, KEY_SET_VALUE, &key);
        for (int i = 0; !value.stop_; ++i, ++value.writes_) {
            const RawValue& next = value.values_[i % 2];
            RegSetValueExW(key, L"growing", 0, next.type, next.data.data(), static_cast<DWORD>(next.data.size()));
        }
        RegCloseKey(key);
        return 0;
    }

    const RawValue values_[2];
    std::atomic<bool> stop_{false};
    std::atomic<int> writes_{0};
    HANDLE thread_;
};

TEST_F(RegistryTest, ValueThatGrowsWhileItIsReadIsReadAgain)
{
    const std::wstring shorter(100, L'a');
    const std::wstring longer(5000, L'b');
    Put("growing", StringValue(shorter));
    GrowingValue writer(shorter, longer);
    TRegistry registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKey(kScratch, false));
    const std::string ansiShorter(shorter.begin(), shorter.end()), ansiLonger(longer.begin(), longer.end());
    for (int i = 0; i < 2000; ++i) {
        const std::wstring wide = registry.ReadWideString("growing").text;
        ASSERT_TRUE(wide == shorter || wide == longer) << "read " << i << ": " << wide.size() << " characters";
        const std::string ansi = registry.ReadString("growing");
        ASSERT_TRUE(ansi == ansiShorter || ansi == ansiLonger) << "read " << i << ": " << ansi.size() << " bytes";
    }
    EXPECT_GT(writer.Writes(), 100) << "the value hardly changed while it was read";
}
