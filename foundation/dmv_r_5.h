#pragma once
// The data module: the designer's one way to the survey server. It implements the
// data-service interfaces on one-shot HTTP exchanges and publishes itself in DataService
// while it lives. It shows no windows: a dataset answer that does not load is reported
// to a load-error sink that the workbench sets (a message box there).
#include "mvhttp.h"
#include "mvinifile.h"
#include "sunit_5.h"

#include <QString>

#include <memory>
#include <utility>

class ILoadErrorSink
{
public:
    virtual ~ILoadErrorSink() = default;
    // Text: the answer exactly as received, or the fixed not-responding message when
    // the exchange itself failed.
    virtual void ShowLoadError(const QString &text) = 0;
};

class Tmv_r_5 : public IMVEdit
{
public:
    static const QString kSettingsFileName; // "KT_Soap.Ini"
    static const QString kNotResponding;    // "Server is not responding. Try Later."

    // Opens the settings file (reading it when it exists) and sets DataService.
    explicit Tmv_r_5(const QString &settingsFile = kSettingsFileName);
    // Empties DataService and writes the settings file back; a failed write is ignored.
    ~Tmv_r_5() override;
    Tmv_r_5(const Tmv_r_5 &) = delete;
    Tmv_r_5 &operator=(const Tmv_r_5 &) = delete;

    // The endpoint fixed when the program was built.
    static QString defaultBaseEndpoint();
    QString baseEndpoint() const { return mBaseEndpoint; }
    // Always kept with a trailing "/": operation paths begin with "/" in turn. Another
    // endpoint forgets the session token.
    void setBaseEndpoint(const QString &endpoint);

    void setLoadErrorSink(ILoadErrorSink *sink) { mLoadErrorSink = sink; } // not owned
    ILoadErrorSink *loadErrorSink() const { return mLoadErrorSink; }

    TMVIniFile &settings() { return *mSettings; }
    THttpClient &http() { return mHttp; }

    // Runs a statement on the server; true when the exchange completed (the answer is
    // not read).
    bool ExecQuery(const mv::TStringList &SQL);

    // Imvcommon
    void InsertRecord(QString &Answer, TMVRecord &Rec) override;
    void SetRecord(QString &Answer, TMVRecord &Rec) override;
    void SetRecordFromDataSet(QString &Answer, const QString &Table, TMVDataSet &DataSet) override;
    bool GetQuery(const mv::TStringList &SQL, TMVDataSet *DataSet) override;
    bool GetQueryAnswer(const mv::TStringList &SQL, TMVDataSet &DataSet, QString &Answer) override;
    bool GetDataSet(TdbFunctions Code, const QVariantList &Params, TMVDataSet *DataSet) override;
    void GetFunction(QString &Answer, TdbFunctions Code, const QVariantList &Params) override;
    bool DeleteARecord(const QString &Table, const QString &Where) override;
    bool UpdateRecodes(const QString &PID, int CFID, const QString &CList) override;

    // IMVEdit
    bool DownloadFile(const QString &PID, const QString &FileName,
                      const QString &LocalFile) override;
    bool UploadFile(const QString &Query, const QString &FieldName, const QString &FileName,
                    const QString &LocalFile) override;
    bool UploadImage(const QString &FieldName, const QString &LocalFile, QString &Answer) override;
    bool SetQDef(const QString &PID, TMVDataSet &DataSet) override;
    bool SetCodeFrames(const QString &PID, TMVDataSet &DataSet) override;
    bool SetCodeOptions(const QString &PID, TMVDataSet &DataSet) override;
    bool SetSampleList(const QString &PID, int SID, TMVDataSet *DataSet,
                       const QString &FileName) override;
    bool SetSampleListAnswer(const QString &PID, int SID, TMVDataSet &DataSet,
                             QString &Answer) override;
    bool SetQuota(const QString &PID, int QNo, TMVDataSet &DataSet) override;
    bool SetDataSet(const QString &Query, const QString &FieldName, const QString &FileName,
                    TMVDataSet *DataSet) override;
    QString TakeRefusal() override { return std::exchange(mLastRefusal, QString()); }
    bool ClearSampleData(const QString &PID, int SID, int RID) override;
    bool RestoreKeycode(int PID, int SID, int RID) override;
    bool CopyQnnr(const QString &FromPID, const QString &ToPID) override;

    QString SessionToken() const override { return mHttp.sessionToken(); }
    void ForgetSessionToken() override { mHttp.forgetSessionToken(); }

    // The request-body encodings, public for the request wrappers and the tests.
    // Items joined by "&"; an item holding a double quote or "&" (and, with quoteBlanks,
    // a character of code 0 to 32) goes in double quotes with inner quotes doubled.
    static QString AmpersandList(const QStringList &items, bool quoteBlanks);
    // The answer text: the body as UTF-8 with characters of code 0 to 32 trimmed.
    static QString AnswerText(const QByteArray &body);

private:
    void DataModuleCreate(const QString &settingsFile);
    void DataModuleDestroy();
    QString url(const QString &path) const { return mBaseEndpoint + path; }
    // GetFunction that also tells whether the exchange completed.
    bool callFunction(QString &Answer, TdbFunctions Code, const QVariantList &Params);
    void recordPost(QString &Answer, const QString &path, TMVRecord &Rec);
    // SetDataSet that keeps the answer text (empty when the exchange failed).
    bool postDataSet(const QString &Query, const QString &FieldName, const QString &FileName,
                     TMVDataSet *DataSet, QString &Answer);
    void reportLoadError(const QString &text);

    std::unique_ptr<TMVIniFile> mSettings;
    THttpClient mHttp;
    QString mBaseEndpoint;
    ILoadErrorSink *mLoadErrorSink = nullptr;
    QString mLastRefusal;
};
