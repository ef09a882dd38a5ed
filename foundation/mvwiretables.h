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
    const QString name; // for messages and the tests' tables

    const QList<TColumn> &columns() const { return mColumns; }
    QList<TFieldDef> fieldDefs() const;
    // Gives a closed dataset exactly these field definitions (and no others).
    void define(TMVDataSet &ds) const;

protected:
    explicit TTable(const char *tableName) : name(QLatin1String(tableName)) {}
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
    TQuestionsTable() : TTable("qdef") {}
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
    TCodeFramesTable() : TTable("codeframes") {}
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
    TCodeOptionsTable() : TTable("codeoptions") {}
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

} // namespace wire
