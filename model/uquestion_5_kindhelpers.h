#pragma once
// Small readers shared by the kind classes' writers. The answer rows come from the
// data-collection service: a missing or closed dataset counts as no rows, a missing column
// or a value that is no integer as empty text or 0, so that an odd answer of the service
// never stops a page from being written.
#include "codeframe_5.h"
#include "mvdataset.h"
#include "mvtext.h"

#include <QString>
#include <QStringList>

namespace kindhelpers {

// The lines as a text, each line followed by CR LF.
inline QString LinesText(const QStringList &lines)
{
    QString s;
    for (const QString &line : lines)
        s += line + QStringLiteral("\r\n");
    return s;
}

// Calls fn once per answer row, positioned on it.
template<class Fn>
void ForEachRow(TMVDataSet *rows, Fn fn)
{
    if (!rows || !rows->active())
        return;
    for (rows->first(); !rows->eof(); rows->next())
        fn(*rows);
}

inline QString RowText(const TMVDataSet &rows, const QString &column)
{
    const TField *f = rows.findField(column);
    return f ? f->asString() : QString();
}

inline int RowInt(const TMVDataSet &rows, const QString &column)
{
    return mv::TryStrToInt(RowText(rows, column)).value_or(0);
}

// The code of line i read as an integer; 0 when it is no number.
inline int CodeOrZero(const TCodeFrame &frame, int i)
{
    return mv::TryStrToInt(frame.CodeStrAt(i)).value_or(0);
}

inline int LineCount(const TCodeFrame *frame)
{
    return frame ? frame->Count() : 0;
}

} // namespace kindhelpers
