#include "app/batch_output.h"

#include "platform/ansi_text.h"

#include <windows.h>

namespace {

// The line as it is relayed, from its bytes without the LF; nothing when
// that leaves it empty.
std::optional<std::string> RelayedLine(std::string line)
{
    while (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t lastReturn = line.rfind('\r');
    if (lastReturn != std::string::npos) line.erase(0, lastReturn + 1);
    if (line.empty()) return std::nullopt;
    return line;
}

}  // namespace

std::vector<std::string> TOutputLines::Add(const std::string& bytes)
{
    pending_ += bytes;
    std::vector<std::string> lines;
    size_t start = 0;
    // Only the new bytes are searched: a long line arrives in many pieces.
    for (size_t end = pending_.find('\n', searched_); end != std::string::npos; end = pending_.find('\n', start)) {
        if (std::optional<std::string> line = RelayedLine(pending_.substr(start, end - start)))
            lines.push_back(std::move(*line));
        start = end + 1;
    }
    pending_.erase(0, start);
    searched_ = pending_.size();
    return lines;
}

std::optional<std::string> TOutputLines::Finish()
{
    std::string last;
    last.swap(pending_);
    searched_ = 0;
    return RelayedLine(std::move(last));
}

std::wstring DecodeOutputLine(const std::string& line, unsigned codePage)
{
    return platform::CodePageToWide(line, platform::IsUtf8(line) ? CP_UTF8 : codePage);
}
