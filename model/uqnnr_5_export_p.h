#pragma once
// The working state of one data export; lives only while TQuestionnaire::ExportData runs.
#include "mvdataset.h"
#include "uqnnr_5_export.h"

#include <memory>
#include <vector>

struct TExportRun
{
    QString syntaxKind;
    // Respondents in the order of the respondents request; RowOfRid maps a respondent id
    // to its row in the code tables.
    TMVDataSet Samples;
    TMVDataSet OpenLabels;
    QHash<qint32, int> RowOfRid;
    std::vector<qint32> Sids, Rids, Statuses;

    TmvVarObjectList AllVariables;   // owns every kept variable, keyed by Name
    // The column order: keyed by VarOrderStr(0), then the variable's Name, so that no two
    // variables share a key even when their order texts are equal.
    TmvVarList Variables;
    std::vector<TExportColumn> Columns;

    // The code tables of the variables, one block per question (not one per variable, so
    // that the many tables do not splinter the heap between the answer rows).
    std::vector<std::unique_ptr<qint32[]>> CodeStore;

    // Open-answer texts by code, as written into the labeled file (quotes made single).
    QHash<qint32, QString> OpenTexts;
};
