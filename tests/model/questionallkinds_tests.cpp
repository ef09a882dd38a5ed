// Every kind code a question row may carry, created through the factory, writes all its
// outputs and prepares itself without an error: in and out of preview mode, with and
// without frames and answer rows, with and without a data-collection service.
#include "MVConstants.h"
#include "codeframe_5.h"
#include "datacollection_fake.h"
#include "question_output_fixture.h"
#include "sunit_5_records.h"
#include "umvexpression_5.h"
#include "uoffice_recorder.h"
#include "uquestion_5_kinds.h"

#include <gtest/gtest.h>

namespace {

using qout::Frame;

// One combination of the four switches each kind is run under; the test builds every combination,
// sixteen in all.
struct Variant
{
    bool preview;
    bool frames;
    bool service;
    bool everyFlag;

    // Builds the trace label from the kind and the switches that are on: kind 3 with preview and
    // service only gives "kind 3, preview, service", because each switch that is off fills its
    // slot with an empty text and adds no comma.
    QString name(int kind) const
    {
        return QString("kind %1%2%3%4%5")
            .arg(kind)
            .arg(preview ? ", preview" : "")
            .arg(frames ? ", frames and rows" : "")
            .arg(service ? ", service" : "")
            .arg(everyFlag ? ", every flag" : "");
    }
};

// Gives every kind the same ids, name and texts, so that only the kind and the variant differ
// between runs. The question text, title and validations carry quotes, CR-LF and #-references that
// the writers must escape or resolve. The question keeps a pointer to the caller's sample, so the
// sample has to be alive whenever the question is used.
std::unique_ptr<TQuestion> Build(int kind, const Variant &v, TSample &sample)
{
    std::unique_ptr<TQuestion> q = CreateQuestion(kind);
    q->SetProjectID(QStringLiteral("P1"));
    q->RuntimeID = 7;
    q->Qnumber = 5;
    q->Next_Sibling = 6;
    q->First_Child = 0;
    q->SetQName(QStringLiteral("Q5"));
    q->SetQText(QStringLiteral("Say \"hi\" to #@1{$askif:1=1} again\r\n<b>#3</b>"));
    q->SetStrOption(opTitle, QStringLiteral("The \"title\""));
    q->SetStrOption(opAskIf, QStringLiteral("1=1"));
    q->Validations.setText(QStringLiteral("#@1>0\\Too small"));
    q->ETCS.setText(QStringLiteral("a=1"));
    q->PreviewMode = v.preview;
    q->Sample = &sample;
    if (v.everyFlag) {
        // Every option of every kind at once, the bits that change a kind's meaning too.
        q->Flags = ~0;
        q->SetStrOption(opMinValue, QStringLiteral("1"));
        // The maximum is a text starting with # rather than a plain number, so the writers meet a
        // bound that is not numeric.
        q->SetStrOption(opMaxValue, QStringLiteral("#3"));
        q->SetStrOption(opPreText, QStringLiteral("pre \"a\""));
        q->SetStrOption(opOwSText, QStringLiteral("Other"));
        q->SetStrOption(opInputPattern, QStringLiteral("\\d"));
    }
    if (v.frames) {
        // The code frame has a caption with quotes and a five-digit code. The answer rows have a
        // text with quotes and CR-LF, and a second row with a six-digit code and an empty Subs
        // field, so the writers meet multi-line and empty cells.
        q->OwnBatteryFrame = Frame(-5, {"1=Cold|Hot", "2=Price"});
        q->OwnCodeFrame = Frame(5, {"1=Yes", "2=No \"really\"", "99099=DK"});
        q->ValidC.setText(QStringLiteral("1=1\r\n2"));
        q->CData = AnswerRows({"ele", "RCode"}, {"RText", "Subs"},
                              {{1, 2, "an \"answer\"\r\nline", "#5@1"}, {0, 100001, "x", ""}});
    }
    return q;
}

// Every writer once; what they give is looked at by the kind tests.
void WriteAll(TQuestion &q)
{
    // Only the preview HTML, the header of the definition script and the document calls are
    // checked here; the other writers' results are dropped, because they only need to run without
    // throwing. The header names Q5, which is both the name and the number Build gives.
    EXPECT_FALSE(q.GetPreviewHTML().isEmpty());
    q.GetHTML();
    q.GetCheckJS();
    EXPECT_TRUE(q.GetDefJS().startsWith("//--------------------- Q5 "));
    q.GetAnswerJS();
    q.GetPrintText();
    // The question writes into a text document of the recording suite, and the test then requires
    // at least one recorded call, so every kind puts something in a document.
    TRecordingOffice suite;
    auto doc = suite.newTextDocument();
    auto cursor = doc->text().createTextCursor();
    q.WriteToDocument(*doc, doc->text(), *cursor);
    EXPECT_FALSE(dynamic_cast<TRecordingDocument &>(*doc).calls().isEmpty());
}

class EveryKind : public qout::HandlerReset
{};

} // namespace

TEST_F(EveryKind, WritesAndPreparesWithoutAnError)
{
    // All sixteen combinations of preview, frames, service and every flag.
    std::vector<Variant> variants;
    for (const bool preview : {false, true})
        for (const bool frames : {false, true})
            for (const bool service : {false, true})
                for (const bool everyFlag : {false, true})
                    variants.push_back({preview, frames, service, everyFlag});

    // Runs every kind from the first to the last constant, both included, so a kind added inside
    // that range is covered without changing the test.
    for (int kind = kFirstQuestionKind; kind <= kLastQuestionKind; ++kind) {
        for (const Variant &v : variants) {
            SCOPED_TRACE(v.name(kind).toStdString());
            // Held in an optional so that the service exists only for the variants that ask for it
            // and ends with the iteration.
            std::optional<TInstalledDataCollection> service;
            if (v.service) {
                service.emplace();
                // A next loop code of -1 and a rows callback that returns one answer row for any
                // argument give a loop block a list to start with.
                service->service.nextLoopCode = -1;
                service->service.rows = [](int) {
                    return AnswerRows({"ele", "RCode"}, {"RText", "Subs"}, {{1, 1, "a", ""}});
                };
            }
            TSample sample;
            sample.Direction = 1;
            sample.LoopPath = QStringLiteral("$2");
            std::unique_ptr<TQuestion> q = Build(kind, v, sample);
            // The writers run before Prepare, after it, and after moving forward and back, so each
            // writer sees an unprepared question and each state that Prepare and NextQuestion
            // leave.
            EXPECT_NO_THROW(WriteAll(*q));
            EXPECT_NO_THROW(q->Prepare(v.preview));
            // After preparing, the run-time lists and the prepared text are in place.
            EXPECT_NO_THROW(WriteAll(*q));
            EXPECT_NO_THROW({
                const int next = q->NextQuestion(1, v.preview);
                EXPECT_NE(next, 0);
            });
            EXPECT_NO_THROW(q->NextQuestion(-1, v.preview));
            EXPECT_NO_THROW(WriteAll(*q));
        }
    }
}
