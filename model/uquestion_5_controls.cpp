#include "uquestion_5_controls.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "uoffice.h"
#include "mvtext.h"
#include "sunit_5_records.h"
#include "udatacollection.h"
#include "umvexpression_5.h"

namespace {

// What the interview's next question number is when a quota check finds its quota full.
constexpr int kQuotaFullNext = 99997;
constexpr int kEndOfInterview = 99999;
constexpr qint32 kStatusQuotaFull = -107;

} // namespace

const TPropClass &TControls::classProps()
{
    static const TPropClass props = [] {
        TPropClass c(QStringLiteral("TControls"), &TQuestion::classProps());
        return c;
    }();
    return props;
}

int TControls::Prepare(bool)
{
    int result = Next_Sibling;
    QString answer;
    MarkSkipped(); // the item itself is never shown

    const TCodeFrame *frame = CodeFrame();
    const int rows = frame ? frame->Count() : 0;
    for (int i = 0; i < ValidC.count(); ++i) {
        // A condition without its code-frame entry is no row.
        if (i >= rows)
            break;
        RmvValue value;
        EvaluateText(value, ExpandReferences(Sample, ValidC[i]));
        const bool isTrue = value.Kind == BOOL && value.BoolVal;
        if (QType == qkSkip) {
            if (value.Kind == IntValue) {
                result = value.IntVal;
                answer = QString::number(value.IntVal);
                break;
            }
            if (isTrue) {
                const std::optional<int> target = mv::TryStrToInt(frame->CodeStrAt(i));
                if (!target)
                    continue; // a target that is no question number
                result = *target;
                answer = frame->CodeStrAt(i);
                break;
            }
        } else if (QType == qkVariable || QType == qkQuotaCheck) {
            if (value.Kind == IntValue)
                answer += QString::number(value.IntVal) + QStringLiteral(",");
            else if (value.Kind == ValList)
                answer += RangesToStr(value.Ranges) + QStringLiteral(",");
            else if (isTrue)
                answer += frame->CodeStrAt(i) + QStringLiteral(",");
        }
    }
    while (answer.endsWith(u','))
        answer.chop(1);
    if (DataCollection)
        DataCollection->StoreAnswer(ProjectID, RuntimeID, Qnumber, SampleLoopPath(), answer, false);
    return result;
}

int TControls::NextQuestion(int, bool preview)
{
    int result = Next_Sibling;
    if (!preview && AskIfHolds()) {
        result = Prepare(preview);
        if (QType == qkQuotaCheck && DataCollection
            && DataCollection->IsQuotaFull(ProjectID, RuntimeID, Qnumber)) {
            if (Sample)
                Sample->SetStatus(kStatusQuotaFull);
            result = kQuotaFullNext;
        }
    }
    // 0 is no question: past the last one the interview ends.
    return result == 0 ? kEndOfInterview : result;
}

void TControls::WriteToDocument(TOfficeDocument &document, TOfficeText &text, TOfficeCursor &cursor)
{
    TQuestion::WriteToDocument(document, text, cursor);
    if (const TCodeFrame *frame = CodeFrame(); frame && !frame->IsEmpty()) {
        frame->WriteToDocument(document, text, cursor);
        // The list ends its paragraph, or it runs into the next question's heading.
        text.insertControlCharacter(cursor, ccParagraphBreak, false);
    }
}
