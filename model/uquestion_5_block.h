#pragma once
// Block starts: if (22), loop (23) and page (26) blocks. A loop repeats its questions once
// per code of its battery, keeping the current code of every running loop in the sample's
// loop path ("$3$5"); a loop-select block (SubType 24) marks its level with "$%".
#include "MVConstants.h"
#include "uquestion_5.h"

class TBlockStart : public TQuestion
{
public:
    using TQuestion::TQuestion;

    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TBlockStart"; }

    int GetSyncB() const override { return SyncB != 0 ? SyncB : -Qnumber; }
    QString GetDefJS() override;
    QString GetPrintText() override;
    QString GetAnswerJS() override;
    int Prepare(bool preview) override;
    void LoadFromColumns(const TQuestionColumns &row, TMVDataSet *itemOptions,
                         TCodeFrames *frames) override;
    void WriteToDocument(TOfficeDocument &document, TOfficeText &text,
                         TOfficeCursor &cursor) override;
    bool IsLoopSelect() const { return GetIntOption(opSubType) == stLoopSelect; }

private:
    // A loop-select block back at its own selection level: the innermost level of the
    // loop path is its "$%". (A forward step of a loop-select block at any level checks in
    // NextQuestion whether every element of the selection was answered.)
    bool AtSelectionLevel() const;
    // The loop step: the result of Prepare for a loop block (before the text is prepared).
    int PrepareLoop();
};
