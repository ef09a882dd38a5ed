/*
 * Builds and rearranges the open-coding trees, treating every item as a TOpenNode. FillOpenTree
 * and PlaceLeftovers share one set of row indexes, so filling several trees and then calling
 * PlaceLeftovers puts each row in exactly one place. fillBelow hangs rows under codes already
 * shown, one level at a time. The menu moves detach and reinsert items and keep their expanded
 * state. ResolveCodes must run before RecodeBatches, so that each item carries its current parent
 * and top-level code.
 */
#include "opentreeops.h"

#include "mvtext.h"

#include <QTreeWidget>

#include <algorithm>

TOpenNode::TOpenNode(const QString &caption, int rcode, int parentCode, bool group)
    : RCode(rcode), ParentCode(parentCode), Group(group)
{
    setText(0, caption);
    // Drag and drop flags are added to the defaults, so the node can be dragged and can take
    // drops; which drops stand is decided by DropAllowed.
    setFlags(flags() | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
}

namespace otree {

namespace {

// The node's index at its level.
int levelIndex(QTreeWidget *tree, QTreeWidgetItem *node)
{
    return node->parent() ? node->parent()->indexOfChild(node) : tree->indexOfTopLevelItem(node);
}

int levelCount(QTreeWidget *tree, QTreeWidgetItem *parent)
{
    return parent ? parent->childCount() : tree->topLevelItemCount();
}

// A null parent means the top level. An index outside the level gives null; for example, -1 for
// the first node's predecessor, which AddToPrevious relies on.
QTreeWidgetItem *levelItem(QTreeWidget *tree, QTreeWidgetItem *parent, int i)
{
    if (i < 0 || i >= levelCount(tree, parent))
        return nullptr;
    return parent ? parent->child(i) : tree->topLevelItem(i);
}

// Takes the node (with its children) out of the tree; expanded states stay with it.
void detach(QTreeWidget *tree, QTreeWidgetItem *node)
{
    // A parentless node that belongs to another tree, or to none, is left where it is.
    if (QTreeWidgetItem *p = node->parent())
        p->takeChild(p->indexOfChild(node));
    else if (node->treeWidget() == tree)
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(node));
}

void insertAt(QTreeWidget *tree, QTreeWidgetItem *parent, int index, QTreeWidgetItem *node)
{
    if (parent)
        parent->insertChild(index, node);
    else
        tree->insertTopLevelItem(index, node);
}

void collect(QTreeWidgetItem *node, QList<TOpenNode *> &out)
{
    // Pre-order: a parent always comes before its descendants in the list.
    out.append(Node(node));
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), out);
}

TOpenNode *nodeOf(const TOpenRow &row, int parentCode)
{
    return new TOpenNode(row.RText, row.RCode, parentCode, row.Group);
}

// Below every node of the list, the rows filed under its code, level by level. The rows
// are walked once per level, so the work stays bounded by the rows placed.
void fillBelow(const QList<TOpenNode *> &parents, const QList<TOpenRow> &rows, QSet<int> &placed)
{
    QList<TOpenNode *> level = parents;
    while (!level.isEmpty()) {
        QHash<int, TOpenNode *> byCode;
        // Only the first node of a level with a given nonzero code receives children. A node of
        // code 0 is never a parent, so rows with ParentCode 0 are not pulled under it.
        for (TOpenNode *p : level)
            if (p->RCode != 0 && !byCode.contains(p->RCode))
                byCode.insert(p->RCode, p);
        QList<TOpenNode *> next;
        QHash<TOpenNode *, QList<TOpenNode *>> added;
        // Example: top node A has code 100001, row B has parent 100001 and row C has B's code
        // 100002 as parent. The first pass hangs B under A and the second hangs C under B. The
        // third finds nothing under C, and the empty next level ends the loop.
        for (int i = 0; i < rows.size(); ++i) {
            if (placed.contains(i))
                continue;
            TOpenNode *p = byCode.value(rows.at(i).ParentCode);
            if (!p)
                continue;
            // The row is marked before descending, so a parent chain that loops cannot hang a row
            // twice; a marked row is skipped on every later pass.
            placed.insert(i);
            auto *child = nodeOf(rows.at(i), p->RCode);
            p->addChild(child);
            added[p].append(child);
        }
        // The next level in tree order, so that the children of earlier nodes come first.
        for (TOpenNode *p : level)
            next.append(added.value(p));
        level = next;
    }
}

} // namespace

TOpenNode *Node(QTreeWidgetItem *item)
{
    return static_cast<TOpenNode *>(item);
}

QList<TOpenNode *> DepthFirst(const QTreeWidget *tree)
{
    QList<TOpenNode *> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        collect(tree->topLevelItem(i), out);
    return out;
}

QList<TOpenNode *> TopLevel(const QTreeWidget *tree)
{
    QList<TOpenNode *> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out.append(Node(tree->topLevelItem(i)));
    return out;
}

void AddFixedCodes(QTreeWidget *tree, const QList<TFixedCode> &codes)
{
    for (const TFixedCode &c : codes)
        tree->addTopLevelItem(new TOpenNode(c.Text, c.Code, 0));
}

void FillOpenTree(QTreeWidget *tree, int tag, bool takeUnplaced, const QList<TOpenRow> &rows,
                  QSet<int> &placed)
{
    for (int i = 0; i < rows.size(); ++i) {
        const TOpenRow &r = rows.at(i);
        // Only rows without a parent code start a top-level node; the rest are reached through
        // fillBelow.
        if (placed.contains(i) || r.ParentCode != 0)
            continue;
        if (r.TVID == tag || (r.TVID == 0 && takeUnplaced)) {
            placed.insert(i);
            tree->addTopLevelItem(nodeOf(r, 0));
        }
    }
    // All top-level nodes are searched, so fixed codes added earlier by AddFixedCodes also gather
    // their rows.
    fillBelow(TopLevel(tree), rows, placed);
}

void PlaceLeftovers(QTreeWidget *tree, const QList<TOpenRow> &rows, QSet<int> &placed)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (placed.contains(i))
            continue;
        placed.insert(i);
        // Each leftover becomes a top-level node and gathers its rows at once, so its descendants
        // are marked and skipped by this loop. Example: X files under Y and Y under X; X goes to
        // the top level, Y hangs under X, and the walk stops because X is already placed.
        auto *node = nodeOf(rows.at(i), 0);
        tree->addTopLevelItem(node);
        fillBelow({node}, rows, placed);
    }
}

bool DropAllowed(const TOpenNode *dragged, bool sameTree, const TOpenNode *target)
{
    if (!sameTree || !target)
        return true;
    if (!dragged)
        return false;
    const QTreeWidgetItem *reached = target;
    // Climbs from the target until it meets the dragged node or reaches the top level, so
    // `reached` ends as either the dragged node or the target's top-level ancestor. Example:
    // dragging 100005 onto a child of fixed code 3 ends at code 3, which is nonzero, so the drop
    // is allowed.
    while (reached != dragged && reached->parent())
        reached = reached->parent();
    if (dragged->RCode < kOpenCodeBase)
        return false;
    if (reached == dragged)
        return false;
    return static_cast<const TOpenNode *>(reached)->RCode != 0;
}

bool MoveToLastChild(QTreeWidget *tree, TOpenNode *node, TOpenNode *parent)
{
    // Refuses a parent that is the node itself or lies inside it; moving there would detach the
    // parent's own branch.
    if (!node || !parent || IsSelfOrDescendant(parent, node))
        return false;
    // The expanded state is read before the item leaves the tree and set again once it is back, so
    // the move does not fold or unfold it.
    const bool expanded = node->isExpanded();
    detach(tree, node);
    parent->addChild(node);
    node->setExpanded(expanded);
    return true;
}

bool MoveUp(QTreeWidget *tree, TOpenNode *node)
{
    if (!node)
        return false;
    QTreeWidgetItem *parent = node->parent();
    const int i = levelIndex(tree, node);
    // Index 0, or -1 for a node outside this tree, cannot move up.
    if (i <= 0)
        return false;
    const bool expanded = node->isExpanded();
    detach(tree, node);
    // Example: with [a, b, c], moving c (index 2) detaches it to leave [a, b], and inserting at 1
    // gives [a, c, b].
    insertAt(tree, parent, i - 1, node);
    node->setExpanded(expanded);
    return true;
}

bool MoveDown(QTreeWidget *tree, TOpenNode *node)
{
    if (!node)
        return false;
    QTreeWidgetItem *parent = node->parent();
    const int i = levelIndex(tree, node);
    if (i + 1 >= levelCount(tree, parent))
        return false;
    const bool expanded = node->isExpanded();
    detach(tree, node);
    // Example: with [a, b, c], moving a (index 0) leaves [b, c], and inserting at 1 gives [b, a,
    // c].
    insertAt(tree, parent, i + 1, node);
    node->setExpanded(expanded);
    return true;
}

bool AddToPrevious(QTreeWidget *tree, TOpenNode *node)
{
    if (!node)
        return false;
    // The first node at its level asks for index -1, which yields null and refuses the move.
    QTreeWidgetItem *prev = levelItem(tree, node->parent(), levelIndex(tree, node) - 1);
    return prev && MoveToLastChild(tree, node, Node(prev));
}

bool Separate(QTreeWidget *tree, TOpenNode *node)
{
    if (!node || !node->parent())
        return false;
    QTreeWidgetItem *parent = node->parent();
    QTreeWidgetItem *grand = parent->parent();
    // The node lands right after its former parent at the grandparent's level, or the top level
    // for a top-level parent. A parent at index 2 puts it at 3.
    const int at = levelIndex(tree, parent) + 1;
    const bool expanded = node->isExpanded();
    detach(tree, node);
    insertAt(tree, grand, at, node);
    node->setExpanded(expanded);
    return true;
}

bool Ungroup(QTreeWidget *tree, TOpenNode *node)
{
    if (!node || node->childCount() == 0)
        return false;
    QTreeWidgetItem *parent = node->parent();
    int at = levelIndex(tree, node) + 1;
    // takeChildren empties the node first; the children are then reinserted after it with rising
    // indexes, so they keep their order.
    const QList<QTreeWidgetItem *> children = node->takeChildren();
    for (QTreeWidgetItem *c : children)
        insertAt(tree, parent, at++, c);
    return true;
}

void InsertBefore(QTreeWidget *tree, TOpenNode *node, QTreeWidgetItem *before)
{
    if (!before) {
        tree->addTopLevelItem(node);
        return;
    }
    insertAt(tree, before->parent(), levelIndex(tree, before), node);
}

void RemoveKeepingChildren(QTreeWidget *tree, TOpenNode *node)
{
    QTreeWidgetItem *parent = node->parent();
    // Each child is inserted at the node's own index, pushing the node down. Example: a node at 1
    // with children x and y gives x at 1, y at 2 and the node at 3, which is then detached. The
    // node must not be null.
    int at = levelIndex(tree, node);
    const QList<QTreeWidgetItem *> children = node->takeChildren();
    for (QTreeWidgetItem *c : children)
        insertAt(tree, parent, at++, c);
    detach(tree, node);
}

int CollectContaining(QTreeWidget *tree, TOpenNode *node, const QString &text)
{
    if (!node)
        return 0;
    int moved = 0;
    // The top level is copied before any move, so moving nodes under `node` does not disturb the
    // walk.
    for (TOpenNode *top : TopLevel(tree)) {
        // A top-level node that holds `node` is skipped, because moving it under its own
        // descendant would be refused. With that case out, each match moves and is counted.
        if (top == node || IsSelfOrDescendant(node, top))
            continue;
        if (top->Caption().contains(text, Qt::CaseSensitive)) {
            MoveToLastChild(tree, top, node);
            ++moved;
        }
    }
    return moved;
}

void GroupNodes(QTreeWidget *tree, TOpenNode *group, QList<TOpenNode *> nodes)
{
    // The nodes are sorted by their place in the whole tree, so the order they were passed in does
    // not matter. The list is the function's own copy.
    const QList<TOpenNode *> order = DepthFirst(tree);
    std::sort(nodes.begin(), nodes.end(),
              [&order](TOpenNode *a, TOpenNode *b) { return order.indexOf(a) < order.indexOf(b); });
    // With no nodes, the group goes to the end of the top level.
    InsertBefore(tree, group, nodes.isEmpty() ? nullptr : nodes.first());
    for (TOpenNode *n : nodes)
        MoveToLastChild(tree, n, group);
}

void MoveToTree(QTreeWidget *from, TOpenNode *node, QTreeWidget *to)
{
    detach(from, node);
    to->addTopLevelItem(node);
}

void ResolveCodes(QTreeWidget *tree)
{
    // Depth-first order reaches each parent before its children, so a child copies a RootCode
    // already set on this pass. Example: top-level 5 gets root 5 and parent 0, its child 100007
    // gets root 5 and parent 5, and a grandchild gets root 5 and parent 100007.
    for (TOpenNode *n : DepthFirst(tree)) {
        if (auto *p = n->parent() ? Node(n->parent()) : nullptr) {
            n->RootCode = p->RootCode;
            n->ParentCode = p->RCode;
        } else {
            n->RootCode = n->RCode;
            n->ParentCode = 0;
        }
    }
}

QStringList RecodeBatches(const QTreeWidget *tree, int tag, int batchSize)
{
    QStringList out;
    QString text;
    int items = 0;
    for (const TOpenNode *n : DepthFirst(tree)) {
        text +=
            mv::Format(QStringLiteral("%d:%d:%d:%d;"), {n->RCode, n->ParentCode, n->RootCode, tag});
        // Example: five nodes with batchSize 2 give three texts of 2, 2 and 1 items. A batchSize
        // of 0 or less is never reached by the count, so all items end up in one text.
        if (++items == batchSize) {
            out.append(text);
            text.clear();
            items = 0;
        }
    }
    if (!text.isEmpty())
        out.append(text);
    return out;
}

QPair<int, int> TreeWidths(int widthLessSplitters)
{
    const int w = widthLessSplitters;
    // Example: w 300 gives first 100 and second int(201 * 0.5) = 100; w 301 gives 100 and int(202
    // * 0.5) = 101.
    const int first = w / 3;
    const int second = int((w - first + 1) * 0.5);
    return {first, second};
}

} // namespace otree
