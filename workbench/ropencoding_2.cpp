/*
 * Regroups the open answers of one question across four trees: TV1, TV2, the fixed codes (tv3) and
 * the unspecified others (TV4). ToolButton1Click fetches the project's open questions, downloads
 * the chosen one's answers into cdsOpen, and BuildTrees fills every tree from those rows and the
 * question's code frame. Drag and drop and the popup-menu actions then move, group and ungroup
 * nodes, and any model change outside building sets mModified. ToolButton2Click saves each tree's
 * recodes in batches, then the group captions, then deletes groups that disappeared. Clearing,
 * loading another question and FinishEdits all ask before unsaved grouping is discarded.
 */
#include "ropencoding_2.h"

#include "codeframe_5.h"
#include "fSelectOpenCF.h"
#include "mverrors.h"
#include "mvprompts.h"
#include "mvtext.h"
#include "sunit_5.h"
#include "sunit_5_wrappers.h"
#include "uqnnr_5.h"
#include "mvwiretables.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

using otree::TOpenRow;

namespace {

// The rows of the open-answer table; IsGroup is optional (older servers send four columns).
QList<TOpenRow> readOpenRows(TMVDataSet &ds)
{
    // Columns are found by name, so their order does not matter. An inactive set gives no rows
    // rather than an error.
    QList<TOpenRow> rows;
    if (!ds.active())
        return rows;
    const int tvid = ds.fieldIndex(wire::OpenData.TVID.name);
    const int code = ds.fieldIndex(wire::OpenData.RCode.name);
    const int text = ds.fieldIndex(wire::OpenData.RText.name);
    const int parent = ds.fieldIndex(wire::OpenData.ParentCode.name);
    const int group = ds.fieldIndex(wire::OpenData.IsGroup.name);
    // The exception comes before any row is read, so the caller gets no partial list.
    if (tvid < 0 || code < 0 || text < 0 || parent < 0)
        throw EDatabaseError(QStringLiteral("The open answers lack one of the columns TVID, "
                                            "RCode, RText and ParentCode"));
    for (int r = 0; r < ds.rowCount(); ++r) {
        if (ds.rowState(r) == TRowState::rsDeleted)
            continue;
        // Rows marked deleted are skipped, and without an IsGroup column every row is a non-group.
        rows.append({ds.rowValue(r, tvid).toInt(), ds.rowValue(r, code).toInt(),
                     ds.rowValue(r, text).toString(), ds.rowValue(r, parent).toInt(),
                     group >= 0 && ds.rowValue(r, group).toInt() != 0});
    }
    return rows;
}

} // namespace

// ---------------------------------------------------------------- tree

TOpenTree::TOpenTree(int tag, TOpenCoding *frame, QWidget *parent)
    : QTreeWidget(parent), Tag(tag), mFrame(frame)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setRootIsDecorated(true);
    // The trees exchange items by drag and drop: drags carry the selection, drops default to a
    // move, and the frame raises the context menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void TOpenTree::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that start in a TOpenTree, including this one, are accepted; drags from anywhere
    // else are ignored.
    if (qobject_cast<TOpenTree *>(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TOpenTree::dragMoveEvent(QDragMoveEvent *event)
{
    auto *source = qobject_cast<TOpenTree *>(event->source());
    // The item under the cursor is cast to TOpenNode without a check; null means empty space.
    auto *over = static_cast<TOpenNode *>(itemAt(event->position().toPoint()));
    // The drag is accepted only if every dragged node may land there, so one refused node refuses
    // the whole drag.
    if (source && mFrame->CanDropAll(source, TOpenCoding::DraggedNodes(source), this, over))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TOpenTree::dropEvent(QDropEvent *event)
{
    auto *source = qobject_cast<TOpenTree *>(event->source());
    if (!source) {
        event->ignore();
        return;
    }
    auto *over = static_cast<TOpenNode *>(itemAt(event->position().toPoint()));
    const QList<TOpenNode *> dragged = TOpenCoding::DraggedNodes(source);
    // The move runs inside Guarded with no caption.
    Guarded(QString(), [&] { mFrame->DropNodes(source, dragged, this, over); });
    // The frame has moved the node itself: the view must not remove anything.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TOpenTree::focusInEvent(QFocusEvent *event)
{
    QTreeWidget::focusInEvent(event);
    // The tree with focus becomes the frame's active tree for the menu actions.
    mFrame->SetActiveTree(this);
}

// ---------------------------------------------------------------- frame

TOpenCoding::TOpenCoding(QWidget *parent) : TProjectFrame(parent)
{
    setObjectName(QStringLiteral("OpenCoding"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Each toolbar action runs its handler inside Guarded with no caption, as the menu actions do
    // in addMenuAction.
    const auto tool = [this](const char *name, const QString &caption, const char *icon,
                             void (TOpenCoding::*handler)()) {
        QAction *a = ToolBar1->addAction(QIcon::fromTheme(QLatin1String(icon)), caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this,
                [this, handler] { Guarded(QString(), [this, handler] { (this->*handler)(); }); });
        return a;
    };
    ToolButton1 = tool("ToolButton1", QStringLiteral("Select Codeframe"), "document-open",
                       &TOpenCoding::ToolButton1Click);
    ToolButton2 = tool("ToolButton2", QStringLiteral("Save Recodings"), "document-save",
                       &TOpenCoding::ToolButton2Click);
    ToolButton3 =
        tool("ToolButton3", QStringLiteral("Clear"), "edit-clear", &TOpenCoding::ToolButton3Click);
    lay->addWidget(ToolBar1);

    mSplitter = new QSplitter(Qt::Horizontal, this);
    mSplitter->setObjectName(QStringLiteral("splOpen"));
    TV1 = new TOpenTree(1, this, mSplitter);
    TV1->setObjectName(QStringLiteral("TV1"));
    TV2 = new TOpenTree(2, this, mSplitter);
    TV2->setObjectName(QStringLiteral("TV2"));
    auto *right = new QSplitter(Qt::Vertical, mSplitter);
    right->setObjectName(QStringLiteral("pnlRight"));
    // Moves an already-built tree into a box under a bold caption and stacks that box in the
    // right-hand vertical splitter.
    const auto captioned = [right](const QString &caption, TOpenTree *tree) {
        auto *box = new QWidget(right);
        auto *boxLay = new QVBoxLayout(box);
        boxLay->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(caption, box);
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        boxLay->addWidget(label);
        tree->setParent(box);
        boxLay->addWidget(tree, 1);
        right->addWidget(box);
    };
    // Created without a parent; captioned gives each tree its box.
    tv3 = new TOpenTree(3, this, nullptr);
    tv3->setObjectName(QStringLiteral("tv3"));
    TV4 = new TOpenTree(4, this, nullptr);
    TV4->setObjectName(QStringLiteral("TV4"));
    captioned(QStringLiteral("Fixed codes"), tv3);
    captioned(QStringLiteral("Unspecified Others"), TV4);
    mSplitter->addWidget(TV1);
    mSplitter->addWidget(TV2);
    mSplitter->addWidget(right);
    lay->addWidget(mSplitter, 1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setToolTipsVisible(true);
    Sort = addMenuAction("Sort", QStringLiteral("Sort"), &TOpenCoding::SortExecute);
    PopupMenu1->addSeparator();
    MoveUp = addMenuAction("MoveUp", QStringLiteral("Move Upward"), &TOpenCoding::MoveUpExecute);
    MoveUp->setIcon(QIcon::fromTheme(QStringLiteral("go-up")));
    MoveDown =
        addMenuAction("MoveDown", QStringLiteral("Move Down"), &TOpenCoding::MoveDownExecute);
    MoveDown->setIcon(QIcon::fromTheme(QStringLiteral("go-down")));
    PopupMenu1->addSeparator();
    AddToPrevious = addMenuAction("AddToPrevious", QStringLiteral("Add to Previous"),
                                  &TOpenCoding::AddToPreviousExecute);
    Separate = addMenuAction("Separate", QStringLiteral("Separate"), &TOpenCoding::SeparateExecute);
    PopupMenu1->addSeparator();
    InsertNode =
        addMenuAction("InsertNode", QStringLiteral("Insert Node"), &TOpenCoding::InsertNodeExecute);
    DeleteNode =
        addMenuAction("DeleteNode", QStringLiteral("Delete Node"), &TOpenCoding::DeleteNodeExecute);
    DeleteNode->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete")));
    AppendNode =
        addMenuAction("AppendNode", QStringLiteral("Append Node"), &TOpenCoding::AppendNodeExecute);
    PopupMenu1->addSeparator();
    CollectKeyword = addMenuAction("CollectKeyword", QStringLiteral("Collect Keyword"),
                                   &TOpenCoding::CollectKeywordExecute);
    GroupSelected = addMenuAction("GroupSelected", QStringLiteral("Group Selected Nodes"),
                                  &TOpenCoding::GroupSelectedExecute);
    Ungroup = addMenuAction("Ungroup", QStringLiteral("Un-group"), &TOpenCoding::UngroupExecute);
    CollectSameText = addMenuAction("CollectSameText", QStringLiteral("Collect Same Text"),
                                    &TOpenCoding::CollectSameTextExecute);
    CollectSameText->setToolTip(QStringLiteral("Collect nodes that have same text with current "
                                               "node"));
    CollectSameText->setStatusTip(CollectSameText->toolTip());
    PopupMenu1->addSeparator();
    ShowInfo =
        addMenuAction("ShowInfo", QStringLiteral("Show Infomation"), &TOpenCoding::ShowInfoExecute);
    // Any change of a tree outside building it is grouping to save.
    for (TOpenTree *tree : Trees()) {
        QAbstractItemModel *model = tree->model();
        // mBuilding silences this while ClearTrees and BuildTrees clear and refill the trees.
        const auto changed = [this] {
            if (!mBuilding)
                mModified = true;
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model, &QAbstractItemModel::rowsMoved, this, changed);
        connect(model, &QAbstractItemModel::layoutChanged, this, changed);
        connect(model, &QAbstractItemModel::dataChanged, this, changed);
    }
    for (TOpenTree *tree : Trees())
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint &p) {
            // Remembers the tree the menu opened over, so ActiveTree falls back on it when no tree
            // has focus.
            mMenuTree = tree;
            PopupMenu1->popup(tree->viewport()->mapToGlobal(p));
        });
}

TOpenCoding::~TOpenCoding()
{
    cdsOpen.close();
}

QAction *TOpenCoding::addMenuAction(const char *name, const QString &caption,
                                    void (TOpenCoding::*handler)())
{
    QAction *a = PopupMenu1->addAction(caption);
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this,
            [this, handler] { Guarded(QString(), [this, handler] { (this->*handler)(); }); });
    return a;
}

QString TOpenCoding::PID() const
{
    return mQnnr ? mQnnr->Name : QString();
}

void TOpenCoding::resizeEvent(QResizeEvent *event)
{
    TFrame::resizeEvent(event);
    // The width left after two splitter handles is passed to TreeWidths for the first two trees,
    // and the right pane gets the rest, never below 0. For example, if w is 900 and TreeWidths
    // gives 300 and 300, the sizes are 300, 300 and 300.
    const int w = mSplitter->width() - 2 * mSplitter->handleWidth();
    const auto [first, second] = otree::TreeWidths(w);
    mSplitter->setSizes({first, second, std::max(0, w - first - second)});
}

TOpenTree *TOpenCoding::ActiveTree() const
{
    // The focused tree comes first, then the tree a menu last opened over, then TV2.
    for (TOpenTree *t : Trees())
        if (t->hasFocus())
            return t;
    return mMenuTree ? mMenuTree : TV2;
}

TOpenNode *TOpenCoding::selectedNode() const
{
    // The current item is preferred if it is selected, otherwise the first selected item. The
    // result is null when nothing is selected, which the insert, delete and keyword handlers
    // check.
    TOpenTree *tree = ActiveTree();
    QTreeWidgetItem *c = tree->currentItem();
    if (c && c->isSelected())
        return otree::Node(c);
    const QList<QTreeWidgetItem *> sel = tree->selectedItems();
    return sel.isEmpty() ? nullptr : otree::Node(sel.first());
}

void TOpenCoding::ClearTrees()
{
    // Clearing under mBuilding does not mark the trees modified. mStoredGroups is emptied, so a
    // later save deletes no groups on the server.
    QScopedValueRollback building(mBuilding, true);
    for (TOpenTree *t : Trees())
        t->clear();
    cdsOpen.close();
    mStoredGroups.clear();
    mModified = false;
}

bool TOpenCoding::mayDropGrouping()
{
    // Unmodified grouping is dropped without asking; otherwise only Yes allows it.
    return !mModified
           || Prompts().Confirm(QStringLiteral("Open Coding"),
                                QStringLiteral("Discard the grouping that is not saved?"),
                                mbYes | mbNo)
                  == TModalResult::mrYes;
}

bool TOpenCoding::FinishEdits()
{
    // Returns false when the user declines to discard unsaved grouping.
    return mayDropGrouping();
}

void TOpenCoding::ToolButton3Click()
{
    if (mayDropGrouping())
        ClearTrees();
}

void TOpenCoding::ToolButton1Click()
{
    IMVEdit *service = GetDataService();
    // Unlike the other checks, a missing service is thrown, not returned.
    if (!service)
        throw ENoDataService();
    TSelectOpenCF dialog(this);
    mv::TStringList sql;
    sql.add(QStringLiteral("SQLText=select * from get_open_qlist(:pid)"));
    sql.add(QStringLiteral("PID=") + PID());
    {
        TWaitCursor wait;
        // A refused query returns quietly. The wait cursor ends with this block, before the dialog
        // shows.
        if (!service->GetQuery(sql, &dialog.bdsOpenCFList))
            return;
    }
    if (!dialog.bdsOpenCFList.active())
        dialog.bdsOpenCFList.open();
    if (dialog.bdsOpenCFList.isEmpty()) {
        Prompts().ShowMessage(QStringLiteral("No questions to recode"));
        return;
    }
    dialog.bdsOpenCFListAfterOpen();
    if (Prompts().ExecDialog(dialog) != QDialog::Accepted)
        return;
    // The question number is read from the dialog's current row before the list is closed.
    const int qno = dialog.bdsOpenCFList.fieldByName(wire::OpenQuestions.Qno.name)->asInteger();
    dialog.bdsOpenCFList.close();
    // The user is asked only after a question is chosen, so a cancelled dialog never prompts.
    if (!mayDropGrouping())
        return;

    TWaitCursor wait;
    cdsOpen.close();
    // When the download fails, the trees keep the previous question's nodes, since nothing has
    // been cleared yet.
    if (!GetOpenData(PID(), qno, cdsOpen)) {
        cdsOpen.close();
        Prompts().ShowMessage(QStringLiteral("The answers of question %1 could not be "
                                             "downloaded")
                                  .arg(qno));
        return;
    }
    // QNo is switched before building because BuildTrees reads the code frame of QNo. If building
    // throws, QNo and cdsOpen are restored and the exception is thrown on.
    const int before = QNo;
    QNo = qno;
    try {
        BuildTrees();
    } catch (...) {
        QNo = before;
        cdsOpen.close();
        throw;
    }
}

void TOpenCoding::BuildTrees()
{
    // Everything is read before any tree changes: a bad fixed code leaves the trees as
    // they were.
    QList<otree::TFixedCode> fixed;
    if (mQnnr && mQnnr->CodeFrames)
        if (TCodeFrame *frame = mQnnr->CodeFrames->FindFrame(QNo))
            for (int i = 0; i < frame->Count(); ++i)
                fixed.append({frame->CodeAt(i), frame->TextAt(i)});
    // readOpenRows can throw for missing columns; that also happens before any tree changes.
    const QList<TOpenRow> rows = readOpenRows(cdsOpen);

    QScopedValueRollback building(mBuilding, true);
    for (TOpenTree *t : Trees())
        t->clear();
    mStoredGroups.clear();
    // The stored groups are the non-zero codes of group rows. SaveRecodes later deletes those no
    // longer present in any tree.
    for (const TOpenRow &row : rows)
        if (row.Group && row.RCode != 0)
            mStoredGroups.insert(row.RCode);
    mModified = false;
    otree::AddFixedCodes(tv3, fixed);
    QSet<int> placed;
    // The same placed set is passed through the calls in this order, tv3, TV1, TV4, TV2, and
    // PlaceLeftovers on TV2 comes last.
    otree::FillOpenTree(tv3, tv3->Tag, false, rows, placed);
    otree::FillOpenTree(TV1, TV1->Tag, false, rows, placed);
    otree::FillOpenTree(TV4, TV4->Tag, false, rows, placed);
    otree::FillOpenTree(TV2, TV2->Tag, true, rows, placed);
    otree::PlaceLeftovers(TV2, rows, placed);
    // The rows now live in the trees, so the set is closed.
    cdsOpen.close();
}

void TOpenCoding::ToolButton2Click()
{
    TWaitCursor wait;
    Prompts().ShowMessage(SaveRecodes() ? QStringLiteral("Recodes Saved")
                                        : QStringLiteral("Recodes not saved"));
}

bool TOpenCoding::SaveRecodes()
{
    // Each non-empty tree is saved in turn. The first failure stops the save with mModified still
    // set, so the same grouping can be saved again.
    for (TOpenTree *tree : {TV1, TV2, tv3, TV4})
        if (tree->topLevelItemCount() > 0 && !SaveRecodes(tree))
            return false;
    // The recode items carry no captions: the groups' captions are stored beside them.
    for (TOpenTree *tree : {TV1, TV2, tv3, TV4})
        if (!postGroupCaptions(tree))
            return false;
    // Groups deleted here go on the server too, once everything they held is stored
    // elsewhere: a failure before this point leaves them, never loses an answer's place.
    QSet<int> present;
    for (TOpenTree *tree : Trees())
        for (TOpenNode *n : otree::DepthFirst(tree))
            if (n->Group && n->RCode != 0)
                present.insert(n->RCode);
    IMVEdit *service = GetDataService();
    if (!service)
        throw ENoDataService();
    // For example, with stored groups {5, 8, 9} and only 5 and 9 still in the trees, only 8 is
    // deleted. Deletions go in ascending order.
    QList<int> gone = (mStoredGroups - present).values();
    std::sort(gone.begin(), gone.end());
    for (int code : gone) {
        bool deleted = false;
        try {
            deleted = service->DeleteARecord(
                QStringLiteral("Recodes"),
                QStringLiteral("Project_id='%1' and RCode=%2").arg(PID(), QString::number(code)));
        } catch (const EConvertError &) {
            // A conversion error counts as a refused delete.
            deleted = false;
        }
        if (!deleted)
            return false;
        // A group leaves mStoredGroups as soon as its delete succeeds, so a retry after a later
        // failure does not delete it again.
        mStoredGroups.remove(code);
    }
    mStoredGroups = present;
    mModified = false;
    return true;
}

bool TOpenCoding::SaveRecodes(TOpenTree *tree)
{
    IMVEdit *service = GetDataService();
    if (!service)
        throw ENoDataService();
    // Codes are resolved before the tree is cut into batches.
    otree::ResolveCodes(tree);
    // The batches come from RecodeBatches with a size argument of 50. The first refused batch
    // stops the save, and batches sent before it stay stored on the server.
    for (const QString &batch : otree::RecodeBatches(tree, tree->Tag, 50)) {
        bool stored = false;
        try {
            stored = service->UpdateRecodes(PID(), QNo, batch);
        } catch (const EConvertError &) {
            stored = false;
        }
        if (!stored)
            return false;
    }
    return true;
}

bool TOpenCoding::postGroupCaptions(TOpenTree *tree)
{
    for (TOpenNode *n : otree::DepthFirst(tree)) {
        // Only group nodes with a code get a caption record.
        if (!n->Group || n->RCode == 0)
            continue;
        const auto &post = wire::OpenLabelPost;
        TMVRecord rec(post.table);
        rec.Matching = post.matching();
        rec.setValue(post.Project_id, PID());
        rec.setValue(post.Qno, QString::number(QNo));
        rec.setValue(post.RCode, QString::number(n->RCode));
        rec.setValue(post.RText, n->Caption());
        QString answer;
        rec.SetRecord(answer);
        // The post counts as stored only when SetRecord answers with the table's name.
        if (answer != post.table)
            return false;
    }
    return true;
}

std::unique_ptr<TOpenNode> TOpenCoding::NewGroupNode(const QString &text)
{
    int code = 0;
    try {
        code = GetNextOpenCode(QString());
    } catch (const EConvertError &) {
        code = 0;
    }
    // A code of 0 or below, including one that failed to convert, adds no node and tells the user.
    if (code <= 0) {
        Prompts().ShowMessage(QStringLiteral("No new code from the server: the node was not "
                                             "added"));
        return nullptr;
    }
    return std::make_unique<TOpenNode>(text, code, 0, true);
}

TOpenNode *TOpenCoding::AddNode(TOpenTree *tree, QTreeWidgetItem *before, const QString &text)
{
    std::unique_ptr<TOpenNode> node = NewGroupNode(text);
    if (!node)
        return nullptr;
    // A node inserted before a child takes the code of that child's parent as its parent code.
    // Before a top-level item, or at the end, it keeps the value NewGroupNode gave it.
    if (before && before->parent())
        node->ParentCode = otree::Node(before->parent())->RCode;
    otree::InsertBefore(tree, node.get(), before);
    return node.release(); // the tree owns it now
}

bool TOpenCoding::CanDrop(TOpenTree *source, TOpenNode *dragged, TOpenTree *target,
                          TOpenNode *over) const
{
    // DropAllowed is told whether the drop stays inside one tree.
    return dragged && otree::DropAllowed(dragged, source == target, over);
}

void TOpenCoding::DropNode(TOpenTree *source, TOpenNode *dragged, TOpenTree *target,
                           TOpenNode *over)
{
    if (!CanDrop(source, dragged, target, over))
        return;
    // Within one tree, a drop onto a node makes the dragged node its last child, and a drop onto
    // empty space does nothing. Across trees, the node moves whatever it lands on.
    if (source == target) {
        if (!over || !otree::MoveToLastChild(target, dragged, over))
            return;
        over->setExpanded(false);
        target->setCurrentItem(over);
        return;
    }
    otree::MoveToTree(source, dragged, target);
    target->setCurrentItem(dragged);
}

QList<TOpenNode *> TOpenCoding::DraggedNodes(TOpenTree *source)
{
    // Collects the selected nodes in depth-first order, leaving out any whose ancestor is also
    // selected, since it moves with that ancestor. For example, selecting a group and one of its
    // children drags only the group. With nothing selected, the current item is dragged.
    QList<TOpenNode *> out;
    if (!source)
        return out;
    const QList<QTreeWidgetItem *> selected = source->selectedItems();
    const QSet<QTreeWidgetItem *> chosen(selected.begin(), selected.end());
    for (TOpenNode *n : otree::DepthFirst(source)) {
        if (!chosen.contains(n))
            continue;
        bool withAncestor = false;
        for (QTreeWidgetItem *p = n->parent(); p && !withAncestor; p = p->parent())
            withAncestor = chosen.contains(p);
        if (!withAncestor)
            out.append(n);
    }
    if (out.isEmpty() && source->currentItem())
        out.append(otree::Node(source->currentItem()));
    return out;
}

bool TOpenCoding::CanDropAll(TOpenTree *source, const QList<TOpenNode *> &dragged,
                             TOpenTree *target, TOpenNode *over) const
{
    // An empty drag can never drop.
    if (dragged.isEmpty())
        return false;
    for (TOpenNode *n : dragged)
        if (!CanDrop(source, n, target, over))
            return false;
    return true;
}

void TOpenCoding::DropNodes(TOpenTree *source, const QList<TOpenNode *> &dragged, TOpenTree *target,
                            TOpenNode *over)
{
    if (!CanDropAll(source, dragged, target, over))
        return;
    // A single node takes the same path as a one-node drop.
    if (dragged.size() == 1) {
        DropNode(source, dragged.first(), target, over);
        return;
    }
    if (source == target) {
        if (!over)
            return;
        for (TOpenNode *n : dragged)
            otree::MoveToLastChild(target, n, over);
        over->setExpanded(false);
        target->setCurrentItem(over);
        return;
    }
    // Across trees, each node moves, the moved nodes become the target's selection, and the last
    // one becomes current without changing that selection.
    for (TOpenNode *n : dragged)
        otree::MoveToTree(source, n, target);
    target->clearSelection();
    for (TOpenNode *n : dragged)
        n->setSelected(true);
    target->setCurrentItem(dragged.last(), 0, QItemSelectionModel::NoUpdate);
}

void TOpenCoding::SortExecute()
{
    // Sorts the whole tree by caption, ascending.
    ActiveTree()->sortItems(0, Qt::AscendingOrder);
}

void TOpenCoding::MoveUpExecute()
{
    // The current item follows the node only when the move happened; the same holds for the next
    // three actions.
    if (TOpenNode *n = selectedNode(); otree::MoveUp(ActiveTree(), n))
        ActiveTree()->setCurrentItem(n);
}

void TOpenCoding::MoveDownExecute()
{
    if (TOpenNode *n = selectedNode(); otree::MoveDown(ActiveTree(), n))
        ActiveTree()->setCurrentItem(n);
}

void TOpenCoding::AddToPreviousExecute()
{
    if (TOpenNode *n = selectedNode(); otree::AddToPrevious(ActiveTree(), n))
        ActiveTree()->setCurrentItem(n);
}

void TOpenCoding::SeparateExecute()
{
    if (TOpenNode *n = selectedNode(); otree::Separate(ActiveTree(), n))
        ActiveTree()->setCurrentItem(n);
}

void TOpenCoding::InsertNodeExecute()
{
    TOpenTree *tree = ActiveTree();
    TOpenNode *sel = selectedNode();
    // A node is inserted before the selection, so a selection is required.
    if (!sel)
        return;
    QString text;
    if (!Prompts().InputQuery(QStringLiteral("Title"), QStringLiteral("Enter text of new item"),
                              text))
        return;
    if (TOpenNode *n = AddNode(tree, sel, text))
        tree->setCurrentItem(n);
}

void TOpenCoding::AppendNodeExecute()
{
    TOpenTree *tree = ActiveTree();
    QString text;
    if (!Prompts().InputQuery(QStringLiteral("Title"), QStringLiteral("Enter text of new item"),
                              text))
        return;
    // With no node to insert before, the new node is appended.
    if (TOpenNode *n = AddNode(tree, nullptr, text))
        tree->setCurrentItem(n);
}

void TOpenCoding::DeleteNodeExecute()
{
    TOpenTree *tree = ActiveTree();
    TOpenNode *sel = selectedNode();
    if (!sel)
        return;
    // Only group nodes can be deleted; answers cannot.
    if (!sel->Group) {
        Prompts().ShowMessage(QStringLiteral("This item cannot be deleted"));
        return;
    }
    if (Prompts().Confirm(QString(), QStringLiteral("Do you really want to delete this item?"),
                          mbYes | mbNo)
        != TModalResult::mrYes)
        return;
    // The group's children are taken out first, so deleting the item frees only the group.
    otree::RemoveKeepingChildren(tree, sel);
    delete sel;
}

void TOpenCoding::CollectKeywordExecute()
{
    TOpenTree *tree = ActiveTree();
    TOpenNode *sel = selectedNode();
    if (!sel)
        return;
    QString keyword;
    if (!Prompts().InputQuery(QStringLiteral("Keyword"), QStringLiteral("Enter keyword"), keyword))
        return;
    keyword = mv::Trim(keyword);
    // A blank keyword, once trimmed, does nothing.
    if (keyword.isEmpty())
        return;
    otree::CollectContaining(tree, sel, keyword);
}

void TOpenCoding::GroupSelectedExecute()
{
    TOpenTree *tree = ActiveTree();
    QList<TOpenNode *> nodes;
    // Every selected item is grouped, including children of selected groups.
    for (QTreeWidgetItem *i : tree->selectedItems())
        nodes.append(otree::Node(i));
    if (nodes.isEmpty())
        return;
    QString label;
    if (!Prompts().InputQuery(QStringLiteral("Title"), QStringLiteral("Enter label of new item"),
                              label))
        return;
    std::unique_ptr<TOpenNode> group = NewGroupNode(label);
    if (!group)
        return;
    // The group is released before GroupNodes places it.
    TOpenNode *placed = group.release(); // the tree owns it from here
    otree::GroupNodes(tree, placed, nodes);
    tree->setCurrentItem(placed);
}

void TOpenCoding::UngroupExecute()
{
    otree::Ungroup(ActiveTree(), selectedNode());
}

void TOpenCoding::CollectSameTextExecute()
{
    // The node's own caption serves as the keyword.
    if (TOpenNode *sel = selectedNode())
        otree::CollectContaining(ActiveTree(), sel, sel->Caption());
}

void TOpenCoding::ShowInfoExecute()
{
    TOpenNode *sel = selectedNode();
    // Shows the selected node's code, or asks for a selection when there is none.
    Prompts().ShowMessage(sel ? mv::Format(QStringLiteral("RCode = %d"), {sel->RCode})
                              : QStringLiteral("Please select a node first"));
}
