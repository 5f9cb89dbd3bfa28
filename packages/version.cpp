#include "packages/version.h"

#include "packages/ascii_text.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// What may stand around a version: Python strips all of it.
bool IsWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Reads the text left to right; each Take moves on only when it matched.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return position_ == text_.size(); }
    size_t Position() const { return position_; }
    void Rewind(size_t position) { position_ = position; }

    bool Take(char c)
    {
        if (AtEnd() || AsciiLower(text_[position_]) != c)
            return false;
        ++position_;
        return true;
    }

    // `word` in lower case.
    bool TakeWord(std::string_view word)
    {
        if (text_.size() - position_ < word.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i) {
            if (AsciiLower(text_[position_ + i]) != word[i])
                return false;
        }
        position_ += word.size();
        return true;
    }

    void TakeSeparator()
    {
        if (!AtEnd() && (text_[position_] == '-' || text_[position_] == '_' || text_[position_] == '.'))
            ++position_;
    }

    // Digits without their leading zeros; empty when none are here.
    std::string TakeNumber()
    {
        size_t start = position_;
        while (!AtEnd() && IsDigit(text_[position_]))
            ++position_;
        std::string_view digits = text_.substr(start, position_ - start);
        if (digits.empty())
            return {};
        while (digits.size() > 1 && digits.front() == '0')
            digits.remove_prefix(1);
        return std::string(digits);
    }

    // An optional number after an optional separator; "0" when it is missing.
    std::string TakeImplicitNumber()
    {
        size_t start = position_;
        TakeSeparator();
        std::string number = TakeNumber();
        if (number.empty()) {
            Rewind(start);
            return "0";
        }
        return number;
    }

    // A label of letters and digits; empty when none is here.
    std::string TakeAlphanumeric()
    {
        std::string label;
        for (; !AtEnd(); ++position_) {
            const char c = AsciiLower(text_[position_]);
            if (!IsDigit(c) && (c < 'a' || c > 'z')) break;
            label += c;
        }
        return label;
    }

private:
    std::string_view text_;
    size_t position_ = 0;
};

// The pre-release spellings and the normal form of each; a longer spelling
// comes before one that begins it.
struct Spelling {
    const char* written;
    const char* normal;
};

constexpr Spelling kPreReleaseSpellings[] = {
    {"alpha", "a"}, {"a", "a"}, {"beta", "b"}, {"b", "b"},
    {"preview", "rc"}, {"pre", "rc"}, {"rc", "rc"}, {"c", "rc"},
};

constexpr const char* kPostReleaseSpellings[] = {"post", "rev", "r"};

std::string LocalSegment(std::string segment)
{
    bool numeric = true;
    for (char c : segment)
        numeric = numeric && IsDigit(c);
    if (numeric) {
        size_t zeros = 0;
        while (zeros + 1 < segment.size() && segment[zeros] == '0')
            ++zeros;
        segment.erase(0, zeros);
    }
    return segment;
}

bool ParseLocal(Reader& reader, std::string& local)
{
    for (;;) {
        std::string segment = reader.TakeAlphanumeric();
        if (segment.empty())
            return false;
        local += LocalSegment(segment);
        size_t before = reader.Position();
        reader.TakeSeparator();
        if (reader.Position() == before)
            return true;
        local += '.';
    }
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsWhitespace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsWhitespace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The release without its trailing zeros: 3.3.2 and 3.3.2.0 are one.
size_t SignificantLength(const std::vector<std::string>& release)
{
    size_t length = release.size();
    while (length > 0 && release[length - 1] == "0")
        --length;
    return length;
}

bool SameRelease(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    size_t length = SignificantLength(a);
    if (length != SignificantLength(b))
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

bool ReleaseBeginsWith(const std::vector<std::string>& release, const std::vector<std::string>& prefix)
{
    for (size_t i = 0; i < prefix.size(); ++i) {
        const std::string& number = i < release.size() ? release[i] : std::string("0");
        if (number != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

std::optional<Version> ParseVersion(std::string_view text)
{
    Reader reader(Trimmed(text));
    Version version;
    reader.Take('v');

    std::string number = reader.TakeNumber();
    if (number.empty())
        return std::nullopt;
    if (reader.Take('!')) {
        version.epoch = number;
        number = reader.TakeNumber();
        if (number.empty())
            return std::nullopt;
    }
    version.release.push_back(number);
    for (;;) {
        size_t before = reader.Position();
        if (!reader.Take('.'))
            break;
        number = reader.TakeNumber();
        if (number.empty()) {
            reader.Rewind(before);
            break;
        }
        version.release.push_back(number);
    }

    size_t before = reader.Position();
    reader.TakeSeparator();
    bool pre = false;
    for (const Spelling& spelling : kPreReleaseSpellings) {
        if (reader.TakeWord(spelling.written)) {
            version.pre = std::string(spelling.normal) + reader.TakeImplicitNumber();
            pre = true;
            break;
        }
    }
    if (!pre)
        reader.Rewind(before);

    before = reader.Position();
    if (reader.Take('-') && !(number = reader.TakeNumber()).empty()) {
        version.post = number;
    } else {
        reader.Rewind(before);
        reader.TakeSeparator();
        for (const char* spelling : kPostReleaseSpellings) {
            if (reader.TakeWord(spelling)) {
                version.post = reader.TakeImplicitNumber();
                break;
            }
        }
        if (!version.post)
            reader.Rewind(before);
    }

    before = reader.Position();
    reader.TakeSeparator();
    if (reader.TakeWord("dev"))
        version.dev = reader.TakeImplicitNumber();
    else
        reader.Rewind(before);

    if (reader.Take('+') && !ParseLocal(reader, version.local))
        return std::nullopt;
    if (!reader.AtEnd())
        return std::nullopt;
    return version;
}

bool VersionMatches(std::string_view installed, std::string_view wanted)
{
    std::optional<Version> candidate = ParseVersion(installed);
    if (!candidate)
        return false;
    wanted = Trimmed(wanted);
    if (wanted.size() >= 2 && wanted.substr(wanted.size() - 2) == ".*") {
        std::optional<Version> prefix = ParseVersion(wanted.substr(0, wanted.size() - 2));
        if (!prefix || !prefix->pre.empty() || prefix->post || prefix->dev || !prefix->local.empty())
            return false;
        return candidate->epoch == prefix->epoch && ReleaseBeginsWith(candidate->release, prefix->release);
    }
    std::optional<Version> pin = ParseVersion(wanted);
    if (!pin)
        return false;
    return candidate->epoch == pin->epoch && SameRelease(candidate->release, pin->release)
        && candidate->pre == pin->pre && candidate->post == pin->post && candidate->dev == pin->dev
        && (pin->local.empty() || candidate->local == pin->local);
}
