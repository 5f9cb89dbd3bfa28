/*
 * Evaluates an environment marker by recursive descent straight over its text, building no tree:
 * Or calls And, And calls Atom, and Atom reads either a bracketed Or or one comparison, which
 * Compare decides. The methods share the read position at_ and the flag failed_, so they must run
 * in reading order, and an Evaluator serves one call of Whole. Values combine by Kleene's logic,
 * but a set failed_ overrides the result at the end. EvaluateMarker runs a new Evaluator for each
 * extra and keeps the greatest value.
 */
#include "packages/marker.h"

#include "packages/ascii_text.h"
#include "packages/package_name.h"
#include "packages/version.h"
#include "packages/version_clause.h"

#include <algorithm>

namespace {

// Kleene's three values, ordered so that "and" is the least and "or" the
// greatest of its sides.
enum Value { kFalse, kUndecided, kTrue };

Value Of(bool b)
{
    return b ? kTrue : kFalse;
}

// The "." keeps a dotted name such as os.name in one word; TakeOperand then turns it into os_name.
bool IsWordCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// A side of a comparison: a quoted text, or a variable's value here ("" when
// it is not known, but for extra).
struct Operand {
    bool variable = false;
    bool extra = false;
    std::string text;
};

class Evaluator {
public:
    // Keeps a view and two references, no copies: the marker's text, the environment and the extra
    // must outlive the object.
    Evaluator(std::string_view text, const MarkerEnvironment& environment, const std::string& extra)
        : text_(text), environment_(environment), extra_(extra)
    {
    }

    Value Whole()
    {
        const Value value = Or();
        Skip();
        // Text left over makes the marker unreadable even after a true comparison. failed_ is
        // tested here as well because a false side absorbs an undecided one: in `os_name ==
        // "posix" and os_name = "nt"` the minimum would be false, although "=" is no operator.
        return failed_ || at_ != text_.size() ? kUndecided : value;
    }

private:
    void Skip()
    {
        while (at_ < text_.size() && (IsBlank(text_[at_]) || text_[at_] == '\r' || text_[at_] == '\n')) ++at_;
    }

    std::string_view PeekWord()
    {
        Skip();
        size_t end = at_;
        while (end < text_.size() && IsWordCharacter(text_[end])) ++end;
        return text_.substr(at_, end - at_);
    }

    bool TakeWord(std::string_view word)
    {
        // Compares the whole word, so "or" is not taken from the front of "order". On a mismatch
        // only blanks are passed, and the caller can try another word.
        if (PeekWord() != word) return false;
        at_ += word.size();
        return true;
    }

    Value Or()
    {
        // The right side is read even when the left already settles the value, since at_ must move
        // past it. With false and undecided, the maximum here is undecided, while the minimum in
        // And is false.
        Value value = And();
        while (!failed_ && TakeWord("or")) value = std::max(value, And());
        return value;
    }

    Value And()
    {
        Value value = Atom();
        while (!failed_ && TakeWord("and")) value = std::min(value, Atom());
        return value;
    }

    Value Atom()
    {
        Skip();
        if (at_ < text_.size() && text_[at_] == '(') {
            ++at_;
            const Value value = Or();
            Skip();
            if (at_ < text_.size() && text_[at_] == ')')
                ++at_;
            else
                failed_ = true;
            return value;
        }
        const Operand left = TakeOperand();
        std::string op;
        if (TakeWord("in")) {
            op = "in";
        } else if (TakeWord("not")) {
            // A "not" without "in" leaves op empty, which is not in kOperators and so fails the
            // marker.
            op = TakeWord("in") ? "not in" : "";
        } else {
            Skip();
            while (at_ < text_.size() && std::string_view("=!<>~").find(text_[at_]) != std::string_view::npos)
                op += text_[at_++];
        }
        static const char* const kOperators[] = {"===", "==", "!=", "<=", ">=", "~=", "<", ">", "in", "not in"};
        if (std::find(std::begin(kOperators), std::end(kOperators), op) == std::end(kOperators)) failed_ = true;
        const Operand right = TakeOperand();
        if (failed_) return kUndecided;
        return Compare(left, op, right);
    }

    Operand TakeOperand()
    {
        Operand operand;
        Skip();
        if (at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\'')) {
            // The text runs to the next quote of the same kind, without escapes, so it may hold
            // quotes of the other kind.
            const size_t end = text_.find(text_[at_], at_ + 1);
            if (end == std::string_view::npos) {
                failed_ = true;
                return operand;
            }
            operand.text = std::string(text_.substr(at_ + 1, end - at_ - 1));
            at_ = end + 1;
            return operand;
        }
        std::string name(PeekWord());
        at_ += name.size();
        std::replace(name.begin(), name.end(), '.', '_');
        // What each name stands for here; none for what cannot be known.
        using Field = std::string MarkerEnvironment::*;
        static const std::pair<const char*, Field> kVariables[] = {
            {"os_name", &MarkerEnvironment::os_name},
            {"sys_platform", &MarkerEnvironment::sys_platform},
            {"platform_system", &MarkerEnvironment::platform_system},
            {"implementation_name", &MarkerEnvironment::implementation_name},
            {"platform_python_implementation", &MarkerEnvironment::platform_python_implementation},
            {"python_implementation", &MarkerEnvironment::platform_python_implementation},
            {"platform_machine", &MarkerEnvironment::platform_machine},
            {"python_version", &MarkerEnvironment::python_version},
            {"python_full_version", &MarkerEnvironment::python_full_version},
            {"implementation_version", &MarkerEnvironment::python_full_version},
            {"platform_release", nullptr},
            {"platform_version", nullptr},
        };
        operand.variable = true;
        operand.extra = name == "extra";
        if (operand.extra) {
            operand.text = extra_;
            return operand;
        }
        // A listed name without a field leaves the text empty, which Compare answers with
        // undecided while the rest of the marker still counts; a name not listed fails the whole
        // marker.
        for (const auto& [variable, field] : kVariables)
            if (name == variable) {
                if (field) operand.text = environment_.*field;
                return operand;
            }
        failed_ = true;
        return operand;
    }

    Value Compare(const Operand& left, const std::string& op, const Operand& right) const
    {
        // One side names the environment; an empty value is one not found.
        if (left.variable == right.variable) return kUndecided;
        const Operand& variable = left.variable ? left : right;
        if (variable.text.empty() && !variable.extra) return kUndecided;
        std::string lhs = left.text, rhs = right.text;
        if (variable.extra) lhs = CanonicalName(lhs), rhs = CanonicalName(rhs);
        // For "not in" the right-hand test is false, so the result is true when the text was not
        // found.
        if (op == "in" || op == "not in") return Of((rhs.find(lhs) != std::string::npos) == (op == "in"));
        // "<" and "3.8" make the clause "<3.8", which 3.11 does not meet, although as text "3.11"
        // sorts before "3.8". A comma in the right side would separate clauses, so such a side is
        // compared as text.
        const std::optional<std::vector<VersionClause>> clause = ParseVersionClauses(op + rhs);
        if (clause && clause->size() == 1 && rhs.find(',') == std::string::npos)
            return ParseVersion(lhs) ? Of(MeetsClauses(lhs, *clause)) : kUndecided;
        const int order = lhs.compare(rhs);
        if (op == "==") return Of(order == 0);
        if (op == "!=") return Of(order != 0);
        if (op == "<") return Of(order < 0);
        if (op == "<=") return Of(order <= 0);
        if (op == ">") return Of(order > 0);
        if (op == ">=") return Of(order >= 0);
        // Only "~=" and "===" get here; without a version clause they have no answer as text.
        return kUndecided;
    }

    std::string_view text_;
    size_t at_ = 0;
    bool failed_ = false;
    const MarkerEnvironment& environment_;
    const std::string& extra_;
};

}  // namespace

MarkerValue EvaluateMarker(std::string_view marker, const MarkerEnvironment& environment,
                           const std::vector<std::string>& extras)
{
    const std::string none;
    Value value = extras.empty() ? Evaluator(marker, environment, none).Whole() : kFalse;
    // kFalse is the least value, so starting from it sways nothing: one true extra wins, else one
    // undecided, else the result is false.
    for (const std::string& extra : extras) value = std::max(value, Evaluator(marker, environment, extra).Whole());
    return value == kTrue ? MarkerValue::True : value == kFalse ? MarkerValue::False : MarkerValue::Undecided;
}
