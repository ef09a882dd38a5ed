// Grid questions: preview, survey page, scripts, listing, document tables (through the
// recording suite and once through the real one) and preparation.
#include "MVConstants.h"
#include "codeframe_5.h"
#include "datacollection_fake.h"
#include "question_output_fixture.h"
#include "officetestsupport.h"
#include "testsupport.h"
#include "umvexpression_5.h"
#include "uoffice.h"
#include "uoffice_recorder.h"
#include "uquestion_5_grid.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using qout::Frame;
using qout::WriteOut;
using qout::Written;

// A grid of the kind with its own battery and answer frames (none for an empty list).
std::unique_ptr<TGrid> Grid(int kind, int number, const QStringList &battery,
                            const QStringList &codes)
{
    auto q = std::make_unique<TGrid>(QStringLiteral("P1"), 7);
    q->SetQType(kind);
    q->Qnumber = number;
    // The battery frame is given the negated question number and the code frame the number itself,
    // so question 9 passes -9 and 9. An empty list leaves that frame unset, which the bare-grid
    // cases below depend on.
    if (!battery.isEmpty())
        q->OwnBatteryFrame = Frame(-number, battery);
    if (!codes.isEmpty())
        q->OwnCodeFrame = Frame(number, codes);
    return q;
}

// Builds n entries of the form "i=Ei": n = 3 gives "1=E1", "2=E2", "3=E3", and n = 0 gives an
// empty list.
QStringList Elements(int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QString("%1=E%1").arg(i);
    return out;
}

// The exact style attributes the expected HTML carries. In these tests Blue marks the second
// element (B) and Green marks every code heading.
const QString Blue = "style=\"background-color:#E0E5FA\"";
const QString Green = "style=\"background-color:#E3F4E3\"";

// One input's markup as the expected strings hold it, with a space on each side and a fixed size
// of 40.
QString Input(const QString &type, const QString &name, const QString &id)
{
    return QString(" <input type=\"%1\" name=\"%2\" id=\"%3\" size=40> ").arg(type, name, id);
}

class GridQuestion : public qout::HandlerReset
{};

} // namespace

TEST_F(GridQuestion, KindsAndOrientation)
{
    // Each of the three kinds yields a question whose QType is the horizontal kind. The requested
    // kind survives only as the opSubType option, and Vertical() is true for every kind except the
    // horizontal one.
    for (int kind : {int(qkExclusiveGrid), int(qkHorizontalGrid), int(qkVerticalGrid)}) {
        SCOPED_TRACE(kind);
        auto q = CreateQuestion(kind);
        EXPECT_EQ(q->QType, qkHorizontalGrid);
        EXPECT_EQ(q->GetIntOption(opSubType), kind);
        auto *grid = dynamic_cast<TGrid *>(q.get());
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->Vertical(), kind != qkHorizontalGrid);
    }
}

TEST_F(GridQuestion, PreviewOfAHorizontalGrid)
{
    // In a horizontal grid the elements become rows and the codes become columns. All radios in a
    // row share the name $9, and their ids run $9_1, $9_2 by code.
    auto q = Grid(qkHorizontalGrid, 9, {"1=A", "2=B", "3=C"}, {"1=Yes", "2=No"});
    q->SetQText("Rate");
    QString rows;
    for (const char *e : {"A", "B", "C"}) {
        // Only row B gets the Blue attribute. Rows A and C get an empty argument, which leaves
        // "<tr >" with a trailing space.
        rows += QString("<tr %1><th>%2</th>\r\n").arg(QString(e) == "B" ? Blue : "", e);
        for (const char *id : {"$9_1", "$9_2"})
            rows += "<td align=center>" + Input("radio", "$9", id) + "</td>\r\n";
        rows += "</tr>\r\n";
    }
    // With two codes each heading is 32% wide; the width rule is traced in
    // PreviewWidthsAndMissingFrames.
    const QString expected =
        "<br><br>\r\n<p class=\"qtext\">Rate</p>\r\n"
        "<table id=\"Q9\" cellpadding=3 border=1 cellspacing=0>\r\n<tr><th></th>\r\n"
        "<th width=\"32%\" align=\"center\" "
        + Green
        + ">Yes</th>\r\n"
          "<th width=\"32%\" align=\"center\" "
        + Green + ">No</th>\r\n</tr>\r\n" + rows + "</table>\r\n";
    EXPECT_EQ(q->GetPreviewHTML(), expected);

    // Multi-select changes only the input type, from radio to checkbox. The rest of the markup
    // stays byte for byte the same.
    q->SetFlag(qfMultiSelect, true);
    QString boxes = expected;
    boxes.replace("type=\"radio\"", "type=\"checkbox\"");
    EXPECT_EQ(q->GetPreviewHTML(), boxes);

    // Other elements alone add no button; an other choice does.
    q->SetFlag(qfBOwS, true);
    EXPECT_EQ(q->GetPreviewHTML(), boxes);
    // Only qfOwS appends a button after the table. It is named B + question number and calls
    // AppendGrid.
    q->SetFlag(qfOwS, true);
    EXPECT_EQ(q->GetPreviewHTML(),
              boxes
                  + "<input type=\"button\" value=\"Press here to add other choice\" "
                    "name=\"B9\" onclick=\"AppendGrid(this)\"> <br>\r\n");
}

TEST_F(GridQuestion, PreviewOfAVerticalGrid)
{
    // A vertical grid turns the table: codes become rows and elements become columns. Inputs are
    // named $9_<code>, with the id equal to the name. Blue goes on the middle column (j == 1),
    // which is element B.
    auto q = Grid(qkExclusiveGrid, 9, {"1=A", "2=B", "3=C"}, {"1=Yes", "2=No"});
    QString rows;
    for (const char *c : {"1=Yes", "2=No"}) {
        const QStringList code = QString(c).split('=');
        rows += "<tr><th " + Green + ">" + code[1] + "</th>\r\n";
        for (int j = 0; j < 3; ++j)
            rows += "<td align=center " + (j == 1 ? Blue : QString()) + ">"
                    + Input("radio", "$9_" + code[0], "$9_" + code[0]) + "</td>\r\n";
        rows += "</tr>\r\n";
    }
    // No question text was set, so the qtext paragraph is empty rather than missing.
    EXPECT_EQ(q->GetPreviewHTML(),
              "<br><br>\r\n<p class=\"qtext\"></p>\r\n"
              "<table id=\"Q9\" cellpadding=3 border=1 cellspacing=0>\r\n<tr><th></th>\r\n"
              "<th align=center >A</th>\r\n<th align=center "
                  + Blue
                  + ">B</th>\r\n"
                    "<th align=center >C</th>\r\n</tr>\r\n"
                  + rows + "</table>\r\n");
}

TEST_F(GridQuestion, PreviewWidthsAndMissingFrames)
{
    struct Row
    {
        int codes;
        QString width;
    };
    // Each expected width equals 65 divided by the code count, remainder dropped. For example 65/2
    // = 32, 65/4 = 16 and 65/7 = 9, and every code heading carries that width.
    for (const Row &r : std::vector<Row>{{1, "65"}, {2, "32"}, {4, "16"}, {7, "9"}}) {
        SCOPED_TRACE(r.codes);
        auto q = Grid(qkHorizontalGrid, 9, {"1=A"}, Elements(r.codes));
        const QString html = q->GetPreviewHTML();
        EXPECT_EQ(html.count("<th width=\"" + r.width + "%\""), r.codes);
    }
    // Without frames only the header row with its empty corner is written. A vertical grid without
    // frames produces the same markup as a horizontal one.
    auto bare = Grid(qkHorizontalGrid, 9, {}, {});
    EXPECT_EQ(bare->GetPreviewHTML(),
              "<br><br>\r\n<p class=\"qtext\"></p>\r\n"
              "<table id=\"Q9\" cellpadding=3 border=1 cellspacing=0>\r\n<tr><th></th>\r\n"
              "</tr>\r\n</table>\r\n");
    auto vertical = Grid(qkVerticalGrid, 9, {}, {});
    EXPECT_EQ(vertical->GetPreviewHTML(), bare->GetPreviewHTML());
}

TEST_F(GridQuestion, PageHtmlGroupsTheInputsByElement)
{
    auto q = Grid(qkHorizontalGrid, 9, {"1=A", "2=B"}, {"1=Yes", "2=No"});
    // Prepared in non-preview mode. The vertical grid below is prepared with true, and its page
    // carries no script block.
    q->Prepare(false);
    q->SetFlag(qfGridSetOnly, true);
    // Answer rows have the columns ele and RCode. {1, 2} means element 1 was answered with code 2,
    // which the script below turns into setAnswer("$9_1~2", {code:2}).
    q->CData = AnswerRows({"ele", "RCode"}, {}, {{1, 2}});
    QString rows;
    for (const char *e : {"1=A", "2=B"}) {
        const QStringList el = QString(e).split('=');
        rows += QString("<tr %1><td>%2</td>\r\n").arg(el[0] == "2" ? Blue : "", el[1]);
        for (const char *c : {"1", "2"})
            rows += "<td align=center>" + Input("radio", "$9_" + el[0], "$9_" + el[0] + "_" + c)
                    + "</td>\r\n";
        rows += "</tr>\r\n";
    }
    // The page table is 90% wide with a 35% label column. Inputs are named per element
    // ($9_<element>) and given ids per element and code ($9_<element>_<code>), so each row forms
    // one radio group.
    EXPECT_EQ(q->GetHTML(),
              "<table id=\"Q9\" width=\"90%\" align=\"center\" cellpadding=5 border=1 "
              "cellspacing=0>\r\n<tr><td width=\"35%\"></td>\r\n"
              "<td width=\"32%\" align=\"center\" "
                  + Green
                  + ">Yes</td>\r\n"
                    "<td width=\"32%\" align=\"center\" "
                  + Green + ">No</td>\r\n</tr>\r\n" + rows
                  + "</table>\r\n<script>\r\n   setAnswer(\"$9_1~2\", {code:2});\r\n"
                    "    assignSetOnly (\"Q9\");\r\n</script>\r\n");

    // A vertical grid: one column per element, its inputs named by the element.
    auto v = Grid(qkExclusiveGrid, 9, {"1=A", "2=B", "3=C"}, {"1=Yes"});
    // With three elements the label column drops to 15% and each element column gets 28%.
    v->Prepare(true);
    const QString html = v->GetHTML();
    EXPECT_TRUE(html.contains("<tr><td width=\"15%\"></td>\r\n"
                              "<td width=\"28%\" align=center >A</td>\r\n"
                              "<td width=\"28%\" align=center "
                              + Blue
                              + ">B</td>\r\n"
                                "<td width=\"28%\" align=center >C</td>\r\n</tr>\r\n"
                                "<tr><td "
                              + Green
                              + ">Yes</td>\r\n"
                                "<td align=center >"
                              + Input("radio", "$9_1", "$9_1_1") + "</td>\r\n<td align=center "
                              + Blue + ">" + Input("radio", "$9_2", "$9_2_1") + "</td>\r\n"))
        << html.toStdString();
    EXPECT_FALSE(html.contains("<script>")); // preview mode
    EXPECT_FALSE(html.contains("AppendGrid"));
}

TEST_F(GridQuestion, OtherElementsOfAVerticalGridBecomeAnOtherChoiceOnceBeingPrepared)
{
    for (int kind : {int(qkExclusiveGrid), int(qkVerticalGrid), int(qkHorizontalGrid)}) {
        SCOPED_TRACE(kind);
        auto q = Grid(kind, 9, {"1=A"}, {"1=Yes"});
        q->SetFlag(qfBOwS, true);
        // qfBOwS alone adds no AppendGrid button before preparation, whatever the kind.
        EXPECT_FALSE(q->GetHTML().contains("AppendGrid"));
        const int flags = q->Flags;
        // With no skip, Prepare returns the question's own number.
        EXPECT_EQ(q->Prepare(false), 9);
        EXPECT_EQ(q->Flags, flags); // the stored question keeps its flags
        // After preparation, other elements show the AppendGrid button on the page of both
        // vertical kinds but not on the horizontal one. The preview on the next line never shows
        // it.
        EXPECT_EQ(q->GetHTML().contains("AppendGrid"), kind != qkHorizontalGrid);
        EXPECT_FALSE(q->GetPreviewHTML().contains("AppendGrid"));
    }
}

TEST_F(GridQuestion, DefinitionScript)
{
    auto q = Grid(qkHorizontalGrid, 9, {"1=A"}, {"1=Yes"});
    // Preview mode is on. The definition script checked below has no validation code, and the text
    // set at the validations line does not appear in it.
    q->PreviewMode = true;
    q->SetStrOption(opTitle, "G");
    for (int f : {qfBOwS, qfRequired, qfMultiSelect, qfShowCode, qfNone, qfDK})
        q->SetFlag(f, true);
    // Double quotes in the other-text are escaped with a backslash in obtext.
    q->SetStrOption(opOwSText, "Other \"x\"");
    // A None text of blanks only writes no prompt line, while the DK text "DK" writes DKPrompt.
    q->SetStrOption(opNoneText, "  ");
    q->SetStrOption(opDKText, "DK");
    // The ETCS text is copied into the with-block verbatim, followed by a semicolon ("a=1;").
    q->ETCS.setText("a=1");
    // Each item becomes a quoted array entry. "#@1" becomes '$9_1', the quoted "a b" stays one
    // item, and the apostrophe in it's is escaped.
    q->SetStrOption(opDisableInputs, " #@1, #@2 \"a b\" it's ");
    q->Validations.setText("#@1>0\\Not written for grids");
    // Qdef gets 16 for this horizontal grid and 17 for the vertical one further down. Each set
    // flag adds one line, in the order the script shows.
    EXPECT_EQ(q->GetDefJS(), "//--------------------- Q9 -----------------\r\n"
                             "qutext=\"\";BF9=[];CF9=[];\r\n"
                             "var q9= Qdef(9, 16, qutext, BF9, CF9);\r\n"
                             "with (q9) {\r\n"
                             "     qtitle =\"G\";\r\n"
                             "     displayQTitle=false;\r\n"
                             "    allowOwS = true;\r\n"
                             "    obtext = \"Other \\\"x\\\"\";\r\n"
                             "    required = true;\r\n"
                             "    multiSelect = true;\r\n"
                             "    showCode = true;\r\n"
                             "    allowNone = true;\r\n"
                             "    allowDK = true;\r\n"
                             "     DKPrompt=\"DK\";\r\n"
                             "a=1;\r\n"
                             "    addQuestion(\"posq9\");\r\n"
                             "     disableInput(['$9_1','$9_2','a b','it\\'s']);\r\n"
                             "}\r\n");

    // Sharing the battery alone adds nothing, so the script keeps only the title lines.
    auto plain = Grid(qkVerticalGrid, 3, {}, {});
    plain->SetFlag(qfShareBattery, true);
    EXPECT_EQ(plain->GetDefJS(), "//--------------------- Q3 -----------------\r\n"
                                 "qutext=\"\";BF3=[];CF3=[];\r\n"
                                 "var q3= Qdef(3, 17, qutext, BF3, CF3);\r\n"
                                 "with (q3) {\r\n"
                                 "     qtitle =\"\";\r\n"
                                 "     displayQTitle=false;\r\n"
                                 "}\r\n");
}

TEST_F(GridQuestion, AnswerScriptAndListing)
{
    auto q = Grid(qkHorizontalGrid, 9, {"1=A"}, {"1=Yes"});
    // Without answer data the answer script is empty.
    EXPECT_EQ(q->GetAnswerJS(), "");
    q->CData = AnswerRows({"ele", "RCode"}, {}, {{1, 2}, {3, 1}});
    // Each answer row yields one setChecked call for $9_<element>, with the code in a one-item
    // list. Calls are joined with no separator.
    EXPECT_EQ(q->GetAnswerJS(), "setChecked(\"$9_1\", [2]);setChecked(\"$9_3\", [1]);");

    q->SetQName("G9");
    q->SetQText("Rate");
    const QString head = "\r\n#9. [G9] {" + QuestionTypeName(qkHorizontalGrid)
                         + ". ASK: ALL} \r\nRate\r\n\r\n\tELEMENTS: ";
    // A single-select listing numbers its choices "1)".
    EXPECT_EQ(q->GetPrintText(), head + "\r\n\t1. A\r\n\r\n\tCHOICES: \r\n\t1) Yes\r\n\r\n");
    q->SetFlag(qfRandB, true);
    q->SetFlag(qfMultiSelect, true);
    // qfRandB adds "Randomize" after ELEMENTS and a "Randomize Battery" line. Multi-select changes
    // the choice marker from "1)" to "1,".
    EXPECT_EQ(q->GetPrintText(), head
                                     + "Randomize\r\n\t1. A\r\n\r\n\r\n\tRandomize Battery\r\n"
                                       "\tCHOICES: \r\n\t1, Yes\r\n\r\n");
}

TEST_F(GridQuestion, DocumentTable)
{
    auto q = Grid(qkHorizontalGrid, 9, {"1=A", "2=B"}, {"1=Yes", "2=No", "09=DK"});
    q->SetQText("Rate");
    const Written w = WriteOut(*q);
    // The table is 3x4: one header row plus two element rows, and a corner column plus three code
    // columns. Codes keep their written text, so "09" stays "09".
    EXPECT_EQ(w.content, QStringList({"[Heading 6] #9. ", "[Standard] Rate|", "<table 3x4>",
                                      "   | 1. Yes | 2. No | 09. DK", "  1. A |  |  | ",
                                      "  2. B |  |  | ", "[Standard] ", "[Standard] "}));
    // Only the calls from the table's creation onward are compared, so anything recorded for the
    // heading and question text does not matter.
    const QStringList tail =
        w.calls.mid(w.calls.indexOf("createInstance \"com.sun.star.text.TextTable\""));
    // All three rows get the same separators. Between them the code columns are 3098, 3098 and
    // 3099 wide out of 10000. Labels go to column A from row 2, and headings go to row 1 from
    // column B.
    EXPECT_EQ(
        tail,
        QStringList(
            {"createInstance \"com.sun.star.text.TextTable\"", "initialize 3 4",
             "insertTextContent", "TableColumnSeparators 0: 705,3803,6901",
             "TableColumnSeparators 1: 705,3803,6901", "TableColumnSeparators 2: 705,3803,6901",
             "getCellByName \"A2\" string \"1. A\"", "getCellByName \"A3\" string \"2. B\"",
             "getCellByName \"B1\" string \"1. Yes\"", "getCellByName \"C1\" string \"2. No\"",
             "getCellByName \"D1\" string \"09. DK\"", "insertControlCharacter 0"}));

    // A vertical grid turns the table: codes in the rows, elements in the columns.
    for (int kind : {int(qkExclusiveGrid), int(qkVerticalGrid)}) {
        SCOPED_TRACE(kind);
        // Two elements and three codes give 4 rows by 3 columns, the reverse of the horizontal
        // case.
        auto v = Grid(kind, 9, {"1=A", "2=B"}, {"1=Yes", "2=No", "09=DK"});
        EXPECT_EQ(WriteOut(*v).content.mid(2, 5),
                  QStringList({"<table 4x3>", "   | 1. A | 2. B", "  1. Yes |  | ", "  2. No |  | ",
                               "  09. DK |  | "}));
    }

    // No frames: the empty corner cell alone.
    auto bare = Grid(qkHorizontalGrid, 9, {}, {});
    // Without frames the table is just the empty 1x1 corner.
    EXPECT_EQ(WriteOut(*bare).content.mid(2, 2), QStringList({"<table 1x1>", "  "}));
}

namespace {

// A vertical grid of 29 elements and two codes: more headings than a page holds side by side.
std::unique_ptr<TGrid> WideGrid()
{
    // Expected to split into three tables of 11, 11 and 10 columns, the row-label column included
    // in each count.
    return Grid(qkExclusiveGrid, 9, Elements(29), {"1=Yes", "2=No"});
}

// A five-point scale of long words over three statements: one table.
std::unique_ptr<TGrid> SatisfactionGrid()
{
    // Five long code texts that the tests expect to fit in a single table.
    return Grid(qkHorizontalGrid, 4,
                {"1=The staff were friendly", "2=Prices", "3=Opening hours on weekdays"},
                {"1=Very dissatisfied", "2=Dissatisfied", "3=Neither satisfied nor dissatisfied",
                 "4=Satisfied", "5=Very satisfied"});
}

// The tables of a grid: the headings in order over all of them, each table with the row
// labels again and its column widths set on every row.
struct TGridTables
{
    // Number of table blocks found in the content.
    int tables = 0;
    QList<int> columns; // per table, the row labels' column included
    // Header cells without the corner, appended table after table, so a split grid gives the full
    // heading list in order.
    QStringList headings;
    QStringList rowLabels; // of the first table
};

// Walks the document blocks and skips non-tables. For each table it checks several things: the
// corner cell is empty, every later table repeats the first table's row labels, every row has the
// same separators as row 0, and separators strictly increase and stay below 10000.
TGridTables GridTables(const TDocumentContent &content)
{
    TGridTables out;
    for (const TDocBlock &b : content.blocks) {
        if (!b.isTable)
            continue;
        const TDocTable &t = b.table;
        ++out.tables;
        out.columns << t.columns;
        out.headings << t.cells.value(0).mid(1);
        QStringList labels;
        for (int r = 1; r < t.rows; ++r)
            labels << t.cells.value(r).value(0);
        if (out.tables == 1)
            out.rowLabels = labels;
        EXPECT_EQ(labels, out.rowLabels) << "table " << out.tables;
        EXPECT_EQ(t.cells.value(0).value(0), "");
        for (const QList<TTableColumnSeparator> &row : t.separators) {
            EXPECT_EQ(row, t.separators.value(0)) << "every row has the widths of the first";
            int last = 0;
            for (const TTableColumnSeparator &sep : row) {
                EXPECT_GT(sep.position, last);
                last = sep.position;
            }
            EXPECT_LT(last, 10000);
        }
    }
    return out;
}

// Turns "1=Yes" into "1. Yes". Everything after the first '=' is kept whole.
QStringList Headings(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        out << line.section(u'=', 0, 0) + ". " + line.section(u'=', 1);
    return out;
}

} // namespace

// A heading's words stay whole: columns as wide as their longest word, and headings that do
// not fit beside the row labels go on in further tables, shared evenly between them.
TEST_F(GridQuestion, DocumentTableKeepsHeadingWordsWhole)
{
    TRecordingOffice suite;
    {
        auto doc = suite.newTextDocument();
        auto cursor = doc->text().createTextCursor();
        SatisfactionGrid()->WriteToDocument(*doc, doc->text(), *cursor);
        const TGridTables t = GridTables(doc->content());
        // Even the longest heading, "Neither satisfied nor dissatisfied", fits beside the labels,
        // so one table holds all five codes.
        EXPECT_EQ(t.tables, 1);
        EXPECT_EQ(t.headings, Headings({"1=Very dissatisfied", "2=Dissatisfied",
                                        "3=Neither satisfied nor dissatisfied", "4=Satisfied",
                                        "5=Very satisfied"}));
    }
    {
        auto doc = suite.newTextDocument();
        auto cursor = doc->text().createTextCursor();
        WideGrid()->WriteToDocument(*doc, doc->text(), *cursor);
        const TDocumentContent content = doc->content();
        const TGridTables t = GridTables(content);
        // The 29 headings are shared out as 10, 10 and 9, which with the label column each time
        // gives 11, 11 and 10 columns.
        EXPECT_EQ(t.tables, 3);
        EXPECT_EQ(t.columns, QList<int>({11, 11, 10}));
        EXPECT_EQ(t.rowLabels, QStringList({"1. Yes", "2. No"}));
        EXPECT_EQ(t.headings, Headings(Elements(29)));
        // One empty paragraph between two tables, one after the last.
        const QStringList lines = ContentLines(content);
        // The first table is 3x11: the header row and two code rows, with ten element columns
        // beside the labels. An empty paragraph follows it directly.
        const qsizetype at = lines.indexOf("<table 3x11>");
        EXPECT_EQ(lines.mid(at, 5),
                  QStringList({"<table 3x11>", "   | " + Headings(Elements(10)).join(" | "),
                               "  1. Yes" + QString(" | ").repeated(10),
                               "  2. No" + QString(" | ").repeated(10), "[Text body] "}));
        EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({"[Text body] ", "[Text body] "}));
    }

    // The page's width alone decides: a word wider than the page beside the labels gets a
    // table of its own, and a grid without codes one column.
    struct Row
    {
        const char *name;
        QStringList rows, columns;
        QList<int> columnCounts;
    };
    // Sixty W's, a word meant to be too wide for the page beside the labels.
    const QString huge = QString(60, u'W');
    // Eleven points stay in one table of 12 columns. The huge word splits the three codes into
    // three 2-column tables, one heading each. A grid without codes keeps only the label column.
    const std::vector<Row> rows = {
        {"eleven points",
         {"1=Likely"},
         {"0=Not at all likely", "1=1", "2=2", "3=3", "4=4", "5=5", "6=6", "7=7", "8=8", "9=9",
          "10=Extremely likely"},
         {12}},
        {"a word wider than the page", {"1=A"}, {"1=Short", "2=" + huge, "3=Short"}, {2, 2, 2}},
        {"no codes", {"1=A", "2=B"}, {}, {1}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        auto doc = suite.newTextDocument();
        auto cursor = doc->text().createTextCursor();
        Grid(qkHorizontalGrid, 3, r.rows, r.columns)->WriteToDocument(*doc, doc->text(), *cursor);
        const TGridTables t = GridTables(doc->content());
        EXPECT_EQ(t.columns, r.columnCounts);
        EXPECT_EQ(t.headings, Headings(r.columns));
    }
}

// The real suite lays the grids out with every heading word whole, and names the columns
// of a wide table as the document writer does (a table of 60 columns addressed by name
// past "z").
TEST_F(GridQuestion, WideTablesInTheRealSuite)
{
    // Skipped rather than failed when the office bridge is not built.
    if (!OfficeBridgeBuilt())
        GTEST_SKIP() << "built without the office suite's SDK";
    // Holds the shared office lock for the whole test, so runs that need the real suite do not
    // overlap.
    testsupport::TOfficeTestLock officeTurn;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string why;
    // Starts the real suite with the temporary directory. On failure it returns null and fills in
    // why.
    std::unique_ptr<TOfficeSuite> real = testsupport::StartRealOffice(dir, &why);
    ASSERT_NE(real, nullptr) << "the office suite did not start: " << why;
    // Wraps the real suite and keeps each document's tables, so suite.documents.back() can be
    // checked after writing.
    testsupport::TTableKeepingSuite suite(std::move(real));
    // Built in a lambda because initializer lists copy their elements, and unique_ptr cannot be
    // copied.
    const std::vector<std::pair<std::unique_ptr<TGrid>, QList<int>>> grids = [] {
        std::vector<std::pair<std::unique_ptr<TGrid>, QList<int>>> v;
        // In the real suite the satisfaction grid is expected as one table of 6 columns: labels
        // plus five codes.
        v.emplace_back(SatisfactionGrid(), QList<int>{6});
        v.emplace_back(WideGrid(), QList<int>{11, 11, 10});
        return v;
    }();
    for (const auto &[grid, columns] : grids) {
        auto doc = suite.newTextDocument();
        auto cursor = doc->text().createTextCursor();
        grid->WriteToDocument(*doc, doc->text(), *cursor);
        EXPECT_EQ(GridTables(doc->content()).columns, columns);
        // Every table the grid wrote, in the last document, must have no heading word broken
        // across lines.
        for (const auto &table : suite.documents.back()->tables) {
            const QStringList broken = testsupport::BrokenHeadingWords(*table);
            EXPECT_TRUE(broken.isEmpty()) << broken.join(u'\n').toStdString();
        }
    }
    auto doc = suite.newTextDocument();
    auto cursor = doc->text().createTextCursor();
    // The check sees a broken word: a heading in a column too narrow for it.
    auto narrow = doc->createTextTable();
    // Ten columns on one row leave each cell too narrow for "Dissatisfied", so the check must
    // report it.
    narrow->initialize(1, 10);
    doc->text().insertTextContent(*cursor, *narrow, false);
    narrow->setCellString("B1", "Dissatisfied");
    EXPECT_FALSE(testsupport::BrokenHeadingWords(*narrow).isEmpty());

    // Every name of a 60-column row is a cell of its own, in column order.
    auto table = doc->createTextTable();
    // Sixty columns go past the single-letter names, so TableCellName has to produce the
    // multi-letter ones.
    table->initialize(1, 60);
    doc->text().insertTextContent(*cursor, *table, false);
    QStringList expected;
    for (int c = 0; c < 60; ++c) {
        table->setCellString(TableCellName(c, 0), QString::number(c));
        expected << QString::number(c);
    }
    // The cell named AA1 holds 52. A–Z cover 0–25 and a–z cover 26–51, so AA is column 52.
    EXPECT_EQ(table->cellString("AA1"), "52");
    // A one-row table has no row 2, and asking for it throws.
    EXPECT_THROW(table->cellString("AA2"), EOfficeError);
    const TDocumentContent content = doc->content();
    const TDocBlock *wide = nullptr;
    // Picks the 60-column table out of the document, since it holds other tables before it.
    for (const TDocBlock &b : content.blocks)
        if (b.isTable && b.table.columns == 60)
            wide = &b;
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->table.cells.value(0), expected);
}

TEST_F(GridQuestion, PrepareAsksWhenBothListsHaveSomethingLeft)
{
    // Records the service calls made during Prepare so each row can compare them.
    TInstalledDataCollection dc;
    struct Row
    {
        const char *name;
        QString validB;
        QString validC;
        int result;
        QStringList calls;
    };
    // When the element or the code validity text leaves nothing to ask, Prepare returns
    // Next_Sibling (4) instead of 9. It also records exactly one RecordSkip call for P1.
    const std::vector<Row> rows = {
        {"both lists", "", "", 9, {}},
        {"no element left", "7", "", 4, {"RecordSkip P1 7 9  true"}},
        {"no code left", "", "7", 4, {"RecordSkip P1 7 9  true"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared on each row, because the data collection is shared across all rows.
        dc.service.calls.clear();
        auto q = Grid(qkHorizontalGrid, 9, {"1=A"}, {"1=Yes"});
        q->Next_Sibling = 4;
        q->ValidB.setText(r.validB);
        q->ValidC.setText(r.validC);
        EXPECT_EQ(q->Prepare(false), r.result);
        EXPECT_EQ(dc.service.calls, r.calls);
        // Both lists exist after Prepare in every case, including when the skip came first.
        ASSERT_TRUE(q->BatteryList);
        ASSERT_TRUE(q->ChoiceList); // fresh, even where it was not built
    }
}
