#pragma once
// The tables the designer and the survey server exchange as dataset packets, each described
// once: its columns in packet order, with the name, type and size they carry on the wire.
// The designer's readers and writers find their fields by these names, the server builds
// its packets and reads uploads from these columns, and the tests' fixtures define their
// datasets from them. A column's member is named as it is spelled on the wire, so a search
// for the wire name finds every use.
//
// Names are looked up without regard to letter case (as the dataset does), but each table
// keeps the spelling its packets carry: "project_id" in question rows, "Project_id" in
// code-frame rows.
#include "mvdataset.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace wire {

struct TColumn
{
    QString name;
    TFieldType type = TFieldType::ftString;
    int size = 0; // characters of a string column; 0 for every other type

    TFieldDef fieldDef() const;
};

// Appends these columns' definitions to a closed dataset, in this order: for datasets that
// carry some of a table's columns.
void DefineColumns(TMVDataSet &ds, const QList<TColumn> &columns);

class TTable
{
public:
    const QString name;   // for messages and the tests' tables
    const QString upload; // the name an upload of the whole table carries; empty for none

    const QList<TColumn> &columns() const { return mColumns; }
    QList<TFieldDef> fieldDefs() const;
    // Gives a closed dataset exactly these field definitions (and no others).
    void define(TMVDataSet &ds) const;

protected:
    explicit TTable(const char *tableName, const char *uploadName = "")
        : name(QLatin1String(tableName)), upload(QLatin1String(uploadName))
    {}
    TTable(const TTable &) = delete;
    TTable &operator=(const TTable &) = delete;
    // Appends a column in packet order; the table's member keeps a copy under its name.
    TColumn column(const char *columnName, TFieldType type, int size = 0);

private:
    QList<TColumn> mColumns;
};

inline constexpr TFieldType kInteger = TFieldType::ftInteger;
inline constexpr TFieldType kString = TFieldType::ftString;
inline constexpr TFieldType kMemo = TFieldType::ftMemo;
inline constexpr TFieldType kBoolean = TFieldType::ftBoolean;
inline constexpr TFieldType kDate = TFieldType::ftDate;
inline constexpr TFieldType kDateTime = TFieldType::ftDateTime;

// ---------------------------------------------------------------- the questionnaire

// Question rows (dbfQDef; uploaded as "qdef"), one per question in questionnaire order.
struct TQuestionsTable : TTable
{
    TQuestionsTable() : TTable("qdef", "qdef") {}
    const TColumn project_id = column("project_id", kString, 20);
    const TColumn Number = column("Number", kInteger);
    const TColumn Ord = column("Ord", kInteger);
    const TColumn Kind = column("Kind", kInteger);
    const TColumn FSize = column("FSize", kInteger);
    const TColumn SyncB = column("SyncB", kInteger);
    const TColumn SyncC = column("SyncC", kInteger);
    const TColumn Flags = column("Flags", kInteger);
    const TColumn QName = column("QName", kString, 20);
    const TColumn Text = column("Text", kMemo);
    const TColumn ValidB = column("ValidB", kMemo);
    const TColumn ValidC = column("ValidC", kMemo);
    const TColumn Options = column("Options", kMemo);
    const TColumn ETCS = column("ETCS", kMemo);
    const TColumn Validations = column("Validations", kMemo);
    const TColumn Parent = column("Parent", kInteger);
    const TColumn First_Child = column("First_Child", kInteger);
    const TColumn Next_Sibling = column("Next_Sibling", kInteger);
    const TColumn Battery = column("Battery", kMemo);
    const TColumn CodeFrame = column("CodeFrame", kMemo);
};
inline const TQuestionsTable Questions;

// Code-frame lines (dbfCodeFrames; uploaded as "CodeFrames"): one per code of a frame, the
// frame's id in QNumber, in line order.
struct TCodeFramesTable : TTable
{
    TCodeFramesTable() : TTable("codeframes", "CodeFrames") {}
    const TColumn Project_id = column("Project_id", kString, 20);
    const TColumn QNumber = column("QNumber", kInteger);
    const TColumn Ord = column("Ord", kInteger);
    const TColumn Code = column("Code", kString, 20);
    const TColumn RText = column("RText", kString, 255);
    const TColumn Parent_Code = column("Parent_Code", kInteger);
    const TColumn Alt_code = column("Alt_code", kInteger);
};
inline const TCodeFramesTable CodeFrames;

// Per-code input options (dbfCodeOptions; uploaded as "CodeOptions"): one per option set.
struct TCodeOptionsTable : TTable
{
    TCodeOptionsTable() : TTable("codeoptions", "CodeOptions") {}
    const TColumn project_id = column("project_id", kString, 20);
    const TColumn qno = column("qno", kInteger);
    const TColumn Code = column("Code", kInteger);
    const TColumn OptionName = column("OptionName", kString, 40);
    const TColumn OptionValue = column("OptionValue", kString, 255);
};
inline const TCodeOptionsTable CodeOptions;

// The texts of a question in another language (dbfTexts; posted as "TEXTS" records). The
// first three columns stay first and in this order: the designer inserts rows by position.
struct TTextsTable : TTable
{
    TTextsTable() : TTable("texts") {}
    const TColumn Project_id = column("Project_id", kString, 20);
    const TColumn QNumber = column("QNumber", kInteger);
    const TColumn Lang = column("Lang", kString, 20);
    const TColumn QText = column("QText", kMemo);
    const TColumn Options = column("Options", kMemo);
    const TColumn CodeFrame = column("CodeFrame", kMemo);
    const TColumn ValidC = column("ValidC", kMemo);
    const TColumn Battery = column("Battery", kMemo);
    const TColumn ValidB = column("ValidB", kMemo);
    const TColumn ETCS = column("ETCS", kMemo);
};
inline const TTextsTable Texts;

// ---------------------------------------------------------------- projects

// The company's projects (dbfProjects).
struct TProjectsTable : TTable
{
    TProjectsTable() : TTable("projects") {}
    const TColumn pid = column("pid", kInteger);
    const TColumn Project_desc = column("Project_desc", kString, 255);
    const TColumn Project_Open = column("Project_Open", kBoolean);
    const TColumn Wave = column("Wave", kInteger);
    const TColumn Owner = column("Owner", kString, 64);
    const TColumn Create_Date = column("Create_Date", kDateTime);
    const TColumn Lang = column("Lang", kString, 20);
    const TColumn project_ACTIVE = column("project_ACTIVE", kBoolean);
    const TColumn startdate = column("startdate", kDate);
    const TColumn EndDate = column("EndDate", kDate);
    const TColumn Client = column("Client", kString, 255);
    const TColumn memos = column("memos", kMemo);
};
inline const TProjectsTable Projects;

// ---------------------------------------------------------------- fieldwork

// A project's solicitors (dbfSolicitors).
struct TSolicitorsTable : TTable
{
    TSolicitorsTable() : TTable("solicitors") {}
    const TColumn Project_id = column("Project_id", kString, 20);
    const TColumn Solicitor_id = column("Solicitor_id", kInteger);
    const TColumn Solicitor_Desc = column("Solicitor_Desc", kString, 255);
    const TColumn KeyCode = column("KeyCode", kString, 40);
    const TColumn Survey_method = column("Survey_method", kInteger);
    const TColumn TARGET_N_COMPLETE = column("TARGET_N_COMPLETE", kInteger);
    const TColumn sol_active = column("sol_active", kString, 10);
    const TColumn start_date = column("start_date", kDate);
    const TColumn end_date = column("end_date", kDate);
    const TColumn Lang = column("Lang", kString, 20);
    const TColumn Status = column("Status", kInteger);
};
inline const TSolicitorsTable Solicitors;

// Respondents of a solicitor counted by status (dbfSolStatuses).
struct TStatusCountsTable : TTable
{
    TStatusCountsTable() : TTable("solicitor statuses") {}
    const TColumn Status = column("Status", kInteger);
    const TColumn Count = column("Count", kInteger);
};
inline const TStatusCountsTable StatusCounts;

// A solicitor's sample list (dbfSampleList; posted as "SampleList" records).
struct TSamplesTable : TTable
{
    TSamplesTable() : TTable("samplelist") {}
    const TColumn SID = column("SID", kInteger);
    const TColumn RID = column("RID", kInteger);
    const TColumn OID = column("OID", kString, 255);
    const TColumn Status = column("Status", kInteger);
    const TColumn First_Name = column("First_Name", kString, 255);
    const TColumn Last_Name = column("Last_Name", kString, 255);
    const TColumn Email = column("Email", kString, 255);
    const TColumn PW = column("PW", kString, 255);
    const TColumn Custom_Data = column("Custom_Data", kMemo);
    const TColumn ETCS = column("ETCS", kMemo);
    const TColumn AQList = column("AQList", kMemo);
    const TColumn IVID = column("IVID", kString, 255);
    const TColumn KeyCode = column("KeyCode", kString, 40);
    const TColumn Phone = column("Phone", kString, 255);
    const TColumn Interviewer_id = column("Interviewer_id", kString, 255);
    const TColumn Created = column("Created", kDateTime);
    const TColumn ltime = column("ltime", kDateTime);
};
inline const TSamplesTable Samples;

// The respondent id a sample row was moved to (the respondent-id flip query).
struct TRespondentIdsTable : TTable
{
    TRespondentIdsTable() : TTable("respondent id") {}
    const TColumn respondent_id = column("respondent_id", kInteger);
};
inline const TRespondentIdsTable RespondentIds;

// The live respondents the data export reads (dbfRespondents). No passwords or contact
// data: every column lands in the export's samples file.
struct TRespondentsTable : TTable
{
    TRespondentsTable() : TTable("respondents") {}
    const TColumn rid = column("rid", kInteger);
    const TColumn SID = column("SID", kInteger);
    const TColumn Status = column("Status", kInteger);
    const TColumn OID = column("OID", kString, 255);
    const TColumn KeyCode = column("KeyCode", kString, 40);
    const TColumn Created = column("Created", kDateTime);
    const TColumn ltime = column("ltime", kDateTime);
};
inline const TRespondentsTable Respondents;

// The stored answers of one question, rows per respondent in storage order
// (dbfOneQuestionData).
struct TQuestionDataTable : TTable
{
    TQuestionDataTable() : TTable("question data") {}
    const TColumn rid = column("rid", kInteger);
    const TColumn Subs = column("Subs", kString, 64);
    const TColumn RCode = column("RCode", kInteger);
};
inline const TQuestionDataTable QuestionData;

// One row per open-answer code with its text and the frame it answers (dbfOpenLabels).
struct TOpenLabelsTable : TTable
{
    TOpenLabelsTable() : TTable("open labels") {}
    const TColumn RCode = column("RCode", kInteger);
    const TColumn RText = column("RText", kMemo);
    const TColumn CFID = column("CFID", kInteger);
};
inline const TOpenLabelsTable OpenLabels;

// The open-coding tree of a question (dbfOpenData): groups (IsGroup 1) and the open
// answers placed under them (0), each under its ParentCode.
struct TOpenDataTable : TTable
{
    TOpenDataTable() : TTable("open data") {}
    const TColumn TVID = column("TVID", kInteger);
    const TColumn RCode = column("RCode", kInteger);
    const TColumn RText = column("RText", kMemo);
    const TColumn ParentCode = column("ParentCode", kInteger);
    const TColumn IsGroup = column("IsGroup", kInteger);
};
inline const TOpenDataTable OpenData;

// The questions open coding offers (the open-question list query).
struct TOpenQuestionsTable : TTable
{
    TOpenQuestionsTable() : TTable("open questions") {}
    const TColumn Qno = column("Qno", kInteger);
    const TColumn QName = column("QName", kString, 20);
    const TColumn Caption = column("Caption", kString, 255);
};
inline const TOpenQuestionsTable OpenQuestions;

// A frequency table (dbfFrequency): the base first, then one row per code.
struct TFrequenciesTable : TTable
{
    TFrequenciesTable() : TTable("frequency") {}
    const TColumn cnt = column("cnt", kInteger);
    const TColumn Label = column("Label", kString, 255);
    const TColumn Code = column("Code", kInteger);
};
inline const TFrequenciesTable Frequencies;

// The quota cells of a project (dbfQuotaStatuses).
struct TQuotaStatusesTable : TTable
{
    TQuotaStatusesTable() : TTable("quota statuses") {}
    const TColumn Qno = column("Qno", kInteger);
    const TColumn Code = column("Code", kInteger);
    const TColumn Target = column("Target", kInteger);
    const TColumn MaxN = column("MaxN", kInteger);
    const TColumn Complete = column("Complete", kInteger);
};
inline const TQuotaStatusesTable QuotaStatuses;

// The server's messages to the caller's company (the messages query).
struct TMessagesTable : TTable
{
    TMessagesTable() : TTable("messages") {}
    const TColumn status_desc = column("status_desc", kString, 255);
    const TColumn Text = column("Text", kMemo);
};
inline const TMessagesTable Messages;

// ---------------------------------------------------------------- the run time

// A respondent's answer rows that the data-collection service hands a running question:
// the element (row of a grid, item of a list), the answer's position, its code and its
// text.
struct TAnswerRowsTable : TTable
{
    TAnswerRowsTable() : TTable("answer rows") {}
    const TColumn ele = column("ele", kInteger);
    const TColumn Subs = column("Subs", kString, 64);
    const TColumn RCode = column("RCode", kInteger);
    const TColumn RText = column("RText", kMemo);
};
inline const TAnswerRowsTable AnswerRows;

// ---------------------------------------------------------------- record posts

// A row the designer posts on its own as "Name=Value" lines (SetRecord, InsertRecord): the
// table the post names and the lines the server reads. The key lines find the row (the
// post's Matching, in this order); the server answers with the value of the returning line,
// or with the table's name when the post has none. Posts that carry a row of a table above
// send its columns under their wire names; only their own lines are described here.
class TRecord
{
public:
    const QString table;
    const QString returning;

    // The key lines joined by commas, as the post's Matching.
    QString matching() const { return mKeys.join(QLatin1Char(',')); }
    // The post's own lines (keys included) in the order the designer writes them.
    const QStringList &lines() const { return mLines; }

protected:
    explicit TRecord(const char *tableName, const char *returningLine = "")
        : table(QLatin1String(tableName)), returning(QLatin1String(returningLine))
    {}
    TRecord(const TRecord &) = delete;
    TRecord &operator=(const TRecord &) = delete;
    QString line(const char *name)
    {
        mLines.append(QLatin1String(name));
        return mLines.constLast();
    }
    QString key(const char *name)
    {
        mKeys.append(QLatin1String(name));
        return line(name);
    }

private:
    QStringList mKeys;
    QStringList mLines;
};

// A project row: the columns of Projects, the new row's owner and the id the server hands
// back (empty for a new project).
struct TProjectPost : TRecord
{
    TProjectPost() : TRecord("Projects", "Project_id") {}
    const QString Project_id = line("Project_id");
};
inline const TProjectPost ProjectPost;

// A solicitor row: the columns of Solicitors; the server hands back the solicitor's id.
struct TSolicitorPost : TRecord
{
    TSolicitorPost() : TRecord("Solicitors", "Solicitor_id") {}
};
inline const TSolicitorPost SolicitorPost;

// A row of a solicitor's sample list, found by project and respondent id; the server hands
// back the respondent id.
struct TSamplePost : TRecord
{
    TSamplePost() : TRecord("SampleList", "Respondent_id") {}
    const QString Project_id = key("Project_id");
    const QString Respondent_id = key("Respondent_id");
    const QString OID = line("OID");
    const QString solicitor_id = line("solicitor_id");
    const QString First_name = line("First_name");
    const QString Last_name = line("Last_name");
    const QString Email = line("Email");
    const QString Status = line("Status");
    const QString Custom_Data = line("Custom_Data");
    const QString ETCS = line("ETCS");
    const QString AskedQList = line("AskedQList");
    const QString PW = line("PW");
    const QString Interviewer_id = line("Interviewer_id");
};
inline const TSamplePost SamplePost;

// A quota cell's target and most completes (an empty value leaves the stored one).
struct TQuotaPost : TRecord
{
    TQuotaPost() : TRecord("QUOTA") {}
    const QString Project_id = key("Project_id");
    const QString Qno = key("Qno");
    const QString Code = key("Code");
    const QString Target_Finished = line("Target_Finished");
    const QString MaxN = line("MaxN");
};
inline const TQuotaPost QuotaPost;

// The caption of a group of open answers.
struct TOpenLabelPost : TRecord
{
    TOpenLabelPost() : TRecord("OpenLabels") {}
    const QString Project_id = key("Project_id");
    const QString Qno = key("Qno");
    const QString RCode = key("RCode");
    const QString RText = line("RText");
};
inline const TOpenLabelPost OpenLabelPost;

// A question's texts in another language: the columns of Texts.
struct TTextsPost : TRecord
{
    TTextsPost() : TRecord("TEXTS") {}
};
inline const TTextsPost TextsPost;

// A new company's sign-up; the server hands back the company id.
struct TUserPost : TRecord
{
    TUserPost() : TRecord("users", "user_id") {}
    const QString user_id = line("user_id");
    const QString PW = line("PW");
    const QString E_Mail = line("E_Mail");
};
inline const TUserPost UserPost;

} // namespace wire
