// Fuzzes the expression parser: padding, postfix conversion, operand names and the
// reduction steps. The first line declares the operators, each token an operator text
// followed by its arity digit ("+2 (0 )0 neg1"); without a line end the arithmetic set is
// used and the whole input is the expression. Inputs on which the parser states a
// malformed expression and ends the process are skipped: that exit is its stated answer.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "input/expression_parser.h"

namespace {

struct operator_set {
    std::set<std::string> operators;
    std::map<std::string, unsigned> arity;
};

operator_set arithmetic() { return {{"(", ")", "+", "-", "*"}, {{"+", 2}, {"-", 2}, {"*", 2}}}; }

operator_set declared(const std::string& line) {
    operator_set ops;
    std::istringstream in(line);
    for (std::string token; in >> token;) {
        const std::string text = token.size() > 1 ? token.substr(0, token.size() - 1) : token;
        ops.operators.insert(text);
        if (token.size() > 1 && token.back() >= '0' && token.back() <= '9')
            ops.arity[text] = static_cast<unsigned>(token.back() - '0');
    }
    return ops;
}

std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

bool is_sign(const std::string& t) { return t == "+" || t == "-"; }

// True when the sign check would end the process: a sign right after an operator that is
// neither parenthesis. `padded` is the text before that check.
bool sign_after_operator(const std::string& padded, const std::set<std::string>& operators) {
    const std::vector<std::string> t = tokens(padded);
    for (std::size_t i = 1; i < t.size(); ++i)
        if (is_sign(t[i]) && operators.count(t[i - 1]) != 0 && t[i - 1] != ")" && t[i - 1] != "(")
            return true;
    return false;
}

// True when the reduction step on `expression` goes through: an operator of arity 1 or 2
// with enough operands before it, and none left over after the last operator.
bool step_goes_through(const std::string& expression, const operator_set& ops) {
    const std::vector<std::string> t = tokens(expression);
    std::size_t operands = 0;
    while (operands < t.size() && ops.operators.count(t[operands]) == 0) ++operands;
    if (operands == t.size()) return false;
    const auto a = ops.arity.find(t[operands]);
    if (a == ops.arity.end() || (a->second != 1 && a->second != 2)) return false;
    if (operands < a->second) return false;
    const bool last_operator = operands + 1 == t.size();
    return !(last_operator && operands > a->second);
}

// Reduces the postfix form step by step while every step goes through; each step takes
// at least one token away, so this ends.
void reduce(const parse_& parser, const operator_set& ops) {
    std::string expression = parser.get();
    while (!expression.empty() && step_goes_through(expression, ops)) {
        const std::vector<std::string> step = parser.get(expression, "__R__");
        if (step.empty()) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (input.find('\0') != std::string::npos) return 0;  // the C-string form would stop there
    const std::size_t line_end = input.find('\n');
    const operator_set ops =
        line_end == std::string::npos ? arithmetic() : declared(input.substr(0, line_end));
    const std::string expression =
        line_end == std::string::npos ? input : input.substr(line_end + 1);

    // The C-string form never checks signs, so it never ends the process.
    parse_ unchecked(expression.c_str(), ops.operators, ops.arity);
    unchecked.varnames();
    std::ostringstream out;
    out << unchecked;
    reduce(unchecked, ops);

    if (sign_after_operator(unchecked.spc(expression.c_str()), ops.operators)) return 0;
    parse_ checked(expression, ops.operators, ops.arity);
    checked.varnames();
    reduce(checked, ops);
    return 0;
}
