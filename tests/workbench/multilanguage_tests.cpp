// The language frame against the real server seeded with the demo project: languages and
// question rows sent as soon as they exist, translations sent when editing ends and found
// again after a reload, the rows that cannot be translated here, a refused row reported;
// and, in the main window on the demo project, closing the project, the quota-definition
// upload, "Sync CF" refused for a quota check, and a skip and a code frame edited, saved
// and read back from the server.
#include "rMultiLanguage.h"

#include "codeframe_5.h"
#include "dmv_r_5.h"
#include "flogin_5.h"
#include "fprojects_5.h"
#include "fqedit_5.h"
#include "fquery.h"
#include "rcfeditor_3.h"
#include "ftexteditor.h"
#include "mvtext.h"
#include "rcontrols_5.h"
#include "rfrequency_6.h"
#include "rqedit_3.h"
#include "rqlist_5.h"
#include "sunit_5_wrappers.h"
#include "testsupport.h"
#include "uqnnr_5.h"
#include "uquestion_5.h"
#include "demowindowfixture.h"
#include "wbtestsupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The record posts sent, decoded.
QStringList posts(TServerSession &session)
{
    QStringList out;
    // The body is taken by value so replace() works on a copy. '+' has to become a blank before
    // percent-decoding, because fromPercentEncoding decodes only %XX; for example
    // "QText=Sind+Sie+..." reads "QText=Sind Sie ...".
    for (QString b : session.relay().bodies("/e/SetRecord"))
        out << QUrl::fromPercentEncoding(b.replace(u'+', u' ').toUtf8());
    return out;
}

QStringList languages(const TfrLang &f)
{
    QStringList out;
    for (int i = 0; i < f.cbLanguages->count(); ++i)
        out << f.cbLanguages->itemText(i);
    return out;
}

// The session starts on the demo data. The question list loads the demo project, and the language
// frame works on that list's questionnaire. The relay and the prompts are cleared last, so each
// test sees only the posts and messages that it causes itself.
struct LangFixture : ::testing::Test
{
    TRecordingPrompts prompts;
    std::unique_ptr<TServerSession> session;
    std::unique_ptr<TfrQList> qlist;
    std::unique_ptr<TfrLang> lang;
    QString pid;

    void SetUp() override
    {
        session = std::make_unique<TServerSession>(TServerSession::DemoData);
        ASSERT_TRUE(session->ready());
        pid = session->demoProjectPid();
        ASSERT_FALSE(pid.isEmpty());
        qlist = std::make_unique<TfrQList>();
        ASSERT_TRUE(qlist->SetPID(pid));
        lang = std::make_unique<TfrLang>();
        lang->SetQnnr(qlist->Qnnr());
        lang->LoadLanguages(pid);
        session->relay().clear();
        prompts.clear();
    }
    // The language frame goes first because it was given the question list's questionnaire; the
    // session, which the other two talk to, goes last.
    void TearDown() override
    {
        lang.reset();
        qlist.reset();
        session.reset();
    }
    TQuestion *question(int number) const { return qlist->Qnnr()->FindByNumber(number); }
    void select(const QString &language)
    {
        lang->cbLanguages->setCurrentIndex(lang->cbLanguages->findText(language));
        // The selection handler is called directly, so the chosen language is applied without
        // depending on a change signal.
        lang->cbLanguagesSelect(lang->cbLanguages->currentIndex());
    }
    QString cell(int row, int column) const { return lang->sgTexts->Cell(row, column); }
    bool editable(int row) const
    {
        // Column 2 holds the selected language's text, and column 1 the default text it
        // translates.
        return lang->sgTexts->item(row, 2)->flags().testFlag(Qt::ItemIsEditable);
    }
};

TEST_F(LangFixture, LanguagesAndQuestionRowsAreSentAtOnce)
{
    EXPECT_EQ(languages(*lang), QStringList{"Default"});
    EXPECT_EQ(lang->cbLanguages->currentText(), QStringLiteral("Default"))
        << "the default texts after loading, titled and shown as such";

    // The answer " fr " is trimmed and upper-cased into "FR", and the new language is sent at once
    // as a single record with QNumber=0.
    prompts.inputAnswers = {QStringLiteral(" fr ")};
    lang->btnNewLangClick();
    EXPECT_EQ(prompts.calls.first().caption, QStringLiteral("New Language"));
    EXPECT_EQ(prompts.calls.first().text, QStringLiteral("New Language to define"));
    EXPECT_EQ(languages(*lang), (QStringList{"Default", "FR"}));
    ASSERT_EQ(posts(*session).size(), 1);
    EXPECT_TRUE(posts(*session).first().contains(QStringLiteral("QNumber=0")));
    EXPECT_TRUE(posts(*session).first().contains(QStringLiteral("Lang=FR")));
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join(u'|').toStdString();

    struct Row
    {
        const char *typed;
        QString message;
    };
    // Each of these is refused with one message and no post: "fr" matches FR once upper-cased, "f
    // r" holds a blank, "x';--" holds a quote and a semicolon, and the last answer has 21 letters
    // where 20 is the limit.
    const std::vector<Row> refused = {
        {"fr", "Language FR already defined"},
        {"f r", "A language name holds only letters, digits, \"-\" and \"_\", at most 20"},
        {"x';--", "A language name holds only letters, digits, \"-\" and \"_\", at most 20"},
        {"abcdefghijklmnopqrstu", "A language name holds only letters, digits, \"-\" and \"_\", "
                                  "at most 20"},
    };
    for (const Row &r : refused) {
        SCOPED_TRACE(r.typed);
        prompts.clear();
        session->relay().clear();
        prompts.inputAnswers = {QString::fromUtf8(r.typed)};
        lang->btnNewLangClick();
        EXPECT_EQ(prompts.messages(), QStringList{r.message});
        EXPECT_TRUE(posts(*session).isEmpty());
    }
    EXPECT_EQ(languages(*lang), (QStringList{"Default", "FR"}));

    // A question shown for a language it has no row for: an empty row is sent at once.
    session->relay().clear();
    select(QStringLiteral("FR"));
    EXPECT_EQ(lang->sgTexts->horizontalHeaderItem(2)->text(), QStringLiteral("Language: FR"));
    lang->setCQ(question(2));
    ASSERT_EQ(posts(*session).size(), 1);
    EXPECT_TRUE(posts(*session).first().contains(QStringLiteral("QNumber=2")));
    EXPECT_EQ(cell(TfrLang::trQText, 1), QStringLiteral("Are you ..."));
    EXPECT_EQ(cell(TfrLang::trRCodes, 1), QStringLiteral("1=Female\n2=Male\n3=Diverse"));
    EXPECT_TRUE(cell(TfrLang::trQText, 2).isEmpty());
    // Shown again: the row exists, nothing more is sent.
    lang->setCQ(question(1));
    lang->setCQ(question(2));
    // The relay was cleared before FR was selected: one post for question 2's row, one for
    // question 1's, and none when question 2 is shown again, making 2.
    EXPECT_EQ(posts(*session).size(), 2);
}

TEST_F(LangFixture, TranslationsAreSentWhenEditingEndsAndSurviveAReload)
{
    prompts.inputAnswers = {QStringLiteral("DE")};
    lang->btnNewLangClick();
    select(QStringLiteral("DE"));
    lang->setCQ(question(2));
    session->relay().clear();

    // Typed in the cell: sent when its editing ends.
    ASSERT_TRUE(editable(TfrLang::trQText));
    lang->sgTexts->setCurrentCell(TfrLang::trQText, 2);
    lang->sgTexts->editItem(lang->sgTexts->item(TfrLang::trQText, 2));
    auto *editor =
        qobject_cast<QLineEdit *>(lang->sgTexts->indexWidget(lang->sgTexts->currentIndex()));
    ASSERT_NE(editor, nullptr);
    // Only the open editor gets the text, so nothing is committed until the edit ends.
    editor->setText(QStringLiteral("Sind Sie ..."));
    EXPECT_TRUE(posts(*session).isEmpty()) << "nothing sent while typing";
    lang->setCQ(question(6)); // showing another question ends the edit
    // Two posts in this order: the finished edit for question 2, then the empty row for question
    // 6.
    ASSERT_EQ(posts(*session).size(), 2) << "the edit, then the new question's row";
    EXPECT_TRUE(posts(*session).first().contains(QStringLiteral("QText=Sind Sie ...")));

    // Through the text dialog: an empty cell opens with the default-language text.
    lang->setCQ(question(2));
    session->relay().clear();
    QString offered;
    // The script answers the dialog opened by the click: it records the offered text, types the
    // translation and presses OK itself, so the dialog's own result is returned.
    prompts.dialogScripts.push_back([&offered](QDialog &d) {
        auto &te = dynamic_cast<TTextEditor &>(d);
        offered = te.GetText();
        te.SetText(QStringLiteral("1=Weiblich\n2=Männlich\n3=Divers"));
        te.ButtonPanel->button(QDialogButtonBox::Ok)->click();
        return te.result();
    });
    lang->sgTextsClick(TfrLang::trRCodes, 2);
    EXPECT_EQ(offered, QStringLiteral("1=Female\n2=Male\n3=Diverse"));
    ASSERT_EQ(posts(*session).size(), 1);
    // The cell shows the code lines joined by "\n", but the post carries them joined by "\r\n".
    EXPECT_TRUE(posts(*session).first().contains(
        QStringLiteral("CodeFrame=1=Weiblich\r\n2=Männlich\r\n3=Divers")));

    // Loaded again from the server.
    lang->LoadLanguages(pid);
    EXPECT_EQ(languages(*lang), (QStringList{"Default", "DE"}));
    select(QStringLiteral("DE"));
    lang->setCQ(question(2));
    EXPECT_EQ(cell(TfrLang::trQText, 2), QStringLiteral("Sind Sie ..."));
    EXPECT_EQ(cell(TfrLang::trRCodes, 2), QStringLiteral("1=Weiblich\n2=Männlich\n3=Divers"));
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join(u'|').toStdString();
}

TEST_F(LangFixture, DefaultAndSyncedRowsCannotBeTranslated)
{
    // "Default": nothing to translate into.
    lang->setCQ(question(2));
    select(QStringLiteral("Default"));
    // With "Default" selected there is nothing to translate into: every row is read-only and
    // empty, and a click only asks for another language.
    EXPECT_EQ(lang->sgTexts->horizontalHeaderItem(2)->text(), QStringLiteral("Survey Language"));
    for (int row = 0; row < TfrLang::trCount; ++row) {
        EXPECT_FALSE(editable(row));
        EXPECT_TRUE(cell(row, 2).isEmpty());
    }
    lang->sgTextsClick(TfrLang::trQText, 2);
    EXPECT_EQ(prompts.messages(), QStringList{"Please select a language first (not default)"});

    // A question sharing another frame: its "RCodes" row is read-only and shows nothing of
    // the question shown before.
    prompts.inputAnswers = {QStringLiteral("ES")};
    lang->btnNewLangClick();
    select(QStringLiteral("ES"));
    lang->setCQ(question(2));
    ASSERT_FALSE(cell(TfrLang::trRCodes, 1).isEmpty());
    // Question 8 shares another frame, so its RCodes row is blank in column 1 instead of keeping
    // question 2's codes. That row is read-only and a click opens no dialog, while QText can still
    // be translated.
    lang->setCQ(question(8));
    EXPECT_TRUE(cell(TfrLang::trRCodes, 1).isEmpty());
    EXPECT_FALSE(editable(TfrLang::trRCodes));
    EXPECT_TRUE(editable(TfrLang::trQText));
    prompts.clear();
    lang->sgTextsClick(TfrLang::trRCodes, 2);
    EXPECT_EQ(prompts.messages(), QStringList{"This codeframe is synced."});
    EXPECT_TRUE(prompts.texts(QStringLiteral("dialog")).isEmpty());
}

TEST_F(LangFixture, RefusedRowIsReported)
{
    // The new language's row is sent for a project that the server refuses, and the refusal is
    // reported as "Translation not saved".
    lang->ProjectID = QStringLiteral("999999"); // a project this company does not hold
    prompts.inputAnswers = {QStringLiteral("IT")};
    lang->btnNewLangClick();
    EXPECT_EQ(prompts.messages(), QStringList{"Translation not saved"});
}

// ---------------------------------------------------------------- the main window

TEST_F(DemoWindowFixture, ClosingTheProjectSendsTheEditInProgressAndEmptiesTheFrame)
{
    ASSERT_EQ(languages(lang()), QStringList{"Default"});
    prompts.inputAnswers = {QStringLiteral("NL")};
    lang().btnNewLangClick();
    lang().cbLanguages->setCurrentIndex(1);
    lang().cbLanguagesSelect(1);
    show(2);
    ASSERT_EQ(lang().Question(), w->Qnnr()->FindByNumber(2)) << "the host passes its question";
    session->relay().clear();
    lang().sgTexts->setCurrentCell(TfrLang::trQText, 2);
    lang().sgTexts->editItem(lang().sgTexts->item(TfrLang::trQText, 2));
    auto *editor =
        qobject_cast<QLineEdit *>(lang().sgTexts->indexWidget(lang().sgTexts->currentIndex()));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Bent u ..."));

    // Closing the project must first send the edit still open in the cell, then empty the language
    // list, the project ID and both text columns of every row.
    ASSERT_TRUE(w->CloseProject(false));
    EXPECT_TRUE(posts(*session).join(u'|').contains(QStringLiteral("QText=Bent u ...")));
    EXPECT_EQ(lang().cbLanguages->count(), 0);
    EXPECT_TRUE(lang().ProjectID.isEmpty());
    for (int row = 0; row < TfrLang::trCount; ++row)
        EXPECT_TRUE(lang().sgTexts->Cell(row, 1).isEmpty()
                    && lang().sgTexts->Cell(row, 2).isEmpty());
}

TEST_F(DemoWindowFixture, QuotaDefinitionsUploadThroughTheQuotaChecksEditor)
{
    // Not a control item: nothing is asked.
    show(2);
    // Question 2 is not a control item, so the upload neither asks for a file nor asks anything
    // else.
    w->actUploadQuotaDefs->trigger();
    EXPECT_TRUE(prompts.calls.isEmpty());

    show(5);
    ASSERT_EQ(host().EditorFrameKind(), TEditorFrameClass::efControls);
    auto *controls = qobject_cast<TfrControls *>(host().EditorFrame());
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->Rows().size(), 2u);
    EXPECT_TRUE(w->actUploadQuotaDefs->isEnabled());

    // The file has a code column and a "#2" column; row code 1 with #2 = 1 becomes the valid
    // condition "(#2 = 1)", and likewise for code 2, giving the 2 rows reported.
    prompts.fileAnswers = {writeFile("CODE,#2,TargetN,MaxN\r\n1,1,50,60\r\n2,2,50,60\r\n")};
    // A single confirmation, answered OK, allows the two rows already shown to be replaced.
    prompts.confirmAnswers = {TModalResult::mrOk}; // replace the two rows shown
    w->actUploadQuotaDefs->trigger();
    EXPECT_EQ(prompts.messages(), QStringList{"Quota definitions uploaded: 2 rows"});
    const TQuestion *quota = w->Qnnr()->FindByNumber(5);
    EXPECT_EQ(quota->CodeFrame()->Lines(), (QStringList{"1=Female", "2=Male"}));
    EXPECT_EQ(quota->ValidC.lines, (QStringList{"(#2 = 1)", "(#2 = 2)"}));

    // A file with a code twice is refused before anything changes.
    prompts.clear();
    prompts.fileAnswers = {writeFile("CODE,#2\r\n1,1\r\n1,2\r\n")};
    w->actUploadQuotaDefs->trigger();
    // Code 1 appears twice in the file, so the upload is refused with the duplicate message.
    EXPECT_EQ(prompts.messages(), QStringList{"Code 1 is duplicated"});

    // The rows of the file the server took survive a save and a reload.
    ASSERT_TRUE(w->SaveQuestionnaire(false));
    const auto saved = stored();
    const TQuestion *reloaded = saved->FindByNumber(5);
    ASSERT_NE(reloaded, nullptr);
    ASSERT_NE(reloaded->CodeFrame(), nullptr);
    EXPECT_EQ(reloaded->CodeFrame()->Lines(), (QStringList{"1=Female", "2=Male"}));
    EXPECT_EQ(reloaded->ValidC.lines, (QStringList{"(#2 = 1)", "(#2 = 2)"}));
}

TEST_F(DemoWindowFixture, FrequencyOfTheSelectedCodedQuestionIsAskedForByDefault)
{
    auto &frequencies = *w->TfrFreq;
    // A skip has no answers to count: the reference stays for the user to type.
    show(4);
    w->mniFrequencyClick();
    EXPECT_EQ(frequencies.leSubs->text(), QString());
    show(2);
    w->mniFrequencyClick();
    EXPECT_EQ(frequencies.leSubs->text(), QStringLiteral("#2"));
    // What the user typed is kept when the menu is opened again on another question.
    frequencies.leSubs->setText(QStringLiteral("#2 & #3"));
    show(3);
    w->mniFrequencyClick();
    // A reference already typed is kept when the menu is opened on another question; only after it
    // is cleared does the menu fill in "#3".
    EXPECT_EQ(frequencies.leSubs->text(), QStringLiteral("#2 & #3"));
    frequencies.leSubs->clear();
    w->mniFrequencyClick();
    EXPECT_EQ(frequencies.leSubs->text(), QStringLiteral("#3"));
}

TEST_F(DemoWindowFixture, SyncCFIsRefusedForQuotaChecks)
{
    show(5);
    qlist().tvCList->setCurrentItem(qlist().CFNodeOf(100001));
    qlist().actSyncCFExecute();
    // The quota check keeps its own frame: it is still synced to its own number 5, and its lines
    // are unchanged.
    EXPECT_EQ(prompts.messages(), QStringList{"Skips and quota checks keep their own code frame"});
    const TQuestion *quota = w->Qnnr()->FindByNumber(5);
    EXPECT_EQ(quota->GetSyncC(), 5);
    EXPECT_EQ(quota->CodeFrame()->Lines(), (QStringList{"1=Female", "2=Male"}));
}

TEST_F(DemoWindowFixture, SkipAndCodeFrameEditsSurviveSaveAndReload)
{
    show(4);
    auto *controls = qobject_cast<TfrControls *>(host().EditorFrame());
    ASSERT_NE(controls, nullptr);
    ASSERT_EQ(controls->Rows().size(), 1u);
    EXPECT_EQ(controls->Rows()[0].code, QStringLiteral("99999"));
    EXPECT_EQ(controls->Rows()[0].condition, QStringLiteral("#3 < 18"));
    EXPECT_EQ(controls->Rows()[0].label, QStringLiteral("End of interview"));
    controls->mvGrid->SetCell(0, TfrControls::ColCondition, QStringLiteral("#3 < 16"));
    // Moving to another question commits the condition edited in the grid, "#3 < 18" becoming "#3
    // < 16".
    show(2); // leaving the skip commits it

    // A new code frame through the question list's dialog.
    const int newId = w->Qnnr()->CodeFrames->NewCFID();
    prompts.dialogScripts.push_back([](QDialog &d) {
        auto &dlg = dynamic_cast<Tfquery &>(d);
        // The pasted lines use the "1) Espresso" form; after the save they read back as
        // "1=Espresso".
        dlg.CFEditor->PasteCodes(QStringLiteral("1) Espresso\r\n2) Latte\r\n"));
        dlg.btnOK->click();
        return dlg.result();
    });
    qlist().actAddCFExecute();
    ASSERT_NE(qlist().CFNodeOf(newId), nullptr);

    ASSERT_TRUE(w->SaveQuestionnaire(false)) << prompts.messages().join(u'|').toStdString();
    const auto saved = stored();
    const TQuestion *skip = saved->FindByNumber(4);
    ASSERT_NE(skip, nullptr);
    ASSERT_NE(skip->CodeFrame(), nullptr);
    // The skip's code line and its edited condition both come back from the reloaded
    // questionnaire.
    EXPECT_EQ(skip->CodeFrame()->Lines(), QStringList{"99999=End of interview"});
    EXPECT_EQ(skip->ValidC.lines, QStringList{"#3 < 16"});
    const TCodeFrame *frame = saved->CodeFrames->FindFrame(newId);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Lines(), (QStringList{"1=Espresso", "2=Latte"}));
}

} // namespace
