#pragma once
// Respondent status codes: one code per respondent, named once here for the status counts
// of a sample list and for the sample selection of reports.
#include <QList>
#include <QString>

struct TRespondentStatus
{
    int code;
    QString countRow;         // the row of the status-count list
    QString selectionCaption; // the item of the sample selection; empty: not offered
};

// The ten codes in the order of the status-count list.
const QList<TRespondentStatus> &RespondentStatuses();
// The codes offered by the sample selection, in its order.
const QList<int> &SelectableStatuses();
// The entry of a code; null for a code outside the ten.
const TRespondentStatus *FindRespondentStatus(int code);

inline constexpr int kStatusInSurvey = -103;
inline constexpr int kStatusNotUsed = -100;
