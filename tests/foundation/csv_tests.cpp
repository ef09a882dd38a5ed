// CSV text of datasets: writing by the quoting rules and reading it back.
#include "mvcsv.h"
#include "mvpacket.h"

#include "testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Each case gives a cell and the exact text CsvQuoteCell returns under default options. The
// delimiter, a quote, a line break, or white space at either end forces quotes, while an inner
// blank or a semicolon leaves the cell bare. Inside quotes a lone CR or LF becomes CR LF, so
// "a\nb", "a\rb" and "a\r\nb" all write the same text.
TEST(CsvWrite, CellQuotingTable)
{
    struct Case
    {
        const char *name;
        QString cell;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"plain", "abc", "abc"},
        {"empty", "", ""},
        {"comma", "a, b", "\"a, b\""},
        {"quote doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"one blank", " ", "\" \""},
        {"leading tab", "\tx", "\"\tx\""},
        {"trailing blank", "x ", "\"x \""},
        {"inner blank only", "a b", "a b"},
        {"LF becomes CR LF", "a\nb", "\"a\r\nb\""},
        {"CR becomes CR LF", "a\rb", "\"a\r\nb\""},
        {"CR LF kept", "a\r\nb", "\"a\r\nb\""},
        {"semicolon", "a;b", "a;b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CsvQuoteCell(c.cell), c.expected);
    }
    // With quoteOuterWhiteSpace off, leading and trailing blanks no longer force quotes, so " x "
    // is written unchanged.
    TCSVOptions keep;
    keep.quoteOuterWhiteSpace = false;
    EXPECT_EQ(CsvQuoteCell(" x ", keep), " x ");
}

TEST(CsvWrite, HeaderAndRowsEndInCrLfWithoutBom)
{
    TCSVDataSet ds;
    ds.addFieldDef("Name", TFieldType::ftString, 10);
    ds.addFieldDef("a, b", TFieldType::ftString, 10);
    ds.addFieldDef("N", TFieldType::ftInteger);
    ds.addFieldDef("B", TFieldType::ftBoolean);
    ds.addFieldDef("F", TFieldType::ftFloat);
    ds.addFieldDef("When", TFieldType::ftDateTime);
    ds.open();
    // The first row gives each field type a value. The second leaves every nullable cell null, and
    // such a cell is written as an empty cell without quotes.
    ds.appendRecord(
        {"x", "a, b", 3, true, 2.5, QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7), Qt::UTC)});
    ds.appendRecord({QVariant(), " ", QVariant(), false, QVariant(), QVariant()});
    // Moving to the last row and editing leaves an unposted change. The expected text shows
    // "pending" in that row, so with default options SaveDataSetToCsv posts and merges it before
    // writing.
    ds.last();
    ds.edit();
    ds.field(0)->setAsString("pending");
    const QByteArray csv = SaveDataSetToCsv(ds);
    // Header names are quoted by the same rules as cells ("a, b" gets quotes). Booleans are
    // written True and False, and a date-time by default as yyyy-MM-dd hh:mm:ss. No byte order
    // mark precedes the header, and every line, the last included, ends in CR LF.
    EXPECT_EQ(csv, QByteArray("Name,\"a, b\",N,B,F,When\r\n"
                              "x,\"a, b\",3,True,2.5,2024-03-01 09:05:07\r\n"
                              "pending,\" \",,False,,\r\n"));
    // Pending changes are merged and the dataset is on its first row afterwards.
    EXPECT_EQ(ds.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.changeCount(), 0);

    TCSVOptions opt;
    opt.dateTimeFormat = "yyMMdd hh:mm:ss";
    // With mergeChangesFirst off, the posted edit stays in the change log (count 1 afterwards),
    // yet the written row still shows "changed". The custom format turns 2024-03-01 into 240301.
    opt.mergeChangesFirst = false;
    ds.first();
    ds.edit();
    ds.field(0)->setAsString("changed");
    ds.post();
    EXPECT_TRUE(
        SaveDataSetToCsv(ds, opt).startsWith("Name,\"a, b\",N,B,F,When\r\n"
                                             "changed,\"a, b\",3,True,2.5,240301 09:05:07\r\n"));
    EXPECT_EQ(ds.changeCount(), 1);
}

// The field is declared with size 255, but the cell holds 1000 characters. The expected output
// carries the whole cell, so the writer does not cut cells to the declared size.
TEST(CsvWrite, EveryRowIsWrittenAndNothingIsCut)
{
    TCSVDataSet ds;
    ds.addFieldDef("Custom_Data", TFieldType::ftString, 255);
    ds.open();
    const QString longCell(1000, u'y');
    ds.appendRecord({longCell});
    const QByteArray csv = SaveDataSetToCsv(ds);
    EXPECT_EQ(csv, "Custom_Data\r\n" + longCell.toUtf8() + "\r\n");
}

// Every kind of field writes the text form its field gives (date-times in the options'
// format), quoted by the same rules, whether the row was typed in or read from a packet.
TEST(CsvWrite, EveryKindWritesItsFieldText)
{
    TMVDataSet source;
    struct Column
    {
        TFieldType type;
        QVariant value;
    };
    const std::vector<Column> columns = {
        {TFieldType::ftString, "a,b"},
        {TFieldType::ftString, " lead"},
        {TFieldType::ftString, "plain"},
        {TFieldType::ftString, QString("gr\u00fc\u00dfe \"q\"")},
        {TFieldType::ftMemo, "line1\nline2"},
        {TFieldType::ftString, QString(40, u'x')},
        {TFieldType::ftInteger, -2147483647 - 1},
        {TFieldType::ftLargeint, Q_INT64_C(-9007199254740993)},
        {TFieldType::ftBoolean, true},
        {TFieldType::ftFloat, 1.0 / 3},
        {TFieldType::ftCurrency, -0.5},
        {TFieldType::ftBCD, "922337203685477.5807"},
        {TFieldType::ftDate, QDateTime(QDate(999, 12, 31), QTime(0, 0), Qt::UTC)},
        {TFieldType::ftDate, QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC)},
        {TFieldType::ftTime, QTime(23, 59, 58)},
        {TFieldType::ftDateTime, QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC)},
        {TFieldType::ftDateTime, QDateTime(QDate(500, 1, 2), QTime(3, 4, 5), Qt::UTC)},
        {TFieldType::ftBytes, QByteArray("raw")},
    };
    // Columns are named C0, C1 and so on, and each is declared with size 20 whatever its type.
    for (size_t i = 0; i < columns.size(); ++i)
        source.addFieldDef(QStringLiteral("C%1").arg(i), columns[i].type, 20);
    source.open();
    QVariantList values;
    for (const Column &c : columns)
        values << c.value;
    // More rows than the writer samples before it sizes its buffer.
    for (int r = 0; r < 100; ++r)
        source.appendRecord(r % 3 == 0 ? QVariantList() : values);

    for (const char *format : {"yyyy-MM-dd hh:mm:ss", "dd.MM.yy hh:mm"}) {
        SCOPED_TRACE(format);
        TCSVOptions opt;
        opt.dateTimeFormat = QString::fromLatin1(format);
        // typed gets its rows appended directly, and loaded gets them by sending source through a
        // packet and back. Both must write the very same bytes.
        TCSVDataSet typed, loaded;
        for (const TFieldDef &def : source.fieldDefs())
            typed.addFieldDef(def.name, def.dataType, def.size);
        typed.open();
        for (int r = 0; r < 100; ++r)
            typed.appendRecord(r % 3 == 0 ? QVariantList() : values);
        LoadDataSetFromPacket(loaded, SaveDataSetToPacket(source));
        // The expected text is built from the typed dataset's own field texts passed through
        // CsvQuoteCell. Every third row is appended with no values, so its cells appear as the
        // empty text of null fields.
        QByteArray expected;
        {
            QStringList names;
            for (const TFieldDef &def : source.fieldDefs())
                names << def.name;
            expected += names.join(u',').toUtf8() + "\r\n";
        }
        for (typed.first(); !typed.eof(); typed.next()) {
            QStringList cells;
            for (int f = 0; f < typed.fieldCount(); ++f) {
                TField *field = typed.field(f);
                // Only ftDateTime takes the options' format here. ftDate and ftTime fields use
                // their plain asString text, and the writer must do the same for the outputs to
                // match.
                cells << CsvQuoteCell(field->dataType() == TFieldType::ftDateTime
                                              && !field->isNull()
                                          ? field->asDateTime().toString(opt.dateTimeFormat)
                                          : field->asString());
            }
            expected += cells.join(u',').toUtf8() + "\r\n";
        }
        EXPECT_EQ(SaveDataSetToCsv(typed, opt), expected);
        EXPECT_EQ(SaveDataSetToCsv(loaded, opt), expected);
        // Writing leaves the loaded dataset past its last row.
        EXPECT_TRUE(loaded.eof());
    }
}

// Each case loads the text with the given trim option and compares the field names and every row's
// cells. Every field comes out as ftString, whatever the text holds.
TEST(CsvRead, ReaderTable)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        bool trim;
        QStringList names;
        QList<QStringList> rows;
    };
    // A line ends at CR LF, LF or a lone CR, and a missing final break still ends the last row.
    // Short rows are padded with empty cells. Blank lines are skipped, except under a one-column
    // header, where a blank line is a row of one empty cell; a blank line before the header is
    // skipped in that case too. Trimming cuts white space outside quotes but keeps a quoted blank.
    const std::vector<Case> cases = {
        {"plain", "A,B\r\n1,2\r\n3,4\r\n", false, {"A", "B"}, {{"1", "2"}, {"3", "4"}}},
        {"no final line break", "A,B\r\n1,2", false, {"A", "B"}, {{"1", "2"}}},
        {"LF and CR endings", "A\n1\r2\n", false, {"A"}, {{"1"}, {"2"}}},
        {"quoted comma", "A,B\r\n\"x, y\",z\r\n", false, {"A", "B"}, {{"x, y", "z"}}},
        {"quoted line break", "A,B\r\n\"l1\r\nl2\",z\r\n", false, {"A", "B"}, {{"l1\r\nl2", "z"}}},
        {"doubled quote", "A\r\n\"say \"\"hi\"\"\"\r\n", false, {"A"}, {{"say \"hi\""}}},
        {"UTF-8 BOM skipped",
         "\xEF\xBB\xBFName\r\nJos\xC3\xA9\r\n",
         false,
         {"Name"},
         {{QString::fromUtf8("José")}}},
        {"outer white space kept", "A,B\r\n  x , y\t\r\n", false, {"A", "B"}, {{"  x ", " y\t"}}},
        {"outer white space trimmed", "A,B\r\n  x , y\t\r\n", true, {"A", "B"}, {{"x", "y"}}},
        {"quoted blank kept when trimming", "A\r\n \" \" \r\n", true, {"A"}, {{" "}}},
        {"short row filled with empty", "A,B,C\r\n1\r\n", false, {"A", "B", "C"}, {{"1", "", ""}}},
        {"blank lines skipped", "A,B\r\n\r\n1,2\r\n\r\n", false, {"A", "B"}, {{"1", "2"}}},
        {"blank line of one column is an empty cell",
         "\r\nA\r\n\r\n1\r\n",
         false,
         {"A"},
         {{""}, {"1"}}},
        {"empty cells", "A,B\r\n,\r\n", false, {"A", "B"}, {{"", ""}}},
        {"header only", "A,B\r\n", false, {"A", "B"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCSVDataSet ds;
        TCSVOptions opt;
        opt.trimOuterWhiteSpace = c.trim;
        LoadDataSetFromCsv(ds, c.text, opt);
        // ASSERT stops the case before fields of a dataset that failed to open are read.
        ASSERT_TRUE(ds.active());
        QStringList names;
        for (const TFieldDef &def : ds.fieldDefs()) {
            names << def.name;
            EXPECT_EQ(def.dataType, TFieldType::ftString);
        }
        EXPECT_EQ(names, c.names);
        QList<QStringList> rows;
        for (ds.first(); !ds.eof(); ds.next()) {
            QStringList cells;
            for (int i = 0; i < ds.fieldCount(); ++i)
                cells << ds.field(i)->asString();
            rows << cells;
        }
        EXPECT_EQ(rows, c.rows);
    }
}

// The reader under both the designer and the server: every line keeps its own cells and
// the number of the text line it starts on; limits refuse text from outside.
TEST(CsvRead, LinesKeepTheirCellsAndNumbers)
{
    const QList<TCsvLine> lines = ReadCsvLines("A,B\r\n1\r\n\r\n2,3,4\r\n\"x\r\ny\",z\r\n,\r\n");
    ASSERT_EQ(lines.size(), 5);
    const QList<QStringList> cells = {
        {"A", "B"}, {"1"}, {"2", "3", "4"}, {"x\r\ny", "z"}, {"", ""}};
    const QList<int> numbers = {1, 2, 4, 5, 7};
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].cells, cells[i]);
        EXPECT_EQ(lines[i].lineNo, numbers[i]);
    }
    // A line whose cells are all empty counts as empty, even with two cells. "1" does not.
    EXPECT_TRUE(IsEmptyCsvLine(lines[4]));
    EXPECT_FALSE(IsEmptyCsvLine(lines[1]));

    TCsvReadLimits limits;
    // Three lines exceed maxRows 2, and three cells exceed maxColumns 2. Each raises EStreamError
    // rather than returning a partial list.
    limits.maxRows = 2;
    EXPECT_THROW(ReadCsvLines("a\r\nb\r\nc\r\n", {}, limits), EStreamError);
    limits = {};
    limits.maxColumns = 2;
    EXPECT_THROW(ReadCsvLines("a,b,c\r\n", {}, limits), EStreamError);
    limits = {};
    // With boundMemory on, one line of 100000 commas, that is 100001 empty cells, must still read
    // without raising.
    limits.boundMemory = true;
    EXPECT_NO_THROW(ReadCsvLines(QByteArray(100000, ','), {}, limits));
}

// Lines read one at a time come out as the whole text's lines, whether the reader works on
// the UTF-8 bytes (ASCII delimiter and quote) or on decoded text (a delimiter beyond ASCII).
TEST(CsvRead, LineByLineAlikeForEveryDelimiter)
{
    // Four texts: the mixed sample above; a header led by the UTF-8 BOM with non-ASCII cells and a
    // quoted cell holding a comma and doubled quotes; a quoted blank with stray text after it, a
    // lone CR ending and no final break; and one column with blank lines.
    const QList<QByteArray> texts = {
        "A,B\r\n1\r\n\r\n2,3,4\r\n\"x\r\ny\",z\r\n,\r\n",
        "\xEF\xBB\xBFName,City\r\nJos\xC3\xA9,\"M\xC3\xBCnchen, \"\"Bavaria\"\"\"\n",
        "A\r\n \" q \" tail ,x\rlast",
        "\r\nA\r\n\r\n1\r\n",
    };
    // U+00A7 lies outside ASCII, so the line reader has to work on decoded text, while the comma
    // texts read by ReadCsvLines stay on the byte path.
    const QString section = QString(QChar(0x00A7));
    for (const QByteArray &text : texts) {
        SCOPED_TRACE(text.toStdString());
        for (const bool trim : {false, true}) {
            TCSVOptions comma, other;
            comma.trimOuterWhiteSpace = other.trimOuterWhiteSpace = trim;
            other.delimiter = section.at(0);
            // Every comma is replaced, including those inside quoted cells. For that reason the
            // expected cells below get the same replacement before they are compared.
            const QByteArray swapped = QString::fromUtf8(text).replace(u',', section).toUtf8();
            const QList<TCsvLine> expected = ReadCsvLines(text, comma);
            TCsvLineReader reader(swapped, other);
            TCsvLine line;
            qsizetype n = 0;
            while (reader.next(line)) {
                // ASSERT stops before indexing past the expected list when the reader yields extra
                // lines. The count check after the loop catches a reader that stops early.
                ASSERT_LT(n, expected.size());
                QStringList cells = expected.at(n).cells;
                for (QString &c : cells)
                    c.replace(u',', section);
                EXPECT_EQ(line.cells, cells);
                EXPECT_EQ(line.lineNo, expected.at(n).lineNo);
                ++n;
            }
            EXPECT_EQ(n, expected.size());
        }
    }
    // A quote still open at the end of the text makes next() raise EStreamError instead of
    // returning a last line.
    EXPECT_THROW(
        {
            TCsvLineReader reader("A\r\n\"open\r\n");
            TCsvLine line;
            while (reader.next(line)) {}
        },
        EStreamError);
}

// The 70000-byte cell exceeds 65535. The loaded cell keeps all 70000 characters, while the field
// definition's size is capped at 65535.
TEST(CsvRead, LongCellsAreKeptWhole)
{
    const QByteArray cell(70000, 'q');
    TCSVDataSet ds;
    LoadDataSetFromCsv(ds, "Custom_Data\r\n" + cell + "\r\n");
    EXPECT_EQ(ds.field(0)->asString().size(), 70000);
    EXPECT_EQ(ds.fieldDefs()[0].size, 65535);
}

// With no options passed, the dataset's own trimOuterWhiteSpace flag applies and cuts "  v  " to
// "v".
TEST(CsvRead, DatasetTrimFlagApplies)
{
    TCSVDataSet ds;
    ds.trimOuterWhiteSpace = true;
    LoadDataSetFromCsv(ds, "A\r\n  v  \r\n");
    EXPECT_EQ(ds.field(0)->asString(), "v");
}

TEST(CsvRead, BadTextRaisesAndLeavesTheDatasetClosed)
{
    // Each text raises EStreamError and leaves the dataset inactive: a quote never closed after
    // the header, empty text with no header at all, and a single blank line.
    for (const QByteArray &bad : {QByteArray("A\r\n\"open"), QByteArray(""), QByteArray("\r\n")}) {
        SCOPED_TRACE(bad.toStdString());
        TCSVDataSet ds;
        EXPECT_THROW(LoadDataSetFromCsv(ds, bad), EStreamError);
        EXPECT_FALSE(ds.active());
    }
}

// The second load into the already open dataset returns without raising and changes nothing: the
// first header "A" and its single row stay.
TEST(CsvRead, LoadingIntoAnOpenDatasetDoesNothing)
{
    TCSVDataSet ds;
    LoadDataSetFromCsv(ds, "A\r\n1\r\n");
    LoadDataSetFromCsv(ds, "B\r\n2\r\n3\r\n");
    EXPECT_EQ(ds.fieldDefs()[0].name, "A");
    EXPECT_EQ(ds.recordCount(), 1);
}

// The texts cover a comma, a lone blank, CR LF, quotes, an empty cell, a plain word and a trailing
// tab. Each must read back unchanged, and writing the loaded copy must give the first CSV's bytes
// again.
TEST(CsvRoundTrip, WrittenTextReadsBackToTheSameCells)
{
    TCSVDataSet ds;
    ds.addFieldDef("Key", TFieldType::ftString, 10);
    ds.addFieldDef("Text", TFieldType::ftString, 10);
    ds.open();
    const QStringList texts = {"a, b", " ", "x\r\ny", "\"q\"", "", "plain", "tab\t"};
    int k = 0;
    for (const QString &t : texts)
        ds.appendRecord({QString::number(k++), t});
    const QByteArray csv = SaveDataSetToCsv(ds);
    TCSVDataSet back;
    LoadDataSetFromCsv(back, csv);
    ASSERT_EQ(back.recordCount(), texts.size());
    k = 0;
    for (back.first(); !back.eof(); back.next())
        EXPECT_EQ(back.field(1)->asString(), texts[k++]);
    EXPECT_EQ(SaveDataSetToCsv(back), csv);
}

TEST(CsvRead, FromAFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("samples.csv");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Email,Name\r\na@b.c,\"Doe, J\"\r\n");
    f.close();
    TCSVDataSet ds;
    LoadDataSetFromCsvFile(ds, name);
    // fieldByName finds the "Name" column through "name", so lookup ignores letter case.
    EXPECT_EQ(ds.fieldByName("name")->asString(), "Doe, J");
    TCSVDataSet missing;
    try {
        LoadDataSetFromCsvFile(missing, dir.filePath("none.csv"));
        ADD_FAILURE() << "no error";
    } catch (const EFileError &e) {
        EXPECT_EQ(e.message(), "Cannot open file \"" + dir.filePath("none.csv") + "\"");
    }
    EXPECT_FALSE(missing.active());
}

// Text cells written with a table are quoted exactly as CsvQuoteCell quotes them, under
// other delimiters and quotes too, whether the text was typed in or read from a packet
// (short ASCII texts are then held in their cells).
TEST(CsvWrite, TableCellsAreQuotedAsSingleCellsUnderEveryOption)
{
    // The cells cover every quoting trigger: the delimiter of each option set, both quote
    // characters, lone and paired CR and LF, outer blanks, non-ASCII text and a run of 30 quotes.
    // Each option set then decides which of them need quoting.
    const QStringList cells = {"plain",
                               "",
                               "a, b",
                               "say \"hi\"",
                               "'single' quoted",
                               " ",
                               "\tx",
                               "x ",
                               "a;b",
                               "a\nb",
                               "a\rb",
                               "a\r\nb",
                               "\r\n\r",
                               "\n\"\r",
                               "end\r",
                               "gr\u00fc\u00dfe; \"x\"",
                               "\u00e4 ",
                               QString(30, u'"'),
                               QString(30, u'a') + ",\r",
                               "M\u00fcller",
                               "\u00bbq\u00bb",
                               "\u65e5\u672c\t"};
    struct Options
    {
        const char *name;
        QChar delimiter, quote;
        bool quoteOuterWhiteSpace;
    };
    // The last set uses a tab delimiter and a non-ASCII quote character that also occurs inside
    // one cell. What happens to that character there follows CsvQuoteCell under the same quote.
    const std::vector<Options> options = {
        {"comma, double quote", u',', u'"', true},
        {"semicolon, single quote", u';', u'\'', true},
        {"outer blanks left alone", u',', u'"', false},
        {"tab, non-ASCII quote", u'\t', QChar(0x00BB), true},
    };
    TMVDataSet source;
    source.addFieldDef("T", TFieldType::ftString, 40);
    source.open();
    for (const QString &c : cells)
        source.appendRecord({c});
    for (const Options &o : options) {
        SCOPED_TRACE(o.name);
        TCSVOptions opt;
        opt.delimiter = o.delimiter;
        opt.quote = o.quote;
        opt.quoteOuterWhiteSpace = o.quoteOuterWhiteSpace;
        // The expected text is just the header plus CsvQuoteCell of each cell under the same
        // options. The table writer and the single-cell function must agree byte for byte.
        QByteArray expected = "T\r\n";
        for (const QString &c : cells)
            expected += CsvQuoteCell(c, opt).toUtf8() + "\r\n";
        TCSVDataSet typed, loaded;
        typed.addFieldDef("T", TFieldType::ftString, 40);
        typed.open();
        for (const QString &c : cells)
            typed.appendRecord({c});
        LoadDataSetFromPacket(loaded, SaveDataSetToPacket(source));
        EXPECT_EQ(SaveDataSetToCsv(typed, opt), expected);
        EXPECT_EQ(SaveDataSetToCsv(loaded, opt), expected);
    }
}
