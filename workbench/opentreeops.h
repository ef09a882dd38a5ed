#pragma once
// The rules of the open-coding trees as plain functions on tree-widget items: building
// the trees from the open-answer rows, the drop check, the moves of the menu actions,
// grouping and un-grouping, and the recode items sent when saving. The open-coding frame
// drives its trees through these, so the rules are tested alone.
#include "qtreeops.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

class QTreeWidget;

// A node of an open-coding tree; its caption is its text in column 0.
class TOpenNode : public QTreeWidgetItem
{
public:
    explicit TOpenNode(const QString &caption = {}, int rcode = 0, int parentCode = 0,
                       bool group = false);
    int RCode = 0;
    int ParentCode = 0;
    int RootCode = 0;
    // A node that groups answers (made here, or sent by the server as a group): the only
    // kind that may be deleted, and whose caption is stored with the recodes.
    bool Group = false;
    QString Caption() const { return text(0); }
};

namespace otree {

// Codes below this one are the code frame's fixed codes; open answers and groups lie above.
inline constexpr int kOpenCodeBase = 100000;

// One row of the open-answer table.
struct TOpenRow
{
    int TVID = 0;
    int RCode = 0;
    QString RText;
    int ParentCode = 0;
    bool Group = false;
};

// One line of the question's code frame (a fixed code).
struct TFixedCode
{
    int Code = 0;
    QString Text;
};

TOpenNode *Node(QTreeWidgetItem *item);
QList<TOpenNode *> DepthFirst(const QTreeWidget *tree);
QList<TOpenNode *> TopLevel(const QTreeWidget *tree);
// Ancestry is the same in every tree widget.
using qtree::IsSelfOrDescendant;

// Adds the fixed codes as top-level nodes.
void AddFixedCodes(QTreeWidget *tree, const QList<TFixedCode> &codes);
// Fills a tree from the rows: top-level rows of the tree's tag (and, when takeUnplaced,
// of tag 0), then below every top-level node (those there before included) the rows filed
// under its code, level by level. Each row is placed once (placed holds the indexes of the
// rows taken so far); a node of code 0 takes no children.
void FillOpenTree(QTreeWidget *tree, int tag, bool takeUnplaced, const QList<TOpenRow> &rows,
                  QSet<int> &placed);
// Rows that no tree took (a parent chain that loops or leads nowhere) go to the top level
// of this tree with their children, so that no answer is hidden.
void PlaceLeftovers(QTreeWidget *tree, const QList<TOpenRow> &rows, QSet<int> &placed);

// Drop check within one tree: refused when the dragged node's code is a fixed code, when
// the top-level node above the target has code 0, or when the target is the dragged node
// or lies inside it. A drop from another tree or onto no node is always allowed.
bool DropAllowed(const TOpenNode *dragged, bool sameTree, const TOpenNode *target);

// Moves (with the subtree). Each returns false and changes nothing when it cannot act.
bool MoveToLastChild(QTreeWidget *tree, TOpenNode *node, TOpenNode *parent);
bool MoveUp(QTreeWidget *tree, TOpenNode *node);
bool MoveDown(QTreeWidget *tree, TOpenNode *node);
bool AddToPrevious(QTreeWidget *tree, TOpenNode *node);
bool Separate(QTreeWidget *tree, TOpenNode *node);
// Moves the children out of the node to follow it at its level, in their order.
bool Ungroup(QTreeWidget *tree, TOpenNode *node);
// Inserts a new node before `before` at its level.
void InsertBefore(QTreeWidget *tree, TOpenNode *node, QTreeWidgetItem *before);
// Moves the children to the node's place, each before it, in order; then takes the node
// out (the caller frees it).
void RemoveKeepingChildren(QTreeWidget *tree, TOpenNode *node);
// Every other top-level node whose caption contains the text (exact letter case) becomes
// the last child of the node, in their order; never the node's own ancestor. Returns how
// many moved (callers skip an empty keyword themselves).
int CollectContaining(QTreeWidget *tree, TOpenNode *node, const QString &text);
// Puts the group before the first of the nodes (in tree order) and moves the nodes, in
// tree order, to be its last children.
void GroupNodes(QTreeWidget *tree, TOpenNode *group, QList<TOpenNode *> nodes);
// Moves a node with its subtree to the end of another tree's top level.
void MoveToTree(QTreeWidget *from, TOpenNode *node, QTreeWidget *to);

// Sets RootCode and ParentCode of every node from its place in the tree.
void ResolveCodes(QTreeWidget *tree);
// The recode items "%d:%d:%d:%d;" (code, parent's code, top-level code, tag) of every node
// in tree order, in texts of at most batchSize items.
QStringList RecodeBatches(const QTreeWidget *tree, int tag, int batchSize = 50);

// The widths of the first and second tree for a client width less the splitters.
QPair<int, int> TreeWidths(int widthLessSplitters);

} // namespace otree
