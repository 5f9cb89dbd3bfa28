#include "app/json_writer.h"

#include "platform/ansi_text.h"

void TJsonWriter::BeforeValue()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (opened_.empty()) return;
    if (opened_.back()) bytes_ += ',';
    opened_.back() = 1;
}

void TJsonWriter::BeginObject()
{
    BeforeValue();
    bytes_ += '{';
    opened_.push_back(0);
}

void TJsonWriter::EndObject()
{
    bytes_ += '}';
    opened_.pop_back();
}

void TJsonWriter::BeginArray()
{
    BeforeValue();
    bytes_ += '[';
    opened_.push_back(0);
}

void TJsonWriter::EndArray()
{
    bytes_ += ']';
    opened_.pop_back();
}

void TJsonWriter::Key(const char* name)
{
    BeforeValue();
    ((bytes_ += '"') += name) += "\":";
    afterKey_ = true;
}

void TJsonWriter::Text(const std::string& text, unsigned codePage)
{
    Text(platform::CodePageToWide(text, codePage));
}

void TJsonWriter::Text(const std::optional<std::string>& text, unsigned codePage)
{
    if (text)
        Text(*text, codePage);
    else
        Null();
}

void TJsonWriter::Text(const std::wstring& text)
{
    BeforeValue();
    static const char kDigits[] = "0123456789abcdef";
    bytes_ += '"';
    for (const wchar_t unit : text) {
        if (unit == L'"' || unit == L'\\') {
            (bytes_ += '\\') += static_cast<char>(unit);
        } else if (unit >= 0x20 && unit < 0x7F) {
            bytes_ += static_cast<char>(unit);
        } else {
            // UTF-16 already holds a character beyond the BMP as its surrogates.
            const unsigned code = static_cast<unsigned>(unit) & 0xFFFF;
            bytes_ += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) bytes_ += kDigits[(code >> shift) & 0xF];
        }
    }
    bytes_ += '"';
}

void TJsonWriter::Ascii(const char* text)
{
    BeforeValue();
    ((bytes_ += '"') += text) += '"';
}

void TJsonWriter::Number(long long value)
{
    BeforeValue();
    bytes_ += std::to_string(value);
}

void TJsonWriter::Boolean(bool value)
{
    BeforeValue();
    bytes_ += value ? "true" : "false";
}

void TJsonWriter::Null()
{
    BeforeValue();
    bytes_ += "null";
}
