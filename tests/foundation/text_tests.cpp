#include "mverrors.h"
#include "mvtext.h"
#include "testsupport.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <ctime>

using namespace mv;

namespace {

// One Format row: the template, the values it consumes in order, and the text it must produce.
struct FormatCase
{
    const char *name;
    QString templ;
    QVariantList values;
    QString expected;
};

TEST(Format, TemplatesFillAsWritten)
{
    // Worked cases: "%.1f" rounds halves away from zero, so 6.25 gives 6.3 and -2.25 gives -2.3.
    // An index such as %0: moves the position, so a following plain specifier takes the next
    // value: "%1:s-%0:s-%s" prints b, a, then b again. "%x" of -1 shows all 32 bits in upper case.
    // "%.9g" writes 0.00001 as 1E-5.
    const std::vector<FormatCase> cases = {
        {"text",
         "Name=%s&Params=%s",
         {QString("dbfQDef"), QString("P1;True")},
         "Name=dbfQDef&Params=P1;True"},
        {"decimal", "q%d", {42}, "q42"},
        {"negative", "%d", {-7}, "-7"},
        {"percent", "100%% of %d", {3}, "100% of 3"},
        {"width pads blanks", "[%5s]", {QString("ab")}, "[   ab]"},
        {"left justify", "[%-4d]", {7}, "[7   ]"},
        {"hex upper with zeros", "%8.8x", {255}, "000000FF"},
        {"hex negative int", "%x", {-1}, "FFFFFFFF"},
        {"integer precision", "%.3d", {5}, "005"},
        {"fixed one", "%.1f", {6.25}, "6.3"},
        {"fixed tie below", "%.1f", {0.15}, "0.2"},
        {"fixed negative", "%.1f", {-2.25}, "-2.3"},
        {"fixed none", "%.0f", {2.5}, "3"},
        {"fixed rounds to zero", "%.1f", {-0.04}, "0.0"},
        {"fixed int value", "%.1f", {3}, "3.0"},
        {"fixed carries", "%.1f", {9.96}, "10.0"},
        {"general nine", "%0:.9g", {1.0 / 3.0}, "0.333333333"},
        {"general whole", "%.9g", {12.0}, "12"},
        {"general small", "%.9g", {0.00001}, "1E-5"},
        {"index then next", "var q%d=Qdef(%0:d, BF%0:d, %d);", {5, 9}, "var q5=Qdef(5, BF5, 9);"},
        {"index jumps", "%1:s-%0:s-%s", {QString("a"), QString("b")}, "b-a-b"},
        {"no rescan of values", "%s %s", {QString("%2"), QString("x")}, "%2 x"},
        {"string precision cuts", "%.2s", {QString("abcdef")}, "ab"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Format(c.templ, c.values), c.expected);
    }
}

TEST(Format, MismatchesRaise)
{
    // Each of these raises EConvertError: a string for %d, too few values, an unknown specifier, a
    // lone %, and a numeric string for %f, which is not converted.
    EXPECT_THROW(Format("%d", {QString("x")}), EConvertError);
    EXPECT_THROW(Format("%d %d", {1}), EConvertError);
    EXPECT_THROW(Format("%q", {1}), EConvertError);
    EXPECT_THROW(Format("%", {}), EConvertError);
    EXPECT_THROW(Format("%.1f", {QString("1.5")}), EConvertError);
}

TEST(Text, TrimRemovesCodesZeroTo32Only)
{
    // NUL, control codes and the blank (code 32) are all trimmed. The no-break space below lies
    // outside 0 to 32 and stays.
    const QString s = QString(QChar(1)) + " \t\r\nab c\n" + QChar(0) + QChar(32);
    EXPECT_EQ(Trim(s), "ab c");
    const QString nbsp = QString(QChar(0xA0)) + "x";
    EXPECT_EQ(Trim(nbsp), nbsp); // no-break space is not white space here
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    EXPECT_EQ(Trim(QByteArray("true \r\n")), QByteArray("true"));
}

TEST(Text, AsciiCaseOnly)
{
    // Only a to z change case, so the long s and the accented letters pass through unchanged.
    // SameText likewise treats é and É as different.
    EXPECT_EQ(UpperCase(QString::fromUtf8("abcſé")), QString::fromUtf8("ABCſé"));
    EXPECT_TRUE(SameText("Field_Name", "FIELD_name"));
    EXPECT_FALSE(SameText(QString::fromUtf8("é"), QString::fromUtf8("É")));
}

TEST(Text, IntegerReading)
{
    struct Row
    {
        QString in;
        std::optional<int> out;
    };
    // Surrounding blanks and a leading sign are accepted. One past the int range, hex forms in
    // either spelling, decimals and inner blanks all give no value.
    const std::vector<Row> rows = {
        {"12", 12},
        {" -5 ", -5},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", int(-2147483647 - 1)},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.0", std::nullopt},
        {"$FF", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.in.toStdString());
        EXPECT_EQ(TryStrToInt(r.in), r.out);
    }
    try {
        StrToInt("abc");
        FAIL();
    } catch (const EConvertError &e) {
        // The message quotes the rejected text in single quotes.
        EXPECT_EQ(e.message(), "'abc' is not a valid integer value");
    }
}

TEST(Text, BooleanReading)
{
    EXPECT_TRUE(StrToBool("true"));
    EXPECT_TRUE(StrToBool("TRUE"));
    EXPECT_FALSE(StrToBool("False"));
    EXPECT_FALSE(StrToBool("0"));
    // Any nonzero integer text reads as true, not just 1.
    EXPECT_TRUE(StrToBool("-3"));
    try {
        StrToBool("TRUE\r\nOK");
        FAIL();
    } catch (const EConvertError &e) {
        // A boolean error quotes the text in double quotes, unlike the integer error, and keeps
        // the line break in the message as given.
        EXPECT_EQ(e.message(), "\"TRUE\r\nOK\" is not a valid boolean.");
    }
    EXPECT_THROW(StrToBool(""), EConvertError);
}

TEST(Text, FixedForms)
{
    EXPECT_EQ(BoolToStr(true), "True");
    EXPECT_EQ(FloatToStr(0.1), "0.1");
    EXPECT_EQ(FloatToStr(5.0), "5");
    EXPECT_EQ(FloatToStr(-1.5), "-1.5");
    // Only '.' is a decimal separator. The loop below shows that NaN, infinity and hex spellings
    // are rejected by both the float and the boolean readers.
    EXPECT_EQ(TryStrToFloat("1.25").value(), 1.25);
    EXPECT_FALSE(TryStrToFloat("1,25"));
    for (const char *odd : {"nan", "inf", "-Infinity", "0x10"}) {
        SCOPED_TRACE(odd);
        EXPECT_FALSE(TryStrToFloat(odd));
        EXPECT_FALSE(TryStrToBool(odd));
    }
    EXPECT_EQ(VariantToText(QVariant(true)), "True");
    EXPECT_EQ(VariantToText(QVariant(12)), "12");
    EXPECT_EQ(VariantToText(QVariant()), "");
}

TEST(Text, DatesAsDaysSince1899)
{
    const QDateTime noon(QDate(1900, 1, 1), QTime(12, 0), Qt::UTC);
    // Noon is the fraction 0.5 on day 2, giving 2.5.
    EXPECT_DOUBLE_EQ(DateTimeToDouble(noon), 2.5);
    EXPECT_EQ(DoubleToDateTime(2.5), noon);
    // For a negative value the whole part counts back and the fraction counts forward from
    // midnight. So -1.25 is 06:00 on the day before day zero, not 18:00 two days before, and it
    // converts back to exactly -1.25.
    EXPECT_EQ(DoubleToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC));
    EXPECT_DOUBLE_EQ(DateTimeToDouble(DoubleToDateTime(-1.25)), -1.25);
    const QDateTime dt(QDate(2026, 12, 13), QTime(18, 59, 31), Qt::UTC);
    EXPECT_EQ(DoubleToDateTime(DateTimeToDouble(dt)), dt);
    EXPECT_EQ(DateTimeToStr(dt), "2026-12-13 18:59:31");
    EXPECT_EQ(TryStrToDateTime("2026-12-13 18:59:31").value(), dt);
}

// The date-time texts the server stores are read as UTC wall times whatever the local
// zone, including a time that a daylight-saving change skips there; other texts still
// go through the general parser.
TEST(Text, DateTimeTextsAreReadAsUtcWallTimes)
{
    // Local time in a zone with daylight saving, restored afterwards.
    const QByteArray oldTz = qgetenv("TZ");
    // Whether TZ was set at all is recorded, so that the guard below can unset it instead of
    // leaving an empty value behind.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library pick up the changed TZ. The guard runs it again after restoring,
    // so that later tests see the original zone even if an ASSERT returns early.
    tzset();
    const auto restore = qScopeGuard([&] {
        if (hadTz)
            qputenv("TZ", oldTz);
        else
            qunsetenv("TZ");
        tzset();
    });
    struct Case
    {
        const char *text;
        QDateTime expected; // invalid: no date
    };
    // Builds the expected UTC date-times, with every time part defaulting to zero.
    auto utc = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    // The invalid rows reject a non-leap 29 February, month 13, hour 25, a separator other than a
    // blank or T, and a word.
    const std::vector<Case> cases = {
        {"2024-03-31 02:30:00", utc(2024, 3, 31, 2, 30)},  // skipped in Berlin
        {"2024-10-27 02:30:00", utc(2024, 10, 27, 2, 30)}, // twice in Berlin
        {"2024-02-29", utc(2024, 2, 29)},
        {"2024-02-29 23:59", utc(2024, 2, 29, 23, 59)},
        {"2024-02-29T23:59:58", utc(2024, 2, 29, 23, 59, 58)},
        {"2024-02-29 23:59:58.123", utc(2024, 2, 29, 23, 59, 58, 123)},
        {"  1899-12-30 00:00:00 ", utc(1899, 12, 30)},
        {"2023-02-29", QDateTime()},
        {"2024-13-01 00:00:00", QDateTime()},
        {"2024-01-01 25:00:00", QDateTime()},
        {"2024-01-01X10:00:00", QDateTime()},
        {"yesterday", QDateTime()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = TryStrToDateTime(QString::fromLatin1(c.text));
        if (!c.expected.isValid()) {
            EXPECT_FALSE(got.has_value());
            continue;
        }
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.expected);
        // QDateTime equality compares instants, so the spec and the wall-clock time are checked as
        // well. This catches a value read in local time and then shifted.
        EXPECT_EQ(got->timeSpec(), Qt::UTC);
        EXPECT_EQ(got->time(), c.expected.time());
    }
}

TEST(Text, LinesSplitAtAnyBreakAndJoinWithCRLF)
{
    // CR, LF and CRLF each end one line. A single break at the very end adds no empty last line.
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\n"), QStringList({"a"}));
    EXPECT_EQ(SplitLines("a\n\nb"), QStringList({"a", "", "b"}));
    struct Case
    {
        const char *text;
        QStringList lines;
    };
    // "\n\r" is two breaks, because LF followed by CR is not one pair. "a\r\r\nb" gives an empty
    // middle line, and "a\r\n\r\n" keeps just one empty line after "a".
    const Case cases[] = {
        {"", {}},
        {"one line", {"one line"}},
        {"\r\n", {""}},
        {"\r", {""}},
        {"\n\r", {"", ""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\r\na", {"", "a"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitLines(QString::fromLatin1(c.text)), c.lines) << c.text;
    // A text without a break is the one line itself, not a copy.
    const QString single = QStringLiteral("Title=T1").repeated(2);
    EXPECT_TRUE(SplitLines(single).at(0).isSharedWith(single));
    // Unlike SplitLines, the join ends every line with CRLF, the last one included.
    EXPECT_EQ(JoinLinesCRLF({"a", "b"}), "a\r\nb\r\n");
}

TEST(StringList, NameValueLines)
{
    // Lookups ignore letter case and find the first match. A line without '=' has no name, so
    // "plain" is not found as a name.
    TStringList l({"Owner=KIM", "plain", "project_id=", "Owner=second"});
    EXPECT_EQ(l.indexOfName("OWNER"), 0);
    EXPECT_EQ(l.value("owner"), "KIM");
    EXPECT_EQ(l.indexOfName("plain"), -1);
    EXPECT_EQ(l.value("Project_ID"), "");
    // setValue rewrites the whole line, so the stored name takes the caller's spelling. A name not
    // yet present, such as Wave, is appended at the end.
    l.setValue("Project_ID", "P7");
    EXPECT_EQ(l[2], "Project_ID=P7"); // the line takes the name as given
    l.setValue("Owner", "");
    EXPECT_EQ(l[0], "Owner="); // an empty value keeps the line
    l.setValue("Wave", "0");
    EXPECT_EQ(l[4], "Wave=0");
    EXPECT_EQ(l.name(4), "Wave");
    EXPECT_EQ(l.valueFromIndex(4), "0");
}

TEST(StringList, CommaTextWriting)
{
    struct Row
    {
        const char *name;
        QStringList lines;
        QString expected;
    };
    // An item is quoted when it holds a blank, a quote, a comma or a control code, and inner
    // quotes are doubled. A lone empty line becomes "" so that it is not lost, while empty lines
    // among others leave nothing between the commas.
    const std::vector<Row> rows = {
        {"sql",
         {"SQLText=select * from T where a=:a", "a=5"},
         "\"SQLText=select * from T where a=:a\",a=5"},
        {"record",
         {"Owner=KIM", "Project_id=", "Wave=0", "Lang=Default"},
         "Owner=KIM,Project_id=,Wave=0,Lang=Default"},
        {"quote doubled", {"a=say \"hi\""}, "\"a=say \"\"hi\"\"\""},
        {"comma", {"a=1,2"}, "\"a=1,2\""},
        {"control char", {QString("a=") + QChar(1)}, QString("\"a=") + QChar(1) + "\""},
        {"one empty line", {""}, "\"\""},
        {"empty lines vanish", {"a", "", "b"}, "a,,b"},
        {"no lines", {}, ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TStringList(r.lines).commaText(), r.expected);
    }
}

TEST(StringList, DelimitedReading)
{
    struct Row
    {
        const char *name;
        QString text;
        QChar delim;
        bool strict;
        QStringList out;
    };
    // Non-strict reading also splits at blanks outside quotes, while strict reading keeps them. A
    // trailing delimiter yields a final empty item. The round-trip row reads back the exact comma
    // text written in CommaTextWriting.
    const std::vector<Row> rows = {
        {"comma non-strict splits at blanks", "a b,\"c d\",e", u',', false, {"a", "b", "c d", "e"}},
        {"doubled quote", "\"say \"\"hi\"\"\",x", u',', false, {"say \"hi\"", "x"}},
        {"strict keeps blanks", "1..3; 5;", u';', true, {"1..3", " 5", ""}},
        {"strict empty", "", u';', true, {}},
        {"strict quoted comma", "\"a,b\",c", u',', true, {"a,b", "c"}},
        {"empty items", "a,,b", u',', false, {"a", "", "b"}},
        {"pipe non-strict", "1|2 3", u'|', false, {"1", "2", "3"}},
        {"round trip",
         "\"SQLText=select * from T where a=:a\",a=5",
         u',',
         false,
         {"SQLText=select * from T where a=:a", "a=5"}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        TStringList l;
        l.setDelimitedText(r.text, r.delim, u'"', r.strict);
        EXPECT_EQ(l.lines(), r.out);
    }
}

} // namespace
