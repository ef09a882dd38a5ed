/*
 * Keeps the respondent status codes in function-local static lists, built once on the first call
 * and returned by reference, so a pointer from FindRespondentStatus stays valid for the program's
 * life. The lookup walks the list in order and returns the first entry with the code.
 */
#include "respondentstatus.h"

const QList<TRespondentStatus> &RespondentStatuses()
{
    static const QList<TRespondentStatus> statuses = {
        {-200, QStringLiteral("Complete (-200)"), QStringLiteral("Complete")},
        {-103, QStringLiteral("In Survey (-103)"), QStringLiteral("In Survey")},
        {-101, QStringLiteral("Entered (-101)"), {}},
        {-102, QStringLiteral("Started (-102)"), {}},
        {-104, QStringLiteral("Suspended (-104)"), QStringLiteral("Suspended")},
        {-106, QStringLiteral("Screen out (-106)"), QStringLiteral("Screen Out")},
        {-107, QStringLiteral("Quota Full (-107)"), QStringLiteral("Quota Full")},
        {-111, QStringLiteral("Mail-sent (-111)"), {}},
        {-100, QStringLiteral("Not used (-100)"), QStringLiteral("Virgin")},
        {-99, QStringLiteral("Test sample (-99)"), QStringLiteral("Developer")},
    };
    return statuses;
}

const QList<int> &SelectableStatuses()
{
    // Each code here has a non-empty selection caption above; the three entries with an empty
    // caption are left out.
    static const QList<int> codes = {-200, -103, -104, -106, -107, -99, -100};
    return codes;
}

const TRespondentStatus *FindRespondentStatus(int code)
{
    for (const TRespondentStatus &s : RespondentStatuses())
        if (s.code == code)
            return &s;
    return nullptr;
}
