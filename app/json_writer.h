// A JSON text built value by value, for the fleet tools that read a run's
// outcome as a structure.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Writes one JSON value (an object or an array of values) into bytes that
// are ASCII whatever the texts hold: every character outside printable
// ASCII is written as \uXXXX of its UTF-16 form (a character beyond U+FFFF
// as its two surrogates), so the bytes read the same in every code page.
// The caller keeps the structure well formed: a Key before each value of
// an object, every Begin closed by its End.
class TJsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the object's next member (ASCII).
    void Key(const char* name);
    // A string from text in `codePage` (CP_UTF8, the ANSI code page, 936).
    void Text(const std::string& text, unsigned codePage);
    void Text(const std::wstring& text);
    // The text, or null where it is not known.
    void Text(const std::optional<std::string>& text, unsigned codePage);
    // A string of printable ASCII (a state's name).
    void Ascii(const char* text);
    void Number(long long value);
    void Boolean(bool value);
    void Null();

    // The text written so far.
    const std::string& Bytes() const { return bytes_; }

private:
    // A comma before every value but the first of its object or array.
    void BeforeValue();

    std::string bytes_;
    std::string opened_;  // for each open object or array: whether it has a member yet (1) or not (0)
    bool afterKey_ = false;
};
