/*
 * Supplies do-nothing bodies for the IMVEdit operations it overrides. Each bool operation reports
 * failure with false, SessionToken gives a default QString, and each void operation returns at
 * once. The class has no fields, so a derived double carries no hidden state from here and sees
 * only what its own overrides add.
 */
#pragma once
// A data service that answers nothing: every operation fails or leaves its answer empty.
// Test doubles derive from it and override only the operations they are about.
#include "sunit_5.h"

class TNullService : public IMVEdit
{
public:
    // Non-const QString and TMVRecord parameters are left exactly as the caller passed them, so
    // callers reading them back see their own inputs.
    void InsertRecord(QString &, TMVRecord &) override {}
    void SetRecord(QString &, TMVRecord &) override {}
    void SetRecordFromDataSet(QString &, const QString &, TMVDataSet &) override {}
    // The TMVDataSet pointer is never read, so a caller's dataset stays unchanged after the false
    // answer.
    bool GetQuery(const mv::TStringList &, TMVDataSet *) override { return false; }
    bool GetDataSet(TdbFunctions, const QVariantList &, TMVDataSet *) override { return false; }
    void GetFunction(QString &, TdbFunctions, const QVariantList &) override {}
    bool DeleteARecord(const QString &, const QString &) override { return false; }
    bool UpdateRecodes(const QString &, int, const QString &) override { return false; }
    bool DownloadFile(const QString &, const QString &, const QString &) override { return false; }
    bool UploadFile(const QString &, const QString &, const QString &, const QString &) override
    {
        return false;
    }
    bool UploadImage(const QString &, const QString &, QString &) override { return false; }
    bool SetQDef(const QString &, TMVDataSet &) override { return false; }
    bool SetCodeFrames(const QString &, TMVDataSet &) override { return false; }
    bool SetCodeOptions(const QString &, TMVDataSet &) override { return false; }
    bool SetSampleList(const QString &, int, TMVDataSet *, const QString &) override
    {
        return false;
    }
    bool SetQuota(const QString &, int, TMVDataSet &) override { return false; }
    bool SetDataSet(const QString &, const QString &, const QString &, TMVDataSet *) override
    {
        return false;
    }
    bool ClearSampleData(const QString &, int, int) override { return false; }
    bool RestoreKeycode(int, int, int) override { return false; }
    bool CopyQnnr(const QString &, const QString &) override { return false; }
    // A default-constructed QString, which is both null and empty.
    QString SessionToken() const override { return {}; }
    void ForgetSessionToken() override {}
};
