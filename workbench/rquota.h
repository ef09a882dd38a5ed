#pragma once
// Quotas of the open project: one node per quota-check question with one child per quota
// cell (the entries of the question's answer frame), the cells' targets, maxima and
// completes from the server, in-place editing of target and maximum, targets loaded from
// a CSV file, and the status exported to a CSV file or an office document.
//
// The rules (cell texts, the CSV lines, the walk over the nodes) are plain functions, so
// they are tested alone.
#include "mvdataset.h"
#include "mvframe.h"

#include <QString>
#include <QTreeWidgetItem>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;
class TCodeFrame;

// One node of the quota tree. Question node: QNo is the answer frame's id, the caption
// the frame's, the numbers 0. Cell node: the same QNo, the cell's code and label and the
// server's numbers.
struct TQuotaDef
{
    int QNo = 0;
    int Code = 0;
    QString Caption;
    int TargetN = 0;
    int MaxN = 0;
    int CurrentN = 0;
};

// Tree columns, in order.
enum TQuotaColumn {
    qcQnoCode,
    qcCaption,
    qcTargetN,
    qcMaxN,
    qcCurrentN,
    qcRemainingN,
    qcCompletePct,
    qcFill,
    qcCount
};

// The text of one cell of the tree ("-  " as the ratio of a cell without target).
QString QuotaCellText(const TQuotaDef &def, bool questionNode, int column);
// The CSV export: its heading line and one line per node, each without the line end.
QString QuotaCsvHeading();
QString QuotaCsvLine(const TQuotaDef &def);
// A target or maximum as typed: the number, or -1 when the text is not a whole number.
int ReadQuotaNumber(const QString &text);

// The node of a quota tree item (every item of the tree is one).
class TQuotaNode : public QTreeWidgetItem
{
public:
    explicit TQuotaNode(const TQuotaDef &def);
    TQuotaDef Def;
    bool IsQuestion() const { return parent() == nullptr; }
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;
    // Edits of the target and maximum columns go here; the node changes only through it.
    std::function<void(TQuotaNode &, int column, const QString &text)> OnNewText;
};

// Calls proc for the node, then walks its children the same way, then goes on with the
// node's next sibling, until there is none. From a tree's first node: every node in tree
// order.
void VisitNodes(QTreeWidgetItem *node, const std::function<void(QTreeWidgetItem *, void *)> &proc,
                void *data);

class TfrQuota : public TProjectFrame
{
    Q_OBJECT
public:
    explicit TfrQuota(QWidget *parent = nullptr);
    ~TfrQuota() override;

    // The project id of the questionnaire; empty without one.
    QString PID() const;

    // Downloads the statuses and rebuilds the tree.
    void RefreshQuota();
    // Closes the statuses and empties the tree (the project is closed).
    void ClearQuota();
    void Clear() override { ClearQuota(); }
    // Writes one quota row; an absent number goes out empty, which the server keeps as it
    // is. True only when the server stored it.
    bool SaveQuotaRow(int QNo, int Code, std::optional<int> TargetN, std::optional<int> MaxN);
    void BuildQuotaTree(const QList<QPair<int, TCodeFrame *>> &frames);

    // Handlers.
    void bbtnRefreshClick();
    void bbtnLoadTargetsClick();
    void bbtnExportClick();
    void bbtnExportODTClick();
    void vstNewText(TQuotaNode &node, int column, const QString &text);

    QTreeWidget *vst;
    QLabel *lblEmpty; // "Press Refresh" while the tree is empty
    TMVDataSet bdsQuota;
    QPushButton *bbtnRefresh, *bbtnLoadTargets, *bbtnExport, *bbtnExportODT;

private:
    // The lines of the frame that were left out ("question, line") for the report.
    void AddQuotaNodes(int qno, TCodeFrame *frame, QStringList &badLines);
    int nodeCount() const;
    void loadTargets(const QString &fileName);
};
