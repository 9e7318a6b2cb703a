// The expression parser: padding, postfix conversion without precedence, operand
// names, step-wise reduction, and the messages of malformed expressions.
#include "input/expression_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ExitedWithCode;

// Tests of parse_, built mostly through the parse helper with five operator symbols, of which only
// the three binary ones have an arity. They compare postfix strings, padded text from spc, the
// operand set from varnames and the step-wise reductions of get. Malformed input ends the process
// with code 1, so those cases are death tests that match the printed message.
const std::set<std::string> kOps{"(", ")", "+", "-", "*"};
// "(" and ")" have no arity entry, which is why get exits when an unmatched "(" stays in the
// postfix form.
const std::map<std::string, unsigned> kArity{{"+", 2}, {"-", 2}, {"*", 2}};

// A std::string argument selects the constructor path that checks sign placement; a string literal
// passed straight to parse_ does not.
parse_ parse(const std::string& expression) { return parse_(expression, kOps, kArity); }

struct postfix_case {
    const char* expression;
    const char* postfix;
};

// With no precedence, operators bind right to left: in "a * b + c" the sum b + c is built first
// and then multiplied by a.
TEST(ExpressionParser, PostfixFormWithoutPrecedence) {
    const postfix_case cases[] = {
        {"(a+b)*c", "a b + c * "},
        {"a + b * c", "a b c * + "},  // right to left without parentheses
        {"a * b + c", "a b c + * "},
        {"( - x )", "__FWN__ x - "},  // a sign after "(" gets the placeholder operand
        {"(-3)", "-3 "},              // a sign directly on a number joins it
        {"a - 3", "a -3 "},
        {"a - b", "a b - "},
        {"( a", "a ( "},          // an unmatched "(" stays
        {"- x", "__FWN__ x - "},  // a leading sign is read as after "("
        {"a\t+\r\nb", "a b + "},
        {"", ""},
        {"   ", ""},
    };
    // The expression is streamed with each failure so the failing case is named.
    for (const postfix_case& c : cases)
        EXPECT_EQ(parse(c.expression).postfix, c.postfix) << "expression: " << c.expression;
}

TEST(ExpressionParser, PaddingOfTextForm) {
    // A sign after "(" gets the __FWN__ placeholder as its left operand, while a sign directly
    // before a number is joined to it, as in "-2".
    EXPECT_EQ(parse("").spc(std::string("( - x )")), "(  __FWN__ - x ) ");
    EXPECT_EQ(parse("").spc(std::string("a*(b-2)")), "a * ( b -2 ) ");
}

TEST(ExpressionParser, PaddingOfNullTerminatedFormHasNoSignCheck) {
    const parse_ p = parse("");
    // This overload only pads, so a sign after "*" is left as it is instead of ending the process.
    EXPECT_EQ(p.spc("a * - b"), "a * - b");
    EXPECT_EQ(p.spc("a-3"), "a -3");
    EXPECT_EQ(p.spc("x"), "x");
    // A literal takes the unchecked path, so this succeeds where parse("a * - b") exits.
    EXPECT_EQ(parse_("a * - b", kOps, kArity).postfix, "a b - * ");
}

TEST(ExpressionParser, ShorterOperatorSplitsLongerOneFirst) {
    // "*" sorts before "**", so "**" never survives the padding.
    const parse_ p("a**b", {"*", "**"}, {{"*", 2}, {"**", 2}});
    EXPECT_EQ(p.spc("a**b"), "a * * b");
    EXPECT_EQ(p.postfix, "a b * * ");
}

TEST(ExpressionParser, SignAfterOperatorEndsTheProcess) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            parse("a * - b");
        },
        ExitedWithCode(1),
        "^ERROR MALFORMED EXPRESSION, USE PARANTHESES in function "
        "std::string parse_::spc\\(std::string\\)\n$");
}

TEST(ExpressionParser, MismatchedClosingParenthesisIsDroppedAndReported) {
    const postfix_case cases[] = {{"a )", "a "}, {"a + b ) * c", "a b + c * "}};
    for (const postfix_case& c : cases) {
        testing::internal::CaptureStdout();
        // A stray ")" is reported on stdout and dropped, and parsing goes on with the rest.
        const parse_ p = parse(c.expression);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: mismatched paran\n");
        EXPECT_EQ(p.postfix, c.postfix) << "expression: " << c.expression;
    }
}

TEST(ExpressionParser, VarnamesCollectsEveryOperandWithoutClearing) {
    parse_ p = parse("(-x)*-3 + a");
    EXPECT_EQ(p.postfix, "__FWN__ x - -3 a + * ");
    p.variables.insert("kept");
    // varnames adds each non-operator token to variables and returns that same set, so earlier
    // entries stay; "-3" is stored as "3".
    std::set<std::string>& names = p.varnames();
    EXPECT_EQ(&names, &p.variables);
    EXPECT_THAT(names, ElementsAre("3", "__FWN__", "a", "kept", "x"));
}

TEST(ExpressionParser, GetReducesOneBinaryOperatorAtATime) {
    const parse_ p = parse("a");
    std::string e = "a b + c * ";
    // get takes the first operator, pops as many operands as its arity, returns the operator
    // followed by those operands nearest first, and puts the given name in their place.
    EXPECT_THAT(p.get(e, "t1"), ElementsAre("+", "b", "a"));
    EXPECT_EQ(e, "t1  c * ");
    EXPECT_THAT(p.get(e, "t2"), ElementsAre("*", "c", "t1"));
    // Reducing the last operator with nothing else left empties the string instead of leaving the
    // name.
    EXPECT_EQ(e, "");
}

TEST(ExpressionParser, GetKeepsEarlierOperandsBeforeTheName) {
    const parse_ p("a", {"+", "neg"}, {{"+", 2}, {"neg", 1}});
    std::string e = "a b neg + ";
    // The unary "neg" consumes only b, so a stays in front of the new name t.
    EXPECT_THAT(p.get(e, "t"), ElementsAre("neg", "b"));
    EXPECT_EQ(e, "a t  + ");
    EXPECT_THAT(p.get(e, "u"), ElementsAre("+", "t", "a"));
    EXPECT_EQ(e, "");
}

TEST(ExpressionParser, GetWithTooFewOperandsEndsTheProcess) {
    const parse_ p("a", {"+", "neg"}, {{"+", 2}, {"neg", 1}});
    for (const char* text : {"a + ", "neg "}) {
        EXPECT_EXIT(
            {
                dup2(2, 1);
                std::string e = text;
                p.get(e, "t");
            },
            ExitedWithCode(1),
            "^ERROR NOT ENOUGH VARIABLES in function "
            "std::vector<std::string> parse_::get\\(std::string&, std::string\\)\n$")
            << text;
    }
}

TEST(ExpressionParser, GetWithoutOperatorEndsTheProcess) {
    const parse_ p = parse("a");
    for (const char* text : {"a b ", "", "  "}) {
        EXPECT_EXIT(
            {
                std::string e = text;
                p.get(e, "t");
            },
            ExitedWithCode(1), "^ERROR no operator in expression in function ")
            << "'" << text << "'";
    }
}

TEST(ExpressionParser, GetOnOperatorWithoutArityEndsTheProcess) {
    // The unmatched "(" stays in the postfix form, and parentheses have no arity.
    const parse_ p = parse("( a");
    // get() with no arguments returns a copy of the postfix form.
    std::string e = p.get();
    EXPECT_EXIT(p.get(e, "t"), ExitedWithCode(1),
                "^ERROR operator needs an arity of 1 or 2: \\( in function ");
    // An arity of 3 is rejected as well, not only a missing arity.
    const parse_ q("a ^ b", {"^"}, {{"^", 3}});
    std::string f = q.get();
    EXPECT_EXIT(q.get(f, "t"), ExitedWithCode(1), "arity of 1 or 2: \\^ in function ");
}

TEST(ExpressionParser, GetWithOperandsLeftAfterLastOperatorEndsTheProcess) {
    // Without precedence a b + c reads as a (b + c) with a left over.
    const parse_ p = parse("a b + c");
    EXPECT_EQ(p.postfix, "a b c + ");
    std::string e = p.get();
    // Reducing "+" leaves a with no operator to consume it, which ends the process.
    EXPECT_EXIT(p.get(e, "t"), ExitedWithCode(1), "^ERROR too many variables in function ");
}

TEST(ExpressionParser, EmptyOperatorTextMatchesNothing) {
    // An empty operator string splits nothing and never becomes an operand.
    parse_ p("a+b", {"", "+"}, {{"+", 2}});
    EXPECT_EQ(p.postfix, "a b + ");
    EXPECT_THAT(p.varnames(), ElementsAre("a", "b"));
}

TEST(ExpressionParser, PrinterAndCopyGiveThePostfixForm) {
    const parse_ p = parse("(a+b)*c");
    std::ostringstream out;
    out << p;
    EXPECT_EQ(out.str(), "a b + c * ");
    EXPECT_EQ(p.get(), p.postfix);
}

TEST(ExpressionParser, ReplaceStringInPlaceNeverRescansInsertedText) {
    std::string text = "a+b+";
    // Inserted text is skipped over, so each "+" is doubled exactly once and the loop cannot run
    // forever.
    parse_::ReplaceStringInPlace(text, "+", "++");
    EXPECT_EQ(text, "a++b++");
}

}  // namespace
