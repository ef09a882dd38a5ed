/*
 * Creates sample records and renders their status row as one SQL insert statement.
 */
#include "sunit_5_records.h"

#include "mvwiretables.h"

TSample::TSample(const QString &tableName) : TMVRecord(tableName)
{
    Returning = wire::Samples.RID.name;
}

TSample::~TSample() = default;

QString TSample::GetPostParams() const
{
    // The project id goes in with %s, the three integers with %d.
    return QStringLiteral("insert into SampleStatus (pid, sid, rid, status) ")
           + mv::Format(QStringLiteral("values (%s, %d, %d, %d);"),
                        {ProjectID, SolicitorID, RespondentID, Status});
}
