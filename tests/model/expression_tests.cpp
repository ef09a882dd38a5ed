// The expression language: texts in, values and their printed forms out; the shape of the
// trees the parser builds; references and the value handlers; nesting limits.
#include "sunit_5_records.h"
#include "testsupport.h"
#include "umvexpression_5.h"

#include "mvtext.h"

#include <gtest/gtest.h>

namespace {

// Restores the process-wide handlers when a test ends.
class ExpressionTest : public ::testing::Test
{
protected:
    // Clears both process-wide handlers after each test. Several tests set lambdas that capture
    // their own locals by reference (calls, a, ref, seen, given), and those locals are gone once
    // the test ends. Tests that set no handler rely on this reset, for example the rows where
    // "abc" prints "NULL" and "#3" prints "-999999999".
    void TearDown() override
    {
        OnVariableValue = nullptr;
        OnReferenceValue = nullptr;
    }
};

// Maps a value kind to the short names used in the expected rows. Any kind without a name prints
// as "kind N", so an unexpected kind fails with its number rather than matching a name by
// accident.
QString kindName(TokenTypes kind)
{
    switch (kind) {
    case tkNull:
        return QStringLiteral("none");
    case IntValue:
        return QStringLiteral("int");
    case FloatValue:
        return QStringLiteral("float");
    case ValList:
        return QStringLiteral("list");
    case StrValue:
        return QStringLiteral("text");
    case RANGE:
        return QStringLiteral("range");
    case BOOL:
        return QStringLiteral("bool");
    case ERROR:
        return QStringLiteral("error");
    default:
        return QStringLiteral("kind %1").arg(int(kind));
    }
}

// The tree as op(left,right), with "_" for a missing operand, groups in parentheses,
// lists in brackets and references written back from their parts.
QString shape(const TToken *t)
{
    // A missing operand prints as "_", so a prefix operator shows its empty left side: "NOT a"
    // gives "!(_,a)".
    if (!t)
        return QStringLiteral("_");
    // A group prints its content inside its own parentheses, and an empty group prints "()". The
    // operator around it adds a second pair, which is why "(1 + 2) * 3" shows as "*((+(1,2)),3)".
    if (const auto *g = dynamic_cast<const TExpression *>(t))
        return u'(' + (g->Right ? shape(g->Right) : QString()) + u')';
    if (const auto *l = dynamic_cast<const TMVSet *>(t)) {
        // A list whose token type is ERROR prints its text as an error leaf instead of its items.
        if (l->TokenType == ERROR)
            return QStringLiteral("ERR<") + l->Text + u'>';
        QStringList items;
        for (const auto &item : l->Items)
            items << shape(item.get());
        return u'[' + items.join(u',') + u']';
    }
    // Rebuilds a reference in a fixed order: head, then "@" with its At part, then each "$" part,
    // then the argument list. Source order is therefore lost: "#*$_@(1 + 2)" prints
    // "#*@(+(1,2))$_". Args is itself a list, so "?(1,2)" prints as "?[1,2]".
    if (const auto *r = dynamic_cast<const TMVSpec *>(t)) {
        QString s = QStringLiteral("#") + shape(r->Head);
        if (r->At)
            s += u'@' + shape(r->At);
        for (const auto &item : r->Items)
            s += u'$' + shape(item.get());
        if (r->Args)
            s += shape(r->Args);
        return s;
    }
    // An operator prints its symbol from the token table, trimmed because some entries carry
    // spaces (TIN is " in "). An operator of type tkNull prints its own text instead.
    if (dynamic_cast<const TOperand *>(t)) {
        const QString name =
            t->TokenType == tkNull ? t->Text : mv::Trim(TokenTypeText(t->TokenType));
        return name + u'(' + shape(t->Left) + u',' + shape(t->Right) + u')';
    }
    // For the remaining tokens, error tokens show their message in ERR<...>, code values get a "~"
    // prefix, and an empty tkNull token shows "<end>".
    QString leaf;
    switch (t->TokenType) {
    case ERROR:
        leaf = QStringLiteral("ERR<") + t->Text + u'>';
        break;
    case TCodevalue:
        leaf = u'~' + t->Text;
        break;
    case tkNull:
        leaf = t->Text.isEmpty() ? QStringLiteral("<end>") : t->Text;
        break;
    default:
        leaf = t->Text;
        break;
    }
    // A non-operator token can still hold operands; an error token joining two pieces is one case.
    // Its operands are appended, so "1 2" gives "ERR<Missing operator>(1,2)".
    if (t->Left || t->Right)
        leaf += u'(' + shape(t->Left) + u',' + shape(t->Right) + u')';
    return leaf;
}

// The parsed expression holds the tree in its Right link. A text that reads to nothing gives an
// empty shape.
QString shapeOf(const QString &text)
{
    const auto expr = ParseExpression(text);
    return expr->Right ? shape(expr->Right) : QString();
}

// Checks every row in two independent ways: the kind of the value that EvaluateText gives, and
// AsText of a tree made by ParseExpression.
TEST_F(ExpressionTest, ValuesOfTexts)
{
    struct Row
    {
        const char *text;
        const char *kind;
        QString asText; // AsText of the parsed expression
    };
    // Worked values from these rows. Integers are 32-bit and wrap: 2147483647 + 1 gives
    // -2147483648, and 65536 * 65536 gives 0. Division truncates toward zero, so -7 / 2 gives -3.
    // "10 - 2 -3" is read as two subtractions, 10-2-3 = 5, not as 8 minus the number -3.
    const std::vector<Row> rows = {
        // numbers and arithmetic
        {"1 + 2", "int", "3"},
        {"1 + 2 = 3", "bool", "True"},
        {"10 - 2 - 3", "int", "5"},
        {"10-2-3", "int", "5"},
        {"10 - 2 -3", "int", "5"},
        {"1 -2", "int", "-1"},
        {"5 - -3", "int", "8"},
        {"7 / 2", "int", "3"},
        {"-7 / 2", "int", "-3"},
        {"7 / -2", "int", "-3"},
        {"2 * 3 + 4 * 5", "int", "26"},
        {"1 = 2 + 3 * 4", "bool", "False"},
        {"14 = 2 + 3 * 4", "bool", "True"},
        {"(1 + 2) * 3", "int", "9"},
        {"2147483647 + 1", "int", "-2147483648"},
        {"-2147483648 - 1", "int", "2147483647"},
        {"65536 * 65536", "int", "0"},
        {"-2147483648", "int", "-2147483648"},
        {"007", "int", "7"},
        // negation before an operand that is not a number
        {"- 2", "int", "-2"},
        {"-(2 + 3)", "int", "-5"},
        {"1 + -(3)", "int", "-2"},
        {"-(-2147483647 - 1)", "int", "-2147483648"},
        {"-x", "error", "Type mismatch"},
        {"-[1]", "error", "Type mismatch"},
        {"-NULL", "none", ""},
        // ranges and lists
        {"1..3", "range", "1..3"},
        {"[1,2] + 3", "list", "[1..3]"},
        {"[1..3] + 5", "list", "[1..3,5]"},
        {"[1,2] * [2,3]", "list", "[2]"},
        {"[1..5] - [2]", "list", "[1,3..5]"},
        {"[1..3] + [2..6]", "list", "[1..6]"},
        {"[1,-2]", "list", "[-2,1]"},
        {"[1..3, 7]", "list", "[1..3,7]"},
        {"[-5..-1]", "list", "[-5..-1]"},
        {"[5 -2]", "list", "[3]"},
        {"[(1 + 2) * 3]", "list", "[9]"},
        {"[]", "list", "[]"},
        {"[3..1]", "list", "[3..1]"},
        {"[[1,2],[5]]", "list", "[1..2,5]"},
        {"[1, \"a\", TRUE]", "list", "[1]"},
        {"x..5", "range", "0..5"},
        {"\"12\"..\"x\"", "range", "12..0"},
        // membership and comparisons
        {"3 ~ [1..5]", "bool", "True"},
        {"3 IN [1..5]", "bool", "True"},
        {"3 in [1..5]", "bool", "True"},
        {"[1,2] ~ [2,9]", "bool", "True"},
        {"[1,2] ~ [3]", "bool", "False"},
        {"3 ~ 3", "bool", "False"},
        {"2 = [1..3]", "bool", "True"},
        {"[1,2] = [2,1]", "bool", "True"},
        {"[1,2] <= [1..5]", "bool", "True"},
        {"[1..5] >= [2,9]", "bool", "False"},
        {"[1,2] < [1..5]", "bool", "False"},
        {"[] = 5", "bool", "True"}, // a list against a non-list compares with the empty set
        {"2 != 2", "bool", "False"},
        {"2 != [2]", "bool", "True"},
        {"2 <> 3", "bool", "True"},
        {"\"b\" > \"a\"", "bool", "True"},
        {"\"B\" < \"a\"", "bool", "True"},
        {"\"B\" >= \"B\"", "bool", "True"},
        {"\"a\" = \"a\"", "bool", "True"},
        {"\"a\" != \"a\"", "bool", "False"},
        {"\"a\" = \"A\"", "bool", "False"},
        {"TRUE = TRUE", "bool", "True"},
        {"TRUE != TRUE", "bool", "False"},
        {"TRUE = FALSE", "bool", "False"},
        {"TRUE != FALSE", "bool", "True"},
        {"x <> 3", "bool", "True"},
        {"x = \"NULL\"", "bool", "True"},
        {"2 < \"3\"", "bool", "False"},
        // logic
        {"TRUE | FALSE & TRUE", "bool", "True"},
        {"FALSE & TRUE | TRUE", "bool", "True"},
        {"true AND false", "bool", "False"},
        {"FALSE OR TRUE", "bool", "True"},
        {"NOT TRUE", "bool", "False"},
        {"!5", "bool", "False"},
        {"! FALSE", "bool", "True"},
        {"!!TRUE", "bool", "True"},
        {"NOT NOT TRUE", "bool", "True"},
        {"not not not true", "bool", "False"},
        {"1 & 2", "bool", "False"},
        {"5 | TRUE", "bool", "True"},
        {"TRUE & !FALSE", "bool", "True"},
        {"TRUE & (FALSE | TRUE) = TRUE", "bool", "True"},
        {"Not defined", "bool", "False"},
        {"TRUE -> 5 || 6", "int", "5"},
        {"FALSE -> 5 || 6", "int", "6"},
        {"FALSE -> 5", "none", ""},
        {"TRUE -> 5", "int", "5"},
        {"5 -> 1", "none", ""},
        {"TRUE IF 5 ELSE 6", "int", "5"},
        {"TRUE\t&\r\nTRUE", "bool", "True"},
        // texts, variables and references without handlers
        {"\"abc\"", "text", "abc"},
        {"\"a\\\"b\"", "text", "a\\\"b"},
        {"abc", "text", "NULL"},
        {"#3", "text", "-999999999"},
        {"#12@3$2$5", "text", "-999999999"},
        {"#1:5^7", "text", "-999999999"},
        {"NULL", "none", ""},
        {"2.5", "none", ""},
        {"()", "none", ""},
        {"(())", "none", ""},
        {"NULL - 1", "none", ""},
        {"5 - ()", "none", ""},
        {"1 / NULL", "none", ""},
        // errors
        {"1 2", "error", "Missing operator"},
        {"#1 = 1 #2 = 2", "error", "Missing operator"},
        {"1 $ 2", "error", "$"},
        {"1 $ + 2", "error", "$"},
        {"1 ) 2", "error", ""},
        {")", "error", ""},
        {"1, 2", "error", ""},
        {"a !b", "error", "Missing operator"},
        {"\"abc", "error", "Quotation (\") mismatch"},
        {"\"abc\\\"", "error", "Quotation (\") mismatch"},
        {"[1 2]", "error", "Missing operator"},
        {"[1 2 3]", "error", "Missing operator"},
        {"[1, 2", "error", "[1, 2"},
        {"[1, $]", "error", "$"},
        {"#12(1,2)", "error", "Missing operator"},
        {"= 1", "error", "Missing operand"},
        {"..3", "error", "Missing operand"},
        {"+ 1", "error", "Missing operand"},
        {"& TRUE", "error", "Missing operand"},
        // the text ends where the right operand should be
        {"1 =", "error", "Missing operand"},
        {"5 -", "error", "Missing operand"},
        {"1 *", "error", "Missing operand"},
        {"[1..3] =", "error", "Missing operand"},
        {"TRUE &", "error", "Missing operand"},
        {"NOT", "error", "Missing operand"},
        {"-", "error", "Missing operand"},
        {"1 = NULL", "bool", "False"},
        {"5 - NULL", "none", ""},
        {"TRUE ->", "none", ""},
        {"NULL + 1", "error", "Type mismatch"},
        {"\"a\" + 1", "error", "Type mismatch"},
        {"[1] + \"a\"", "error", "Type mismatch"},
        {"1 + $", "error", "$"},
        {"[1..3] / 2", "error", "Type mismatch"},
        {"1 / 0", "error", "Division by zero"},
        {"1 / (2 - 2)", "error", "Division by zero"},
        {"-2147483648 / -1", "error", "Integer overflow"},
        {"2147483648", "error", "'2147483648' is not a valid integer value"},
        {"99999999999999999999999", "error",
         "'99999999999999999999999' is not a valid integer value"},
        {"#1:", "error", "'' is not a valid integer value"},
        {"#1^", "error", "'' is not a valid integer value"},
        {"#1:x", "error", "Missing operator"},
        {"#1:99999999999", "error", "'99999999999' is not a valid integer value"},
        {"1 @ 2", "error", "@"},
        {"1 == 1", "bool", "False"}, // "=" reads "= 1" as its (broken) operand
        // the rule of an operator still applies to an error operand
        {"1 = $", "bool", "False"},
        {"$ = 1", "error", "$"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const QString text = QString::fromUtf8(row.text);
        RmvValue value;
        // Evaluates into a freshly made RmvValue. A blank text would leave that value unchanged
        // (see BlankTextLeavesTheValueAlone).
        EvaluateText(value, text);
        EXPECT_EQ(kindName(value.Kind), QString::fromLatin1(row.kind));

        // A separate ParseExpression, so the printed form is checked on a new tree apart from what
        // EvaluateText gave.
        const auto expr = ParseExpression(text);
        EXPECT_EQ(expr->AsText(), row.asText);
    }
}

// Pins precedence and associativity. "10 - 2 - 3" groups to the left. "&" binds tighter than "|",
// and "=" tighter than "&". A prefix "-" takes the whole product after it, so "-x * 2" is
// "-(_,*(x,2))". A "-" right after an operator reads as a sign ("1 & -2"), but after an operand it
// reads as subtraction ("1 -2").
TEST_F(ExpressionTest, TreeShapes)
{
    struct Row
    {
        const char *text;
        QString shape;
    };
    const std::vector<Row> rows = {
        {"1 = 2", "=(1,2)"},
        {"1=2", "=(1,2)"},
        {"1 + 2 = 3", "=(+(1,2),3)"},
        {"#1 = 2 & #3 = 4", "&(=(#1,2),=(#3,4))"},
        {"a | b & c", "|(a,&(b,c))"},
        {"1 = 2 + 3 * 4", "=(1,+(2,*(3,4)))"},
        {"a | b & c = d", "|(a,&(b,=(c,d)))"},
        {"x & (a | b) = c", "&(x,=((|(a,b)),c))"},
        {"(1 + 2) * 3", "*((+(1,2)),3)"},
        {"10 - 2 - 3", "-(-(10,2),3)"},
        {"10 - 2 -3", "-(-(10,2),3)"},
        {"1 & -2", "&(1,-2)"},
        {"1 -2", "-(1,2)"},
        {"1..-3", "..(1,-3)"},
        {"a AND b", "&(a,b)"},
        {"a and b", "&(a,b)"},
        {"a & b", "&(a,b)"},
        {"NOT a", "!(_,a)"},
        {"a & !b", "&(a,!(_,b))"},
        {"!a & b", "&(!(_,a),b)"},
        {"!!TRUE", "!(_,!(_,TRUE))"},
        {"NOT NOT a", "!(_,!(_,a))"},
        {"-x * 2", "-(_,*(x,2))"},
        {"x <> 3", "!=(x,3)"},
        {"x != 3", "!=(x,3)"},
        {"TRUE -> 5 || 6", "->(TRUE,||(5,6))"},
        {"2.5", ".(2,5)"},
        {"[-5..-1]", "[..(-5,-1)]"},
        {"[1, 2 + 3, [4]]", "[1,+(2,3),[4]]"},
        {"[(1 + 2) * 3]", "[*((+(1,2)),3)]"},
        {"#12@3$2$5", "#12@3$2$5"},
        {"#12$?(1,2)", "#12$?[1,2]"},
        {"#12@?(1..3)", "#12@?[..(1,3)]"},
        {"#~5", "#~5"},
        {"#x$3", "#x$3"},
        {"#*$_@(1 + 2)", "#*@(+(1,2))$_"},
        {"#1$#2$3", "#1$#2$3"},
        {"#", "#ERR<ERR>"},
        {"#~x", "ERR<Missing operator>(#ERR<ERR>,x)"},
        {"1 2", "ERR<Missing operator>(1,2)"},
        {"1 ) 2", "ERR<>(1,_)"},
        {"1 = )", "=(1,ERR<)>)"},
        {"1 + , 2", "ERR<Missing operator>(+(1,ERR<,>),2)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(shapeOf(QString::fromLatin1(row.text)), row.shape);
    }
}

// Spot-checks the token table. RANGE (8) binds tighter than TNOT (6), which binds tighter than TIF
// (1). Plain values have precedence 0 and count as values, not operators.
TEST_F(ExpressionTest, TokenTable)
{
    EXPECT_EQ(TokenTypeText(TOR), "|");
    EXPECT_EQ(TokenTypeText(TELSE), "||");
    EXPECT_EQ(TokenTypeText(ERROR), "ERR");
    EXPECT_EQ(TokenTypeText(TIN), " in ");
    EXPECT_EQ(TokenTypeText(BOOL), "Y/N");
    EXPECT_EQ(TokenTypeText(TCodevalue), "TCodeValue");
    EXPECT_EQ(TokenPrecedence(RANGE), 8);
    EXPECT_EQ(TokenPrecedence(TNOT), 6);
    EXPECT_EQ(TokenPrecedence(TIF), 1);
    EXPECT_EQ(TokenPrecedence(IntValue), 0);
    EXPECT_TRUE(IsOperatorKind(RANGE));
    EXPECT_FALSE(IsOperatorKind(IntValue));
    EXPECT_TRUE(IsValueKind(Expr));
    EXPECT_FALSE(IsValueKind(ERROR));
}

// A text of only blanks, tabs or line ends must leave the value unchanged, here IntValue 42. A
// caller can therefore preset a default that an empty condition keeps.
TEST_F(ExpressionTest, BlankTextLeavesTheValueAlone)
{
    for (const char *text : {"", "   ", "\t\r\n"}) {
        SCOPED_TRACE(text);
        RmvValue value;
        value.Kind = IntValue;
        value.IntVal = 42;
        EvaluateText(value, QString::fromLatin1(text));
        EXPECT_EQ(value.Kind, IntValue);
        EXPECT_EQ(value.IntVal, 42);
    }
}

// The list token alone prints as "1..2" without brackets, while the whole expression prints
// "[1..3]". Text keeps the source as written.
TEST_F(ExpressionTest, ListTokenPrintsWithoutBrackets)
{
    const auto expr = ParseExpression(QStringLiteral("[1,2] + 3"));
    ASSERT_TRUE(expr->Right && expr->Right->Left);
    EXPECT_EQ(expr->Right->Left->AsText(), "1..2");
    EXPECT_EQ(expr->AsText(), "[1..3]");
    EXPECT_EQ(expr->Text, "[1,2] + 3");
}

// Text returned by the handler is read and evaluated as an expression in its own right. Here x
// gives "2 + 3" = 5, so "x * 2" is 10. y gives "x * 2" = 10, so "y + 1" is 11. "x ~ codes" is
// False because 5 is not in [1..4]. An empty handler text yields no value.
TEST_F(ExpressionTest, VariableHandlerTextIsEvaluated)
{
    OnVariableValue = [](TmvVar &v) {
        if (v.Text == u"x")
            return QStringLiteral("2 + 3");
        if (v.Text == u"codes")
            return QStringLiteral("[1..4]");
        if (v.Text == u"y")
            return QStringLiteral("x * 2");
        return QString();
    };
    struct Row
    {
        const char *text;
        QString asText;
    };
    const std::vector<Row> rows = {
        {"x * 2", "10"},        {"y + 1", "11"}, {"x ~ codes", "False"},
        {"3 IN codes", "True"}, {"unknown", ""}, // a blank handler text gives no value
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseExpression(QString::fromLatin1(row.text))->AsText(), row.asText);
    }
}

// Each answer "loop + 1" names loop again, so the evaluation keeps nesting. It must stop with an
// error value after exactly 16 handler calls, rather than recurse without end.
TEST_F(ExpressionTest, SelfReferringVariableStopsWithAnError)
{
    int calls = 0;
    OnVariableValue = [&calls](TmvVar &) {
        ++calls;
        return QStringLiteral("loop + 1");
    };
    RmvValue value;
    EvaluateText(value, QStringLiteral("loop"));
    EXPECT_EQ(value.Kind, ERROR);
    EXPECT_EQ(value.StrVal, "Variable values nested too deeply");
    EXPECT_EQ(calls, 16);
}

// Texts are parsed once and their trees reused: every evaluation must still give what a
// fresh tree gives, follow the handlers' data as it changes, and survive more texts than
// are kept.
TEST_F(ExpressionTest, RepeatedEvaluationFollowsTheDataLikeAFreshTree)
{
    // Both are captured by reference, so changing them between rounds changes what the handlers
    // answer for the same text.
    int a = 4;
    QString ref = QStringLiteral("5");
    OnVariableValue = [&a](TmvVar &v) {
        if (v.Text == u"a")
            return QString::number(a);
        if (v.Text == u"twice")
            return QStringLiteral("a * 2");
        return QStringLiteral("[1..3]");
    };
    OnReferenceValue = [&ref](TMVSpec &, TSample *) { return ref; };
    const QStringList texts = {
        "a",
        "-7",
        "007",
        "2147483647",
        "-2147483648",
        "99999999999",
        "-",
        " 12",
        "1 2",
        "a + 3 > 6 and #1 = \"5\"",
        "twice - 1",
        "a ~ codes",
        "TRUE -> a || 0",
        "(a=4 or a=3) and not (a>10)",
        "[1..a]",
        "\"text\"",
        "#1",
    };
    // Builds the expected value without EvaluateText: a new tree with Text set, evaluated once. A
    // blank text returns an untouched default value, just as EvaluateText would leave it.
    auto fresh = [](const QString &text) {
        RmvValue v;
        if (mv::Trim(text).isEmpty())
            return v;
        const auto expr = ParseExpression(text);
        expr->Text = text;
        expr->Evaluate();
        return expr->Value;
    };
    // Compares every field and also the printed form, so two values that print alike but differ
    // inside still count as different.
    auto same = [](const RmvValue &x, const RmvValue &y) {
        return x.Kind == y.Kind && x.StrVal == y.StrVal && x.IntVal == y.IntVal
               && x.BoolVal == y.BoolVal && ValueToText(x) == ValueToText(y);
    };
    for (int round = 0; round < 3; ++round) {
        // Each round moves the data. In round 0, "a + 3 > 6 and #1 = \"5\"" is True (7 > 6, and
        // the reference gives "5"). In round 1 the reference gives "6", so it turns False, and a
        // repeated evaluation must notice this.
        a = 4 + round;
        ref = QString::number(5 + round);
        for (const QString &text : texts) {
            SCOPED_TRACE(text.toStdString() + " round " + std::to_string(round));
            // Each text is evaluated twice in a row: the first time it is new, the second time it
            // has been seen before.
            for (int twice = 0; twice < 2; ++twice) {
                RmvValue got;
                EvaluateText(got, text);
                const RmvValue want = fresh(text);
                EXPECT_TRUE(same(got, want))
                    << ValueToText(got).toStdString() << " / " << ValueToText(want).toStdString();
            }
        }
        // More distinct texts than are kept between the rounds.
        for (int i = 0; i < 200; ++i) {
            // Two hundred distinct texts per round. Each must give its own sum; for example in
            // round 1 (a = 5), "a + 3" must give 8.
            RmvValue v;
            EvaluateText(v, QStringLiteral("a + %1").arg(i));
            ASSERT_EQ(v.IntVal, a + i);
        }
    }
}

// An exception thrown by either handler becomes an ERROR value whose StrVal is the exception's
// message. The same value object is reused for the second text and is overwritten.
TEST_F(ExpressionTest, HandlerExceptionsBecomeErrors)
{
    OnVariableValue = [](TmvVar &) -> QString { throw std::runtime_error("no data"); };
    OnReferenceValue = [](TMVSpec &, TSample *) -> QString { throw std::runtime_error("gone"); };
    RmvValue value;
    EvaluateText(value, QStringLiteral("x"));
    EXPECT_EQ(value.Kind, ERROR);
    EXPECT_EQ(value.StrVal, "no data");
    EvaluateText(value, QStringLiteral("#1 + 1"));
    EXPECT_EQ(value.Kind, ERROR);
    EXPECT_EQ(value.StrVal, "gone");
}

// Every token's kind and printed value, parents before their operands and what lists and
// references hold.
QStringList tokenValues(const TToken *root)
{
    // Walks the tree with an explicit stack instead of recursion. Per token it pushes the owned
    // tokens in reverse, then Right, then Left. Pops therefore visit the token, then its left
    // subtree, then its right subtree, then the owned tokens in their own order. Null links are
    // pushed and skipped when popped.
    QStringList out;
    std::vector<const TToken *> pending{root};
    std::vector<TToken *> owned;
    while (!pending.empty()) {
        const TToken *t = pending.back();
        pending.pop_back();
        if (!t)
            continue;
        // One entry per token, as kind:printed value:IntVal:T or F, so a leftover IntVal or
        // BoolVal shows up even when the printed text matches.
        out << kindName(t->Value.Kind) + u':' + ValueToText(t->Value) + u':'
                   + QString::number(t->Value.IntVal)
                   + (t->Value.BoolVal ? QStringLiteral("T") : QStringLiteral("F"));
        // The vector is shared between tokens and cleared before each CollectOwned, so one token's
        // list does not carry into the next.
        owned.clear();
        t->CollectOwned(owned);
        for (auto it = owned.rbegin(); it != owned.rend(); ++it)
            pending.push_back(*it);
        pending.push_back(t->Right);
        pending.push_back(t->Left);
    }
    return out;
}

// A tree reset and evaluated again and again (as conditions and variable values are) gives
// every token, not only the root, what one evaluation of a fresh tree gives; a reset leaves
// every token without a value.
TEST_F(ExpressionTest, ReusedTreeGivesEveryTokenWhatAFreshTreeGives)
{
    int a = 4;
    OnVariableValue = [&a](TmvVar &v) {
        // Any name other than a gives "x + 1", which names x again and nests until the handler
        // limit. That is how "b * 2" produces an error value in every round.
        return v.Text == u"a" ? QString::number(a) : QStringLiteral("x + 1");
    };
    OnReferenceValue = [](TMVSpec &, TSample *) { return QStringLiteral("5"); };
    const char *const texts[] = {
        "((a+1)*(3+2)-(5+3))/(2+4) <= 7",
        "(a=4 or 3=3) and not (5>10)",
        "1/0 + 2",
        "-(2+3) * -a",
        "2147483647 + 1",
        "-2147483648 / -1",
        "TRUE -> a || 2",
        "[1..3] + a",
        "#12$2 = \"5\" & #1 = a",
        "1 +",
        "(a)",
        "()",
        "\"t\" < \"u\"",
        "b * 2",
        "7 ~ [1..a]",
        "a IN [4] and TRUE",
        "1.5 / 2",
        "a . 3",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        // Parsed once and reset and evaluated in every round. A fresh tree made each round serves
        // as the baseline.
        const auto reused = ParseExpression(QString::fromUtf8(text));
        for (int round = 0; round < 3; ++round) {
            a = 4 + round;
            const auto fresh = ParseExpression(QString::fromUtf8(text));
            fresh->Evaluate();
            // Right after a reset every token, not only the root, must report kind none.
            reused->ResetValues();
            for (const QString &v : tokenValues(reused.get()))
                EXPECT_TRUE(v.startsWith(u"none:")) << v.toStdString();
            reused->Evaluate();
            // Compared token by token, so a stale value inside the tree fails even when the root
            // agrees.
            EXPECT_EQ(tokenValues(reused.get()), tokenValues(fresh.get()));
        }
    }
}

// Changing a reused tree's links (a new operand, an operand replaced by a token of
// another kind that may be made at the freed address) is seen by its next reset and
// evaluation.
TEST_F(ExpressionTest, ReusedTreeChangedInShapeEvaluatesItsNewShape)
{
    OnVariableValue = [](TmvVar &) { return QStringLiteral("6"); };
    const auto expr = ParseExpression(QStringLiteral("(1 + 2) * 3"));
    expr->ResetValues();
    expr->Evaluate();
    EXPECT_EQ(expr->AsText(), "9");
    // A raw pointer into the tree; the tree still owns the token.
    TToken *times = expr->Right;
    ASSERT_TRUE(times && times->TokenType == MULTIPLE);

    auto other = ParseExpression(QStringLiteral("(4 + 1)"));
    // TakeRight moves the group "(4 + 1)" out of the other tree and puts it in place of 3, giving
    // (1 + 2) * (4 + 1) = 15.
    times->SetRight(other->TakeRight());
    // With no reset in between, the new operand must still be evaluated.
    expr->Evaluate(); // without a reset
    EXPECT_EQ(expr->AsText(), "15");
    expr->ResetValues();
    expr->Evaluate();
    EXPECT_EQ(expr->AsText(), "15");

    // The left group is taken out and deleted, and a variable put in its place. The handler gives
    // it 6, so 6 * 5 = 30.
    delete times->TakeLeft();
    auto *variable = new TmvVar;
    variable->Text = QStringLiteral("v");
    times->SetLeft(variable);
    expr->ResetValues();
    expr->Evaluate();
    EXPECT_EQ(expr->AsText(), "30");

    // A group reset on its own lists itself; the whole tree still evaluates whole.
    TToken *group = times->Right;
    // Only the group is reset; then the "+" inside it gets a new left operand 10. After a full
    // reset the result is 6 * (10 + 1) = 66.
    group->ResetValues();
    group->Right->SetLeft(new TToken(IntValue, QStringLiteral("10")));
    expr->ResetValues();
    expr->Evaluate();
    EXPECT_EQ(expr->AsText(), "66");
}

// Each reference token calls the handler once per evaluation and keeps its value until a reset.
// There are two tokens, so two calls cover both AsText and the later Evaluate. After the data
// changes, Evaluate still gives True from the kept values. ResetValues followed by AsText computes
// again: "5" = "4" is false, giving False and four calls in all.
TEST_F(ExpressionTest, ReferenceComputesOncePerEvaluationUntilReset)
{
    int calls = 0;
    QString data = QStringLiteral("4");
    OnReferenceValue = [&](TMVSpec &spec, TSample *) {
        ++calls;
        return spec.Head->Text == u"1" ? data : QStringLiteral("x");
    };
    const auto expr = ParseExpression(QStringLiteral("#1 = \"4\" & #1 != \"5\""));
    EXPECT_EQ(expr->AsText(), "True");
    expr->Evaluate();
    EXPECT_EQ(expr->AsText(), "True");
    EXPECT_EQ(calls, 2); // two reference tokens, each computed once

    data = QStringLiteral("5");
    expr->Evaluate();
    EXPECT_EQ(expr->AsText(), "True"); // still the values computed before
    expr->ResetValues();
    EXPECT_EQ(expr->AsText(), "False");
    EXPECT_EQ(calls, 4);
}

// The handler receives every part already evaluated. At "(1 + 2)" gives 3, the colon number is -3,
// caret "007" gives "7", the parts are "5" and "?", and Args holds 2 items. The sample set on the
// tree also arrives. Both references answer the text "7", which the list drops (as in "[1, \"a\",
// TRUE]"), leaving "[8]".
TEST_F(ExpressionTest, ReferenceHandlerSeesEvaluatedPartsAndSample)
{
    struct Seen
    {
        QString head;
        QString at;
        QStringList items;
        qint32 colon = 0;
        QString caret;
        TSample *sample = nullptr;
        int args = -1;
    };
    std::vector<Seen> seen;
    OnReferenceValue = [&seen](TMVSpec &spec, TSample *sample) {
        Seen s;
        s.head = spec.Head->Text;
        if (spec.At) {
            RmvValue v;
            spec.At->GetValue(v);
            s.at = ValueToText(v);
        }
        for (const auto &item : spec.Items)
            s.items << ValueToText(item->Value);
        s.colon = spec.ColonNumber;
        s.caret = spec.CaretText;
        s.sample = sample;
        s.args = spec.Args ? int(spec.Args->Items.size()) : -1;
        seen.push_back(s);
        return QStringLiteral("7");
    };
    TSample sample;
    const auto expr =
        ParseExpression(QStringLiteral("[#12@(1 + 2):-3^007$5$?(1,2), #4$[1..2], 8]"));
    // Set before AsText, so the evaluation that AsText starts passes this sample to the handler.
    expr->SetSample(&sample);
    EXPECT_EQ(expr->AsText(), "[8]");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].head, "12");
    EXPECT_EQ(seen[0].at, "3");
    EXPECT_EQ(seen[0].items, QStringList({"5", "?"}));
    EXPECT_EQ(seen[0].colon, -3);
    EXPECT_EQ(seen[0].caret, "7");
    EXPECT_EQ(seen[0].args, 2);
    EXPECT_EQ(seen[0].sample, &sample);
    EXPECT_EQ(seen[1].head, "4");
    EXPECT_EQ(seen[1].items, QStringList({"1..2"}));
    EXPECT_EQ(seen[1].sample, &sample);
}

// "#2" is a part of "#1" and "#3" is its At, so three handler calls are made, and all receive the
// sample given to the parser.
TEST_F(ExpressionTest, SetSampleReachesNestedReferences)
{
    TSample sample;
    std::vector<TSample *> given;
    OnReferenceValue = [&given](TMVSpec &, TSample *s) {
        given.push_back(s);
        return QStringLiteral("1");
    };
    // Positions are 1-based. After the 8-character text pos is 9, one past the end.
    int pos = 1;
    const auto spec = ParseSpecWithSample(QStringLiteral("#1$#2@#3"), pos, &sample);
    spec->Evaluate();
    ASSERT_EQ(given.size(), 3u); // the inner references first, as parts are evaluated
    for (TSample *s : given)
        EXPECT_EQ(s, &sample);
    EXPECT_EQ(pos, 9);
}

// AsSpec turns a reference into a record. A part that evaluates to a number prints as that number
// ("(1 + 2)" gives 3). "[4]" and "*" print as empty parts. A head that is not a number, or one too
// large for an int, prints as 0. WildcardPos counts At as 0 and the "$" parts from 1, so
// "#5$3$?$7" gives 2. Caret "017" gives "17".
TEST_F(ExpressionTest, ReferenceAsSpecRecord)
{
    struct Row
    {
        const char *text;
        QString printed; // SpecToStr of the record
        bool wildcard;
        int wildcardPos;
        QString caret;
    };
    const std::vector<Row> rows = {
        {"#12@3$2$5", "#12@3$2$5", false, -1, ""},
        {"#12@?$?", "#12@?$?", true, 0, ""},
        {"#5$3$?$7^017", "#5$3$?$7", true, 2, "17"},
        {"#7$(1 + 2)$[4]$*", "#7$3$$", false, -1, ""},
        {"#x@2", "#0@2", false, -1, ""},
        {"#99999999999$1", "#0$1", false, -1, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        int pos = 1;
        const auto ref = ParseSpecToken(QString::fromLatin1(row.text), pos);
        const RmvSpec spec = ref->AsSpec();
        EXPECT_EQ(SpecToStr(spec), row.printed);
        EXPECT_EQ(spec.HasWildcard, row.wildcard);
        EXPECT_EQ(spec.WildcardPos, row.wildcardPos);
        EXPECT_EQ(spec.CaretText, row.caret);
    }
}

// Finds the first reference in free text and reports whether it stood in braces. In "total {x}
// #1:" the braced x is not a reference, so "#1:" is found outside braces.
TEST_F(ExpressionTest, FindSpec)
{
    struct Row
    {
        const char *text;
        bool found;
        QString specText;
        bool inBraces;
    };
    const std::vector<Row> rows = {
        {"a {#3} b", true, "#3", true},
        {"#3", true, "#3", false},
        {"Item #12@3$2 was", true, "#12@3$2", false},
        {"total {x} #1:", true, "#1:", false},
        {"{#1^}", true, "#1^", true},
        {"no reference", false, "", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // Preset to the opposite of the expected answer, so the test proves FindSpec writes the
        // flag.
        bool inBraces = !row.inBraces;
        const auto spec = FindSpec(QString::fromLatin1(row.text), &inBraces);
        ASSERT_EQ(spec != nullptr, row.found);
        if (!spec)
            continue;
        EXPECT_EQ(spec->Text, row.specText);
        EXPECT_EQ(inBraces, row.inBraces);
        EXPECT_EQ(spec->InBraces, row.inBraces);
    }
}

// Each routine starts at a 1-based position and leaves pos just past what it read. ParseNumber
// starts at the space in "x -42y", reads "-42" and stops at y (6). ParseString keeps escapes as
// written and ends past the closing quote (7). ParseWord stops at the blank (8).
TEST_F(ExpressionTest, ParserRoutinesMovePositions)
{
    int pos = 3;
    auto n = ParseNumber(QStringLiteral("x -42y"), pos);
    EXPECT_EQ(n->Text, "-42");
    EXPECT_EQ(pos, 6);

    pos = 1;
    auto s = ParseString(QStringLiteral("\"a\\\"b\" rest"), pos);
    EXPECT_EQ(s->TokenType, StrValue);
    EXPECT_EQ(s->Text, "a\\\"b");
    EXPECT_EQ(pos, 7);

    pos = 1;
    auto w = ParseWord(QStringLiteral("Brand_2 x"), pos);
    EXPECT_EQ(w->TokenType, VARIABLE);
    EXPECT_EQ(w->Text, "Brand_2");
    EXPECT_EQ(pos, 8);

    pos = 1;
    // With the flag set, the group comes back already evaluated: AsText "3" while Text keeps "(1 +
    // 2)".
    auto g = ParseGroup(QStringLiteral("(1 + 2) * 3"), pos, true);
    EXPECT_EQ(g->Text, "(1 + 2)");
    EXPECT_EQ(g->AsText(), "3");
    EXPECT_EQ(pos, 8);

    pos = 1;
    // A list closed by ')'; its items 1 and 2..4 merge into the single range "1..4".
    auto l = ParseList(QStringLiteral("(1, 2..4) tail"), u')', pos);
    EXPECT_EQ(l->Text, "(1, 2..4)");
    EXPECT_EQ(l->AsText(), "1..4");
    EXPECT_EQ(pos, 10);

    // After no token (tkNull), leading blanks are skipped and "-3" reads as a number. After a
    // value (IntValue), "-" reads as an operator with an empty left side.
    pos = 1;
    auto t = ParseTerm(QStringLiteral("  -3"), pos, tkNull);
    EXPECT_EQ(t->TokenType, IntValue);
    pos = 1;
    t = ParseTerm(QStringLiteral("-3"), pos, IntValue);
    EXPECT_EQ(shape(t.get()), "-(_,3)");

    auto e = NewErrorToken();
    EXPECT_EQ(e->TokenType, ERROR);
    EXPECT_EQ(e->Text, "ERR");
}

// The nesting limit is 256. Groups, prefix operators and lists may nest 256 deep; one more level
// gives the depth error. Unclosed groups, runs of negations and nested references hit the same
// error. A too-deep group inside a larger expression makes the whole value that error.
TEST_F(ExpressionTest, NestingLimit)
{
    // Builds depth copies of open, then inner, then depth copies of close.
    const auto nested = [](const QString &open, const QString &inner, const QString &close,
                           int depth) {
        return open.repeated(depth) + inner + close.repeated(depth);
    };
    struct Row
    {
        const char *name;
        QString text;
        const char *kind;
        QString asText;
    };
    const QString deep = QStringLiteral("Expression nested too deeply");
    const std::vector<Row> rows = {
        {"256 groups", nested("(", "1", ")", 256), "int", "1"},
        {"257 groups", nested("(", "1", ")", 257), "error", deep},
        {"unclosed groups", QStringLiteral("(").repeated(5000), "error", deep},
        {"256 prefix operators", nested("!", "TRUE", "", 256), "bool", "True"},
        {"300 prefix operators", nested("!", "TRUE", "", 300), "error", deep},
        {"negations", nested("- ", "1", "", 1000), "error", deep},
        {"lists", nested("[", "1", "]", 300), "error", deep},
        {"256 lists", nested("[", "1", "]", 256), "list", "1"},
        {"references", nested("#1$", "1", "", 300), "error", deep},
        {"in a tree", QStringLiteral("TRUE & ") + nested("(", "TRUE", ")", 300) + " | TRUE",
         "error", deep},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RmvValue value;
        EvaluateText(value, row.text);
        EXPECT_EQ(kindName(value.Kind), QString::fromLatin1(row.kind));
        EXPECT_EQ(ValueToText(value), row.asText);
    }
}

// Chains of 50000 operators, far past the nesting limit of 256, must still read and evaluate: 1
// added 50000 times gives 50000. SetSample and ResetValues must also get through the long "&"
// chain.
TEST_F(ExpressionTest, LongOperatorChainsNeedNoDeepStack)
{
    const int n = 50000;
    QString text = QStringLiteral("1");
    text.reserve(n * 4);
    for (int i = 1; i < n; ++i)
        text += QStringLiteral(" + 1");
    RmvValue value;
    EvaluateText(value, text);
    EXPECT_EQ(value.Kind, IntValue);
    EXPECT_EQ(value.IntVal, n);

    const auto expr = ParseExpression(QStringLiteral("TRUE & ").repeated(n) + "TRUE");
    TSample sample;
    expr->SetSample(&sample);
    EXPECT_EQ(expr->AsText(), "True");
    expr->ResetValues();
    EXPECT_EQ(expr->AsText(), "True");
}

TEST_F(ExpressionTest, SkipConditionWithHandlers)
{
    // An ask-if condition over answers: variables give numbers, references give texts.
    OnVariableValue = [](TmvVar &v) { return QString::number(v.Text.mid(1).toInt() % 7); };
    // Variables answer their digits mod 7: q1 = 1, q2 = 2, q3 = 3, q4 = 4, q5 = 5, q6 = 6. Every
    // reference answers the text "5". Row 1: 1 is in [1..3,5], 3 is not in [7,8], 4 + 5 = 9 > 6,
    // and "5" = "5", so True. Row 2 fails at NOT (3 IN [1..3]). Row 3: 6 * 2 - 1 = 11, which is in
    // [11].
    OnReferenceValue = [](TMVSpec &, TSample *) { return QStringLiteral("5"); };
    struct Row
    {
        const char *text;
        QString asText;
    };
    const std::vector<Row> rows = {
        {"(q1 ~ [1..3,5] | q2 = 4) & NOT (q3 IN [7,8]) & q4 + q5 > 6 & #12$2 = \"5\"", "True"},
        {"(q1 ~ [1..3,5] | q2 = 4) & NOT (q3 IN [1..3]) & q4 + q5 > 6", "False"},
        {"q6 * 2 - 1 IN [11]", "True"},
        {"#12 = 5", "False"}, // a reference's value is a text
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseExpression(QString::fromLatin1(row.text))->AsText(), row.asText);
    }
}

// FindExpressionFault gives the first fault and its 1-based position, or nothing for a clean or
// empty text. In "#3 = = 2 AND (" the first fault is at the second "=" (6). An unclosed "(" or "["
// is reported where it opens.
TEST(ExpressionFaults, FirstFaultAndWhereItShows)
{
    struct Row
    {
        const char *text;
        const char *message; // none: the text reads cleanly
        int position;
    };
    const Row rows[] = {
        {"#3 < 18", nullptr, 0},
        {"(#2 = 1) & (#44 = 2)", nullptr, 0},
        {"#16 >= 7 and #16 <= 8", nullptr, 0},
        {"-5 < #3 & !(#4 = 1)", nullptr, 0},
        {"#6 <> 99098", nullptr, 0},
        {"#2 in [1,2,3]", nullptr, 0},
        {"", nullptr, 0},
        {"#3 = = 2 AND (", "Missing operand", 6},
        {"#3 =", "Missing operand", 4},
        {"(#3 = 2", "Missing \")\"", 1},
        {"#3 = 2)", "Unexpected \")\"", 7},
        {"#3 = 2 $", "Unexpected \"$\"", 8},
        {"#3 2", "Missing operator", 4},
        {"#3 = \"abc", "Quotation (\") mismatch", 6},
        {"#2 in [1,2", "Missing \"]\"", 7},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<TExpressionFault> fault =
            FindExpressionFault(QString::fromUtf8(row.text));
        if (!row.message) {
            // gtest evaluates the streamed message only when the check fails, that is, only when a
            // fault is present; so the dereference never runs on an empty optional.
            EXPECT_FALSE(fault.has_value()) << fault->text().toStdString();
            continue;
        }
        ASSERT_TRUE(fault.has_value());
        EXPECT_EQ(fault->message, QString::fromUtf8(row.message));
        EXPECT_EQ(fault->position, row.position);
    }
    // A long chain of operators is read without deep recursion.
    QString chain = QStringLiteral("1");
    // A chain of 20000 "+1" must read without any fault. The same chain ending in a bare "+" must
    // report a missing operand.
    for (int i = 0; i < 20000; ++i)
        chain += QStringLiteral("+1");
    EXPECT_FALSE(FindExpressionFault(chain).has_value());
    EXPECT_EQ(FindExpressionFault(chain + QStringLiteral("+"))->message,
              QStringLiteral("Missing operand"));
}

} // namespace
