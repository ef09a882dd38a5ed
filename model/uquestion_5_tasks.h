#pragma once
// Tasks carried out in the respondent's browser: reaction time (34) and trade-off (32).
// Neither publishes properties of its own. Their page is built from the run-time lists:
// ChoiceList (the keys, or the answer fields) and BatteryList (the items, or the products);
// the preview is the page itself, with the question text prepared as in the designer.
#include "uquestion_5.h"

class TRTime : public TQuestion
{
public:
    using TQuestion::TQuestion;
    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TRTime"; }

    QString GetHTML() override;
    QString GetPreviewHTML() override;
    QString GetPrintText() override { return QString(); }
    int Prepare(bool preview) override;
};

class TTradeOff : public TQuestion
{
public:
    TTradeOff(const QString &projectId = QString(), int runtimeId = 0);
    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TTradeOff"; }

    QString GetHTML() override;
    QString GetPreviewHTML() override;
    QString GetPrintText() override { return QString(); }
    int Prepare(bool preview) override;
};
