// What every question writes for a reader: the preview and page HTML, the page scripts,
// the plain-text listing and the office document. The kind classes append their own
// output to these.
#include "uquestion_5.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "mvdataset.h"
#include "mvscript.h"
#include "mvtext.h"
#include "uoffice.h"
#include "uquestion_5_frames.h"
#include "mvwiretables.h"
#include "uquestion_5_kindhelpers.h"

#include <algorithm>

#include <QRegularExpression>

namespace {

// Line breaks in question text and in the listing are CR LF pairs.
const QString CRLF = QStringLiteral("\r\n");

QString BreaksToHtml(QString text)
{
    // Each CR LF pair becomes "<br />"; a lone LF is left as it is.
    return text.replace(CRLF, QStringLiteral("<br />"));
}

// A frame that belongs to the question (or none, read as an empty one of its own).
bool IsOwnFrame(const TCodeFrame *f, int qno)
{
    // For question 5, a frame whose Id is 5 or -5 counts as its own.
    return !f || qframes::Id(*f) == qno || qframes::Id(*f) == -qno;
}

// A null or empty own frame prints "(None)", and an own frame with lines prints a line break and
// then its list. A frame of another question prints beforeShared followed by, e.g., "Synced to
// #7".
QString OwnOrSharedList(const TCodeFrame *f, int qno, const QString &separator,
                        const QString &beforeShared)
{
    if (IsOwnFrame(f, qno)) {
        if (!f || f->IsEmpty())
            return QStringLiteral("(None)");
        return CRLF + f->ListText(separator);
    }
    return beforeShared + mv::Format("Synced to #%d", {qframes::Id(*f)});
}

QString OtherLine(int code, const QString &separator, const QString &text)
{
    // For code 99003 and separator ". " this gives a tab, "99003. ", the text and CR LF.
    return QStringLiteral("\t") + mv::Format("%d%s %s%s", {code, separator, text, CRLF});
}

// The blanks of a script line doubled, except inside its string literals ("...", '...',
// `...`), which keep the text as written.
QString DoubleBlanksOutsideLiterals(const QString &line)
{
    QString out;
    out.reserve(line.size() + 8);
    QChar quote; // null outside a literal
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        out += c;
        // Outside a literal, each blank is written twice and a quote character opens a literal; a
        // backslash has no effect there.
        if (quote.isNull()) {
            if (c == u' ')
                out += c;
            else if (c == u'"' || c == u'\'' || c == u'`')
                quote = c;
        } else if (c == u'\\' && i + 1 < line.size()) {
            out += line.at(++i);
        } else if (c == quote) {
            quote = QChar();
        }
    }
    return out;
}

// A reference value in a caption of a script array: text of the caption's HTML, inside a
// script string literal.
QString CaptionValue(const QString &value)
{
    // The value is escaped for HTML first, then for the script string that holds it.
    return JSString(HtmlEscaped(value));
}

// Labels printed after the element or choice list for the two other-entry flags.
const QString OtherText = QStringLiteral("기타");
const QString OtherSpecifyText = QStringLiteral("기타(specify:)");

} // namespace

// ---------------------------------------------------------------- HTML

QString TQuestion::HtmlID() const
{
    // Question 5 gives "Q5", which is also the table id used by TableStartHTML.
    return QStringLiteral("Q") + QString::number(Qnumber);
}

QString TQuestion::TableStartHTML() const
{
    return QStringLiteral("<table id=\"") + HtmlID()
           + QStringLiteral("\" align=\"center\" cellpadding=0 cellspacing=3 border=0>");
}

QString TQuestion::GetPreviewHTML()
{
    QString s = QStringLiteral("<br><br>") + CRLF;
    QString text = GetQText();
    if (QType == qkUserDefinedForm) {
        // "#@" in a form stands for the question's own items.
        text.replace(QStringLiteral("#@"),
                     QStringLiteral("#") + QString::number(Qnumber) + QStringLiteral("@"));
        s += BreaksToHtml(text) + CRLF;
    } else {
        s += QStringLiteral("<p class=\"qtext\">") + BreaksToHtml(text) + QStringLiteral("</p>")
             + CRLF;
    }
    return s;
}

QString TQuestion::GetHTML()
{
    // Outside preview mode the base adds nothing to the page.
    if (!PreviewMode)
        return QString();
    // The page shows the prepared text as HTML; the script form is for the scripts.
    const QString text =
        QName.isEmpty() ? PreparedHtml : mv::Format("[%s] %s", {QName, PreparedHtml});
    // The error element E plus the number starts hidden or shown as set by the GetCheckJS
    // fragment.
    return mv::Format("<div id=E%d class=\"ErrorMessage\">** %s</div>",
                      {Qnumber, QStringLiteral("You have to answer to this question")})
           + CRLF + mv::Format("<p class=\"qtext\">%s</p>", {text}) + CRLF
           + QStringLiteral("<br />") + CRLF;
}

// ---------------------------------------------------------------- scripts

QString TQuestion::GetCheckJS()
{
    // The fragment opens with a brace, so it must follow an if test supplied by the kind, as in
    // the constant-sum check.
    return mv::Format(
        "{E%0:d.style.display=\"none\";} else {checkOK=false; E%0:d.style.display=\"block\"; }",
        {Qnumber});
}

QString TQuestion::GetDefJS()
{
    QString s = mv::Format("//--------------------- Q%d -----------------", {Qnumber}) + CRLF;
    QString display;
    if (GetFlag(qfDisplayQName) && !QName.isEmpty()) {
        // Any $ in the loop path becomes _, so a name with path is shown as e.g. [Q5a_2].
        QString path = HtmlEscaped(SampleLoopPath());
        path.replace(u'$', u'_');
        display = JSString(mv::Format("<b>[%s]</b> ", {QName + path}));
    }
    display += PreparedText;
    const QString number = QString::number(Qnumber);
    // The script string holds "<" as its escape; the input marker is found in either form.
    for (const QString &lt : {QStringLiteral("<"), JSString(QStringLiteral("<"))})
        display.replace(lt + QStringLiteral("$") + number + QStringLiteral("_"),
                        lt + QStringLiteral("input id=$") + number + QStringLiteral("_"));
    s += mv::Format("qutext=\"%s\";", {display});
    // A value lands in a caption string of the array: it is put in as a literal.
    s +=
        mv::Format("BF%d=%s;", {Qnumber, ExpandReferences(Sample, BatteryArrayJS(), CaptionValue)});
    s += mv::Format("CF%d=%s;", {Qnumber, ExpandReferences(Sample, ChoiceArrayJS(), CaptionValue)});
    // RunFlag, not GetFlag, decides whether the arrays are shuffled on the page.
    if (RunFlag(qfRandB))
        s += mv::Format("mvRandomize(BF%d);", {Qnumber});
    if (RunFlag(qfRandC))
        s += mv::Format("mvRandomize(CF%d);", {Qnumber});
    // Only text displays and sections get their Qdef here; the other kinds append their own
    // definition.
    if (QType == qkTextDisplay || QType == qkSection) {
        s += CRLF;
        s += mv::Format("var q%d = Qdef(%0:d, %d, qutext, BF%0:d, CF%0:d);",
                        {Qnumber, GetIntOption(opSubType)});
        s += mv::Format(" with (q%d) {", {Qnumber});
        s += mv::Format("      qtitle=\"%s\";", {JSString(GetStrOption(opTitle))});
        s += mv::Format(
            "      displayQTitle=%s;",
            {GetFlag(qfDisplayQTitle) ? QStringLiteral("true") : QStringLiteral("false")});
        if (!ETCS.isEmpty())
            s += mv::Format(" %s  ", {ETCSScript()});
        s += QStringLiteral("}") + CRLF;
        s += mv::Format("q%d.addQuestion(\"posq%0:d\");", {Qnumber});
    }
    return s;
}

QString TQuestion::ETCSScript() const
{
    const QStringList &lines = ETCS.lines;
    // A script made of one empty line is written as two blanks.
    if (lines.size() == 1 && lines.at(0).isEmpty())
        return QStringLiteral("  ");
    QString out;
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += ETCS.delimiter;
        const QString &line = lines.at(i);
        // A line containing a blank, a control character or the delimiter is padded with a blank
        // on each side and has its blanks doubled outside literals: x = "a b" becomes " x  =  "a
        // b" ".
        const bool enclosed = std::any_of(line.begin(), line.end(), [&](QChar c) {
            return c.unicode() <= 32 || c == ETCS.delimiter;
        });
        if (enclosed)
            out += QLatin1Char(' ') + DoubleBlanksOutsideLiterals(line) + QLatin1Char(' ');
        else
            out += line;
    }
    return out;
}

QString TQuestion::ValidationsJS() const
{
    // With no validations the result is empty. Otherwise it starts with four blanks, even if every
    // entry is skipped as blank.
    if (Validations.isEmpty())
        return QString();
    const QString own = QStringLiteral("$") + QString::number(Qnumber) + QStringLiteral("_");
    QString s = QStringLiteral("    ");
    for (int i = 0; i < Validations.count(); ++i) {
        if (mv::Trim(Validations[i]).isEmpty())
            continue;
        // A line without a backslash is all condition, with an empty message.
        QString condition = Validations.name(i);
        QString message = Validations.valueFromIndex(i);
        // For question 5, "#@" becomes "$5_" in both the condition and the message.
        condition.replace(QStringLiteral("#@"), own);
        message.replace(QStringLiteral("#@"), own);
        if (!PreviewMode) {
            condition = ExpandReferences(Sample, condition);
            message = ExpandReferences(Sample, message);
        }
        // The condition is put inside backquotes in the script string, e.g.
        // addValidation("`$5_1>0`", "Too low");.
        s += mv::Format("addValidation(\"`%s`\", \"%s\");",
                        {JSString(condition), JSString(message)});
    }
    return s;
}

QString TQuestion::BatteryArrayJS() const
{
    // A missing list is written as an empty script array.
    return BatteryList ? BatteryList->JSArray() : QStringLiteral("[]");
}

QString TQuestion::ChoiceArrayJS() const
{
    return ChoiceList ? ChoiceList->JSArray() : QStringLiteral("[]");
}

QString TQuestion::GetAnswerJS()
{
    QString s;
    // Only text displays replay answers here; other kinds override this.
    if (QType != qkTextDisplay)
        return s;
    // An odd row (a missing column, a code that is no integer) reads as empty text or 0.
    kindhelpers::ForEachRow(CData.get(), [&](const TMVDataSet &row) {
        QString where = kindhelpers::RowText(row, wire::AnswerRows.Subs.name);
        where.replace(u'#', u'$');
        where.replace(u'@', u'_');
        // A Subs value of "#5@2" becomes the page name "$5_2".
        s += mv::Format("setAnswer(\"%s\",%d,\"%s\"); ",
                        {JSString(where), kindhelpers::RowInt(row, wire::AnswerRows.RCode.name),
                         JSString(kindhelpers::RowText(row, wire::AnswerRows.RText.name))});
    });
    return s;
}

// ---------------------------------------------------------------- listing

QString TQuestion::GetPrintText()
{
    QString s = CRLF;
    const QString askIf = GetStrOption(opAskIf);
    const QString kindName = QuestionTypeName(QType);
    // With no ask-if condition the header reads ASK: ALL, e.g. "#5*. [Q5a] {kind. ASK: ALL}
    // title", where the star marks a required question.
    const QString ask = askIf.isEmpty() ? mv::Format("{%s. ASK: ALL}", {kindName})
                                        : mv::Format("{%s. ASK: %s}", {kindName, askIf});
    const QString title = GetStrOption(opTitle);
    s += mv::Format(
             "#%d%s. [%s] %s %s",
             {Qnumber, GetFlag(qfRequired) ? QStringLiteral("*") : QString(), QName, ask, title})
         + CRLF;
    s += GetQText() + CRLF + CRLF;
    // A block end replaces the whole text with its block line; Flags picks the kind of block, and
    // FSize gives the number it refers back to, e.g. "{REPEAT FROM 12} title]". Any other Flags
    // value keeps the header and question text.
    if (QType == qkBlockEnd) {
        switch (Flags) {
        case qkIfBlock:
            s = mv::Format("{CONTINUE FROM %d} %s]", {FSize, title});
            break;
        case qkLoopBlock:
            s = mv::Format("{REPEAT FROM %d} %s]", {FSize, title});
            break;
        case qkPageBlock:
            s = mv::Format("{End of page from %d} %s]", {FSize, title});
            break;
        default:
            break;
        }
        s += CRLF;
    }
    return s;
}

QString TQuestion::PrintBattery() const
{
    QString s = QStringLiteral("\tELEMENTS: ");
    if (GetFlag(qfRandB))
        s += QStringLiteral("Randomize");
    // Shared frames are preceded by a tab here; PrintChoices puts nothing before theirs.
    s += OwnOrSharedList(BatteryFrame(), Qnumber, QStringLiteral(". "), QStringLiteral("\t"));
    if (GetFlag(qfBOwoS))
        s += OtherLine(99003, QStringLiteral(". "), OtherText);
    if (GetFlag(qfBOwS))
        s += OtherLine(99003, QStringLiteral(". "), OtherSpecifyText);
    s += CRLF;
    if (!ValidB.isEmpty())
        s += QStringLiteral("\tValid Codes: ") + ValidB.lines.join(u';') + CRLF;
    return s;
}

QString TQuestion::PrintChoices(bool comma) const
{
    QString s = QStringLiteral("\tCHOICES: ");
    if (GetFlag(qfRandC))
        s += QStringLiteral("Randomize");
    // comma selects ", " as the separator, as in "1, Yes"; otherwise ") " gives "1) Yes".
    const QString separator = comma ? QStringLiteral(", ") : QStringLiteral(") ");
    s += OwnOrSharedList(CodeFrame(), Qnumber, separator, QString());
    if (GetFlag(qfOwoS))
        s += OtherLine(99008, separator, OtherText);
    if (GetFlag(qfOwS))
        s += OtherLine(99008, separator, OtherSpecifyText);
    s += CRLF;
    if (!ValidC.isEmpty())
        s += QStringLiteral("Valid Codes: ") + ValidC.lines.join(u';') + CRLF;
    return s;
}

// ---------------------------------------------------------------- document

namespace {

// Question texts are written as HTML for the page; on paper the respondent sees the
// words, not the tags.
QString WithoutTags(const QString &text)
{
    // Only a tag beginning with a letter, or a slash and a letter, is removed, so "a < b" keeps
    // its text while "<b>Hi</b>" gives "Hi".
    static const QRegularExpression tag(QStringLiteral("</?[A-Za-z][^<>]*>"));
    // Text without '<' is returned without running the expression.
    if (!text.contains(QLatin1Char('<')))
        return text;
    QString out = text;
    out.remove(tag);
    return out;
}

} // namespace

void TQuestion::WriteToDocument(TOfficeDocument &, TOfficeText &text, TOfficeCursor &cursor)
{
    const QString title = GetStrOption(opTitle);
    // The heading reads e.g. "#5 [Q5a]. (Loop Start) title", with the kind label only for the
    // structural kinds listed below.
    QString heading = mv::Format("#%d", {Qnumber});
    if (!QName.isEmpty())
        heading += mv::Format(" [%s]", {QName});
    heading += QStringLiteral(". ");
    switch (QType) {
    case qkVariable:
        heading += QStringLiteral("(Variable) ");
        break;
    case qkSkip:
        heading += QStringLiteral("(Jump/Skip if) ");
        break;
    case qkIfBlock:
        heading += QStringLiteral("(IF Block Start) ");
        break;
    case qkLoopBlock:
        heading += QStringLiteral("(Loop Start) ");
        break;
    case qkPageBlock:
        heading += QStringLiteral("(Page Block Start) ");
        break;
    case qkSection:
        heading += QStringLiteral("!!!!!!!!  Section ") + title + QStringLiteral(" !!!!!!!");
        break;
    case qkQuotaCheck:
        heading += QStringLiteral("(Quota Check) ");
        break;
    default:
        break;
    }
    heading += WithoutTags(title);
    cursor.setParaStyleName(QStringLiteral("Heading 6"));
    text.insertString(cursor, heading, false);
    text.insertControlCharacter(cursor, ccParagraphBreak, false);
    const QString askIf = GetStrOption(opAskIf);
    if (!askIf.isEmpty()) {
        cursor.setParaStyleName(QStringLiteral("Caption"));
        text.insertString(cursor, mv::Format("askif: %s", {askIf}), false);
        text.insertControlCharacter(cursor, ccParagraphBreak, false);
    }
    // Each stored text line becomes its own Standard line, separated by line breaks, and one
    // paragraph break closes the question.
    for (const QString &line : TextLines.lines) {
        cursor.setParaStyleName(QStringLiteral("Standard"));
        text.insertString(cursor, WithoutTags(line), false);
        text.insertControlCharacter(cursor, ccLineBreak, false);
    }
    text.insertControlCharacter(cursor, ccParagraphBreak, false);
}
