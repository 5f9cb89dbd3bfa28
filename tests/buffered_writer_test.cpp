#include "platform/buffered_writer.h"
#include "platform/errors.h"
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

class Pipe {
public:
    Pipe() { CreatePipe(&read_, &write_, nullptr, 1 << 16); }
    ~Pipe()
    {
        CloseRead();
        if (write_) CloseHandle(write_);
    }
    HANDLE WriteEnd() const { return write_; }
    void CloseRead()
    {
        if (read_) CloseHandle(read_);
        read_ = nullptr;
    }
    std::string Arrived() const { return test_support::ReadAvailable(read_); }

private:
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
};

TEST(BufferedWriterTest, RedirectedOutputGoesOutInFullBuffers)
{
    Pipe pipe;
    platform::TBufferedWriter writer(pipe.WriteEnd(), false);
    const std::string line = std::string(48, 'a') + "\r\n";  // 50 bytes

    writer.Write(line);
    writer.Write(line);
    EXPECT_EQ(pipe.Arrived(), "") << "100 bytes must still be buffered";

    writer.Write(line);  // 150 bytes: the first 128 go out
    EXPECT_EQ(pipe.Arrived(), (line + line + line).substr(0, 128));

    writer.Flush();
    EXPECT_EQ(pipe.Arrived(), (line + line + line).substr(128));
    writer.Flush();
    EXPECT_EQ(pipe.Arrived(), "");
}

TEST(BufferedWriterTest, TextLongerThanTheBufferArrivesWholeAndInOrder)
{
    Pipe pipe;
    platform::TBufferedWriter writer(pipe.WriteEnd(), false);
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('0' + i % 10);

    writer.Write(text);
    EXPECT_EQ(pipe.Arrived(), text.substr(0, 256));
    writer.Flush();
    EXPECT_EQ(pipe.Arrived(), text.substr(256));
}

TEST(BufferedWriterTest, ConsoleOutputGoesOutAtOnce)
{
    Pipe pipe;
    platform::TBufferedWriter writer(pipe.WriteEnd(), true);
    writer.Write("\xC5\xE4\xD6\xC3\r\n");
    EXPECT_EQ(pipe.Arrived(), "\xC5\xE4\xD6\xC3\r\n");
}

TEST(BufferedWriterTest, FailedWriteRaisesInOutErrorWithTheWindowsCode)
{
    Pipe pipe;
    pipe.CloseRead();
    platform::TBufferedWriter writer(pipe.WriteEnd(), true);
    try {
        writer.Write("lost\r\n");
        FAIL() << "writing into a pipe nobody reads must fail";
    } catch (const platform::EInOutError& failure) {
        // Windows says ERROR_NO_DATA for a pipe whose reader is gone; Wine
        // says ERROR_BROKEN_PIPE.
        EXPECT_TRUE(failure.ErrorCode() == ERROR_NO_DATA || failure.ErrorCode() == ERROR_BROKEN_PIPE)
            << failure.ErrorCode();
        EXPECT_EQ(failure.Message(), "I/O error " + std::to_string(failure.ErrorCode()));
    }
}

TEST(BufferedWriterTest, FailedFlushDropsWhatItCouldNotWrite)
{
    Pipe pipe;
    pipe.CloseRead();
    platform::TBufferedWriter writer(pipe.WriteEnd(), false);
    writer.Write("pending");
    EXPECT_THROW(writer.Flush(), platform::EInOutError);
    EXPECT_NO_THROW(writer.Flush());
}

}  // namespace
