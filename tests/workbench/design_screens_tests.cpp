// The design screens in the main window on the demo project, each edit checked in what the
// server holds after a save: what the text editor, the replace questions, the typed-input
// checks and the quota-definition import keep and refuse.
#include "demowindowfixture.h"

#include "MVConstants.h"
#include "ftexteditor.h"
#include "rcfeditor_3.h"
#include "rcontrols_5.h"
#include "rgrid_3.h"
#include "roptions_3.h"
#include "rqhead_3.h"
#include "mvradiogroup.h"
#include "uquestion_5_kindcodes.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// DesignFixture adds helpers to the demo window: appending a question of a kind, reaching the
// shown question's grid editor, counting the option rows the server holds and scripting the text
// editor dialog.
struct DesignFixture : DemoWindowFixture
{
    // Appends a question of the kind through its tool button and shows it.
    TQuestion *append(int kind)
    {
        // The kind is matched against each tool button's "Tag" property and the first match
        // appends, so a kind with no button falls through to the failure below.
        for (QToolButton *b : qlist().KindButtons())
            if (b->property("Tag").toInt() == kind) {
                // Appending runs the same action a click would, with the button passed in, so the
                // host frame then edits the new question and Question() returns it.
                qlist().actAppendExecute(b);
                return host().Question();
            }
        // ADD_FAILURE marks the test failed but lets it go on, so callers check for nullptr before
        // using the result.
        ADD_FAILURE() << "no tool button for kind " << kind;
        return nullptr;
    }
    // Null whenever the shown question's editor frame is not a TfrGrids, since qobject_cast
    // returns null on a type mismatch.
    TfrGrids *grids() const { return qobject_cast<TfrGrids *>(host().EditorFrame()); }
    // The code-option rows the server holds for the project.
    int storedOptionRows() const
    {
        TMVDataSet co;
        // -1 marks a failed fetch, so a failing fetch after the save cannot equal a count of
        // before + 3.
        return GetCodeOptions(pid, co) ? co.rowCount() : -1;
    }
    // Scripts the text editor: keeps the text (or sets `text`) and presses OK.
    void scriptTextEditor(const std::optional<QString> &text = std::nullopt)
    {
        // The script is queued on the prompts for the dialog opened by the next trigger, so it is
        // pushed just before the action that opens the editor.
        prompts.dialogScripts.push_back([text](QDialog &d) {
            // dynamic_cast on a reference throws std::bad_cast if some other dialog is handed this
            // script.
            auto &te = dynamic_cast<TTextEditor &>(d);
            if (text)
                te.SetText(*text);
            // The script returns the result that the OK click set on the dialog.
            te.ButtonPanel->button(QDialogButtonBox::Ok)->click();
            return te.result();
        });
    }
};

// A user-defined form gets three lines with known options, is saved, and then goes through the
// text editor twice: once unchanged, once with lines reordered, renamed, removed and added.
TEST_F(DesignFixture, TheTextEditorKeepsTheOptionsOfTheLinesStillThere)
{
    TQuestion *form = append(qkUserDefinedForm);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(grids(), nullptr);
    TCFEditor &list = *grids()->CFEditor1;
    ASSERT_TRUE(list.ItemOptions);
    // AddCode with no code gives the three captions codes 1, 2 and 3 in order.
    for (const char *caption : {"Name", "Street", "Town"})
        list.AddCode({}, QString::fromLatin1(caption));
    // Line n gets i_Max 10 * n (Name 10, Street 20, Town 30); these values later show which
    // options followed which line.
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(list.CodeItemAt(n)->setProperty(QStringLiteral("i_Max"), 10 * n));
    // Counted before the save, so the check sees only the three rows this test adds, whatever the
    // demo already holds.
    const int before = storedOptionRows();
    ASSERT_TRUE(w->SaveQuestionnaire(false)) << prompts.messages().join(u'|').toStdString();
    ASSERT_EQ(storedOptionRows(), before + 3);

    // OK without a change keeps every option, on screen and on the server.
    scriptTextEditor();
    // OK with the text unchanged must not drop or recreate the items, so all three positions still
    // have one.
    list.actOpenTextEditor->trigger();
    for (int n = 1; n <= 3; ++n)
        ASSERT_NE(list.CodeItemAt(n), nullptr) << n;
    ASSERT_TRUE(w->SaveQuestionnaire(false));
    EXPECT_EQ(storedOptionRows(), before + 3);

    // A line renamed keeps its options; a removed line's go; a line typed anew has none.
    scriptTextEditor(QStringLiteral("3=City\n1=Full name\nCountry"));
    list.actOpenTextEditor->trigger();
    EXPECT_EQ(list.Lines(), (QStringList{"3=City", "1=Full name", "4=Country"}));
    ASSERT_NE(list.CodeItemAt(1), nullptr);
    // CodeItemAt takes a line position counted from 1, not a code: position 1 is now "3=City" with
    // 30, position 2 "1=Full name" with 10.
    EXPECT_EQ(list.CodeItemAt(1)->property(QStringLiteral("i_Max")).toInt(), 30);
    EXPECT_EQ(list.CodeItemAt(2)->property(QStringLiteral("i_Max")).toInt(), 10);
    // Showing another question commits the form's edits before the save.
    show(2);
    ASSERT_TRUE(w->SaveQuestionnaire(false));
    const auto saved = stored();
    const TQuestion *reloaded = saved->FindByNumber(form->Qnumber);
    ASSERT_NE(reloaded, nullptr);
    const TCodeFrame *battery = reloaded->BatteryFrame();
    ASSERT_NE(battery, nullptr);
    EXPECT_EQ(battery->Lines(), (QStringList{"3=City", "1=Full name", "4=Country"}));
    // Item counts from 0 where CodeItemAt counted from 1, so Item(0) is the "3=City" line.
    ASSERT_NE(battery->Item(0), nullptr);
    EXPECT_EQ(battery->Item(0)->property(QStringLiteral("i_Max")).toInt(), 30);
    EXPECT_EQ(battery->Item(1)->property(QStringLiteral("i_Max")).toInt(), 10);
}

// Question 15 is switched from a page block to a share battery, checked in memory, in the preview,
// on the server and after a reopen, then switched back.
TEST_F(DesignFixture, ShareBatteryIsKeptThroughSaveAndReopenAndPreviewed)
{
    show(15);
    auto &options = *qobject_cast<TfrOptions *>(host().OptionsPanel());
    // The sub-type group has two buttons: index 0 the page block, index 1 share battery.
    ASSERT_EQ(options.tirgSubType->Count(), 2);
    EXPECT_EQ(options.tirgSubType->Value(), qkPageBlock);
    // One click has to set both the sub-type option and the qfShareBattery flag, checked next on
    // the question in memory.
    options.tirgSubType->Button(1)->click(); // "Share Battery"
    TQuestion *page = w->Qnnr()->FindByNumber(15);
    EXPECT_EQ(page->GetIntOption(opSubType), qkShareBattery);
    EXPECT_TRUE(page->GetFlag(qfShareBattery));
    // The preview is built from the questionnaire in memory, before any save.
    w->BuildPreviewHtml();
    EXPECT_TRUE(w->Memo1->toPlainText().contains(QStringLiteral("<table>")))
        << "the preview shows the shared-battery page";

    ASSERT_TRUE(w->SaveQuestionnaire(false)) << prompts.messages().join(u'|').toStdString();
    const auto saved = stored();
    EXPECT_EQ(saved->FindByNumber(15)->GetIntOption(opSubType), qkShareBattery);
    // Closing and SetPID load the questionnaire again from the server, so the group then shows the
    // stored sub-type.
    ASSERT_TRUE(w->CloseProject(false));
    ASSERT_TRUE(w->SetPID(pid));
    show(15);
    EXPECT_EQ(options.tirgSubType->Value(), qkShareBattery);

    // And back to a plain page.
    options.tirgSubType->Button(0)->click();
    EXPECT_FALSE(w->Qnnr()->FindByNumber(15)->GetFlag(qfShareBattery));
    ASSERT_TRUE(w->SaveQuestionnaire(false));
    EXPECT_EQ(stored()->FindByNumber(15)->GetIntOption(opSubType), qkPageBlock);
}

TEST_F(DesignFixture, PopulateAndImportAskBeforeReplacingTheRows)
{
    // Question 4 starts with a single row whose code is 99999.
    show(4);
    auto *controls = qobject_cast<TfrControls *>(host().EditorFrame());
    ASSERT_NE(controls, nullptr);
    const std::vector<TControlRow> before = controls->Rows();
    ASSERT_EQ(before.size(), 1u);

    // Cancel changes nothing.
    prompts.inputAnswers = {QStringLiteral("2")};
    controls->actPopulate->trigger();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{"Replace the 1 row of question 4?"});
    ASSERT_EQ(controls->Rows().size(), 1u);
    EXPECT_EQ(controls->Rows()[0].code, QStringLiteral("99999"));

    prompts.clear();
    // The import of a two-row file asks the same question first, and is refused the same way.
    prompts.fileAnswers = {writeFile("CODE,#2\r\n1,1\r\n2,2\r\n")};
    controls->actUpdateQuotaDefs->trigger();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{"Replace the 1 row of question 4?"});
    ASSERT_EQ(controls->Rows().size(), 1u);
    EXPECT_EQ(controls->Rows()[0].code, QStringLiteral("99999"));

    // OK replaces them.
    prompts.clear();
    // With the input and an OK queued, populate replaces the one row with three.
    prompts.inputAnswers = {QStringLiteral("2")};
    prompts.confirmAnswers = {TModalResult::mrOk};
    controls->actPopulate->trigger();
    ASSERT_EQ(controls->Rows().size(), 3u);
    EXPECT_EQ(controls->Rows()[2].condition, QStringLiteral("(#2=3)"));
}

TEST_F(DesignFixture, QuotaImportChangesTheRowsOnlyWhenTheServerTookTheFile)
{
    show(5);
    auto *controls = qobject_cast<TfrControls *>(host().EditorFrame());
    ASSERT_NE(controls, nullptr);
    const TQuestion *quota = w->Qnnr()->FindByNumber(5);
    const QStringList original{"1=Female", "2=Male"};
    struct Row
    {
        const char *name;
        QByteArray file;
        QString message;
    };
    // A wrong separator and a duplicated code are caught with their own messages; the negative
    // target gets the server's refusal message.
    const std::vector<Row> refused = {
        {"separated by semicolons", "CODE;#2;TargetN\r\n1;1;50\r\n2;2;50\r\n",
         "The file is separated by ';': use ','"},
        {"a code twice", "CODE,#2\r\n1,1\r\n1,2\r\n", "Code 1 is duplicated"},
        {"refused by the server", "CODE,#2,TargetN\r\n1,1,-5\r\n2,2,50\r\n",
         "Quota definitions not uploaded"},
    };
    for (const Row &row : refused) {
        SCOPED_TRACE(row.name);
        prompts.clear();
        // OK is queued so each case gets past the confirm and is refused by its file.
        prompts.confirmAnswers = {TModalResult::mrOk};
        prompts.fileAnswers = {writeFile(row.file)};
        controls->actUpdateQuotaDefs->trigger();
        EXPECT_EQ(prompts.messages(), QStringList{row.message});
        // After each refusal the rows, their first condition and the code frame are as before, so
        // a refused import changes nothing in memory.
        ASSERT_EQ(controls->Rows().size(), 2u) << "the rows stay as they were";
        EXPECT_EQ(controls->Rows()[0].condition, QStringLiteral("#2 = 1"));
        EXPECT_EQ(quota->CodeFrame()->Lines(), original);
    }

    // A file the server takes replaces the rows and says how many it uploaded.
    prompts.clear();
    prompts.confirmAnswers = {TModalResult::mrOk};
    prompts.fileAnswers = {writeFile("CODE,#2,TargetN,MaxN\r\n1,1,50,60\r\n2,2,50,60\r\n"
                                     "3,3,10,20\r\n")};
    // The confirm still counts the two rows held before the upload.
    controls->actUpdateQuotaDefs->trigger();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{"Replace the 2 rows of question 5?"});
    EXPECT_EQ(prompts.messages(), QStringList{"Quota definitions uploaded: 3 rows"});
    // The upload of three rows grows the question's code frame from two lines to three.
    EXPECT_EQ(quota->CodeFrame()->Lines(), (QStringList{"1=Female", "2=Male", "3=Diverse"}));
    ASSERT_TRUE(w->SaveQuestionnaire(false));
    // After the save the validation lines hold one parenthesized condition for each uploaded row.
    EXPECT_EQ(stored()->FindByNumber(5)->ValidC.lines,
              (QStringList{"(#2 = 1)", "(#2 = 2)", "(#2 = 3)"}));
}

TEST_F(DesignFixture, ConditionsAreCheckedWhereTheyAreTypedAndBeforeTheUpload)
{
    // Counting from 1, position 6 of this text is the second '=', where an operand is expected.
    const QString broken = QStringLiteral("#3 = = 2 AND (");
    show(6);
    TfrQHead &head = *host().Header();
    head.tiedAskIf->setText(broken);
    // setModified comes before the signal, as a typed edit would leave it.
    head.tiedAskIf->setModified(true);
    emit head.tiedAskIf->editingFinished();
    EXPECT_EQ(head.lblAskIfFault->text(), QStringLiteral("Missing operand at position 6"));
    EXPECT_FALSE(head.lblAskIfFault->isHidden());
    // The fault is shown in the label only; the question stores the text unchanged.
    EXPECT_EQ(w->Qnnr()->FindByNumber(6)->GetStrOption(opAskIf), broken) << "kept as typed";
    EXPECT_TRUE(prompts.calls.isEmpty()) << "no box while typing";

    show(4);
    auto *controls = qobject_cast<TfrControls *>(host().EditorFrame());
    ASSERT_NE(controls, nullptr);
    // Counting from 1, position 6 of "#3 < (18" is the '(' that is never closed.
    controls->mvGrid->SetCell(0, TfrControls::ColCondition, QStringLiteral("#3 < (18"));
    // The editing-done handler is called by hand after SetCell, as the grid would call it after a
    // typed edit.
    controls->mvGridEditingDone(0, TfrControls::ColCondition);
    // Grid row 0 is reported as "Row 1"; the cell's tooltip holds the same fault without the row.
    EXPECT_EQ(controls->lblFault->text(), QStringLiteral("Row 1: Missing \")\" at position 6"));
    EXPECT_EQ(controls->mvGrid->item(0, TfrControls::ColCondition)->toolTip(),
              QStringLiteral("Missing \")\" at position 6"));
    show(2); // leaving the skip commits it, condition as typed

    // Save names the questions and asks; No uploads nothing.
    prompts.clear();
    // The SetDataSet bodies are taken before the save so the comparison shows that answering no
    // sends nothing more.
    const QByteArray uploadsBefore = session->relay().bodies("/e/SetDataSet").join(u'|').toUtf8();
    // The save returns false when the confirm gets no Yes; the one confirm lists both faulty
    // questions, 4 and 6.
    EXPECT_FALSE(w->SaveQuestionnaire(false));
    ASSERT_EQ(prompts.texts(QStringLiteral("confirm")).size(), 1);
    const QString asked = prompts.texts(QStringLiteral("confirm")).first();
    EXPECT_TRUE(asked.contains(QStringLiteral("Question 4: Missing \")\" at position 6")));
    EXPECT_TRUE(asked.contains(QStringLiteral("Question 6: Missing operand at position 6")));
    EXPECT_EQ(session->relay().bodies("/e/SetDataSet").join(u'|').toUtf8(), uploadsBefore);

    // Yes uploads them as typed.
    prompts.confirmAnswers = {TModalResult::mrYes};
    EXPECT_TRUE(w->SaveQuestionnaire(false));
    EXPECT_EQ(stored()->FindByNumber(6)->GetStrOption(opAskIf), broken);
}

TEST_F(DesignFixture, LimitsTakeNumbersAndAMinimumNotAboveItsMaximum)
{
    show(3); // age: 14 to 99
    auto &options = *qobject_cast<TfrOptions *>(host().OptionsPanel());
    TQuestion *age = w->Qnnr()->FindByNumber(3);
    struct Row
    {
        const char *name;
        QLineEdit *edit;
        QString typed;
        QString message;  // empty: taken
        QString min, max; // what the question holds afterwards
    };
    // Rows run in order and each starts from what the one before left: after "a number" the
    // maximum is 120, so the blank minimum leaves min empty and max 120.
    const std::vector<Row> rows = {
        {"text as maximum", options.tiedMax, "abc", "Max value takes a number, not \"abc\"", "14",
         "99"},
        {"minimum above maximum", options.tiedMin, "120", "Min value (120) is above Max value (99)",
         "14", "99"},
        {"maximum below minimum", options.tiedMax, "10", "Min value (14) is above Max value (10)",
         "14", "99"},
        {"a number", options.tiedMax, "120", "", "14", "120"},
        {"a blank limit", options.tiedMin, "", "", "", "120"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        prompts.clear();
        row.edit->setText(row.typed);
        row.edit->setModified(true);
        emit row.edit->editingFinished();
        EXPECT_EQ(prompts.messages(),
                  row.message.isEmpty() ? QStringList() : QStringList{row.message});
        EXPECT_EQ(age->property(QStringLiteral("MinDef")).toString(), row.min);
        EXPECT_EQ(age->property(QStringLiteral("MaxDef")).toString(), row.max);
        // After a refused value the field is set back to the question's value, so "abc" turns back
        // into 99.
        if (!row.message.isEmpty()) {
            EXPECT_EQ(row.edit->text(), row.edit == options.tiedMin ? row.min : row.max)
                << "the field shows what the question holds";
        }
    }
    // Only the accepted maximum of 120 is checked on the server.
    ASSERT_TRUE(w->SaveQuestionnaire(false));
    EXPECT_EQ(stored()->FindByNumber(3)->property(QStringLiteral("MaxDef")).toString(), "120");
}

TEST_F(DesignFixture, MultiLanguageAfterAReopenAndAfterAddLanguage)
{
    TfrLang &texts = lang();
    // The typed "fr" shows as "FR" in the language list.
    prompts.inputAnswers = {QStringLiteral("fr")};
    texts.btnNewLangClick();
    show(2);
    EXPECT_EQ(texts.cbLanguages->currentText(), QStringLiteral("FR")) << "the new one is chosen";
    EXPECT_EQ(texts.sgTexts->horizontalHeaderItem(2)->text(), QStringLiteral("Language: FR"));
    // Column 2 is the language column: editable for an added language, read-only and titled
    // "Survey Language" for Default.
    ASSERT_TRUE(texts.sgTexts->item(TfrLang::trQText, 2)->flags() & Qt::ItemIsEditable);
    texts.sgTexts->SetCell(TfrLang::trQText, 2, QStringLiteral("Vous êtes ..."));
    texts.sgTextsEditingDone(TfrLang::trQText, 2);
    // Closing saves nothing here, so the French text must reach the server through the
    // editing-done handler.
    ASSERT_TRUE(w->CloseProject(false));

    // After the reopen Default is chosen again, so the French text shows only once FR is selected.
    ASSERT_TRUE(w->SetPID(pid));
    show(2);
    auto shows = [&texts](const QString &language, const QString &title, bool editable,
                          const QString &text) {
        SCOPED_TRACE(language.toStdString());
        EXPECT_EQ(texts.cbLanguages->currentText(), language);
        EXPECT_EQ(texts.sgTexts->horizontalHeaderItem(2)->text(), title);
        EXPECT_EQ(bool(texts.sgTexts->item(TfrLang::trQText, 2)->flags() & Qt::ItemIsEditable),
                  editable);
        EXPECT_EQ(texts.sgTexts->Cell(TfrLang::trQText, 2), text);
    };
    shows(QStringLiteral("Default"), QStringLiteral("Survey Language"), false, QString());
    texts.cbLanguagesSelect(texts.cbLanguages->findText(QStringLiteral("FR")));
    shows(QStringLiteral("FR"), QStringLiteral("Language: FR"), true,
          QStringLiteral("Vous êtes ..."));
    prompts.inputAnswers = {QStringLiteral("de")};
    // A language added after the reopen is chosen at once, with an empty text.
    texts.btnNewLangClick();
    shows(QStringLiteral("DE"), QStringLiteral("Language: DE"), true, QString());
}

TEST_F(DesignFixture, UnsyncAsksAndShowsTheOwnListAtOnce)
{
    auto &options = *qobject_cast<TfrOptions *>(host().OptionsPanel());
    // These are the lines of code frame 100001, which questions 8 and 9 use in the demo.
    const QStringList shared = w->Qnnr()->CodeFrames->FindFrame(100001)->Lines();
    auto showCodes = [&](int number) {
        show(number);
        TfrGrids *g = grids();
        ASSERT_NE(g, nullptr);
        // On the choices tab battery mode is off, and Unsync is enabled for a question linked to a
        // frame.
        g->TabControl1->setCurrentIndex(1); // "Choices": the answer codes
        ASSERT_FALSE(options.GetBatteryMode());
        ASSERT_TRUE(options.btnUnsync->isEnabled());
    };
    const QString asked =
        QStringLiteral("Question 8 will no longer use code frame 100001. Copy its codes into "
                       "the question's own list?");

    // Cancel keeps the link.
    showCodes(8);
    // Cancel leaves SyncC at 100001 and the editor showing the shared lines, disabled.
    prompts.confirmAnswers = {TModalResult::mrCancel};
    options.btnUnsync->click();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")), QStringList{asked});
    EXPECT_EQ(w->Qnnr()->FindByNumber(8)->GetSyncC(), 100001);
    EXPECT_EQ(grids()->CFEditor1->Lines(), shared);
    EXPECT_FALSE(grids()->CFEditor1->isEnabled());

    // No: the question's own list, empty here, shows at once and can be edited.
    prompts.confirmAnswers = {TModalResult::mrNo};
    options.btnUnsync->click();
    EXPECT_EQ(w->Qnnr()->FindByNumber(8)->GetSyncC(), 8);
    EXPECT_EQ(grids()->CFEditor1->LineCount(), 0);
    EXPECT_TRUE(grids()->CFEditor1->isEnabled());
    EXPECT_EQ(options.tiedSyncQ->text(), QStringLiteral("8"));
    EXPECT_FALSE(options.btnUnsync->isEnabled());

    // Yes: the shared codes are copied into the own list, and kept through a save.
    showCodes(9);
    // Yes for question 9 copies the shared lines into its own list.
    prompts.confirmAnswers = {TModalResult::mrYes};
    options.btnUnsync->click();
    EXPECT_EQ(w->Qnnr()->FindByNumber(9)->GetSyncC(), 9);
    EXPECT_EQ(grids()->CFEditor1->Lines(), shared);
    EXPECT_TRUE(grids()->CFEditor1->isEnabled());
    // Showing question 2 commits question 9 before the save.
    show(2);
    ASSERT_TRUE(w->SaveQuestionnaire(false)) << prompts.messages().join(u'|').toStdString();
    const auto saved = stored();
    const TQuestion *aspects = saved->FindByNumber(9);
    EXPECT_EQ(aspects->GetSyncC(), 9);
    ASSERT_NE(aspects->CodeFrame(), nullptr);
    EXPECT_EQ(aspects->CodeFrame()->Lines(), shared);
}

TEST_F(DesignFixture, SkipsAndQuotaChecksShowTheirOwnMode)
{
    auto &options = *qobject_cast<TfrOptions *>(host().OptionsPanel());
    // Questions 4 and 5 are the skip and the quota check; question 9 first puts the panel in
    // battery mode, so each pass checks that showing the check leaves it.
    for (int control : {4, 5}) {
        SCOPED_TRACE(control);
        show(9); // a grid on its elements tab: battery mode
        ASSERT_TRUE(options.GetBatteryMode());
        show(control);
        EXPECT_FALSE(host().BatteryEditing);
        EXPECT_FALSE(options.GetBatteryMode());
        // tiedSyncQ is bound to SyncC and shows the question's own number, so there is no link to
        // undo and Unsync is disabled.
        EXPECT_EQ(options.BoundName(options.tiedSyncQ), QStringLiteral("SyncC"));
        EXPECT_EQ(options.tiedSyncQ->text(), QString::number(control));
        EXPECT_FALSE(options.btnUnsync->isEnabled());
        const int syncB = w->Qnnr()->FindByNumber(control)->SyncB;
        // The handler is called directly, past the disabled button; it must leave SyncB alone and
        // open no prompt.
        options.btnUnsyncClick();
        EXPECT_EQ(w->Qnnr()->FindByNumber(control)->SyncB, syncB);
        EXPECT_TRUE(prompts.calls.isEmpty());
    }
}

} // namespace
