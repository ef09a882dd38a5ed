// Number-input questions: one number box per battery element.
#include "uquestion_5_numeric.h"

#include "MVConstants.h"
#include "sunit_5_records.h"
#include "udatacollection.h"
#include "umvexpression_5.h"
#include "uoffice.h"
#include "uquestion_5_codelines.h"
#include "mvwiretables.h"

#include <QScopedValueRollback>

#include <optional>

using namespace codelines;

namespace {

// Spells a flag as a script boolean literal for the definition lines.
QString TrueFalse(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// The value text of the reference that a text holds, bound to the sample; as in the
// expansion of references, "9999" without a data-collection service.
QString ReferenceValueText(const QString &text, TSample *sample)
{
    // pos is 1 both when the trimmed text has no '#' and when '#' leads it; otherwise it is one
    // past the index of the first '#'. The text is parsed before the service check, so the fixed
    // "9999" is returned only after a parse.
    const QString t = mv::Trim(text);
    const qsizetype at = t.indexOf(u'#');
    int pos = at < 0 ? 1 : int(at) + 1;
    const std::unique_ptr<TMVSpec> spec = ParseSpecWithSample(t, pos, sample);
    if (!DataCollection)
        return QStringLiteral("9999");
    // Evaluation sees the sample's current ElementCode, which GetDefJS sets to each battery line's
    // code before calling here.
    spec->Evaluate();
    return spec->AsText();
}

} // namespace

// Built once, on the first call, with TQuestion's table passed as its parent; each entry binds a
// property name to a flag bit or an option slot.
const TPropClass &TNumeric::classProps()
{
    static const TPropClass props = [] {
        using namespace questionprops;
        TPropClass c(QStringLiteral("TNumeric"), &TQuestion::classProps());
        addFlag(c, QStringLiteral("BOwS"), qfBOwS);
        addFlag(c, QStringLiteral("BOwoS"), qfBOwoS);
        addFlag(c, QStringLiteral("ShowSum"), qfShowSum);
        addFlag(c, QStringLiteral("DK"), qfDK);
        addIntOption(c, QStringLiteral("MinValue"), opMinValue);
        addIntOption(c, QStringLiteral("MaxValue"), opMaxValue);
        addIntOption(c, QStringLiteral("Stepvalue"), opStepValue);
        addIntOption(c, QStringLiteral("ResidualCode"), opResidualCode);
        addIntOption(c, QStringLiteral("ConstantSum"), opConstantSum);
        addStrOption(c, QStringLiteral("Pre_Text"), opPreText);
        addStrOption(c, QStringLiteral("Post_Text"), opPostText);
        return c;
    }();
    return props;
}

int TNumeric::ConstantSumValue() const
{
    // The option is read as text so that an expression or a reference can stand in place of a
    // plain number.
    QString text = OptionByName(QStringLiteral("ConstantSum"));
    if (!PreviewMode)
        text = ExpandReferences(Sample, text);
    // An installed hook replaces the built-in integer evaluation. An empty optional from either
    // one means the text gave no integer, and the integer option is used instead.
    const TEvaluateIntegerFn &eval = EvaluateIntegerHook();
    const std::optional<int> v = eval ? eval(text) : EvaluateInteger(text);
    return v ? *v : GetIntOption(opConstantSum);
}

int TNumeric::StepValue() const
{
    // A value such as "2.5", or an expression kept in the text, is no integer and so gives 1.
    return mv::TryStrToInt(OptionByName(QStringLiteral("StepValue"))).value_or(1);
}

// ---------------------------------------------------------------- HTML

QString TNumeric::GetPreviewHTML()
{
    // Preview rows come from the design-time battery frame, not the run-time list, and every row
    // carries the same pre and post text.
    const QString pre = GetStrOption(opPreText);
    const QString post = GetStrOption(opPostText);
    TLines out;
    const auto row = [&](int code, const QString &text) {
        TCodeItem item = NewItem(Qnumber, QStringLiteral("number"), code, text);
        item.SetTextOption(101, pre);
        item.SetTextOption(102, post);
        out.add(
            mv::Format("<tr><td>%s</td><td>%s</td></tr>", {item.LabelHTML(0), item.InputHTML(0)}));
    };
    out.add(QStringLiteral("<table>"));
    const TCodeFrame *battery = BatteryFrame();
    if (LineCount(battery) > 0) {
        for (int i = 0; i < battery->Count(); ++i)
            row(LineCode(*battery, i), battery->TextAt(i));
    } else {
        // With no battery lines, a single row with code 0 and empty text still shows one input.
        row(0, QString());
    }
    // The preview shows the option's stored integer. The page uses ConstantSumValue, with its
    // references expanded.
    if (GetIntOption(opSubType) == qkConstantSum) {
        out.add(QStringLiteral("<tr>"));
        out.add(mv::Format("<td>Sum must be this value: </td><td><input type=text value=%d></td>",
                           {GetIntOption(opConstantSum)}));
        out.add(QStringLiteral("</tr>"));
    }
    if (GetFlag(qfBOwS)) {
        out.add(QStringLiteral("<tr><td colspan=2>"));
        out.add(mv::Format("<input type=\"button\" value=\"%s\"><br>",
                           {QStringLiteral("Press to Add Others")}));
        out.add(QStringLiteral("</td></tr>"));
    }
    out.add(QStringLiteral("</table>"));
    return TQuestion::GetPreviewHTML() + out.text();
}

QString TNumeric::GetHTML()
{
    TLines out;
    out.add(mv::Format("<ul id=\"Q%d\">", {Qnumber}));
    // The page lists the run-time BatteryList that Prepare builds, so an element dropped there
    // gets no input.
    for (int i = 0; i < LineCount(BatteryList.get()); ++i) {
        const TCodeItem item = LineItem(*BatteryList, i, Qnumber, QStringLiteral("Number"));
        out.add(mv::Format("<li>%s %s</li>", {item.LabelHTML(0), item.InputHTML(0)}));
    }
    out.add(QStringLiteral("</ul>"));
    // The sum box takes element 0 in its id, e.g. "$5_0" for question 5, and is readonly because
    // it only shows the target.
    if (GetIntOption(opSubType) == qkConstantSum) {
        out.add(QStringLiteral("<ul>"));
        out.add(mv::Format("<li><label>Sum must be this value: </label><input type=number "
                           "id=$%d_0 value=%d readonly><br/>",
                           {Qnumber, ConstantSumValue()}));
        out.add(QStringLiteral("</ul>"));
    }
    if (GetFlag(qfBOwS)) {
        // Rank orders and the other kinds call different page functions to add other-entry rows.
        if (QType == qkRankOrder)
            out.add(mv::Format("<input type=\"button\" value=\"%s\" name=\"B%d\" "
                               "onclick=\"AppendRankList(this)\"><br>",
                               {QStringLiteral("Press here to add others"), Qnumber}));
        else
            out.add(mv::Format("<input type=\"button\" value=\"%s\" name=\"B%d\" "
                               "class=\"OtherButton\" onclick=\"AppendIntegerList(this)\"><br>",
                               {QStringLiteral("Press to Add Others"), Qnumber}));
    }
    // Stored answers are replayed into the inputs: a row with element 3 and code 7 of question 5
    // gives setAnswer("$5_3", {code:7}).
    if (!PreviewMode) {
        out.add(QStringLiteral("<script>"));
        ForEachRow(CData.get(), [&](const TMVDataSet &row) {
            out.add(mv::Format("   setAnswer(\"$%d_%d\", {code:%d});",
                               {Qnumber, RowInt(row, wire::AnswerRows.ele.name),
                                RowInt(row, wire::AnswerRows.RCode.name)}));
        });
        out.add(QStringLiteral("</script>"));
    }
    return TQuestion::GetHTML() + out.text();
}

// ---------------------------------------------------------------- scripts

QString TNumeric::GetCheckJS()
{
    // Only constant-sum questions add a check. The result runs into the base fragment, so question
    // 5 gives if (CheckSum ("Q5")){E5.style.display="none";} else {...}, with the error element E5
    // shown in the else branch.
    if (GetIntOption(opSubType) != qkConstantSum)
        return QString();
    return mv::Format("  if (CheckSum (\"Q%d\"))", {Qnumber}) + TQuestion::GetCheckJS();
}

QString TNumeric::GetDefJS()
{
    TLines out;
    out.add(TQuestion::GetDefJS());
    const int subType = GetIntOption(opSubType);
    // maxValue is a local copy, so the rank-order default changes only the max that is emitted.
    int maxValue = GetIntOption(opMaxValue);
    if (QType == qkRankOrder) {
        // A ranking without a maximum ranks every element; the question itself keeps
        // its option as it is.
        if (maxValue == 0)
            maxValue = LineCount(BatteryFrame());
        // The indexed placeholders reuse Qnumber: question 5 with subtype 6 gives var q5= Qdef(5,
        // 6, qutext, BF5, []);.
        out.add(mv::Format("var q%d= Qdef(%0:d, %1:d, qutext, BF%0:d, []);", {Qnumber, subType}));
    } else {
        out.add(mv::Format("var q%d = Qdef(%0:d, %1:d, qutext, BF%0:d, []);", {Qnumber, subType}));
    }
    out.add(mv::Format("with (q%d) {", {Qnumber}));
    out.add(mv::Format("     qtitle =\"%s\";", {JSString(GetStrOption(opTitle))}));
    out.add(mv::Format("     displayQTitle=%s;", {TrueFalse(GetFlag(qfDisplayQTitle))}));
    if (GetFlag(qfBOwS))
        out.add(QStringLiteral("     allowOwS = true; "));
    if (GetFlag(qfRequired))
        out.add(QStringLiteral("     required = true; "));
    if (GetFlag(qfDK)) {
        out.add(QStringLiteral("    allowDK = true; "));
        const QString prompt = GetStrOption(opDKText);
        if (!mv::Trim(prompt).isEmpty())
            out.add(mv::Format("     DKPrompt=\"%s\";", {JSString(prompt)}));
    }
    if (GetFlag(qfShowSum))
        out.add(QStringLiteral("     showSum = true; "));
    // Limits, the text around the box and the residual code are written only for these three
    // kinds.
    if (QType == qkInteger || QType == qkConstantSum || QType == qkRankOrder) {
        const QString rawMax = OptionByName(QStringLiteral("MaxValue"));
        // A MaxValue text holding "@_" is a per-element reference. The single max is then left out
        // and setMaxValues is written below instead.
        const bool perElement = rawMax.contains(QStringLiteral("@_"));
        // A minimum of 0 is still written; only a negative minimum is left out.
        if (GetIntOption(opMinValue) >= 0)
            out.add(mv::Format("    min=%d;", {GetIntOption(opMinValue)}));
        if (!perElement && maxValue > 0)
            out.add(mv::Format("    max=%d;", {maxValue}));
        if (GetIntOption(opStepValue) > 0)
            out.add(mv::Format("    step=%d;", {GetIntOption(opStepValue)}));
        out.add(mv::Format("    pre_text=\"%s\";", {JSString(GetStrOption(opPreText))}));
        out.add(mv::Format("    post_text=\"%s\";", {JSString(GetStrOption(opPostText))}));
        out.add(mv::Format("    residualCode=%d;", {GetIntOption(opResidualCode)}));
        if (subType == qkConstantSum)
            out.add(mv::Format("    sumTarget=%d;", {GetIntOption(opConstantSum)}));
        // The ETCS script has its references expanded against the sample here, unlike in the
        // open-text kinds.
        if (!ETCS.isEmpty())
            out.add(ExpandReferences(Sample, ETCSScript()) + QStringLiteral(";"));
        // Share-battery questions do not register their own posq entry.
        if (!GetFlag(qfShareBattery))
            out.add(mv::Format("    addQuestion(\"posq%d\");", {Qnumber}));
        if (perElement) {
            // The maximum of each element is the value of the reference for that element;
            // the sample's current element is put back afterwards.
            std::optional<QScopedValueRollback<qint32>> keep;
            // The rollback is made only when there is a sample; without one, every line's
            // reference is evaluated with no element set.
            if (Sample)
                keep.emplace(Sample->ElementCode);
            QStringList pairs;
            for (int i = 0; i < LineCount(BatteryList.get()); ++i) {
                const int code = LineCode(*BatteryList, i);
                if (Sample)
                    Sample->ElementCode = code;
                // Each pair is an element code and the reference value for it, e.g. [3,10].
                // Without a data-collection service every value is 9999.
                pairs.append(
                    mv::Format("[%d,%s]", {code, ScriptValue(ReferenceValueText(rawMax, Sample))}));
            }
            out.add(mv::Format("      setMaxValues(%s);",
                               {QStringLiteral("[") + pairs.join(u',') + QStringLiteral("]")}));
        }
    }
    // Validations sit inside the with block, before its closing brace.
    const QString validations = ValidationsJS();
    if (!validations.isEmpty())
        out.add(validations);
    out.add(QStringLiteral("}"));
    return out.text();
}

QString TNumeric::GetAnswerJS()
{
    // Each stored row becomes an [element, code] pair: rows (3,7) and (4,2) of question 5 give
    // q5.setAnswer([[3,7],[4,2]]);, and with no rows the array is empty.
    QStringList pairs;
    ForEachRow(CData.get(), [&](const TMVDataSet &row) {
        pairs.append(mv::Format("[%d,%d]", {RowInt(row, wire::AnswerRows.ele.name),
                                            RowInt(row, wire::AnswerRows.RCode.name)}));
    });
    return mv::Format("q%d.setAnswer([%s]);", {Qnumber, pairs.join(u',')});
}

// ---------------------------------------------------------------- listing and document

QString TNumeric::GetPrintText()
{
    QString s = TQuestion::GetPrintText() + PrintBattery();
    s += QStringLiteral("\t")
         + mv::Format("Format: %s ______ %s", {GetStrOption(opPreText), GetStrOption(opPostText)});
    // Max is the stored option, not the rank-order default used by GetDefJS, and Step comes from
    // StepValue.
    s += mv::Format("  (Min=%d, Max=%d, Step=%d",
                    {GetIntOption(opMinValue), GetIntOption(opMaxValue), StepValue()});
    if (GetIntOption(opSubType) == qkConstantSum)
        s += mv::Format(", Sum=%d", {GetIntOption(opConstantSum)});
    s += QStringLiteral(")") + CRLF();
    if (GetFlag(qfRandB))
        s += QStringLiteral("\t(Randomize Battery)");
    return s;
}

void TNumeric::WriteToDocument(TOfficeDocument &document, TOfficeText &text, TOfficeCursor &cursor)
{
    TQuestion::WriteToDocument(document, text, cursor);
    const QString pre = GetStrOption(opPreText);
    const QString post = GetStrOption(opPostText);
    // The input lines are written only when a battery frame exists; without one, only the limits
    // follow the base text.
    if (const TCodeFrame *battery = BatteryFrame()) {
        cursor.setParaStyleName(QStringLiteral("Index 3"));
        if (battery->Count() > 0) {
            for (int i = 0; i < battery->Count(); ++i)
                WriteInputLineText(text, cursor, battery->CodeStrAt(i), battery->TextAt(i), pre,
                                   post);
            // Other-entry lines use code 99003, as in PrintBattery, and the don't-know line uses
            // 99099.
            if (GetFlag(qfBOwoS))
                WriteInputLine(text, cursor, 99003, GetStrOption(opOwoSText), pre, post);
            if (GetFlag(qfBOwS))
                WriteInputLine(text, cursor, 99003, GetStrOption(opOwSText), pre,
                               post + QStringLiteral("spec:___"));
            if (GetFlag(qfDK))
                WriteCodeLine(text, cursor, 99099, GetStrOption(opDKText));
        } else {
            // An empty frame still gets one blank between the pre and post text.
            text.insertString(cursor, mv::Format("%s (__________) %s", {pre, post}), false);
        }
        text.insertControlCharacter(cursor, ccParagraphBreak, false);
    }
    // The limits as written, expressions and all; a limit that is not set is left out.
    QStringList limits;
    // Each limit is printed as the option's text, so a reference or an expression appears rather
    // than its value, e.g. min=1, max=10.
    for (const auto &[name, option] : {std::pair{"min", opMinValue}, std::pair{"max", opMaxValue},
                                       std::pair{"step", opStepValue}}) {
        const QString value = GetStrOption(option);
        if (!value.isEmpty())
            limits << QLatin1String(name) + QLatin1Char('=') + value;
    }
    if (!limits.isEmpty()) {
        cursor.setParaStyleName(QStringLiteral("Caption"));
        text.insertString(cursor, QStringLiteral("      Option:  ") + limits.join(u", "), false);
        text.insertControlCharacter(cursor, ccParagraphBreak, false);
    }
}

// ---------------------------------------------------------------- run time

int TNumeric::Prepare(bool preview)
{
    // The base preparation runs first. The question is asked only when BuildBatteryList leaves
    // elements; otherwise it is marked skipped and control moves to its next sibling.
    TQuestion::Prepare(preview);
    if (BuildBatteryList())
        return Qnumber;
    MarkSkipped();
    return Next_Sibling;
}
