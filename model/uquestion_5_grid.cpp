// Grid questions: the battery elements crossed with the answer codes, one input per cell.
#include "uquestion_5_grid.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "uoffice.h"
#include "uquestion_5_codelines.h"
#include "mvwiretables.h"

using namespace codelines;

namespace {

// A style attribute that Stripe places inside th, td and tr tags.
const QString BlueStripe = QStringLiteral("style=\"background-color:#E0E5FA\"");
const QString AddOtherChoiceText = QStringLiteral("Press here to add other choice");

// Every second row or column is striped, from the second on.
QString Stripe(int i)
{
    // Other indexes get an empty string, so the Format slot leaves only a blank inside the tag.
    // For example, i = 0 is plain and i = 1 is striped.
    return i % 2 == 1 ? BlueStripe : QString();
}

QString TrueFalse(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString AddOtherChoiceButton(int qno)
{
    // The button is named "B" plus the question number, and its click hands the button to
    // AppendGrid. Both the preview and the survey page add it.
    return mv::Format("<input type=\"button\" value=\"%s\" name=\"B%d\" "
                      "onclick=\"AppendGrid(this)\"> <br>",
                      {AddOtherChoiceText, qno});
}

// "code. text" of a frame line, the code as written.
QString Heading(const TCodeFrame &f, int i)
{
    return mv::Format("%s. %s", {f.CodeStrAt(i), f.TextAt(i)});
}

} // namespace

TGrid::TGrid(const QString &projectId, int runtimeId) : TQuestion(projectId, runtimeId)
{
    // Every grid is stored as kind 16; the factory then applies the wanted kind,
    // which puts 15, 16 or 17 into SubType.
    SetQType(qkHorizontalGrid);
    // Vertical reads SubType, so a grid that is never given another kind counts as horizontal.
    SetIntOption(opSubType, qkHorizontalGrid);
}

const TPropClass &TGrid::classProps()
{
    static const TPropClass props = [] {
        using namespace questionprops;
        TPropClass c(QStringLiteral("TGrid"), &TQuestion::classProps());
        addFlag(c, QStringLiteral("MultiSelect"), qfMultiSelect);
        addFlag(c, QStringLiteral("BOwS"), qfBOwS);
        addFlag(c, QStringLiteral("BOwoS"), qfBOwoS);
        addFlag(c, QStringLiteral("OwS"), qfOwS);
        addFlag(c, QStringLiteral("OwoS"), qfOwoS);
        addFlag(c, QStringLiteral("DK"), qfDK);
        addFlag(c, QStringLiteral("None"), qfNone);
        addFlag(c, QStringLiteral("ShowCode"), qfShowCode);
        addStrOption(c, QStringLiteral("DisableInputs"), opDisableInputs);
        addStrOption(c, QStringLiteral("OwSPrompt"), opOwSText);
        return c;
    }();
    return props;
}

bool TGrid::Vertical() const
{
    const int subType = GetIntOption(opSubType);
    // Any SubType other than 15 or 17, including 16 or an unexpected value, lays the grid out
    // horizontally.
    return subType == qkExclusiveGrid || subType == qkVerticalGrid;
}

// ---------------------------------------------------------------- HTML

QString TGrid::GetPreviewHTML()
{
    // The preview draws the design-time frames, not the run-time lists that Prepare builds.
    const TCodeFrame *battery = BatteryFrame();
    const TCodeFrame *codes = CodeFrame();
    const int nb = LineCount(battery);
    const int nc = LineCount(codes);
    const QString type =
        GetFlag(qfMultiSelect) ? QStringLiteral("checkbox") : QStringLiteral("radio");
    TLines out;
    out.add(mv::Format("<table id=\"%s\" cellpadding=3 border=1 cellspacing=0>", {HtmlID()}));
    out.add(QStringLiteral("<tr><th></th>"));
    // In a vertical grid the battery elements head the columns and the codes label the rows; a
    // horizontal grid swaps the two.
    if (Vertical()) {
        for (int i = 0; i < nb; ++i)
            out.add(mv::Format("<th align=center %s>%s</th>", {Stripe(i), battery->TextAt(i)}));
        out.add(QStringLiteral("</tr>"));
        for (int i = 0; i < nc; ++i) {
            out.add(mv::Format("<tr><th style=\"background-color:#E3F4E3\">%s</th>",
                               {codes->TextAt(i)}));
            // A static picture: every input of a code row shares the row's name.
            const TCodeItem item = NewItem(Qnumber, type, LineCode(*codes, i), {}, true);
            for (int j = 0; j < nb; ++j)
                out.add(mv::Format("<td align=center %s>%s</td>", {Stripe(j), item.InputHTML(0)}));
            out.add(QStringLiteral("</tr>"));
        }
    } else {
        for (int i = 0; i < nc; ++i)
            out.add(mv::Format("<th width=\"%d%%\" align=\"center\" "
                               "style=\"background-color:#E3F4E3\">%s</th>",
                               {65 / nc, codes->TextAt(i)}));
        out.add(QStringLiteral("</tr>"));
        for (int i = 0; i < nb; ++i) {
            out.add(mv::Format("<tr %s><th>%s</th>", {Stripe(i), battery->TextAt(i)}));
            for (int j = 0; j < nc; ++j) {
                const TCodeItem item = NewItem(Qnumber, type, LineCode(*codes, j));
                out.add(mv::Format("<td align=center>%s</td>", {item.InputHTML(0)}));
            }
            out.add(QStringLiteral("</tr>"));
        }
    }
    out.add(QStringLiteral("</table>"));
    // The preview tests the stored OwS flag directly, while GetHTML asks OffersOtherChoice, which
    // Prepare can switch on.
    if (GetFlag(qfOwS))
        out.add(AddOtherChoiceButton(Qnumber));
    return TQuestion::GetPreviewHTML() + out.text();
}

QString TGrid::GetHTML()
{
    // The run-time lists: the survey page shows what Prepare left to ask.
    const TCodeList *battery = BatteryList.get();
    const TCodeList *codes = ChoiceList.get();
    const int nb = LineCount(battery);
    const int nc = LineCount(codes);
    const QString type =
        GetFlag(qfMultiSelect) ? QStringLiteral("checkbox") : QStringLiteral("radio");
    TLines out;
    // One input group per battery element: the element's code is in every input's name.
    if (Vertical()) {
        out.add(mv::Format("<table id=\"%s\" width=\"90%%\" align=\"center\" cellpadding=3 "
                           "border=1 cellspacing=0>",
                           {HtmlID()}));
        out.add(QStringLiteral("<tr><td width=\"15%\"></td>"));
        for (int i = 0; i < nb; ++i)
            out.add(mv::Format("<td width=\"%d%%\" align=center %s>%s</td>",
                               {85 / nb, Stripe(i), battery->TextAt(i)}));
        out.add(QStringLiteral("</tr>"));
        for (int i = 0; i < nc; ++i) {
            out.add(mv::Format("<tr><td style=\"background-color:#E3F4E3\">%s</td>",
                               {codes->TextAt(i)}));
            // Each code row computes its code once. Every cell takes its input from battery line
            // j, so inputs are grouped per element and carry the code of their row.
            const int code = LineCode(*codes, i);
            for (int j = 0; j < nb; ++j) {
                const TCodeItem item = LineItem(*battery, j, Qnumber, type, true);
                out.add(
                    mv::Format("<td align=center %s>%s</td>", {Stripe(j), item.InputHTML(code)}));
            }
            out.add(QStringLiteral("</tr>"));
        }
    } else {
        out.add(mv::Format("<table id=\"%s\" width=\"90%%\" align=\"center\" cellpadding=5 "
                           "border=1 cellspacing=0>",
                           {HtmlID()}));
        // A 35% label column, then 65/nc per code; for example, 5 codes give 13% each.
        out.add(QStringLiteral("<tr><td width=\"35%\"></td>"));
        for (int i = 0; i < nc; ++i)
            out.add(mv::Format("<td width=\"%d%%\" align=\"center\" "
                               "style=\"background-color:#E3F4E3\">%s</td>",
                               {65 / nc, codes->TextAt(i)}));
        out.add(QStringLiteral("</tr>"));
        for (int i = 0; i < nb; ++i) {
            // One input item per battery row is reused across that row's cells, and each cell
            // passes a different answer code.
            const TCodeItem item = LineItem(*battery, i, Qnumber, type, true);
            out.add(mv::Format("<tr %s><td>%s</td>", {Stripe(i), battery->TextAt(i)}));
            for (int j = 0; j < nc; ++j)
                out.add(
                    mv::Format("<td align=center>%s</td>", {item.InputHTML(LineCode(*codes, j))}));
            out.add(QStringLiteral("</tr>"));
        }
    }
    out.add(QStringLiteral("</table>"));
    if (OffersOtherChoice())
        out.add(AddOtherChoiceButton(Qnumber));
    // On a live page, a script restores the stored answers, with one setAnswer call per answer row
    // built from the question number, the element and the answer code.
    if (!PreviewMode) {
        out.add(QStringLiteral("<script>"));
        ForEachRow(CData.get(), [&](const TMVDataSet &row) {
            out.add(mv::Format("   setAnswer(\"$%d_%d~%d\", {code:%2:d});",
                               {Qnumber, RowInt(row, wire::AnswerRows.ele.name),
                                RowInt(row, wire::AnswerRows.RCode.name)}));
        });
        // With the set-only flag, the question's "Q" name is handed to assignSetOnly.
        if (GetFlag(qfGridSetOnly))
            out.add(mv::Format("    assignSetOnly (\"Q%d\");", {Qnumber}));
        out.add(QStringLiteral("</script>"));
    }
    return TQuestion::GetHTML() + out.text();
}

// ---------------------------------------------------------------- scripts

QString TGrid::GetDefJS()
{
    // A script object named q plus the question number is built by Qdef with the SubType and then
    // configured inside a with block. Only flags that are set produce lines, so anything unset
    // keeps the script's own default.
    TLines out;
    out.add(TQuestion::GetDefJS());
    out.add(mv::Format("var q%d= Qdef(%0:d, %d, qutext, BF%0:d, CF%0:d);",
                       {Qnumber, GetIntOption(opSubType)}));
    out.add(mv::Format("with (q%d) {", {Qnumber}));
    out.add(mv::Format("     qtitle =\"%s\";", {JSString(GetStrOption(opTitle))}));
    out.add(mv::Format("     displayQTitle=%s;", {TrueFalse(GetFlag(qfDisplayQTitle))}));
    // Either BOwS or OwS turns on allowOwS; the prompt line is written only when the OwS text is
    // not empty.
    if (GetFlag(qfBOwS) || GetFlag(qfOwS)) {
        out.add(QStringLiteral("    allowOwS = true;"));
        const QString prompt = GetStrOption(opOwSText);
        if (!prompt.isEmpty())
            out.add(mv::Format("    obtext = \"%s\";", {JSString(prompt)}));
    }
    if (GetFlag(qfRequired))
        out.add(QStringLiteral("    required = true;"));
    if (GetFlag(qfMultiSelect))
        out.add(QStringLiteral("    multiSelect = true;"));
    if (GetFlag(qfShowCode))
        out.add(QStringLiteral("    showCode = true;"));
    if (GetFlag(qfNone)) {
        out.add(QStringLiteral("    allowNone = true;"));
        const QString prompt = GetStrOption(opNoneText);
        // The None and DK prompts are tested after trimming but written as stored, so an all-blank
        // prompt is left out entirely.
        if (!mv::Trim(prompt).isEmpty())
            out.add(mv::Format("     NonePrompt=\"%s\";", {JSString(prompt)}));
    }
    if (GetFlag(qfDK)) {
        out.add(QStringLiteral("    allowDK = true;"));
        const QString prompt = GetStrOption(opDKText);
        if (!mv::Trim(prompt).isEmpty())
            out.add(mv::Format("     DKPrompt=\"%s\";", {JSString(prompt)}));
    }
    if (!ETCS.isEmpty())
        out.add(ETCSScript() + QStringLiteral(";"));
    // addQuestion runs unless qfShareBattery is set.
    if (!GetFlag(qfShareBattery))
        out.add(mv::Format("    addQuestion(\"posq%d\");", {Qnumber}));
    const QString disabled = mv::Trim(GetStrOption(opDisableInputs));
    if (!disabled.isEmpty()) {
        // Each input name becomes a string of the script; "#@" names the question's own.
        QString names = disabled;
        // For example, with Qnumber 7 and DisableInputs "#@1, #@2", the names become $7_1 and
        // $7_2, and the line reads disableInput(['$7_1','$7_2']). Each name is trimmed and escaped
        // for single quotes.
        names.replace(QStringLiteral("#@"), mv::Format("$%d_", {Qnumber}));
        mv::TStringList items;
        items.setCommaText(names);
        QStringList quoted;
        for (int i = 0; i < items.count(); ++i)
            quoted.append(QStringLiteral("'") + JSString(mv::Trim(items[i]), u'\'')
                          + QStringLiteral("'"));
        out.add(mv::Format("     disableInput([%s]);", {quoted.join(u',')}));
    }
    out.add(QStringLiteral("}"));
    return out.text();
}

QString TGrid::GetAnswerJS()
{
    // Writes one setChecked call per answer row, naming the input by question and element and
    // passing the code in an array. With no rows, or an inactive dataset, the result is empty.
    QString s;
    ForEachRow(CData.get(), [&](const TMVDataSet &row) {
        s += mv::Format("setChecked(\"$%d_%d\", [%d]);",
                        {Qnumber, RowInt(row, wire::AnswerRows.ele.name),
                         RowInt(row, wire::AnswerRows.RCode.name)});
    });
    return s;
}

// ---------------------------------------------------------------- listing and document

QString TGrid::GetPrintText()
{
    // The battery is printed first, then an optional Randomize Battery line, then the choices
    // printed as multi-select or not.
    QString s = TQuestion::GetPrintText() + PrintBattery();
    if (GetFlag(qfRandB))
        s += CRLF() + QStringLiteral("\tRandomize Battery") + CRLF();
    return s + PrintChoices(GetFlag(qfMultiSelect));
}

void TGrid::WriteToDocument(TOfficeDocument &document, TOfficeText &text, TOfficeCursor &cursor)
{
    TQuestion::WriteToDocument(document, text, cursor);
    // Only SubType 16 puts the battery in the rows; 15 and 17 put the codes there, matching
    // Vertical.
    const bool elementsInRows = GetIntOption(opSubType) == qkHorizontalGrid;
    const TCodeFrame *rows = elementsInRows ? BatteryFrame() : CodeFrame();
    const TCodeFrame *columns = elementsInRows ? CodeFrame() : BatteryFrame();
    QStringList rowLabels, headings;
    for (int i = 0; i < LineCount(rows); ++i)
        rowLabels << Heading(*rows, i);
    for (int i = 0; i < LineCount(columns); ++i)
        headings << Heading(*columns, i);
    // Column widths keep every heading's words whole; headings that do not fit beside the
    // row labels continue in a further table, with the row labels again.
    const int nr = int(rowLabels.size());
    // Tables after the first are preceded by a paragraph break, so consecutive parts do not run
    // together.
    bool first = true;
    for (const TLabelledTablePart &part : LayOutLabelledTable(rowLabels, headings)) {
        if (!first)
            text.insertControlCharacter(cursor, ccParagraphBreak, false);
        first = false;
        const std::shared_ptr<TOfficeTable> table = document.createTextTable();
        // One extra row and one extra column hold the headings and the row labels, and cell (0,0)
        // stays empty. Every part repeats all row labels and shows only its own slice of the
        // headings.
        table->initialize(nr + 1, part.columnCount + 1);
        text.insertTextContent(cursor, *table, false);
        SetColumnWidths(*table, part);
        for (int i = 0; i < nr; ++i)
            table->setCellString(TableCellName(0, i + 1), rowLabels.at(i));
        // Past "Z" the columns carry the names the suite gives them.
        for (int i = 0; i < part.columnCount; ++i)
            table->setCellString(TableCellName(i + 1, 0), headings.at(part.firstColumn + i));
    }
    // The last table ends its paragraph, keeping the next question's text out of the table.
    text.insertControlCharacter(cursor, ccParagraphBreak, false);
}

// ---------------------------------------------------------------- run time

int TGrid::Prepare(bool preview)
{
    // The base preparation runs first. Turning on the run-time OwS flag here is what makes
    // OffersOtherChoice true for a vertical grid with BOwS.
    TQuestion::Prepare(preview);
    // The elements a respondent added to a vertical grid are its other answers: the answer
    // list takes them in, for this page only.
    if (Vertical() && GetFlag(qfBOwS))
        RunFlagsOn |= qfOwS;
    // Each preparation starts from a fresh, empty answer list. The question is asked, returning
    // its own number, only when both lists are built; otherwise it is marked skipped and the
    // interview moves to the next sibling.
    ChoiceList = std::make_unique<TCodeList>();
    if (BuildBatteryList() && BuildChoiceList())
        return Qnumber;
    MarkSkipped();
    return Next_Sibling;
}
