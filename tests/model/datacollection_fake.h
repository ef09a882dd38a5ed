#pragma once
// A data-collection service for the run-time tests: it records every call as one line and
// answers from what the test put into it. TInstalledDataCollection makes it the
// process-wide service for the scope of a test and puts the previous one back.
#include "codeframe_5.h"
#include "mvdataset.h"
#include "udatacollection.h"

#include <QScopedValueRollback>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class TRecordingDataCollection : public IDataCollection
{
public:
    // Every call in order, e.g. "RecordSkip P1 7 12 $3 true".
    QStringList calls;
    // Answers. GetAnswerRows hands out a copy made by rows(qno), or none without it.
    QString answerCodes;
    std::function<std::unique_ptr<TMVDataSet>(int qno)> rows;
    int nextLoopCode = -1;
    bool quotaFull = false;

    // ---- Imvcommon: nothing of the question run-time uses these
    void InsertRecord(QString &Answer, TMVRecord &) override { Answer.clear(); }
    void SetRecord(QString &Answer, TMVRecord &) override { Answer.clear(); }
    void SetRecordFromDataSet(QString &Answer, const QString &, TMVDataSet &) override
    {
        Answer.clear();
    }
    bool GetQuery(const mv::TStringList &, TMVDataSet *) override { return false; }
    bool GetDataSet(TdbFunctions, const QVariantList &, TMVDataSet *) override { return false; }
    void GetFunction(QString &Answer, TdbFunctions, const QVariantList &) override
    {
        Answer.clear();
    }
    bool DeleteARecord(const QString &, const QString &) override { return false; }
    bool UpdateRecodes(const QString &, int, const QString &) override { return false; }

    // ---- IDataCollection
    QString GetAnswerCodes(const QString &pid, int rid, const QString &ref) override
    {
        record({"GetAnswerCodes", pid, QString::number(rid), ref});
        return answerCodes;
    }
    std::unique_ptr<TMVDataSet> GetAnswerRows(const QString &pid, int id, int qno,
                                              const QString &path) override
    {
        record({"GetAnswerRows", pid, QString::number(id), QString::number(qno), path});
        return rows ? rows(qno) : nullptr;
    }
    int GetNextLoopCode(const QString &pid, int id, int qno, const QString &path) override
    {
        record({"GetNextLoopCode", pid, QString::number(id), QString::number(qno), path});
        return nextLoopCode;
    }
    bool IsQuotaFull(const QString &pid, int id, int qno) override
    {
        record({"IsQuotaFull", pid, QString::number(id), QString::number(qno)});
        return quotaFull;
    }
    void RecordSkip(const QString &pid, int id, int qno, const QString &path, bool skipped) override
    {
        record({"RecordSkip", pid, QString::number(id), QString::number(qno), path, flag(skipped)});
    }
    void StoreAnswer(const QString &pid, int id, int qno, const QString &path,
                     const QString &answer, bool f) override
    {
        record(
            {"StoreAnswer", pid, QString::number(id), QString::number(qno), path, answer, flag(f)});
    }
    void StoreCodeList(const QString &pid, int id, int qno, const QString &path,
                       const TCodeList &codes, bool f) override
    {
        record({"StoreCodeList", pid, QString::number(id), QString::number(qno), path,
                codes.CodesText(), flag(f)});
    }
    void BeginInterview(const QString &pid, int id) override
    {
        record({"BeginInterview", pid, QString::number(id)});
    }
    void EndInterview(const QString &pid, int id) override
    {
        record({"EndInterview", pid, QString::number(id)});
    }

private:
    static QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
    void record(const QStringList &parts) { calls.append(parts.join(u' ')); }
};

// The fake as DataCollection while this object lives.
class TInstalledDataCollection
{
public:
    TInstalledDataCollection() : mGuard(DataCollection, &service) {}
    TRecordingDataCollection service;

private:
    QScopedValueRollback<IDataCollection *> mGuard;
};

// Answer rows with the given integer and text columns, one row per list of values.
inline std::unique_ptr<TMVDataSet> AnswerRows(const QStringList &intColumns,
                                              const QStringList &textColumns,
                                              const QList<QVariantList> &rows)
{
    auto ds = std::make_unique<TMVDataSet>();
    for (const QString &c : intColumns)
        ds->addFieldDef(c, TFieldType::ftInteger);
    for (const QString &c : textColumns)
        ds->addFieldDef(c, TFieldType::ftString, 200);
    ds->open();
    for (const QVariantList &r : rows)
        ds->appendRecord(r);
    return ds;
}
