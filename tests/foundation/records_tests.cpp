// Server records: post-queries, SQL renderings, project, solicitor and sample rows.
#include "mverrors.h"
#include "nullservice.h"
#include "sunit_5_records.h"
#include "umvrecords_5.h"

#include <gtest/gtest.h>

namespace {

// Answers record posts with a fixed text and remembers what was posted.
class RecordService : public TNullService
{
public:
    // answer is handed back as the service's reply. The other three fields record the last post's
    // operation, query and comma text.
    QString answer;
    QString postedQuery;
    QString postedBody;
    QString op;

    void InsertRecord(QString &Answer, TMVRecord &Rec) override { take("Insert", Answer, Rec); }
    void SetRecord(QString &Answer, TMVRecord &Rec) override { take("Set", Answer, Rec); }

private:
    void take(const char *kind, QString &Answer, TMVRecord &Rec)
    {
        op = kind;
        postedQuery = Rec.GetPostParams();
        postedBody = Rec.commaText();
        Answer = answer;
    }
};

class RecordsTest : public ::testing::Test
{
protected:
    // Each fixture test routes the global DataService to mService. The previous pointer is saved
    // first and restored in TearDown, so tests outside the fixture see the service as it was.
    void SetUp() override
    {
        mSaved = DataService;
        DataService = &mService;
    }
    void TearDown() override { DataService = mSaved; }

    RecordService mService;
    IMVEdit *mSaved = nullptr;
};

TEST(RecordTextTest, PostParamsAndSqlRenderings)
{
    struct Row
    {
        const char *name;
        QString table, matching, returning;
        QStringList lines;
        QString postParams, updateOrInsert, insert;
    };
    // A non-empty value becomes the parameter :name and an empty one becomes null; values never
    // appear in the SQL. Blanks in Matching are escaped as %20 only in the post parameters. The
    // insert form puts two blanks before the Matching or Returning tail and always ends with ";".
    // With no tails it ends in " ;", and with no lines both forms write "()".
    const std::vector<Row> rows = {
        {"projects",
         "Projects",
         "",
         "Project_id",
         {},
         "TableName=Projects&Matching=&Returning=Project_id",
         "update or insert into Projects () values () Returning Project_id",
         "insert into Projects () values ()  Returning Project_id;"},
        {"blanks escaped",
         "T",
         "pid, sid",
         "id",
         {"a=1", "b="},
         "TableName=T&Matching=pid,%20sid&Returning=id",
         "update or insert into T (a,b) values (:a,null) Matching (pid, sid) Returning id",
         "insert into T (a,b) values (:a,null)  Matching (pid, sid) Returning id;"},
        {"one line, no tails",
         "T",
         "",
         "",
         {"a=1"},
         "TableName=T&Matching=&Returning=",
         "update or insert into T (a) values (:a)",
         "insert into T (a) values (:a) ;"},
        {"part example",
         "T",
         "a",
         "id",
         {"a=1", "b="},
         "TableName=T&Matching=a&Returning=id",
         "update or insert into T (a,b) values (:a,null) Matching (a) Returning id",
         "insert into T (a,b) values (:a,null)  Matching (a) Returning id;"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TMVRecord rec(row.table);
        rec.Matching = row.matching;
        rec.Returning = row.returning;
        for (const QString &l : row.lines)
            rec.add(l);
        EXPECT_EQ(rec.GetPostParams(), row.postParams);
        EXPECT_EQ(rec.GetUpdateOrInsertSQL(), row.updateOrInsert);
        EXPECT_EQ(rec.GetInsertSQL(), row.insert);
    }
}

TEST(SampleTest, CreateAndPostParams)
{
    // A sample always uses RID as Returning and starts empty, with zero status and ids.
    TSample sample("Samples");
    EXPECT_EQ(sample.TableName, "Samples");
    EXPECT_EQ(sample.Returning, "RID");
    EXPECT_EQ(sample.Matching, "");
    EXPECT_EQ(sample.count(), 0);
    EXPECT_EQ(sample.Status, 0);
    EXPECT_EQ(sample.RespondentID, 0);
    EXPECT_EQ(sample.SolicitorID, 0);
    EXPECT_EQ(sample.ProjectID, "");
    EXPECT_TRUE(sample.AskedQuestions.isEmpty());

    sample.ProjectID = "P7";
    sample.SolicitorID = 3;
    sample.RespondentID = 15;
    sample.SetStatus(-102);
    // A sample posts an SQL insert into SampleStatus rather than a query string. The values are
    // inserted as written, so the project id P7 appears unquoted.
    EXPECT_EQ(sample.GetPostParams(),
              "insert into SampleStatus (pid, sid, rid, status) values (P7, 3, 15, -102);");
    // The SQL writers are the base ones.
    sample.add("a=1");
    EXPECT_EQ(sample.GetUpdateOrInsertSQL(), "update or insert into Samples (a) values (:a)"
                                             " Returning RID");
}

TEST(AskedQuestionsTest, SplitsAtBarsAndBlanks)
{
    struct Row
    {
        const char *name;
        QString text;
        QStringList lines;
    };
    // Both bars and blanks split items, quotes keep a blank inside one item, and a trailing bar
    // gives a final empty item.
    const std::vector<Row> rows = {
        {"bars", "1|2|15", {"1", "2", "15"}},
        {"blanks separate too", "1 2|3", {"1", "2", "3"}},
        {"quoted keeps blanks", "\"4 5\"|6", {"4 5", "6"}},
        {"trailing bar", "7|", {"7", ""}},
        {"empty", "", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TAskedQuestions asked;
        asked.SetDelimitedText(row.text);
        EXPECT_EQ(asked.lines(), row.lines);
    }
    TAskedQuestions asked;
    asked.SetDelimitedText("1|2|3");
    EXPECT_EQ(asked.DelimitedText(), "1|2|3");
    // Reading joins the items with bars again. text() joins with CRLF but, unlike JoinLinesCRLF,
    // adds no break after the last line.
    EXPECT_EQ(asked.text(), "1\r\n2\r\n3");
}

TEST(ProjectTest, NewProjectLines)
{
    // The owner is upper-cased, and the four lines always come in this order with empty, 0 and
    // Default values.
    TProject project("kim");
    EXPECT_EQ(project.TableName, "Projects");
    EXPECT_EQ(project.Returning, "Project_id");
    EXPECT_EQ(project.Matching, "");
    EXPECT_EQ(project.lines(), (QStringList{"Owner=KIM", "Project_id=", "Wave=0", "Lang=Default"}));
    EXPECT_EQ(project.commaText(), "Owner=KIM,Project_id=,Wave=0,Lang=Default");
    EXPECT_EQ(project.GetPostParams(), "TableName=Projects&Matching=&Returning=Project_id");
    EXPECT_TRUE(project.Memos.isEmpty());
    // Only ASCII letters are upper-cased.
    EXPECT_EQ(TProject("jos\u00e9").value("Owner"), "JOS\u00e9");
}

TEST(ProjectTest, LoadFromDataSetFillsMemos)
{
    struct Row
    {
        const char *name;
        QVariant memos;
        QStringList expected;
    };
    // Memos is read as comma text in which blanks also separate items, and a null memo gives no
    // items.
    const std::vector<Row> rows = {
        {"quoted item with blank", QString("a,\"b c\""), {"a", "b c"}},
        {"blanks separate", QString("x y"), {"x", "y"}},
        {"doubled quote", QString("\"say \"\"hi\"\"\""), {"say \"hi\""}},
        {"null", QVariant(), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TMVDataSet ds;
        ds.addFieldDef("Project_id", TFieldType::ftString, 20);
        ds.addFieldDef("Memos", TFieldType::ftMemo);
        ds.open();
        // The dataset holds no Owner field. After loading, Owner is gone and the "old" memo is
        // cleared, which shows that loading replaces the lines and the memos rather than merging
        // with them.
        ds.appendRecord({QString("P1"), row.memos});
        TProject project("kim");
        project.Memos.add("old");
        project.LoadFromDataSet(ds);
        EXPECT_EQ(project.value("Project_id"), "P1");
        EXPECT_EQ(project.indexOfName("Owner"), -1);
        EXPECT_EQ(project.Memos.lines(), row.expected);
    }
}

TEST(SolicitorTest, CreateAndFromDataSet)
{
    // The constructor text does not become the table name: it stays Solicitors, and no lines are
    // added.
    TSolicitor plain("Whatever");
    EXPECT_EQ(plain.TableName, "Solicitors");
    EXPECT_EQ(plain.Returning, "Solicitor_id");
    EXPECT_EQ(plain.count(), 0);

    TMVDataSet ds;
    ds.addFieldDef("Solicitor_id", TFieldType::ftInteger);
    ds.addFieldDef("Name", TFieldType::ftString, 40);
    ds.addFieldDef("name", TFieldType::ftString, 40);
    ds.addFieldDef("Note", TFieldType::ftString, 40);
    ds.open();
    // Each field becomes one line in field order, and the null Note gives an empty value.
    ds.appendRecord({4, QString("Panel"), QString("dup"), QVariant()});
    const TSolicitor sol = TSolicitor::CreateFromDataSet(ds);
    EXPECT_EQ(sol.TableName, "Solicitors");
    // Duplicate names are appended; lookups find the first.
    EXPECT_EQ(sol.lines(), (QStringList{"Solicitor_id=4", "Name=Panel", "name=dup", "Note="}));
    EXPECT_EQ(sol.value("NAME"), "Panel");
}

TEST_F(RecordsTest, PostingStoresTheAnswerInTheReturningLine)
{
    // The test first posts with Set, which stores 42 under Solicitor_id. It then posts with
    // Insert, and the empty answer overwrites that same line instead of removing it.
    TSolicitor sol;
    sol.add("Name=Panel");
    mService.answer = "42";
    QString answer;
    sol.SetRecord(answer);
    EXPECT_EQ(mService.op, "Set");
    EXPECT_EQ(answer, "42");
    EXPECT_EQ(sol.value("Solicitor_id"), "42");
    // The query shows the record as it was before the answer was stored.
    EXPECT_EQ(mService.postedQuery, "TableName=Solicitors&Matching=&Returning=Solicitor_id");

    // An existing line is replaced whatever its letter case; an empty answer is kept empty.
    mService.answer = "";
    sol.InsertRecord(answer);
    EXPECT_EQ(mService.op, "Insert");
    EXPECT_EQ(sol.lines(), (QStringList{"Name=Panel", "Solicitor_id="}));

    TProject project("kim");
    // The answer replaces Project_id at index 1, its original place, instead of appending a second
    // line.
    mService.answer = "P9";
    project.SetRecord(answer);
    EXPECT_EQ(mService.postedBody, "Owner=KIM,Project_id=,Wave=0,Lang=Default");
    EXPECT_EQ(project.value("Project_id"), "P9");
    EXPECT_EQ(project.indexOfName("Project_id"), 1);
}

TEST_F(RecordsTest, EmptyReturningStoresAnUnnamedLine)
{
    // With an empty Returning, the answer is stored under an empty name as "=7".
    TMVRecord rec("T");
    rec.add("a=1");
    mService.answer = "7";
    QString answer;
    rec.SetRecord(answer);
    EXPECT_EQ(rec.lines(), (QStringList{"a=1", "=7"}));
}

TEST(RecordsWithoutServiceTest, PostingRaises)
{
    // DataService is restored afterwards. EXPECT_THROW does not return early, so the restore line
    // always runs.
    IMVEdit *saved = DataService;
    DataService = nullptr;
    TSolicitor sol;
    QString answer;
    EXPECT_THROW(sol.SetRecord(answer), ENoDataService);
    DataService = saved;
}

} // namespace
