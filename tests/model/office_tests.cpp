// The office document layer. One set of documents, described by their content, is written
// through both suites: the recording one, and the real suite through its bridge (headless,
// with its own profile, started and ended by the test).
#include "MVConstants.h"
#include "codeframe_5.h"
#include "officetestsupport.h"
#include "testsupport.h"
#include "uoffice.h"
#include "uoffice_recorder.h"
#include "uquestion_5.h"
#include "uquestion_5_kindcodes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs one list of scenarios against two suites, the recording one and the real one through its
// bridge, and requires the same ContentLines from both. Each scenario pairs a writing function
// with the exact content lines it must produce. runScenarios gives each scenario a fresh document
// and one cursor, compares the content, then runs any extra check. runErrorCases checks that
// refused calls throw EOfficeError and leave earlier text in place. kQuotaSeparators holds five
// ascending visible positions for a six-column table, all below the relative sum of 10000 checked
// in that scenario.
const QList<TTableColumnSeparator> kQuotaSeparators = {
    {1200, true}, {2400, true}, {6400, true}, {7600, true}, {8800, true}};

// One document case. write fills a fresh document through its text and cursor, and expected must
// equal ContentLines exactly. more, when set, covers what content lines cannot show, such as
// separator positions.
struct TScenario
{
    // Passed to SCOPED_TRACE, so a failure names its scenario.
    const char *name;
    std::function<void(TOfficeDocument &, TOfficeText &, TOfficeCursor &)> write;
    QStringList expected;                                    // ContentLines
    std::function<void(const TDocumentContent &)> more = {}; // further checks
};

// The suite keeps separators in its own units: a position may come back one lower.
void expectSeparators(const QList<TTableColumnSeparator> &actual,
                      const QList<TTableColumnSeparator> &expected)
{
    // A size mismatch stops the comparison here, because the loop indexes expected with actual's
    // index and would otherwise read past its end.
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        // The tolerance of 1 lets 2400 come back as 2399; visibility must match exactly.
        EXPECT_NEAR(actual.at(i).position, expected.at(i).position, 1) << "separator " << i;
        EXPECT_EQ(actual.at(i).isVisible, expected.at(i).isVisible) << "separator " << i;
    }
}

// Returns the table of the first table block. If there is none, it records a non-fatal failure and
// returns an empty table, so the caller's checks then fail on size instead of stopping.
const TDocTable &firstTable(const TDocumentContent &c)
{
    for (const TDocBlock &b : c.blocks)
        if (b.isTable)
            return b.table;
    // Static, so the returned reference stays valid after the call.
    static const TDocTable none;
    ADD_FAILURE() << "no table";
    return none;
}

// Builds the list anew on each call; OfficeRecorder.Documents calls it a second time only to count
// the scenarios.
std::vector<TScenario> scenarios()
{
    std::vector<TScenario> s;
    // An untouched document still holds one empty Standard paragraph, so one line is expected.
    s.push_back({"empty document",
                 [](TOfficeDocument &, TOfficeText &, TOfficeCursor &) {},
                 {"[Standard] "}});

    s.push_back(
        {"report head and table",
         [](TOfficeDocument &doc, TOfficeText &text, TOfficeCursor &cur) {
             cur.setParaStyleName("Appendix");
             // Each \r ends a paragraph. The heading keeps Appendix, and the empty paragraph after
             // it comes out as Text body, the second expected line; the cursor then sits in a
             // third paragraph.
             text.insertString(cur, "P1 Quota status\r\r", false);
             cur.setParaStyleName("Standard");
             text.insertString(cur, "2026-12-13 10:00:00", false);
             // A line break stays inside the paragraph and shows as a trailing | on its content
             // line. The paragraph break after it starts the paragraph the table goes into.
             text.insertControlCharacter(cur, ccLineBreak, false);
             text.insertControlCharacter(cur, ccParagraphBreak, false);
             auto table = doc.createTextTable();
             // The table is sized before it is inserted; runErrorCases shows that sizing after
             // placing, or asking rowCount before, both throw.
             table->initialize(3, 6);
             text.insertTextContent(cur, *table, false);
             EXPECT_EQ(table->rowCount(), 3);
             EXPECT_EQ(table->columnCount(), 6);
             // Widths are relative: the six columns share 10000, and the separator positions below
             // fall inside that sum.
             EXPECT_EQ(table->tableColumnRelativeSum(), 10000);
             // Read the array, set each position, write it back.
             for (int row = 0; row < 3; ++row) {
                 // Each row carries its own separators, so all three rows are set; five separators
                 // split six columns.
                 QList<TTableColumnSeparator> seps = table->tableColumnSeparators(row);
                 ASSERT_EQ(seps.size(), 5);
                 for (int i = 0; i < seps.size(); ++i)
                     seps[i].position = kQuotaSeparators.at(i).position;
                 table->setTableColumnSeparators(row, seps);
             }
             cur.setParaStyleName("Caption");
             const QStringList heads = {"문번호",    "코드값",         "쿼터 정의",
                                        "목표 숫자", "현재 완료 숫자", "남은 숫자"};
             for (int i = 0; i < heads.size(); ++i)
                 table->setCellString(QString(QChar(u'A' + i)) + "1", heads.at(i));
             cur.setParaStyleName("Standard");
             // The cursor is now in the paragraph after the table, so this adjustment shows as /2
             // on the last expected line, while the cells print without a style.
             cur.setParaAdjust(paBlock);
             table->setCellString("A2", "5");
             table->setCellString("B3", "1");
             table->setCellString("F3", "-2");
             // Text that looks like a negative number reads back unchanged as the string -2.
             EXPECT_EQ(table->cellString("F3"), "-2");
         },
         {"[Appendix/3] P1 Quota status", "[Text body] ", "[Standard] 2026-12-13 10:00:00|",
          "<table 3x6>", "  문번호 | 코드값 | 쿼터 정의 | 목표 숫자 | 현재 완료 숫자 | 남은 숫자",
          "  5 |  |  |  |  | ", "   | 1 |  |  |  | -2", "[Standard/2] "},
         [](const TDocumentContent &c) {
             // Cells print with two leading spaces and " | " between them, and empty cells keep
             // their separators. Separators are kept per row, so the three rows give three lists,
             // each compared with kQuotaSeparators.
             const TDocTable &t = firstTable(c);
             ASSERT_EQ(t.separators.size(), 3);
             for (const auto &row : t.separators)
                 expectSeparators(row, kQuotaSeparators);
         }});

    s.push_back({"question with its code frame",
                 [](TOfficeDocument &doc, TOfficeText &text, TOfficeCursor &cur) {
                     cur.setParaStyleName("Heading 6");
                     text.insertString(cur, "Q1. Do you smoke?", false);
                     text.insertControlCharacter(cur, ccParagraphBreak, false);
                     TCodeFrame frame(1);
                     frame.AddCode(1, "Yes");
                     frame.AddCode(99, "Other = none");
                     // The frame writes one Index 3 paragraph: each code as (code) label, each
                     // followed by a line break. The = inside the second label stays text because
                     // AddCode takes code and label apart.
                     frame.WriteToDocument(doc, text, cur);
                     // The new paragraph keeps Index 3 from the frame, so both input lines land in
                     // it.
                     text.insertControlCharacter(cur, ccParagraphBreak, false);
                     WriteInputLine(text, cur, 5, "Age", "about", "years");
                     // Given as text, the code keeps its leading zero, as in (06). An empty prefix
                     // and suffix still leave the colon spacing and the blank line.
                     WriteInputLineText(text, cur, "06", "Name", "", "");
                 },
                 {"[Heading 6] Q1. Do you smoke?", "[Index 3] (1) Yes|(99) Other = none|",
                  "[Index 3] (5) Age : about (_________) years|(06) Name :  (_________) |"}});

    s.push_back(
        {"table splits a filled paragraph",
         [](TOfficeDocument &doc, TOfficeText &text, TOfficeCursor &cur) {
             cur.setParaStyleName("Heading 6");
             cur.setParaAdjust(paRight);
             text.insertString(cur, "a", false);
             auto table = doc.createTextTable();
             table->initialize(1, 2);
             // Inserting a table into a paragraph that holds text splits it: "a" stays before the
             // table with Heading 6 and right adjustment (/1).
             text.insertTextContent(cur, *table, false);
             table->setCellString("A1", "x");
             table->setCellString("B1", "y");
             // In the string, \n becomes a line break (|) and \r a paragraph break. Text after the
             // table comes out as Text body but keeps the /1 adjustment.
             text.insertString(cur, "b\nc\rd", false);
         },
         {"[Heading 6/1] a", "<table 1x2>", "  x | y", "[Text body/1] b|c", "[Text body/1] d"},
         [](const TDocumentContent &c) {
             // With two columns the only separator sits at 5000, half of 10000. value(0) yields an
             // empty list if no row came back, which then fails the size check.
             expectSeparators(firstTable(c).separators.value(0), {{5000, true}});
         }});

    // The questionnaire document as the suite keeps it: the list of a question without
    // its own paragraph end (a skip) stays out of the next heading, a scale shows its
    // points and the text its words without tags.
    s.push_back({"printed questions",
                 [](TOfficeDocument &doc, TOfficeText &text, TOfficeCursor &cur) {
                     // Builds a frame from "code=label" lines; the question takes ownership of it.
                     auto frame = [](int cfid, const QStringList &lines) {
                         auto f = std::make_unique<TCodeFrame>(cfid);
                         for (const QString &line : lines)
                             f->Add(line);
                         return f;
                     };
                     // The skip question writes no paragraph end of its own; the expected lines
                     // show that its list still comes out in its own Index 3 paragraph and not in
                     // the next Heading 6.
                     auto skip = CreateQuestion(qkSkip);
                     skip->SetQnumber(1);
                     skip->OwnCodeFrame = frame(1, {"9=Go to the end"});
                     auto scale = CreateQuestion(qkSlideScale);
                     scale->SetQnumber(2);
                     // Tags are stripped when the text is printed, giving "How warm?".
                     scale->SetQText(QStringLiteral("How <b>warm</b>?"));
                     scale->SetStrOption(opMinValue, QStringLiteral("0"));
                     scale->SetStrOption(opMaxValue, QStringLiteral("10"));
                     // A single "code=left|right" line in frame -2 puts the two labels around the
                     // min and max, printed as (1) Cold [0 ... 10] Hot.
                     scale->OwnBatteryFrame = frame(-2, {"1=Cold|Hot"});
                     // Both questions write, in order, through the same cursor into the one
                     // document.
                     for (TQuestion *q : {skip.get(), scale.get()}) {
                         q->PreviewMode = true;
                         q->WriteToDocument(doc, text, cur);
                     }
                 },
                 {"[Heading 6] #1. (Jump/Skip if) ", "[Text body] ", "[Index 3] (9) Go to the end|",
                  "[Heading 6] #2. ", "[Standard] How warm?|", "[Index 3] (1) Cold [0 ... 10] Hot|",
                  "[Index 3] "}});

    // A style set after the text reaches the paragraph the cursor is in and drops its direct
    // adjustment. The centred "a" keeps /3, and "b", restyled to Caption after writing, shows no
    // number.
    s.push_back({"a style drops the direct adjustment",
                 [](TOfficeDocument &, TOfficeText &text, TOfficeCursor &cur) {
                     cur.setParaStyleName("Standard");
                     cur.setParaAdjust(paCenter);
                     text.insertString(cur, "a", false);
                     text.insertControlCharacter(cur, ccParagraphBreak, false);
                     text.insertString(cur, "b", false);
                     cur.setParaStyleName("Caption");
                 },
                 {"[Standard/3] a", "[Caption] b"}});
    return s;
}

void runScenarios(TOfficeSuite &suite)
{
    // Each scenario gets a new document and cursor from the given suite, so no scenario sees
    // another's content.
    for (const TScenario &sc : scenarios()) {
        SCOPED_TRACE(sc.name);
        auto doc = suite.newTextDocument();
        TOfficeText &text = doc->text();
        auto cursor = text.createTextCursor();
        sc.write(*doc, text, *cursor);
        // Content is read once and used for both the line comparison and the extra check.
        const TDocumentContent content = doc->content();
        EXPECT_EQ(ContentLines(content), sc.expected);
        if (sc.more)
            sc.more(content);
    }
}

// Refused calls raise, and what was written before stays in the document.
void runErrorCases(TOfficeSuite &suite)
{
    // One document serves every refused call, so the final content check proves that none of them
    // left a trace.
    auto doc = suite.newTextDocument();
    TOfficeText &text = doc->text();
    auto cur = text.createTextCursor();
    text.insertString(*cur, "kept", false);

    try {
        cur->setParaStyleName("No Such Style");
        ADD_FAILURE() << "unknown style accepted";
    } catch (const EOfficeError &e) {
        // The try form also checks the exact message, including the quoted style name.
        EXPECT_EQ(e.message(), "Unknown paragraph style \"No Such Style\"");
    }
    EXPECT_THROW(cur->setParaStyleName("index 3"), EOfficeError); // names are exact
    // An empty name is refused too.
    EXPECT_THROW(cur->setParaStyleName(""), EOfficeError);

    auto loose = doc->createTextTable();
    loose->initialize(2, 3);
    EXPECT_THROW(loose->rowCount(), EOfficeError); // not in the document yet
    // The table goes into a paragraph of its own after "kept", so that text is not split.
    text.insertControlCharacter(*cur, ccParagraphBreak, false);
    text.insertTextContent(*cur, *loose, false);
    EXPECT_THROW(loose->initialize(4, 4), EOfficeError); // sized once, before placing
    // D1 lies past columns A to C and A3 past the two rows; below, 1A has its parts in the wrong
    // order.
    EXPECT_THROW(loose->setCellString("D1", "x"), EOfficeError);
    EXPECT_THROW(loose->setCellString("A3", "x"), EOfficeError);
    EXPECT_THROW(loose->cellString("1A"), EOfficeError);
    EXPECT_THROW(loose->tableColumnSeparators(2), EOfficeError);
    // Row 0 of a three-column table needs two separators, so a list of one is refused, as is row 2
    // above.
    EXPECT_THROW(loose->setTableColumnSeparators(0, {{100, true}}), EOfficeError);

    // After all the refusals the document holds only "kept", the empty 2x3 table and the paragraph
    // after it.
    EXPECT_EQ(ContentLines(doc->content()), QStringList({"[Standard] kept", "<table 2x3>",
                                                         "   |  | ", "   |  | ", "[Standard] "}));
}

} // namespace

// Cell names as the suite gives them: A..Z, a..z, then "AA" on.
TEST(OfficeCellNames, ColumnsRunThroughBothAlphabets)
{
    // Pairs a zero-based column with its name. Names run A–Z for 0–25 and a–z for 26–51, then two
    // letters over the same 52 letters from 52. For example, 103 is 52 + 0*52 + 51, giving Az;
    // 2755 is 52 + 51*52 + 51, giving zz; 2756 gives AAA.
    struct Row
    {
        int column;
        QString name;
    };
    const std::vector<Row> rows = {{0, "A"},    {25, "Z"},    {26, "a"},    {29, "d"},
                                   {51, "z"},   {52, "AA"},   {53, "AB"},   {103, "Az"},
                                   {104, "BA"}, {2755, "zz"}, {2756, "AAA"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.column);
        EXPECT_EQ(TableColumnName(r.column), r.name);
        int column = -1, row = -1;
        // Row text 12 parses to the zero-based row 11.
        ASSERT_TRUE(ParseTableCellName(r.name + "12", column, row));
        EXPECT_EQ(column, r.column);
        EXPECT_EQ(row, 11);
    }
    // Both arguments are zero-based: column 29 is d and row 0 is written as 1.
    EXPECT_EQ(TableCellName(29, 0), "d1");
    // Every name reads back as its own column.
    for (int c = 0; c < 3000; ++c) {
        int column = -1, row = -1;
        ASSERT_TRUE(ParseTableCellName(TableCellName(c, 4), column, row)) << c;
        ASSERT_EQ(column, c);
        ASSERT_EQ(row, 4);
    }
    // Each is refused: no letters or no digits, digits first, row 0 or a leading zero, a sign,
    // trailing text, a non-ASCII letter, an underscore, a space, or a run of twenty letters.
    for (const char *bad : {"", "A", "1", "1A", "A0", "A01", "A-1", "A1x", "\u00c41", "_1", "A 1",
                            "AAAAAAAAAAAAAAAAAAAA1"}) {
        SCOPED_TRACE(bad);
        int column = 0, row = 0;
        EXPECT_FALSE(ParseTableCellName(QString::fromUtf8(bad), column, row));
    }
}

TEST(OfficeRecorder, Documents)
{
    TRecordingOffice suite;
    runScenarios(suite);
    // The recorder keeps every new document in its store, so there must be one per scenario.
    EXPECT_EQ(suite.store()->documents.size(), scenarios().size());
}

TEST(OfficeRecorder, RefusedCalls)
{
    TRecordingOffice suite;
    runErrorCases(suite);
}

TEST(OfficeRecorder, CallLogAndLimits)
{
    TRecordingOffice suite;
    auto doc = suite.newTextDocument();
    // The cast reaches calls(), the recorder's ordered log of what was asked of it.
    auto *rec = dynamic_cast<TRecordingDocument *>(doc.get());
    ASSERT_NE(rec, nullptr);
    auto cur = doc->text().createTextCursor();
    cur->setParaAdjust(2);
    // The true third argument shows in the log as absorb.
    doc->text().insertString(*cur, "a", true);
    auto table = doc->createTextTable();
    table->initialize(1, 3);
    doc->text().insertTextContent(*cur, *table, false);
    // The log records the separators by position only, as 100,200.
    table->setTableColumnSeparators(0, {{100, true}, {200, true}});
    table->setCellString("C1", "c");
    EXPECT_EQ(rec->calls(),
              QStringList({"createTextCursor", "ParaAdjust 2", "insertString \"a\" absorb",
                           "createInstance \"com.sun.star.text.TextTable\"", "initialize 1 3",
                           "insertTextContent", "TableColumnSeparators 0: 100,200",
                           "getCellByName \"C1\" string \"c\""}));
    // The recorder writes at the end only, knows two control characters, and keeps its
    // objects to their own document.
    EXPECT_THROW(doc->text().createTextCursor(), EOfficeError);
    // The value 2 is refused as a control character the recorder does not take.
    EXPECT_THROW(doc->text().insertControlCharacter(*cur, 2, false), EOfficeError);
    auto other = suite.newTextDocument();
    auto otherCursor = other->text().createTextCursor();
    // A cursor or table from another document is refused, as is placing a table a second time.
    EXPECT_THROW(doc->text().insertString(*otherCursor, "x", false), EOfficeError);
    auto otherTable = other->createTextTable();
    EXPECT_THROW(doc->text().insertTextContent(*cur, *otherTable, false), EOfficeError);
    EXPECT_THROW(doc->text().insertTextContent(*cur, *table, false), EOfficeError);

    // The objects stay usable after the document handle is gone.
    doc.reset();
    // The store still holds the document after doc is reset. value(2) is the line after "<table
    // 1x3>", the table's single row.
    table->setCellString("A1", "still here");
    EXPECT_EQ(ContentLines(suite.store()->documents.front()->content()).value(2),
              "  still here |  | c");
}

TEST(OfficeSuite, FactoryAndUnavailableSuite)
{
    // install returns the store and makes StartOfficeSuite build recording suites until the
    // factory is set to nullptr.
    auto store = TRecordingOffice::install();
    {
        // The inner scope ends the suite and document handles before the store is read.
        auto suite = StartOfficeSuite();
        auto doc = suite->newTextDocument();
        auto cur = doc->text().createTextCursor();
        WriteCodeLine(doc->text(), *cur, 1, "Yes");
    }
    ASSERT_EQ(store->documents.size(), 1u);
    EXPECT_EQ(ContentLines(store->documents.front()->content()),
              QStringList{"[Standard] (1) Yes|"});
    // Clears the factory so the recorder is no longer what StartOfficeSuite builds.
    SetOfficeSuiteFactory(nullptr);

    // A suite that cannot be started gives the message the screens show.
    TOfficeOptions options;
    options.headless = true;
    // A path that names no program makes the start fail with EOfficeUnavailable.
    options.sofficePath = "/nonexistent/soffice";
    try {
        StartUnoOfficeSuite(options);
        ADD_FAILURE() << "a suite started";
    } catch (const EOfficeUnavailable &e) {
        EXPECT_EQ(e.message(), "Unable to start OO.");
    }
    // A throwing factory stands for a suite that cannot start, and StartOfficeSuite lets the
    // exception through.
    SetOfficeSuiteFactory([]() -> std::unique_ptr<TOfficeSuite> {
        throw EOfficeUnavailable(OfficeUnavailableMessage());
    });
    EXPECT_THROW(StartOfficeSuite(), EOfficeUnavailable);
    SetOfficeSuiteFactory(nullptr);
}

// The real suite. Where this build has no bridge (no SDK) there is nothing to test; where
// it has one, the suite must start.
TEST(OfficeUno, SameDocumentsAsTheRecorder)
{
    if (!OfficeBridgeBuilt())
        GTEST_SKIP() << "built without the office suite's SDK";
    testsupport::TOfficeTestLock officeTurn;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string why;
    // If the start fails, why receives the reason, and the assertion message shows it.
    const std::unique_ptr<TOfficeSuite> suite = testsupport::StartRealOffice(dir, &why);
    ASSERT_NE(suite, nullptr) << "the office suite did not start: " << why;
    // The same scenarios and refusals as with the recorder, so both suites must give identical
    // content lines.
    runScenarios(*suite);
    runErrorCases(*suite);

    // The five style names that the documents use are the suite's; the document stores.
    auto doc = suite->newTextDocument();
    TOfficeText &text = doc->text();
    auto cur = text.createTextCursor();
    // Each name is set, then written as that paragraph's text, so a refused name fails inside its
    // own trace.
    for (const char *style : {"Appendix", "Standard", "Caption", "Heading 6", "Index 3"}) {
        SCOPED_TRACE(style);
        EXPECT_NO_THROW(cur->setParaStyleName(style));
        text.insertString(*cur, style, false);
        text.insertControlCharacter(*cur, ccParagraphBreak, false);
    }
    const QString path = dir.filePath("out.odt");
    doc->storeToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The stored file must be a zip archive, which starts with PK, and its bytes must contain the
    // text document media type.
    EXPECT_TRUE(bytes.startsWith("PK"));
    EXPECT_TRUE(bytes.contains("application/vnd.oasis.opendocument.text"));
}
