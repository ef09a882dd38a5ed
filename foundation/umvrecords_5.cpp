/*
 * Sets up project and solicitor records for posting and builds a solicitor record from a dataset
 * row.
 */
#include "umvrecords_5.h"

#include "mvwiretables.h"

TProject::TProject(const QString &owner) : TMVRecord(wire::ProjectPost.table)
{
    const auto &P = wire::Projects;
    Returning = wire::ProjectPost.returning;
    setValue(P.Owner.name, mv::UpperCase(owner));
    // An empty Project_id is written so that the record carries that line from the start.
    setValue(wire::ProjectPost.Project_id, {});
    setValue(P.Wave.name, QStringLiteral("0"));
    setValue(P.Lang.name, QStringLiteral("Default"));
}

TProject::~TProject() = default;

void TProject::LoadFromDataSet(TMVDataSet &DataSet)
{
    TMVRecord::LoadFromDataSet(DataSet);
    Memos.setCommaText(value(wire::Projects.memos.name));
}

// The parameter is unnamed and ignored.
TSolicitor::TSolicitor(const QString &) : TMVRecord(wire::SolicitorPost.table)
{
    Returning = wire::SolicitorPost.returning;
}

TSolicitor::~TSolicitor() = default;

TSolicitor TSolicitor::CreateFromDataSet(TMVDataSet &DataSet)
{
    TSolicitor rec;
    // Only the current row is read; the dataset cursor is not moved.
    for (int i = 0; i < DataSet.fieldCount(); ++i) {
        const TField *f = DataSet.field(i);
        rec.add(mv::Format(QStringLiteral("%s=%s"), {f->fieldName(), f->asString()}));
    }
    return rec;
}
