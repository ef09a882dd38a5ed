// The code-frame editor: adding, pasting, renumbering and sorting codes, the duplicate and
// number checks that guard a store, the text-editor round trip, the options items it keeps
// alive, and its dialog run from the question list's "Add CodeFrame".
#include "rcfeditor_3.h"

#include "codeframe_5.h"
#include "fquery.h"
#include "ftexteditor.h"
#include "mvdataset.h"
#include "rqlist_5.h"
#include "sunit_5_wrappers.h"
#include "testsupport.h"
#include "uqnnr_5.h"
#include "wbtestsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QAction>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each test gets a fresh editor bound to an empty questionnaire. Members are built in declaration
// order and destroyed in reverse, so the prompts recorder exists before the editor and outlives
// it.
struct CFEditorFixture : ::testing::Test
{
    // Records every message, confirm and dialog the code raises, and answers each from the
    // scripted lists; a confirm with nothing scripted is answered Cancel.
    TRecordingPrompts prompts;
    TQuestionnaire qnnr;
    TCFEditor editor;

    // SaveToFrame stores into this questionnaire's code frames, which is where stored() looks.
    void SetUp() override { editor.SetQnnr(&qnnr); }

    // Builds a frame from the given lines and loads it into the editor. The frame is destroyed on
    // return, so what the editor shows must not depend on it afterwards; the item test checks that
    // the editor keeps its own copies. An empty list loads an empty frame.
    void show(const QStringList &lines)
    {
        TCodeFrame frame;
        for (const QString &l : lines)
            frame.Add(l);
        editor.SetCodeFrame(&frame);
    }
    QStringList stored(int cfid) const
    {
        const TCodeFrame *f = qnnr.CodeFrames->FindFrame(cfid);
        return f ? f->Lines() : QStringList{QStringLiteral("<none>")};
    }
};

// AddCode with an empty code picks the code itself. The first add fills the single blank row
// instead of appending a second one.
TEST_F(CFEditorFixture, AddingTakesTheNextCodeAfterTheLargest)
{
    EXPECT_EQ(editor.VLE->rowCount(), 1) << "an empty list offers one row to type into";
    EXPECT_TRUE(editor.VLE->CellAlignment(0) & Qt::AlignRight) << "codes read as numbers";
    EXPECT_TRUE(editor.VLE->CellAlignment(1) & Qt::AlignLeft);
    editor.AddCode({}, QStringLiteral("Apple"));
    EXPECT_EQ(editor.VLE->rowCount(), 1);
    editor.AddCode({}, QStringLiteral("Pear"));
    EXPECT_EQ(editor.Lines(), (QStringList{"1=Apple", "2=Pear"}));

    // An empty code asks AddCode to choose one; expected is the line the add must produce, which
    // becomes the last line.
    struct Row
    {
        const char *name;
        QStringList before;
        QString code;
        QString expected;
    };
    // Worked: "3=a" and "10=b" give a largest code of 10, so 11. For "x", "2" and "-7", x counts
    // as 0 and the largest is 2, so 3. With only "x" the largest is 0, so 1. A given 9 is used
    // even though 3 is the largest.
    const std::vector<Row> rows = {
        {"after 3 and 10", {"3=a", "10=b"}, {}, "11=Plum"},
        {"codes that are no number count as 0", {"x=a", "2=b", "-7=c"}, {}, "3=Plum"},
        {"only codes that are no number", {"x=a"}, {}, "1=Plum"},
        {"a given code is kept", {"3=a"}, {"9"}, "9=Plum"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        show(r.before);
        editor.AddCode(r.code, QStringLiteral("Plum"));
        EXPECT_EQ(editor.Lines().last(), r.expected);
        // The added line becomes the current row.
        EXPECT_EQ(editor.VLE->currentRow(), editor.VLE->rowCount() - 1);
    }

    // The edit box: Add takes its text and empties it; blanks only add nothing.
    show({});
    // The change handler is called by hand after setText, so the Add button's state here does not
    // rest on a signal connection.
    editor.edCodeLabel->setText(QStringLiteral("Cherry"));
    editor.edCodeLabelChange();
    EXPECT_TRUE(editor.bbtnAdd->isEnabled());
    // Add numbers the caption 1 because the list is empty, clears the box, and so turns itself
    // off.
    editor.bbtnAdd->click();
    EXPECT_EQ(editor.Lines(), QStringList{"1=Cherry"});
    EXPECT_TRUE(editor.edCodeLabel->text().isEmpty());
    EXPECT_FALSE(editor.bbtnAdd->isEnabled());
    // Calling the click handler directly gets past the disabled button; whitespace alone must
    // still add no line.
    editor.edCodeLabel->setText(QStringLiteral("   "));
    editor.bbtnAddClick();
    EXPECT_EQ(editor.LineCount(), 1);
}

// Pasted text replaces the whole list, and each line's leading code is split from its caption.
TEST_F(CFEditorFixture, PastedLinesReplaceTheList)
{
    struct Row
    {
        const char *line;
        QString expected;
    };
    // Each pasted after the line 7=Seven, so "the largest code + 1" is 8.
    const std::vector<Row> rows = {
        {"1) Yes", "1=Yes"},
        {"(2) No", "2=No"},
        {"[3] Maybe", "8=3] Maybe"},
        {"4. Other", "4=Other"},
        {"5=Five", "5=Five"},
        {"Apple", "8=Apple"},
        {"12", "8=12"},
        {")Pear", "8=Pear"},
        {"6\tTabbed ", "6=Tabbed"},
        {"  9,  Padded  ", "9=Padded"},
    };
    // Each paste carries two lines, and the list is replaced every time, so exactly those two
    // remain. Worked: "1) Yes" takes 1 from the bracket form. "[3] Maybe" is not a recognised code
    // form, so only its leading bracket goes and it takes 8. A bare "12" is a caption, not a code,
    // and also takes 8.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        // Lines are separated by CR LF, as clipboard text often is.
        editor.PasteCodes(QStringLiteral("7=Seven\r\n") + QString::fromUtf8(r.line));
        EXPECT_EQ(editor.Lines(), (QStringList{QStringLiteral("7=Seven"), r.expected}));
    }

    // The whole list goes, options items included; blank and bracket-only lines are
    // skipped; a final line break adds no line.
    editor.ItemOptions = true;
    // With ItemOptions on, AddCode gives the new line an options item. CodeItemAt counts lines
    // from 1, so 3 is the line just added after the two pasted ones.
    editor.AddCode({}, QStringLiteral("with item"));
    TCodeItem *old = editor.CodeItemAt(3);
    ASSERT_NE(old, nullptr);
    // Blank lines and lines holding a lone "(" or "[" are dropped. "1 One" splits at the space,
    // and "Two" takes 1 + 1 = 2. The trailing CR LF yields no third line.
    editor.PasteCodes(QStringLiteral("\r\n(\r\n[\r\n1 One\r\n  \r\nTwo\r\n"));
    EXPECT_EQ(editor.Lines(), (QStringList{"1=One", "2=Two"}));
    // The old item must not be reused for a new line in the same position.
    for (int n : {1, 2}) {
        EXPECT_NE(editor.CodeItemAt(n), nullptr) << "new lines get new items";
        EXPECT_NE(editor.CodeItemAt(n), old);
    }

    // Nothing to paste changes nothing.
    editor.PasteCodes(QString());
    EXPECT_EQ(editor.Lines(), (QStringList{"1=One", "2=Two"}));
}

// A paste takes time in proportion to its lines: 20,000 of them in a few seconds, numbered
// on from the largest code pasted before them.
TEST_F(CFEditorFixture, LongPasteTakesTimeInProportion)
{
    // "5=Five" comes first, so the numbered answers start at 6 and the 20,000th gets 20,005.
    QString text = QStringLiteral("5=Five\r\n");
    for (int i = 1; i <= 20000; ++i)
        text += QStringLiteral("Answer %1\r\n").arg(i);
    QElapsedTimer timer;
    timer.start();
    editor.PasteCodes(text);
    // A bound of six seconds that times only PasteCodes, not the building of the text.
    EXPECT_LT(timer.elapsed(), 6000);
    const QStringList lines = editor.Lines();
    // The "5=Five" line plus 20,000 answers.
    ASSERT_EQ(lines.size(), 20001);
    EXPECT_EQ(lines.at(1), "6=Answer 1");
    EXPECT_EQ(lines.last(), "20005=Answer 20000");
}

// A paste goes through a confirm whose wording depends on the rows shown and on QNumber.
TEST_F(CFEditorFixture, PasteAsksFirstAndNamesWhatItReplaces)
{
    const QString pasted = QStringLiteral("1) New\r\n2) Newer");
    struct Row
    {
        const char *name;
        QStringList shown;
        int qnumber;
        QString question;
    };
    // An empty list asks "Do you want to paste". One row reads "the 1 row". A nonzero QNumber
    // names the question instead of "this code frame". In each case the pasted text follows after
    // a blank line.
    const std::vector<Row> rows = {
        {"empty list", {}, 0, "Do you want to paste \r\n" + pasted},
        {"one row of a frame",
         {"1=Old"},
         0,
         "Replace the 1 row of this code frame?\r\n\r\n" + pasted},
        {"rows of a question",
         {"1=Old", "2=Older", "7=Oldest"},
         6,
         "Replace the 3 rows of question 6?\r\n\r\n" + pasted},
    };
    // One clipboard text serves every case.
    QApplication::clipboard()->setText(pasted);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        show(row.shown);
        // Zero selects the code-frame wording.
        editor.QNumber = row.qnumber;
        prompts.clear();
        // The confirm is answered Cancel, so the list must stay as shown.
        editor.actPaste->trigger(); // no scripted answer: Cancel
        EXPECT_EQ(prompts.texts(QStringLiteral("confirm")), QStringList{row.question});
        EXPECT_EQ(editor.Lines(), row.shown) << "Cancel changes nothing";
        // The next confirm is answered OK and the paste goes ahead.
        prompts.confirmAnswers = {TModalResult::mrOk};
        editor.actPaste->trigger();
        EXPECT_EQ(editor.Lines(), (QStringList{"1=New", "2=Newer"}));
    }
    // An empty clipboard asks nothing and changes nothing.
    QApplication::clipboard()->setText(QStringLiteral(" \r\n"));
    prompts.clear();
    editor.actPaste->trigger();
    // No prompt of any kind is raised, not even the confirm.
    EXPECT_TRUE(prompts.calls.isEmpty());
    EXPECT_EQ(editor.Lines(), (QStringList{"1=New", "2=Newer"}));
}

// Renumbering ignores the old codes, duplicates and codes that are no number included, while
// sorting compares codes as numbers.
TEST_F(CFEditorFixture, RenumberAndSort)
{
    struct Row
    {
        const char *name;
        QStringList before;
        // A pointer to one of the editor's action members, so one table can drive different
        // actions.
        QAction *TCFEditor::*action;
        QStringList after;
    };
    // Worked: sort puts 9 before 10 before 100, where text order would give 10, 100, 9. Equal
    // codes of 2 fall back to the caption, and " 2" and "2 " are trimmed to 2. Codes that are no
    // number come after all numbers, in text order among themselves.
    const std::vector<Row> rows = {
        {"renumber down", {"7=a", "x=b", "7=c"}, &TCFEditor::actRenumber, {"1=a", "2=b", "3=c"}},
        {"number up", {"7=a", "x=b", "7=c"}, &TCFEditor::actReverseNumber, {"3=a", "2=b", "1=c"}},
        {"sort 10, 9, 100",
         {"10=ten", "9=nine", "100=hundred"},
         &TCFEditor::actSort,
         {"9=nine", "10=ten", "100=hundred"}},
        {"sort beyond five digits and below zero",
         {"100001=big", "100=mid", "-5=neg", "9=nine"},
         &TCFEditor::actSort,
         {"-5=neg", "9=nine", "100=mid", "100001=big"}},
        {"equal codes by caption, codes trimmed",
         {" 2=beta", "2 =Alpha", "1=z"},
         &TCFEditor::actSort,
         {"1=z", "2=Alpha", "2=beta"}},
        {"codes that are no number last",
         {"b=x", "3=y", "a=z"},
         &TCFEditor::actSort,
         {"3=y", "a=z", "b=x"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        show(r.before);
        (editor.*r.action)->trigger();
        EXPECT_EQ(editor.Lines(), r.after);
    }

    // Options items travel with their lines.
    editor.ItemOptions = true;
    show({});
    editor.AddCode(QStringLiteral("20"), QStringLiteral("b"));
    editor.AddCode(QStringLiteral("3"), QStringLiteral("a"));
    TCodeItem *itemOf20 = editor.CodeItemAt(1);
    editor.actSort->trigger();
    EXPECT_EQ(editor.CodeItemAt(2), itemOf20);
}

// A store either passes every check or writes nothing, and each refusal reports exactly one
// message.
TEST_F(CFEditorFixture, StoringChecksEveryCode)
{
    // Frame 7 holds "1=kept" so a refused store can be seen to leave it alone.
    qnnr.CodeFrames->EnsureFrame(7, QStringList{QStringLiteral("1=kept")});
    struct Row
    {
        const char *name;
        QStringList lines;
        QString message;
    };
    // Duplicates are found by value: "05" and "5" collide, and the message quotes the spelling met
    // first. An empty code is refused like any other code that is no number.
    const std::vector<Row> rows = {
        {"duplicate code 5", {"5=a", "1=b", "5=c"}, "Code 5 is duplicated"},
        {"a one-line list with a bad code", {"1a=a"}, "\"1a\" is not a number"},
        {"an empty code among lines", {"1=a", "=b"}, "\"\" is not a number"},
        {"duplicates in another spelling", {"05=a", "5=b"}, "Code 05 is duplicated"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        prompts.clear();
        show(r.lines);
        EXPECT_FALSE(editor.SaveToFrame(7));
        EXPECT_EQ(prompts.messages(), QStringList{r.message});
        EXPECT_EQ(stored(7), QStringList{"1=kept"}) << "nothing stored";
        EXPECT_EQ(editor.Lines(), r.lines) << "the user's list stays";
    }

    // Every line with content is stored, an empty row among them dropped; codes trimmed.
    show({QStringLiteral(" 2 =Two"), QString(), QStringLiteral("1=One")});
    // The code " 2 " is trimmed, the empty row is dropped, and the order is kept as typed rather
    // than sorted.
    EXPECT_TRUE(editor.SaveToFrame(7));
    EXPECT_EQ(stored(7), (QStringList{"2=Two", "1=One"}));
    // An all-empty list stores an empty frame, under a new id too.
    show({});
    // Storing an empty list replaces the frame with an empty one rather than being refused; an id
    // with no frame yet gets a new frame.
    EXPECT_TRUE(editor.SaveToFrame(7));
    EXPECT_EQ(stored(7), QStringList{});
    EXPECT_TRUE(editor.SaveToFrame(100001));
    EXPECT_EQ(stored(100001), QStringList{});
}

// The editor copies the items it is given and keeps the items of deleted lines alive.
TEST_F(CFEditorFixture, ItemsStayAliveAndAreStoredAsCopies)
{
    TCodeFrame frame;
    // The frame takes ownership of the item through the moved unique_ptr.
    auto item = std::make_unique<TCodeItem>();
    item->SetTextOption(3, QStringLiteral("hint"));
    frame.Add(QStringLiteral("1=One"), std::move(item));
    frame.Add(QStringLiteral("2=Two"));
    editor.SetCodeFrame(&frame);
    // CodeItemAt counts lines from 1.
    TCodeItem *shown = editor.CodeItemAt(1);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, frame.Item(0)) << "the editor works on its own copy";
    EXPECT_EQ(shown->GetPlaceHolder(), QStringLiteral("hint"));

    // A deleted line's item outlives the deletion (a view may still hold it).
    editor.VLE->setCurrentCell(0, 1);
    // Row 0 is "1=One", the line that carries the item.
    editor.actDelete->trigger();
    EXPECT_EQ(editor.Lines(), QStringList{"2=Two"});
    // The pointer taken before the delete still reads its text option.
    EXPECT_EQ(shown->GetPlaceHolder(), QStringLiteral("hint"));

    // New lines get an item with the editor's project and question when editing ends.
    editor.ItemOptions = true;
    editor.ProjectID = QStringLiteral("P9");
    editor.QNumber = 12;
    // Clearing the code of the only row and ending the edit makes the editor choose the code.
    // Nothing else holds a number, so the largest code 0 gives 1. That line had no item, and with
    // ItemOptions on it gets one stamped with ProjectID and QNumber.
    editor.VLE->SetCell(0, 0, QString());
    editor.VLEEditingDone(0, 1);
    EXPECT_EQ(editor.Lines(), QStringList{"1=Two"}) << "an empty code takes largest + 1";
    ASSERT_NE(editor.CodeItemAt(1), nullptr);
    EXPECT_EQ(editor.CodeItemAt(1)->ProjectID, QStringLiteral("P9"));
    EXPECT_EQ(editor.CodeItemAt(1)->QNo, 12);

    // SaveToFrame copies the items into the stored frame, so later edits in the editor do not
    // reach it.
    ASSERT_TRUE(editor.SaveToFrame(3));
    const TCodeFrame *saved = qnnr.CodeFrames->FindFrame(3);
    ASSERT_NE(saved->Item(0), nullptr);
    EXPECT_NE(saved->Item(0), editor.CodeItemAt(1)) << "the frame owns its own copy";
}

// Row moves keep the current row on the moved line. Inserts add empty rows that LineCount does not
// count.
TEST_F(CFEditorFixture, RowActions)
{
    show({QStringLiteral("1=a"), QStringLiteral("2=b"), QStringLiteral("3=c")});
    // Row 1 is "2=b".
    editor.VLE->setCurrentCell(1, 1);
    editor.actMoveUp->trigger();
    EXPECT_EQ(editor.Lines(), (QStringList{"2=b", "1=a", "3=c"}));
    EXPECT_EQ(editor.VLE->currentRow(), 0);
    editor.actMoveUp->trigger(); // already first: nothing
    EXPECT_EQ(editor.Lines(), (QStringList{"2=b", "1=a", "3=c"}));
    editor.VLE->setCurrentCell(2, 1);
    editor.actMoveDown->trigger(); // already last: nothing
    EXPECT_EQ(editor.VLE->currentRow(), 2);
    // InsertAbove from row 2 puts an empty row at 2 and, as the next step shows, makes it current.
    // So InsertBelow adds at 3, and "3=c" ends at 4.
    editor.actInsertAbove->trigger();
    EXPECT_EQ(editor.VLE->rowCount(), 4);
    EXPECT_TRUE(editor.VLE->Key(2).isEmpty());
    editor.actInsertBelow->trigger();
    EXPECT_TRUE(editor.VLE->Key(3).isEmpty());
    EXPECT_EQ(editor.VLE->Key(4), QStringLiteral("3"));
    // Five rows, two of them empty: only lines with content count.
    EXPECT_EQ(editor.LineCount(), 3);

    // Deleting every row leaves one empty row to type into.
    for (int i = 0; i < 6; ++i) {
        // Six deletes for five rows; the last ones hit the single blank row, which is kept.
        editor.VLE->setCurrentCell(0, 0);
        editor.actDelete->trigger();
    }
    EXPECT_EQ(editor.VLE->rowCount(), 1);
    EXPECT_EQ(editor.LineCount(), 0);
}

// The list goes to the text editor as "code=caption" lines joined by LF and comes back parsed,
// with items kept by code.
TEST_F(CFEditorFixture, TextEditorRoundTrip)
{
    editor.ItemOptions = true;
    editor.AddCode({}, QStringLiteral("One"));
    editor.AddCode({}, QStringLiteral("Two"));
    TCodeItem *two = editor.CodeItemAt(2);
    ASSERT_NE(two, nullptr);
    QString shown;
    QStringList refusedWhileOpen;
    // The script runs in place of the modal dialog's own loop, and its return value is the dialog
    // result.
    prompts.dialogScripts.push_back([&](QDialog &d) {
        auto &te = dynamic_cast<TTextEditor &>(d);
        shown = te.GetText();
        // A code that is no number is refused at OK, naming its line; the text stays.
        te.SetText(QStringLiteral("2=Second\nx=Bad"));
        te.ButtonPanel->button(QDialogButtonBox::Ok)->click();
        refusedWhileOpen = prompts.messages();
        EXPECT_EQ(te.result(), QDialog::Rejected);
        EXPECT_EQ(te.GetText(), QStringLiteral("2=Second\nx=Bad"));
        // Worked: the blank line is dropped, and "6=Six=6" splits at the first "=" only. "Seven"
        // takes 6 + 1 = 7, and "=Eight" then takes 8.
        te.SetText(QStringLiteral("2=Second\n5=Five\n\n6=Six=6\nSeven\n=Eight"));
        te.ButtonPanel->button(QDialogButtonBox::Ok)->click();
        return te.result();
    });
    editor.actOpenTextEditor->trigger();
    EXPECT_EQ(shown, QStringLiteral("1=One\n2=Two"));
    EXPECT_EQ(refusedWhileOpen, QStringList{"Line 2: \"x\" is not a code"});
    // Caption-only lines are numbered after the largest code, as "Add" numbers them.
    EXPECT_EQ(editor.Lines(), (QStringList{"2=Second", "5=Five", "6=Six=6", "7=Seven", "8=Eight"}));
    EXPECT_EQ(editor.CodeItemAt(1), two) << "a line whose code is still there keeps its item";
    EXPECT_EQ(editor.CodeItemAt(2), nullptr) << "lines typed anew carry no items";
    // The first recorded call is the dialog itself.
    EXPECT_EQ(prompts.calls.first().caption, QStringLiteral("Text Editor"));

    // Cancel keeps the list.
    editor.actOpenTextEditor->trigger();
    // No script is queued, so the dialog ends with Cancel.
    EXPECT_EQ(editor.Lines(), (QStringList{"2=Second", "5=Five", "6=Six=6", "7=Seven", "8=Eight"}));
}

// Key presses need a shown, active window with the grid focused; the 99098 code is there for the
// width check.
TEST_F(CFEditorFixture, UsualKeysAndTheCodeColumn)
{
    show({QStringLiteral("1=a"), QStringLiteral("2=b"), QStringLiteral("99098=None")});
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    editor.VLE->setFocus();
    editor.VLE->setCurrentCell(1, 1);
    // Insert adds an empty row above row 1, the current row, and makes it current.
    QTest::keyClick(editor.VLE, Qt::Key_Insert);
    EXPECT_EQ(editor.VLE->rowCount(), 4);
    EXPECT_TRUE(editor.VLE->Key(1).isEmpty()) << "Insert adds a row above";
    // Delete removes that empty row again.
    QTest::keyClick(editor.VLE, Qt::Key_Delete);
    EXPECT_EQ(editor.Lines(), (QStringList{"1=a", "2=b", "99098=None"}));
    QApplication::clipboard()->setText(QStringLiteral("x\ny"));
    // Ctrl+V reaches the paste confirm, which counts the three rows; nothing is scripted, so the
    // paste is cancelled.
    QTest::keyClick(editor.VLE, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{"Replace the 3 rows of this code frame?\r\n\r\nx\ny"});
    // The context menu names the keys.
    QStringList shortcuts;
    // Only actions with a shortcut are listed, in menu order.
    for (QAction *a : editor.pmVle->actions())
        if (!a->shortcut().isEmpty())
            shortcuts << a->text() + QLatin1Char('=') + a->shortcut().toString();
    EXPECT_EQ(shortcuts, (QStringList{"Insert Above=Ins", "Delete=Del", "Move Up=Alt+Up",
                                      "Move down=Alt+Down", "Paste=Ctrl+V"}));

    // Six digits fit; the column is widened by hand and the next list keeps the width.
    EXPECT_GE(editor.VLE->columnWidth(0),
              editor.VLE->fontMetrics().horizontalAdvance(QStringLiteral("99098")) + 8);
    // The code column is at least the width of a five-digit code plus 8 pixels, and the user can
    // resize it.
    EXPECT_EQ(editor.VLE->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    // An editor built afterwards starts with the width set here, as next shows, so later editors
    // in this process see 120 too.
    editor.VLE->horizontalHeader()->resizeSection(0, 120);
    TCFEditor next;
    EXPECT_EQ(next.VLE->columnWidth(0), 120);
    // Each toolbar action needs an icon.
    for (QAction *a : editor.ToolBar1->actions())
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    editor.hide();
}

TEST(TextEditor, LayoutAndResult)
{
    TTextEditor dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Text Editor"));
    EXPECT_GE(dialog.minimumWidth(), 590);
    EXPECT_GE(dialog.minimumHeight(), 433);
    EXPECT_EQ(dialog.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QStringList captions;
    // The captions are sorted so the check does not depend on button order.
    for (QAbstractButton *b : dialog.ButtonPanel->buttons())
        captions << b->text();
    captions.sort();
    EXPECT_EQ(captions, (QStringList{"Cancel", "Help", "OK"}));
    // CR LF comes back as LF.
    dialog.SetText(QStringLiteral("a\r\nb"));
    EXPECT_EQ(dialog.GetText(), QStringLiteral("a\nb"));
}

// The dialog through the question list, against the demo project.
struct CFPopupFixture : ::testing::Test
{
    // Declared first, so it is destroyed after the question list and the session.
    TRecordingPrompts prompts;
    // A session against the survey server with the demo data loaded; ready() is checked before
    // use.
    std::unique_ptr<TServerSession> session;
    std::unique_ptr<TfrQList> frame;

    void SetUp() override
    {
        session = std::make_unique<TServerSession>(TServerSession::DemoData);
        ASSERT_TRUE(session->ready());
        const QString pid = session->demoProjectPid();
        ASSERT_FALSE(pid.isEmpty());
        // The question list opens its code-frame editor through this factory, here the Tfquery
        // dialog.
        frame = std::make_unique<TfrQList>(nullptr,
                                           TFrameFactories{.CodeFrameEditor = &Tfquery::Popup});
        // Loads the demo project into the question list.
        ASSERT_TRUE(frame->SetPID(pid));
        // Drops anything recorded while the project loaded.
        prompts.clear();
    }
    void TearDown() override
    {
        // The question list goes before the session, the same order member destruction would use,
        // made explicit here.
        frame.reset();
        session.reset();
    }
};

TEST_F(CFPopupFixture, AddCodeFrameStoresOnOkAndStaysOpenWhenRefused)
{
    // The id that Add CodeFrame will use, read before the dialog runs.
    const int newId = frame->Qnnr()->CodeFrames->NewCFID();
    bool stayedOpen = false;
    prompts.dialogScripts.push_back([&](QDialog &d) {
        auto &dlg = dynamic_cast<Tfquery &>(d);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("fquery"));
        EXPECT_EQ(dlg.btnOK->text(), QStringLiteral("OK(&O)"));
        EXPECT_EQ(dlg.btnClose->text(), QStringLiteral("Close(&C)"));
        EXPECT_EQ(dlg.btnCancel->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(dlg.CFEditor->LineCount(), 0);
        // Both adds keep the given 4, so the list holds a duplicate and the first OK is refused.
        dlg.CFEditor->AddCode(QStringLiteral("4"), QStringLiteral("Espresso"));
        dlg.CFEditor->AddCode(QStringLiteral("4"), QStringLiteral("Latte"));
        dlg.btnOK->click();
        stayedOpen = dlg.result() != QDialog::Accepted;
        EXPECT_EQ(dlg.CFEditor->Lines(), (QStringList{"4=Espresso", "4=Latte"}));
        // Row 1 is "4=Latte"; giving it 5 lets the second OK pass.
        dlg.CFEditor->VLE->SetCell(1, 0, QStringLiteral("5"));
        dlg.btnOK->click();
        return dlg.result();
    });
    frame->actAddCFExecute();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(prompts.messages(), QStringList{"Code 4 is duplicated"});
    const TCodeFrame *stored = frame->Qnnr()->CodeFrames->FindFrame(newId);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Lines(), (QStringList{"4=Espresso", "5=Latte"}));
    // The tree node of the new frame has one child for each line.
    QTreeWidgetItem *node = frame->CFNodeOf(newId);
    ASSERT_NE(node, nullptr) << "the code-frame tree shows the new frame";
    EXPECT_EQ(node->childCount(), 2);

    // Edit CodeFrame shows the stored lines; Cancel stores nothing.
    frame->tvCList->setCurrentItem(frame->CFNodeOf(100001));
    // The tree's current node decides which frame Edit CodeFrame opens; 100001 is a demo frame
    // with five lines.
    QStringList shown;
    prompts.dialogScripts.push_back([&](QDialog &d) {
        auto &dlg = dynamic_cast<Tfquery &>(d);
        shown = dlg.CFEditor->Lines();
        dlg.CFEditor->AddCode({}, QStringLiteral("Dropped"));
        // Cancel drops the added line, so the stored frame keeps five.
        dlg.btnCancel->click();
        return dlg.result();
    });
    frame->actEditCFExecute();
    EXPECT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.first(), QStringLiteral("1=Very dissatisfied"));
    EXPECT_EQ(frame->Qnnr()->CodeFrames->FindFrame(100001)->Count(), 5);
}

} // namespace
