// The wire tables: the columns the designer and the server exchange, written out here as
// the other side reads them, so that a change to a name, type or size shows up as a change
// of what goes over the wire.
#include "mvpacket.h"
#include "mvwiretables.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// Maps each field type to a short code for the shape strings. Any other type prints "?", so an
// unexpected type shows up as a mismatch instead of vanishing.
QString typeName(TFieldType t)
{
    switch (t) {
    case TFieldType::ftString:
        return QStringLiteral("S");
    case TFieldType::ftInteger:
        return QStringLiteral("I");
    case TFieldType::ftMemo:
        return QStringLiteral("M");
    case TFieldType::ftBoolean:
        return QStringLiteral("B");
    case TFieldType::ftDate:
        return QStringLiteral("D");
    case TFieldType::ftDateTime:
        return QStringLiteral("DT");
    default:
        return QStringLiteral("?");
    }
}

// "Name:S20 Other:I ..." in packet order.
QString shapeOf(const QList<TFieldDef> &defs)
{
    // The size is appended only when it is non-zero, so "QName:S20" carries its width while
    // "Number:I" and "Text:M" have none.
    QStringList out;
    for (const TFieldDef &d : defs)
        out << d.name + u':' + typeName(d.dataType) + (d.size ? QString::number(d.size) : "");
    return out.join(u' ');
}

// Holds a reference to the table, not a copy, so each check reads the very table object the wire
// code defines.
struct TWireRow
{
    const wire::TTable &table;
    const char *shape;
};

const std::vector<TWireRow> &wireRows()
{
    // A function-local static, built on first use and shared by the tests below. Each shape string
    // lists the columns in the order they go into a packet.
    static const std::vector<TWireRow> rows = {
        {wire::Questions,
         "project_id:S20 Number:I Ord:I Kind:I FSize:I SyncB:I SyncC:I Flags:I QName:S20 "
         "Text:M ValidB:M ValidC:M Options:M ETCS:M Validations:M Parent:I First_Child:I "
         "Next_Sibling:I Battery:M CodeFrame:M"},
        {wire::CodeFrames,
         "Project_id:S20 QNumber:I Ord:I Code:S20 RText:S255 Parent_Code:I Alt_code:I"},
        {wire::CodeOptions, "project_id:S20 qno:I Code:I OptionName:S40 OptionValue:S255"},
        {wire::Texts,
         "Project_id:S20 QNumber:I Lang:S20 QText:M Options:M CodeFrame:M ValidC:M Battery:M "
         "ValidB:M ETCS:M"},
        {wire::Projects,
         "pid:I Project_desc:S255 Project_Open:B Wave:I Owner:S64 Create_Date:DT Lang:S20 "
         "project_ACTIVE:B startdate:D EndDate:D Client:S255 memos:M"},
        {wire::Solicitors,
         "Project_id:S20 Solicitor_id:I Solicitor_Desc:S255 KeyCode:S40 Survey_method:I "
         "TARGET_N_COMPLETE:I sol_active:S10 start_date:D end_date:D Lang:S20 Status:I"},
        {wire::StatusCounts, "Status:I Count:I"},
        {wire::Samples,
         "SID:I RID:I OID:S255 Status:I First_Name:S255 Last_Name:S255 Email:S255 PW:S255 "
         "Custom_Data:M ETCS:M AQList:M IVID:S255 KeyCode:S40 Phone:S255 "
         "Interviewer_id:S255 Created:DT ltime:DT"},
        {wire::RespondentIds, "respondent_id:I"},
        {wire::Respondents, "rid:I SID:I Status:I OID:S255 KeyCode:S40 Created:DT ltime:DT"},
        {wire::QuestionData, "rid:I Subs:S64 RCode:I"},
        {wire::OpenLabels, "RCode:I RText:M CFID:I"},
        {wire::OpenData, "TVID:I RCode:I RText:M ParentCode:I IsGroup:I"},
        {wire::OpenQuestions, "Qno:I QName:S20 Caption:S255"},
        {wire::Frequencies, "cnt:I Label:S255 Code:I"},
        {wire::QuotaStatuses, "Qno:I Code:I Target:I MaxN:I Complete:I"},
        {wire::Messages, "status_desc:S255 Text:M"},
        {wire::AnswerRows, "ele:I Subs:S64 RCode:I RText:M"},
    };
    return rows;
}

TEST(WireTables, CarryTheColumnsBothSidesRead)
{
    // Each table is checked twice: its field definitions against the shape, then its columns for a
    // repeated name.
    for (const TWireRow &row : wireRows()) {
        SCOPED_TRACE(row.table.name.toStdString());
        EXPECT_EQ(shapeOf(row.table.fieldDefs()), QString::fromLatin1(row.shape));
        // A name twice would make a look-up by name find the first only.
        QSet<QString> names;
        // Names are compared upper-cased, so "Project_id" and "PROJECT_ID" in one table would
        // count as the same name.
        for (const wire::TColumn &c : row.table.columns()) {
            EXPECT_FALSE(names.contains(c.name.toUpper())) << c.name.toStdString();
            names.insert(c.name.toUpper());
        }
    }
    // The tables the designer uploads whole, by the names the server registers.
    EXPECT_EQ(wire::Questions.upload, "qdef");
    EXPECT_EQ(wire::CodeFrames.upload, "CodeFrames");
    EXPECT_EQ(wire::CodeOptions.upload, "CodeOptions");
    EXPECT_EQ(wire::Texts.upload, "");
}

TEST(WireTables, DefinedDataSetKeepsItsColumnsThroughAPacket)
{
    for (const TWireRow &row : wireRows()) {
        SCOPED_TRACE(row.table.name.toStdString());
        // A round trip: define the columns, open, save to a packet and load into a fresh dataset.
        // Matching the loaded definitions to the same shape shows that every name, type and size
        // survives the packet, e.g. S20 stays 20.
        TMVDataSet ds;
        row.table.define(ds);
        ds.open();
        TMVDataSet back;
        LoadDataSetFromPacket(back, SaveDataSetToPacket(ds));
        EXPECT_EQ(shapeOf(back.fieldDefs()), QString::fromLatin1(row.shape));
    }
    // Defining replaces what the dataset had; DefineColumns appends.
    TMVDataSet ds;
    // Traced: define drops "Other" and leaves the three OpenLabels columns. DefineColumns then
    // adds Messages' Text after them, giving four.
    ds.addFieldDef(QStringLiteral("Other"), TFieldType::ftInteger);
    wire::OpenLabels.define(ds);
    wire::DefineColumns(ds, {wire::Messages.Text});
    EXPECT_EQ(shapeOf(ds.fieldDefs()), QStringLiteral("RCode:I RText:M CFID:I Text:M"));
}

// A record post written out as the server reads it: "table [Matching] -> Returning: lines".
QString postShape(const wire::TRecord &post)
{
    // An empty matching list prints as "[]". An empty returning column leaves " -> :". A post
    // without lines ends in ": " with nothing after it, as the Solicitors and TEXTS rows show.
    return post.table + QStringLiteral(" [") + post.matching() + QStringLiteral("] -> ")
           + post.returning + QStringLiteral(": ") + post.lines().join(u' ');
}

TEST(WireTables, RecordPostsCarryTheLinesTheServerReads)
{
    // An unnamed struct is enough here because the rows are read only in the loop below. Each row
    // refers to a post object and gives its expected shape.
    const struct
    {
        const wire::TRecord &post;
        const char *shape;
    } rows[] = {
        {wire::ProjectPost, "Projects [] -> Project_id: Project_id"},
        {wire::SolicitorPost, "Solicitors [] -> Solicitor_id: "},
        {wire::SamplePost,
         "SampleList [Project_id,Respondent_id] -> Respondent_id: Project_id Respondent_id OID "
         "solicitor_id First_name Last_name Email Status Custom_Data ETCS AskedQList PW "
         "Interviewer_id"},
        {wire::QuotaPost, "QUOTA [Project_id,Qno,Code] -> : Project_id Qno Code "
                          "Target_Finished MaxN"},
        {wire::OpenLabelPost, "OpenLabels [Project_id,Qno,RCode] -> : Project_id Qno RCode RText"},
        {wire::TextsPost, "TEXTS [] -> : "},
        {wire::UserPost, "users [] -> user_id: user_id PW E_Mail"},
    };
    // Each post is checked for its whole shape and then for a line name that repeats under
    // upper-casing.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.post.table.toStdString());
        EXPECT_EQ(postShape(row.post), QString::fromLatin1(row.shape));
        // The server finds a line by its name, without regard to case: the first one wins.
        QSet<QString> names;
        for (const QString &line : row.post.lines()) {
            EXPECT_FALSE(names.contains(line.toUpper())) << line.toStdString();
            names.insert(line.toUpper());
        }
    }
}

} // namespace
