// Running a questionnaire for one respondent: whether a question is asked, its prepared
// text, its run-time answer and battery lists and the next question. The respondent's
// stored answers come from the data-collection service; every call on it is skipped while
// there is none (the designer never has one), and a missing CData counts as no rows.
#include "uquestion_5.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "mvdataset.h"
#include "mvscript.h"
#include "mvtext.h"
#include "sunit_5_records.h"
#include "sunit_5_wrappers.h"
#include "udatacollection.h"
#include "umvexpression_5.h"
#include "mvwiretables.h"

#include <algorithm>

namespace {

// The codes that open answers ("other, specify") receive.
constexpr qint32 kFirstOpenCode = 100001;
constexpr qint32 kLastOpenCode = 2147473646;
// Past this many replacements a text keeps its remaining references as they are.
constexpr int kMaxReferencePasses = 101;

bool IsOpenCode(qint64 code)
{
    return code >= kFirstOpenCode && code <= kLastOpenCode;
}

// The integer values of a column of every row; nothing without rows or the column, and
// nothing for a row whose value is no integer (an odd row of the service is passed over).
QList<qint32> ColumnIntegers(TMVDataSet *rows, const QString &column)
{
    QList<qint32> out;
    if (!rows || !rows->active())
        return out;
    TField *f = rows->findField(column);
    if (!f)
        return out;
    for (rows->first(); !rows->eof(); rows->next())
        if (const std::optional<int> v = mv::TryStrToInt(mv::Trim(f->asString())))
            out.append(*v);
    return out;
}

// The path without its last segment (from its last "$").
QString WithoutLastSegment(const QString &path)
{
    const qsizetype p = path.lastIndexOf(u'$');
    return p < 0 ? path : path.left(p);
}

} // namespace

// ---------------------------------------------------------------- references

QString TQuestion::ExpandReferences(TSample *sample, const QString &text) const
{
    return ExpandReferences(sample, text, nullptr);
}

QString TQuestion::ExpandReferences(TSample *sample, const QString &text,
                                    QString (*escape)(const QString &)) const
{
    if (const TExpandReferencesFn &fn = ExpandReferencesHook())
        return fn(sample, text);
    QString s = mv::Trim(text);
    // The search starts after the last value put in: a value that holds a "#" is text, not
    // a reference of its own. A reference kept as it is (no service) is searched again.
    qsizetype from = 0;
    for (int pass = 0; pass < kMaxReferencePasses; ++pass) {
        const qsizetype at = s.indexOf(u'#', from);
        if (at < 0)
            break;
        const std::unique_ptr<TMVSpec> found = FindSpec(s.mid(at), nullptr);
        if (!found)
            break;
        const QString ref = found->Text;
        // Braces count only as a pair around the reference; a lone "{" is plain text.
        const bool inBraces =
            at > 0 && s.at(at - 1) == u'{' && s.mid(at + ref.size(), 1) == QLatin1String("}");
        int pos = 1; // at the "#"
        const std::unique_ptr<TMVSpec> spec = ParseSpecWithSample(ref, pos, sample);
        QString value;
        bool kept = false;
        if (DataCollection) {
            spec->Evaluate();
            value = spec->AsText();
            if (inBraces && value == QLatin1String("NULL"))
                value = QStringLiteral("-");
        } else if (inBraces) {
            value = ref;
            kept = true;
        } else {
            value = QStringLiteral("9999");
        }
        if (escape && !kept)
            value = escape(value);
        const qsizetype start = inBraces ? at - 1 : at;
        s.replace(start, ref.size() + (inBraces ? 2 : 0), value);
        from = kept ? start : start + value.size();
    }
    return s;
}

// ---------------------------------------------------------------- text and conditions

QString TQuestion::SampleLoopPath() const
{
    return Sample ? Sample->LoopPath : QString();
}

bool TQuestion::EvaluateCondition(const QString &text) const
{
    RmvValue value;
    EvaluateText(value, ExpandReferences(Sample, text));
    return value.Kind == BOOL && value.BoolVal;
}

bool TQuestion::AskIfHolds() const
{
    const QString askIf = GetStrOption(opAskIf);
    return askIf.isEmpty() || EvaluateCondition(askIf);
}

void TQuestion::PrepareText()
{
    QString t = GetQText();
    if (mv::Trim(t).isEmpty()) {
        PreparedText.clear();
        PreparedHtml.clear();
        return;
    }

    // Conditional parts: "{$askif:" condition "}" text, up to the next marker.
    const QString marker = QStringLiteral("{$askif:");
    qsizetype at = t.indexOf(marker);
    if (at >= 0) {
        QString kept = t.left(at);
        QString rest = t.mid(at + marker.size());
        for (;;) {
            const qsizetype close = rest.indexOf(u'}');
            if (close < 0)
                break; // a condition without a text
            const QString condition = rest.left(close);
            const QString after = rest.mid(close + 1);
            const qsizetype next = after.indexOf(marker);
            const QString part = next < 0 ? after : after.left(next);
            if (mv::Trim(condition).isEmpty() || EvaluateCondition(condition))
                kept += part;
            if (next < 0)
                break;
            rest = after.mid(next + marker.size());
        }
        t = kept;
    }

    const QString number = QString::number(Qnumber);
    const QString own = QStringLiteral("$") + number + QStringLiteral("_");
    t.replace(QStringLiteral("$$#"), QStringLiteral("posr"));
    t.replace(QStringLiteral("$#"), QStringLiteral("posq"));
    t.replace(QStringLiteral("$@"), QStringLiteral("pose"));
    t.replace(QStringLiteral("#_"), own);
    t.replace(QStringLiteral("#@"), own);
    t.replace(QStringLiteral("##"), QStringLiteral("$") + number);

    // A value is an answer or a stored text: it goes into the HTML as text.
    if (!PreviewMode)
        t = ExpandReferences(Sample, t, HtmlEscaped);

    // HTML parts keep their own layout: their line breaks are only white space.
    const QString open = QStringLiteral("<html>");
    const QString close = QStringLiteral("</html>");
    const QString crlf = QStringLiteral("\r\n");
    QString html;
    bool inside = false;
    qsizetype pos = 0;
    for (;;) {
        const QString &end = inside ? close : open;
        const qsizetype next = t.indexOf(end, pos);
        QString part = t.mid(pos, next < 0 ? -1 : next - pos);
        part.replace(crlf, inside ? QStringLiteral(" ") : QStringLiteral("<br />"));
        html += part;
        if (next < 0)
            break;
        pos = next + end.size();
        inside = !inside;
    }

    // The page shows the HTML; the script holds it in a string.
    PreparedHtml = html;
    PreparedText = JSString(html);
}

// ---------------------------------------------------------------- preparation

int TQuestion::Prepare(bool preview)
{
    PreviewMode = preview;
    RunFlagsOn = 0;
    RunFlagsOff = 0;
    int result = Qnumber;
    if (QType == qkNull) {
        result = Next_Sibling;
    } else if (QType == qkBlockEnd) {
        switch (Flags) {
        case qkIfBlock:
            result = -(Ord + 1);
            break;
        case qkLoopBlock: {
            result = Parent;
            const QString path = SampleLoopPath();
            const qsizetype dollar = path.indexOf(u'$');
            if (dollar >= 0 && DataCollection) {
                const QString answer = path.mid(dollar + 1);
                const std::optional<int> code = mv::TryStrToInt(answer);
                if (code && *code != 0)
                    DataCollection->StoreAnswer(ProjectID, RuntimeID, Qnumber, path, answer, false);
            }
            break;
        }
        default:
            break; // page and section ends are shown like questions
        }
    }
    if (result == Qnumber)
        PrepareText();
    return result;
}

bool TQuestion::LoopTestHolds() const
{
    return QType == qkLoopBlock && GetIntOption(opSubType) == stLoopSelect;
}

void TQuestion::LoadAnswerRows(int qno)
{
    CData.reset();
    if (DataCollection)
        CData = DataCollection->GetAnswerRows(ProjectID, RuntimeID, qno, SampleLoopPath());
}

int TQuestion::NextQuestion(int direction, bool preview)
{
    int result = 0;
    if (preview) {
        result = Prepare(true);
    } else if (direction != 1) {
        if (GetIntOption(opSubType) == stLoopSelect) {
            result = Prepare(false);
            LoadAnswerRows(FSize);
        } else {
            LoadAnswerRows(Qnumber);
            result = Prepare(false);
        }
    } else if (!AskIfHolds()) {
        MarkSkipped();
        result = Next_Sibling;
    } else if (LoopTestHolds()) {
        result = Prepare(false);
        if (BatteryList) {
            LoadAnswerRows(FSize);
            QStringList codes;
            for (int i = 0; i < BatteryList->Count(); ++i)
                codes.append(BatteryList->CodeStrAt(i));
            RmvValue value;
            EvaluateText(value, mv::Format("[%s]-[%s] = []", {codes.join(u','), GetAnswerJS()}));
            if (value.Kind == BOOL && value.BoolVal) {
                if (Sample)
                    Sample->LoopPath = WithoutLastSegment(Sample->LoopPath);
                result = Next_Sibling;
            }
        }
    } else {
        LoadAnswerRows(Qnumber);
        result = Prepare(false);
    }
    return result == 0 ? 99999 : result;
}

void TQuestion::MarkSkipped()
{
    if (DataCollection)
        DataCollection->RecordSkip(ProjectID, RuntimeID, Qnumber, SampleLoopPath(), true);
}

// ---------------------------------------------------------------- run-time lists

bool TQuestion::BuildChoiceList()
{
    const QList<qint32> answered = ColumnIntegers(CData.get(), wire::AnswerRows.RCode.name);
    TRangeArray extra;
    if (!PreviewMode && RunFlag(qfOwS))
        for (const qint32 code : answered)
            if (IsOpenCode(code))
                RangesInclude(&extra, code);
    ChoiceList = std::make_unique<TCodeList>();
    const TCodeFrame *frame = CodeFrame();
    FillRuntimeList(frame, ValidC, extra, PreviewMode ? QList<qint32>() : answered, *ChoiceList,
                    false);
    return !(frame && !frame->IsEmpty() && ChoiceList->IsEmpty() && !RunFlag(qfOwoS)
             && !RunFlag(qfOwS));
}

bool TQuestion::BuildBatteryList()
{
    const bool page = QType == qkPageBlock;
    const QList<qint32> answered =
        ColumnIntegers(CData.get(), page ? wire::AnswerRows.RCode.name : wire::AnswerRows.ele.name);
    TRangeArray extra;
    if (!PreviewMode && RunFlag(qfBOwS))
        for (const qint32 code : answered)
            if (page || IsOpenCode(code))
                RangesInclude(&extra, code);
    BatteryList = std::make_unique<TCodeList>();
    const TCodeFrame *frame = BatteryFrame();
    FillRuntimeList(frame, ValidB, extra, PreviewMode ? QList<qint32>() : answered, *BatteryList,
                    true);
    if (RunFlag(qfBOwoS))
        BatteryList->AddCode(99003, QStringLiteral("Others"));
    return !(frame && !frame->IsEmpty() && BatteryList->IsEmpty() && !RunFlag(qfBOwoS)
             && !RunFlag(qfBOwS));
}

void TQuestion::FillRuntimeList(const TCodeFrame *source, const TQuestionLines &valid,
                                TRangeArray &extra, const QList<qint32> &answered,
                                TCodeList &target, bool battery)
{
    static const TCodeFrame noLines;
    const TCodeFrame &src = source ? *source : noLines;
    const auto copyLine = [&](int i) {
        const TCodeItem *item = src.Item(i);
        target.Add(src.Line(i), item ? item->Clone() : nullptr);
    };

    if (!PreviewMode && !valid.isEmpty()) {
        QString t = valid.text();
        if (t.startsWith(QLatin1String("=="))) {
            // The answers the respondent gave to another question, in their order.
            const QString ref = mv::Trim(t.mid(2));
            QString codes;
            if (!ref.startsWith(u'#')) {
                RmvValue value;
                EvaluateText(value, ref);
                codes = ValueToText(value);
            } else if (DataCollection) {
                codes = DataCollection->GetAnswerCodes(ProjectID, Sample ? Sample->RespondentID : 0,
                                                       ref);
            }
            for (const QString &code : codes.split(u',', Qt::SkipEmptyParts)) {
                const std::optional<int> c = mv::TryStrToInt(mv::Trim(code));
                const int i = c ? src.IndexOfCode(*c) : -1;
                if (i >= 0)
                    copyLine(i);
            }
            // Already in the respondent's order: this page does not shuffle it again.
            RunFlagsOff |= battery ? qfRandB : qfRandC;
            RunFlagsOn &= ~(battery ? qfRandB : qfRandC);
            return;
        }
        QStringList all;
        for (int i = 0; i < src.Count(); ++i)
            all.append(src.CodeStrAt(i));
        t.replace(QStringLiteral("#*"), all.join(u','));
        // Expanded into a local list: the stored valid codes keep their references.
        TQuestionLines expanded = valid;
        expanded.setText(ExpandReferences(Sample, t));
        // Codes named one by one may add open answers; a range only lets codes through.
        TRangeArray ranges;
        const auto addRange = [&](const TIntRange &r) {
            if (r.lo == r.hi)
                RangesInclude(&extra, r.lo);
            else
                RangesIncludeRange(&ranges, r);
        };
        for (const QString &line : expanded.lines) {
            RmvValue value;
            EvaluateText(value, line);
            if (value.Kind == IntValue)
                RangesInclude(&extra, value.IntVal);
            else if (value.Kind == ValList)
                for (const TIntRange &r : value.Ranges)
                    addRange(r);
            else if (value.Kind == RANGE)
                addRange(value.RangeVal);
        }
        for (int i = 0; i < src.Count(); ++i) {
            const int code = src.CodeAtDef(i);
            if (code == 0 || RangesContain(extra, code) || RangesContain(ranges, code))
                copyLine(i);
        }
        for (const qint32 code : answered)
            if (RangesContain(ranges, code))
                RangesInclude(&extra, code);
    } else {
        for (int i = 0; i < src.Count(); ++i)
            copyLine(i);
    }

    // The list's texts are HTML, as the designer's code texts are; an open answer is the
    // respondent's text and enters it as HTML text.
    for (const TIntRange &range : extra) {
        // Only open-answer codes are added, and for a page block the codes below them
        // that the list does not hold yet.
        const qint64 lo =
            QType == qkPageBlock ? qint64(range.lo) : std::max<qint64>(range.lo, kFirstOpenCode);
        const qint64 hi = std::min<qint64>(range.hi, kLastOpenCode);
        for (qint64 code = lo; code <= hi; ++code) {
            if (!IsOpenCode(code) && target.IndexOfCode(int(code)) >= 0)
                continue;
            target.AddCode(int(code), HtmlEscaped(GetOpenText(ProjectID, int(code))));
        }
    }
}
