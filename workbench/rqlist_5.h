#pragma once
// The left-hand panel of the "Questionnaire" page: the open project's questionnaire as a
// tree in which blocks nest their questions, the kind tool bar that adds questions, the
// commands that move, copy, delete, renumber and find them, and the project's code frames
// in a second tree. The frame owns the questionnaire and the three tables it is loaded
// from and saved to.
#include "mvdataset.h"
#include "mvframe.h"
#include "wbframes.h"

#include <QHash>
#include <QList>

#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCodeFrame;

class TfrQList : public TQuestionListFrame
{
    Q_OBJECT
public:
    // "Popup CFEditor" opens the code-frame editor of `frames`; without one it does nothing.
    explicit TfrQList(QWidget *parent = nullptr, const TFrameFactories &frames = {});
    ~TfrQList() override;

    // Item data roles of the trees.
    static constexpr int ImageRole = 0x0102; // the node image of a question node
    static constexpr int CFIDRole = 0x0100;  // the frame id of a code-frame node

    // ---- fields
    QString PID;
    QString Description;
    std::unique_ptr<TQuestionnaire> DeletedQuestions;
    TEditorHost *EditorHost = nullptr; // not owned
    TMVDataSet bdsQdf, bdsCodeFrames, bdsCodeOptions;
    TCSVDataSet csvDSet;

    // ---- the frame's operations
    bool SetPID(const QString &pid) override;
    void SetDescription(const QString &description) override;
    void CloseProject();
    bool Save() override;
    TQuestion *CurrentQuestion() const override;
    QList<TQuestion *> CurrentChildQuestions() const override;
    // Also follows the host's writes into questions, so their nodes show the new captions.
    void SetEditorHost(TEditorHost *host) override;
    void ShowQuestionsTab() override;
    void setCQ(TQuestion *question) override;
    void Renumber();

    bool LoadQuestionnaire();
    void BuildQuestionTree();
    void LoadCodeFrameTree();
    void UpdateCFNode(TCodeFrame *frame);
    // Writes the tree's order and links into the questionnaire; false without one. A node
    // that carries no question of the questionnaire throws: the questionnaire is then not
    // what the tree shows.
    bool TreeToQuestionnaire();
    std::unique_ptr<TQuestion> NewQuestion(int kind);
    QTreeWidgetItem *AddQuestion(QTreeWidgetItem *before, std::unique_ptr<TQuestion> question);
    bool CanPlace(int kind, QTreeWidgetItem *node) const;
    int NextQnumber() const;
    void MoveNode(QTreeWidgetItem *node, QTreeWidgetItem *target);
    void RemoveQuestion(TQuestion *question);
    void UpdateNode(QTreeWidgetItem *node);
    static int NodeImage(const TQuestion *question);
    QTreeWidgetItem *NodeOf(const TQuestion *question) const;
    QTreeWidgetItem *CFNodeOf(int cfid) const;
    // Selects a node as the user would (the editor host may refuse); false when refused.
    bool SelectNode(QTreeWidgetItem *node);

    // ---- handlers
    void actAppendExecute(QToolButton *button);
    void actAddExecute();
    void actInsertExecute();
    void actDeleteExecute();
    void actRenumberExecute();
    void actMoveUpExecute();
    void actMoveDownExecute();
    void actCopyQuExecute();
    void actFindQnoExecute();
    void actSetRequiredExecute();
    void actCopyCFExecute();
    void actSyncCFExecute();
    void actAddCFExecute();
    void actEditCFExecute();
    void actDeleteCFExecute();
    void actPopupCFEditorExecute();
    void actUploadCFsExecute();
    // A kind button (or, without one, the selected node) dragged over `under`.
    bool tvQListDragOver(QToolButton *button, QTreeWidgetItem *under) const;
    void tvQListDragDrop(QToolButton *button, QTreeWidgetItem *under);
    // Before the selection leaves `old`: the editor host must commit its edits.
    bool tvQListChanging(QTreeWidgetItem *old);
    void tvQListChange(QTreeWidgetItem *node);

    // ---- components, named as in the layout
    QTabWidget *PageControl1;
    QWidget *tsQnnr, *tsCF, *tsLibQs;
    QTreeWidget *tvQList, *tvCList;
    QToolBar *tbQTypes, *tbActions;
    QToolButton *tbPage, *tbIf, *tbLoop, *tbSkip, *tbVariable, *tbQuota, *tbAdvanced, *tbNull,
        *tbGrid, *tbRank, *tbOpenText, *tbScale, *tbNumeric, *tbChoice, *tbDisplay, *tbUdf,
        *tbSection, *tbCopyQu;
    QToolButton *tbDelete, *tbMoveDown, *tbMoveUp, *tbRenumber;
    QLineEdit *edQno;
    QPushButton *btnSearchQno, *bbtnCodeCopy, *bbtnCodeSync;
    QMenu *pumQNode, *pumCodeFrame;
    QAction *actAdd, *actInsert, *actDelete, *actAppend, *actRenumber, *actMoveUp, *actMoveDown,
        *actCopyQu, *actFindQno, *actSetRequired, *actCopyCF, *actSyncCF, *actAddCF, *actEditCF,
        *actDeleteCF, *actPopupCFEditor, *actUploadCFs;
    int actPopupCFEditorTag = 0;
    QList<QToolButton *> KindButtons() const { return mKindButtons; }

private:
    void buildLayout();
    void buildQuestionsPage();
    void buildQuestionMenu();
    void buildCodeFramesPage();
    void buildActions();
    QToolButton *kindButton(const QString &name, int tag, const QString &hint, bool draggable);
    void clearTrees();
    void abandonLoad(const QString &pid);
    TQuestion *selectedQuestion() const;
    int selectedCFID(bool *topLevel) const;
    void placeNew(std::unique_ptr<TQuestion> question, QTreeWidgetItem *before);
    // Commands that need an open project are disabled without one.
    void updateEnabling();
    void watchTreeShapes();

    std::function<void(TQuestionnaire &qnnr, int cfid, QWidget *parent)> mCodeFrameEditor;
    std::unique_ptr<TQuestionnaire> mOwnedQnnr;
    QList<QToolButton *> mKindButtons;
    int mUpdating = 0;       // the program is clearing or rebuilding the tree: no veto
    bool mFlagTaken = false; // this session's question-definition request took the flag
    int mReleaseListener = 0;
    // NodeOf's index of the question tree, built on first need and dropped whenever the
    // tree changes shape.
    mutable QHash<const TQuestion *, QTreeWidgetItem *> mNodeIndex;
    // CFNodeOf's index of the frames' nodes by frame id, kept the same way.
    mutable QHash<int, QTreeWidgetItem *> mCFNodeIndex;
    friend class TQListSelectionModel;
    friend class TQuestionTree;
};
