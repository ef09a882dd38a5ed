/*
 * Applies the question-tree rules to plain QTreeWidgetItems. A node's kind comes from its attached
 * TQuestion when it has one, otherwise from a stored role value, and placing, moving and removing
 * all go through that kind. Sibling and depth-first steps find an item's row through the tree's
 * model, so walks in order stay cheap, while InsertBefore and Detach search the level.
 * AppendInOrder rebuilds nesting from the flat order by looking only at the previous node's kind.
 * Dump and BuildFromDump turn a tree into indented text and back.
 */
#include "qtreeops.h"

#include "uquestion_5.h"
#include "uquestion_5_kindcodes.h"

#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace qtree {

bool IsBlockStart(int kind)
{
    return KindTraits(kind).blockStart;
}

TQuestion *NodeQuestion(const QTreeWidgetItem *node)
{
    if (!node)
        return nullptr;
    // The pointer is kept as an integer in QuestionRole; a node that never got one yields 0, hence
    // null.
    return reinterpret_cast<TQuestion *>(node->data(0, QuestionRole).value<quintptr>());
}

void SetNodeQuestion(QTreeWidgetItem *node, TQuestion *question)
{
    node->setData(0, QuestionRole, QVariant::fromValue(reinterpret_cast<quintptr>(question)));
}

int NodeKind(const QTreeWidgetItem *node)
{
    if (!node)
        return qkUndefined;
    // An attached question wins over KindRole; with neither, KindRole reads as 0.
    if (const TQuestion *q = NodeQuestion(node))
        return q->QType;
    return node->data(0, KindRole).toInt();
}

bool CanPlace(int kind, const QTreeWidgetItem *before)
{
    if (kind == qkBlockEnd)
        return false;
    // Without `before`, the node goes to the end of the top level, where only the block-end rule
    // applies.
    if (!before)
        return true;
    const QTreeWidgetItem *parent = before->parent();
    // Only the direct parent's kind counts; under any parent that is not a page block, every kind
    // except a block end may stand.
    if (!parent || NodeKind(parent) != qkPageBlock)
        return true;
    // A page shows its questions together: no routing, no nested blocks, no sections.
    return KindTraits(kind).inPage;
}

namespace {

// The model behind a tree widget remembers the row it last found for each item and checks
// that guess first, so asking it for an item's index costs nothing when the tree is walked
// or built in order; indexOfChild and indexOfTopLevelItem search the whole level every time.
class TRowOfItem : public QTreeWidget
{
public:
    using QTreeWidget::indexFromItem;
};

int rowOf(const QTreeWidgetItem *node)
{
    if (const QTreeWidget *tree = node->treeWidget())
        return (tree->*(&TRowOfItem::indexFromItem))(node, 0).row();
    QTreeWidgetItem *p = node->parent();
    // An item outside any tree is found by searching its parent; a lone item gives -1.
    return p ? p->indexOfChild(const_cast<QTreeWidgetItem *>(node)) : -1;
}

// The item at `row` of the node's level (null outside it).
QTreeWidgetItem *atRowBeside(const QTreeWidgetItem *node, int row)
{
    // A negative row gives null, whether it lies before the first item or comes from an item with
    // no level. Past the end, child and topLevelItem return null as well.
    if (row < 0)
        return nullptr;
    if (QTreeWidgetItem *p = node->parent())
        return p->child(row);
    QTreeWidget *tree = node->treeWidget();
    return tree ? tree->topLevelItem(row) : nullptr;
}

} // namespace

QTreeWidgetItem *NextSibling(const QTreeWidgetItem *node)
{
    // An item with neither parent nor tree has no level, so it has no siblings.
    if (!node || (!node->parent() && !node->treeWidget()))
        return nullptr;
    return atRowBeside(node, rowOf(node) + 1);
}

QTreeWidgetItem *PrevSibling(const QTreeWidgetItem *node)
{
    if (!node || (!node->parent() && !node->treeWidget()))
        return nullptr;
    return atRowBeside(node, rowOf(node) - 1);
}

QTreeWidgetItem *NextDF(const QTreeWidgetItem *node)
{
    if (!node)
        return nullptr;
    if (node->childCount() > 0)
        return node->child(0);
    // A leaf's successor is the next sibling of the nearest node, itself or an ancestor, that has
    // one. For the last child of a parent that is itself last in its level, that is the
    // grandparent's next child.
    for (const QTreeWidgetItem *n = node; n; n = n->parent())
        if (QTreeWidgetItem *s = NextSibling(n))
            return s;
    return nullptr;
}

QTreeWidgetItem *PrevDF(const QTreeWidgetItem *node)
{
    if (!node)
        return nullptr;
    QTreeWidgetItem *p = PrevSibling(node);
    // A first child's predecessor is its parent; the first top-level node has none.
    if (!p)
        return node->parent();
    // Otherwise the predecessor is the deepest last descendant of the previous sibling.
    while (p->childCount() > 0)
        p = p->child(p->childCount() - 1);
    return p;
}

QTreeWidgetItem *LastTopLevel(const QTreeWidget *tree)
{
    const int n = tree->topLevelItemCount();
    return n > 0 ? tree->topLevelItem(n - 1) : nullptr;
}

QList<QTreeWidgetItem *> DepthFirst(const QTreeWidget *tree)
{
    // Walked by position, so that no node has to find its own place in its level.
    QList<QTreeWidgetItem *> out;
    const int top = tree->topLevelItemCount();
    out.reserve(top);
    QList<QPair<const QTreeWidgetItem *, int>> open; // a node and its next child to visit
    for (int i = 0; i < top; ++i) {
        QTreeWidgetItem *n = tree->topLevelItem(i);
        out.append(n);
        open.append({n, 0});
        while (!open.isEmpty()) {
            // The binding is taken afresh on every pass, since append may move the list's storage
            // and leave an old reference stale.
            auto &[parent, next] = open.last();
            if (next >= parent->childCount()) {
                open.removeLast();
                continue;
            }
            // `next` is advanced through the reference before the append, so once the child's
            // subtree is done, the parent's entry resumes at its following child.
            QTreeWidgetItem *child = parent->child(next++);
            out.append(child);
            open.append({child, 0});
        }
    }
    return out;
}

bool IsSelfOrDescendant(const QTreeWidgetItem *node, const QTreeWidgetItem *ancestor)
{
    for (const QTreeWidgetItem *n = node; n; n = n->parent())
        if (n == ancestor)
            return true;
    return false;
}

namespace {

void insertAfter(QTreeWidget *tree, QTreeWidgetItem *node, QTreeWidgetItem *after)
{
    // The new node goes right after `after`, at after's level.
    if (QTreeWidgetItem *p = after->parent())
        p->insertChild(rowOf(after) + 1, node);
    else
        tree->insertTopLevelItem(rowOf(after) + 1, node);
}

} // namespace

QTreeWidgetItem *AppendInOrder(QTreeWidget *tree, QTreeWidgetItem *prev)
{
    auto *node = new QTreeWidgetItem();
    if (!prev) {
        tree->addTopLevelItem(node);
        return node;
    }
    const int prevKind = NodeKind(prev);
    // Example: for the flat order S (block start), q1, E (block end), q2, the steps are as
    // follows. S goes to the top level and q1 becomes S's child. E goes after q1 inside S, and q2,
    // following the block end, goes after S at the top level.
    if (IsBlockStart(prevKind)) {
        prev->addChild(node);
    } else if (prevKind == qkBlockEnd) {
        // The block is closed: carry on beside its start.
        if (QTreeWidgetItem *start = prev->parent())
            insertAfter(tree, node, start);
        else
            tree->addTopLevelItem(node);
    } else {
        insertAfter(tree, node, prev);
    }
    return node;
}

void InsertBefore(QTreeWidget *tree, QTreeWidgetItem *node, QTreeWidgetItem *before)
{
    if (!before)
        tree->addTopLevelItem(node);
    else if (QTreeWidgetItem *p = before->parent())
        p->insertChild(p->indexOfChild(before), node);
    else
        tree->insertTopLevelItem(tree->indexOfTopLevelItem(before), node);
}

QTreeWidgetItem *Detach(QTreeWidget *tree, QTreeWidgetItem *node)
{
    if (QTreeWidgetItem *p = node->parent())
        return p->takeChild(p->indexOfChild(node));
    const int i = tree->indexOfTopLevelItem(node);
    return i >= 0 ? tree->takeTopLevelItem(i) : node;
}

TMoveResult MoveBefore(QTreeWidget *tree, QTreeWidgetItem *node, QTreeWidgetItem *target)
{
    // The inside check comes first, so a move into the node's own branch reports mrRefusedInside
    // even when the kind would also be refused.
    if (target && IsSelfOrDescendant(target, node))
        return TMoveResult::mrRefusedInside;
    // Checked at the end of the top level too: a block end never leaves its block alone.
    if (!CanPlace(NodeKind(node), target))
        return TMoveResult::mrRefusedPlacement;
    // Detach leaves a node that is in no tree as it is, so a fresh node can be moved in the same
    // way.
    Detach(tree, node);
    InsertBefore(tree, node, target);
    return TMoveResult::mrMoved;
}

QTreeWidgetItem *MoveUpTarget(const QTreeWidgetItem *node)
{
    return PrevDF(node);
}

QTreeWidgetItem *MoveDownTarget(const QTreeWidgetItem *node, bool *hasNextSibling)
{
    QTreeWidgetItem *next = NextSibling(node);
    if (hasNextSibling)
        *hasNextSibling = next != nullptr;
    // Example: with siblings a and b, where b holds c, moving a down targets c, so a ends up
    // before c inside b. When b is a leaf, the target is whatever follows b depth-first, or null
    // at the end of the tree.
    return next ? NextDF(next) : nullptr;
}

QList<QTreeWidgetItem *> RemoveNode(QTreeWidget *tree, QTreeWidgetItem *node)
{
    QList<QTreeWidgetItem *> removed;
    // Children are always taken from index 0, so those inserted before the node keep their order.
    while (node->childCount() > 0) {
        QTreeWidgetItem *child = node->takeChild(0);
        // Block-end children leave with the node; the rest move up to the node's level.
        if (NodeKind(child) == qkBlockEnd)
            removed.append(child);
        else
            InsertBefore(tree, child, node);
    }
    Detach(tree, node);
    removed.append(node);
    return removed;
}

namespace {

void dumpNode(const QTreeWidgetItem *n, int level, QString &out)
{
    out += QString(level * 2, u' ');
    const QString text = n->text(0);
    // A node without text prints its kind number, so empty nodes still show in the dump.
    out += text.isEmpty() ? QString::number(NodeKind(n)) : text;
    out += u'\n';
    for (int i = 0; i < n->childCount(); ++i)
        dumpNode(n->child(i), level + 1, out);
}

} // namespace

QString Dump(const QTreeWidget *tree)
{
    QString out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        dumpNode(tree->topLevelItem(i), 0, out);
    return out;
}

void BuildFromDump(QTreeWidget *tree, const QString &dump)
{
    QList<QTreeWidgetItem *> stack; // the last node per level
    for (const QString &raw : dump.split(u'\n', Qt::SkipEmptyParts)) {
        int blanks = 0;
        while (blanks < raw.size() && raw.at(blanks) == u' ')
            ++blanks;
        // Two blanks make one level, and an odd blank is dropped by the division. A line deeper
        // than one level below the previous node hangs under the deepest node kept.
        const int level = blanks / 2;
        const QString rest = raw.mid(blanks);
        const qsizetype sp = rest.indexOf(u' ');
        auto *node = new QTreeWidgetItem();
        // The first word is read as the kind; a word that is not a number gives 0.
        node->setData(0, KindRole, rest.left(sp < 0 ? rest.size() : sp).toInt());
        node->setText(0, sp < 0 ? QString() : rest.mid(sp + 1));
        // The stack is cut back to the line's level, so its last entry is the nearest node one
        // level up.
        while (stack.size() > level)
            stack.removeLast();
        if (stack.isEmpty())
            tree->addTopLevelItem(node);
        else
            stack.last()->addChild(node);
        stack.append(node);
    }
}

} // namespace qtree
