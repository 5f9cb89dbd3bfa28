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

bool IsWordCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// A side of a comparison: a variable's name or a quoted text.
struct Operand {
    bool variable = false;
    std::string text;
};

class Evaluator {
public:
    Evaluator(std::string_view text, const MarkerEnvironment& environment, const std::string& extra)
        : text_(text), environment_(environment), extra_(extra)
    {
    }

    Value Whole()
    {
        const Value value = Or();
        Skip();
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
        if (PeekWord() != word) return false;
        at_ += word.size();
        return true;
    }

    Value Or()
    {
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
            const size_t end = text_.find(text_[at_], at_ + 1);
            if (end == std::string_view::npos) {
                failed_ = true;
                return operand;
            }
            operand.text = std::string(text_.substr(at_ + 1, end - at_ - 1));
            at_ = end + 1;
            return operand;
        }
        operand.variable = true;
        operand.text = std::string(PeekWord());
        at_ += operand.text.size();
        std::replace(operand.text.begin(), operand.text.end(), '.', '_');
        if (operand.text == "python_implementation") operand.text = "platform_python_implementation";
        static const char* const kNames[] = {"os_name", "sys_platform", "platform_system", "implementation_name",
                                             "platform_python_implementation", "platform_machine",
                                             "python_version", "python_full_version", "implementation_version",
                                             "platform_release", "platform_version", "extra"};
        if (std::find(std::begin(kNames), std::end(kNames), operand.text) == std::end(kNames)) failed_ = true;
        return operand;
    }

    // The variable's value; nullptr when it is not known here.
    const std::string* ValueOf(const std::string& name) const
    {
        const MarkerEnvironment& e = environment_;
        const std::string* value = name == "os_name"                          ? &e.os_name
                                   : name == "sys_platform"                   ? &e.sys_platform
                                   : name == "platform_system"                ? &e.platform_system
                                   : name == "implementation_name"            ? &e.implementation_name
                                   : name == "platform_python_implementation" ? &e.platform_python_implementation
                                   : name == "platform_machine"               ? &e.platform_machine
                                   : name == "python_version"                 ? &e.python_version
                                   : name == "extra"                          ? &extra_
                                   : name == "python_full_version" || name == "implementation_version"
                                       ? &e.python_full_version
                                       : nullptr;
        return value && (value->empty() && value != &extra_) ? nullptr : value;
    }

    Value Compare(const Operand& left, const std::string& op, const Operand& right) const
    {
        const Operand& variable = left.variable ? left : right;
        if (!variable.variable) return kUndecided;
        const std::string* known = ValueOf(variable.text);
        if (!known) return kUndecided;
        std::string lhs = left.variable ? *known : left.text;
        std::string rhs = left.variable ? right.text : *known;
        if (variable.text == "extra") lhs = CanonicalName(lhs), rhs = CanonicalName(rhs);
        if (op == "in" || op == "not in") return Of((rhs.find(lhs) != std::string::npos) == (op == "in"));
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
    static const std::string kNone;
    Value value = extras.empty() ? Evaluator(marker, environment, kNone).Whole() : kFalse;
    for (const std::string& extra : extras) value = std::max(value, Evaluator(marker, environment, extra).Whole());
    return value == kTrue ? MarkerValue::True : value == kFalse ? MarkerValue::False : MarkerValue::Undecided;
}
