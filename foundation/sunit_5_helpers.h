#pragma once
// Small helpers shared across subsystems: the run log, the combination odometer, the
// code-definition line parser and the name of the open-code sequence.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// ---- run log
// The path of the run log. Until set it is "mv_run.log" in the platform's application
// data folder; setting the empty text turns the log off.
QString LogFileName();
void SetLogFileName(const QString &path);

// Appends two lines to the run log: the date and time followed by "====== " and the
// application's name, then the message. A log that cannot be written is skipped: logging
// never fails its caller. Returns whether the lines were written.
bool LogLine(const QString &msg);
// LogLine of mv::Format(format, values). A format that does not fit its values logs the
// format text itself.
bool LogFmt(const QString &format, const QVariantList &values);

// ---- combinations
// Called with one index per list (each the index of an item in that list, from 0) and the
// context given to ForEachCombination.
using TCombinationProc = std::function<void(const QList<int> &indexes, void *context)>;

// Calls proc once for every combination of one item from each list, in lexicographic
// order with the last list varying fastest. No lists, or any empty list, give no call.
void ForEachCombination(const QList<QStringList> &lists, const TCombinationProc &proc,
                        void *context = nullptr);

// ---- code definition lines: Code=Text, optionally followed by "\" Extra "\"
struct TControlDef
{
    qint32 Code = -1; // -1 when the line has no "="
    QString Text;
    QString Extra;
};

// Raises EConvertError when the text before the first "=" is not a decimal integer.
TControlDef ParseCodeDef(const QString &line);

// The server sequence that hands out the next open-answer code of a question: "OC_" + name.
QString OpenCodeVarName(const QString &name);
