// The expression parser `parse_`: an infix expression over named operands, with
// operator texts and arities chosen by the caller, to a postfix form that a caller
// then reduces one operator at a time.
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

class parse_ {
public:
    // The postfix form: every token followed by one blank.
    std::string postfix;
    // Operator texts; "(" and ")" act as parentheses only when listed here.
    std::set<std::string> operators;
    // Operands taken by each operator: 1 or 2.
    std::map<std::string, unsigned> arity;
    // Operand names gathered by `varnames`; empty until then.
    std::set<std::string> variables;

    // Pads the expression with `spc` (signs checked) and converts it to `postfix`.
    parse_(std::string expression, std::set<std::string> operators_,
           std::map<std::string, unsigned> arity_);
    // As above, padded with the null-terminated `spc`, which does not check signs.
    parse_(const char* expression, std::set<std::string> operators_,
           std::map<std::string, unsigned> arity_);

    // Operators padded with blanks, signs joined to numbers, then each remaining sign
    // checked: after "(" (or first) it gets the placeholder operand __FWN__ on its
    // left; after another operator it ends the process.
    std::string spc(std::string text) const;
    // Operators padded with blanks and signs joined to numbers; no sign check.
    std::string spc(const char* text) const;

    // Adds every operand of `postfix` (numbers and __FWN__ included) to `variables`.
    std::set<std::string>& varnames();

    // One reduction step of the postfix text `expression`: returns the first operator
    // and its operands (right, then left) and rewrites `expression` with `name` in
    // their place, or empties it after the last operator.
    std::vector<std::string> get(std::string& expression, std::string name) const;
    // A copy of `postfix`.
    std::string get() const { return postfix; }

    // Replaces every occurrence of `search`, never rescanning inserted text.
    static void ReplaceStringInPlace(std::string& text, const std::string& search,
                                     const std::string& replacement);

private:
    std::string pad_operators(std::string text) const;
    void to_postfix(const std::string& padded);
};

// Writes `postfix` unchanged, without a line end.
std::ostream& operator<<(std::ostream& out, const parse_& parser);
