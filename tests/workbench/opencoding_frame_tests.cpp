// The open-coding frame against the real server with the demo data (its coded open
// question): choosing the question, the trees, the menu actions, saving and reloading
// with group captions, refused and batched saves; the selection dialog's column fit and
// the server messages frame.
#include "ropencoding_2.h"

#include "fSelectOpenCF.h"
#include "fieldworkfixture.h"
#include "mvdbviews.h"
#include "mvpacket.h"
#include "rmessages.h"
#include "mvwiretables.h"

#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

using otree::DepthFirst;

namespace {

// Builds a one-line picture of a node for comparing trees: its caption, then its children's
// pictures in brackets, recursively, so A with children B, C and D becomes "A[B,C,D]".
QString Dump(const QTreeWidgetItem *node)
{
    QString s = node->text(0);
    if (node->childCount() > 0) {
        QStringList kids;
        for (int i = 0; i < node->childCount(); ++i)
            kids.append(Dump(node->child(i)));
        s += u'[' + kids.join(u',') + u']';
    }
    return s;
}

// Joins the pictures of the top-level nodes with commas, so an empty tree gives an empty string
// and "A[B,C,D],E" reads as two top-level nodes.
QString Dump(const QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out.append(Dump(tree->topLevelItem(i)));
    return out.join(u',');
}

// Searches depth-first and returns the first node whose caption matches. With duplicate captions
// the earlier node in depth-first order wins, and an unknown caption gives nullptr.
TOpenNode *Find(const QTreeWidget *tree, const QString &caption)
{
    for (TOpenNode *n : DepthFirst(tree))
        if (n->Caption() == caption)
            return n;
    return nullptr;
}

// Five nodes A[B,C,D],E in a tree of a frame: B first child, D last, A and E top level.
void FiveNodes(QTreeWidget *tree, bool groups)
{
    // Clearing first lets one tree be rebuilt for each table row, so no row sees what an earlier
    // row did.
    tree->clear();
    // Only A takes the groups flag. With groups set, A is a deletable group, while B, C and D stay
    // answers that cannot be deleted.
    auto *a = new TOpenNode("A", 100001, 0, groups);
    tree->addTopLevelItem(a);
    for (int i = 0; i < 3; ++i)
        a->addChild(new TOpenNode(QString(QChar(u'B' + i)), 100002 + i, 100001));
    tree->addTopLevelItem(new TOpenNode("E", 100005));
}

// "a:b:c:d;" items of every dbfUpdateRecodes request the relay saw.
QList<QStringList> RecodeRequests(TLoggingRelay &relay)
{
    QList<QStringList> out;
    // Reads every body the relay logged for /e/GetFunction and keeps only those that carry the
    // dbfUpdateRecodes call.
    for (const QString &body : relay.bodies("/e/GetFunction")) {
        if (!body.contains("dbfUpdateRecodes"))
            continue;
        // section with start 1 keeps everything after the first "clist=". Splitting with
        // SkipEmptyParts drops the empty piece after the trailing ';', so "a;b;" gives two items.
        const QString clist = body.section("clist=", 1);
        out.append(clist.split(u';', Qt::SkipEmptyParts));
    }
    return out;
}

// Opens the demo project, makes a frame bound to its questionnaire, and records which demo
// question is coded and the code of its seeded group.
struct OpenCodingFrame : fwtest::TDemoProject
{
    std::unique_ptr<TOpenCoding> frame;
    int codedQno = 0;
    int groupCode = 0;

    void SetUp() override
    {
        TDemoProject::SetUp();
        // If the base setup failed fatally, the project fields cannot be relied on, so nothing
        // more is built.
        if (HasFatalFailure())
            return;
        frame = std::make_unique<TOpenCoding>();
        frame->SetQnnr(qnnr.get());
        // The demo's coded question: the one whose answers start with a group in tree 1.
        for (int qno : {12, 19}) {
            TMVDataSet ds;
            ASSERT_TRUE(GetOpenData(pid, qno, ds));
            // The emptiness check comes first, so fieldByName is only read when there is a first
            // row to read.
            if (!ds.isEmpty() && ds.fieldByName("TVID")->asInteger() == 1) {
                codedQno = qno;
                groupCode = ds.fieldByName("RCode")->asInteger();
            }
        }
        // An assertion in SetUp ends the test here, before any test body runs against question 0.
        ASSERT_NE(codedQno, 0);
        // The prompts and the relay log are emptied so each test sees only the dialogs and
        // requests it causes itself.
        prompts.clear();
        session->relay().clear();
    }
    void TearDown() override { frame.reset(); }

    // Chooses question qno in the selection dialog when it is shown.
    void choose(int qno)
    {
        // The script is queued before the click and runs when the modal dialog opens. It moves the
        // grid to the row with this Qno and returns Accepted; if the row is missing, the EXPECT
        // fails but the dialog still closes accepted.
        prompts.dialogScripts.push_back([qno](QDialog &d) {
            auto &dlg = static_cast<TSelectOpenCF &>(d);
            EXPECT_TRUE(dlg.bdsOpenCFList.locate("Qno", qno));
            dlg.accept();
            return int(QDialog::Accepted);
        });
        frame->ToolButton1Click();
    }
};

} // namespace

TEST_F(OpenCodingFrame, TreesOfTheCodedQuestion)
{
    choose(codedQno);
    // On failure, the stray messages are printed joined into one line.
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join(' ').toStdString();
    EXPECT_EQ(prompts.texts("dialog"), QStringList{"SelectOpenCF"});
    // The first recorded call is the selection dialog, identified by its caption.
    EXPECT_EQ(prompts.calls.value(0).caption, "Select Codeframe to Recode");
    EXPECT_EQ(frame->QNo, codedQno);
    // The expectation is that, once the trees are built, cdsOpen is no longer active.
    EXPECT_FALSE(frame->cdsOpen.active());

    // Tree 1: the seeded group with its four answers; fixed codes first in tree 3; the
    // rest of the answers unplaced in tree 2.
    ASSERT_EQ(frame->TV1->topLevelItemCount(), 1);
    // The group's caption is expected to be made from its code, since the demo data stores no text
    // for it.
    auto *group = otree::Node(frame->TV1->topLevelItem(0));
    EXPECT_EQ(group->RCode, groupCode);
    EXPECT_EQ(group->Caption(), "Group " + QString::number(groupCode));
    EXPECT_TRUE(group->Group);
    EXPECT_EQ(group->childCount(), 4);
    EXPECT_FALSE(otree::Node(group->child(0))->Group);
    ASSERT_GE(frame->tv3->topLevelItemCount(), 1);
    // Tree 3 starts with the fixed codes, so its first node is code 1.
    EXPECT_EQ(otree::Node(frame->tv3->topLevelItem(0))->RCode, 1);
    EXPECT_GT(frame->TV2->topLevelItemCount(), 0);
    // Every unplaced answer has a code above 100000, which sets answers apart from fixed codes
    // such as 1.
    for (TOpenNode *n : otree::TopLevel(frame->TV2))
        EXPECT_GT(n->RCode, 100000);
    EXPECT_EQ(frame->TV4->topLevelItemCount(), 0);

    // Cancel changes nothing; "Clear" empties every tree.
    const QString before = Dump(frame->TV2);
    // No dialog script is queued, so the dialog is not accepted, and both the trees and QNo must
    // stay as they were.
    frame->ToolButton1Click(); // no script: the dialog is closed
    EXPECT_EQ(Dump(frame->TV2), before);
    EXPECT_EQ(frame->QNo, codedQno);
    frame->ToolButton3Click();
    for (TOpenTree *t : frame->Trees())
        EXPECT_EQ(t->topLevelItemCount(), 0);
}

TEST_F(OpenCodingFrame, SavedRecodesAndCaptionsComeBack)
{
    choose(codedQno);
    ASSERT_EQ(frame->TV1->topLevelItemCount(), 1);
    TOpenNode *group = otree::Node(frame->TV1->topLevelItem(0));
    // Renaming the group's node is all it takes to give the group a caption that must survive the
    // save.
    group->setText(0, "Staff and service");
    // An answer from tree 2 dropped into tree 4, one into the group.
    TOpenNode *first = otree::Node(frame->TV2->topLevelItem(0));
    TOpenNode *second = otree::Node(frame->TV2->topLevelItem(1));
    const QString firstText = first->Caption(), secondText = second->Caption();
    // A nullptr target means no node under the cursor, so the answer is appended to the top level
    // of tree 4.
    frame->DropNode(frame->TV2, first, frame->TV4, nullptr);
    // A drop from another tree ignores the target node and appends to the top level, so a second
    // drop within tree 1 is needed to nest it under the group.
    frame->DropNode(frame->TV2, second, frame->TV1, group);
    EXPECT_EQ(second->parent(), nullptr) << "from another tree: to the end of the top level";
    frame->DropNode(frame->TV1, second, frame->TV1, group);
    EXPECT_EQ(second->parent(), group);
    // A new group appended to tree 4 gets a code of the server's sequence.
    frame->SetActiveTree(frame->TV4);
    // The quotes and the comma in the caption test that it survives the trip to the server and
    // back unchanged.
    prompts.inputAnswers.push_back(QString("Other \"remarks\", misc"));
    frame->AppendNodeExecute();
    TOpenNode *added = Find(frame->TV4, "Other \"remarks\", misc");
    ASSERT_NE(added, nullptr);
    // The new code comes from the server's sequence, so it is expected to follow the seeded
    // group's code.
    EXPECT_GT(added->RCode, groupCode);
    EXPECT_TRUE(added->Group);

    prompts.clear();
    // Saves all trees; the reload below is the real test of what was stored.
    frame->ToolButton2Click();
    EXPECT_EQ(prompts.messages(), QStringList{"Recodes Saved"});

    choose(codedQno);
    ASSERT_EQ(frame->TV1->topLevelItemCount(), 1) << Dump(frame->TV1).toStdString();
    EXPECT_EQ(otree::Node(frame->TV1->topLevelItem(0))->Caption(), "Staff and service");
    // The four seeded answers plus the second answer, which was appended last and so sits at index
    // 4.
    ASSERT_EQ(frame->TV1->topLevelItem(0)->childCount(), 5);
    EXPECT_EQ(frame->TV1->topLevelItem(0)->child(4)->text(0), secondText);
    // Tree 4 keeps its order: the first dropped answer, then the appended group.
    EXPECT_EQ(Dump(frame->TV4), firstText + ",Other \"remarks\", misc");
    EXPECT_TRUE(Find(frame->TV4, "Other \"remarks\", misc")->Group);

    // The data export's labels name the group's code with its caption.
    TMVDataSet labels;
    // The labels come from a separate download, which shows the caption was stored server-side and
    // not only kept in the frame.
    ASSERT_TRUE(GetOpenLabels(pid, labels));
    ASSERT_TRUE(labels.locate("RCode", groupCode));
    EXPECT_EQ(labels.fieldByName("RText")->asString(), "Staff and service");
}

TEST_F(OpenCodingFrame, MenuActionsOnFiveNodes)
{
    // The menu actions work on the active tree's current node, so tree 1 is made active before any
    // row runs.
    frame->SetActiveTree(frame->TV1);
    QTreeWidget *t = frame->TV1;
    struct Row
    {
        const char *name;
        void (TOpenCoding::*action)();
        const char *node;
        const char *after;
    };
    // Rows expected to leave the tree alone compare against this starting picture.
    const char *const start = "A[B,C,D],E";
    const std::vector<Row> rows = {
        {"move up: first child stays", &TOpenCoding::MoveUpExecute, "B", start},
        {"move up: top level", &TOpenCoding::MoveUpExecute, "E", "E,A[B,C,D]"},
        {"move down: last child stays", &TOpenCoding::MoveDownExecute, "D", start},
        {"move down: first child", &TOpenCoding::MoveDownExecute, "B", "A[C,B,D],E"},
        {"add to previous: first child stays", &TOpenCoding::AddToPreviousExecute, "B", start},
        {"add to previous: last child", &TOpenCoding::AddToPreviousExecute, "D", "A[B,C[D]],E"},
        {"separate: last child", &TOpenCoding::SeparateExecute, "D", "A[B,C],D,E"},
        {"separate: top level stays", &TOpenCoding::SeparateExecute, "E", start},
        {"un-group", &TOpenCoding::UngroupExecute, "A", "A,B,C,D,E"},
        {"collect same text", &TOpenCoding::CollectSameTextExecute, "E", start},
        {"sort", &TOpenCoding::SortExecute, "A", start},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Rebuilding for each row keeps every action starting from A[B,C,D],E.
        FiveNodes(t, false);
        t->setCurrentItem(Find(t, r.node));
        (frame.get()->*r.action)();
        EXPECT_EQ(Dump(t), r.after);
    }

    // Show Infomation, with and without a node.
    FiveNodes(t, false);
    t->setCurrentItem(Find(t, "C"));
    // C was built with code 100002 + 1, which gives the first message "RCode = 100003".
    frame->ShowInfoExecute();
    t->clearSelection();
    // Clearing both the selection and the current item leaves no node, which gives the second
    // message.
    t->setCurrentItem(nullptr);
    frame->ShowInfoExecute();
    EXPECT_EQ(prompts.messages(), QStringList({"RCode = 100003", "Please select a node first"}));
    // Actions that need a node do nothing without one.
    prompts.clear();
    // The current item is still null from above, so each of these three actions returns before
    // asking for input or confirmation.
    frame->DeleteNodeExecute();
    frame->InsertNodeExecute();
    frame->CollectKeywordExecute();
    // calls records every prompt kind, so an empty list proves that no dialog, input or message
    // was shown.
    EXPECT_TRUE(prompts.calls.isEmpty());
}

TEST_F(OpenCodingFrame, DeleteInsertGroupAndKeywords)
{
    frame->SetActiveTree(frame->TV2);
    QTreeWidget *t = frame->TV2;
    {
        SCOPED_TRACE("answers cannot be deleted; groups can, their children stay");
        // With groups set, A is a group and B, C and D are answers, which is what the delete rule
        // depends on.
        FiveNodes(t, true);
        t->setCurrentItem(Find(t, "B"));
        frame->DeleteNodeExecute();
        EXPECT_EQ(prompts.messages(), QStringList{"This item cannot be deleted"});
        t->setCurrentItem(Find(t, "A"));
        // Confirm answers are used in order: No first leaves the tree whole, then Yes deletes.
        prompts.confirmAnswers.push_back(TModalResult::mrNo);
        frame->DeleteNodeExecute();
        EXPECT_EQ(Dump(t), "A[B,C,D],E");
        prompts.confirmAnswers.push_back(TModalResult::mrYes);
        frame->DeleteNodeExecute();
        // A's children take A's place at the top level, in their order, ahead of E.
        EXPECT_EQ(Dump(t), "B,C,D,E");
        EXPECT_EQ(prompts.texts("confirm").value(0), "Do you really want to delete this item?");
    }
    {
        SCOPED_TRACE("insert before the selected node, with a new code");
        prompts.clear();
        FiveNodes(t, false);
        t->setCurrentItem(Find(t, "C"));
        prompts.inputAnswers.push_back(QString("New"));
        frame->InsertNodeExecute();
        // The new node goes before the selected C inside the same parent, not at the top level.
        EXPECT_EQ(Dump(t), "A[B,New,C,D],E");
        EXPECT_EQ(prompts.calls.value(0).caption, "Title");
        EXPECT_EQ(prompts.calls.value(0).text, "Enter text of new item");
        EXPECT_GT(Find(t, "New")->RCode, 100000);
        // The inserted node becomes the current item, so a following action works on it.
        EXPECT_EQ(t->currentItem(), Find(t, "New"));
    }
    {
        SCOPED_TRACE("group selected nodes in their order");
        FiveNodes(t, false);
        t->clearSelection();
        // Selected in reverse order, yet the group holds B, C and E in tree order. G takes the
        // place of the first of them, B, inside A, and E is pulled out of the top level.
        for (const char *c : {"E", "C", "B"})
            Find(t, c)->setSelected(true);
        prompts.inputAnswers.push_back(QString("G"));
        frame->GroupSelectedExecute();
        EXPECT_EQ(Dump(t), "A[G[B,C,E],D]");
        EXPECT_TRUE(Find(t, "G")->Group);
    }
    {
        SCOPED_TRACE("keywords: exact letter case, trimmed, empty moves nothing");
        prompts.clear();
        t->clear();
        // Codes 100100 to 100103 come from the count of nodes already added.
        for (const char *c : {"Price", "low price", "coffee", "prices"})
            t->addTopLevelItem(new TOpenNode(c, 100100 + t->topLevelItemCount()));
        t->setCurrentItem(Find(t, "coffee"));
        // Input of only spaces is trimmed to nothing, so no node moves.
        prompts.inputAnswers.push_back(QString("   "));
        frame->CollectKeywordExecute();
        EXPECT_EQ(Dump(t), "Price,low price,coffee,prices");
        // " price " is trimmed to "price". That matches "low price" and "prices" but not "Price",
        // because letter case must match, and both go under the selected "coffee".
        prompts.inputAnswers.push_back(QString(" price "));
        frame->CollectKeywordExecute();
        EXPECT_EQ(Dump(t), "Price,coffee[low price,prices]");
        EXPECT_EQ(prompts.texts("input").value(0), "Enter keyword");
    }
}

// A group deleted in the designer stays deleted after a save and a reload; its answers
// keep their tree.
TEST_F(OpenCodingFrame, ADeletedGroupStaysDeleted)
{
    choose(codedQno);
    ASSERT_EQ(frame->TV1->topLevelItemCount(), 1);
    TOpenNode *group = otree::Node(frame->TV1->topLevelItem(0));
    ASSERT_EQ(group->RCode, groupCode);
    QStringList members;
    // The member captions are taken before the delete, which moves them to the top level in the
    // same order.
    for (int i = 0; i < group->childCount(); ++i)
        members.append(group->child(i)->text(0));
    frame->SetActiveTree(frame->TV1);
    frame->TV1->setCurrentItem(group);
    prompts.confirmAnswers.push_back(TModalResult::mrYes);
    frame->DeleteNodeExecute();
    ASSERT_EQ(Dump(frame->TV1), members.join(u','));
    prompts.clear();
    // The relay is emptied so that only the save's requests are counted.
    session->relay().clear();
    frame->ToolButton2Click();
    EXPECT_EQ(prompts.messages(), QStringList{"Recodes Saved"});
    const QStringList deletes = sent("/e/GetFunction", "dbfDeleteARecord");
    ASSERT_EQ(deletes.size(), 1);
    // The delete names the Recodes table and the group's code, so the server row goes and not just
    // the tree node.
    EXPECT_TRUE(deletes[0].contains("TABLE=Recodes")) << deletes[0].toStdString();
    EXPECT_TRUE(deletes[0].contains(QString("RCode=%1").arg(groupCode)));

    choose(codedQno);
    EXPECT_EQ(Dump(frame->TV1), members.join(u','));
    // No node in any tree may carry the group's code after the reload.
    for (TOpenTree *t : frame->Trees())
        for (TOpenNode *n : DepthFirst(t))
            EXPECT_NE(n->RCode, groupCode) << n->Caption().toStdString();
    // Saving again sends no delete: the server has nothing more of it.
    session->relay().clear();
    // A second save must not send the delete again once the server has no such row.
    frame->ToolButton2Click();
    EXPECT_EQ(countSent("/e/GetFunction", "dbfDeleteARecord"), 0);
}

// Grouping not saved is dropped only when the user says so: choosing the question again,
// "Clear" and closing the project ask first.
TEST_F(OpenCodingFrame, UnsavedGroupingIsDroppedOnlyWhenAsked)
{
    choose(codedQno);
    // A freshly loaded question counts as unmodified; the drop below is what changes it.
    EXPECT_FALSE(frame->Modified());
    frame->DropNode(frame->TV2, otree::Node(frame->TV2->topLevelItem(0)), frame->TV4, nullptr);
    ASSERT_TRUE(frame->Modified());
    const QString tv4 = Dump(frame->TV4);
    const QString question = "Discard the grouping that is not saved?";
    prompts.clear();
    session->relay().clear();
    // No confirm answer is queued, so the question is answered No. The frame must then neither
    // send dbfOpenData nor touch tree 4.
    choose(codedQno); // answered No
    EXPECT_EQ(prompts.texts("confirm"), QStringList{question});
    EXPECT_EQ(countSent("/e/GetDataSet", "dbfOpenData"), 0);
    EXPECT_EQ(Dump(frame->TV4), tv4);
    frame->ToolButton3Click(); // answered No
    EXPECT_EQ(Dump(frame->TV4), tv4);
    // FinishEdits asks the same question; answered No, it returns false so the caller keeps the
    // edits.
    EXPECT_FALSE(frame->FinishEdits());
    // Three questions so far: choosing again, Clear and FinishEdits, each answered No.
    EXPECT_EQ(prompts.texts("confirm").size(), 3);

    prompts.confirmAnswers.push_back(TModalResult::mrYes);
    frame->ToolButton3Click();
    for (TOpenTree *t : frame->Trees())
        EXPECT_EQ(t->topLevelItemCount(), 0);
    // After the Yes-answered Clear there is nothing unsaved, so FinishEdits returns true without
    // asking, and the count stays at four.
    EXPECT_TRUE(frame->FinishEdits()); // nothing left to lose: nothing asked
    EXPECT_EQ(prompts.texts("confirm").size(), 4);
}

// Several selected answers move together, in their order, within a tree and to another;
// a child goes with its selected parent.
TEST(OpenCodingLocal, DraggingSeveralSelectedNodes)
{
    TRecordingPrompts prompts;
    TOpenCoding frame;
    QTreeWidget *t = frame.TV2;
    // G is a group with code 100001; a1 to a3 get codes 100002 to 100004.
    t->addTopLevelItem(new TOpenNode("G", 100001, 0, true));
    for (int i = 1; i <= 3; ++i)
        t->addTopLevelItem(new TOpenNode(QString("a%1").arg(i), 100001 + i));
    // Selected as a3 then a1, yet DraggedNodes gives them in tree order, a1 first.
    for (const char *c : {"a3", "a1"})
        Find(t, c)->setSelected(true);
    QList<TOpenNode *> dragged = TOpenCoding::DraggedNodes(frame.TV2);
    ASSERT_EQ(dragged.size(), 2);
    EXPECT_EQ(dragged[0]->Caption(), "a1");
    // A drop onto G within the same tree makes both nodes G's children, in their order.
    frame.DropNodes(frame.TV2, dragged, frame.TV2, Find(t, "G"));
    EXPECT_EQ(Dump(t), "G[a1,a3],a2");

    t->clearSelection();
    for (const char *c : {"a2", "a1", "G"})
        Find(t, c)->setSelected(true);
    dragged = TOpenCoding::DraggedNodes(frame.TV2);
    // a1 is a child of the selected G, so it is left out of the list and travels inside G instead.
    ASSERT_EQ(dragged.size(), 2); // a1 goes with G
    // A drop with no target into another tree appends the nodes to tree 4's top level and empties
    // tree 2.
    frame.DropNodes(frame.TV2, dragged, frame.TV4, nullptr);
    EXPECT_EQ(Dump(frame.TV4), "G[a1,a3],a2");
    EXPECT_EQ(t->topLevelItemCount(), 0);

    // One node that may not go stops the whole drop: a fixed code within its tree.
    frame.TV4->addTopLevelItem(new TOpenNode("fixed", 7));
    frame.TV4->clearSelection();
    for (const char *c : {"a2", "fixed"})
        Find(frame.TV4, c)->setSelected(true);
    dragged = TOpenCoding::DraggedNodes(frame.TV4);
    EXPECT_FALSE(frame.CanDropAll(frame.TV4, dragged, frame.TV4, Find(frame.TV4, "G")));
    // Because one node is refused, none of the nodes move, a2 included.
    frame.DropNodes(frame.TV4, dragged, frame.TV4, Find(frame.TV4, "G"));
    EXPECT_EQ(Dump(frame.TV4), "G[a1,a3],a2,fixed");
}

TEST(OpenCodingLocal, SaveBatchesAndRefusals)
{
    TRecordingPrompts prompts;
    auto qnnr = TQuestionnaire::CreateForProject("77");
    {
        SCOPED_TRACE("120 nodes in three requests");
        // Every request is answered "True", which the frame takes as an accepted batch.
        TFixedAnswerSession accepting("True");
        TOpenCoding frame;
        frame.SetQnnr(qnnr.get());
        // QNo is sent as cfid in the requests, as the last check in this block shows.
        frame.QNo = 19;
        for (int i = 0; i < 120; ++i)
            frame.TV1->addTopLevelItem(new TOpenNode("n", 100001 + i));
        frame.ToolButton2Click();
        EXPECT_EQ(prompts.messages(), QStringList{"Recodes Saved"});
        const QList<QStringList> requests = RecodeRequests(accepting.relay());
        ASSERT_EQ(requests.size(), 3);
        EXPECT_EQ(requests.at(0).size(), 50);
        EXPECT_EQ(requests.at(1).size(), 50);
        EXPECT_EQ(requests.at(2).size(), 20);
        // Items read code:parent:top-level code:tree. The 120th node has code 100001 + 119 and
        // sits at the top level of tree 1, hence "100120:0:100120:1".
        EXPECT_EQ(requests.at(2).last(), "100120:0:100120:1");
        EXPECT_TRUE(accepting.relay().bodies("/e/GetFunction").first().contains("cfid=19"));
    }
    {
        SCOPED_TRACE("the first refused batch stops the save");
        prompts.clear();
        TFixedAnswerSession refusing("False");
        TOpenCoding frame;
        frame.SetQnnr(qnnr.get());
        for (int i = 0; i < 120; ++i)
            frame.TV2->addTopLevelItem(new TOpenNode("n", 100001 + i));
        frame.TV4->addTopLevelItem(new TOpenNode("m", 100500));
        frame.ToolButton2Click();
        EXPECT_EQ(prompts.messages(), QStringList{"Recodes not saved"});
        EXPECT_EQ(RecodeRequests(refusing.relay()).size(), 1);
    }
    {
        SCOPED_TRACE("a group caption that is not stored");
        prompts.clear();
        TFixedAnswerSession accepting("True");
        TOpenCoding frame;
        frame.SetQnnr(qnnr.get());
        // Even though the recode request is accepted, a group node makes the save report failure
        // with this session.
        frame.TV1->addTopLevelItem(new TOpenNode("g", 100001, 0, true));
        frame.ToolButton2Click();
        EXPECT_EQ(prompts.messages(), QStringList{"Recodes not saved"});
    }
    {
        SCOPED_TRACE("no new code: nothing is added");
        prompts.clear();
        // A reply of "0" gives no usable new code, so the append adds no node and shows one
        // message.
        TFixedAnswerSession refusing("0");
        TOpenCoding frame;
        frame.SetQnnr(qnnr.get());
        frame.SetActiveTree(frame.TV1);
        prompts.inputAnswers.push_back(QString("x"));
        frame.AppendNodeExecute();
        EXPECT_EQ(frame.TV1->topLevelItemCount(), 0);
        EXPECT_EQ(prompts.messages().size(), 1);
    }
}

TEST(OpenCodingLocal, ADownloadThatFailsChangesNothing)
{
    // Every request answers the question list: the answers then lack their columns.
    TMVDataSet list;
    // The session answers this question-list packet to every request. The dialog's list works, but
    // the download of the answers gets a table without the columns it reads.
    wire::DefineColumns(list, {wire::OpenQuestions.Qno, wire::OpenQuestions.QName});
    list.open();
    list.appendRecord({19, "COMMENTS"});
    TRecordingPrompts prompts;
    TFixedAnswerSession session(SaveDataSetToPacket(list));
    auto qnnr = TQuestionnaire::CreateForProject("77");
    TOpenCoding frame;
    frame.SetQnnr(qnnr.get());
    frame.QNo = 12;
    // Tree 2 holds a grouping so that a failed download can be seen to leave it alone.
    FiveNodes(frame.TV2, false);
    prompts.dialogScripts.push_back([](QDialog &d) {
        d.accept();
        return int(QDialog::Accepted);
    });
    QAction *select = frame.ToolButton1;
    // Queued for the question about discarding the current grouping; answering Yes lets the frame
    // go on to the download that fails.
    prompts.confirmAnswers.push_back(TModalResult::mrYes); // the grouping may go
    // Triggers the toolbar action itself rather than calling the click handler.
    select->trigger();
    // The failure shows one message and leaves tree 2 and QNo unchanged.
    EXPECT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(Dump(frame.TV2), "A[B,C,D],E");
    EXPECT_EQ(frame.QNo, 12);

    // An empty list: "No questions to recode".
    list.close();
    // Closing and reopening the list leaves its columns but no records.
    list.open();
    TFixedAnswerSession empty(SaveDataSetToPacket(list));
    prompts.clear();
    frame.ToolButton1Click();
    EXPECT_EQ(prompts.messages(), QStringList{"No questions to recode"});
}

TEST(SelectOpenCF, LastColumnFitsTheGrid)
{
    // The width is the grid's width minus the other columns, with a minimum of 20: 500 − 0 = 500,
    // 600 − 220 = 380, and 600 − 600 = 0 is raised to 20.
    EXPECT_EQ(LastColumnWidth({}, 500), 500);
    EXPECT_EQ(LastColumnWidth({100, 120}, 600), 380) << "no blank strip at the right";
    EXPECT_EQ(LastColumnWidth({300, 300}, 600), 20) << "never narrower than 20";

    TSelectOpenCF dialog;
    EXPECT_EQ(dialog.windowTitle(), "Select Codeframe to Recode");
    dialog.resize(660, 367);
    wire::DefineColumns(dialog.bdsOpenCFList, {wire::OpenQuestions.Qno});
    dialog.bdsOpenCFList.open();
    dialog.show();
    // With only one column, that column is the last one and fills the whole viewport.
    EXPECT_EQ(dialog.DBGrid1->columnWidth(0), dialog.DBGrid1->viewport()->width());
}

TEST(Messages, DownloadedTwice)
{
    TRecordingPrompts prompts;
    TServerSession session(TServerSession::DemoData);
    ASSERT_TRUE(session.ready());
    TfrMessages frame;
    // The grid is read-only and the second button is disabled until something enables it.
    EXPECT_FALSE(frame.Button2->isEnabled());
    EXPECT_TRUE(frame.dbgMessages->ReadOnly());
    EXPECT_EQ(frame.pgMessages->tabText(0), "Message editor");
    frame.SetColumnWidths(72, 34);
    // SetColumnWidths sets the first column to 72.
    EXPECT_EQ(frame.dbgMessages->columnWidth(0), 72);
    session.relay().clear();
    frame.Button1->click();
    ASSERT_TRUE(frame.bdsMessages.active());
    const int rows = frame.bdsMessages.recordCount();
    EXPECT_GT(rows, 0);
    EXPECT_EQ(frame.dbgMessages->model()->rowCount(), rows);
    EXPECT_EQ(frame.dbgMessages->model()->headerData(1, Qt::Horizontal).toString(), "Text");
    frame.bdsMessages.first();
    // Deleting a record locally lets the second download show whether it replaces the local data
    // or merges with it.
    frame.bdsMessages.deleteRecord(); // a local change
    frame.Button1->click();
    // The row count is back to the full download, and the grid's model follows it.
    EXPECT_EQ(frame.bdsMessages.recordCount(), rows);
    EXPECT_EQ(frame.dbgMessages->model()->rowCount(), rows);
    const QStringList queries = session.relay().bodies("/e/GetQuery");
    ASSERT_EQ(queries.size(), 2);
    // The query text is accepted with spaces encoded as %20, left raw or encoded as +.
    EXPECT_TRUE(queries.first().contains("select%20*%20from%20Messages")
                || queries.first().contains("select * from Messages")
                || queries.first().contains("select+*+from+Messages"))
        << queries.first().toStdString();
    EXPECT_TRUE(prompts.messages().isEmpty());
}
