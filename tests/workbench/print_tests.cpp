// "Print": the questionnaire document from the main window, and the demo questionnaire
// written by the real office suite, read back and compared with the recording double.
#include "fqedit_5.h"

#include "mvdataset.h"
#include "mvframe.h"
#include "officetestsupport.h"
#include "sunit_5_wrappers.h"
#include "uoffice.h"
#include "uoffice_recorder.h"
#include "uqnnr_5.h"
#include "uquestion_5_kindcodes.h"
#include "wbtestsupport.h"

#include <QAction>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A question list frame that accepts every write and reports no current question, so the window
// can be built without a server. The questionnaire reaches the window only through SetQnnr on its
// list frame.
class TQnnrList : public TQuestionListFrame
{
public:
    using TQuestionListFrame::TQuestionListFrame;
    bool SetPID(const QString &) override { return true; }
    void SetDescription(const QString &) override {}
    bool Save() override { return true; }
    TQuestion *CurrentQuestion() const override { return nullptr; }
};

// Each test gets a window, a recorder for prompts and a one-question questionnaire: a text display
// numbered 1 that reads "Welcome". The store collects every document written through the recording
// office suite.
struct PrintMenuFixture : ::testing::Test
{
    TRecordingPrompts prompts;
    TQuestionnaire qnnr;
    std::unique_ptr<TfQEdit> w;
    std::shared_ptr<TRecordedDocuments> store;

    void SetUp() override
    {
        w = std::make_unique<TfQEdit>(nullptr, TFrameFactories{.QuestionList = [](QWidget *parent) {
                                          return std::make_unique<TQnnrList>(parent);
                                      }});
        qnnr.Description = QStringLiteral("Brand study");
        auto q = CreateQuestion(qkTextDisplay);
        q->SetQnumber(1);
        q->SetQText(QStringLiteral("Welcome"));
        qnnr.AddQuestion(std::move(q));
        // The recording suite is installed after the window is built, so printing goes to this
        // store. Later tests swap the factory out.
        store = TRecordingOffice::install();
    }
    void TearDown() override
    {
        // The factory is reset before the window is destroyed, so no later test reaches this
        // fixture's recording suite or its store.
        SetOfficeSuiteFactory({});
        w.reset();
    }
};

} // namespace

TEST_F(PrintMenuFixture, PrintWritesTheDocumentOrSaysWhyNot)
{
    // The menu item is enabled even with no project. The next trigger checks that it then writes
    // nothing, rather than greying itself out.
    EXPECT_TRUE(w->mniPrintQnnr->isEnabled());
    // No project: nothing to print.
    w->mniPrintQnnr->trigger();
    EXPECT_TRUE(store->documents.empty());

    // Only once the list frame holds the questionnaire does printing have something to write.
    w->frQList1->SetQnnr(&qnnr);
    w->mniPrintQnnr->trigger();
    ASSERT_EQ(store->documents.size(), 1u);
    const QStringList lines = ContentLines(store->documents.front()->content());
    ASSERT_FALSE(lines.isEmpty());
    // The first content line is the questionnaire's description, in the "Appendix/3" paragraph
    // style as the recorder renders it.
    EXPECT_EQ(lines.first(), "[Appendix/3] Brand study");
    EXPECT_TRUE(lines.join('\n').contains("Welcome"));
    EXPECT_TRUE(prompts.messages().isEmpty());
    // A wait depth back at zero after a maximum above zero means the wait indicator was raised
    // while printing and taken down again.
    EXPECT_EQ(prompts.waitDepth, 0);
    EXPECT_GT(prompts.maxWaitDepth, 0);

    // The factory throws instead of building a suite. The window turns that into exactly one
    // message and writes no document.
    SetOfficeSuiteFactory([]() -> std::unique_ptr<TOfficeSuite> {
        throw EOfficeUnavailable(QStringLiteral("no suite here"));
    });
    w->mniPrintQnnr->trigger();
    EXPECT_EQ(prompts.messages(), QStringList{"Unable to start OO."});

    // The prompts are cleared so the next check counts only the message from the missing-style
    // case.
    prompts.clear();
    // A suite that lacks the "Appendix" style makes printing stop with one message naming that
    // style. The wait depth must still return to zero on this failure path.
    SetOfficeSuiteFactory([]() -> std::unique_ptr<TOfficeSuite> {
        auto suite = std::make_unique<TRecordingOffice>();
        suite->styles().remove(QStringLiteral("Appendix"));
        return suite;
    });
    w->mniPrintQnnr->trigger();
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages().first().contains("Appendix"))
        << prompts.messages().first().toStdString();
    EXPECT_EQ(prompts.waitDepth, 0);
}

// The demo questionnaire through the real suite (headless, its own profile): what the
// suite holds afterwards is what the recording double holds for the same calls.
TEST(PrintDemo, TheRealSuiteHoldsTheDemoQuestionnaireAsTheDoubleDoes)
{
    // This test needs the bridge to the real suite. Builds without it skip instead of failing.
    if (!OfficeBridgeBuilt())
        GTEST_SKIP() << "built without the office suite's SDK";
    TRecordingPrompts prompts;
    TServerSession session(TServerSession::DemoData);
    ASSERT_TRUE(session.ready());
    const QString pid = session.demoProjectPid();
    const QString description = QStringLiteral("Demo: Customer satisfaction survey");
    ASSERT_FALSE(pid.isEmpty());
    TMVDataSet qdef, cf, co;
    // All three data sets must download before the questionnaire can be rebuilt from them.
    ASSERT_TRUE(GetQDef(pid, false, qdef) && GetCodeFrames(pid, cf) && GetCodeOptions(pid, co));
    auto qnnr = TQuestionnaire::CreateForProject(pid);
    qnnr->LoadFromDataSets(qdef, cf, co);
    qnnr->Description = description;
    // More than five questions make the comparison with the double worth something beyond a
    // heading.
    ASSERT_GT(qnnr->Count(), 5);

    // The expected text is produced first through the recording double, and from the very same
    // questionnaire object that the real suite prints next.
    TRecordingOffice::install();
    const QStringList expected = ContentLines(qnnr->PrintToDocument()->content());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TOfficeOptions options;
    options.headless = true;
    // The suite's profile lives inside the temporary directory, so the run starts from a fresh
    // profile that is removed with the directory.
    options.profileDir = dir.filePath(QStringLiteral("profile"));
    // The options are captured by value. The real suite is wrapped so that it keeps every table it
    // builds, for the heading check further down.
    SetOfficeSuiteFactory([options]() -> std::unique_ptr<TOfficeSuite> {
        return std::make_unique<testsupport::TTableKeepingSuite>(StartUnoOfficeSuite(options));
    });
    std::shared_ptr<TOfficeDocument> doc;
    QElapsedTimer timer;
    timer.start();
    try {
        doc = qnnr->PrintToDocument();
    } catch (const std::exception &e) {
        // FAIL returns from the test function at once, so the factory has to be reset before it.
        // Otherwise later tests would start the real suite.
        SetOfficeSuiteFactory({});
        FAIL() << "printing failed: " << e.what();
    }
    // The elapsed time is only reported, never asserted.
    const qint64 ms = timer.elapsed();
    SetOfficeSuiteFactory({});
    std::cout << "[ printing the demo questionnaire through the suite took " << ms << " ms ]\n";
    const QStringList actual = ContentLines(doc->content());
    // Comparing as std::string makes gtest print both whole texts when they differ.
    EXPECT_EQ(actual.join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_EQ(actual.first(), "[Appendix/3] Demo: Customer satisfaction survey");

    // What a reader of the printout expects: no code list inside a heading, the scales'
    // points, no range the question leaves open, no tags.
    const QRegularExpression codeLine(QStringLiteral("\\(\\d+\\) "));
    // The pattern matches a '<' followed by a letter or '/', which is an HTML-like tag. The
    // "<table RxC>" lines begin with '<', not '[', so the loop below never tests them against it.
    const QRegularExpression tag(QStringLiteral("<[a-zA-Z/][^>]*>"));
    for (const QString &line : actual) {
        if (line.startsWith(QLatin1String("[Heading"))) {
            EXPECT_FALSE(line.contains(codeLine)) << line.toStdString();
        }
        if (line.startsWith(u'[')) { // a paragraph; "<table RxC>" introduces a table
            EXPECT_FALSE(line.contains(tag)) << line.toStdString();
        }
    }
    const QString all = actual.join(u'\n');
    // The five-point scale must appear with every point in one index paragraph. The 0 to 10 scale
    // is checked only at its two ends, each point closed by '|'.
    for (const char *expected :
         {"[Index 3] (1) Very dissatisfied|(2) Dissatisfied|(3) Neither|(4) Satisfied|"
          "(5) Very satisfied|",
          "(0) 0 - Not at all likely|(1) 1|", "(10) 10 - Extremely likely|"}) {
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected;
    }
    // " ... ?" is the text that would stand for a range the question leaves open.
    EXPECT_FALSE(all.contains(QLatin1String(" ... ?"))) << all.toStdString();

    // Every grid's headings are laid out with their words whole.
    const auto *kept = dynamic_cast<testsupport::TTableKeepingDocument *>(doc.get());
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->tables.empty());
    for (const auto &table : kept->tables) {
        // BrokenHeadingWords lists the heading words that the table's layout split. An empty list
        // is the pass.
        const QStringList broken = testsupport::BrokenHeadingWords(*table);
        EXPECT_TRUE(broken.isEmpty()) << broken.join(u'\n').toStdString();
    }

    const QString path = dir.filePath(QStringLiteral("demo.odt"));
    doc->storeToFile(path);
    // A size above 1000 bytes shows that the stored file holds more than an empty document.
    EXPECT_GT(QFileInfo(path).size(), 1000);
}
