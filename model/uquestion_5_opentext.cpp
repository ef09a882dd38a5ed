/*
 * Renders free-text questions for the survey page, its scripts, the plain listing and the office
 * document, each override appending to what TQuestion writes. Short text gives one text input per
 * run-time battery element. Long text gives one textarea filled from the first stored answer row.
 * A user-defined form gets only its script definition and answer replay. Prepare builds the
 * battery list that GetHTML reads, except for long text, which is always asked.
 */
#include "uquestion_5_opentext.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "mvscript.h"
#include "mvtext.h"
#include "uoffice.h"
#include "uquestion_5_kindhelpers.h"
#include "mvwiretables.h"

using namespace kindhelpers;

namespace {

// Stored answer text uses CR LF line breaks; GetAnswerJS matches this pair, and the listing writes
// it.
const QString CRLF = QStringLiteral("\r\n");

QString TrueFalse(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// One text input of the question: its label and input elements.
struct TInputCell
{
    // Label markup of the item, placed in the first table cell, or before the input in a list
    // item.
    QString label;
    QString input;
};

TInputCell Cell(const TCodeItem &item)
{
    return {item.LabelHTML(0), item.InputHTML(0)};
}

} // namespace

const TPropClass &TOpenText::classProps()
{
    // The Size property is stored in the opColumnNumber slot, which GetDefJS writes out as ncol.
    static const TPropClass props = [] {
        using namespace questionprops;
        TPropClass c(QStringLiteral("TOpenText"), &TQuestion::classProps());
        addFlag(c, QStringLiteral("BOwS"), qfBOwS);
        addFlag(c, QStringLiteral("BOwoS"), qfBOwoS);
        addFlag(c, QStringLiteral("DoubleCheck"), qfDoubleCheck);
        addStrOption(c, QStringLiteral("InputPattern"), opInputPattern);
        addStrOption(c, QStringLiteral("Pre_Text"), opPreText);
        addStrOption(c, QStringLiteral("Post_Text"), opPostText);
        addIntOption(c, QStringLiteral("Size"), opColumnNumber);
        return c;
    }();
    return props;
}

// ---------------------------------------------------------------- HTML

QString TOpenText::GetPreviewHTML()
{
    // As a cell of a share-battery page the question is only its input.
    if (GetFlag(qfShareBattery))
        return QStringLiteral("<input type=text size=30>");

    // Every preview row shares the question's pre and post text.
    const QString pre = GetStrOption(opPreText);
    const QString post = GetStrOption(opPostText);
    // Each row builds a fresh item, so preview inputs carry no per-line options.
    const auto row = [&](int code, const QString &text, const QString &type) {
        TCodeItem item;
        item.QNo = Qnumber;
        item.HtmlType = type;
        item.Code = code;
        item.CodeText = text;
        item.SetTextOption(101, pre);
        item.SetTextOption(102, post);
        const TInputCell cell = Cell(item);
        return mv::Format("<tr><td>%s</td><td>%s</td></tr>", {cell.label, cell.input});
    };

    QStringList lines{QStringLiteral("<table>")};
    const TCodeFrame *battery = BatteryFrame();
    if (LineCount(battery) > 0) {
        // Battery rows are always single-line inputs. Only the lone row of an empty battery
        // becomes a textarea, and only for kinds other than short text.
        for (int i = 0; i < battery->Count(); ++i)
            lines.append(row(CodeOrZero(*battery, i), battery->TextAt(i), QStringLiteral("text")));
    } else {
        lines.append(
            row(0, QString(),
                QType == qkShortText ? QStringLiteral("text") : QStringLiteral("textarea")));
    }
    if (GetFlag(qfBOwS)) {
        lines.append(QStringLiteral("<tr><td colspan=2>"));
        lines.append(mv::Format("<input type=\"button\" value=\"%s\"><br>",
                                {QStringLiteral("Press to Add Others")}));
        lines.append(QStringLiteral("</td></tr>"));
    }
    lines.append(QStringLiteral("</table>"));
    return TQuestion::GetPreviewHTML() + LinesText(lines);
}

QString TOpenText::GetHTML()
{
    QStringList lines;
    // Short text lists one input per run-time battery line; with no BatteryList the list is empty.
    if (QType == qkShortText) {
        lines.append(mv::Format("<ul id=\"Q%d\">", {Qnumber}));
        if (BatteryList) {
            for (int i = 0; i < BatteryList->Count(); ++i) {
                // The line's own input options stay; code and text are the line's.
                const TCodeItem *own = BatteryList->Item(i);
                TCodeItem item = own ? *own : TCodeItem();
                item.QNo = Qnumber;
                item.HtmlType = QStringLiteral("text");
                item.Code = CodeOrZero(*BatteryList, i);
                item.CodeText = BatteryList->TextAt(i);
                const TInputCell cell = Cell(item);
                lines.append(mv::Format("<li>%s %s</li>", {cell.label, cell.input}));
            }
        }
        lines.append(QStringLiteral("</ul>"));
        if (GetFlag(qfBOwS))
            lines.append(mv::Format("<input type=\"button\" value=\"%s\" name=\"B%d\" "
                                    "class=\"OtherButton\" onclick=\"AppendStringList(this)\">"
                                    "<br>",
                                    {QStringLiteral("Press here to add others"), Qnumber}));
        if (!PreviewMode) {
            lines.append(QStringLiteral("<script>"));
            // A stored row with element 3, code 7 and text abc for question 5 gives
            // setAnswer("$5_3", {code:7, caption:"abc"}), with the text escaped for a script
            // string.
            ForEachRow(CData.get(), [&](const TMVDataSet &row) {
                lines.append(mv::Format("   setAnswer(\"$%d_%d\", {code:%d, caption:\"%s\"});",
                                        {Qnumber, RowInt(row, wire::AnswerRows.ele.name),
                                         RowInt(row, wire::AnswerRows.RCode.name),
                                         JSString(RowText(row, wire::AnswerRows.RText.name))}));
            });
            lines.append(QStringLiteral("</script>"));
        }
    } else if (QType == qkLongText) {
        // For question 5 the id is "#5", and the name adds the stored code after a tilde, e.g.
        // "#5~0" when there is no answer.
        const QString name = QStringLiteral("#") + QString::number(Qnumber);
        QString answer;
        int code = 0;
        // Only the first row of an active answer set is read. In preview, or with no rows, the box
        // is empty and the code is 0.
        if (!PreviewMode && CData && CData->active()) {
            CData->first();
            if (!CData->eof()) {
                answer = RowText(*CData, wire::AnswerRows.RText.name);
                code = RowInt(*CData, wire::AnswerRows.RCode.name);
            }
        }
        lines.append(TableStartHTML());
        lines.append(QStringLiteral("<td>&nbsp;&nbsp;&nbsp;&nbsp;"));
        // The answer is HTML-escaped, so any markup in it shows as text inside the textarea.
        lines.append(mv::Format("<textarea cols=\"80\" rows=\"6\" wrap=\"virtual\" name=\"%s~%d\" "
                                "id=\"%s\" onChange=\"setOA(this)\">%s</textarea>",
                                {name, code, name, HtmlEscaped(answer)}));
        lines.append(QStringLiteral("</td></table>"));
    }
    return TQuestion::GetHTML() + LinesText(lines);
}

// ---------------------------------------------------------------- scripts

QString TOpenText::GetDefJS()
{
    // Each kind opens its own with block. Long text passes an empty battery array, and the
    // user-defined form passes qtUDF as its type.
    QStringList lines{TQuestion::GetDefJS()};
    const bool required = GetFlag(qfRequired);
    if (QType == qkShortText) {
        lines.append(mv::Format("var q%d= Qdef(%0:d, %d, qutext, BF%0:d, []);",
                                {Qnumber, GetIntOption(opSubType)}));
        lines.append(mv::Format("with (q%d) {", {Qnumber}));
        lines.append(mv::Format("     qtitle =\"%s\";", {JSString(GetStrOption(opTitle))}));
        lines.append(mv::Format("     displayQTitle=%s;", {TrueFalse(GetFlag(qfDisplayQTitle))}));
        if (GetFlag(qfBOwS))
            lines.append(QStringLiteral("    allowOwS = true;"));
        const QString pattern = GetStrOption(opInputPattern);
        if (!pattern.isEmpty())
            lines.append(mv::Format("    inputPattern=\"%s\";", {JSString(pattern)}));
        lines.append(mv::Format("    pre_text=\"%s\";", {JSString(GetStrOption(opPreText))}));
        lines.append(mv::Format("    post_text=\"%s\";", {JSString(GetStrOption(opPostText))}));
        // ncol is written as a quoted string holding the Size option.
        lines.append(mv::Format("    ncol=\"%d\";", {GetIntOption(opColumnNumber)}));
        if (required)
            lines.append(QStringLiteral("    required = true;"));
        if (GetFlag(qfDoubleCheck))
            lines.append(QStringLiteral("    doubleCheck = true;"));
    } else if (QType == qkLongText) {
        lines.append(mv::Format("var q%d=Qdef(%0:d, %d, qutext, [], []);",
                                {Qnumber, GetIntOption(opSubType)}));
        lines.append(mv::Format("with (q%d) {", {Qnumber}));
        if (required)
            lines.append(QStringLiteral("    required = true;"));
    } else if (QType == qkUserDefinedForm) {
        lines.append(mv::Format("var q%d= Qdef(%0:d, qtUDF, qutext, BF%0:d, []);", {Qnumber}));
        lines.append(mv::Format("with (q%d) {", {Qnumber}));
    }
    // Here the ETCS script is written as stored, with no reference expansion.
    if (!ETCS.isEmpty())
        lines.append(ETCSScript() + QStringLiteral(";"));
    if (!GetFlag(qfShareBattery))
        lines.append(mv::Format("    addQuestion(\"posq%d\");", {Qnumber}));
    lines.append(QStringLiteral("}"));
    return LinesText(lines);
}

QString TOpenText::GetAnswerJS()
{
    QString s;
    ForEachRow(CData.get(), [&](const TMVDataSet &row) {
        QString name;
        if (QType == qkShortText) {
            // An element of 0 gives the bare name $5 for question 5; element 3 gives $5_3.
            const int element = RowInt(row, wire::AnswerRows.ele.name);
            name = element != 0 ? mv::Format("$%d_%d", {Qnumber, element})
                                : mv::Format("$%d", {Qnumber});
        } else if (QType == qkLongText) {
            name = mv::Format("$%d", {Qnumber});
        } else if (QType == qkUserDefinedForm) {
            // A Subs value such as "#5@2" is rewritten to the page name "$5_2".
            name = RowText(row, wire::AnswerRows.Subs.name);
            name.replace(u'#', u'$');
            name.replace(u'@', u'_');
        }
        // A line break of the answer is written as one "\n".
        QString answer = RowText(row, wire::AnswerRows.RText.name);
        answer.replace(CRLF, QStringLiteral("\n"));
        s += mv::Format(
            "setAnswer(\"%s\", %d, \"%s\");",
            {JSString(name), RowInt(row, wire::AnswerRows.RCode.name), JSString(answer)});
    });
    return s;
}

// ---------------------------------------------------------------- listing and document

QString TOpenText::GetPrintText()
{
    QString s = TQuestion::GetPrintText();
    // Long text skips the battery and prints a writing line of 33 underscores.
    if (QType == qkLongText)
        return s + CRLF + QString(33, u'_') + CRLF;
    s += PrintBattery();
    s += QStringLiteral("\t")
         + mv::Format("Format: %s ______ %s", {GetStrOption(opPreText), GetStrOption(opPostText)})
         + CRLF;
    // A tab line is written even when the elements are not randomized.
    s += CRLF + QStringLiteral("\t");
    if (GetFlag(qfRandB))
        s += QStringLiteral("Randomize Battery");
    return s + CRLF + CRLF;
}

void TOpenText::WriteToDocument(TOfficeDocument &document, TOfficeText &text, TOfficeCursor &cursor)
{
    TQuestion::WriteToDocument(document, text, cursor);
    // Without a battery the question still shows the line the respondent writes on.
    const TCodeFrame *battery = BatteryFrame();
    const QString pre = GetStrOption(opPreText);
    const QString post = GetStrOption(opPostText);
    cursor.setParaStyleName(QStringLiteral("Index 3"));
    // A battery frame with lines lists them, followed by the other-entry lines. A missing or empty
    // frame gives one blank of 24 underscores between the pre and post text.
    if (battery && !battery->IsEmpty()) {
        for (int i = 0; i < battery->Count(); ++i)
            WriteInputLineText(text, cursor, battery->CodeStrAt(i), battery->TextAt(i), pre, post);
        if (GetFlag(qfBOwoS))
            WriteInputLine(text, cursor, 99003, GetStrOption(opOwoSText), pre, post);
        if (GetFlag(qfBOwS))
            WriteInputLine(text, cursor, 99003, GetStrOption(opOwSText), pre,
                           post + QStringLiteral("spec:___"));
    } else {
        text.insertString(cursor, mv::Format("%s (%s) %s", {pre, QString(24, u'_'), post}), false);
    }
    text.insertControlCharacter(cursor, ccParagraphBreak, false);
}

// ---------------------------------------------------------------- preparation

int TOpenText::Prepare(bool preview)
{
    // Long text has no battery to build and is always asked. The other kinds are skipped, with
    // control passing to the next sibling, when BuildBatteryList finds nothing.
    TQuestion::Prepare(preview);
    if (QType == qkLongText)
        return Qnumber;
    if (BuildBatteryList())
        return Qnumber;
    MarkSkipped();
    return Next_Sibling;
}
