#pragma once
// What the choice, numeric and grid writers share: HTML built line by line, the input
// item of one line of a frame or run-time list, and the columns of the answer rows.
#include "codeframe_5.h"
#include "mvdataset.h"
#include "mvscript.h"
#include "mvtext.h"

#include <QString>

namespace codelines {

inline const QString &CRLF()
{
    static const QString s = QStringLiteral("\r\n");
    return s;
}

// Generated HTML and script: every line ends in CR LF.
class TLines
{
public:
    void add(const QString &line) { mText += line + CRLF(); }
    const QString &text() const { return mText; }

private:
    QString mText;
};

inline int LineCount(const TCodeFrame *f)
{
    return f ? f->Count() : 0;
}

// A line's code read as an integer, 0 when it is none.
inline int LineCode(const TCodeFrame &f, int i)
{
    return mv::TryStrToInt(f.CodeStrAt(i)).value_or(0);
}

// The input item of a line for the page writers: a copy of the item the line carries (the
// list keeps its own), or a new one for a line without (the open answers that the run-time
// lists add); either way with the line's code and text, so that its label names the code.
inline TCodeItem LineItem(const TCodeFrame &f, int i, int qno, const QString &htmlType,
                          bool codeInName = false)
{
    TCodeItem item;
    if (const TCodeItem *own = f.Item(i))
        item = *own;
    item.QNo = qno;
    item.HtmlType = htmlType;
    item.CodeInName = codeInName;
    item.Code = LineCode(f, i);
    item.CodeText = f.TextAt(i);
    return item;
}

// A new item of the previews: no options of the frame, only the line's code and text.
inline TCodeItem NewItem(int qno, const QString &htmlType, int code, const QString &text = {},
                         bool codeInName = false)
{
    TCodeItem item;
    item.QNo = qno;
    item.HtmlType = htmlType;
    item.CodeInName = codeInName;
    item.Code = code;
    item.CodeText = text;
    return item;
}

// The answer rows, when there are any: f is called on each row, positioned on it.
template<class F>
void ForEachRow(TMVDataSet *rows, F f)
{
    if (!rows || !rows->active())
        return;
    for (rows->first(); !rows->eof(); rows->next())
        f(*rows);
}

// A column of the current row; 0 or the empty text when the rows lack the column (or,
// for a number, when the value is none).
inline int RowInt(const TMVDataSet &rows, const QString &column)
{
    const TField *f = rows.findField(column);
    return f ? mv::TryStrToInt(f->asString()).value_or(0) : 0;
}

inline QString RowText(const TMVDataSet &rows, const QString &column)
{
    const TField *f = rows.findField(column);
    return f ? f->asString() : QString();
}

// A value that the script reads as a number: an integer is written as it is, anything
// else (an answer text, an unset value) as a string literal, so that no stored text can
// become script code.
inline QString ScriptValue(const QString &text)
{
    if (const auto v = mv::TryStrToInt64(text))
        return QString::number(*v);
    return QStringLiteral("\"") + JSString(text) + QStringLiteral("\"");
}

} // namespace codelines
