// Choice questions: the preview and the survey page list the answer codes with one input
// each, a radio button or, for several answers, a check box.
#include "uquestion_5_choice.h"

#include "MVConstants.h"
#include "sunit_5_helpers.h"
#include "udatacollection.h"
#include "uoffice.h"
#include "uquestion_5_codelines.h"
#include "mvwiretables.h"

#include <algorithm>

using namespace codelines;

namespace {

// Label of the button that both the preview and the survey page add when the question accepts an
// other-specify answer (OwS).
const QString OtherResponseText = QStringLiteral("Press to add other response");

// No layout needs more columns than this; a larger number (typed freely in the options
// panel) would only make the preview build a table without end.
constexpr int kMaxPreviewColumns = 100;

// Writes a flag as the script literal used in the definition lines that GetDefJS builds.
QString TrueFalse(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Built once, on the first call, by the static initializer and chained to TQuestion's properties;
// each entry maps a property name to a flag or an option of the question.
const TPropClass &TChoice::classProps()
{
    static const TPropClass props = [] {
        using namespace questionprops;
        TPropClass c(QStringLiteral("TChoice"), &TQuestion::classProps());
        addFlag(c, QStringLiteral("MultiSelect"), qfMultiSelect);
        addFlag(c, QStringLiteral("RandomizeC"), qfRandC);
        addFlag(c, QStringLiteral("OwS"), qfOwS);
        addFlag(c, QStringLiteral("OwoS"), qfOwoS);
        addFlag(c, QStringLiteral("DK"), qfDK);
        addFlag(c, QStringLiteral("None"), qfNone);
        addFlag(c, QStringLiteral("ShowCode"), qfShowCode);
        addStrOption(c, QStringLiteral("OwSPrompt"), opOwSText);
        addIntOption(c, QStringLiteral("MinValue"), opMinValue);
        addIntOption(c, QStringLiteral("MaxValue"), opMaxValue);
        addIntOption(c, QStringLiteral("Disp_cols"), opColumnNumber);
        return c;
    }();
    return props;
}

QString TChoice::InputType() const
{
    return GetFlag(qfMultiSelect) ? QStringLiteral("CheckBox") : QStringLiteral("Radio");
}

// ---------------------------------------------------------------- HTML

QString TChoice::GetPreviewHTML()
{
    const TCodeFrame *frame = CodeFrame();
    // LineCount gives 0 for a missing frame, so the loops below then write no inputs and never
    // touch the frame.
    const int n = LineCount(frame);
    TLines out;
    if (GetFlag(qfShareBattery)) {
        // One column of a page block that shares its battery: a select box only.
        out.add(mv::Format("<select name=\"%s\" id=\"%0:s\">", {HtmlID()}));
        for (int i = 0; i < n; ++i)
            out.add(mv::Format("<option value=\"%s\">%s</option>",
                               {frame->CodeStrAt(i), frame->TextAt(i)}));
        out.add(QStringLiteral("</select>"));
        return out.text();
    }

    out.add(QStringLiteral("<table width=\"80%\"><tr>"));
    // The column count is typed freely in the options panel; below 1 there is one column.
    const int columns = std::clamp(GetIntOption(opColumnNumber), 1, kMaxPreviewColumns);
    const QString type = InputType();
    int next = 0;
    // The n lines are dealt out in order, and the first n % columns columns take one extra: 7
    // lines in 3 columns hold 3, 2 and 2, while next runs from 0 to 6 across them.
    for (int c = 0; c < columns; ++c) {
        // Integer division, so three columns get 33% each; the doubled percent sign writes one
        // literal percent.
        out.add(mv::Format("<td width=%d%%>", {100 / columns}));
        const int inColumn = n / columns + (c < n % columns ? 1 : 0);
        for (int k = 0; k < inColumn; ++k, ++next) {
            const QString text = frame->TextAt(next);
            // Preview items carry only the line's code and text, not the frame's own item options;
            // a code that is not an integer becomes 0.
            const TCodeItem item = NewItem(Qnumber, type, LineCode(*frame, next), text);
            out.add(mv::Format("%s %s<br>", {item.InputHTML(0), text}));
        }
        out.add(QStringLiteral("</td>"));
    }
    out.add(QStringLiteral("</tr>"));
    if (GetFlag(qfOwS)) {
        // A span of 100 covers every column count, because the count is clamped to at most 100.
        out.add(QStringLiteral("<tr><td colspan=100>"));
        out.add(mv::Format("<input type=\"button\" value=\"%s\">", {OtherResponseText}));
        out.add(QStringLiteral("</td></tr>"));
    }
    out.add(QStringLiteral("</table>"));
    return TQuestion::GetPreviewHTML() + out.text();
}

QString TChoice::GetHTML()
{
    TLines out;
    // Only kinds qkChoice and qkMultipleChoice get the answer list; any other kind gets only the
    // base HTML and, outside the preview, the answer script.
    if (QType == qkChoice || QType == qkMultipleChoice) {
        const QString type = InputType();
        // The column count goes into the CSS columns property as stored, without the preview's
        // clamp.
        out.add(mv::Format("<ol id=\"Q%d\" style=\"list-style-type:none;columns:%d\">",
                           {Qnumber, GetIntOption(opColumnNumber)}));
        // ChoiceList is the run-time list that Prepare builds; LineCount treats a missing list as
        // empty.
        for (int i = 0; i < LineCount(ChoiceList.get()); ++i) {
            const TCodeItem item = LineItem(*ChoiceList, i, Qnumber, type);
            out.add(mv::Format("<li>%s %s</li>", {item.InputHTML(0), item.LabelHTML(0)}));
        }
        out.add(QStringLiteral("</ol>"));
        if (GetFlag(qfOwS))
            // The call holds a blank: only a quoted attribute keeps it whole.
            out.add(mv::Format(
                "<input type=\"button\" name=\"B%d\" value=\"%s\" onclick='AppendChoice(this, "
                "\"%s\")'>",
                {Qnumber, OtherResponseText, type}));
    }
    // Outside the preview, each stored answer row is set on the page again, keyed by question and
    // code: code 3 of question 12 gives setAnswer("$12_3", {code:3}), because %1:d reuses the code
    // argument.
    if (!PreviewMode) {
        out.add(QStringLiteral("<script>"));
        ForEachRow(CData.get(), [&](const TMVDataSet &row) {
            out.add(mv::Format("   setAnswer(\"$%d_%d\", {code:%1:d});",
                               {Qnumber, RowInt(row, wire::AnswerRows.RCode.name)}));
        });
        out.add(QStringLiteral("</script>"));
    }
    return TQuestion::GetHTML() + out.text();
}

// ---------------------------------------------------------------- scripts

QString TChoice::GetCheckJS()
{
    // A question that is not required gets no check script; a required one runs the base check
    // only when the count for #Qnumber is at least one.
    if (!GetFlag(qfRequired))
        return QString();
    return mv::Format(" if (CheckRCount (\"#%d\") >= 1) ", {Qnumber}) + TQuestion::GetCheckJS();
}

QString TChoice::GetDefJS()
{
    TLines out;
    out.add(TQuestion::GetDefJS());
    out.add(mv::Format("var q%d = Qdef(%0:d, qtChoice, qutext, [], CF%0:d);", {Qnumber}));
    // A kind-3 question chooses several answers; the script says so without the question
    // being changed by writing it.
    const bool multi = GetFlag(qfMultiSelect) || QType == qkMultipleChoice;
    out.add(mv::Format("with (q%d) {", {Qnumber}));
    out.add(mv::Format("     qtitle =\"%s\";", {JSString(GetStrOption(opTitle))}));
    out.add(mv::Format("     displayQTitle=%s;", {TrueFalse(GetFlag(qfDisplayQTitle))}));
    if (QType == qkChoice || QType == qkMultipleChoice)
        out.add(mv::Format("    disp_cols=%d;", {GetIntOption(opColumnNumber)}));
    if (GetFlag(qfRequired))
        out.add(QStringLiteral("    required = true;"));
    if (multi)
        out.add(QStringLiteral("    multiSelect = true;"));
    if (GetFlag(qfShowCode))
        out.add(QStringLiteral("    showCode = true;"));
    // The drop-down sub-type shows the choices in a select box instead of a list of inputs.
    if (GetIntOption(opSubType) == stDropDown)
        out.add(QStringLiteral("    useSelect = true;"));
    if (GetFlag(qfSortC))
        out.add(QStringLiteral("    sortC = true;"));

    // Each allowed extra answer writes its allow line and, only when its prompt text is set, the
    // prompt escaped by JSString; the lines follow the table's order: OwS, OwoS, None, DK.
    struct TAllow
    {
        int flag;
        const char *line;
        int prompt;
        const char *promptLine;
    };
    static const TAllow allows[] = {
        {qfOwS, "    allowOwS = true;", opOwSText, "     OwSPrompt=\"%s\";"},
        {qfOwoS, "    allowOwoS = true; ", opOwoSText, "     OwoSPrompt=\"%s\";"},
        {qfNone, "    allowNone = true;", opNoneText, "     NonePrompt=\"%s\";"},
        {qfDK, "    allowDK = true; ", opDKText, "     DKPrompt=\"%s\";"},
    };
    for (const TAllow &a : allows) {
        if (!GetFlag(a.flag))
            continue;
        out.add(QString::fromLatin1(a.line));
        const QString prompt = GetStrOption(a.prompt);
        if (!prompt.isEmpty())
            out.add(mv::Format(QString::fromLatin1(a.promptLine), {JSString(prompt)}));
    }

    // A minimum is written for 0 and above, but a maximum only above 0, so a stored maximum of 0
    // writes no limit.
    if (GetIntOption(opMinValue) >= 0)
        out.add(mv::Format("    min=%d;", {GetIntOption(opMinValue)}));
    if (GetIntOption(opMaxValue) > 0)
        out.add(mv::Format("    max=%d;", {GetIntOption(opMaxValue)}));
    if (!ETCS.isEmpty())
        out.add(ExpandReferences(Sample, ETCSScript()) + QStringLiteral(";"));
    // A column of a shared battery is not added as a question position of its own.
    if (!GetFlag(qfShareBattery))
        out.add(mv::Format("    addQuestion(\"posq%d\");", {Qnumber}));
    const QString validations = ValidationsJS();
    if (!validations.isEmpty())
        out.add(validations);
    out.add(QStringLiteral("}"));
    return out.text();
}

QString TChoice::GetAnswerJS()
{
    // A missing or closed answer set is logged and yields no script, so the page starts with
    // nothing checked.
    if (!CData) {
        LogLine(QStringLiteral("CData nil"));
        return QString();
    }
    if (!CData->active()) {
        LogLine(QStringLiteral("CData not open"));
        return QString();
    }
    // All codes go into one call: codes 1 and 4 of question 7 give q7.setChecked("$7", [1,4]); a
    // code that is not an integer is written as 0.
    if (!GetFlag(qfShareBattery)) {
        QStringList codes;
        ForEachRow(CData.get(), [&](const TMVDataSet &row) {
            codes.append(QString::number(RowInt(row, wire::AnswerRows.RCode.name)));
        });
        return mv::Format("q%d.setChecked(\"$%0:d\", [%s]);", {Qnumber, codes.join(u',')});
    }
    // A shared battery sets one answer per row, keyed by the row's element text, and ScriptValue
    // keeps any text code a string literal.
    QString s;
    ForEachRow(CData.get(), [&](const TMVDataSet &row) {
        s += mv::Format("setAnswer(\"$%d_%s\", %s);",
                        {Qnumber, JSString(RowText(row, wire::AnswerRows.ele.name)),
                         ScriptValue(mv::Trim(RowText(row, wire::AnswerRows.RCode.name)))});
    });
    return s;
}

// ---------------------------------------------------------------- listing and document

QString TChoice::GetPrintText()
{
    const bool multi = GetFlag(qfMultiSelect);
    QString s = TQuestion::GetPrintText() + PrintChoices(multi);
    QStringList marks;
    if (multi)
        marks.append(QStringLiteral("MultiSelect"));
    if (GetFlag(qfRandC))
        marks.append(QStringLiteral("Randomize"));
    // The marks end in a comma and run straight into the counts, as in "MultiSelect,Randomize,Min
    // count=1, Max count=3".
    if (!marks.isEmpty())
        s += marks.join(u',') + QStringLiteral(",");
    s += mv::Format("Min count=%d, Max count=%d",
                    {GetIntOption(opMinValue), GetIntOption(opMaxValue)})
         + CRLF();
    return s;
}

void TChoice::WriteToDocument(TOfficeDocument &document, TOfficeText &text, TOfficeCursor &cursor)
{
    TQuestion::WriteToDocument(document, text, cursor);
    if (const TCodeFrame *frame = CodeFrame())
        frame->WriteToDocument(document, text, cursor);
    // The OwoS and OwS lines both print code 99008; None and DK print 99098 and 99099.
    if (GetFlag(qfOwoS))
        WriteCodeLine(text, cursor, 99008, GetStrOption(opOwoSText));
    if (GetFlag(qfOwS))
        WriteCodeLine(text, cursor, 99008, GetStrOption(opOwSText) + QStringLiteral("spec:___"));
    if (GetFlag(qfNone))
        WriteCodeLine(text, cursor, 99098, GetStrOption(opNoneText));
    if (GetFlag(qfDK))
        WriteCodeLine(text, cursor, 99099, GetStrOption(opDKText));
    // The break ends the list's paragraph, so the next question's heading starts on a new one.
    text.insertControlCharacter(cursor, ccParagraphBreak, false);
}

// ---------------------------------------------------------------- run time

int TChoice::Prepare(bool preview)
{
    TQuestion::Prepare(preview);
    // A list with nothing left to offer marks the question skipped and moves on to its next
    // sibling.
    if (!BuildChoiceList()) {
        MarkSkipped();
        return Next_Sibling;
    }
    int least = GetIntOption(opMinValue);
    // A required question with no minimum needs one answer: with a single remaining choice and no
    // extra answers, 1 <= 1 holds, and that choice becomes the answer.
    if (least == 0 && GetFlag(qfRequired))
        least = 1;
    const bool offersMore = GetFlag(qfOwoS) || GetFlag(qfOwS) || GetFlag(qfNone) || GetFlag(qfDK);
    if (ChoiceList->Count() <= least && !offersMore) {
        // Every remaining choice has to be taken: it is the answer.
        if (DataCollection)
            DataCollection->StoreCodeList(ProjectID, RuntimeID, Qnumber, SampleLoopPath(),
                                          *ChoiceList, false);
        return Next_Sibling;
    }
    return Qnumber;
}
