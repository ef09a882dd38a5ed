#pragma once
// Choice questions: kinds 2 and 3 (stored as 2 with MultiSelect).
#include "uquestion_5.h"

class TChoice : public TQuestion
{
public:
    using TQuestion::TQuestion;

    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TChoice"; }

    int GetSyncC() const override { return SyncC != 0 ? SyncC : Qnumber; }

    QString GetHTML() override;
    QString GetCheckJS() override;
    QString GetDefJS() override;
    QString GetPreviewHTML() override;
    QString GetPrintText() override;
    QString GetAnswerJS() override;
    // Asked unless the list leaves nothing to choose; a list that holds no more answers
    // than the question needs (and offers no other, none or don't know) is stored as the
    // answer and the question is passed over.
    int Prepare(bool preview) override;
    void WriteToDocument(TOfficeDocument &document, TOfficeText &text,
                         TOfficeCursor &cursor) override;

private:
    // "CheckBox" for several answers, "Radio" for one.
    QString InputType() const;
};
