// The rules of the open-coding trees alone: building from rows, the drop check, the moves
// of the menu actions, grouping, and the recode items sent when saving.
#include "opentreeops.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace otree;

namespace {

// "caption(code)" per node, children in brackets: "A(100001)[B(100002)],C(5)".
QString Dump(const QTreeWidgetItem *node)
{
    // Adds the code to each caption, so "A(100001)[B(100002)]" checks codes and shape together.
    // The cast assumes every item in the tree is a TOpenNode.
    QString s =
        node->text(0) + u'(' + QString::number(static_cast<const TOpenNode *>(node)->RCode) + u')';
    if (node->childCount() > 0) {
        QStringList kids;
        for (int i = 0; i < node->childCount(); ++i)
            kids.append(Dump(node->child(i)));
        s += u'[' + kids.join(u',') + u']';
    }
    return s;
}

// Top-level pictures joined by commas; an empty tree gives an empty string.
QString Dump(const QTreeWidget &tree)
{
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        out.append(Dump(tree.topLevelItem(i)));
    return out.join(u',');
}

// Returns the first node in depth-first order with this caption, or nullptr.
TOpenNode *Find(const QTreeWidget &tree, const QString &caption)
{
    for (TOpenNode *n : DepthFirst(&tree))
        if (n->Caption() == caption)
            return n;
    return nullptr;
}

// Builds a tree from a dump-like spec: "A[B[C]],D,E" with codes 100001, 100002, ...
struct TFiveNodes
{
    // The widget owns its items, so each TFiveNodes frees its tree when it goes out of scope.
    QTreeWidget tree;
    TFiveNodes()
    {
        // A[B,C,D],E : B first child, D last child, A and E top level.
        auto *a = new TOpenNode("A", 100001);
        tree.addTopLevelItem(a);
        for (int i = 0; i < 3; ++i)
            a->addChild(new TOpenNode(QString(QChar(u'B' + i)), 100002 + i, 100001));
        tree.addTopLevelItem(new TOpenNode("E", 100005));
    }
    // Looks a node up by caption and gives nullptr if there is none, so a mistyped caption in a
    // table yields nullptr.
    TOpenNode *operator[](const char *caption) { return Find(tree, caption); }
};

} // namespace

TEST(OpenTrees, BuildFromRows)
{
    // Fixed codes first in tree 3; a row of tree 0 at the top level of tree 2 with children
    // of any tree; a code-0 row; a two-row loop; a row filed under a fixed code.
    const QList<TOpenRow> rows = {
        {0, 100010, "unplaced", 0, false},
        {1, 100011, "child of unplaced", 100010, false},
        {1, 100020, "group", 0, true},
        {4, 100021, "answer in group", 100020, false},
        {3, 100030, "filed under fixed 2", 2, false},
        {3, 0, "code zero", 0, false},
        {3, 100040, "loop a", 100041, false},
        {3, 100041, "loop b", 100040, false},
        {4, 100050, "other", 0, false},
        {2, 100060, "grandchild", 100021, false},
    };
    // Fields are {tree, code, caption, parent code, group}. Rows can name a parent from another
    // tree or a fixed code, and two rows name each other.
    QTreeWidget t1, t2, t3, t4;
    AddFixedCodes(&t3, {{1, "Yes"}, {2, "No"}});
    QSet<int> placed;
    // placed collects the codes already shown, so each later fill skips them; tree 3 goes first
    // because the fixed codes live there.
    FillOpenTree(&t3, 3, false, rows, placed);
    FillOpenTree(&t1, 1, false, rows, placed);
    FillOpenTree(&t4, 4, false, rows, placed);
    // Tree 2 is filled with the flag set, which also takes the rows of tree 0 to its top level, as
    // "unplaced" shows.
    FillOpenTree(&t2, 2, true, rows, placed);
    // Rows that no fill reached, here only the two-row loop, are appended at the end of tree 2.
    PlaceLeftovers(&t2, rows, placed);

    // A row whose parent is fixed code 2 goes under "No", and the code-0 row stays at the top
    // level of tree 3.
    EXPECT_EQ(Dump(t3), "Yes(1),No(2)[filed under fixed 2(100030)],code zero(0)");
    EXPECT_EQ(Dump(t1), "group(100020)[answer in group(100021)[grandchild(100060)]]");
    EXPECT_EQ(Dump(t4), "other(100050)");
    // The loop's rows are shown, each once, at the end of tree 2.
    EXPECT_EQ(Dump(t2), "unplaced(100010)[child of unplaced(100011)],"
                        "loop a(100040)[loop b(100041)]");
    // Every row is counted once, including the code-0 row and both rows of the loop.
    EXPECT_EQ(placed.size(), rows.size());
    EXPECT_TRUE(Find(t1, "group")->Group);
    EXPECT_FALSE(Find(t1, "answer in group")->Group);
    // The grandchild's row came from tree 2, yet it sits under its parent in tree 1 and keeps that
    // parent's code.
    EXPECT_EQ(Find(t1, "grandchild")->ParentCode, 100021);
}

TEST(OpenTrees, DropRules)
{
    TFiveNodes f;
    QTreeWidget other;
    // Z has code 0 and child Y, to test drops into a subtree whose top node has code 0.
    auto *zero = new TOpenNode("Z", 0);
    f.tree.addTopLevelItem(zero);
    auto *underZero = new TOpenNode("Y", 100009);
    zero->addChild(underZero);
    // Code 7 is not above 100000, so F counts as a fixed code for the drop rules.
    auto *fixed = new TOpenNode("F", 7);
    f.tree.addTopLevelItem(fixed);
    struct Row
    {
        const char *name;
        const char *dragged;
        bool sameTree;
        const char *target; // nullptr: no node under the cursor
        bool allowed;
    };
    const std::vector<Row> rows = {
        {"onto another top-level node", "E", true, "A", true},
        {"into another subtree", "E", true, "C", true},
        {"onto itself", "A", true, "A", false},
        {"onto its own child", "A", true, "B", false},
        {"child onto its sibling", "B", true, "C", true},
        {"fixed code within the tree", "F", true, "A", false},
        {"fixed code to another tree", "F", false, "A", true},
        {"into a subtree of code 0", "E", true, "Y", false},
        {"onto no node", "A", true, nullptr, true},
        {"from another tree onto anything", "A", false, "B", true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Drops are refused onto the node itself, onto its own child, into a code-0 subtree and
        // for a fixed code within its tree; any drop from another tree is allowed.
        EXPECT_EQ(DropAllowed(f[r.dragged], r.sameTree, r.target ? f[r.target] : nullptr),
                  r.allowed);
    }
}

TEST(OpenTrees, MenuMovesOnFirstLastAndTopLevelNodes)
{
    struct Row
    {
        const char *name;
        std::function<bool(QTreeWidget *, TOpenNode *)> action;
        const char *node;
        bool acted;
        const char *after;
    };
    // Lambdas wrap the free functions so they fit one std::function column; each returns whether
    // anything moved.
    const auto up = [](QTreeWidget *t, TOpenNode *n) { return MoveUp(t, n); };
    const auto down = [](QTreeWidget *t, TOpenNode *n) { return MoveDown(t, n); };
    const auto prev = [](QTreeWidget *t, TOpenNode *n) { return AddToPrevious(t, n); };
    const auto sep = [](QTreeWidget *t, TOpenNode *n) { return Separate(t, n); };
    const auto ungroup = [](QTreeWidget *t, TOpenNode *n) { return Ungroup(t, n); };
    const char *const start = "A(100001)[B(100002),C(100003),D(100004)],E(100005)";
    const std::vector<Row> rows = {
        {"up: first child stays", up, "B", false, start},
        {"up: last child", up, "D", true, "A(100001)[B(100002),D(100004),C(100003)],E(100005)"},
        {"up: top level", up, "E", true, "E(100005),A(100001)[B(100002),C(100003),D(100004)]"},
        {"down: first child", down, "B", true,
         "A(100001)[C(100003),B(100002),D(100004)],E(100005)"},
        {"down: last child stays", down, "D", false, start},
        {"down: top level", down, "A", true, "E(100005),A(100001)[B(100002),C(100003),D(100004)]"},
        {"add to previous: first child stays", prev, "B", false, start},
        {"add to previous: last child", prev, "D", true,
         "A(100001)[B(100002),C(100003)[D(100004)]],E(100005)"},
        {"add to previous: top level", prev, "E", true,
         "A(100001)[B(100002),C(100003),D(100004),E(100005)]"},
        {"separate: first child", sep, "B", true,
         "A(100001)[C(100003),D(100004)],B(100002),E(100005)"},
        {"separate: last child", sep, "D", true,
         "A(100001)[B(100002),C(100003)],D(100004),E(100005)"},
        {"separate: top level stays", sep, "E", false, start},
        {"un-group: children follow the node", ungroup, "A", true,
         "A(100001),B(100002),C(100003),D(100004),E(100005)"},
        {"un-group: no children", ungroup, "E", false, start},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh tree for each row, so rows that change nothing compare against the starting
        // picture.
        TFiveNodes f;
        EXPECT_EQ(r.action(&f.tree, f[r.node]), r.acted);
        EXPECT_EQ(Dump(f.tree), r.after);
    }
}

TEST(OpenTrees, UngroupKeepsChildrenAtTheirLevel)
{
    // A child node's children go after it inside its parent, also when it is the last one.
    TFiveNodes f;
    f["D"]->addChild(new TOpenNode("X", 100006));
    f["D"]->addChild(new TOpenNode("W", 100007));
    f["B"]->addChild(new TOpenNode("V", 100008));
    // D is the last child, yet X and W still land after it inside A; V goes right after B, ahead
    // of C.
    EXPECT_TRUE(Ungroup(&f.tree, f["D"]));
    EXPECT_TRUE(Ungroup(&f.tree, f["B"]));
    EXPECT_EQ(Dump(f.tree), "A(100001)[B(100002),V(100008),C(100003),D(100004),X(100006),"
                            "W(100007)],E(100005)");
}

TEST(OpenTrees, CollectGroupAndDelete)
{
    {
        SCOPED_TRACE("keyword: exact letter case, never the node's own ancestor");
        QTreeWidget t;
        for (const char *c : {"price high", "Price", "too pricey", "coffee", "pricing"})
            t.addTopLevelItem(new TOpenNode(c, 100000 + t.topLevelItemCount() + 1));
        TOpenNode *coffee = Find(t, "coffee");
        // Letter case must match, so "pric" takes the three lowercase matches and not "Price".
        // They go under coffee in tree order, and the count is the return value.
        EXPECT_EQ(CollectContaining(&t, coffee, "pric"), 3);
        EXPECT_EQ(Dump(t), "Price(100002),coffee(100004)[price high(100001),too pricey(100003),"
                           "pricing(100005)]");
        // From inside a subtree: the top-level ancestor is not moved under its child.
        EXPECT_EQ(CollectContaining(&t, Find(t, "pricing"), "coffee"), 0);
        // Only "Price" matches now, so one node moves under coffee.
        EXPECT_EQ(CollectContaining(&t, coffee, "Price"), 1);
    }
    {
        SCOPED_TRACE("group keeps the tree order of the nodes");
        TFiveNodes f;
        auto *g = new TOpenNode("G", 100100, 0, true);
        // Given out of order, the nodes are grouped in tree order. G takes B's place inside A, and
        // E leaves the top level.
        GroupNodes(&f.tree, g, {f["E"], f["C"], f["B"]});
        EXPECT_EQ(Dump(f.tree), "A(100001)[G(100100)[B(100002),C(100003),E(100005)],D(100004)]");
    }
    {
        SCOPED_TRACE("delete moves the children to the node's place");
        TFiveNodes f;
        TOpenNode *a = f["A"];
        // The node is only taken out of the tree and its children take its place, so the test
        // deletes it itself.
        RemoveKeepingChildren(&f.tree, a);
        delete a;
        EXPECT_EQ(Dump(f.tree), "B(100002),C(100003),D(100004),E(100005)");
    }
}

TEST(OpenTrees, RecodeItemsInBatches)
{
    {
        SCOPED_TRACE("three levels under the top-level code 5");
        QTreeWidget t;
        auto *top = new TOpenNode("five", 5);
        t.addTopLevelItem(top);
        auto *l1 = new TOpenNode("l1", 100001);
        top->addChild(l1);
        auto *l2 = new TOpenNode("l2", 100002);
        l1->addChild(l2);
        auto *l3 = new TOpenNode("l3", 100003);
        l2->addChild(l3);
        t.addTopLevelItem(new TOpenNode("lone", 100009, 77));
        // Codes are resolved from the tree's shape before the items are built, which is why "lone"
        // is sent with parent 0 and not its stored 77.
        ResolveCodes(&t);
        // Depth-first items of code:parent:top-level code:tree, each ending in ';'. Every level
        // below 5 names 5 as its top-level code.
        EXPECT_EQ(RecodeBatches(&t, 3),
                  QStringList{"5:0:5:3;100001:5:5:3;100002:100001:5:3;100003:100002:5:3;"
                              "100009:0:100009:3;"});
    }
    struct Row
    {
        int nodes;
        std::vector<int> sizes;
    };
    // Batches hold at most 50 items: 120 gives 50, 50 and 20; exactly 50 gives one batch; 51 gives
    // 50 and 1; no nodes gives no batch at all.
    for (const Row &r : std::vector<Row>{{120, {50, 50, 20}}, {50, {50}}, {51, {50, 1}}, {0, {}}}) {
        SCOPED_TRACE(r.nodes);
        QTreeWidget t;
        for (int i = 0; i < r.nodes; ++i)
            t.addTopLevelItem(new TOpenNode("n", 100001 + i));
        ResolveCodes(&t);
        const QStringList batches = RecodeBatches(&t, 2);
        ASSERT_EQ(batches.size(), qsizetype(r.sizes.size()));
        for (size_t i = 0; i < r.sizes.size(); ++i)
            EXPECT_EQ(batches.at(i).count(u';'), r.sizes.at(i));
        if (r.nodes > 0) {
            EXPECT_TRUE(batches.first().startsWith("100001:0:100001:2;100002:0:100002:2;"));
        }
    }
}

TEST(OpenTrees, TreeWidths)
{
    EXPECT_EQ(TreeWidths(900), qMakePair(300, 300));
    // 1000 gives 333 and 334, the odd pixel going to the second value.
    EXPECT_EQ(TreeWidths(1000), qMakePair(333, 334));
    EXPECT_EQ(TreeWidths(0), qMakePair(0, 0));
}
