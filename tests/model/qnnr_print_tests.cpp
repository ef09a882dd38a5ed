// The questionnaire document, written into the recording office suite: a heading with the
// description, then every question as it writes itself, in list order.
#include "MVConstants.h"
#include "codeframe_5.h"
#include "uoffice.h"
#include "uoffice_recorder.h"
#include "uqnnr_5.h"
#include "uquestion_5_kindcodes.h"

#include <gtest/gtest.h>

namespace {

// Checks that TQuestionnaire::PrintToDocument opens one document in the suite the factory
// supplies, writes the description as an Appendix heading, and then writes each question in list
// order. PrintFixture installs the recording suite before each test, keeps its store so tests can
// read the documents and the call log, and clears the factory afterwards. Other tests cover a
// factory that cannot start a suite, a suite without the heading style, and how printed questions
// look: tags stripped, scale points shown, and each list ended before the next heading.
struct PrintFixture : ::testing::Test
{
    std::shared_ptr<TRecordedDocuments> store;
    void SetUp() override { store = TRecordingOffice::install(); }
    void TearDown() override { SetOfficeSuiteFactory({}); }
};

} // namespace

TEST_F(PrintFixture, AnEmptyQuestionnaireGivesOnlyTheDescription)
{
    TQuestionnaire qnnr;
    qnnr.Description = QStringLiteral("Customer study 2026");
    const auto doc = qnnr.PrintToDocument();
    ASSERT_EQ(store->documents.size(), 1u);
    // The returned document is the very one the store holds.
    EXPECT_EQ(doc.get(), static_cast<TOfficeDocument *>(store->documents.front().get()));
    EXPECT_EQ(ContentLines(doc->content()),
              (QStringList{"[Appendix/3] Customer study 2026", "[Text body] ", "[Text body] "}));
    // Two \r end two paragraphs, giving the heading and two empty Text body lines. With no
    // questions, nothing is logged after that one insertString.
    EXPECT_EQ(store->documents.front()->calls(),
              (QStringList{"createTextCursor", "ParaStyleName \"Appendix\"",
                           "insertString \"Customer study 2026\r\r\""}));
}

TEST_F(PrintFixture, EveryQuestionWritesItselfInListOrderAfterTheHeading)
{
    TQuestionnaire qnnr;
    qnnr.Description = QStringLiteral("Study");
    for (const auto &[kind, number, text] :
         {std::tuple{qkTextDisplay, 1, "Welcome"}, std::tuple{qkShortText, 2, "Your name"},
          std::tuple{qkInteger, 3, "Your age"}}) {
        auto q = CreateQuestion(kind);
        q->PreviewMode = true;
        q->SetQnumber(number);
        q->SetQName(QStringLiteral("Q%1").arg(number));
        q->SetQText(QString::fromLatin1(text));
        qnnr.AddQuestion(std::move(q));
    }
    const auto doc = qnnr.PrintToDocument();
    const QStringList lines = ContentLines(doc->content());
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.at(0), "[Appendix/3] Study");
    // Joining the lines lets each question's text be searched across the whole output.
    const QString all = lines.join(u'\n');
    qsizetype at = 0;
    for (int i = 0; i < qnnr.Count(); ++i) {
        SCOPED_TRACE(i);
        const QString text = qnnr[i]->GetQText();
        const qsizetype found = all.indexOf(text, at);
        // Each text must lie after the previous one. A missing text gives -1 and fails here, and
        // max keeps at from moving back.
        EXPECT_GT(found, at) << "question " << i << " in list order";
        at = std::max(found, at);
    }
}

TEST_F(PrintFixture, NoSuiteRaisesUnavailableAndWritesNothing)
{
    // The factory throws before any document exists, so the store stays empty.
    SetOfficeSuiteFactory([]() -> std::unique_ptr<TOfficeSuite> {
        throw EOfficeUnavailable(OfficeUnavailableMessage());
    });
    TQuestionnaire qnnr;
    qnnr.AddQuestion(CreateQuestion(qkTextDisplay));
    EXPECT_THROW(qnnr.PrintToDocument(), EOfficeUnavailable);
    EXPECT_TRUE(store->documents.empty());
}

TEST_F(PrintFixture, AnErrorOfTheSuiteReachesTheCallerAndKeepsWhatWasWritten)
{
    // A suite that does not know the heading style refuses it.
    TQuestionnaire qnnr;
    qnnr.Description = QStringLiteral("Study");
    // Builds a recorder over the same store but without the Appendix style, so the first style
    // call of the print is refused.
    SetOfficeSuiteFactory([this]() -> std::unique_ptr<TOfficeSuite> {
        auto suite = std::make_unique<TRecordingOffice>(store);
        suite->styles().remove(QStringLiteral("Appendix"));
        return suite;
    });
    EXPECT_THROW(qnnr.PrintToDocument(), EOfficeError);
    // The document created before the refusal stays in the store.
    ASSERT_EQ(store->documents.size(), 1u) << "the document stays in the suite";
}

// A printed question shows what the respondent will see: lists end their paragraph before
// the next heading, scales show their points, open texts their answer line, no tags and
// no option that is not set.
TEST_F(PrintFixture, PrintedQuestionsShowWhatTheRespondentSees)
{
    TQuestionnaire qnnr;
    // Returns the question by reference; the questionnaire owns it once it has been moved in.
    auto add = [&](int kind, int number, const QString &text) -> TQuestion & {
        auto q = CreateQuestion(kind);
        q->PreviewMode = true;
        q->SetQnumber(number);
        q->SetQText(text);
        TQuestion &out = *q;
        qnnr.AddQuestion(std::move(q));
        return out;
    };
    // Registers each frame in the questionnaire's CodeFrames under its id.
    auto frame = [&](int cfid, const QStringList &lines) {
        auto f = std::make_unique<TCodeFrame>(cfid);
        for (const QString &line : lines)
            f->Add(line);
        qnnr.CodeFrames->Add(cfid, std::move(f));
    };
    add(qkSkip, 1, QStringLiteral("Skip when"));
    frame(1, {"1=To the end"});
    add(qkSlideScale, 2, QStringLiteral("How <b>warm</b> is it?"));
    TQuestion &slide = *qnnr.FindByNumber(2);
    slide.SetStrOption(opMinValue, QStringLiteral("0"));
    slide.SetStrOption(opMaxValue, QStringLiteral("10"));
    slide.SetStrOption(opStepValue, QStringLiteral("2"));
    // Frame -2 gives the slide scale its end labels. With min, max and step set, it prints as (1)
    // Cold [0 ... 10 (step 2)] Hot.
    frame(-2, {"1=Cold|Hot"});
    add(qkHorizontalScale, 3, QStringLiteral("Satisfied?"));
    frame(3, {"1=Not at all", "5=Very"});
    add(qkSlideScale, 6, QStringLiteral("Recommend us?"));
    // This scale has a point frame and no min or max, so it prints its points and no range.
    frame(6, {"0=Not likely", "10=Very likely"});
    // Numbers 4 and 5 are added after 6, so print order follows the list, not the numbers.
    add(qkShortText, 4, QStringLiteral("Your name"));
    add(qkInteger, 5, QStringLiteral("Your age"));

    const QStringList lines = ContentLines(qnnr.PrintToDocument()->content());
    const QString all = lines.join(u'\n');
    for (const QString &line : lines) {
        // No heading may carry a list code, so each list must end its paragraph before the next
        // heading.
        if (line.startsWith(QLatin1String("[Heading 6]"))) {
            EXPECT_FALSE(line.contains(QLatin1String("(1)"))) << line.toStdString();
        }
    }
    EXPECT_TRUE(lines.contains("[Index 3] (1) To the end|")) << all.toStdString();
    EXPECT_TRUE(all.contains("(1) Cold [0 ... 10 (step 2)] Hot")) << all.toStdString();
    // Scales over points show the points, and no range the question does not write.
    EXPECT_TRUE(lines.contains("[Index 3] (1) Not at all|(5) Very|")) << all.toStdString();
    EXPECT_TRUE(lines.contains("[Index 3] (0) Not likely|(10) Very likely|")) << all.toStdString();
    // " ... ?" would be a range with an unset end, which no question may print.
    EXPECT_FALSE(all.contains(" ... ?")) << all.toStdString();
    // An open text question prints its answer line.
    EXPECT_TRUE(all.contains("(________________________)")) << all.toStdString();
    EXPECT_FALSE(all.contains("<b>")) << all.toStdString();
    EXPECT_TRUE(all.contains("How warm is it?")) << all.toStdString();
    EXPECT_FALSE(all.contains("step=")) << all.toStdString();
}
