// The question tree's shape rules on plain tree items: nesting of the flat order, the
// placement rule, depth-first neighbours, moves and deletes.
#include "qtreeops.h"
#include "testsupport.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Trees are written one node per line, "<kind> <name>", two blanks of indent per level;
// dumps show the names.
QTreeWidgetItem *byName(const QTreeWidget &tree, const QString &name)
{
    // Walks the tree in depth-first order through qtree::DepthFirst and returns the first item
    // whose column-0 text matches. A duplicate name gives the earliest one, and a missing name
    // gives nullptr, which the callers pass on as "no node".
    for (QTreeWidgetItem *n : qtree::DepthFirst(&tree))
        if (n->text(0) == name)
            return n;
    return nullptr;
}

// Joins the column-0 texts with commas in list order, so a whole list compares as one string; an
// empty list gives an empty string.
QString names(const QList<QTreeWidgetItem *> &nodes)
{
    QStringList out;
    for (const QTreeWidgetItem *n : nodes)
        out << n->text(0);
    return out.join(u',');
}

} // namespace

// Each item's kind is set only after AppendInOrder has placed it, so the call can go only by prev
// and where prev sits. In "block with end", n1 (26) opens a block, n2 and n3 (30) go inside it,
// and n4 follows n3 back at the top level.
TEST(QTreeOps, FlatOrderNestsIntoBlocks)
{
    struct Row
    {
        const char *name;
        std::vector<int> kinds;
        QString dump;
    };
    // Dumps indent two blanks per level. In "nested blocks close in turn", 22 opens at the top and
    // 23 opens inside it. n3 (30) closes the inner block, so n4 sits one level up. n5 (30) closes
    // the outer block, so n6 is back at the top.
    const std::vector<Row> rows = {
        {"flat", {2, 4, 1}, "n0\nn1\nn2\n"},
        {"block with end", {2, 26, 2, 30, 4}, "n0\nn1\n  n2\n  n3\nn4\n"},
        {"empty block", {22, 30, 2}, "n0\n  n1\nn2\n"},
        {"nested blocks close in turn",
         {22, 23, 2, 30, 4, 30, 5},
         "n0\n  n1\n    n2\n    n3\n  n4\n  n5\nn6\n"},
        {"block end right after an inner end", {22, 26, 30, 30, 1}, "n0\n  n1\n    n2\n  n3\nn4\n"},
        {"stray block end stays at the top", {30, 2}, "n0\nn1\n"},
        {"block left open at the end", {23, 2, 4}, "n0\n  n1\n  n2\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTreeWidget tree;
        // prev starts as null, so the first item always lands at the top level.
        QTreeWidgetItem *prev = nullptr;
        int i = 0;
        for (int kind : row.kinds) {
            prev = qtree::AppendInOrder(&tree, prev);
            prev->setData(0, qtree::KindRole, kind);
            prev->setText(0, QStringLiteral("n%1").arg(i++));
        }
        EXPECT_EQ(qtree::Dump(&tree), row.dump);
        // The depth-first order is the flat order again.
        QStringList order;
        // The expected order is n0 to n(k-1), the order the items were appended in.
        for (int k = 0; k < int(row.kinds.size()); ++k)
            order << QStringLiteral("n%1").arg(k);
        // Nesting must never reorder items: walking the finished tree gives back the append order.
        EXPECT_EQ(names(qtree::DepthFirst(&tree)), order.join(u','));
    }
}

// CanPlace(kind, before) answers whether a new item of that kind may go in front of before; a null
// before means the end of the top level.
TEST(QTreeOps, PlacementRule)
{
    // A page block (26) and an if block (22), each closed by a 30, followed by one top-level
    // question.
    const QString shape = QStringLiteral("26 page\n  2 inpage\n  30 pageend\n22 if\n  2 inif\n"
                                         "  30 ifend\n2 top\n");
    struct Row
    {
        const char *name;
        int kind;
        const char *before; // "" for no node
        bool allowed;
    };
    // The rows' kind 30 is refused everywhere, even at the end. Inside the page block only 2, 26
    // and 35 pass, while 18, 21, 22, 23, 28, 31, 32 and 34 are refused. The same kinds pass inside
    // the if block, and in front of the page block itself, which stands at the top level.
    // "pageend" still counts as inside the page.
    const std::vector<Row> rows = {
        {"block end never, not even at the end", 30, "", false},
        {"block end never at the top", 30, "top", false},
        {"anything at the end", 22, "", true},
        {"top level", 18, "top", true},
        {"inside an if block", 22, "inif", true},
        {"before the page block itself", 21, "page", true},
        {"choice in a page", 2, "inpage", true},
        {"page block in a page", 26, "inpage", true},
        {"variable in a page", 18, "inpage", false},
        {"skip in a page", 21, "inpage", false},
        {"if block in a page", 22, "pageend", false},
        {"loop block in a page", 23, "inpage", false},
        {"section in a page", 28, "inpage", false},
        {"quota check in a page", 31, "inpage", false},
        {"trade-off in a page", 32, "inpage", false},
        {"reaction time in a page", 34, "inpage", false},
        {"kind 35 in a page", 35, "inpage", true},
    };
    QTreeWidget tree;
    qtree::BuildFromDump(&tree, shape);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // An empty name becomes nullptr, the end of the top level.
        const QString before = QString::fromLatin1(row.before);
        EXPECT_EQ(qtree::CanPlace(row.kind, before.isEmpty() ? nullptr : byName(tree, before)),
                  row.allowed);
    }
}

// c is a block nested in block b; e and f are the two block ends.
TEST(QTreeOps, DepthFirstNeighbours)
{
    QTreeWidget tree;
    // Nesting: a; b containing c and f; c containing d and e; then g.
    qtree::BuildFromDump(&tree, QStringLiteral("2 a\n22 b\n  23 c\n    2 d\n    30 e\n  30 f\n"
                                               "2 g\n"));
    const QString order = QStringLiteral("a,b,c,d,e,f,g");
    EXPECT_EQ(names(qtree::DepthFirst(&tree)), order);
    QStringList backwards;
    // Walking back from g with PrevDF and prepending must rebuild the forward order. So PrevDF(f)
    // has to reach e, the deepest last descendant of c, and not c itself.
    for (QTreeWidgetItem *n = byName(tree, QStringLiteral("g")); n; n = qtree::PrevDF(n))
        backwards.prepend(n->text(0));
    EXPECT_EQ(backwards.join(u','), order);
    // e is c's last child, so NextDF climbs out to c's next sibling f; from f it climbs out of b
    // to g.
    EXPECT_EQ(qtree::NextDF(byName(tree, QStringLiteral("e")))->text(0), QStringLiteral("f"));
    EXPECT_EQ(qtree::NextDF(byName(tree, QStringLiteral("f")))->text(0), QStringLiteral("g"));
    // The walk ends in null at both ends of the tree.
    EXPECT_EQ(qtree::NextDF(byName(tree, QStringLiteral("g"))), nullptr);
    EXPECT_EQ(qtree::PrevDF(byName(tree, QStringLiteral("a"))), nullptr);
}

// Neighbours read from positions that a change just shifted: after every kind of change,
// each node's siblings and the depth-first order are those that the levels' plain searches
// and a recursive walk give.
TEST(QTreeOps, NeighboursStayRightAfterEveryChange)
{
    // Builds a reference order with a plain recursive walk over Qt's own child lists. For every
    // node it then checks DepthFirst, NextSibling/PrevSibling against the index-based neighbours,
    // and NextDF/PrevDF against the neighbours in that walk.
    const auto expectAgrees = [](QTreeWidget &tree) {
        QList<QTreeWidgetItem *> walk;
        std::function<void(QTreeWidgetItem *)> visit = [&](QTreeWidgetItem *n) {
            walk.append(n);
            for (int i = 0; i < n->childCount(); ++i)
                visit(n->child(i));
        };
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            visit(tree.topLevelItem(i));
        ASSERT_EQ(qtree::DepthFirst(&tree), walk);
        for (QTreeWidgetItem *n : walk) {
            SCOPED_TRACE(n->text(0).toStdString());
            QTreeWidgetItem *p = n->parent();
            // A top-level item has no parent, so its index and sibling count come from the tree
            // itself.
            const int at = p ? p->indexOfChild(n) : tree.indexOfTopLevelItem(n);
            const int count = p ? p->childCount() : tree.topLevelItemCount();
            const auto item = [&](int i) { return p ? p->child(i) : tree.topLevelItem(i); };
            EXPECT_EQ(qtree::NextSibling(n), at + 1 < count ? item(at + 1) : nullptr);
            EXPECT_EQ(qtree::PrevSibling(n), at > 0 ? item(at - 1) : nullptr);
            const int i = int(walk.indexOf(n));
            EXPECT_EQ(qtree::NextDF(n), i + 1 < walk.size() ? walk[i + 1] : nullptr);
            EXPECT_EQ(qtree::PrevDF(n), i > 0 ? walk[i - 1] : nullptr);
        }
    };
    struct Row
    {
        const char *name;
        std::function<void(QTreeWidget &)> change;
    };
    // Takes the tree as a parameter because each row runs on a fresh tree built inside the loop.
    const auto at = [](QTreeWidget &t, const char *name) {
        return byName(t, QString::fromLatin1(name));
    };
    // Covers inserting before the first node and before x (p's first child), moving a to the end,
    // moving the whole block i up, and moving y out of block i. It also removes block p and node
    // a. RemoveNode hands back the items it takes out, and the row deletes them.
    const std::vector<Row> rows = {
        {"nothing", [](QTreeWidget &) {}},
        {"a node in before the first",
         [&](QTreeWidget &t) {
             // The new item has no parent; InsertBefore gives it its place.
             auto *n = new QTreeWidgetItem;
             n->setText(0, QStringLiteral("new"));
             qtree::InsertBefore(&t, n, at(t, "a"));
         }},
        {"a node into a block",
         [&](QTreeWidget &t) {
             auto *n = new QTreeWidgetItem;
             n->setText(0, QStringLiteral("new"));
             qtree::InsertBefore(&t, n, at(t, "x"));
         }},
        {"the first node moved to the end",
         [&](QTreeWidget &t) { qtree::MoveBefore(&t, at(t, "a"), nullptr); }},
        {"a block moved up",
         [&](QTreeWidget &t) { qtree::MoveBefore(&t, at(t, "i"), at(t, "a")); }},
        {"a question moved out of a block",
         [&](QTreeWidget &t) { qtree::MoveBefore(&t, at(t, "y"), at(t, "z")); }},
        {"a block removed", [&](QTreeWidget &t) { qDeleteAll(qtree::RemoveNode(&t, at(t, "p"))); }},
        {"the first node removed",
         [&](QTreeWidget &t) { qDeleteAll(qtree::RemoveNode(&t, at(t, "a"))); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTreeWidget tree;
        // Two plain questions, page block p with x, w and end pe, if block i with y and end ie,
        // then c and z.
        qtree::BuildFromDump(&tree, QStringLiteral("2 a\n2 b\n26 p\n  2 x\n  2 w\n  30 pe\n"
                                                   "22 i\n  2 y\n  30 ie\n2 c\n2 z\n"));
        // Every node's place asked once before the change, as a walk would.
        expectAgrees(tree);
        // The change runs between two checks, so neighbours asked before it must not go stale
        // afterwards.
        row.change(tree);
        expectAgrees(tree);
    }
}

// MoveBefore puts node in front of target, or at the end of the top level when target is null. It
// reports a TMoveResult, and a refused move must leave the dump untouched.
TEST(QTreeOps, MovesKeepBlocksWhole)
{
    const QString shape = QStringLiteral("2 a\n26 p\n  2 x\n  30 pe\n22 i\n  2 y\n  30 ie\n2 z\n");
    struct Row
    {
        const char *name;
        const char *node;
        const char *target; // "" for the end of the top level
        qtree::TMoveResult result;
        QString dump;
    };
    using R = qtree::TMoveResult;
    const QString unchanged = QStringLiteral("a\np\n  x\n  pe\ni\n  y\n  ie\nz\n");
    // Moving a before x makes it p's first child, and moving i carries y and ie along. The
    // placement refusals match CanPlace (an if block in a page, block ends anywhere). Moving i
    // before itself or before its own child y gives mrRefusedInside.
    const std::vector<Row> rows = {
        {"question into a page", "a", "x", R::mrMoved, "p\n  a\n  x\n  pe\ni\n  y\n  ie\nz\n"},
        {"block with its children", "i", "a", R::mrMoved, "i\n  y\n  ie\na\np\n  x\n  pe\nz\n"},
        {"to the end of the top level", "a", "", R::mrMoved, "p\n  x\n  pe\ni\n  y\n  ie\nz\na\n"},
        {"if block into a page refused", "i", "x", R::mrRefusedPlacement, unchanged},
        {"block end refused", "pe", "a", R::mrRefusedPlacement, unchanged},
        {"block end to the end refused", "ie", "", R::mrRefusedPlacement, unchanged},
        {"onto itself refused", "i", "i", R::mrRefusedInside, unchanged},
        {"into its own block refused", "i", "y", R::mrRefusedInside, unchanged},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTreeWidget tree;
        qtree::BuildFromDump(&tree, shape);
        const QString target = QString::fromLatin1(row.target);
        EXPECT_EQ(qtree::MoveBefore(&tree, byName(tree, QString::fromLatin1(row.node)),
                                    target.isEmpty() ? nullptr : byName(tree, target)),
                  row.result);
        EXPECT_EQ(qtree::Dump(&tree), row.dump);
    }
}

// The tree is built once and shared by all rows, since neither target call changes it.
TEST(QTreeOps, MoveCommandTargets)
{
    QTreeWidget tree;
    qtree::BuildFromDump(&tree, QStringLiteral("2 a\n22 b\n  2 c\n  30 d\n2 e\n4 f\n"));
    struct Row
    {
        const char *name;
        const char *node;
        const char *up;   // "" for none
        const char *down; // "" for the end of the top level
        bool hasNext;
    };
    // Moving down from a lands before c, inside block b. From b, the block moves past e to land
    // before f. From c it goes past the end d and out of the block, before e. Up from c gives b,
    // out of the block. Only f, with nothing after it, has hasNext false.
    const std::vector<Row> rows = {
        {"first node", "a", "", "c", true}, // down past a block: its first child
        {"block start", "b", "a", "f", true},
        {"first child: past the block end, out of the block", "c", "b", "e", true},
        {"last node", "f", "e", "", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTreeWidgetItem *n = byName(tree, QString::fromLatin1(row.node));
        QTreeWidgetItem *up = qtree::MoveUpTarget(n);
        EXPECT_EQ(up ? up->text(0) : QString(), QString::fromLatin1(row.up));
        bool hasNext = false;
        QTreeWidgetItem *down = qtree::MoveDownTarget(n, &hasNext);
        EXPECT_EQ(hasNext, row.hasNext);
        EXPECT_EQ(down ? down->text(0) : QString(), QString::fromLatin1(row.down));
    }
}

TEST(QTreeOps, MoveDownPastABlockLandsAsItsFirstChild)
{
    QTreeWidget tree;
    qtree::BuildFromDump(&tree, QStringLiteral("2 a\n23 loop\n  2 c\n  30 end\n"));
    QTreeWidgetItem *a = byName(tree, QStringLiteral("a"));
    // Passing nullptr for hasNext is accepted. Feeding the down target straight into MoveBefore
    // puts a inside the loop block, ahead of c.
    ASSERT_EQ(qtree::MoveBefore(&tree, a, qtree::MoveDownTarget(a, nullptr)),
              qtree::TMoveResult::mrMoved);
    EXPECT_EQ(qtree::Dump(&tree), QStringLiteral("loop\n  a\n  c\n  end\n"));
}

TEST(QTreeOps, RemovingABlockPromotesItsQuestions)
{
    struct Row
    {
        const char *name;
        const char *node;
        QString dump;
        QString removed;
    };
    // Block p (with y and pe) is nested inside if block i, between x and ie.
    const QString shape = QStringLiteral("2 a\n22 i\n  2 x\n  26 p\n    2 y\n    30 pe\n  30 ie\n"
                                         "2 z\n");
    // A removed block takes only itself and its end along, and the list names the end first
    // ("ie,i"). Its other children move up to the block's level in its place: removing p leaves y
    // directly inside i.
    const std::vector<Row> rows = {
        {"plain question", "a", "i\n  x\n  p\n    y\n    pe\n  ie\nz\n", "a"},
        {"outer block", "i", "a\nx\np\n  y\n  pe\nz\n", "ie,i"},
        {"inner block", "p", "a\ni\n  x\n  y\n  ie\nz\n", "pe,p"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTreeWidget tree;
        qtree::BuildFromDump(&tree, shape);
        const QList<QTreeWidgetItem *> removed =
            qtree::RemoveNode(&tree, byName(tree, QString::fromLatin1(row.node)));
        EXPECT_EQ(qtree::Dump(&tree), row.dump);
        EXPECT_EQ(names(removed), row.removed);
        // The removed items belong to the caller, so they are deleted here.
        qDeleteAll(removed);
    }
}
