/*
 * Builds the browser pages of the reaction-time and trade-off tasks from the question's run-time
 * lists, and shares two helpers between them. Each GetHTML appends its own table to the base
 * question's HTML. GetPreviewHTML goes through TaskPreview, which prepares the text in preview
 * mode, builds the page with GetHTML and then puts the question's state back. Prepare runs the
 * base Prepare, then either asks the question or skips to the next sibling, depending on
 * BuildBatteryList.
 */
#include "uquestion_5_tasks.h"

#include "codeframe_5.h"
#include "mvtext.h"
#include "uquestion_5_kindhelpers.h"

#include <QScopedValueRollback>

using namespace kindhelpers;

namespace {

// The page of either task as the designer shows it: the question text prepared without
// reference expansion, shown as HTML as every kind's preview shows it, then the page. The
// question keeps the prepared texts it had.
QString TaskPreview(TQuestion &q)
{
    // The three rollbacks restore PreviewMode, PreparedText and PreparedHtml when the function
    // returns. The returned page is built before that, so it carries the preview texts while the
    // question keeps its own.
    const QScopedValueRollback<bool> designTime(q.PreviewMode, true);
    const QScopedValueRollback<QString> text(q.PreparedText);
    const QScopedValueRollback<QString> html(q.PreparedHtml);
    q.PrepareText();
    return q.GetHTML();
}

// Both tasks are asked while their battery has something left.
int PrepareTask(TQuestion &q, bool preview)
{
    // The qualified call runs the base Prepare; a virtual call would land back in the task's
    // override and recurse.
    q.TQuestion::Prepare(preview);
    // Returns Qnumber, so the question is asked, when BuildBatteryList reports items. Otherwise it
    // marks the question skipped and returns Next_Sibling.
    if (q.BuildBatteryList())
        return q.Qnumber;
    q.MarkSkipped();
    return q.Next_Sibling;
}

} // namespace

// ---------------------------------------------------------------- reaction time

const TPropClass &TRTime::classProps()
{
    // Built once, on the first call, with TQuestion's properties as its parent; the task adds no
    // properties of its own.
    static const TPropClass props(QStringLiteral("TRTime"), &TQuestion::classProps());
    return props;
}

QString TRTime::GetHTML()
{
    QStringList lines;
    lines.append(QStringLiteral("<table id=\"tInst\" width=\"80%\" align=\"center\">"));
    lines.append(QStringLiteral("<tr align=\"center\">"));
    lines.append(mv::Format("<td><b>%s</b></td></tr></table>",
                            {QStringLiteral("손을 키보드 위에 놓고 스페이스 바를 누르시면, "
                                            "약2초 후 글자가 나타납니다.")}));
    lines.append(QStringLiteral(
        "<table id=\"tText\" width=\"80%\" align=\"center\" cellpadding=7 border=0>"));
    lines.append(QStringLiteral("<tr> <td align=\"center\"><div id=\"ready\" "
                                "style=visibility:hidden>READY</div> </td></tr>"));
    lines.append(QStringLiteral("  <tr align=\"center\"><td style=\"background:yellow;"
                                "font-family:HY견고딕;font-size:20pt\"><div id=\"disptext\"><b>")
                 + QStringLiteral("오늘은 날씨가 맑습니다.")
                 + QStringLiteral("</b></div></td></tr>"));
    lines.append(QStringLiteral("<tr><td>&nbsp;</td></tr></table>"));
    lines.append(QStringLiteral("<table id=\"kbd\" width=\"400\" align=\"center\" border=0>"));
    lines.append(QStringLiteral("<tr align=\"center\" valign=\"top\">"));
    // One key cell per ChoiceList line, showing its code over its text, each 100/keys percent wide
    // by integer division (3 keys give 33%). The "%" goes in as an argument so the format does not
    // read it. With no keys the loop never runs, so nothing divides by zero.
    const int keys = LineCount(ChoiceList.get());
    for (int i = 0; i < keys; ++i)
        lines.append(mv::Format(
            "      <td align=\"center\" width=\"%d%s\">%d<br />%s</td>",
            {100 / keys, QStringLiteral("%"), CodeOrZero(*ChoiceList, i), ChoiceList->TextAt(i)}));
    lines.append(QStringLiteral("</tr></table>"));
    // For each battery item, two empty hidden fields keyed by question number and item code: for
    // question 7 and code 3 these are $7_3 and RT7_3.
    for (int i = 0; i < LineCount(BatteryList.get()); ++i) {
        const int code = CodeOrZero(*BatteryList, i);
        lines.append(mv::Format("<input type=hidden name=\"$%d_%d\" value=\"%s\">",
                                {Qnumber, code, QString()}));
        lines.append(mv::Format("<input type=hidden name=\"RT%d_%d\" value=\"%s\">",
                                {Qnumber, code, QString()}));
    }
    lines.append(QStringLiteral("<br />"));
    // The task's table follows the base question's HTML.
    return TQuestion::GetHTML() + LinesText(lines);
}

QString TRTime::GetPreviewHTML()
{
    return TaskPreview(*this);
}

int TRTime::Prepare(bool preview)
{
    return PrepareTask(*this, preview);
}

// ---------------------------------------------------------------- trade-off

TTradeOff::TTradeOff(const QString &projectId, int runtimeId) : TQuestion(projectId, runtimeId)
{
    // TRTime takes the base constructors as they are; the trade-off sets its kind whenever it is
    // constructed.
    SetQType(qkTradeOff);
}

const TPropClass &TTradeOff::classProps()
{
    static const TPropClass props(QStringLiteral("TTradeOff"), &TQuestion::classProps());
    return props;
}

QString TTradeOff::GetHTML()
{
    // A label column plus one column per BatteryList product: two rows of empty cells, then a
    // radio row valued by product code. Every radio shares the name toffradio, so only one product
    // can be chosen.
    const int products = LineCount(BatteryList.get());
    QStringList lines;
    lines.append(QStringLiteral("<table id=\"toff\" border=\"1\" width=\"80%\" align=\"center\">"));
    lines.append(
        QStringLiteral("<tr><td width=\"15%\" rowspan=2 valign=\"center\">Product: </td>"));
    for (int i = 0; i < products; ++i)
        lines.append(QStringLiteral("<td align=center width=100></td>"));
    lines.append(QStringLiteral("</tr><tr align=\"center\">"));
    for (int i = 0; i < products; ++i)
        lines.append(QStringLiteral("<td></td>"));
    lines.append(QStringLiteral("</tr><tr><td>선택: </td>"));
    for (int i = 0; i < products; ++i)
        lines.append(
            mv::Format("<td align=\"center\"><input type=radio name=toffradio "
                       "value=%d onclick=\"%s\"></td>",
                       {CodeOrZero(*BatteryList, i), QStringLiteral("parent.pclick(this)")}));
    lines.append(QStringLiteral(
        "</tr><tr><td></td><td colspan=\"5\" align=\"center\">이 중 하나를 선택하십시오</td>"
        "<tr><td></td><td colspan=\"5\" align=\"center\"><input type=\"button\" value=\"OK\" "
        "onclick=\"parent.ConfirmSelection()\"></td></tr></table>"));
    // Hidden answer fields are numbered by position from 1, not by code, one per ChoiceList line:
    // $7_1 to $7_n.
    for (int i = 0; i < LineCount(ChoiceList.get()); ++i)
        lines.append(mv::Format("<input type=hidden name=$%d_%d>", {Qnumber, i + 1}));
    return TQuestion::GetHTML() + LinesText(lines);
}

QString TTradeOff::GetPreviewHTML()
{
    return TaskPreview(*this);
}

int TTradeOff::Prepare(bool preview)
{
    return PrepareTask(*this, preview);
}
