#include "uquestion_5_block.h"

#include "codeframe_5.h"
#include "uoffice.h"
#include "mvscript.h"
#include "mvtext.h"
#include "sunit_5_records.h"
#include "udatacollection.h"
#include "uquestion_5_codelines.h"
#include "uquestion_5_kindhelpers.h"
#include "mvwiretables.h"

using namespace kindhelpers;

namespace {

// A level of the loop path is "$" and at most a few characters.
constexpr int kMaxSegmentLength = 20;

QString LastSegment(const QString &path)
{
    const qsizetype p = path.lastIndexOf(u'$');
    return p < 0 ? path : path.mid(p);
}

QString WithoutLastSegment(QString path)
{
    const qsizetype p = path.lastIndexOf(u'$');
    if (p >= 0)
        path.remove(p, kMaxSegmentLength);
    return path;
}

QString TrueFalse(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

const TPropClass &TBlockStart::classProps()
{
    static const TPropClass props = [] {
        using namespace questionprops;
        TPropClass c(QStringLiteral("TBlockStart"), &TQuestion::classProps());
        addFlag(c, QStringLiteral("BOwS"), qfBOwS);
        addFlag(c, QStringLiteral("BOwoS"), qfBOwoS);
        // A page block's sub-type is stored as its ShareBattery bit (loading reads it back
        // from there): choosing the sub-type sets the bit, or it would not survive a save.
        c.addInt<TBlockStart>(
            QStringLiteral("SubType"),
            [](const TBlockStart &q) { return q.GetIntOption(opSubType); },
            [](TBlockStart &q, int v) {
                q.SetIntOption(opSubType, v);
                if (q.QType == qkPageBlock)
                    q.SetFlag(qfShareBattery, v == qkShareBattery);
            });
        return c;
    }();
    return props;
}

void TBlockStart::LoadFromColumns(const TQuestionColumns &row, TMVDataSet *itemOptions,
                                  TCodeFrames *frames)
{
    TQuestion::LoadFromColumns(row, itemOptions, frames);
    if (QType == qkPageBlock)
        SetIntOption(opSubType, GetFlag(qfShareBattery) ? qkShareBattery : qkPageBlock);
}

// ---------------------------------------------------------------- scripts

QString TBlockStart::GetDefJS()
{
    QStringList lines;
    QString base = mv::Trim(TQuestion::GetDefJS());
    base.replace(QStringLiteral("$#"), QStringLiteral("$$"));
    if (!base.isEmpty())
        lines.append(base);

    const QString with = mv::Format("with (q%d)  {", {Qnumber});
    const QString addQuestion = mv::Format("q%d.addQuestion(\"posq%0:d\");", {Qnumber});
    const auto titleLines = [&] {
        lines.append(mv::Format("     qtitle =\"%s\";", {JSString(GetStrOption(opTitle))}));
        lines.append(mv::Format("     displayQTitle=%s;", {TrueFalse(GetFlag(qfDisplayQTitle))}));
    };
    const auto etcsLine = [&] {
        if (!ETCS.isEmpty())
            lines.append(ETCSScript() + QStringLiteral(";"));
    };

    if (QType == qkPageBlock && GetFlag(qfShareBattery)) {
        if (LineCount(BatteryFrame()) == 0)
            lines.append(mv::Format("BF%d=null;", {Qnumber}));
        lines.append(
            mv::Format("var q%d=Qdef(%0:d, qtBatteryShare, qutext, BF%0:d, []);", {Qnumber}));
        lines.append(with);
        titleLines();
        lines.append(QStringLiteral("      ShareBattery=true;"));
        if (GetFlag(qfBOwS))
            lines.append(QStringLiteral("      allowOwS = true; "));
        lines.append(mv::Format("      relements = %s;", {BatteryArrayJS()}));
        etcsLine();
        lines.append(QStringLiteral("}"));
    } else if (QType == qkPageBlock) {
        lines.append(mv::Format("var q%d= Qdef(%0:d, qtPageStart, qutext, [], []);", {Qnumber}));
        lines.append(with);
        titleLines();
        etcsLine();
        lines.append(QStringLiteral("}"));
        lines.append(addQuestion);
    } else if (QType == qkLoopBlock && IsLoopSelect()) {
        lines.append(
            mv::Format("var q%d= Qdef(%0:d, qtLoopSelect, qutext, BF%0:d, []);", {Qnumber}));
        lines.append(mv::Format("q%d.selected = [%s];", {Qnumber, GetAnswerJS()}));
        lines.append(addQuestion);
    } else {
        lines.append(mv::Format("var q%d= Qdef(%0:d, qtDisplay, qutext, [], []);", {Qnumber}));
        lines.append(addQuestion);
    }
    return LinesText(lines);
}

QString TBlockStart::GetAnswerJS()
{
    // The codes go into the page script as values, never as script code.
    QString s;
    ForEachRow(CData.get(), [&](const TMVDataSet &row) {
        s += codelines::ScriptValue(mv::Trim(RowText(row, wire::AnswerRows.RCode.name)))
             + QStringLiteral(",");
    });
    while (s.endsWith(u','))
        s.chop(1);
    return s;
}

// ---------------------------------------------------------------- listing and document

QString TBlockStart::GetPrintText()
{
    return TQuestion::GetPrintText() + PrintBattery();
}

void TBlockStart::WriteToDocument(TOfficeDocument &document, TOfficeText &text,
                                  TOfficeCursor &cursor)
{
    TQuestion::WriteToDocument(document, text, cursor);
    if (const TCodeFrame *battery = BatteryFrame(); battery && !battery->IsEmpty()) {
        battery->WriteToDocument(document, text, cursor);
        // The list ends its paragraph, or it runs into the next question's heading.
        text.insertControlCharacter(cursor, ccParagraphBreak, false);
    }
}

// ---------------------------------------------------------------- preparation

int TBlockStart::Prepare(bool preview)
{
    TQuestion::Prepare(preview);
    int result = Qnumber;
    switch (QType) {
    case qkIfBlock:
        result = First_Child;
        break;
    case qkPageBlock:
        // A share-battery page with nothing left to ask is passed over, not skipped.
        if (GetFlag(qfShareBattery) && !BuildBatteryList())
            result = Next_Sibling;
        break;
    case qkLoopBlock:
        result = PrepareLoop();
        break;
    default:
        break;
    }
    if (result == Qnumber)
        PrepareText();
    return result;
}

// Only the innermost level counts, and only for a loop-select block: a loop nested in a
// loop-select block sees the "$%" of the outer block and must still run.
bool TBlockStart::AtSelectionLevel() const
{
    return QType == qkLoopBlock && IsLoopSelect() && LastSegment(SampleLoopPath()).contains(u'%');
}

int TBlockStart::PrepareLoop()
{
    const bool select = IsLoopSelect();
    const bool forward = Sample && Sample->Direction == 1;
    QString path = SampleLoopPath();
    const auto setPath = [&](const QString &p) {
        if (Sample)
            Sample->LoopPath = p;
    };
    // A loop with a text shows it before each round; one without goes straight to its
    // first question.
    const auto enter = [&] { return mv::Trim(GetQText()).isEmpty() ? First_Child : Qnumber; };

    if (!forward) {
        if (select) {
            BuildBatteryList();
            setPath(WithoutLastSegment(path) + QStringLiteral("$%"));
        }
        return Qnumber;
    }

    // Back at its own selection level: the loop-select is done.
    if (AtSelectionLevel()) {
        setPath(WithoutLastSegment(path));
        // The selection is over: its list must not end the enclosing loop's level too.
        BatteryList.reset();
        return Next_Sibling;
    }
    if (!DataCollection)
        return Next_Sibling; // nowhere to keep the loop's codes: it does not start

    const int next = DataCollection->GetNextLoopCode(ProjectID, RuntimeID, Qnumber, path);
    if (next == -1) {
        BuildBatteryList();
        if (BatteryList->IsEmpty()) {
            MarkSkipped();
            return Next_Sibling;
        }
        DataCollection->StoreCodeList(ProjectID, RuntimeID, Qnumber, path, *BatteryList, true);
        if (select) {
            setPath(path + QStringLiteral("$%"));
            return Qnumber;
        }
        setPath(path + QStringLiteral("$") + BatteryList->CodeStrAt(0));
        return enter();
    }

    path = WithoutLastSegment(path);
    if (select) {
        BuildBatteryList();
        setPath(path + QStringLiteral("$%"));
        return Qnumber;
    }
    setPath(path);
    if (next == 0)
        return Next_Sibling; // every code was run
    if (next < 0)
        return Qnumber;
    setPath(path + QStringLiteral("$") + QString::number(next));
    return enter();
}
