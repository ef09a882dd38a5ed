// The code and element grids inside the real editor host with the real options panel:
// tabs per question class, the list of each tab, shared lists read-only, commits refused
// on duplicate codes, the valid-codes dialog and the per-element options of a form.
#include "rgrid_3.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "ftexteditor.h"
#include "rcfeditor_3.h"
#include "roptions_3.h"
#include "rqedit_3.h"
#include "rqlist_5.h"
#include "uqnnr_5.h"
#include "uquestion_5.h"
#include "uquestion_5_kindcodes.h"
#include "fqedit_5.h"
#include "wbtestsupport.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order of declaration, so the host, which is given the address
// of qnnr, goes before the questionnaire, and both go before the recorded prompts.
struct GridsFixture : ::testing::Test
{
    // Collects the messages the code under test shows and answers its dialogs from dialogScripts,
    // one pushed script for each dialog opened.
    TRecordingPrompts prompts;
    TQuestionnaire qnnr;
    std::unique_ptr<TfrQEdit> host;

    void SetUp() override
    {
        // The host gets the questionnaire before any question is shown, and show() depends on
        // that.
        host = std::make_unique<TfrQEdit>(nullptr, TfQEdit::WorkbenchFrames());
        host->SetQnnr(&qnnr);
    }
    // Each question is numbered, belongs to project "77" (the last test expects that ID on every
    // list item), and gets a sub-type only when a non-zero one is given, so 0 keeps the kind's own
    // default.
    TQuestion *add(int kind, int number, int subType = 0)
    {
        auto q = CreateQuestion(kind);
        q->PreviewMode = true;
        q->SetQnumber(number);
        q->SetProjectID(QStringLiteral("77"));
        if (subType)
            q->SetIntOption(opSubType, subType);
        // The raw pointer is taken before the move because q cannot be relied on afterwards; the
        // questionnaire owns the question from here on.
        TQuestion *raw = q.get();
        qnnr.AddQuestion(std::move(q));
        return raw;
    }
    // In these tests a question numbered n keeps its element list in frame -n and its choices in
    // frame n, as the tab checks below show.
    void frame(int id, const QStringList &lines) { qnnr.CodeFrames->EnsureFrame(id, lines); }
    TfrGrids &grids() const
    {
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function returning void.
        auto *g = qobject_cast<TfrGrids *>(host->EditorFrame());
        EXPECT_NE(g, nullptr);
        return *g;
    }
    TfrOptions &options() const { return *qobject_cast<TfrOptions *>(host->OptionsPanel()); }
    // The current question is cleared before q is set, so showing the question already shown still
    // counts as a change and reads its values again, which the valid-codes test needs after it
    // edits ValidC directly.
    void show(TQuestion *q)
    {
        host->setCQ(nullptr);
        host->setCQ(q);
    }
};

} // namespace

TEST_F(GridsFixture, TabsFollowTheQuestionClassAndAGridKeepsItsSubType)
{
    struct Row
    {
        const char *name;
        int kind, subType;
        QStringList tabs;
    };
    const std::vector<Row> rows = {
        {"choice", qkChoice, 0, {"Choices"}},
        {"variable", qkVariable, 0, {"Choices"}},
        {"numeric", qkInteger, 0, {"Elements"}},
        {"open text", qkShortText, 0, {"Elements", "RCodeFrame"}},
        {"user defined form", qkUserDefinedForm, 19, {"Elements"}},
        {"vertical grid", qkHorizontalGrid, 17, {"Elements", "Choices"}},
        {"exclusive grid", qkHorizontalGrid, 15, {"Elements", "Choices"}},
        {"scale", qkHorizontalScale, 0, {"Elements", "Choices"}},
        {"loop block", qkLoopBlock, 0, {"Elements"}},
        {"page block", qkPageBlock, 0, {"Elements"}},
    };
    // Each row gets its own question number, so the ten questions never collide in the
    // questionnaire.
    int number = 1;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TQuestion *q = add(row.kind, number++, row.subType);
        // The sub-type is read back from the question and not from the row, because a row with 0
        // keeps whatever default the kind has.
        const int subType = q->GetIntOption(opSubType);
        show(q);
        ASSERT_EQ(host->EditorFrameKind(), TEditorFrameClass::efGrids);
        EXPECT_EQ(grids().TabCaptions(), row.tabs);
        EXPECT_EQ(q->QType, row.kind);
        EXPECT_EQ(q->GetIntOption(opSubType), subType) << "showing changes no sub-type";
        // The first tab is shown; "Elements" puts the host and the panel in battery mode.
        const bool battery = row.tabs.first() == "Elements";
        EXPECT_EQ(grids().BatteryEditing(), battery);
        EXPECT_EQ(host->BatteryEditing, battery);
        EXPECT_EQ(options().BoundName(options().ticbSort), battery ? "SortB" : "SortC");
        EXPECT_EQ(grids().GetEditor(), grids().CFEditor1->GetEditor());
    }
    // A single prompt raised by any of the ten rows fails the test, and the messages are printed
    // joined by '|'.
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join('|').toStdString();
}

TEST_F(GridsFixture, EachTabShowsItsListAndSwitchesTheOptionsPanel)
{
    TQuestion *q = add(qkHorizontalGrid, 5, 16);
    frame(-5, {"1=Brand A", "2=Brand B"});
    frame(5, {"1=Good", "2=Bad", "3=Ugly"});
    show(q);
    TfrGrids &g = grids();
    EXPECT_EQ(g.CFEditor1->Lines(), (QStringList{"1=Brand A", "2=Brand B"}));
    EXPECT_TRUE(g.CFEditor1->isEnabled());
    // tiedCFID names the frame being edited, here the element frame -5 of question 5.
    EXPECT_EQ(g.tiedCFID->text(), "-5");
    EXPECT_TRUE(options().ticbOwS->isEnabled());

    g.TabControl1->setCurrentIndex(1);
    EXPECT_EQ(g.CFEditor1->Lines(), (QStringList{"1=Good", "2=Bad", "3=Ugly"}));
    EXPECT_FALSE(host->BatteryEditing);
    EXPECT_EQ(g.tiedCFID->text(), "5");
    // A braced list needs one element type, hence the casts to QWidget*; on the Choices tab none
    // of these controls may stay bound to a name ending in 'B', the suffix that marks the
    // element-side binding as in SortB.
    for (QWidget *c :
         {static_cast<QWidget *>(options().tiedSyncQ), static_cast<QWidget *>(options().ticbOwS),
          static_cast<QWidget *>(options().ticbRandC)})
        EXPECT_FALSE(options().BoundName(c).endsWith('B')) << options().BoundName(c).toStdString();
    EXPECT_FALSE(options().ticbOwS->isEnabled()) << "horizontal grid: other only on elements";

    // An edit is committed when the tab changes.
    g.CFEditor1->AddCode("4", "Worse");
    // Switching back to the first tab writes the edited choices into frame 5: three lines become
    // four.
    g.TabControl1->setCurrentIndex(0);
    EXPECT_EQ(qnnr.CodeFrames->FindFrame(5)->Lines(),
              (QStringList{"1=Good", "2=Bad", "3=Ugly", "4=Worse"}));
    EXPECT_TRUE(host->BatteryEditing);
}

TEST_F(GridsFixture, ASharedListIsReadOnlyAndOnlyTheValidationsAreCommitted)
{
    TQuestion *owner = add(qkChoice, 9);
    TQuestion *q = add(qkChoice, 5);
    // The owner only has to exist as question 9; Q_UNUSED silences the unused-variable warning.
    Q_UNUSED(owner);
    frame(9, {"1=Yes", "2=No"});
    q->SyncC = 9;
    // A validation is stored as key and message joined by a backslash: "#5>0\\Answer please"
    // appears as key "#5>0" and value "Answer please".
    q->Validations.lines = {"#5>0\\Answer please"};
    show(q);
    TfrGrids &g = grids();
    EXPECT_EQ(g.CFEditor1->Lines(), (QStringList{"1=Yes", "2=No"}));
    EXPECT_FALSE(g.CFEditor1->isEnabled());
    EXPECT_FALSE(g.IsOwnFrame());
    ASSERT_EQ(g.ValidationDefs->rowCount(), 2) << "and the blank row for a new one";
    EXPECT_EQ(g.ValidationDefs->Key(0), "#5>0");
    EXPECT_EQ(g.ValidationDefs->Value(0), "Answer please");

    g.CFEditor1->AddCode("3", "Maybe"); // as if typed: must not reach the shared frame
    g.ValidationDefs->SetCell(1, 0, "#5<9");
    g.ValidationDefs->SetCell(1, 1, "Too many");
    // Ending the edit of the blank row turns it into a real row and adds a fresh blank one, giving
    // 3 rows.
    emit g.ValidationDefs->EditingDone(1, 1);
    EXPECT_EQ(g.ValidationDefs->rowCount(), 3) << "typing into the blank row offers another";
    // The save leaves shared frame 9 as it was and creates no frame 5, but it appends the new
    // validation in the same key-backslash-message form.
    EXPECT_TRUE(host->SaveToQuestion());
    EXPECT_EQ(qnnr.CodeFrames->FindFrame(9)->Lines(), (QStringList{"1=Yes", "2=No"}));
    EXPECT_EQ(qnnr.CodeFrames->FindFrame(5), nullptr);
    EXPECT_EQ(q->Validations.lines, (QStringList{"#5>0\\Answer please", "#5<9\\Too many"}));

    // After "Unsync" the question's own, not yet existing, list is editable.
    options().btnUnsync->click();
    // After unsyncing, the question points at its own number 5; that frame does not exist yet, so
    // the editor opens empty and can be edited.
    EXPECT_EQ(q->GetSyncC(), 5);
    host->SetCFID(5);
    EXPECT_TRUE(g.CFEditor1->isEnabled());
    EXPECT_EQ(g.CFEditor1->LineCount(), 0);
}

TEST_F(GridsFixture, DuplicateCodesRefuseTheTabChangeAndKeepTheEdits)
{
    TQuestion *q = add(qkHorizontalGrid, 5, 16);
    frame(-5, {"1=Brand A"});
    frame(5, {"1=Good"});
    q->Validations.lines = {"old\\kept"};
    show(q);
    TfrGrids &g = grids();
    g.CFEditor1->AddCode("1", "Brand B");
    g.ValidationDefs->SetCell(0, 1, "changed");
    // Cleared so that only what the tab change says is counted.
    prompts.clear();
    g.TabControl1->setCurrentIndex(1);
    EXPECT_EQ(prompts.messages(), QStringList{"Code 1 is duplicated"});
    // The change is refused: the first tab stays current, both lines with code 1 stay in the
    // editor, and neither the stored frame -5 nor the validations receive the edits.
    EXPECT_EQ(g.TabControl1->currentIndex(), 0);
    EXPECT_TRUE(g.BatteryEditing());
    EXPECT_EQ(g.CFEditor1->Lines(), (QStringList{"1=Brand A", "1=Brand B"}));
    EXPECT_EQ(qnnr.CodeFrames->FindFrame(-5)->Lines(), QStringList{"1=Brand A"});
    EXPECT_EQ(q->Validations.lines, QStringList{"old\\kept"}) << "validations unchanged";
    // The save is refused for as long as the duplicate is there.
    EXPECT_FALSE(host->SaveToQuestion());
}

TEST_F(GridsFixture, TheValidCodesDialogSplitsAndJoinsAtSemicolons)
{
    TQuestion *q = add(qkChoice, 5);
    frame(5, {"1=Yes"});
    q->ValidC.setDelimitedText("1..5;7");
    show(q);
    TfrGrids &g = grids();
    // ValidC is kept as one text delimited by semicolons; the dialog shows one entry per line, so
    // "1..5;7" opens as "1..5\n7".
    EXPECT_EQ(g.tiedValidCodes->text(), "1..5;7");
    QString title, shown;
    prompts.dialogScripts.push_back([&](QDialog &d) {
        auto &editor = dynamic_cast<TTextEditor &>(d);
        title = editor.windowTitle();
        shown = editor.Memo1->toPlainText();
        editor.Memo1->setPlainText("1\n3..4\n");
        return int(QDialog::Accepted);
    });
    g.bValidCodes->click();
    EXPECT_EQ(title, "Valid Codes Editor");
    EXPECT_EQ(shown, "1..5\n7");
    // The accepted text "1\n3..4\n" is joined again at semicolons, and the trailing line break
    // adds no empty entry.
    EXPECT_EQ(g.tiedValidCodes->text(), "1;3..4");
    EXPECT_EQ(q->ValidC.delimitedText(), "1;3..4");

    // Cancelled: nothing changes.
    prompts.dialogScripts.push_back([](QDialog &d) {
        dynamic_cast<TTextEditor &>(d).Memo1->setPlainText("9");
        // A rejected dialog discards the "9" that was typed.
        return int(QDialog::Rejected);
    });
    g.bValidCodes->click();
    EXPECT_EQ(q->ValidC.delimitedText(), "1;3..4");

    // An entry holding a blank is shown without the quotes of the stored text.
    q->ValidC.lines = {"1..3", "#2 = 1"};
    show(q);
    prompts.dialogScripts.push_back([&](QDialog &d) {
        auto &editor = dynamic_cast<TTextEditor &>(d);
        shown = editor.Memo1->toPlainText();
        editor.Memo1->setPlainText("1..3\n#2 = 2");
        return int(QDialog::Accepted);
    });
    grids().bValidCodes->click();
    // Entries are shown and stored as plain lines; the blank inside "#2 = 1" does not change that
    // in either direction.
    EXPECT_EQ(shown, "1..3\n#2 = 1");
    EXPECT_EQ(q->ValidC.lines, (QStringList{"1..3", "#2 = 2"}));

    // The validations' column titles are read in full.
    TValueListEditor &defs = *grids().ValidationDefs;
    // The first column must be at least as wide as its title measured in the header's own font.
    EXPECT_GE(defs.columnWidth(0),
              defs.horizontalHeader()->fontMetrics().horizontalAdvance("Validation definition"));
}

TEST_F(GridsFixture, AFormsElementsGetOptionItemsAndTheSelectedOneIsEdited)
{
    TQuestion *q = add(qkUserDefinedForm, 5, 19);
    frame(-5, {"1=Name", "x=Odd", "3=Age"});
    q->SyncB = -5;
    show(q);
    TfrGrids &g = grids();
    const TCodeFrame *battery = qnnr.CodeFrames->FindFrame(-5);
    ASSERT_NE(battery, nullptr);
    // "x" is not a number, and its item is expected to carry code -1 while the other two keep 1
    // and 3.
    const std::vector<int> codes = {1, -1, 3};
    for (int i = 0; i < battery->Count(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(battery->Item(i), nullptr);
        EXPECT_EQ(battery->Item(i)->QNo, -5);
        EXPECT_EQ(battery->Item(i)->Code, codes[size_t(i)]);
        EXPECT_EQ(battery->Item(i)->ProjectID, "77");
    }
    EXPECT_TRUE(g.CFEditor1->ItemOptions);
    EXPECT_FALSE(options().tiCodeOptions->isHidden());

    // Row 2 is the third line, code 3, so the options grid must now edit the item for code 3.
    g.CFEditor1->GetEditor()->setCurrentCell(2, 1);
    ASSERT_NE(options().tiCodeOptions->Object(), nullptr);
    EXPECT_EQ(options().tiCodeOptions->Object(), g.CodeItemAt(3));
    TPropertyGrid &grid = *options().tiCodeOptions;
    grid.item(grid.RowOf("i_Max"), 1)->setText("99");
    // While "x" is in the list the save is refused; replacing it with "2" gives the codes 1, 2 and
    // 3, the save goes through, and item 2 (code 3) keeps the 99 typed for i_Max.
    EXPECT_FALSE(host->SaveToQuestion()) << "\"x\" is no code";
    g.CFEditor1->VLE->SetCell(1, 0, "2");
    EXPECT_TRUE(host->SaveToQuestion());
    EXPECT_EQ(qnnr.CodeFrames->FindFrame(-5)->Item(2)->property("i_Max").toInt(), 99);

    // Showing another question lets go of the items of the list that is gone.
    show(add(qkChoice, 6));
    // The new question has no element list of its own, so the options grid must hold no item from
    // the list that was shown before.
    EXPECT_EQ(options().tiCodeOptions->Object(), nullptr);
}
