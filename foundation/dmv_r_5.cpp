/*
 * Client side of the data service. Each call builds a request body (comma text, form fields or a
 * file part), posts it through mHttp to a path under mBaseEndpoint, and turns the answer into a
 * Boolean, an answer text or a loaded dataset. Construction loads the settings file and registers
 * the object as the global DataService. Destruction unregisters it only if it is still the one
 * registered, then writes the settings and releases them. Dataset uploads go through postDataSet,
 * which serialises from the first row and keeps a refused answer in mLastRefusal. Changing the
 * endpoint drops the session token.
 */
#include "dmv_r_5.h"

#include "MVConstants.h"
#include "mvcsv.h"
#include "mverrors.h"
#include "mvpacket.h"
#include "mvwiretables.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

#ifndef MV_BASE_ENDPOINT
// This is the default base address unless the build defines MV_BASE_ENDPOINT; setBaseEndpoint can
// change it on each instance.
#define MV_BASE_ENDPOINT "http://127.0.0.1:8471/mv/mv05f/"
#endif

const QString Tmv_r_5::kSettingsFileName = QStringLiteral("KT_Soap.Ini");
// GetDataSet shows this through reportLoadError when the post to the server fails.
const QString Tmv_r_5::kNotResponding = QStringLiteral("Server is not responding. Try Later.");

namespace {

// The server's answer is upper-cased before it is compared with this, so "true" in any case counts
// as acceptance.
const QString kTrue = QStringLiteral("TRUE");

// The lines of a file-post answer joined again with CR LF, trimmed.
QString fileAnswerText(const QByteArray &body)
{
    return mv::Trim(mv::JoinLinesCRLF(mv::SplitLines(QString::fromUtf8(body))));
}

QByteArray readLocalFile(const QString &name)
{
    QFile f(name);
    // A directory and a file that cannot be opened both throw EFileError with the name and QFile's
    // error text. UploadFile and postDataSet do not catch it, so it reaches their callers.
    if (QFileInfo(name).isDir() || !f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"") + name + QStringLiteral("\". ")
                         + f.errorString());
    return f.readAll();
}

// Uploads start at the first row, with a pending edit posted.
void moveToFirst(TMVDataSet &ds)
{
    // Posting first makes a pending edit part of the serialised data; without it that row would go
    // out in its old state.
    if (ds.state() == TDataSetState::dsEdit || ds.state() == TDataSetState::dsInsert)
        ds.post();
    ds.first();
}

} // namespace

Tmv_r_5::Tmv_r_5(const QString &settingsFile) : mBaseEndpoint(defaultBaseEndpoint())
{
    DataModuleCreate(settingsFile);
}

Tmv_r_5::~Tmv_r_5()
{
    DataModuleDestroy();
}

void Tmv_r_5::DataModuleCreate(const QString &settingsFile)
{
    mSettings = std::make_unique<TMVIniFile>(settingsFile);
    // Each new instance takes over the global, so the last one built is the one registered.
    DataService = this;
}

void Tmv_r_5::DataModuleDestroy()
{
    // The global is cleared only while it points here, so destroying an older instance does not
    // unregister a newer one.
    if (DataService == this)
        DataService = nullptr;
    // Nothing in the file is the designer's own; a read-only folder must not stop exit.
    (void)mSettings->updateFile();
    mSettings.reset();
}

QString Tmv_r_5::defaultBaseEndpoint()
{
    return QStringLiteral(MV_BASE_ENDPOINT);
}

void Tmv_r_5::setBaseEndpoint(const QString &endpoint)
{
    QString next = endpoint;
    // The address is brought to a trailing slash, so ".../mv05f" and ".../mv05f/" count as the
    // same address and keep the token.
    if (!next.endsWith(QLatin1Char('/')))
        next += QLatin1Char('/');
    // A token belongs to the server that issued it and never travels to another one.
    if (next != mBaseEndpoint)
        mHttp.forgetSessionToken();
    mBaseEndpoint = next;
}

QString Tmv_r_5::AnswerText(const QByteArray &body)
{
    // The whole body is decoded as UTF-8 and trimmed; this is used where the answer is a single
    // value such as a Boolean text.
    return mv::Trim(QString::fromUtf8(body));
}

QString Tmv_r_5::AmpersandList(const QStringList &items, bool quoteBlanks)
{
    QString out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString &item = items.at(i);
        bool quote = false;
        for (QChar ch : item) {
            // An item is quoted if it holds a double quote or '&', or, with quoteBlanks, any
            // character at or below space. The whole item is wrapped, key included, so
            // WHERE=a=1&b=2 goes out in quotes as one field.
            if (ch == u'"' || ch == u'&' || (quoteBlanks && ch.unicode() <= 32)) {
                quote = true;
                break;
            }
        }
        if (i > 0)
            out += QLatin1Char('&');
        if (quote) {
            QString inner = item;
            inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out += QLatin1Char('"') + inner + QLatin1Char('"');
        } else {
            out += item;
        }
    }
    return out;
}

void Tmv_r_5::reportLoadError(const QString &text)
{
    // Without a sink the text goes only to the Qt warning log.
    if (mLoadErrorSink)
        mLoadErrorSink->ShowLoadError(text);
    else
        qWarning().noquote() << "Dataset answer not loaded:" << text;
}

// ---- records

void Tmv_r_5::recordPost(QString &Answer, const QString &path, TMVRecord &Rec)
{
    // The record's parameters go in the query string and its comma text in the body; a failed post
    // leaves Answer empty.
    const THttpAnswer a = mHttp.post(url(path + QLatin1Char('?') + Rec.GetPostParams()),
                                     THttpClient::kBinaryContentType, Rec.commaText().toUtf8());
    Answer = a.ok ? AnswerText(a.body) : QString();
}

void Tmv_r_5::InsertRecord(QString &Answer, TMVRecord &Rec)
{
    recordPost(Answer, QStringLiteral("/e/InsertRecord"), Rec);
}

void Tmv_r_5::SetRecord(QString &Answer, TMVRecord &Rec)
{
    recordPost(Answer, QStringLiteral("/e/SetRecord"), Rec);
}

void Tmv_r_5::SetRecordFromDataSet(QString &Answer, const QString &Table, TMVDataSet &DataSet)
{
    // Each field of the current row becomes a Name=value line, taken from the field's string form.
    TMVRecord rec(Table);
    for (int i = 0; i < DataSet.fieldCount(); ++i) {
        const TField *f = DataSet.field(i);
        rec.add(f->fieldName() + QLatin1Char('=') + f->asString());
    }
    SetRecord(Answer, rec);
}

// ---- queries and named requests

bool Tmv_r_5::GetQuery(const mv::TStringList &SQL, TMVDataSet *DataSet)
{
    const THttpAnswer a = mHttp.post(url(QStringLiteral("/e/GetQuery")),
                                     THttpClient::kBinaryContentType, SQL.commaText().toUtf8());
    if (!a.ok)
        return false;
    // With no dataset the call only tells whether the server answered.
    if (!DataSet)
        return true;
    try {
        LoadDataSetFromPacket(*DataSet, a.body);
    } catch (const std::exception &) {
        return false; // not a packet: the caller reports its own failure
    }
    return true;
}

bool Tmv_r_5::GetQueryAnswer(const mv::TStringList &SQL, TMVDataSet &DataSet, QString &Answer)
{
    Answer.clear();
    const THttpAnswer a = mHttp.post(url(QStringLiteral("/e/GetQuery")),
                                     THttpClient::kBinaryContentType, SQL.commaText().toUtf8());
    if (!a.ok)
        return false;
    try {
        LoadDataSetFromPacket(DataSet, a.body);
    } catch (const std::exception &) {
        // Unlike GetQuery, this passes the server's text back so the caller can show why no packet
        // came.
        Answer = AnswerText(a.body);
        return false;
    }
    return true;
}

bool Tmv_r_5::ExecQuery(const mv::TStringList &SQL)
{
    // True only means the post succeeded; the answer body is not looked at.
    return mHttp
        .post(url(QStringLiteral("/e/ExecQuery")), THttpClient::kBinaryContentType,
              SQL.commaText().toUtf8())
        .ok;
}

bool Tmv_r_5::GetDataSet(TdbFunctions Code, const QVariantList &Params, TMVDataSet *DataSet)
{
    // Params are joined with ';' and not escaped, so a value that contains ';' reaches the server
    // as two parameters.
    const QString body = QStringLiteral("Name=") + dbFunctionName(Code) + QStringLiteral("&Params=")
                         + JoinVariants(Params);
    const THttpAnswer a = mHttp.post(url(QStringLiteral("/e/GetDataSet")),
                                     THttpClient::kFormContentType, body.toUtf8());
    // Without a dataset nothing is reported and only the transport result counts. With one, both a
    // failed post and a body that is not a packet go to reportLoadError.
    if (!DataSet)
        return a.ok;
    if (!a.ok) {
        reportLoadError(kNotResponding);
        return false;
    }
    try {
        LoadDataSetFromPacket(*DataSet, a.body);
    } catch (const std::exception &) {
        // An error page or a message instead of a dataset: show what the server said and
        // let the caller stop, so that nothing goes on with an empty table.
        reportLoadError(QString::fromUtf8(a.body));
        return false;
    }
    return true;
}

bool Tmv_r_5::callFunction(QString &Answer, TdbFunctions Code, const QVariantList &Params)
{
    const QString body = QStringLiteral("FunctionName=") + dbFunctionName(Code)
                         + QStringLiteral("&Params=") + JoinVariants(Params);
    const THttpAnswer a = mHttp.post(url(QStringLiteral("/e/GetFunction")),
                                     THttpClient::kFormContentType, body.toUtf8());
    // GetFunction, ClearSampleData and CopyQnnr share this helper; a failed post gives an empty
    // Answer and false.
    Answer = a.ok ? AnswerText(a.body) : QString();
    return a.ok;
}

void Tmv_r_5::GetFunction(QString &Answer, TdbFunctions Code, const QVariantList &Params)
{
    // The success flag is dropped here, so a caller can only see failure as an empty Answer.
    callFunction(Answer, Code, Params);
}

bool Tmv_r_5::DeleteARecord(const QString &Table, const QString &Where)
{
    // quoteBlanks is false, so a WHERE text with spaces goes out as it is and only items holding
    // '"' or '&' are quoted.
    const QString body = AmpersandList(
        {QStringLiteral("FunctionName=") + dbFunctionName(TdbFunctions::dbfDeleteARecord),
         QStringLiteral("TABLE=") + Table, QStringLiteral("WHERE=") + Where},
        false);
    const THttpAnswer a = mHttp.post(url(QStringLiteral("/e/GetFunction")),
                                     THttpClient::kFormContentType, body.toUtf8());
    if (!a.ok)
        return false;
    // The server answers with a Boolean text, and StrToBool decides what counts as true.
    return mv::StrToBool(AnswerText(a.body));
}

bool Tmv_r_5::UpdateRecodes(const QString &PID, int CFID, const QString &CList)
{
    // quoteBlanks is true, so a code list that holds spaces or control characters is sent quoted.
    const QString body = AmpersandList(
        {QStringLiteral("FunctionName=") + dbFunctionName(TdbFunctions::dbfUpdateRecodes),
         QStringLiteral("pid=") + PID, QStringLiteral("cfid=") + QString::number(CFID),
         QStringLiteral("clist=") + CList},
        true);
    const THttpAnswer a = mHttp.post(url(QStringLiteral("/e/GetFunction")),
                                     THttpClient::kFormContentType, body.toUtf8());
    if (!a.ok)
        return false;
    return mv::StrToBool(AnswerText(a.body));
}

// ---- files

bool Tmv_r_5::DownloadFile(const QString &PID, const QString &FileName, const QString &LocalFile)
{
    // The composed address serves this one request; the base endpoint stays.
    const THttpAnswer a = mHttp.get(
        url(QStringLiteral("/e/DownloadFile?pid=") + PID + QStringLiteral("&file=") + FileName));
    if (!a.ok)
        return false;
    // An error page is not the file: writing it would overwrite a good local copy.
    if (a.status >= 400)
        return false;
    // A "file not found" answer, in any case, is treated as a failure and is not saved as the
    // file's contents.
    if (mv::UpperCase(AnswerText(a.body)) == QLatin1String("FILE NOT FOUND"))
        return false;
    // QSaveFile replaces LocalFile only on commit, so a short write cancelled below leaves the old
    // copy as it was.
    QSaveFile f(LocalFile);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(a.body) != a.body.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool Tmv_r_5::UploadFile(const QString &Query, const QString &FieldName, const QString &FileName,
                         const QString &LocalFile)
{
    // A read failure throws before any request is sent.
    const QByteArray bytes = readLocalFile(LocalFile);
    return mHttp.postFile(url(QStringLiteral("/e/SetDataSet?") + Query), FieldName, FileName, bytes)
        .ok;
}

bool Tmv_r_5::UploadImage(const QString &FieldName, const QString &LocalFile, QString &Answer)
{
    Answer.clear();
    const QFileInfo info(LocalFile);
    if (!info.exists() || info.isDir())
        return false;
    QFile f(LocalFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    // The folder may be written with either separator.
    const qsizetype cut =
        std::max(LocalFile.lastIndexOf(QLatin1Char('/')), LocalFile.lastIndexOf(QLatin1Char('\\')));
    // The field name is put in front of the base name, e.g. field "Logo" and "C:\img\a.png" give
    // "Logoa.png". With no separator, cut is -1 and the whole path is used.
    const QString sentName = FieldName + LocalFile.mid(cut + 1);
    const THttpAnswer a =
        mHttp.postFile(url(QStringLiteral("/e/UploadImage")), FieldName, sentName, bytes);
    if (!a.ok)
        return false;
    Answer = fileAnswerText(a.body);
    // The upload counts as a success only if the server echoes back exactly that name.
    return Answer == sentName;
}

// ---- dataset uploads

bool Tmv_r_5::SetDataSet(const QString &Query, const QString &FieldName, const QString &FileName,
                         TMVDataSet *DataSet)
{
    QString answer;
    // The answer text is thrown away; a refusal can still be read from mLastRefusal.
    return postDataSet(Query, FieldName, FileName, DataSet, answer);
}

bool Tmv_r_5::postDataSet(const QString &Query, const QString &FieldName, const QString &FileName,
                          TMVDataSet *DataSet, QString &Answer)
{
    Answer.clear();
    // This is cleared first so that mLastRefusal only ever describes this call.
    mLastRefusal.clear();
    QByteArray bytes;
    QString partName;
    if (DataSet) {
        moveToFirst(*DataSet);
        // A CSV dataset goes as CSV and any other as a packet, read from the first row.
        bytes = DataSet->isCsv() ? SaveDataSetToCsv(*DataSet) : SaveDataSetToPacket(*DataSet);
        partName = FileName;
    } else {
        bytes = readLocalFile(FileName);
        const mv::TStringList query(Query.split(QLatin1Char('&')));
        // With no dataset the file on disk is sent and the part is named after the pid entry of
        // Query, e.g. pid=P7 gives P7.csv.
        partName = query.value(QStringLiteral("pid")) + QStringLiteral(".csv");
    }
    const THttpAnswer a =
        mHttp.postFile(url(QStringLiteral("/e/SetDataSet?") + Query), FieldName, partName, bytes);
    if (!a.ok)
        return false;
    Answer = fileAnswerText(a.body);
    // Only "TRUE", in any case, counts as acceptance; any other answer, an empty one included, is
    // kept as the refusal.
    if (mv::UpperCase(Answer) == kTrue)
        return true;
    mLastRefusal = Answer;
    return false;
}

bool Tmv_r_5::SetQDef(const QString &PID, TMVDataSet &DataSet)
{
    moveToFirst(DataSet);
    // The part is named PID.bds whether the dataset is written as CSV or as a packet.
    return SetDataSet(QStringLiteral("pid=") + PID, wire::Questions.upload,
                      PID + QStringLiteral(".bds"), &DataSet);
}

bool Tmv_r_5::SetCodeFrames(const QString &PID, TMVDataSet &DataSet)
{
    moveToFirst(DataSet);
    return SetDataSet(QStringLiteral("pid=") + PID, wire::CodeFrames.upload,
                      PID + QStringLiteral(".bds"), &DataSet);
}

bool Tmv_r_5::SetCodeOptions(const QString &PID, TMVDataSet &DataSet)
{
    moveToFirst(DataSet);
    return SetDataSet(QStringLiteral("pid=") + PID, wire::CodeOptions.upload,
                      PID + QStringLiteral(".bds"), &DataSet);
}

bool Tmv_r_5::SetSampleList(const QString &PID, int SID, TMVDataSet *DataSet,
                            const QString &FileName)
{
    // The query carries only the sid, and PID only names the part. With a dataset the part is
    // PID.csv; otherwise FileName is read from disk and sent.
    const QString query = QStringLiteral("sid=") + QString::number(SID);
    if (DataSet) {
        moveToFirst(*DataSet);
        return SetDataSet(query, QStringLiteral("SampleList"), PID + QStringLiteral(".csv"),
                          DataSet);
    }
    return SetDataSet(query, QStringLiteral("SampleList"), FileName, nullptr);
}

bool Tmv_r_5::SetSampleListAnswer(const QString &PID, int SID, TMVDataSet &DataSet, QString &Answer)
{
    moveToFirst(DataSet);
    // This is the same request as SetSampleList with a dataset, but the server's answer text is
    // handed back to the caller.
    return postDataSet(QStringLiteral("sid=") + QString::number(SID), QStringLiteral("SampleList"),
                       PID + QStringLiteral(".csv"), &DataSet, Answer);
}

bool Tmv_r_5::SetQuota(const QString &PID, int QNo, TMVDataSet &DataSet)
{
    moveToFirst(DataSet);
    // E.g. PID "P1" and QNo 3 give the query "pid=P1&qno=3".
    return SetDataSet(QStringLiteral("pid=") + PID + QStringLiteral("&qno=") + QString::number(QNo),
                      QStringLiteral("Quota"), PID + QStringLiteral(".csv"), &DataSet);
}

// ---- fieldwork

bool Tmv_r_5::ClearSampleData(const QString &PID, int SID, int RID)
{
    QString answer;
    // The parameters are joined as P;S;R, e.g. "P1", 2 and 5 give Params=P1;2;5.
    if (!callFunction(answer, TdbFunctions::dbfClearSampleData,
                      {PID, QString::number(SID), QString::number(RID)}))
        return false;
    return mv::StrToBool(answer);
}

bool Tmv_r_5::RestoreKeycode(int PID, int SID, int RID)
{
    // The named parameters follow the SQL text as Name=value lines; the result only says that the
    // post went through.
    return ExecQuery(
        QStringList{QStringLiteral("SQLText=execute procedure Restore_Keycode(:pid, :sid, :rid)"),
                    QStringLiteral("Pid=") + QString::number(PID),
                    QStringLiteral("Sid=") + QString::number(SID),
                    QStringLiteral("Rid=") + QString::number(RID)});
}

bool Tmv_r_5::CopyQnnr(const QString &FromPID, const QString &ToPID)
{
    // Without a target the server would copy onto nothing (or everything): ask nothing.
    if (mv::Trim(ToPID).isEmpty())
        return false;
    QString answer;
    if (!callFunction(answer, TdbFunctions::dbfCopyQnnr, {FromPID, ToPID}))
        return false;
    // A transport failure and a false answer both return false.
    return mv::StrToBool(answer);
}
