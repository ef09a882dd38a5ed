#pragma once
// References to collected variables, such as "#12@3$2$5": the parsed record, the parser,
// the printers, and the expansions of question and page-script position placeholders.
#include <QList>
#include <QString>

// Stands for "?" in RmvSpec::Item and in RmvSpec::Indexes.
inline constexpr qint32 SpecWildcard = 2147483645; // $7FFFFFFD

struct RmvSpec
{
    qint32 QNo = 0;           // question number; 0 when none
    qint32 Item = 0;          // number after "@"; 0 when none; SpecWildcard for "@?"
    qint32 TildeNumber = 0;   // number after "~"; 0 when none
    bool HasWildcard = false; // a "?" stood as the item or as an index
    qint32 WildcardPos = -1;  // last-read wildcard: -1 none, 0 the item, k the k-th index
    QString Label;            // text inside the parentheses
    QList<qint32> Indexes;    // one per "$" part: number, 0 if empty/non-numeric, wildcard
    QString CaretText;        // digits after "^"
};

// Parses a reference; never fails (malformed parts read as 0 or empty).
RmvSpec StrToSpec(const QString &s);
int SpecQuestionNo(const QString &s);
int SpecIndexCount(const RmvSpec &spec);
// The index at a position from 0; 0 for a position outside the list.
int SpecIndex(const RmvSpec &spec, int pos);
// "#", QNo, then "@?" or "@" Item when Item is 1 or more.
QString SpecQuestionText(const RmvSpec &spec);
// SpecQuestionText followed by "$", "$?" or "$" and the value for each index.
QString SpecToStr(const RmvSpec &spec);

// "$$#" -> "posr", then "$#" -> "posq", then "$@" -> "pose".
QString ExpandPosTokens(const QString &s);
// With t the question number: "#_" -> "$t_", "#@" -> "$t_", "##" -> "$t".
QString ExpandQuestionTokens(const QString &s, int qno);
