#pragma once
// Open coding: the user picks an open question, its answers and codes show in four trees,
// the user groups answers under codes (dragging, keywords, grouping, separating) and saves
// for every node its code, its parent's code, its top-level code and its tree; the
// captions of group nodes are stored beside the recodes.
#include "mvdataset.h"
#include "mvframe.h"
#include "opentreeops.h"

#include <QTreeWidget>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class TOpenCoding;

// One of the four trees, told by its tag; drops go to the frame's rules.
class TOpenTree : public QTreeWidget
{
    Q_OBJECT
public:
    TOpenTree(int tag, TOpenCoding *frame, QWidget *parent);
    const int Tag;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    TOpenCoding *mFrame;
};

class TOpenCoding : public TProjectFrame
{
    Q_OBJECT
public:
    explicit TOpenCoding(QWidget *parent = nullptr);
    ~TOpenCoding() override;

    QString PID() const;
    int QNo = 0;
    TMVDataSet cdsOpen;

    TOpenTree *TV1, *TV2, *tv3, *TV4;
    QList<TOpenTree *> Trees() const { return {TV1, TV2, tv3, TV4}; }
    QToolBar *ToolBar1;
    QAction *ToolButton1, *ToolButton2, *ToolButton3;
    QMenu *PopupMenu1;
    QAction *Sort, *MoveUp, *MoveDown, *AddToPrevious, *Separate, *InsertNode, *DeleteNode,
        *AppendNode, *CollectKeyword, *GroupSelected, *Ungroup, *CollectSameText, *ShowInfo;

    // Empties the four trees and closes the answers (the project is closed, "Clear").
    void ClearTrees();
    void Clear() override { ClearTrees(); }
    // Builds the trees of question QNo from cdsOpen and the question's code frame. A fixed
    // code that is no number raises the conversion error before any tree changes.
    void BuildTrees();
    // Saves every tree; true when every batch and every group caption was stored.
    bool SaveRecodes();
    // One tree: resolves its codes and sends its items; false at the first refused batch.
    bool SaveRecodes(TOpenTree *tree);
    // A node with a new code of the server's open-code sequence, before `before` (at the
    // end of the top level without one); null after a refusal (reported).
    TOpenNode *AddNode(TOpenTree *tree, QTreeWidgetItem *before, const QString &text);
    // A group node with a new code of the sequence, not placed yet; null after a refusal
    // (reported).
    std::unique_ptr<TOpenNode> NewGroupNode(const QString &text);
    // The tree the menu actions work on: the focused one, else the one whose menu was
    // opened last, else TV2.
    TOpenTree *ActiveTree() const;
    void SetActiveTree(TOpenTree *tree) { mMenuTree = tree; }
    // A drop on a tree: dragged node from its source tree, onto a node (or none).
    bool CanDrop(TOpenTree *source, TOpenNode *dragged, TOpenTree *target, TOpenNode *over) const;
    void DropNode(TOpenTree *source, TOpenNode *dragged, TOpenTree *target, TOpenNode *over);
    // The nodes a drag takes from a tree: the selected ones in tree order (a node whose
    // ancestor is selected goes with that ancestor), else the current one.
    static QList<TOpenNode *> DraggedNodes(TOpenTree *source);
    // A drop of several nodes: allowed when each may go there; they keep their order.
    bool CanDropAll(TOpenTree *source, const QList<TOpenNode *> &dragged, TOpenTree *target,
                    TOpenNode *over) const;
    void DropNodes(TOpenTree *source, const QList<TOpenNode *> &dragged, TOpenTree *target,
                   TOpenNode *over);
    // Whether the trees hold grouping that is not saved.
    bool Modified() const { return mModified; }
    // Asks before unsaved grouping is dropped (closing the project too); false keeps it.
    bool FinishEdits() override;

    // Handlers.
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton3Click();
    void SortExecute();
    void MoveUpExecute();
    void MoveDownExecute();
    void AddToPreviousExecute();
    void SeparateExecute();
    void InsertNodeExecute();
    void DeleteNodeExecute();
    void AppendNodeExecute();
    void CollectKeywordExecute();
    void GroupSelectedExecute();
    void UngroupExecute();
    void CollectSameTextExecute();
    void ShowInfoExecute();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TOpenNode *selectedNode() const;
    bool postGroupCaptions(TOpenTree *tree);
    QAction *addMenuAction(const char *name, const QString &caption,
                           void (TOpenCoding::*handler)());

    bool mayDropGrouping();
    // The group codes the server holds for the question (loaded, or saved since): a group
    // deleted here is deleted there with the next save.
    QSet<int> mStoredGroups;
    bool mModified = false;
    bool mBuilding = false; // the trees are filled or emptied, not edited

    QSplitter *mSplitter;
    TOpenTree *mMenuTree = nullptr;
};
