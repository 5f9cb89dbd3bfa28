/*
 * Reads version text into normalised parts, orders two versions and writes the normal form back.
 * ParseVersion runs a Reader once over the trimmed text, in the fixed order epoch, release,
 * pre-release, post-release, development release and local label; where an optional part does not
 * match, the position goes back to where that part began. Numbers stay strings of digits without
 * leading zeros from parsing on, and the comparisons rely on that. CompareVersions then goes from
 * the epoch towards the local label and stops at the first difference.
 */
#include "packages/version.h"

#include "packages/ascii_text.h"

#include <algorithm>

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

    // Only the text is lowered, so `c` must be given in lower case.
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
        // Keeps the loop below inside the text. The position moves only after the whole word has
        // matched, so a failed try costs nothing and the next spelling can be tried at the same
        // place.
        if (text_.size() - position_ < word.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i) {
            if (AsciiLower(text_[position_ + i]) != word[i])
                return false;
        }
        position_ += word.size();
        return true;
    }

    // Takes one separator at most and does not say whether it did: callers compare Position() or
    // rewind when nothing fitting follows.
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
        // The last digit always stays: "007" becomes "7" and "000" becomes "0".
        while (digits.size() > 1 && digits.front() == '0')
            digits.remove_prefix(1);
        return std::string(digits);
    }

    // An optional separator and an optional number after it, as PEP 440
    // reads them after a label ("beta-" is beta 0); "0" when the number is
    // missing.
    std::string TakeImplicitNumber()
    {
        // The separator is used up even when no number follows. In "1.0a.dev1" the "." goes here,
        // the pre-release becomes "a0", and "dev1" is still read because the separator before it
        // is optional.
        TakeSeparator();
        std::string number = TakeNumber();
        return number.empty() ? "0" : number;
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

// With "pre" ahead of "preview", "1.0preview1" would leave "view1" unread and be refused.
constexpr Spelling kPreReleaseSpellings[] = {
    {"alpha", "a"}, {"a", "a"}, {"beta", "b"}, {"b", "b"},
    {"preview", "rc"}, {"pre", "rc"}, {"rc", "rc"}, {"c", "rc"},
};

// "r" stands after "rev" for the same reason: taken first, it would leave "ev2" of "rev2".
constexpr const char* kPostReleaseSpellings[] = {"post", "rev", "r"};

// Drops the leading zeros of a segment made of digits alone ("007" to "7", "00" to "0"); one with
// a letter, such as "0a", keeps them. CompareLocal needs this, as it compares such segments with
// CompareNumbers.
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

// Appends to `local`, which must come in empty. Each separator is stored as ".", so "Ubuntu-01"
// gives "ubuntu.1". A separator promises another segment: "a-" fails on the next round.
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

// Holds only for digits without leading zeros: the longer number is then the larger ("10" over
// "9"), and at equal length text order is number order.
int CompareNumbers(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0;
}

// An absent part compares as `absent` against a present one.
int CompareParts(const std::optional<std::string>& a, const std::optional<std::string>& b, int absent)
{
    // With absent = -1 a missing part sorts first, with 1 it sorts last; when `b` is the one that
    // lacks it, the sign turns round.
    if (!a || !b) return a ? -absent : b ? absent : 0;
    return CompareNumbers(*a, *b);
}

// Where a version stands against the pre-releases of its release: a
// development release of the final one below them all, a final one above.
int PreRank(const Version& v)
{
    // 1.0.dev1 ranks -1, 1.0a1 ranks 0, 1.0 ranks 1. The test of `post` keeps 1.0.post1.dev2 at 1,
    // above 1.0rc1, although it has a development number.
    return !v.pre.empty() ? 0 : (!v.post && v.dev) ? -1 : 1;
}

bool IsNumber(std::string_view text)
{
    for (char c : text)
        if (!IsDigit(c)) return false;
    return !text.empty();
}

// Local labels segment by segment: a number above any word, numbers by
// value, words as text, a label that begins another below it.
int CompareLocal(std::string_view a, std::string_view b)
{
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? -1 : 1;
    for (;;) {
        const std::string x(a.substr(0, a.find('.'))), y(b.substr(0, b.find('.')));
        const int order = IsNumber(x) != IsNumber(y) ? (IsNumber(x) ? 1 : -1)
                          : IsNumber(x)              ? CompareNumbers(x, y)
                                                     : x.compare(y);
        if (order) return order < 0 ? -1 : 1;
        // Removes the segment and its dot; the last segment has no dot, hence the min. If both run
        // out together the labels are equal, otherwise the one with segments left is greater:
        // "a.1" above "a".
        a.remove_prefix(std::min(a.size(), x.size() + 1));
        b.remove_prefix(std::min(b.size(), y.size() + 1));
        if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? -1 : 1;
    }
}

}  // namespace

Version::~Version() = default;

std::optional<Version> ParseVersion(std::string_view text)
{
    Reader reader(Trimmed(text));
    Version version;
    reader.Take('v');

    std::string number = reader.TakeNumber();
    if (number.empty())
        return std::nullopt;
    // Only a "!" after it tells that the first number was an epoch: "1!2.0" has epoch 1 and
    // release 2.0, while in "1.2" the 1 opens the release.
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
            // The dot may belong to a later part, as in "1.0.dev1", so it is given back and the
            // release ends before it.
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
    // Gives back the separator when no label follows: the "-" of "1.0-1" is needed next to
    // recognise a post-release.
    if (!pre)
        reader.Rewind(before);

    before = reader.Position();
    // A bare number counts as a post-release only after "-". For "1.0-post1" the "-" is taken but
    // no number follows, so the branch below starts again from `before` and looks for a spelling.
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
        // Without the rewind a separator that leads nowhere would be swallowed, and "1.0." would
        // pass as 1.0.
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
    // Whatever no part has claimed makes the whole text invalid; this is the check that refuses
    // "1.0x".
    if (!reader.AtEnd())
        return std::nullopt;
    return version;
}

int CompareVersions(const Version& a, const Version& b, VersionParts parts)
{
    if (int order = CompareNumbers(a.epoch, b.epoch)) return order;
    // Missing release numbers count as zeros, so 1.0 equals 1.0.0 and 1.0 comes before 1.0.1.
    for (size_t i = 0; i < a.release.size() || i < b.release.size(); ++i)
        if (int order = CompareNumbers(i < a.release.size() ? a.release[i] : "0", i < b.release.size() ? b.release[i] : "0"))
            return order;
    if (parts == VersionParts::Base) return 0;
    if (PreRank(a) != PreRank(b)) return PreRank(a) < PreRank(b) ? -1 : 1;
    // The ranks are equal here and rank 0 means a pre-release, so `b` has one too and both
    // searches find a digit. Labels compare as text (a, b, rc), their numbers by value: rc10 comes
    // after rc9.
    if (!a.pre.empty()) {
        const size_t x = a.pre.find_first_of("0123456789"), y = b.pre.find_first_of("0123456789");
        if (int order = a.pre.compare(0, x, b.pre, 0, y)) return order < 0 ? -1 : 1;
        if (int order = CompareNumbers(std::string_view(a.pre).substr(x), std::string_view(b.pre).substr(y))) return order;
    }
    // The post-release is weighed before the development release: 1.0.post1.dev2 comes after 1.0,
    // but before 1.0.post1, because a missing development number sorts last.
    if (int order = CompareParts(a.post, b.post, -1)) return order;
    if (int order = CompareParts(a.dev, b.dev, 1)) return order;
    return parts == VersionParts::Public ? 0 : CompareLocal(a.local, b.local);
}

// Joins the parts in the order they were read, leaving out epoch 0: "V1.0-ALPHA" is written as
// "1.0a0".
std::string VersionText(const Version& version)
{
    std::string text = version.epoch == "0" ? "" : version.epoch + "!";
    for (size_t i = 0; i < version.release.size(); ++i) (text += i ? "." : "") += version.release[i];
    text += version.pre;
    if (version.post) text += ".post" + *version.post;
    if (version.dev) text += ".dev" + *version.dev;
    return version.local.empty() ? text : text + "+" + version.local;
}
