/*
 * Declares the free-text question kind on top of TQuestion. GetSyncC gives 0 for a user-defined
 * form; for other kinds it gives SyncC, or the question's own number when SyncC is 0. GetSyncB
 * falls back to the negated number.
 */
#pragma once
// Free-text questions: kinds 5, 8 and 19 (a user-defined form has no answer frame).
#include "uquestion_5.h"

class TOpenText : public TQuestion
{
public:
    using TQuestion::TQuestion;

    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TOpenText"; }

    int GetSyncB() const override { return SyncB != 0 ? SyncB : -Qnumber; }
    int GetSyncC() const override
    {
        if (QType == qkUserDefinedForm)
            return 0;
        return SyncC != 0 ? SyncC : Qnumber;
    }

    QString GetHTML() override;
    QString GetDefJS() override;
    QString GetPreviewHTML() override;
    QString GetPrintText() override;
    QString GetAnswerJS() override;
    int Prepare(bool preview) override;
    void WriteToDocument(TOfficeDocument &document, TOfficeText &text,
                         TOfficeCursor &cursor) override;
};
