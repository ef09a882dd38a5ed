#pragma once
// The shape rules of the question tree, as plain functions on tree-widget items: where a
// kind may stand, how the flat questionnaire order nests into blocks, depth-first
// neighbours, moves and the promotion of a deleted block's contents. The question list
// frame drives its tree through these and nothing else, so the rules are tested alone.
// Which kinds open blocks and which may stand in a page are the kinds' traits
// (uquestion_5_kindcodes.h).
#include <QList>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
class TQuestion;

namespace qtree {

// The item data role that holds a node's kind when no question is attached (tests, and
// nodes whose question carries it are read through the question instead).
inline constexpr int KindRole = 0x0101; // Qt::UserRole + 1
// The role that holds the attached question (as a pointer value).
inline constexpr int QuestionRole = 0x0100; // Qt::UserRole

bool IsBlockStart(int kind);

// The question a node carries; null when none.
TQuestion *NodeQuestion(const QTreeWidgetItem *node);
void SetNodeQuestion(QTreeWidgetItem *node, TQuestion *question);
// The kind of a node: its question's QType when it carries one, else its KindRole value;
// -1 for no node.
int NodeKind(const QTreeWidgetItem *node);

// May a node of this kind stand before `before`, at its level? A block end never may;
// inside a page block only the kinds that may stand in a page.
bool CanPlace(int kind, const QTreeWidgetItem *before);

// Depth-first neighbours over the whole tree (null at the ends).
QTreeWidgetItem *NextDF(const QTreeWidgetItem *node);
QTreeWidgetItem *PrevDF(const QTreeWidgetItem *node);
QTreeWidgetItem *NextSibling(const QTreeWidgetItem *node);
QTreeWidgetItem *PrevSibling(const QTreeWidgetItem *node);
QTreeWidgetItem *LastTopLevel(const QTreeWidget *tree);
QList<QTreeWidgetItem *> DepthFirst(const QTreeWidget *tree);
// True when `node` is `ancestor` or lies inside it.
bool IsSelfOrDescendant(const QTreeWidgetItem *node, const QTreeWidgetItem *ancestor);

// Adds the node for the next item of the flat questionnaire order: the first item (no
// prev) at the top level; after a block start as its last child; after a block end as
// the next sibling of that block's start (top level for a top-level block); otherwise
// after prev at prev's level. Returns the new node.
QTreeWidgetItem *AppendInOrder(QTreeWidget *tree, QTreeWidgetItem *prev);

// Inserts a node before `before` at its level; at the end of the top level without one.
void InsertBefore(QTreeWidget *tree, QTreeWidgetItem *node, QTreeWidgetItem *before);
// Takes a node (with its children) out of the tree; the caller owns it.
QTreeWidgetItem *Detach(QTreeWidget *tree, QTreeWidgetItem *node);

enum class TMoveResult { mrMoved, mrRefusedPlacement, mrRefusedInside };
// Moves the node with its children before the target (end of the top level without a
// target), when its kind may stand there and the target is not the node or inside it.
TMoveResult MoveBefore(QTreeWidget *tree, QTreeWidgetItem *node, QTreeWidgetItem *target);

// Targets of the move commands. Up: the depth-first predecessor. Down: the node after the
// next sibling in depth-first order (its first child when it has children), null for the
// end of the top level. `hasNextSibling` tells whether a move down is possible at all.
QTreeWidgetItem *MoveUpTarget(const QTreeWidgetItem *node);
QTreeWidgetItem *MoveDownTarget(const QTreeWidgetItem *node, bool *hasNextSibling);

// Removes a node: its children that are block ends are removed with it, the others move
// out before it in their order. Returns the removed nodes (the node last), which the
// caller frees after it has dealt with their questions.
QList<QTreeWidgetItem *> RemoveNode(QTreeWidget *tree, QTreeWidgetItem *node);

// The tree as text, one node per line, two blanks of indent per level, lines ended by
// "\n": each node's text, or its kind when the text is empty.
QString Dump(const QTreeWidget *tree);
// Builds nodes from such a dump whose lines are "<kind> <text>" (text optional).
void BuildFromDump(QTreeWidget *tree, const QString &dump);

} // namespace qtree
