#pragma once
// Project and solicitor rows of the server tables.
#include "sunit_5.h"

// A row of "Projects". A new record holds Owner (upper case), an empty Project_id, Wave 0
// and Lang "Default"; the server hands back "Project_id".
class TProject : public TMVRecord
{
public:
    explicit TProject(const QString &owner = {});
    ~TProject() override;

    mv::TStringList Memos;

    // The base operation, then Memos from the comma text of the line "Memos".
    void LoadFromDataSet(TMVDataSet &DataSet) override;
};

// A row of "Solicitors" (a survey channel); the server hands back "Solicitor_id".
class TSolicitor : public TMVRecord
{
public:
    // The table is "Solicitors" whatever is passed.
    explicit TSolicitor(const QString &tableName = {});
    ~TSolicitor() override;

    // One "Name=Text" line appended per field of the current row, in field order;
    // duplicate names are kept as they come.
    static TSolicitor CreateFromDataSet(TMVDataSet &DataSet);
};
