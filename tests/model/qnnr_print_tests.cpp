// The questionnaire document, written into the recording office suite: a heading with the
// description, then every question as it writes itself, in list order.
#include "uoffice.h"
#include "uoffice_recorder.h"
#include "uqnnr_5.h"
#include "uquestion_5_kindcodes.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(doc.get(), static_cast<TOfficeDocument *>(store->documents.front().get()));
    EXPECT_EQ(ContentLines(doc->content()),
              (QStringList{"[Appendix/3] Customer study 2026", "[Text body] ", "[Text body] "}));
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
    const QString all = lines.join(u'\n');
    qsizetype at = 0;
    for (int i = 0; i < qnnr.Count(); ++i) {
        SCOPED_TRACE(i);
        const QString text = qnnr[i]->GetQText();
        const qsizetype found = all.indexOf(text, at);
        EXPECT_GT(found, at) << "question " << i << " in list order";
        at = std::max(found, at);
    }
}

TEST_F(PrintFixture, NoSuiteRaisesUnavailableAndWritesNothing)
{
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
    SetOfficeSuiteFactory([this]() -> std::unique_ptr<TOfficeSuite> {
        auto suite = std::make_unique<TRecordingOffice>(store);
        suite->styles().remove(QStringLiteral("Appendix"));
        return suite;
    });
    EXPECT_THROW(qnnr.PrintToDocument(), EOfficeError);
    ASSERT_EQ(store->documents.size(), 1u) << "the document stays in the suite";
}
