/*
 * Shows a questionnaire's questions as a tree and its code frames as a second tree, builds all
 * widgets and actions in code, and keeps the tree and the questionnaire object in step. A project
 * is loaded through three data sets into an owned questionnaire. It is saved by writing the tree's
 * order and parent, child and sibling links back into the questions, then into the data sets, then
 * to the data service. Every change of the current node passes a vetoing selection model that
 * first asks the editor host to save the question shown. The counter mUpdating switches that veto
 * and the change notification off while the program itself rebuilds or moves nodes. Two lazily
 * built lookup indexes, from question to node and from frame id to node, are dropped whenever a
 * tree changes shape.
 */
#include "rqlist_5.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "mvcsv.h"
#include "mverrors.h"
#include "mvkindicons.h"
#include "mvprompts.h"
#include "mvtext.h"
#include "qtreeops.h"
#include "sunit_5.h"
#include "sunit_5_names.h"
#include "sunit_5_wrappers.h"
#include "uqnnr_5.h"
#include "uquestion_5_kinds.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>
#include <vector>

namespace {

// The format a kind button's drag carries, with the kind number from the button's "Tag" as decimal
// text; the question tree accepts only this format from a tool button, or drags that start in the
// tree itself.
const char *const kKindMime = "application/x-mv-question-kind";
// Shown whenever CanPlace refuses a place or a move comes back as mrRefusedPlacement.
const QString kPlacement =
    QStringLiteral("Pageblock cannot contain other blocks, or you can't move Block End");
// Shown when a move comes back as mrRefusedInside.
const QString kIntoItself = QStringLiteral("A block cannot be moved into itself");
// Shown by Add, Insert, Delete and Copy when the current node is a Block End.
const QString kBlockEndAlone =
    QStringLiteral("A Block End goes with its block: delete or copy the block instead");
const QString kNotOfTheQuestionnaire =
    QStringLiteral("A tree node carries no question of the questionnaire");
const QString kNoCodeList =
    QStringLiteral("The question shown has no code list to copy the code frame into");

// A kind button starts a drag carrying its kind.
class TKindButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    // The table of kind buttons sets this to false for tbUdf only, so that button can append by
    // click but never starts a drag.
    bool draggable = true;

protected:
    // The press point is kept so that a later move can measure how far the mouse has gone.
    void mousePressEvent(QMouseEvent *e) override
    {
        mPress = e->position().toPoint();
        QToolButton::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // A drag starts only with the left button held and a Manhattan distance of at least the
        // platform's start distance: with a distance of 4, a press at (10,10) and a move to
        // (13,12) give 3+2=5, so the drag starts.
        if (draggable && (e->buttons() & Qt::LeftButton)
            && (e->position().toPoint() - mPress).manhattanLength()
                   >= QApplication::startDragDistance()) {
            // The button stops being down, so the release that ends the drag is not taken as a
            // click that would also append a question.
            setDown(false);
            auto *drag = new QDrag(this);
            auto *mime = new QMimeData;
            mime->setData(QString::fromLatin1(kKindMime),
                          QByteArray::number(property("Tag").toInt()));
            drag->setMimeData(mime);
            // exec blocks until the drop or the cancel; the return keeps QToolButton from also
            // treating this move as ordinary button tracking.
            drag->exec(Qt::CopyAction);
            return;
        }
        QToolButton::mouseMoveEvent(e);
    }

private:
    QPoint mPress;
};

// Caption, image, icon and tool tip of a question node.
void showNode(QTreeWidgetItem *node, const TQuestion &q, int image)
{
    // The caption comes from the question itself, so it changes with its name, title or number.
    const QString caption = q.ListCaption();
    node->setText(0, caption);
    // The image number also goes into ImageRole, where it can be read back without the question.
    node->setData(0, TfrQList::ImageRole, image);
    node->setIcon(0, KindIcon(image));
    // The image names the kind more closely (a multiple choice, a slide scale) when the
    // kind list has a name for it.
    const int kind = QuestionKindNames().contains(image) ? image : q.QType;
    node->setToolTip(0, caption + QLatin1Char('\n') + KindDisplayName(kind));
}

} // namespace

// The selection veto: Qt has no "changing" event, so the selection model asks the frame
// before the current node changes, unless the program itself is clearing or rebuilding.
class TQListSelectionModel : public QItemSelectionModel
{
public:
    // The frame is also the model's QObject parent, so the selection model is deleted with the
    // frame.
    TQListSelectionModel(QAbstractItemModel *model, TfrQList *frame)
        : QItemSelectionModel(model, frame), mFrame(frame)
    {}

    void setCurrentIndex(const QModelIndex &index, SelectionFlags command) override
    {
        // The frame is asked only for a real change of node, never while mUpdating is above zero,
        // and never again from inside a call this model is already passing on; old is null when no
        // valid node was current.
        if (index != currentIndex() && mFrame->mUpdating == 0 && !mPassing) {
            QTreeWidgetItem *old =
                currentIndex().isValid() ? mFrame->tvQList->currentItem() : nullptr;
            // A false answer, for example the editor refusing to save the question shown, leaves
            // the current node where it was.
            if (!mFrame->tvQListChanging(old))
                return;
        }
        // mPassing marks the base call, so calls it causes on this model pass without a second
        // veto; the old value is put back rather than false so nested passes stay marked.
        const bool was = mPassing;
        mPassing = true;
        QItemSelectionModel::setCurrentIndex(index, command);
        mPassing = was;
    }

    void select(const QItemSelection &selection, SelectionFlags command) override
    {
        // A click selects after it tried to move the current node; when that was refused
        // the old node keeps the selection too.
        if (!mPassing && mFrame->mUpdating == 0 && !selection.isEmpty()
            && (command & (Select | ClearAndSelect)) && !selection.contains(currentIndex()))
            return;
        QItemSelectionModel::select(selection, command);
    }
    using QItemSelectionModel::select;

private:
    // The frame supplies the update counter and the veto, and owns this model.
    TfrQList *mFrame;
    // True only while a current-node change is being handed to the base class.
    bool mPassing = false;
};

// The question tree: drops of kind buttons and of its own nodes go to the frame.
class TQuestionTree : public QTreeWidget
{
public:
    // The frame takes every drop decision; the tree itself only forwards.
    TQuestionTree(TfrQList *frame, QWidget *parent) : QTreeWidget(parent), mFrame(frame) {}

protected:
    // Returns the kind button for a drag carrying a kind, and null for anything else, including
    // the tree's own node drags.
    QToolButton *buttonOf(const QDropEvent *e) const
    {
        if (!e->mimeData()->hasFormat(QString::fromLatin1(kKindMime)))
            return nullptr;
        return qobject_cast<QToolButton *>(e->source());
    }
    // A drag is handled only when it comes from a kind button or from this tree; drags from any
    // other source are ignored.
    bool ours(const QDropEvent *e) const { return buttonOf(e) || e->source() == this; }
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (ours(e))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent *e) override
    {
        // itemAt gives null over the empty area below the last node; that null goes on to the
        // frame as the target.
        QTreeWidgetItem *under = itemAt(e->position().toPoint());
        // The frame decides for each position whether the kind or node may go there, so the drop
        // indicator follows its rules.
        if (ours(e) && mFrame->tvQListDragOver(buttonOf(e), under))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dropEvent(QDropEvent *e) override
    {
        if (!ours(e)) {
            e->ignore();
            return;
        }
        QTreeWidgetItem *under = itemAt(e->position().toPoint());
        e->setDropAction(Qt::CopyAction); // the tree moves the node itself
        // Qt's own drop handling is never called, so Qt inserts nothing: the frame either places a
        // new question or moves the current node through MoveNode.
        e->accept();
        mFrame->tvQListDragDrop(buttonOf(e), under);
    }

private:
    TfrQList *mFrame;
};

// ---------------------------------------------------------------- creation

TfrQList::TfrQList(QWidget *parent, const TFrameFactories &frames)
    : TQuestionListFrame(parent), mCodeFrameEditor(frames.CodeFrameEditor)
{
    // The actions are built before the layout because the layout's buttons and menus use them;
    // watchTreeShapes needs both trees to exist; SetQnnr(nullptr) and updateEnabling start with
    // every command disabled until a project loads.
    setObjectName(QStringLiteral("frQList"));
    // The data set kept for the CSV upload trims outer white space in the fields it reads.
    csvDSet.trimOuterWhiteSpace = true;
    buildActions();
    buildLayout();
    watchTreeShapes();
    TFrame::SetQnnr(nullptr);
    updateEnabling();
}

// Every command hangs on whether the frame owns a loaded questionnaire, not on what is selected;
// each handler still checks its own preconditions.
void TfrQList::updateEnabling()
{
    const bool open = mOwnedQnnr != nullptr;
    for (QAction *a : {actAdd, actInsert, actDelete, actAppend, actRenumber, actMoveUp, actMoveDown,
                       actCopyQu, actFindQno, actSetRequired, actCopyCF, actSyncCF, actAddCF,
                       actEditCF, actDeleteCF, actPopupCFEditor, actUploadCFs})
        a->setEnabled(open);
    for (QToolButton *b : std::as_const(mKindButtons))
        b->setEnabled(open);
    edQno->setEnabled(open);
    btnSearchQno->setEnabled(open);
    bbtnCodeCopy->setEnabled(open);
    bbtnCodeSync->setEnabled(open);
    // The save item is a plain menu action with no member field, so it is found by its object
    // name.
    if (auto *save = pumQNode->findChild<QAction *>(QStringLiteral("mniSaveQnnr")))
        save->setEnabled(open);
}

TfrQList::~TfrQList()
{
    // The counter goes up before the trees are cleared, so clearing calls no veto and sends no
    // question change while the frame is being destroyed.
    ++mUpdating;
    tvQList->clear();
    tvCList->clear();
    // The code-frame collection holds a listener that captures this frame; it is taken off before
    // the frame goes.
    if (mOwnedQnnr && mReleaseListener)
        mOwnedQnnr->CodeFrames->RemoveReleaseListener(mReleaseListener);
}

// Each kind button keeps its kind as the "Tag" property, which a click, a drag and a drop all read
// back.
QToolButton *TfrQList::kindButton(const QString &name, int tag, const QString &hint, bool draggable)
{
    auto *b = new TKindButton(tbQTypes);
    b->draggable = draggable;
    b->setObjectName(name);
    b->setProperty("Tag", tag);
    // The captions of the layout ("Append" four times, internal names) say nothing on an
    // icon button: the button shows its kind's icon and the first line of its hint.
    b->setText(mv::Trim(hint.section(QStringLiteral("\r\n"), 0, 0)));
    b->setIcon(KindIcon(tag));
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tbQTypes->addWidget(b);
    // A click appends a question of the button's kind through actAppendExecute.
    connect(b, &QToolButton::clicked, this, [this, b] { actAppendExecute(b); });
    // mKindButtons lets updateEnabling switch all kind buttons together.
    mKindButtons.append(b);
    return b;
}

void TfrQList::buildActions()
{
    // Actions are parented to the frame, so they live exactly as long as it does.
    auto act = [this](const QString &name, const QString &caption) {
        auto *a = new QAction(caption, this);
        a->setObjectName(name);
        return a;
    };
    actAdd = act(QStringLiteral("actAdd"), QStringLiteral("Add"));
    actInsert = act(QStringLiteral("actInsert"), QStringLiteral("Insert"));
    actDelete = act(QStringLiteral("actDelete"), QStringLiteral("Delete"));
    actAppend = act(QStringLiteral("actAppend"), QStringLiteral("Append"));
    actRenumber = act(QStringLiteral("actRenumber"), QStringLiteral("Renumber"));
    actMoveUp = act(QStringLiteral("actMoveUp"), QString());
    actMoveDown = act(QStringLiteral("actMoveDown"), QString());
    // The actions have no caption of their own; their tool buttons show these, also after
    // the action changes (enabled, disabled).
    actMoveUp->setIconText(QStringLiteral("Move Up"));
    actMoveDown->setIconText(QStringLiteral("Move Down"));
    actCopyQu = act(QStringLiteral("actCopyQu"), QStringLiteral("Copy Question"));
    actCopyQu->setToolTip(QStringLiteral("Copy question\r\nCopy this question to new question"));
    actFindQno = act(QStringLiteral("actFindQno"), QStringLiteral("Find Qnumber"));
    actSetRequired =
        act(QStringLiteral("actSetRequired"), QStringLiteral("Set all questions required"));
    // Its check mark is the on or off value written into every question by actSetRequiredExecute.
    actSetRequired->setCheckable(true);
    actCopyCF = act(QStringLiteral("actCopyCF"), QStringLiteral("Copy CF"));
    actSyncCF = act(QStringLiteral("actSyncCF"), QStringLiteral("Sync CF"));
    actAddCF = act(QStringLiteral("actAddCF"), QStringLiteral("Add CodeFrame"));
    actEditCF = act(QStringLiteral("actEditCF"), QStringLiteral("Edit CodeFrame"));
    actDeleteCF = act(QStringLiteral("actDeleteCF"), QStringLiteral("Delete CodeFrame"));
    actPopupCFEditor = act(QStringLiteral("actPopupCFEditor"), QStringLiteral("Popup CFEditor"));
    actUploadCFs = act(QStringLiteral("actUploadCFs"), QStringLiteral("tUpload CodeFrames (*csv)"));

    // Each action calls its handler with no arguments; triggered's checked value is dropped, and
    // actSetRequiredExecute reads the check mark itself.
    auto run = [this](QAction *a, void (TfrQList::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    run(actAdd, &TfrQList::actAddExecute);
    run(actInsert, &TfrQList::actInsertExecute);
    run(actDelete, &TfrQList::actDeleteExecute);
    run(actRenumber, &TfrQList::actRenumberExecute);
    run(actMoveUp, &TfrQList::actMoveUpExecute);
    run(actMoveDown, &TfrQList::actMoveDownExecute);
    run(actCopyQu, &TfrQList::actCopyQuExecute);
    run(actFindQno, &TfrQList::actFindQnoExecute);
    run(actSetRequired, &TfrQList::actSetRequiredExecute);
    run(actCopyCF, &TfrQList::actCopyCFExecute);
    run(actSyncCF, &TfrQList::actSyncCFExecute);
    run(actAddCF, &TfrQList::actAddCFExecute);
    run(actEditCF, &TfrQList::actEditCFExecute);
    run(actDeleteCF, &TfrQList::actDeleteCFExecute);
    run(actPopupCFEditor, &TfrQList::actPopupCFEditorExecute);
    run(actUploadCFs, &TfrQList::actUploadCFsExecute);
}

namespace {

// The kind tool bar, top to bottom: each button adds (or, dragged, places) a question of
// its kind; the first line of its hint is its caption.
struct TKindButtonRow
{
    // A pointer to a member, so the loop in buildQuestionsPage stores each new button in its named
    // field.
    QToolButton *TfrQList::*button;
    const char *name;
    int kind;
    const char *hint;
    bool draggable = true;
};

// The table's order is the top-to-bottom order of the kind tool bar; every row except tbUdf keeps
// the default of draggable.
const TKindButtonRow kKindButtons[] = {
    {&TfrQList::tbPage, "tbPage", qkPageBlock, "Page block\r\nShow multiple questions on a page"},
    {&TfrQList::tbIf, "tbIf", qkIfBlock, "If block\r\nIf.. then Ask block"},
    {&TfrQList::tbLoop, "tbLoop", qkLoopBlock, "Loop block\r\nRepeat questions on loop"},
    {&TfrQList::tbSkip, "tbSkip", qkSkip, "Skip to.  \r\nIf... then skip to  "},
    {&TfrQList::tbVariable, "tbVariable", qkVariable,
     "Variables\r\nRedefinition of data \r\n(no question displayed)"},
    {&TfrQList::tbQuota, "tbQuota", qkQuotaCheck, "Quota Check"},
    {&TfrQList::tbAdvanced, "tbAdvanced", qkTradeOff, "Advanced\r\nTrade-off, AHP"},
    {&TfrQList::tbNull, "tbNull", qkNull, "Null item"},
    {&TfrQList::tbGrid, "tbGrid", qkHorizontalGrid,
     "Grid (Tabular form)\r\nHorizontal, Vertical, Exclusive"},
    {&TfrQList::tbRank, "tbRank", qkRankOrder, "Rank order"},
    {&TfrQList::tbOpenText, "tbOpenText", qkShortText, "Open Text\r\nString, Essary"},
    {&TfrQList::tbScale, "tbScale", qkHorizontalScale, "Scale\r\nHorizontal scale, Slide"},
    {&TfrQList::tbNumeric, "tbNumeric", qkInteger, "Numeric\r\nInteger, Constant sum"},
    {&TfrQList::tbChoice, "tbChoice", qkChoice, "Choice\r\nSingle, Multiple choice"},
    {&TfrQList::tbDisplay, "tbDisplay", qkTextDisplay, "Display\r\nText display, UDF form"},
    {&TfrQList::tbUdf, "tbUdf", qkUserDefinedForm,
     "User Defined Format\r\nFree formatting mixed types", false},
    {&TfrQList::tbSection, "tbSection", qkSection, "Section"},
};

// A menu item: the action given, or (without one) a new item of that name and caption.
QAction *addMenuItem(QMenu *menu, const QString &name, QAction *action, const QString &caption)
{
    // With an action, that action is added and returned unchanged; name and caption are used only
    // for a new item, which the menu owns.
    if (action) {
        menu->addAction(action);
        return action;
    }
    auto *item = new QAction(caption, menu);
    item->setObjectName(name);
    menu->addAction(item);
    return item;
}

} // namespace

// The pages are filled in this order because the question menu connects to the tree that
// buildQuestionsPage creates.
void TfrQList::buildLayout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The tabs sit at the bottom of the frame.
    PageControl1->setTabPosition(QTabWidget::South);
    outer->addWidget(PageControl1);
    tsQnnr = new QWidget(PageControl1);
    tsQnnr->setObjectName(QStringLiteral("tsQnnr"));
    tsCF = new QWidget(PageControl1);
    tsCF->setObjectName(QStringLiteral("tsCF"));
    tsLibQs = new QWidget(PageControl1);
    tsLibQs->setObjectName(QStringLiteral("tsLibQs"));
    PageControl1->addTab(tsQnnr, QStringLiteral("Questions"));
    PageControl1->addTab(tsCF, QStringLiteral("CodeFrames"));
    PageControl1->addTab(tsLibQs, QStringLiteral("Library Questions"));

    buildQuestionsPage();
    buildQuestionMenu();
    buildCodeFramesPage();
}

// "Questions": the command bar, the tree with the kind tool bar beside it, the search.
void TfrQList::buildQuestionsPage()
{
    auto *qLay = new QVBoxLayout(tsQnnr);
    qLay->setContentsMargins(0, 0, 0, 0);
    tbActions = new QToolBar(tsQnnr);
    tbActions->setObjectName(QStringLiteral("tbActions"));
    // setText after setDefaultAction sets the caption; later changes of the action copy its icon
    // text to the button again, which is why the move actions get one.
    auto actionButton = [this](const QString &name, QAction *a, const QString &caption) {
        auto *b = new QToolButton(tbActions);
        b->setObjectName(name);
        b->setDefaultAction(a);
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        tbActions->addWidget(b);
        return b;
    };
    tbDelete = actionButton(QStringLiteral("tbDelete"), actDelete, QStringLiteral("Delete"));
    tbMoveDown =
        actionButton(QStringLiteral("tbMoveDown"), actMoveDown, QStringLiteral("Move Down"));
    tbMoveUp = actionButton(QStringLiteral("tbMoveUp"), actMoveUp, QStringLiteral("Move Up"));
    tbRenumber =
        actionButton(QStringLiteral("tbRenumber"), actRenumber, QStringLiteral("Renumber"));
    qLay->addWidget(tbActions);

    auto *middle = new QHBoxLayout;
    tvQList = new TQuestionTree(this, tsQnnr);
    tvQList->setObjectName(QStringLiteral("tvQList"));
    tvQList->setHeaderHidden(true);
    tvQList->setColumnCount(1);
    tvQList->setRootIsDecorated(true);
    tvQList->setSelectionMode(QAbstractItemView::SingleSelection);
    tvQList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvQList->setDragEnabled(true);
    tvQList->setAcceptDrops(true);
    tvQList->setDropIndicatorShown(true);
    tvQList->setDragDropMode(QAbstractItemView::DragDrop);
    // The vetoing selection model replaces the tree's own, so every change of the current node
    // goes through TQListSelectionModel.
    tvQList->setSelectionModel(new TQListSelectionModel(tvQList->model(), this));
    tvQList->setContextMenuPolicy(Qt::CustomContextMenu);
    middle->addWidget(tvQList, 1);
    tbQTypes = new QToolBar(tsQnnr);
    tbQTypes->setObjectName(QStringLiteral("tbQTypes"));
    tbQTypes->setOrientation(Qt::Vertical);
    // Each table row makes one button and stores it in its member, for example tbPage, through the
    // pointer to member.
    for (const TKindButtonRow &k : kKindButtons)
        this->*k.button =
            kindButton(QLatin1String(k.name), k.kind, QString::fromUtf8(k.hint), k.draggable);
    tbCopyQu = new QToolButton(tbQTypes);
    tbCopyQu->setObjectName(QStringLiteral("tbCopyQu"));
    tbCopyQu->setDefaultAction(actCopyQu);
    actCopyQu->setIcon(CommandIcon(QStringLiteral("copy")));
    tbCopyQu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbCopyQu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tbQTypes->addWidget(tbCopyQu);
    middle->addWidget(tbQTypes);
    qLay->addLayout(middle, 1);

    auto *find = new QHBoxLayout;
    edQno = new QLineEdit(tsQnnr);
    edQno->setObjectName(QStringLiteral("edQno"));
    // The validator lets through only digits or nothing, so the search receives a number or an
    // empty text, which finds nothing.
    edQno->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edQno));
    btnSearchQno = new QPushButton(actFindQno->text(), tsQnnr);
    btnSearchQno->setObjectName(QStringLiteral("btnSearchQno"));
    // The button and Return both run the Find action, so there is one search path.
    connect(btnSearchQno, &QPushButton::clicked, actFindQno, &QAction::trigger);
    connect(edQno, &QLineEdit::returnPressed, actFindQno, &QAction::trigger);
    find->addWidget(edQno, 1);
    find->addWidget(btnSearchQno);
    qLay->addLayout(find);

    // The tree's own item signals stay with Qt's original selection model: listen to ours.
    connect(tvQList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &now, const QModelIndex &) {
                // Rebuilds, moves and inserts made by the program raise mUpdating, so they do not
                // load a question into the editor.
                if (mUpdating == 0)
                    tvQListChange(tvQList->itemFromIndex(now));
            });
}

void TfrQList::buildQuestionMenu()
{
    // One context menu serves every node; its commands act on the current node, not on the node
    // under the mouse.
    pumQNode = new QMenu(this);
    pumQNode->setObjectName(QStringLiteral("pumQNode"));
    addMenuItem(pumQNode, {}, actAdd, {});
    addMenuItem(pumQNode, {}, actInsert, {});
    // Nothing defines what "Add Child" would add: present, as the layout has it, but
    // disabled rather than doing nothing.
    addMenuItem(pumQNode, QStringLiteral("mniAddChild"), nullptr, QStringLiteral("Add Child"))
        ->setEnabled(false);
    addMenuItem(pumQNode, {}, actDelete, {});
    addMenuItem(pumQNode, {}, actSetRequired, {});
    QAction *saveQnnr = addMenuItem(pumQNode, QStringLiteral("mniSaveQnnr"), nullptr,
                                    QStringLiteral("Save Questionnaire"));
    // The Save item only emits SaveRequested; whatever is connected to it does the saving.
    connect(saveQnnr, &QAction::triggered, this, &TfrQList::SaveRequested);
    // The click point is in viewport coordinates and is mapped to the screen for the popup.
    connect(tvQList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pumQNode->popup(tvQList->viewport()->mapToGlobal(at)); });
}

// "CodeFrames": the tree of the project's code frames, its buttons and its menu.
void TfrQList::buildCodeFramesPage()
{
    // The code-frame tree has no vetoing selection model; selecting in it only picks the frame for
    // the code-frame commands.
    auto *cLay = new QVBoxLayout(tsCF);
    cLay->setContentsMargins(0, 0, 0, 0);
    tvCList = new QTreeWidget(tsCF);
    tvCList->setObjectName(QStringLiteral("tvCList"));
    tvCList->setHeaderHidden(true);
    tvCList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvCList->setContextMenuPolicy(Qt::CustomContextMenu);
    cLay->addWidget(tvCList, 1);
    auto *cfButtons = new QHBoxLayout;
    bbtnCodeCopy = new QPushButton(actCopyCF->text(), tsCF);
    bbtnCodeCopy->setObjectName(QStringLiteral("bbtnCodeCopy"));
    bbtnCodeSync = new QPushButton(actSyncCF->text(), tsCF);
    bbtnCodeSync->setObjectName(QStringLiteral("bbtnCodeSync"));
    // The buttons and the menu items run the same actions, so both follow the same enabled state.
    connect(bbtnCodeCopy, &QPushButton::clicked, actCopyCF, &QAction::trigger);
    connect(bbtnCodeSync, &QPushButton::clicked, actSyncCF, &QAction::trigger);
    cfButtons->addWidget(bbtnCodeCopy);
    cfButtons->addWidget(bbtnCodeSync);
    cLay->addLayout(cfButtons);
    pumCodeFrame = new QMenu(this);
    pumCodeFrame->setObjectName(QStringLiteral("pumCodeFrame"));
    addMenuItem(pumCodeFrame, {}, actCopyCF, {});
    addMenuItem(pumCodeFrame, {}, actSyncCF, {});
    addMenuItem(pumCodeFrame, {}, actAddCF, {});
    addMenuItem(pumCodeFrame, {}, actEditCF, {});
    addMenuItem(pumCodeFrame, {}, actDeleteCF, {});
    addMenuItem(pumCodeFrame, {}, actUploadCFs, {});
    // Code frames have no archived state to set: these two stay disabled.
    addMenuItem(pumCodeFrame, QStringLiteral("mniArchiveCF"), nullptr,
                QStringLiteral("Archive CodeFrame"))
        ->setEnabled(false);
    addMenuItem(pumCodeFrame, QStringLiteral("mniUnarchiveCF"), nullptr,
                QStringLiteral("Unarchive CodeFrame"))
        ->setEnabled(false);
    // As with the question tree, the popup point is mapped from the viewport to the screen.
    connect(tvCList, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        pumCodeFrame->popup(tvCList->viewport()->mapToGlobal(at));
    });
}

void TfrQList::ShowQuestionsTab()
{
    PageControl1->setCurrentWidget(tsQnnr);
}

// ---------------------------------------------------------------- project

void TfrQList::SetEditorHost(TEditorHost *host)
{
    // The old host's QuestionWritten is disconnected from this frame first, so a replaced host no
    // longer refreshes nodes here.
    if (EditorHost)
        disconnect(EditorHost, &TFrame::QuestionWritten, this, nullptr);
    EditorHost = host;
    if (host)
        connect(host, &TFrame::QuestionWritten, this, [this](TQuestion *question) {
            // A name, title or condition just written shows in the tree at once.
            UpdateNode(NodeOf(question));
        });
}

// The base frame, then the host's editors, then the signal's listeners get the new question, in
// this order; null clears them all.
void TfrQList::setCQ(TQuestion *question)
{
    TFrame::setCQ(question);
    if (EditorHost)
        EditorHost->setCQ(question);
    // Listeners of CurrentQuestionChanged therefore see the host already showing the question.
    emit CurrentQuestionChanged(question);
}

TQuestion *TfrQList::CurrentQuestion() const
{
    return selectedQuestion();
}

// Only the direct children of the current node are returned, in tree order; children without a
// question are skipped, and no current node gives an empty list.
QList<TQuestion *> TfrQList::CurrentChildQuestions() const
{
    QList<TQuestion *> out;
    // The current node, selected or about to be: the CQ notification comes while a click
    // has moved the current node but not yet the selection.
    QTreeWidgetItem *n = tvQList->currentItem();
    if (!n)
        return out;
    for (int i = 0; i < n->childCount(); ++i)
        if (TQuestion *q = qtree::NodeQuestion(n->child(i)))
            out << q;
    return out;
}

// Gives null while the current node is not also selected, for example right after a refused
// change.
TQuestion *TfrQList::selectedQuestion() const
{
    // Asked of the selection model: the items' own selected flag follows only Qt's
    // original selection model, not the vetoing one.
    QTreeWidgetItem *n = tvQList->currentItem();
    return n && tvQList->selectionModel()->isSelected(tvQList->indexFromItem(n))
               ? qtree::NodeQuestion(n)
               : nullptr;
}

// The same PID is a no-op that succeeds; any other first closes an open project; an empty PID only
// closes and succeeds.
bool TfrQList::SetPID(const QString &pid)
{
    if (pid == PID)
        return true;
    bool ok = true;
    Guarded(QStringLiteral("QList.setPID error"), [&] {
        if (mOwnedQnnr || !PID.isEmpty())
            CloseProject();
        PID = pid;
        if (PID.isEmpty())
            return;
        // The flag is cleared before loading, so abandonLoad later releases the server flag only
        // if this load's GetQDef succeeded.
        mFlagTaken = false;
        bool loaded = false;
        try {
            loaded = LoadQuestionnaire();
        } catch (...) {
            // An exception from loading is reported here and then handled exactly like a false
            // result.
            Prompts().ShowMessage(QStringLiteral("QList.setPID error"));
            loaded = false;
        }
        if (loaded) {
            LoadCodeFrameTree();
            // Each project starts with its own empty store for deleted questions.
            DeletedQuestions = std::make_unique<TQuestionnaire>();
            return;
        }
        ok = false;
        abandonLoad(pid);
        Prompts().ShowMessage(QStringLiteral("Cannot open project ") + pid);
    });
    // Enabling is updated after success, failure and close alike.
    updateEnabling();
    return ok;
}

// Drops a failed load and, when this session took the server's edit flag, gives it back; errors
// from that release are ignored.
void TfrQList::abandonLoad(const QString &pid)
{
    // A half-open project is dropped whole, so that nothing can save it over the real one;
    // the edit flag goes back only when this session's request took it.
    const bool release = mFlagTaken;
    // The flag is read before CloseProject, which sets mFlagTaken back to false.
    CloseProject();
    PID.clear();
    if (release && GetDataService()) {
        try {
            CloseProjectOnServer(pid);
        } catch (const EMVError &) {}
    }
}

void TfrQList::SetDescription(const QString &description)
{
    // Kept on the frame too, so a questionnaire loaded later receives it in LoadQuestionnaire.
    Description = description;
    if (Qnnr())
        Qnnr()->Description = description;
}

void TfrQList::clearTrees()
{
    // The rollback puts the counter back at scope exit, also when clearing throws.
    const QScopedValueRollback updating(mUpdating, mUpdating + 1);
    tvQList->clear();
    tvCList->clear();
}

void TfrQList::CloseProject()
{
    // Nodes point to questions, so the trees go first; the editor drops its question, and the
    // release listener is removed, before the questionnaire is freed.
    Guarded(QStringLiteral("QList.CloseProject Error"), [&] {
        clearTrees();
        setCQ(nullptr);
        if (mOwnedQnnr && mReleaseListener)
            mOwnedQnnr->CodeFrames->RemoveReleaseListener(mReleaseListener);
        // Zero means no listener, which the checks in CloseProject and the destructor rely on.
        mReleaseListener = 0;
        DeletedQuestions.reset();
        // The base frame lets go of the pointer before the owned questionnaire is destroyed, so it
        // never holds a freed one.
        TFrame::SetQnnr(nullptr);
        mOwnedQnnr.reset();
        bdsQdf.close();
        bdsCodeFrames.close();
        bdsCodeOptions.close();
        mFlagTaken = false;
    });
    updateEnabling();
}

bool TfrQList::LoadQuestionnaire()
{
    // Data sets left open from an earlier load are closed before the service fills them again.
    for (TMVDataSet *ds : {&bdsQdf, &bdsCodeFrames, &bdsCodeOptions})
        if (ds->active())
            ds->close();
    if (!GetQDef(PID, true, bdsQdf))
        return false;
    // From here on a failure has to give back what GetQDef took; SetPID's abandonLoad reads this
    // flag.
    mFlagTaken = true;
    // A false from either call returns before any questionnaire is built, leaving the frame
    // without one.
    if (!GetCodeFrames(PID, bdsCodeFrames) || !GetCodeOptions(PID, bdsCodeOptions))
        return false;
    if (!bdsQdf.active())
        bdsQdf.open();
    if (!bdsCodeOptions.active())
        bdsCodeOptions.open();
    mOwnedQnnr = TQuestionnaire::CreateForProject(PID);
    TFrame::SetQnnr(mOwnedQnnr.get());
    const TQnnrLoadReport report =
        mOwnedQnnr->LoadFromDataSets(bdsQdf, bdsCodeFrames, bdsCodeOptions);
    mOwnedQnnr->Description = Description;
    // A changed frame redraws its node's codes at once.
    mOwnedQnnr->CodeFrames->OnFrameChanged = [this](TCodeFrame &f) { UpdateCFNode(&f); };
    // Deleting the item removes its row, which also drops the frame-id index.
    mReleaseListener = mOwnedQnnr->CodeFrames->AddReleaseListener([this](int cfid, TFrameRelease) {
        // The node must not outlive its frame.
        if (QTreeWidgetItem *n = CFNodeOf(cfid))
            delete n;
    });
    // The tree is built before the host receives the questionnaire and before a node is selected.
    BuildQuestionTree();
    // The host's editor frames get the questionnaire before the first question.
    if (EditorHost)
        EditorHost->SetQnnr(mOwnedQnnr.get());
    // The last top-level node becomes current; a trailing Block End is passed over for the node
    // before it in depth-first order.
    QTreeWidgetItem *last = qtree::LastTopLevel(tvQList);
    if (last && qtree::NodeKind(last) == qkBlockEnd)
        last = qtree::PrevDF(last);
    if (last)
        SelectNode(last);
    // For example, a stopped cycle and appended questions 12 and 15 give the cycle sentence
    // followed by "... added at the end: 12, 15"; with neither, no message appears.
    if (!report.appended.isEmpty() || report.cycleStopped) {
        QStringList numbers;
        for (int n : report.appended)
            numbers << mv::IntToStr(n);
        QString text = report.cycleStopped
                           ? QStringLiteral("The question tree of this project leads back to "
                                            "itself; the walk was stopped.")
                           : QString();
        if (!numbers.isEmpty()) {
            if (!text.isEmpty())
                text += u' ';
            text += QStringLiteral("Questions not reached through the question tree were added "
                                   "at the end: ")
                    + numbers.join(QStringLiteral(", "));
        }
        Prompts().ShowMessage(text);
    }
    return true;
}

// ---------------------------------------------------------------- trees

int TfrQList::NodeImage(const TQuestion *q)
{
    if (!q)
        return qkNull;
    const int subType = q->GetIntOption(opSubType);
    const TKindTraits &traits = KindTraits(q->QType, subType);
    if (traits.multiSelectImage && q->GetFlag(qfMultiSelect))
        return qkMultipleChoice;
    if (traits.image == kOwnKindImage)
        return q->QType;
    return traits.image == kSubTypeImage ? subType : traits.image;
}

// Nodes without a question are left as they are; errors are reported by Guarded rather than
// thrown.
void TfrQList::UpdateNode(QTreeWidgetItem *node)
{
    if (!node)
        return;
    Guarded(QStringLiteral("QList.UpdateTVNode error "), [&] {
        const TQuestion *q = qtree::NodeQuestion(node);
        if (!q)
            return;
        showNode(node, *q, NodeImage(q));
    });
}

void TfrQList::BuildQuestionTree()
{
    // The rebuild raises the counter, so clearing and inserting neither ask the veto nor load a
    // question.
    const QScopedValueRollback updating(mUpdating, mUpdating + 1);
    tvQList->clear();
    QTreeWidgetItem *prev = nullptr;
    if (TQuestionnaire *qnnr = Qnnr()) {
        // Nodes follow the questionnaire's order; qtree::AppendInOrder decides where each goes
        // relative to the node before it.
        for (int i = 0; i < qnnr->Count(); ++i) {
            TQuestion *q = qnnr->Items(i);
            prev = qtree::AppendInOrder(tvQList, prev);
            qtree::SetNodeQuestion(prev, q);
            UpdateNode(prev);
        }
    }
    // Every level is opened, so all questions are visible after a load.
    tvQList->expandAll();
}

// Only top-level nodes are indexed; with two nodes for one id the first wins; an unknown id gives
// null.
QTreeWidgetItem *TfrQList::CFNodeOf(int cfid) const
{
    // Asked whenever a frame changes, which committing a question's codes does: one pass
    // over the frames serves until a frame's node comes or goes.
    if (mCFNodeIndex.isEmpty())
        for (int i = 0; i < tvCList->topLevelItemCount(); ++i) {
            QTreeWidgetItem *n = tvCList->topLevelItem(i);
            const int id = n->data(0, CFIDRole).toInt();
            if (!mCFNodeIndex.contains(id))
                mCFNodeIndex.insert(id, n);
        }
    return mCFNodeIndex.value(cfid);
}

namespace {

// A frame's node with its codes as children, not yet in a tree.
QTreeWidgetItem *newCFNode(const TCodeFrame &frame)
{
    auto *node = new QTreeWidgetItem;
    node->setText(0, frame.Title());
    node->setData(0, TfrQList::CFIDRole, frame.CFID);
    return node;
}

// A numeric code is written as its number, so "007" shows as "7=" plus its text; any other code is
// shown as stored, for example "A=" plus its text.
void showCodes(QTreeWidgetItem *node, const TCodeFrame &frame)
{
    QList<QTreeWidgetItem *> codes;
    codes.reserve(frame.Count());
    for (int i = 0; i < frame.Count(); ++i) {
        const QString code = frame.CodeStrAt(i);
        const auto number = mv::TryStrToInt(code);
        auto *child = new QTreeWidgetItem;
        child->setText(0, (number ? mv::IntToStr(*number) : code) + u'=' + frame.TextAt(i));
        codes.append(child);
    }
    // All code nodes go in with one call.
    node->addChildren(codes);
}

} // namespace

// Frames that come back null are skipped; adding the nodes in one call drops the index once rather
// than once per frame.
void TfrQList::LoadCodeFrameTree()
{
    tvCList->clear();
    if (TQuestionnaire *qnnr = Qnnr()) {
        // The tree is empty: every frame gets a new node, without looking for one, and the
        // nodes go in at once.
        QList<QTreeWidgetItem *> nodes;
        nodes.reserve(qnnr->CodeFrames->Count());
        for (int i = 0; i < qnnr->CodeFrames->Count(); ++i) {
            const TCodeFrame *frame = qnnr->CodeFrames->FrameAt(i);
            if (!frame)
                continue;
            QTreeWidgetItem *node = newCFNode(*frame);
            showCodes(node, *frame);
            nodes.append(node);
        }
        tvCList->addTopLevelItems(nodes);
    }
    tvCList->expandAll();
}

// A frame with no node yet, for example a new one, gets one at the end; an existing node keeps its
// place.
void TfrQList::UpdateCFNode(TCodeFrame *frame)
{
    if (!frame)
        return;
    QTreeWidgetItem *node = CFNodeOf(frame->CFID);
    if (!node) {
        node = newCFNode(*frame);
        tvCList->addTopLevelItem(node);
    }
    // The old code children are taken out and freed; child rows are not indexed, so the frame-id
    // index survives this.
    qDeleteAll(node->takeChildren());
    showCodes(node, *frame);
    node->setExpanded(true);
}

namespace {

// Calls `drop` before an index of the tree's items could hold a stale pointer: on any change
// of the rows (of the top level only where `topLevelOnly`; deeper rows are not indexed) and
// on any change of `role`, the value the index is keyed by.
void dropOnShapeChange(QTreeWidget *tree, int role, bool topLevelOnly, QObject *context,
                       const std::function<void()> &drop)
{
    QAbstractItemModel *model = tree->model();
    // A row change under a valid parent is a change below the top level, which counts only when
    // topLevelOnly is false.
    const auto rows = [=](const QModelIndex &parent) {
        if (!topLevelOnly || !parent.isValid())
            drop();
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, context, rows);
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, context, rows);
    // For a top-level-only index, a move drops it when either end of the move is the top level.
    QObject::connect(model, &QAbstractItemModel::rowsMoved, context,
                     [=](const QModelIndex &from, int, int, const QModelIndex &to) {
                         if (!topLevelOnly || !from.isValid() || !to.isValid())
                             drop();
                     });
    // clear() resets the model, so each clear drops the index.
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, context, drop);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, context, drop);
    QObject::connect(model, &QAbstractItemModel::dataChanged, context,
                     [=](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                         // An empty role list means every role may have changed; edits of only the
                         // displayed text keep the index.
                         if (roles.isEmpty() || roles.contains(role))
                             drop();
                     });
}

} // namespace

// The question index covers every depth, so any row change anywhere drops it; the frame index
// drops only for top-level changes.
void TfrQList::watchTreeShapes()
{
    // NodeOf's and CFNodeOf's indexes hold item pointers: any change of the rows, or of the
    // question or frame a node carries, drops them before a pointer could go stale.
    dropOnShapeChange(tvQList, qtree::QuestionRole, false, this, [this] { mNodeIndex.clear(); });
    dropOnShapeChange(tvCList, CFIDRole, true, this, [this] { mCFNodeIndex.clear(); });
}

// Null gives null; with two nodes for one question the first in depth-first order wins.
QTreeWidgetItem *TfrQList::NodeOf(const TQuestion *question) const
{
    if (!question)
        return nullptr;
    // Asked on every write of a question: one walk serves until the tree changes shape.
    if (mNodeIndex.isEmpty())
        for (QTreeWidgetItem *n : qtree::DepthFirst(tvQList))
            if (const TQuestion *q = qtree::NodeQuestion(n); q && !mNodeIndex.contains(q))
                mNodeIndex.insert(q, n);
    return mNodeIndex.value(question);
}

// Makes the questionnaire the tree: its order becomes depth-first order and each question's links
// are rewritten as question numbers. For example, with A, a block B holding C and its Block End E,
// then D, positions are 0 to 4; B gets Ord 2, First_Child C's number and opBlockEndOrder 4; C gets
// B's number as Parent and E's as Next_Sibling; D gets Parent 0.
bool TfrQList::TreeToQuestionnaire()
{
    TQuestionnaire *qnnr = Qnnr();
    if (!qnnr)
        return false;
    const QList<QTreeWidgetItem *> nodes = qtree::DepthFirst(tvQList);
    QHash<const QTreeWidgetItem *, int> position;
    position.reserve(nodes.size());
    // Each node's next sibling by position: a node asked for its own place would search
    // its level.
    QHash<const QTreeWidgetItem *, QTreeWidgetItem *> nextSibling;
    nextSibling.reserve(nodes.size());
    // Top-level siblings are filled here, children's in the main loop; a last sibling has no entry
    // and so gets number 0.
    for (int i = 0; i + 1 < tvQList->topLevelItemCount(); ++i)
        nextSibling.insert(tvQList->topLevelItem(i), tvQList->topLevelItem(i + 1));
    std::vector<TQuestion *> order;
    order.reserve(size_t(std::max<qsizetype>(qnnr->Count(), nodes.size())));
    QSet<const TQuestion *> shown;
    shown.reserve(nodes.size());
    for (int i = 0; i < nodes.size(); ++i) {
        QTreeWidgetItem *n = nodes[i];
        TQuestion *q = qtree::NodeQuestion(n);
        // Every node has to carry a question; the whole sync stops with an error otherwise.
        if (!q)
            throw EMVError(kNotOfTheQuestionnaire);
        order.push_back(q);
        shown.insert(q);
        position.insert(n, i);
        for (int c = 0; c + 1 < n->childCount(); ++c)
            nextSibling.insert(n->child(c), n->child(c + 1));
    }
    // The questions the tree no longer shows go behind it, in their order.
    for (int i = 0; i < qnnr->Count(); ++i)
        if (!shown.contains(qnnr->Items(i)))
            order.push_back(qnnr->Items(i));
    try {
        qnnr->Reorder(order);
    } catch (const std::invalid_argument &) {
        throw EMVError(kNotOfTheQuestionnaire);
    }
    // Only what the tree shows is the questionnaire.
    while (qnnr->Count() > nodes.size()) {
        if (!DeletedQuestions)
            DeletedQuestions = std::make_unique<TQuestionnaire>();
        DeletedQuestions->AddQuestion(qnnr->Extract(qnnr->Count() - 1));
    }
    auto number = [](const QTreeWidgetItem *n) {
        const TQuestion *q = qtree::NodeQuestion(n);
        return q ? q->Qnumber : 0;
    };
    for (int i = 0; i < nodes.size(); ++i) {
        QTreeWidgetItem *n = nodes[i];
        TQuestion *q = qtree::NodeQuestion(n);
        // Ord counts from 1 in depth-first order.
        q->Ord = i + 1;
        q->Parent = number(n->parent());
        q->First_Child = n->childCount() > 0 ? number(n->child(0)) : 0;
        q->Next_Sibling = number(nextSibling.value(n));
        // A block start points to its last child's depth-first position plus one, and that Block
        // End takes the block's kind in Flags; a childless block start points at its own Ord.
        if (KindTraits(q->QType).blockStart) {
            if (n->childCount() > 0) {
                QTreeWidgetItem *last = n->child(n->childCount() - 1);
                q->SetIntOption(opBlockEndOrder, position.value(last) + 1);
                if (qtree::NodeKind(last) == qkBlockEnd)
                    qtree::NodeQuestion(last)->Flags = q->QType;
            } else {
                q->SetIntOption(opBlockEndOrder, q->Ord);
            }
        }
    }
    return true;
}

// Saving is refused while no project is loaded, so an empty questionnaire can never go over the
// server's copy.
bool TfrQList::Save()
{
    // Without a loaded questionnaire there is nothing that may go over the server's copy.
    if (!mOwnedQnnr || PID.isEmpty())
        return false;
    // Each step that fails says which it was and why; a later step runs only after the
    // earlier ones are done.
    const auto step = [](const QString &name, const std::function<void()> &body) {
        bool done = false;
        GuardedStep(QStringLiteral("Error on SaveToQuestionnaire: ") + name, [&] {
            body();
            done = true;
        });
        return done;
    };
    bool ok = false;
    // The tables are written only after the tree sync succeeded, and the upload only after the
    // tables; a failed step skips the rest and leaves ok false.
    if (step(QStringLiteral("the tree"), [&] { TreeToQuestionnaire(); })
        && step(QStringLiteral("the tables"),
                [&] { mOwnedQnnr->SaveToDataSets(&bdsQdf, &bdsCodeFrames, &bdsCodeOptions); }))
        step(QStringLiteral("the upload"), [&] {
            IMVEdit *service = GetDataService();
            // A missing service throws inside the step, so it is reported as an upload failure.
            if (!service)
                throw ENoDataService();
            // The calls short-circuit: a false from the question definitions sends neither the
            // frames nor the options, and ok is true only when all three succeed.
            ok = service->SetQDef(PID, bdsQdf) && service->SetCodeFrames(PID, bdsCodeFrames)
                 && service->SetCodeOptions(PID, bdsCodeOptions);
        });
    return ok;
}

// ---------------------------------------------------------------- new questions

int TfrQList::NextQnumber() const
{
    // The highest number in the tree, in the questionnaire and among frame keys below 100001
    // (taken by magnitude), plus one: with questions up to 40 and a frame key of -57 the result is
    // 58.
    int top = 0;
    for (const QTreeWidgetItem *n : qtree::DepthFirst(tvQList))
        if (const TQuestion *q = qtree::NodeQuestion(n))
            top = std::max(top, q->Qnumber);
    if (const TQuestionnaire *qnnr = Qnnr()) {
        for (int i = 0; i < qnnr->Count(); ++i)
            top = std::max(top, qnnr->Items(i)->Qnumber);
        // A frame still stored under a question's id (a deleted question's frames survive
        // a reload) must not be taken over by a new question of that number.
        for (int key : qnnr->CodeFrames->Keys()) {
            const int id = key < 0 ? -key : key;
            if (id < 100001)
                top = std::max(top, id);
        }
    }
    return top + 1;
}

// The new question is not yet in the questionnaire; the project id is the questionnaire's name
// when one is loaded, else the PID.
std::unique_ptr<TQuestion> TfrQList::NewQuestion(int kind)
{
    std::unique_ptr<TQuestion> q = CreateQuestion(kind);
    q->SetProjectID(Qnnr() ? Qnnr()->Name : PID);
    // Numbers are taken one at a time against what already exists, so a block start's Block End,
    // numbered after the start is added, gets the next number.
    q->SetQnumber(NextQnumber());
    q->SetQType(kind);
    if (kind == qkRankOrder)
        q->SetIntOption(opSubType, qkRankOrder);
    // A page block read back from its row carries its sub-type: give it the same one now,
    // so the first save already writes what every later save writes.
    if (kind == qkPageBlock)
        q->SetIntOption(opSubType, q->GetFlag(qfShareBattery) ? qkShareBattery : qkPageBlock);
    // Every question made here, including copies, starts in preview mode.
    q->PreviewMode = true;
    return q;
}

bool TfrQList::CanPlace(int kind, QTreeWidgetItem *node) const
{
    return qtree::CanPlace(kind, node);
}

// Inserts the node before `before`, hands the question to the questionnaire and, for a block
// start, adds its Block End as the node's child. For example, a block numbered 58 gets an end
// numbered 59 named "BE_#58", titled "Block End to #58", and the two FSize values point at each
// other. With no question or no questionnaire nothing is inserted, null comes back and the
// question is destroyed with its pointer.
QTreeWidgetItem *TfrQList::AddQuestion(QTreeWidgetItem *before, std::unique_ptr<TQuestion> question)
{
    if (!question || !Qnnr())
        return nullptr;
    TQuestion *q = question.get();
    auto *node = new QTreeWidgetItem();
    qtree::SetNodeQuestion(node, q);
    {
        const QScopedValueRollback updating(mUpdating, mUpdating + 1);
        // The insert runs with the counter raised, so it neither asks the veto nor loads a
        // question.
        qtree::InsertBefore(tvQList, node, before);
    }
    // The questionnaire takes ownership; q stays valid as the pointer the node carries.
    Qnnr()->AddQuestion(std::move(question));
    showNode(node, *q, q->QType);
    if (qtree::IsBlockStart(q->QType)) {
        std::unique_ptr<TQuestion> end = CreateQuestion(qkBlockEnd);
        end->SetProjectID(q->ProjectID);
        end->SetQnumber(NextQnumber());
        end->Flags = q->QType;
        end->FSize = q->Qnumber;
        const QString n = mv::IntToStr(q->Qnumber);
        end->SetQName(QStringLiteral("BE_#") + n);
        end->SetStrOption(opTitle, QStringLiteral("Block End to #") + n);
        q->FSize = end->Qnumber;
        auto *endNode = new QTreeWidgetItem(node);
        qtree::SetNodeQuestion(endNode, end.get());
        showNode(endNode, *end, qkBlockEnd);
        Qnnr()->AddQuestion(std::move(end));
        // The block start is shown again now that its FSize names the end.
        showNode(node, *q, q->QType);
        node->setExpanded(true);
    }
    return node;
}

void TfrQList::placeNew(std::unique_ptr<TQuestion> question, QTreeWidgetItem *before)
{
    // The new node is selected through the veto, so the editor first saves the question shown;
    // when that is refused the new node stays in the tree without being current.
    if (QTreeWidgetItem *node = AddQuestion(before, std::move(question)))
        SelectNode(node);
}

// Returns whether the node really became current; a veto leaves the old node, and null clears the
// current node only if the veto allows it.
bool TfrQList::SelectNode(QTreeWidgetItem *node)
{
    tvQList->setCurrentItem(node);
    return tvQList->currentItem() == node;
}

// ---------------------------------------------------------------- moves and deletes

void TfrQList::MoveNode(QTreeWidgetItem *node, QTreeWidgetItem *target)
{
    if (!node)
        return;
    // Taking a node out of the tree would move the current node; the program keeps it.
    QTreeWidgetItem *current = tvQList->currentItem();
    qtree::TMoveResult result;
    {
        const QScopedValueRollback updating(mUpdating, mUpdating + 1);
        result = qtree::MoveBefore(tvQList, node, target);
        tvQList->expandAll();
        if (current)
            tvQList->setCurrentItem(current);
    }
    if (result == qtree::TMoveResult::mrRefusedPlacement)
        Prompts().ShowMessage(kPlacement);
    else if (result == qtree::TMoveResult::mrRefusedInside)
        Prompts().ShowMessage(kIntoItself);
    // The questionnaire is synced after every attempt, refused ones included.
    TreeToQuestionnaire();
}

// Questions not in the questionnaire are ignored; the others move into DeletedQuestions, which is
// created on first use.
void TfrQList::RemoveQuestion(TQuestion *question)
{
    TQuestionnaire *qnnr = Qnnr();
    if (!question || !qnnr)
        return;
    const int at = qnnr->IndexOf(question);
    if (at < 0)
        return;
    if (!DeletedQuestions)
        DeletedQuestions = std::make_unique<TQuestionnaire>();
    DeletedQuestions->AddQuestion(qnnr->Extract(at));
}

// ---------------------------------------------------------------- selection

bool TfrQList::tvQListChanging(QTreeWidgetItem *old)
{
    bool allowed = true;
    Guarded(QStringLiteral("QList.tvQListChanging error"), [&] {
        if (old && EditorHost)
            allowed = EditorHost->SaveToQuestion();
        UpdateNode(old);
    });
    return allowed;
}

// Null, from a node without a question or no node, clears the editor's question.
void TfrQList::tvQListChange(QTreeWidgetItem *node)
{
    Guarded(QStringLiteral("QList.tvQListChange error"), [&] {
        setCQ(qtree::NodeQuestion(node));
        UpdateNode(node);
    });
}

// ---------------------------------------------------------------- question commands

void TfrQList::actAppendExecute(QToolButton *button)
{
    // Guarded gets no caption here; null as before places the question with no node after it.
    Guarded({}, [&] {
        if (!button || !Qnnr())
            return;
        placeNew(NewQuestion(button->property("Tag").toInt()), nullptr);
    });
}

// For a node drag the dragged node is taken to be the current one; dropping it onto itself or into
// its own subtree is refused before CanPlace is asked. No button and no current node gives qkNull.
bool TfrQList::tvQListDragOver(QToolButton *button, QTreeWidgetItem *under) const
{
    if (!Qnnr())
        return false;
    int kind = qkNull;
    if (button) {
        kind = button->property("Tag").toInt();
    } else if (QTreeWidgetItem *n = tvQList->currentItem()) {
        if (under && qtree::IsSelfOrDescendant(under, n))
            return false;
        kind = qtree::NodeKind(n);
    }
    return qtree::CanPlace(kind, under);
}

void TfrQList::tvQListDragDrop(QToolButton *button, QTreeWidgetItem *under)
{
    Guarded({}, [&] {
        if (!Qnnr())
            return;
        if (button) {
            const int kind = button->property("Tag").toInt();
            // The placement is checked again at drop time, since a drop can come where a drag-over
            // was not asked.
            if (!qtree::CanPlace(kind, under)) {
                Prompts().ShowMessage(kPlacement);
                return;
            }
            placeNew(NewQuestion(kind), under);
            return;
        }
        // Node drags move the current node; MoveNode reports refusals and syncs the questionnaire.
        MoveNode(tvQList->currentItem(), under);
    });
}

// Adds a question of the current node's kind after that node and everything inside it, at its
// level: with top-level A, B, C and B current, the new question goes in before C.
void TfrQList::actAddExecute()
{
    Guarded({}, [&] {
        QTreeWidgetItem *n = tvQList->currentItem();
        const TQuestion *q = qtree::NodeQuestion(n);
        if (!q || !Qnnr())
            return;
        if (q->QType == qkBlockEnd) {
            Prompts().ShowMessage(kBlockEndAlone);
            return;
        }
        // After the node and everything in it, at its level.
        QTreeWidgetItem *before = qtree::NextSibling(n);
        if (!before) {
            QTreeWidgetItem *last = n;
            while (last->childCount() > 0)
                last = last->child(last->childCount() - 1);
            before = qtree::NextDF(last);
            if (before && n->parent() && qtree::IsSelfOrDescendant(before, n->parent()))
                before = nullptr;
        }
        // Both the target and the current node are checked against the kind.
        if (!qtree::CanPlace(q->QType, before) || !qtree::CanPlace(q->QType, n)) {
            Prompts().ShowMessage(kPlacement);
            return;
        }
        placeNew(NewQuestion(q->QType), before);
    });
}

void TfrQList::actInsertExecute()
{
    Guarded({}, [&] {
        QTreeWidgetItem *n = tvQList->currentItem();
        const TQuestion *q = qtree::NodeQuestion(n);
        if (!q || !Qnnr())
            return;
        if (q->QType == qkBlockEnd) {
            Prompts().ShowMessage(kBlockEndAlone);
            return;
        }
        if (!qtree::CanPlace(q->QType, n)) {
            Prompts().ShowMessage(kPlacement);
            return;
        }
        // Insert places the new question before the current node, at its level.
        placeNew(NewQuestion(q->QType), n);
    });
}

// Deletes the current node after a confirmation; the node's question goes to DeletedQuestions and
// the nearest neighbour is selected afterwards.
void TfrQList::actDeleteExecute()
{
    Guarded({}, [&] {
        QTreeWidgetItem *node = tvQList->currentItem();
        if (!node || !Qnnr())
            return;
        if (qtree::NodeKind(node) == qkBlockEnd) {
            Prompts().ShowMessage(kBlockEndAlone);
            return;
        }
        if (Prompts().Confirm({}, QStringLiteral("OK to delete this item?"), mbYes | mbNo)
            != TModalResult::mrYes)
            return;
        // The neighbour as it stands once the block's questions have moved out before it:
        // without a next sibling, the last of them is the node's previous sibling then.
        QTreeWidgetItem *next = qtree::NextSibling(node);
        // For example, a block with children Q, R and its Block End and no next sibling selects R
        // afterwards; a block holding only its Block End falls back to the previous sibling.
        for (int i = node->childCount() - 1; !next && i >= 0; --i)
            if (qtree::NodeKind(node->child(i)) != qkBlockEnd)
                next = node->child(i);
        if (!next)
            next = qtree::PrevSibling(node);
        // The edits of the question shown are committed (or the delete refused) first.
        if (!SelectNode(nullptr))
            return;
        QList<QTreeWidgetItem *> removed;
        {
            const QScopedValueRollback updating(mUpdating, mUpdating + 1);
            // RemoveNode returns the items it took out of the tree; removing under the raised
            // counter keeps the veto quiet.
            removed = qtree::RemoveNode(tvQList, node);
            tvQList->expandAll();
        }
        // The questions are found through the items, so the items are freed only after their
        // questions moved into DeletedQuestions.
        for (QTreeWidgetItem *n : removed)
            RemoveQuestion(qtree::NodeQuestion(n));
        qDeleteAll(removed);
        TreeToQuestionnaire();
        if (next)
            SelectNode(next);
    });
}

// The first sync gives the questionnaire the tree's order before it renumbers; callers check
// Qnnr() first.
void TfrQList::Renumber()
{
    TreeToQuestionnaire();
    Qnnr()->Renumber();
    // The tree links hold numbers too: write them again with the new ones.
    TreeToQuestionnaire();
    for (QTreeWidgetItem *n : qtree::DepthFirst(tvQList))
        UpdateNode(n);
    // Question-bound frames changed their ids with their questions.
    LoadCodeFrameTree();
}

// Renumbers every question in tree order, keeping the current node and showing its renumbered
// question in the editor.
void TfrQList::actRenumberExecute()
{
    Guarded({}, [&] {
        if (!Qnnr())
            return;
        QTreeWidgetItem *keep = tvQList->currentItem();
        // Renumbering rewrites numbers, references and frame ids inside the questions, so
        // the edits in progress go in first (or, refused by the editor, nothing changes),
        // and afterwards the editor shows the renumbered question rather than old copies.
        if (keep && EditorHost) {
            // CommitHeader writes the header's typing before the editor is asked to save, so
            // nothing typed is lost.
            EditorHost->CommitHeader();
            if (!EditorHost->SaveToQuestion())
                return;
        }
        Renumber();
        // A node that stayed current gets its question loaded again through setCQ, so the editor
        // drops copies of the old numbers.
        if (keep && tvQList->currentItem() != keep)
            SelectNode(keep);
        else if (keep)
            setCQ(qtree::NodeQuestion(keep));
    });
}

void TfrQList::actMoveUpExecute()
{
    Guarded({}, [&] {
        QTreeWidgetItem *n = tvQList->currentItem();
        // No current node and no target both give the same message.
        QTreeWidgetItem *target = n ? qtree::MoveUpTarget(n) : nullptr;
        if (!target) {
            Prompts().ShowMessage(QStringLiteral("You have to select any question node"));
            return;
        }
        MoveNode(n, target);
    });
}

void TfrQList::actMoveDownExecute()
{
    Guarded({}, [&] {
        QTreeWidgetItem *n = tvQList->currentItem();
        if (!n) {
            Prompts().ShowMessage(QStringLiteral("You have to select any question item first"));
            return;
        }
        bool hasNext = false;
        // hasNext says whether a move down is possible at all; the target can still be null then
        // and is passed on as it is.
        QTreeWidgetItem *target = qtree::MoveDownTarget(n, &hasNext);
        if (!hasNext) {
            Prompts().ShowMessage(QStringLiteral("Last question"));
            return;
        }
        MoveNode(n, target);
    });
}

void TfrQList::actCopyQuExecute()
{
    Guarded({}, [&] {
        QTreeWidgetItem *n = tvQList->currentItem();
        const TQuestion *q = qtree::NodeQuestion(n);
        if (!q || !Qnnr())
            return;
        if (q->QType == qkBlockEnd) {
            Prompts().ShowMessage(kBlockEndAlone);
            return;
        }
        // The copy takes the text as the header shows it, typing in progress included.
        if (EditorHost)
            EditorHost->CommitHeader();
        // The copy gets a new number and the kind, text and validation texts of the original.
        std::unique_ptr<TQuestion> copy = NewQuestion(q->QType);
        copy->SetQText(q->GetQText());
        // Questions of the controls family get no frame sync; all others share the original's
        // frames through SyncB and SyncC.
        if (KindTraits(copy->QType).family == TKindFamily::kfControls) {
            copy->SyncB = 0;
            copy->SyncC = 0;
        } else {
            // The copy shares the same code frames.
            copy->SyncB = q->GetSyncB();
            copy->SyncC = q->GetSyncC();
        }
        copy->ValidB.setText(q->ValidB.text());
        copy->ValidC.setText(q->ValidC.text());
        // The copy goes in before the node that follows the original in depth-first order.
        QTreeWidgetItem *before = qtree::NextDF(n);
        if (!qtree::CanPlace(copy->QType, before)) {
            Prompts().ShowMessage(kPlacement);
            return;
        }
        placeNew(std::move(copy), before);
    });
}

void TfrQList::actFindQnoExecute()
{
    Guarded({}, [&] {
        const QString typed = edQno->text();
        // Digits only reach here; an empty field gives no number and the search does nothing.
        const auto n = mv::TryStrToInt(mv::Trim(typed));
        if (!n)
            return;
        // The first match in depth-first order is selected, through the veto; the message quotes
        // the text as typed.
        for (QTreeWidgetItem *node : qtree::DepthFirst(tvQList)) {
            const TQuestion *q = qtree::NodeQuestion(node);
            if (q && q->Qnumber == *n) {
                SelectNode(node);
                return;
            }
        }
        Prompts().ShowMessage(mv::Format(QStringLiteral("Question number %s not found"), {typed}));
    });
}

void TfrQList::actSetRequiredExecute()
{
    // Sets or clears the required flag on every question in the tree according to the check mark,
    // redrawing each node.
    Guarded({}, [&] {
        // A menu click has toggled the check mark already; a direct call toggles it here.
        if (!qobject_cast<QAction *>(sender()))
            actSetRequired->setChecked(!actSetRequired->isChecked());
        const bool on = actSetRequired->isChecked();
        for (QTreeWidgetItem *n : qtree::DepthFirst(tvQList)) {
            if (TQuestion *q = qtree::NodeQuestion(n)) {
                q->SetFlag(qfRequired, on);
                UpdateNode(n);
            }
        }
    });
}

// ---------------------------------------------------------------- code-frame commands

int TfrQList::selectedCFID(bool *topLevel) const
{
    QTreeWidgetItem *n = tvCList->currentItem();
    if (topLevel)
        *topLevel = n && !n->parent();
    return n && !n->parent() ? n->data(0, CFIDRole).toInt() : 0;
}

void TfrQList::actCopyCFExecute()
{
    Guarded({}, [&] {
        bool top = false;
        const int cfid = selectedCFID(&top);
        if (!top) {
            Prompts().ShowMessage(QStringLiteral("You have to select one top-level item"));
            return;
        }
        TFrame *editor = EditorHost ? EditorHost->EditorFrame() : nullptr;
        TValueListEditor *list = nullptr;
        // An error from GetEditor counts the same as no code list.
        if (editor) {
            try {
                list = editor->GetEditor();
            } catch (const EMVError &) {
                list = nullptr;
            }
        }
        // Checked before anything is unsynchronised.
        if (!list) {
            Prompts().ShowMessage(kNoCodeList);
            return;
        }
        // A cfid without a frame, or no questionnaire, hands null to the host.
        EditorHost->CopyIntoOwnList(Qnnr() ? Qnnr()->CodeFrames->FindFrame(cfid) : nullptr);
    });
}

void TfrQList::actSyncCFExecute()
{
    Guarded({}, [&] {
        bool top = false;
        const int cfid = selectedCFID(&top);
        if (!top) {
            Prompts().ShowMessage(QStringLiteral("You have to select one top-level item"));
            return;
        }
        // Their editor writes the frame it shows: a shared frame would change other
        // questions' codes.
        const TQuestion *shown = EditorHost ? EditorHost->Question() : CurrentQuestion();
        if (shown && (shown->QType == qkSkip || shown->QType == qkQuotaCheck)) {
            Prompts().ShowMessage(
                QStringLiteral("Skips and quota checks keep their own code frame"));
            return;
        }
        if (EditorHost)
            EditorHost->SetCFID(cfid);
    });
}

void TfrQList::actAddCFExecute()
{
    Guarded({}, [&] {
        if (!Qnnr())
            return;
        // The editor opens on a fresh id from the collection; actPopupCFEditorTag passes the id to
        // the popup.
        actPopupCFEditorTag = Qnnr()->CodeFrames->NewCFID();
        actPopupCFEditorExecute();
    });
}

// Opens the code-frame editor on the selected top-level frame.
void TfrQList::actEditCFExecute()
{
    Guarded({}, [&] {
        if (!tvCList->currentItem())
            return;
        bool top = false;
        const int cfid = selectedCFID(&top);
        if (!top) {
            Prompts().ShowMessage(QStringLiteral("Please select first level node"));
            return;
        }
        actPopupCFEditorTag = cfid;
        actPopupCFEditorExecute();
    });
}

void TfrQList::actDeleteCFExecute()
{
    Guarded({}, [&] {
        if (!tvCList->currentItem() || !Qnnr())
            return;
        bool top = false;
        const int cfid = selectedCFID(&top);
        if (!top) {
            Prompts().ShowMessage(QStringLiteral("Please select first level node"));
            return;
        }
        // Users are listed by question number: frame 7 used by questions 3 and 12 asks "Code frame
        // 7 is used by question(s) 3, 12. Delete it?"; an unused frame is removed without asking.
        QStringList users;
        for (QTreeWidgetItem *n : qtree::DepthFirst(tvQList)) {
            const TQuestion *q = qtree::NodeQuestion(n);
            if (q && (q->GetSyncB() == cfid || q->GetSyncC() == cfid))
                users << mv::IntToStr(q->Qnumber);
        }
        if (!users.isEmpty()
            && Prompts().Confirm({},
                                 QStringLiteral("Code frame ") + mv::IntToStr(cfid)
                                     + QStringLiteral(" is used by question(s) ")
                                     + users.join(QStringLiteral(", "))
                                     + QStringLiteral(". Delete it?"),
                                 mbYes | mbNo)
                   != TModalResult::mrYes)
            return;
        Qnnr()->CodeFrames->Remove(cfid);
        // If removing the frame already took its node away, CFNodeOf finds none and deleting null
        // does nothing.
        delete CFNodeOf(cfid);
    });
}

void TfrQList::actPopupCFEditorExecute()
{
    Guarded({}, [&] {
        // Nothing happens without a questionnaire or without an editor factory; the factory gets
        // the questionnaire, the id and this frame as parent.
        if (Qnnr() && mCodeFrameEditor)
            mCodeFrameEditor(*Qnnr(), actPopupCFEditorTag, this);
    });
}

// Adds code frames read from a chosen CSV file and rebuilds the frame tree; a cancelled dialog or
// an unreadable file changes nothing.
void TfrQList::actUploadCFsExecute()
{
    Guarded({}, [&] {
        if (!Qnnr())
            return;
        const QString file = Prompts().OpenFileName(QStringLiteral("Add csv to codeframes"),
                                                    QStringLiteral("CSV f iles (*.csv)"));
        if (file.isEmpty())
            return;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            Prompts().ShowMessage(QStringLiteral("Cannot read ") + file);
            return;
        }
        TCSVOptions options;
        options.trimOuterWhiteSpace = true;
        // The CSV data set is closed before and after each load, so it holds no rows between
        // uploads.
        csvDSet.close();
        try {
            LoadDataSetFromCsv(csvDSet, f.readAll(), options);
            Qnnr()->CodeFrames->LoadFromDataSet(csvDSet);
        } catch (const EMVError &e) {
            csvDSet.close();
            // On a load error the tree is rebuilt from whatever the frames hold now, and the error
            // text is shown.
            LoadCodeFrameTree();
            Prompts().ShowMessage(e.message());
            return;
        }
        LoadCodeFrameTree();
        csvDSet.close();
    });
}
