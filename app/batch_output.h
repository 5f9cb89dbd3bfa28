// What the batch prints, as the lines an unattended run relays.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Splits output into lines as it arrives. A line ends at LF; the CRs
// before the LF are dropped, and of a line that still holds a CR (a
// progress display redrawing itself) only the text after the last one is
// kept. Empty lines are left out. Lines have no length limit.
class TOutputLines {
public:
    // Takes the next bytes; returns the lines they complete, in order.
    std::vector<std::string> Add(const std::string& bytes);

    // The output has ended: its last line when that had no line end.
    std::optional<std::string> Finish();

private:
    std::string pending_;   // the bytes of lines not yet complete
    size_t searched_ = 0;   // how much of it is known to hold no LF
};

// The text of one line of output: UTF-8 when it is valid UTF-8 (what
// Python prints when told to), otherwise in `codePage` (what cmd prints).
std::wstring DecodeOutputLine(const std::string& line, unsigned codePage);
