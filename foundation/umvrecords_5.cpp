#include "umvrecords_5.h"

TProject::TProject(const QString &owner) : TMVRecord(QStringLiteral("Projects"))
{
    Returning = QStringLiteral("Project_id");
    add(QStringLiteral("Owner=") + mv::UpperCase(owner));
    add(QStringLiteral("Project_id="));
    add(QStringLiteral("Wave=0"));
    add(QStringLiteral("Lang=Default"));
}

TProject::~TProject() = default;

void TProject::LoadFromDataSet(TMVDataSet &DataSet)
{
    TMVRecord::LoadFromDataSet(DataSet);
    Memos.setCommaText(value(QStringLiteral("Memos")));
}

TSolicitor::TSolicitor(const QString &) : TMVRecord(QStringLiteral("Solicitors"))
{
    Returning = QStringLiteral("Solicitor_id");
}

TSolicitor::~TSolicitor() = default;

TSolicitor TSolicitor::CreateFromDataSet(TMVDataSet &DataSet)
{
    TSolicitor rec;
    for (int i = 0; i < DataSet.fieldCount(); ++i) {
        const TField *f = DataSet.field(i);
        rec.add(mv::Format(QStringLiteral("%s=%s"), {f->fieldName(), f->asString()}));
    }
    return rec;
}
