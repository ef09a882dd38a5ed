// The fieldwork helpers that read uploaded text: CSV cells and key codes.
#include "serverfieldwork.h"

#include "mvcsv.h"
#include "mvdataset.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace survey;

namespace {

// Drops the line numbers so that the cases compare cells only.
QList<QStringList> cellsOf(const QList<TCsvLine> &lines)
{
    QList<QStringList> out;
    for (const TCsvLine &line : lines)
        out.append(line.cells);
    return out;
}

TEST(FieldworkHelpers, CsvTextAsTheDesignerUploadsIt)
{
    struct Row
    {
        const char *name;
        QByteArray csv;
        QList<QStringList> rows;
    };
    // Blanks stay inside cells, and a leading UTF-8 byte-order mark is dropped. Blank lines are
    // skipped when the header has several columns, but in a one-column table a blank line is one
    // empty cell.
    const std::vector<Row> cases = {
        {"plain lines, CR LF", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"LF only, no line end at the end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"byte-order mark dropped", "\xEF\xBB\xBFRID\r\n7\r\n", {{"RID"}, {"7"}}},
        {"quoted comma, doubled quote, line break",
         "a,b\r\n\"x, y\",\"say \"\"hi\"\"\r\nbye\"\r\n",
         {{"a", "b"}, {"x, y", "say \"hi\"\r\nbye"}}},
        {"blanks belong to the cells", " a , b \r\n", {{" a ", " b "}}},
        {"empty cells and a trailing comma", "a,,\r\n,1,\r\n", {{"a", "", ""}, {"", "1", ""}}},
        {"blank lines of a wide table skipped",
         "a,b\r\n\r\n\r\n1,2\r\n\r\n",
         {{"a", "b"}, {"1", "2"}}},
        {"a blank line of one column is its empty cell", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}},
        {"a quote inside a cell is text", "ab\"c,d\r\n", {{"ab\"c", "d"}}},
        {"text after a closing quote stays with the cell", "\"x\"y,z\r\n", {{"xy", "z"}}},
        {"UTF-8 text", "Name\r\n\xC3\xA9t\xC3\xA9\r\n", {{"Name"}, {QString::fromUtf8("été")}}},
        {"nothing at all", "", {}},
    };
    for (const Row &c : cases) {
        SCOPED_TRACE(c.name);
        // Limits of 100 rows and 10 columns, far above any case here.
        EXPECT_EQ(cellsOf(ParseCsvText(c.csv, 100, 10)), c.rows);
    }
    // Lines keep the number of the text line they start on.
    const QList<TCsvLine> numbered = ParseCsvText("a,b\r\n\"1\r\n2\",x\r\n\r\n3,y\r\n", 10, 10);
    ASSERT_EQ(numbered.size(), 3);
    EXPECT_EQ(numbered[1].lineNo, 2);
    EXPECT_EQ(numbered[2].lineNo, 5);
    struct Bad
    {
        const char *name;
        QByteArray csv;
        int maxRows, maxColumns;
    };
    // Three lines against a row limit of 2, and three cells against a column limit of 2, each
    // throw TRefusal, as does an unclosed quote.
    for (const Bad &b : std::vector<Bad>{{"unterminated quote", "a\r\n\"open\r\n", 10, 10},
                                         {"too many rows", "a\r\nb\r\nc\r\n", 2, 10},
                                         {"too many columns", "a,b,c\r\n", 10, 2}}) {
        SCOPED_TRACE(b.name);
        EXPECT_THROW(ParseCsvText(b.csv, b.maxRows, b.maxColumns), TRefusal);
    }
}

// What the designer writes is what the server reads: the designer's own writer output of
// awkward tables, read by the server's reader, gives the dataset's rows cell for cell.
TEST(FieldworkHelpers, TheServerReadsTheDesignersCsvRowForRow)
{
    struct Row
    {
        const char *name;
        QStringList names;
        QList<QStringList> rows;
    };
    const std::vector<Row> cases = {
        {"one column with an empty cell", {"OID"}, {{"a"}, {""}, {"b"}}},
        {"one column, the empty cell first and last", {"OID"}, {{""}, {"x"}, {""}}},
        {"a quoted comma after a blank", {"A", "B"}, {{" ", "x,y"}, {"", "\"q\""}}},
        // (the writer ends every line break inside a cell in CR LF)
        {"line breaks and outer blanks",
         {"Note", "Email"},
         {{"l1\r\nl2", " pad "}, {"a\r\nb", ""}}},
        {"empty rows of a wide table", {"A", "B", "C"}, {{"1", "", ""}, {"", "", "3"}}},
        {"UTF-8 and quotes", {"Name"}, {{QString::fromUtf8("\"Jos\xC3\xA9\"")}}},
    };
    // Builds a string dataset, writes it with SaveDataSetToCsv and parses the result. The header
    // comes back as the first row.
    for (const Row &c : cases) {
        SCOPED_TRACE(c.name);
        TCSVDataSet ds;
        for (const QString &n : c.names)
            ds.addFieldDef(n, TFieldType::ftString, 255);
        ds.open();
        for (const QStringList &r : c.rows)
            ds.appendRecord(QVariantList(r.begin(), r.end()));
        const QByteArray csv = SaveDataSetToCsv(ds);
        QList<QStringList> expected{c.names};
        expected += c.rows;
        EXPECT_EQ(cellsOf(ParseCsvText(csv, 100, 10)), expected) << csv.toStdString();
    }
}

TEST(FieldworkHelpers, KeyCodeCharacters)
{
    struct Row
    {
        QString code;
        bool valid;
    };
    // Codes of up to 40 letters, digits, '_' or '-' pass. Blanks, '/', '%', non-ASCII letters and
    // line breaks fail. Test_1231 and TEST_x fail, while Test-1 and Tests_1 pass.
    const std::vector<Row> cases = {
        {"ABC123", true},
        {"a_b-c", true},
        {QString(40, u'x'), true},
        {QString(41, u'x'), false},
        {"", false},
        {"ab cd", false},
        {"ab/cd", false},
        {"ab%20", false},
        {"Test_1231", false},
        {"TEST_x", false},
        {"Test-1", true},
        {"Tests_1", true},
        {QString::fromUtf8("k\xc3\xb6"), false},
        {"a\nb", false},
        {"abc\n", false},
    };
    for (const Row &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(IsValidKeyCode(c.code), c.valid);
    }
    // KeyCodeKey upper-cases its input, so abC-1 and ABC-1 map to one key.
    EXPECT_EQ(KeyCodeKey(QStringLiteral("abC-1")), QStringLiteral("ABC-1"));
}

} // namespace
