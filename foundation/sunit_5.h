#pragma once
// The data-service interfaces, the process-wide reference to the service, the request
// codes and the self-posting server record. Request wrappers and record descendants live
// in their own files (sunit_5_*.h, umvrecords_5.h) and build on these.
#include "mvdataset.h"
#include "mvtext.h"

#include <QString>
#include <QVariantList>

#include <array>

// Request codes of named datasets and server functions. On the wire a code is always its
// member name (dbFunctionName), never its number; keep the order and the spelling.
enum class TdbFunctions : int {
    dbfProjectList,
    dbfQDef,
    dbfTexts,
    dbfCodeOptions,
    dbfSolicitors,
    dbfSolStatuses,
    dbfSampleList,
    dbfRespondents,
    dbfOneQuestionData,
    dbfOpenData,
    dbfOpenLabels,
    dbfVarList2,
    dbfDataOfRid,
    dbfFrequency,
    dbfNextSequence,
    dbfOpenText,
    dbfCFText,
    dbfProjectIsOpen,
    dbfUserCount,
    dbfKeyCode,
    dbfCloseProject,
    dbfCopyQnnr,
    dbfLogIn,
    dbfLogOut,
    dbfClearSampleData,
    dbfUpdateRecodes,
    dbfDeleteARecord,
    dbfQuotaStatuses,
    dbfCFofCFID,
    dbfCodeFrames,
    dbfReassessControls,
    dbfAssignRandomKCs,
    dbfAddDummySamples,
};

inline constexpr int kdbFunctionCount = int(TdbFunctions::dbfAddDummySamples) + 1;

// Member names in declaration order, as they travel in request bodies.
extern const std::array<const char *, 33> kdbFunctionNames;
static_assert(kdbFunctionCount == 33, "the server knows exactly these 33 request codes");

// The wire name of a code ("dbfQDef"). A value outside the enumeration gives "".
QString dbFunctionName(TdbFunctions code);

class TMVRecord;

// Requests common to every caller of the survey server. All calls block until the
// exchange is over; a failed exchange yields false or an empty answer, never an error of
// its own (answers read as Booleans may raise EConvertError, see each operation).
class Imvcommon
{
public:
    virtual ~Imvcommon() = default;

    // Record posts: the record's Name=Value lines to "/e/InsertRecord" or "/e/SetRecord".
    // Answer is the trimmed answer text (empty: nothing stored, or no exchange).
    virtual void InsertRecord(QString &Answer, TMVRecord &Rec) = 0;
    virtual void SetRecord(QString &Answer, TMVRecord &Rec) = 0;
    // A record of table Table built from the dataset's current row, sent as SetRecord.
    virtual void SetRecordFromDataSet(QString &Answer, const QString &Table,
                                      TMVDataSet &DataSet) = 0;
    // SQL lines ("SQLText=..." then Name=Value parameters) to "/e/GetQuery"; the answer
    // is loaded as a packet into DataSet (closed by the caller). True when it loaded.
    // With no dataset the request is made and the answer is dropped.
    virtual bool GetQuery(const mv::TStringList &SQL, TMVDataSet *DataSet) = 0;
    // GetQuery into a dataset for a statement that may be refused: when the answer is not
    // a packet, Answer holds the server's text for the caller to show (empty when the
    // exchange failed or the answer loaded).
    virtual bool GetQueryAnswer(const mv::TStringList &SQL, TMVDataSet &DataSet, QString &Answer)
    {
        Answer.clear();
        return GetQuery(SQL, &DataSet);
    }
    // A named dataset request; true only when the answer loaded as a packet. A load
    // failure is reported to the service's load-error sink.
    virtual bool GetDataSet(TdbFunctions Code, const QVariantList &Params, TMVDataSet *DataSet) = 0;
    // A named function call; Answer is the trimmed answer text (empty after a failure).
    virtual void GetFunction(QString &Answer, TdbFunctions Code, const QVariantList &Params) = 0;
    // False after a failed exchange; otherwise the answer read as a Boolean
    // (EConvertError on any other answer).
    virtual bool DeleteARecord(const QString &Table, const QString &Where) = 0;
    virtual bool UpdateRecodes(const QString &PID, int CFID, const QString &CList) = 0;
};

// The full service the designer uses: uploads, downloads and the fieldwork operations.
class IMVEdit : public Imvcommon
{
public:
    virtual bool DownloadFile(const QString &PID, const QString &FileName,
                              const QString &LocalFile) = 0;
    // Raises EFileError when LocalFile cannot be read.
    virtual bool UploadFile(const QString &Query, const QString &FieldName, const QString &FileName,
                            const QString &LocalFile) = 0;
    virtual bool UploadImage(const QString &FieldName, const QString &LocalFile,
                             QString &Answer) = 0;
    virtual bool SetQDef(const QString &PID, TMVDataSet &DataSet) = 0;
    virtual bool SetCodeFrames(const QString &PID, TMVDataSet &DataSet) = 0;
    virtual bool SetCodeOptions(const QString &PID, TMVDataSet &DataSet) = 0;
    // Without a dataset the local file FileName is sent as it is.
    virtual bool SetSampleList(const QString &PID, int SID, TMVDataSet *DataSet,
                               const QString &FileName) = 0;
    // SetSampleList of a dataset that may be refused: Answer holds the server's answer
    // text (its reason when it refused; empty when the exchange failed).
    virtual bool SetSampleListAnswer(const QString &PID, int SID, TMVDataSet &DataSet,
                                     QString &Answer)
    {
        Answer.clear();
        return SetSampleList(PID, SID, &DataSet, {});
    }
    virtual bool SetQuota(const QString &PID, int QNo, TMVDataSet &DataSet) = 0;
    // Uploads the dataset (CSV form for a CSV dataset, a packet otherwise) or, without a
    // dataset, the local file FileName (EFileError when unreadable). True when the
    // server answers "TRUE" in any letter case.
    virtual bool SetDataSet(const QString &Query, const QString &FieldName, const QString &FileName,
                            TMVDataSet *DataSet) = 0;
    // What the server answered the last upload that it refused ("FALSE" or its reason, for
    // example a full disk), and forgets it; empty when it was taken or no answer came.
    virtual QString TakeRefusal() { return {}; }
    virtual bool ClearSampleData(const QString &PID, int SID, int RID) = 0;
    virtual bool RestoreKeycode(int PID, int SID, int RID) = 0;
    virtual bool CopyQnnr(const QString &FromPID, const QString &ToPID) = 0;

    // The session: the server hands out a token with a successful login; the service
    // sends it back with every later request until it is forgotten (logout).
    virtual QString SessionToken() const = 0;
    virtual void ForgetSessionToken() = 0;
};

// The process-wide data service: set by the data module when it is created and emptied
// when it is destroyed. It does not own the module.
extern IMVEdit *DataService;

// Logout: drops the session token of the current data service, if there is one.
void ForgetDataServiceSession();

// One row of a server table as Name=Value lines, with the table's name, the key columns
// the server matches on and the column whose value the server sends back. The record
// posts itself through DataService and keeps the answer in its returning line.
class TMVRecord : public mv::TStringList
{
public:
    explicit TMVRecord(const QString &tableName = {});
    virtual ~TMVRecord();
    TMVRecord(const TMVRecord &) = default;
    TMVRecord &operator=(const TMVRecord &) = default;

    QString TableName;
    QString Matching;  // comma-separated key columns, empty by default
    QString Returning; // the column the server sends back, empty by default

    // "TableName=..&Matching=..&Returning=.." with every blank written as "%20".
    virtual QString GetPostParams() const;
    virtual QString GetInsertSQL() const;
    virtual QString GetUpdateOrInsertSQL() const;
    // Replaces the lines by one Name=Value line per field of the current row.
    virtual void LoadFromDataSet(TMVDataSet &DataSet);
    // Post through DataService (ENoDataService when there is none), then store the
    // answer in the line named Returning (an empty Returning gives a line "=answer").
    virtual void SetRecord(QString &Answer);
    virtual void InsertRecord(QString &Answer);

    // The lines joined by CR LF without a trailing line break.
    QString text() const;

protected:
    void storeAnswer(const QString &answer);
};
