#pragma once
// Number-input questions: kinds 4, 6 (stored as 4 with SubType 6), 7, 13 and 14.
#include "uquestion_5.h"

class TNumeric : public TQuestion
{
public:
    using TQuestion::TQuestion;

    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TNumeric"; }

    int GetSyncB() const override { return SyncB != 0 ? SyncB : -Qnumber; }

    QString GetHTML() override;
    QString GetCheckJS() override;
    QString GetDefJS() override;
    QString GetPreviewHTML() override;
    QString GetPrintText() override;
    QString GetAnswerJS() override;
    // Asked unless its run-time battery leaves no element to ask about.
    int Prepare(bool preview) override;
    void WriteToDocument(TOfficeDocument &document, TOfficeText &text,
                         TOfficeCursor &cursor) override;

    // The target of a constant sum on the survey page: the ConstantSum option evaluated
    // (its references expanded first, outside preview mode); a text that gives no integer
    // gives what the integer option reads (100 when unset).
    int ConstantSumValue() const;
    // The step of the listing: the StepValue option as written, 1 when it is no integer.
    int StepValue() const;
};
