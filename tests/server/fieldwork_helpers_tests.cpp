// The fieldwork helpers that read uploaded text: CSV cells and key codes.
#include "serverfieldwork.h"

#include "testsupport.h"

#include <gtest/gtest.h>

using namespace survey;

namespace {

TEST(FieldworkHelpers, CsvTextAsTheDesignerUploadsIt)
{
    struct Row
    {
        const char *name;
        QByteArray csv;
        QList<QStringList> rows;
    };
    const std::vector<Row> cases = {
        {"plain lines, CR LF", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"LF only, no line end at the end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"byte-order mark dropped", "\xEF\xBB\xBFRID\r\n7\r\n", {{"RID"}, {"7"}}},
        {"quoted comma, doubled quote, line break",
         "a,b\r\n\"x, y\",\"say \"\"hi\"\"\r\nbye\"\r\n",
         {{"a", "b"}, {"x, y", "say \"hi\"\r\nbye"}}},
        {"blanks belong to the cells", " a , b \r\n", {{" a ", " b "}}},
        {"empty cells and a trailing comma", "a,,\r\n,1,\r\n", {{"a", "", ""}, {"", "1", ""}}},
        {"blank lines skipped", "a\r\n\r\n\r\nb\r\n\r\n", {{"a"}, {"b"}}},
        {"a quote inside a cell is text", "ab\"c,d\r\n", {{"ab\"c", "d"}}},
        {"UTF-8 text", "Name\r\n\xC3\xA9t\xC3\xA9\r\n", {{"Name"}, {QString::fromUtf8("été")}}},
        {"nothing at all", "", {}},
    };
    for (const Row &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseCsvText(c.csv, 100, 10), c.rows);
    }
    struct Bad
    {
        const char *name;
        QByteArray csv;
        int maxRows, maxColumns;
    };
    for (const Bad &b : std::vector<Bad>{{"unterminated quote", "a\r\n\"open\r\n", 10, 10},
                                         {"too many rows", "a\r\nb\r\nc\r\n", 2, 10},
                                         {"too many columns", "a,b,c\r\n", 10, 2}}) {
        SCOPED_TRACE(b.name);
        EXPECT_THROW(ParseCsvText(b.csv, b.maxRows, b.maxColumns), TRefusal);
    }
}

TEST(FieldworkHelpers, KeyCodeCharacters)
{
    struct Row
    {
        QString code;
        bool valid;
    };
    const std::vector<Row> cases = {
        {"ABC123", true},           {"a_b-c", true},         {QString(40, u'x'), true},
        {QString(41, u'x'), false}, {"", false},             {"ab cd", false},
        {"ab/cd", false},           {"ab%20", false},        {"Test_1231", false},
        {"TEST_x", false},          {"Test-1", true},        {"Tests_1", true},
        {QString::fromUtf8("k\xc3\xb6"), false},            {"a\nb", false},
        {"abc\n", false},
    };
    for (const Row &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(IsValidKeyCode(c.code), c.valid);
    }
    EXPECT_EQ(KeyCodeKey(QStringLiteral("abC-1")), QStringLiteral("ABC-1"));
}

} // namespace
