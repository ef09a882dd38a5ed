/*
 * Prepares and renders a scale question, shown either as a row of radio buttons over codes or as a
 * slider. Prepare runs the base preparation and then builds the battery list, plus the choice list
 * for a horizontal scale. GetHTML then writes the page from ChoiceList and the answer rows in
 * CData, so both must be loaded before it runs. GetPreviewHTML draws the same layouts from the
 * code frames alone. GetDefJS and GetAnswerJS write the page script, and WriteToDocument writes a
 * printed description with the range, the labels and the points.
 */
#include "uquestion_5_scale.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "mvscript.h"
#include "mvtext.h"
#include "uoffice.h"
#include "uquestion_5_kindhelpers.h"
#include "mvwiretables.h"

using namespace kindhelpers;

namespace {

// The none and don't-know answers show the end-of-scale number above their input.
int ShownValue(int code)
{
    // Any other code is shown as itself; for example, code 3 shows "3" above its input.
    return code == 99098 || code == 99099 ? 99999 : code;
}

} // namespace

const TPropClass &TSCale::classProps()
{
    // Built once, on the first call, on top of TQuestion's properties. The BipolarScale property
    // is stored in the qfMultiSelect flag, which GetDefJS turns into bipolarScale.
    static const TPropClass props = [] {
        using namespace questionprops;
        TPropClass c(QStringLiteral("TSCale"), &TQuestion::classProps());
        addFlag(c, QStringLiteral("BOwS"), qfBOwS);
        addFlag(c, QStringLiteral("BOwoS"), qfBOwoS);
        addIntOption(c, QStringLiteral("MinValue"), opMinValue);
        addIntOption(c, QStringLiteral("MaxValue"), opMaxValue);
        addIntOption(c, QStringLiteral("Stepvalue"), opStepValue);
        addFlag(c, QStringLiteral("BipolarScale"), qfMultiSelect);
        addFlag(c, QStringLiteral("ShowCode"), qfShowCode);
        addStrOption(c, QStringLiteral("Pre_Text"), opPreText);
        addStrOption(c, QStringLiteral("Post_Text"), opPostText);
        return c;
    }();
    return props;
}

// ---------------------------------------------------------------- preview

QString TSCale::RadioRow(const QString &label, int codes) const
{
    // An empty label writes no header cell, so the radio cells start the row.
    QString s = QStringLiteral("<tr>");
    if (!label.isEmpty())
        s += mv::Format("<th>%s</th>", {label});
    for (int i = 0; i < codes; ++i)
        s += QStringLiteral("<td align=center><input type=radio></td>");
    return s + QStringLiteral("</tr>");
}

QString TSCale::SliderRow(const QString &label) const
{
    // "Cold|Hot": the left label before the slider, the right one after it.
    const qsizetype bar = label.indexOf(u'|');
    // Without a bar the whole label goes on the left and no right header is written. Min and max
    // are written as their raw option strings, so an empty option puts nothing beside the slider.
    const QString left = bar < 0 ? label : label.left(bar);
    QString s = mv::Format("<tr><th>%s</th>", {left});
    s += mv::Format("<td align=center>%s <input type=\"range\" size=80> %s",
                    {GetStrOption(opMinValue), GetStrOption(opMaxValue)});
    if (bar >= 0)
        s += mv::Format("<th>%s</th>", {label.mid(bar + 1)});
    return s + QStringLiteral("</td>") + QStringLiteral("</tr>");
}

QString TSCale::GetPreviewHTML()
{
    QStringList lines{QStringLiteral("<table>")};
    const TCodeFrame *battery = BatteryFrame();
    const int elements = LineCount(battery);
    const int subType = GetIntOption(opSubType);
    // Any other sub-type previews as an empty table after the base preview.
    if (subType == qkHorizontalScale) {
        const TCodeFrame *codes = CodeFrame();
        const int n = LineCount(codes);
        lines.append(QStringLiteral("<tr>"));
        // Beside the element labels the codes share 80 per cent of the width.
        const int share = elements > 0 ? 80 : 100;
        if (elements > 0)
            lines.append(QStringLiteral("<th></th>"));
        for (int i = 0; i < n; ++i)
            lines.append(mv::Format("<th width=\"%d%%\" align=\"center\" "
                                    "style=\"background-color:#E3F4E3\">%s</th>",
                                    {share / n, codes->TextAt(i)}));
        lines.append(QStringLiteral("</tr>"));
        if (elements > 0) {
            for (int i = 0; i < elements; ++i)
                lines.append(RadioRow(battery->TextAt(i), n));
        } else {
            lines.append(RadioRow(QString(), n));
        }
    } else if (subType == qkSlideScale) {
        if (elements > 0) {
            for (int i = 0; i < elements; ++i)
                lines.append(SliderRow(battery->TextAt(i)));
        } else {
            lines.append(SliderRow(QString()));
        }
    }
    lines.append(QStringLiteral("</table>"));
    return TQuestion::GetPreviewHTML() + LinesText(lines);
}

// ---------------------------------------------------------------- page and scripts

QString TSCale::GetHTML()
{
    QStringList lines;
    // This tests the question's own type, not the sub-type option. For any other type, only the
    // answer script is written.
    if (QType == qkHorizontalScale || QType == qkSlideScale) {
        const QString input =
            QType == qkHorizontalScale ? QStringLiteral("radio") : QStringLiteral("range");
        lines.append(TableStartHTML());
        const int n = LineCount(ChoiceList.get());
        for (int i = 0; i < n; ++i) {
            const int code = CodeOrZero(*ChoiceList, i);
            // Each column gets an equal share; for example, 4 codes give 25 per cent each. The
            // division only runs inside the loop, where n is above 0.
            lines.append(mv::Format("<td align=\"center\" width=\"%d%%\">", {100 / n}));
            // For question 12 and code 3 this writes name=$12 id=$12_3 value=3 with the code's
            // text under the input. The same name groups the radios, so only one of them can be
            // chosen.
            lines.append(QString::number(ShownValue(code)) + QStringLiteral("<br>")
                         + mv::Format("<input type=\"%s\" name=$%d id=$%1:d_%2:d value=%2:d>"
                                      "<br/>%3:s",
                                      {input, Qnumber, code, ChoiceList->TextAt(i)}));
            lines.append(QStringLiteral("</td>"));
        }
        if (n > 0)
            lines.append(QStringLiteral("</td></tr></table>"));
    }
    // In preview nothing is restored. Otherwise each stored row gives a call such as
    // setAnswer("$12_3", 3). Without CData the script stays empty.
    if (!PreviewMode) {
        lines.append(QStringLiteral("<script>"));
        ForEachRow(CData.get(), [&](const TMVDataSet &row) {
            lines.append(mv::Format("   setAnswer(\"$%d_%d\", %1:d);",
                                    {Qnumber, RowInt(row, wire::AnswerRows.RCode.name)}));
        });
        lines.append(QStringLiteral("</script>"));
    }
    return TQuestion::GetHTML() + LinesText(lines);
}

QString TSCale::GetDefJS()
{
    QStringList lines{TQuestion::GetDefJS()};
    // For question 12 this writes "var q12= Qdef(12, <sub-type>, qutext, BF12, CF12);". The
    // unindexed %d after %0:d takes the next argument, the sub-type.
    lines.append(mv::Format("var q%d= Qdef(%0:d, %d, qutext, BF%0:d, CF%0:d);",
                            {Qnumber, GetIntOption(opSubType)}));
    lines.append(mv::Format("with (q%d) {", {Qnumber}));
    if (GetFlag(qfMultiSelect))
        lines.append(QStringLiteral("    bipolarScale = true;"));
    if (GetFlag(qfShowCode))
        lines.append(QStringLiteral("    showCode = true;"));
    if (GetFlag(qfOwS))
        lines.append(QStringLiteral("    allowOwS = true;"));
    if (GetFlag(qfRequired))
        lines.append(QStringLiteral("    required = true;"));
    const int minValue = GetIntOption(opMinValue);
    // A minimum of 0 is still written, but a maximum or step is written only above 0. Anything
    // left out falls back to the page's default.
    if (minValue >= 0)
        lines.append(mv::Format("    min=%d;", {minValue}));
    const int maxValue = GetIntOption(opMaxValue);
    if (maxValue > 0)
        lines.append(mv::Format("    max=%d;", {maxValue}));
    const int step = GetIntOption(opStepValue);
    if (step > 0)
        lines.append(mv::Format("    step=%d;", {step}));
    // Pre and post text are escaped, so quotes in them cannot end the script string.
    lines.append(mv::Format("    pre_text=\"%s\";", {JSString(GetStrOption(opPreText))}));
    lines.append(mv::Format("    post_text=\"%s\";", {JSString(GetStrOption(opPostText))}));
    lines.append(mv::Format("    addQuestion(\"posq%d\");", {Qnumber}));
    lines.append(QStringLiteral("}"));
    return LinesText(lines);
}

QString TSCale::GetAnswerJS()
{
    QString s;
    const int subType = GetIntOption(opSubType);
    // A row with element 0 names the question itself ($12). Otherwise the row names the element
    // field, for example $12_5.
    ForEachRow(CData.get(), [&](const TMVDataSet &row) {
        const int element = RowInt(row, wire::AnswerRows.ele.name);
        const QString name =
            element != 0 ? mv::Format("$%d_%d", {Qnumber, element}) : mv::Format("$%d", {Qnumber});
        const int value = RowInt(row, QStringLiteral("Rcode"));
        // A horizontal scale checks a one-value list, and a slide scale sets the value. Any other
        // sub-type adds nothing.
        if (subType == qkHorizontalScale)
            s += mv::Format("setChecked(\"%s\", [%d]); ", {name, value});
        else if (subType == qkSlideScale)
            s += mv::Format("setAnswer(\"%s\", %d); ", {name, value});
    });
    return s;
}

// ---------------------------------------------------------------- document

void TSCale::WriteToDocument(TOfficeDocument &document, TOfficeText &text, TOfficeCursor &cursor)
{
    TQuestion::WriteToDocument(document, text, cursor);
    cursor.setParaStyleName(QStringLiteral("Index 3"));
    // The range as the page sets it (the definition script's rule: a minimum of 0 or
    // more, a maximum and a step above 0); what the page leaves to its default shows "?".
    // A scale with points (a horizontal or slide scale over codes) shows the points; its
    // range only where the question writes one.
    const int subType = GetIntOption(opSubType);
    const TCodeFrame *points = CodeFrame();
    const bool showsPoints =
        points && !points->IsEmpty() && (subType == qkHorizontalScale || subType == qkSlideScale);
    const bool rangeWritten = !mv::Trim(GetStrOption(opMinValue)).isEmpty()
                              || !mv::Trim(GetStrOption(opMaxValue)).isEmpty();
    const int low = GetIntOption(opMinValue), high = GetIntOption(opMaxValue);
    const int step = GetIntOption(opStepValue);
    QString range;
    // For example, min 1, max 10 and step 1 give "1 ... 10 (step 1)", while min -1 and max 5 give
    // "? ... 5". A scale that shows points, with no min or max written, leaves the range empty.
    if ((low >= 0 || high > 0) && (rangeWritten || !showsPoints))
        range = (low >= 0 ? QString::number(low) : QStringLiteral("?")) + QStringLiteral(" ... ")
                + (high > 0 ? QString::number(high) : QStringLiteral("?"));
    if (step > 0 && !range.isEmpty())
        range += mv::Format(" (step %d)", {step});
    if (const TCodeFrame *battery = BatteryFrame(); battery && !battery->IsEmpty()) {
        for (int i = 0; i < battery->Count(); ++i) {
            // "Cold|Hot": the left end label before the scale, the right one after it.
            const QString label = battery->TextAt(i);
            const qsizetype bar = label.indexOf(u'|');
            QString line;
            // With the points listed below, "Cold|Hot" becomes "Cold / Hot". With a range it
            // becomes "Cold [1 ... 10] Hot", and a label without a bar becomes "Taste: 1 ... 10".
            if (range.isEmpty()) // the points follow
                line =
                    bar < 0 ? label : label.left(bar) + QStringLiteral(" / ") + label.mid(bar + 1);
            else
                line = bar < 0 ? label + QStringLiteral(": ") + range
                               : label.left(bar) + QStringLiteral(" [") + range
                                     + QStringLiteral("] ") + label.mid(bar + 1);
            WriteCodeLineText(text, cursor, battery->CodeStrAt(i), line);
        }
    } else if (!range.isEmpty()) {
        // Without elements, the range stands on a line of its own.
        text.insertString(cursor, range, false);
        text.insertControlCharacter(cursor, ccLineBreak, false);
    }
    if (showsPoints) {
        for (int i = 0; i < points->Count(); ++i)
            WriteCodeLineText(text, cursor, points->CodeStrAt(i), points->TextAt(i));
    }
    text.insertControlCharacter(cursor, ccParagraphBreak, false);
}

// ---------------------------------------------------------------- preparation

int TSCale::Prepare(bool preview)
{
    // The base result is discarded. The base call is still needed because it sets PreviewMode,
    // clears the run flags and prepares the text that the lists and the page use.
    TQuestion::Prepare(preview);
    // The battery list is built first. When a non-empty frame filters down to nothing and no
    // open-answer flag is set, the question is recorded as skipped and the run moves to the next
    // sibling.
    if (!BuildBatteryList()) {
        MarkSkipped();
        return Next_Sibling;
    }
    // Only a horizontal scale needs the choice list; a slide scale keeps its earlier one.
    if (GetIntOption(opSubType) == qkHorizontalScale && !BuildChoiceList()) {
        MarkSkipped();
        return Next_Sibling;
    }
    return Qnumber;
}
