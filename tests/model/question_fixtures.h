#pragma once
// Small in-memory tables shaped like the server's question-definition, code-frame and
// code-option tables, for the question and questionnaire tests.
#include "codeframe_5.h"
#include "mvdataset.h"
#include "mvwiretables.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace qfix {

// Question-definition columns, in the order rows() below takes their values: the wire
// table's, with the number also in "QNumber" after the project and "PTitle" at the end
// when asked for.
inline void defineQuestions(TMVDataSet &ds, bool withPTitle = true, bool withQNumber = false)
{
    const auto &q = wire::Questions;
    wire::DefineColumns(ds, {q.project_id});
    if (withQNumber)
        ds.addFieldDef(QStringLiteral("QNumber"), TFieldType::ftInteger);
    wire::DefineColumns(ds, q.columns().mid(1));
    if (withPTitle)
        ds.addFieldDef(QStringLiteral("PTitle"), TFieldType::ftString, 200);
}

inline void defineCodeFrames(TMVDataSet &ds)
{
    wire::CodeFrames.define(ds);
}

inline void defineCodeOptions(TMVDataSet &ds)
{
    wire::CodeOptions.define(ds);
}

// One question row; unset columns stay null.
struct QRow
{
    int number = 0;
    int kind = 0;
    int parent = 0;
    int firstChild = 0;
    int nextSibling = 0;
    QString text;
    QString options;
    int syncB = 0;
    int syncC = 0;
    int flags = 0;
    QString battery;
    QString codeFrame;
    int fsize = 0;
    QString name;
    QString validC;
    int ord = 0;
};

inline void appendQuestion(TMVDataSet &ds, const QRow &r, const QString &project = "P1")
{
    ds.append();
    ds.fieldByName("project_id")->setAsString(project);
    ds.fieldByName("Number")->setAsInteger(r.number);
    ds.fieldByName("Ord")->setAsInteger(r.ord);
    ds.fieldByName("Kind")->setAsInteger(r.kind);
    ds.fieldByName("FSize")->setAsInteger(r.fsize);
    ds.fieldByName("SyncB")->setAsInteger(r.syncB);
    ds.fieldByName("SyncC")->setAsInteger(r.syncC);
    ds.fieldByName("Flags")->setAsInteger(r.flags);
    ds.fieldByName("QName")->setAsString(r.name);
    ds.fieldByName("Text")->setAsString(r.text);
    ds.fieldByName("ValidB")->setAsString(QString());
    ds.fieldByName("ValidC")->setAsString(r.validC);
    ds.fieldByName("Options")->setAsString(r.options);
    ds.fieldByName("ETCS")->setAsString(QString());
    ds.fieldByName("Validations")->setAsString(QString());
    ds.fieldByName("Parent")->setAsInteger(r.parent);
    ds.fieldByName("First_Child")->setAsInteger(r.firstChild);
    ds.fieldByName("Next_Sibling")->setAsInteger(r.nextSibling);
    if (!r.battery.isEmpty())
        ds.fieldByName("Battery")->setAsString(r.battery);
    if (!r.codeFrame.isEmpty())
        ds.fieldByName("CodeFrame")->setAsString(r.codeFrame);
    ds.post();
}

inline void appendCode(TMVDataSet &ds, int cfid, int ord, const QString &code, const QString &text,
                       const QString &project = "1")
{
    ds.appendRecord({project, cfid, ord, code, text, 0, 0});
}

inline void appendOption(TMVDataSet &ds, int qno, int code, const QString &name,
                         const QString &value, const QString &project = "P1")
{
    ds.appendRecord({project, qno, code, name, value});
}

// A dataset's rows (storage order) as text, one line per row, cells joined by "|".
inline QString dump(const TMVDataSet &ds)
{
    QString out;
    for (int r = 0; r < ds.rowCount(); ++r) {
        for (int f = 0; f < ds.fieldCount(); ++f) {
            if (f)
                out += QLatin1Char('|');
            const QVariant v = ds.rowValue(r, f);
            out += v.isValid() ? v.toString() : QStringLiteral("<null>");
        }
        out += QLatin1Char('\n');
    }
    return out;
}

// The options item of a frame line, created when the line has none.
inline TCodeItem *ensureItem(TCodeFrame &f, int line)
{
    if (!f.Item(line))
        f.SetItem(line, std::make_unique<TCodeItem>());
    return f.Item(line);
}

} // namespace qfix
