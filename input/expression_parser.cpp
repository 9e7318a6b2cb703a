// Padding, postfix conversion, operand names and step-wise reduction of `parse_`.
#include "input/expression_parser.h"

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "foundation/scc_util.h"

namespace {

const char* const kSpcSignature = "std::string parse_::spc(std::string)";
const char* const kGetSignature = "std::vector<std::string> parse_::get(std::string&, std::string)";

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One token: a maximal run of non-whitespace characters, as [begin, end) in its text.
struct token_span {
    std::size_t begin;
    std::size_t end;
};

// The next token at or after `from`; false when only whitespace is left.
bool next_token(const std::string& text, std::size_t from, token_span& span) {
    while (from < text.size() && is_blank(text[from])) ++from;
    if (from == text.size()) return false;
    span.begin = from;
    while (from < text.size() && !is_blank(text[from])) ++from;
    span.end = from;
    return true;
}

std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    token_span span{0, 0};
    while (next_token(text, span.end, span))
        out.push_back(text.substr(span.begin, span.end - span.begin));
    return out;
}

bool is_sign(const std::string& token) { return token == "+" || token == "-"; }

// Ends the process on a malformed expression that no reduction step can handle.
[[noreturn]] void fatal(const std::string& message, const char* where) {
    std::cerr << message << " in function " << where << std::endl;
    std::exit(1);
}

// Signs followed by a number are joined to it: "a - 3" becomes "a -3".
std::string join_signed_numbers(const std::string& text) {
    const std::vector<std::string> t = tokens(text);
    if (t.empty()) return std::string();
    std::string out;
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        out += t[i];
        if (!(is_sign(t[i]) && SCC_UTIL__::isOnlyDouble(t[i + 1].c_str()))) out += ' ';
    }
    return out + t.back();
}

}  // namespace

parse_::parse_(std::string expression, std::set<std::string> operators_,
               std::map<std::string, unsigned> arity_)
    : operators(std::move(operators_)), arity(std::move(arity_)) {
    to_postfix(spc(std::move(expression)));
}

parse_::parse_(const char* expression, std::set<std::string> operators_,
               std::map<std::string, unsigned> arity_)
    : operators(std::move(operators_)), arity(std::move(arity_)) {
    to_postfix(spc(expression));
}

// Each operator in ascending text order; a longer operator holding a shorter one is
// split by it. An empty operator text matches nothing.
std::string parse_::pad_operators(std::string text) const {
    for (const std::string& op : operators) {
        if (!op.empty()) ReplaceStringInPlace(text, op, " " + op + " ");
    }
    return text;
}

std::string parse_::spc(const char* text) const {
    return join_signed_numbers(pad_operators(text ? text : ""));
}

// A sign that follows "(", or opens the expression, becomes a binary operator with the
// placeholder operand __FWN__ on its left.
std::string parse_::spc(std::string text) const {
    const std::vector<std::string> t = tokens(join_signed_numbers(pad_operators(std::move(text))));
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::string& tok = t[i];
        if (!is_sign(tok) || (i > 0 && (operators.count(t[i - 1]) == 0 || t[i - 1] == ")"))) {
            out += tok + ' ';
        } else if (i == 0 || t[i - 1] == "(") {
            out += " __FWN__ " + tok + ' ';
        } else {
            SCC_UTIL__::_MESSAGE("ERROR malformed expression, use parantheses", kSpcSignature);
        }
    }
    return out;
}

// Shunting without precedence: operators leave the stack only at ")" and at the end.
// Cost linear in the number of tokens.
void parse_::to_postfix(const std::string& padded) {
    std::vector<std::string> output;
    std::vector<std::string> stack;
    for (std::string& tok : tokens(padded)) {
        if (operators.count(tok) == 0) {
            output.push_back(std::move(tok));
        } else if (tok != ")") {
            stack.push_back(std::move(tok));
        } else {
            while (!stack.empty() && stack.back() != "(") {
                output.push_back(std::move(stack.back()));
                stack.pop_back();
            }
            if (stack.empty())
                std::cout << "ERROR: mismatched paran" << std::endl;
            else
                stack.pop_back();
        }
    }
    postfix.clear();
    for (const std::string& tok : output) postfix += tok + ' ';
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) postfix += *it + ' ';
}

std::set<std::string>& parse_::varnames() {
    std::string text = postfix;
    for (const std::string& op : operators) ReplaceStringInPlace(text, op, " ");
    for (const std::string& tok : tokens(text)) variables.insert(SCC_UTIL__::trim(tok, " "));
    return variables;
}

// The operands before the first operator are a stack; the step takes its arity's worth
// from the top and leaves the rest, then `name`, before the unchanged remainder.
std::vector<std::string> parse_::get(std::string& expression, std::string name) const {
    std::vector<std::string> operands;
    token_span span{0, 0};
    std::string op;
    while (next_token(expression, span.end, span)) {
        std::string tok = expression.substr(span.begin, span.end - span.begin);
        if (operators.count(tok) != 0) {
            op = std::move(tok);
            break;
        }
        operands.push_back(std::move(tok));
    }
    if (op.empty()) fatal("ERROR no operator in expression", kGetSignature);
    const auto a = arity.find(op);
    if (a == arity.end() || (a->second != 1 && a->second != 2))
        fatal("ERROR operator needs an arity of 1 or 2: " + op, kGetSignature);
    if (operands.size() < a->second)
        SCC_UTIL__::_MESSAGE("ERROR not enough variables", kGetSignature);

    std::vector<std::string> result{op};
    for (unsigned n = 0; n < a->second; ++n) {
        result.push_back(std::move(operands.back()));
        operands.pop_back();
    }
    const std::string remainder = expression.substr(span.end);
    token_span rest{0, 0};
    if (next_token(remainder, 0, rest)) {
        std::string rebuilt;
        for (const std::string& o : operands) rebuilt += o + ' ';
        expression = rebuilt + name + ' ' + remainder;
    } else {
        // Operands that no operator combines would be lost without a word.
        if (!operands.empty()) fatal("ERROR too many variables", kGetSignature);
        expression.clear();
    }
    return result;
}

void parse_::ReplaceStringInPlace(std::string& text, const std::string& search,
                                  const std::string& replacement) {
    SCC_UTIL__::ReplaceStringInPlace(text, search, replacement);
}

std::ostream& operator<<(std::ostream& out, const parse_& parser) { return out << parser.postfix; }
