#pragma once
// Grid questions: kinds 15, 16 and 17, all stored as 16 with the kind in SubType.
#include "uquestion_5.h"

class TGrid : public TQuestion
{
public:
    TGrid(const QString &projectId = QString(), int runtimeId = 0);

    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TGrid"; }

    int GetSyncB() const override { return SyncB != 0 ? SyncB : -Qnumber; }
    int GetSyncC() const override { return SyncC != 0 ? SyncC : Qnumber; }

    QString GetHTML() override;
    QString GetDefJS() override;
    QString GetPreviewHTML() override;
    QString GetPrintText() override;
    QString GetAnswerJS() override;
    // Asked unless its run-time battery or answer list leaves nothing to ask.
    int Prepare(bool preview) override;
    // A table crossing the two frames, their codes and texts in the first row and column.
    void WriteToDocument(TOfficeDocument &document, TOfficeText &text,
                         TOfficeCursor &cursor) override;

    // Vertical grids (SubType 15 and 17) put the battery elements in the columns.
    bool Vertical() const;
    // Whether the survey page offers to add another choice: OwS, or, once prepared, BOwS
    // of a vertical grid (whose other elements are added as choices).
    bool OffersOtherChoice() const { return RunFlag(qfOwS); }
};
