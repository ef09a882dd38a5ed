#pragma once
// Control items: variable (18), skip (21) and quota check (31). They are never shown: row i
// is entry i of the item's code frame with the condition on line i of ValidC, and the item
// stores what its rows give (a variable or quota check: every value; a skip: the first
// target) and routes the interview.
#include "uquestion_5.h"

class TControls : public TQuestion
{
public:
    using TQuestion::TQuestion;

    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TControls"; }

    int GetSyncC() const override { return SyncC != 0 ? SyncC : Qnumber; }
    // Evaluates the rows and stores the answer; the next question (the preview argument
    // is not used and PreviewMode stays as it is).
    int Prepare(bool preview) override;
    int NextQuestion(int direction, bool preview) override;
    void WriteToDocument(TOfficeDocument &document, TOfficeText &text,
                         TOfficeCursor &cursor) override;
};
