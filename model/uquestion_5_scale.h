#pragma once
// Scale questions: kinds 9 and 11. A bipolar scale is one of them with BipolarScale set;
// kind 12 is a plain question. The listing and the check script are the base's; the
// document shows the scale's points.
#include "uquestion_5.h"

class TSCale : public TQuestion
{
public:
    using TQuestion::TQuestion;

    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TSCale"; }

    int GetSyncB() const override { return SyncB != 0 ? SyncB : -Qnumber; }
    int GetSyncC() const override { return SyncC != 0 ? SyncC : Qnumber; }

    QString GetHTML() override;
    QString GetDefJS() override;
    QString GetPreviewHTML() override;
    QString GetAnswerJS() override;
    int Prepare(bool preview) override;
    // The base's heading and text, then what the respondent sees: the elements with their
    // end labels, and the points of the scale (its codes, or its range and step).
    void WriteToDocument(TOfficeDocument &document, TOfficeText &text,
                         TOfficeCursor &cursor) override;

private:
    QString RadioRow(const QString &label, int codes) const;
    QString SliderRow(const QString &label) const;
};
