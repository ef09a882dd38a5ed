// The expression reader against the reference copy of the reader as it was before it was
// made faster (expression_reference.cpp): the benchmark's condition shapes, every text of
// the expression tests, the fuzzing corpus and many generated texts must read into the same
// tree, show the same first fault and evaluate to the same value through both, also when
// the texts outnumber the parse cache.
#include "expression_reference.h"
#include "umvexpression_5.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <random>
#include <typeinfo>

namespace {

class ExpressionDifferential : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Deterministic values of every kind; a name given as its own value nests to the
        // handler limit.
        OnVariableValue = [](TmvVar &v) {
            switch (v.Text.size() % 6) {
            case 0:
                return QStringLiteral("[1..3,7]");
            case 1:
                return QString::number(v.Text.at(0).unicode() % 11 - 3);
            case 2:
                return QStringLiteral("TRUE");
            case 3:
                return v.Text;
            case 4:
                return QStringLiteral("\"txt\"");
            default:
                return QString();
            }
        };
        OnReferenceValue = [](TMVSpec &spec, TSample *) {
            return spec.Head ? spec.Head->Text : QString();
        };
    }
    void TearDown() override
    {
        OnVariableValue = nullptr;
        OnReferenceValue = nullptr;
    }
};

QString valueText(const RmvValue &v)
{
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(int(v.Kind))
        .arg(ValueToText(v))
        .arg(v.IntVal)
        .arg(v.BoolVal)
        .arg(v.StrVal.isNull());
}

// Everything a token holds, its subtree included; a parent link that does not point back
// at the holder shows as "!parent".
void dump(const TToken *t, const TToken *holder, QString &out)
{
    if (!t) {
        out += u'_';
        return;
    }
    out += QString::fromLatin1(typeid(*t).name()) + u'{' + QString::number(int(t->TokenType)) + u'|'
           + t->Text + u'|' + QString::number(t->Position) + u'|' + valueText(t->Value);
    if (t->Parent != holder)
        out += QStringLiteral("!parent");
    if (const auto *g = dynamic_cast<const TExpression *>(t))
        out += QStringLiteral("|last ") + QString::number(int(g->LastType));
    if (const auto *l = dynamic_cast<const TMVSet *>(t)) {
        out += QStringLiteral("|items ");
        for (const auto &item : l->Items)
            dump(item.get(), l, out);
    }
    if (const auto *r = dynamic_cast<const TMVSpec *>(t)) {
        out += QStringLiteral("|head ");
        dump(r->Head, r, out);
        out += QStringLiteral("|at ");
        dump(r->At, r, out);
        out += QStringLiteral("|args ");
        dump(r->Args, r, out);
        out += QStringLiteral("|parts ");
        for (const auto &item : r->Items)
            dump(item.get(), r, out);
        out += QStringLiteral("|%1|%2|%3|%4")
                   .arg(r->ColonNumber)
                   .arg(r->CaretText, r->ErrorText)
                   .arg(r->InBraces);
    }
    out += u'<';
    dump(t->Left, t, out);
    out += u',';
    dump(t->Right, t, out);
    out += QStringLiteral(">}");
}

QString dumpOf(const TToken *t)
{
    QString out;
    dump(t, nullptr, out);
    return out;
}

QString faultText(const std::optional<TExpressionFault> &f)
{
    return f ? f->text() : QStringLiteral("none");
}

QString evaluated(TExpression &tree)
{
    tree.Evaluate();
    return valueText(tree.Value);
}

// Compares what both readers make of one text, through every entry point.
void compare(const QString &text)
{
    SCOPED_TRACE(text.toStdString());
    const auto tree = ParseExpression(text);
    const auto reference = refexpr::ParseExpression(text);
    ASSERT_EQ(dumpOf(tree.get()), dumpOf(reference.get()));
    EXPECT_EQ(faultText(FindExpressionFault(text)), faultText(refexpr::FindExpressionFault(text)));

    const QString expected = evaluated(*reference);
    EXPECT_EQ(evaluated(*tree), expected);
    // Through the parse cache: new (evaluated and not kept), seen again (kept), then held; a
    // blank text leaves the value alone.
    const bool blank =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 32; });
    for (int pass = 0; pass < 3 && !blank; ++pass) {
        RmvValue v;
        EvaluateText(v, text);
        EXPECT_EQ(valueText(v), expected) << "pass " << pass;
    }

    // Terms, lists and references read from every position (of short texts: a text nested
    // past the limit would take long).
    const int last = text.size() <= 120 ? int(text.size()) + 1 : 0;
    for (int start = 1; start <= last; ++start) {
        for (const TokenTypes previous : {tkNull, IntValue, PLUS}) {
            int pos = start, refPos = start;
            const auto term = ParseTerm(text, pos, previous);
            const auto refTerm = refexpr::ParseTerm(text, refPos, previous);
            ASSERT_EQ(dumpOf(term.get()), dumpOf(refTerm.get())) << "term at " << start;
            ASSERT_EQ(pos, refPos) << "term at " << start;
        }
        if (start <= text.size() && text.at(start - 1) == u'#') {
            int pos = start, refPos = start;
            const auto spec = ParseSpecToken(text, pos);
            const auto refSpec = refexpr::ParseSpecToken(text, refPos);
            ASSERT_EQ(dumpOf(spec.get()), dumpOf(refSpec.get())) << "reference at " << start;
            ASSERT_EQ(pos, refPos);
        }
    }
    int pos = 1, refPos = 1;
    const auto list = ParseList(text, u')', pos);
    const auto refList = refexpr::ParseList(text, u')', refPos);
    ASSERT_EQ(dumpOf(list.get()), dumpOf(refList.get()));
    ASSERT_EQ(pos, refPos);
}

// The conditions of the expression benchmark, as written there and with other numbers.
TEST_F(ExpressionDifferential, BenchmarkShapes)
{
    const char *const shapes[] = {
        "(a+3)*2>%1 and b<5",
        "a*b-c/2 >= d-%1",
        "(a=4 or b=3) and not (c>%1)",
        "a+b+c+d > 10 and a-b < 3 and c*d != %1",
        "((a+1)*(b+2)-(c+3))/(d+4) <= %1",
        "(%1+3)*2>10 and 3<5",
        "(4=4 or 3=3) and not (5>%1)",
    };
    for (const char *shape : shapes)
        for (const char *number : {"10", "7", "0", "-3", "13", "2147483647", "2147483648"})
            compare(QString::fromLatin1(shape).arg(QLatin1String(number)));
}

// Every string literal of the expression tests and every file of the fuzzing corpus.
TEST_F(ExpressionDifferential, TextsOfTheExpressionTestsAndCorpus)
{
    QFile source(QStringLiteral(MV_TEST_DATA_DIR "/../expression_tests.cpp"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString code = QString::fromUtf8(source.readAll());
    static const QRegularExpression literal(QStringLiteral(R"re(u?"((?:[^"\\\n]|\\.)*)")re"));
    std::vector<QString> texts;
    for (auto it = literal.globalMatch(code); it.hasNext();) {
        QString s = it.next().captured(1);
        s.replace(QLatin1String("\\\""), QLatin1String("\""))
            .replace(QLatin1String("\\n"), QLatin1String("\n"))
            .replace(QLatin1String("\\t"), QLatin1String("\t"))
            .replace(QLatin1String("\\r"), QLatin1String("\r"))
            .replace(QLatin1String("\\\\"), QLatin1String("\\"));
        texts.push_back(s);
    }
    EXPECT_GT(texts.size(), size_t(100)) << "the expression tests were not read";
    const QDir corpus(QStringLiteral(MV_TEST_DATA_DIR "/../../../fuzz/corpus/expression"));
    for (const QString &name : corpus.entryList(QDir::Files)) {
        QFile f(corpus.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        texts.push_back(QString::fromUtf8(f.readAll()));
    }
    for (const QString &text : texts)
        compare(text);
}

// Texts pieced together from the language's fragments and stray characters, texts nested
// past the limit, and texts of the corpus with characters dropped, doubled or replaced.
TEST_F(ExpressionDifferential, GeneratedTexts)
{
    const QStringList fragments = {
        "a",
        "b",
        "abc",
        "x_1",
        "Q12",
        "And",
        "and",
        "OR",
        "or",
        "not",
        "NOT",
        "Not",
        "true",
        "FALSE",
        "null",
        "In",
        "if",
        "ELSE",
        "0",
        "7",
        "10",
        "-3",
        "007",
        "2147483647",
        "2147483648",
        "99999999999",
        "+",
        "-",
        "*",
        "/",
        "=",
        "!=",
        "<>",
        "<",
        "<=",
        ">",
        ">=",
        "&",
        "|",
        "||",
        "!",
        "->",
        "~",
        "..",
        ".",
        ":",
        ",",
        "(",
        ")",
        "[",
        "]",
        "{",
        "}",
        "\"ab\"",
        "\"a\\\"b\"",
        "\"",
        "#12",
        "#12$2",
        "#q$?",
        "#*",
        "#~5",
        "#~",
        "#3@2",
        "#3:4",
        "#3:x",
        "#3^7",
        "#3^",
        "#1$?(1,2)",
        "#1@?(3",
        "#5$(1+2)",
        "#5$[1..3]",
        "#5$#6",
        "#",
        "$",
        "@",
        "^",
        "?",
        "%",
        "_",
        ";",
        " ",
        "  ",
        "\t",
        "\n",
        "\r",
        QString(QChar(0xe9)),
        QString(QChar(0xa0)),
        QString(QChar(0xd800)),
        QString(QChar(1)),
    };
    std::mt19937 random(20261214);
    auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    for (int i = 0; i < 3000; ++i) {
        QString text;
        const int count = 1 + pick(12);
        for (int j = 0; j < count; ++j) {
            text += fragments.at(pick(int(fragments.size())));
            if (pick(3) == 0)
                text += u' ';
        }
        compare(text);
    }
    for (const char *deep : {"(", "[", "-", "!", "not ", "#1$", "a+"})
        for (const int depth : {MaxNesting - 1, MaxNesting, MaxNesting + 1})
            compare(QString::fromLatin1(deep).repeated(depth) + QStringLiteral("1"));

    const QStringList seeds = {
        "(a+3)*2>10 and b<5",
        "(a=4 or b=3) and not (c>10)",
        "#12@?(1,2)$#3$[1..2]:5^7 = {#~5}",
        "\"b\" > \"a\" & 2 != [2] & [1,2] <= [1..5]",
        "TRUE -> 5 || 6 & NOT !x | a AND b OR c",
    };
    const QString alphabet = QStringLiteral("ab1-+*/=<>!&|~.:,()[]{}\"#$@^? \t");
    for (int i = 0; i < 2000; ++i) {
        QString text = seeds.at(pick(int(seeds.size())));
        for (int edits = 1 + pick(3); edits > 0; --edits) {
            const int at = pick(int(text.size()));
            switch (pick(3)) {
            case 0:
                text.remove(at, 1);
                break;
            case 1:
                text.insert(at, text.at(at));
                break;
            default:
                text[at] = alphabet.at(pick(int(alphabet.size())));
                break;
            }
        }
        compare(text);
    }
}

// Texts of only the plain part of the language (names, integers, truth values, groups,
// arithmetic, comparison and logic), which a text evaluated once is read in without
// tokens: pieced together at random, so that most read cleanly and some not, and at the
// limits of that reading (nesting, length, numbers of nine and ten digits, operators read
// where an operand stands).
TEST_F(ExpressionDifferential, PlainTexts)
{
    const QStringList operands = {"a",         "bb",         "ccc",        "dddd", "x_1",   "Q12",
                                  "0",         "7",          "10",         "-3",   "007",   "999",
                                  "123456789", "1234567890", "2147483648", "TRUE", "false", "True"};
    const QStringList operators = {"+", "-",  "*", "/", "=",   "!=", "<>",   "<",  "<=",
                                   ">", ">=", "&", "|", "and", "OR", " or ", "And"};
    const QStringList prefixes = {"-", "!", "not ", "NOT ", "- ", "!!", "not not "};
    std::mt19937 random(1214);
    auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    auto any = [&pick](const QStringList &list) { return list.at(pick(int(list.size()))); };
    // An operand, sometimes with prefixes or a group of its own.
    std::function<QString(int)> operand = [&](int depth) -> QString {
        QString s;
        if (pick(4) == 0)
            s += any(prefixes);
        if (depth > 0 && pick(3) == 0) {
            QString inner = operand(depth - 1);
            for (int n = pick(4); n > 0; --n)
                inner += any(operators) + operand(depth - 1);
            return s + u'(' + inner + u')';
        }
        return s + any(operands);
    };
    for (int i = 0; i < 3000; ++i) {
        QString text = operand(3);
        for (int n = pick(6); n > 0; --n) {
            text += pick(2) ? QStringLiteral(" ") : QString();
            text += any(operators);
            text += pick(2) ? QStringLiteral(" ") : QString();
            text += operand(3);
        }
        // A slip now and then: an operand or operator twice, a bracket dropped.
        switch (pick(8)) {
        case 0:
            text += u' ' + any(operands);
            break;
        case 1:
            text += any(operators);
            break;
        case 2:
            text.remove(text.lastIndexOf(u')') < 0 ? 0 : text.lastIndexOf(u')'), 1);
            break;
        default:
            break;
        }
        compare(text);
    }
    for (int depth : {30, 31, 32, 33, 34, 64})
        for (const char *open : {"(", "-", "not ", "a+(", "a*-"})
            compare(QString::fromLatin1(open).repeated(depth) + QStringLiteral("1")
                    + (open[0] == '(' || open[1] == '(' ? QStringLiteral(")").repeated(depth)
                                                        : QString()));
    for (int terms : {40, 41, 63, 64, 65, 127, 128, 129, 500}) {
        QString text = QStringLiteral("1");
        for (int i = 1; i < terms; ++i)
            text += i % 3 ? QStringLiteral(" + a") : QStringLiteral(" * 2");
        compare(text);
        compare(QStringLiteral("(") + text + QStringLiteral(") = ") + text);
    }
}

// More distinct texts than the parse cache holds, evaluated in turn and again: every one
// keeps its own value, also while a value handler evaluates other texts in the middle.
TEST_F(ExpressionDifferential, TextsOutnumberingTheCache)
{
    std::vector<QString> texts;
    for (int i = 0; i < 300; ++i)
        texts.push_back(QStringLiteral("(a+%1)*2 > x%2 and not (b = %1)").arg(i).arg(i % 7));
    OnVariableValue = [](TmvVar &v) {
        if (v.Text.startsWith(u'x')) {
            // Another text evaluated while the asking one is being evaluated.
            RmvValue inner;
            EvaluateText(inner, QStringLiteral("%1 * 3").arg(v.Text.mid(1)));
            return ValueToText(inner);
        }
        return QStringLiteral("4");
    };
    for (int round = 0; round < 3; ++round) {
        for (const QString &text : texts) {
            SCOPED_TRACE(text.toStdString());
            const auto reference = refexpr::ParseExpression(text);
            const QString expected = evaluated(*reference);
            RmvValue v;
            EvaluateText(v, text);
            EXPECT_EQ(valueText(v), expected);
        }
    }
}

} // namespace
