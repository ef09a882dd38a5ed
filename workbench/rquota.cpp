/*
 * Shows the quota status of the open questionnaire as a two-level tree: one top node per
 * quota-check question's answer frame, with one child per parsable line of that frame.
 * RefreshQuota downloads the statuses into bdsQuota, BuildQuotaTree clears the tree and
 * AddQuotaNodes fills it, copying each cell's target, maximum and complete counts from the
 * matching status row. Each node keeps its numbers in Def, and data() derives every displayed cell
 * from Def, so changing Def and repainting is enough to update the view. Typed targets and maxima
 * pass through TQuotaNode::setData to vstNewText, which posts the row with SaveQuotaRow and
 * restores the old value when the server refuses it. loadTargets, the CSV export and the office
 * export all walk the same nodes with VisitNodes.
 */
#include "rquota.h"

#include "codeframe_5.h"
#include "mvcsv.h"
#include "mverrors.h"
#include "mvprompts.h"
#include "mvtext.h"
#include "sunit_5.h"
#include "sunit_5_helpers.h"
#include "sunit_5_wrappers.h"
#include "uoffice.h"
#include "uqnnr_5.h"
#include "uquestion_5_kindcodes.h"
#include "mvwiretables.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shown by vstNewText when a typed target or maximum is not a whole number of 0 or more.
const QString kNumberOnly = QStringLiteral("Zero or positive number only for target number");

// Only the target and maximum columns open an editor.
class TQuotaDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Returning nullptr for every other column means no editor opens there, even though the view's
    // edit triggers include CurrentChanged and every node is flagged editable.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        if (index.column() != qcTargetN && index.column() != qcMaxN)
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
};

} // namespace

// ---------------------------------------------------------------- rules

QString QuotaCellText(const TQuotaDef &def, bool questionNode, int column)
{
    // The first two columns have text on both kinds of node; only cell nodes get the numeric
    // columns below.
    switch (column) {
    case qcQnoCode:
        // A question node shows its QNo and a cell node its Code, so one column serves both
        // levels.
        return QString::number(questionNode ? def.QNo : def.Code);
    case qcCaption:
        return def.Caption;
    default:
        break;
    }
    // Question nodes hold zeros for every number, so they leave the numeric columns blank instead
    // of showing 0.
    if (questionNode)
        return {};
    switch (column) {
    case qcTargetN:
        return QString::number(def.TargetN);
    case qcMaxN:
        return QString::number(def.MaxN);
    case qcCurrentN:
        return QString::number(def.CurrentN);
    case qcRemainingN:
        // Remaining is not clamped: TargetN 100 with CurrentN 120 shows -20.
        return QString::number(def.TargetN - def.CurrentN);
    case qcCompletePct: {
        // With no target the ratio is undefined, so a dash is shown instead of dividing by zero.
        if (def.TargetN == 0)
            return QStringLiteral("-  ");
        // The ratio is computed in double and then narrowed to float before formatting; TargetN
        // 200 and CurrentN 50 give 25.0, shown as "25.0%".
        const float ratio = float(double(def.CurrentN) * 100.0 / double(def.TargetN));
        return mv::Format(QStringLiteral("%.1f%%"), {double(ratio)});
    }
    default:
        return {};
    }
}

QString QuotaCsvHeading()
{
    return QStringLiteral("Quotadef Qno, Code, Definition, Target N, Max N,Complete N, "
                          "Remaining N, Completion ratio");
}

QString QuotaCsvLine(const TQuotaDef &def)
{
    // Unlike the tree, the CSV writes 0.0 for a row without a target rather than a dash.
    const double ratio = def.TargetN == 0 ? 0.0 : double(def.CurrentN) * 100.0 / def.TargetN;
    QString caption = def.Caption;
    // Doubling each quote keeps the caption one CSV field: He said "hi" is written as "He said
    // ""hi""" inside the surrounding quotes.
    caption.replace(u'"', QStringLiteral("\"\""));
    // Fields follow the heading's order; question nodes also produce a line, with Code 0 and all
    // numbers 0, because the callers visit every node.
    return QString::number(def.QNo) + u',' + QString::number(def.Code) + u',' + u'"' + caption
           + u'"' + u',' + QString::number(def.TargetN) + u',' + QString::number(def.MaxN) + u','
           + QString::number(def.CurrentN) + u',' + QString::number(def.TargetN - def.CurrentN)
           + u',' + mv::Format(QStringLiteral("%8.1f"), {ratio});
}

int ReadQuotaNumber(const QString &text)
{
    // Both text that does not parse and the result -1 come out as -1, and callers treat every
    // negative result as a refusal.
    return mv::TryStrToInt(text).value_or(-1);
}

void VisitNodes(QTreeWidgetItem *node, const std::function<void(QTreeWidgetItem *, void *)> &proc,
                void *data)
{
    // Siblings in a loop, children by recursion: the depth is the tree's, two levels here.
    while (node) {
        proc(node, data);
        // The recursive call starts at the first child and walks all of that child's siblings, so
        // a whole subtree is finished before moving on.
        if (node->childCount() > 0)
            VisitNodes(node->child(0), proc, data);
        // The next node is the following sibling, found through the parent for a child and through
        // the tree for a top-level item; the loop ends after the last sibling, so a walk started
        // at a child never climbs back up.
        QTreeWidgetItem *parent = node->parent();
        QTreeWidget *tree = node->treeWidget();
        if (parent) {
            const int i = parent->indexOfChild(node);
            node = i + 1 < parent->childCount() ? parent->child(i + 1) : nullptr;
        } else if (tree) {
            const int i = tree->indexOfTopLevelItem(node);
            node = i + 1 < tree->topLevelItemCount() ? tree->topLevelItem(i + 1) : nullptr;
        } else {
            // An item that belongs to no parent and no tree has no siblings to reach, so the walk
            // ends after it.
            node = nullptr;
        }
    }
}

// ---------------------------------------------------------------- node

TQuotaNode::TQuotaNode(const TQuotaDef &def) : Def(def)
{
    // Every node is made editable; the delegate then limits editing to the target and maximum
    // columns.
    setFlags(flags() | Qt::ItemIsEditable);
}

QVariant TQuotaNode::data(int column, int role) const
{
    // Display and edit text both come from Def, so text stored in the base item is never shown for
    // these roles.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return QuotaCellText(Def, IsQuestion(), column);
    // The numeric columns, from target through completion ratio, are right-aligned so that the
    // digits line up.
    if (role == Qt::TextAlignmentRole && column >= qcTargetN && column <= qcCompletePct)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return QTreeWidgetItem::data(column, role);
}

void TQuotaNode::setData(int column, int role, const QVariant &value)
{
    // A typed target or maximum is not stored in the item: it goes to OnNewText, which decides
    // whether Def changes.
    if (role == Qt::EditRole && (column == qcTargetN || column == qcMaxN)) {
        if (OnNewText)
            OnNewText(*this, column, value.toString());
        // Repaints the row whether the edit was kept or rolled back, so the cell shows Def's
        // current value again.
        emitDataChanged();
        return;
    }
    // Other columns and roles keep the base behaviour; since data() answers display and edit
    // itself, such values show only through other roles.
    QTreeWidgetItem::setData(column, role, value);
}

// ---------------------------------------------------------------- frame

TfrQuota::TfrQuota(QWidget *parent) : TProjectFrame(parent)
{
    setObjectName(QStringLiteral("frQuota"));
    auto *lay = new QHBoxLayout(this);
    vst = new QTreeWidget(this);
    vst->setObjectName(QStringLiteral("vst"));
    vst->setColumnCount(qcCount);
    vst->setHeaderLabels({QStringLiteral("Qno/Code"), QStringLiteral("Caption"),
                          QStringLiteral("Target N"), QStringLiteral("Max N"),
                          QStringLiteral("Current N"), QStringLiteral("Remaining N"),
                          QStringLiteral("Complete %"), QString()});
    for (int c = qcTargetN; c <= qcCompletePct; ++c)
        vst->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    vst->setRootIsDecorated(true);
    vst->setAllColumnsShowFocus(true);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    // CurrentChanged opens the editor as soon as a target or maximum cell becomes current; the
    // delegate turns this into a no-op for every other column.
    vst->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                         | QAbstractItemView::CurrentChanged);
    // The view owns the delegate through its parent pointer.
    vst->setItemDelegate(new TQuotaDelegate(vst));
    vst->header()->setStretchLastSection(true);
    vst->setColumnWidth(qcQnoCode, 90);
    vst->setColumnWidth(qcCaption, 260);
    // The numeric columns get equal widths; qcFill is left alone because the stretched last
    // section fills the rest of the row.
    for (int c = qcTargetN; c < qcFill; ++c)
        vst->setColumnWidth(c, 90);
    // The tree stays empty until the user asks for it: it says so.
    auto *treeColumn = new QVBoxLayout;
    lblEmpty = new QLabel(QStringLiteral("Press Refresh"), this);
    lblEmpty->setObjectName(QStringLiteral("lblEmpty"));
    lblEmpty->setAlignment(Qt::AlignCenter);
    treeColumn->addWidget(lblEmpty);
    treeColumn->addWidget(vst, 1);
    lay->addLayout(treeColumn, 1);
    // The label is shown only while the tree has no top-level items; it is updated on every
    // insert, removal or reset of the view's model.
    const auto followTree = [this] { lblEmpty->setVisible(vst->topLevelItemCount() == 0); };
    connect(vst->model(), &QAbstractItemModel::rowsInserted, this, followTree);
    connect(vst->model(), &QAbstractItemModel::rowsRemoved, this, followTree);
    connect(vst->model(), &QAbstractItemModel::modelReset, this, followTree);

    auto *buttons = new QVBoxLayout;
    // Makes a button, adds it to the button column and runs its handler through Guarded with the
    // given error text; the returned pointer is kept in the matching member.
    auto button = [&](const char *name, const QString &caption, void (TfrQuota::*handler)(),
                      const QString &error) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        // The handler is a member pointer captured by value, so each of the four buttons calls its
        // own click method on this frame.
        connect(b, &QPushButton::clicked, this, [this, handler, error] {
            Guarded(error, [this, handler] { (this->*handler)(); });
        });
        return b;
    };
    bbtnRefresh =
        button("bbtnRefresh", QStringLiteral("&Refresh"), &TfrQuota::bbtnRefreshClick, QString());
    bbtnRefresh->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    bbtnLoadTargets = button("bbtnLoadTargets", QStringLiteral("Load Target Numbers"),
                             &TfrQuota::bbtnLoadTargetsClick, QString());
    bbtnLoadTargets->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    bbtnExport = button("bbtnExport", QStringLiteral("Export to CSV"), &TfrQuota::bbtnExportClick,
                        QString());
    bbtnExport->setIcon(QIcon::fromTheme(QStringLiteral("document-save-as")));
    bbtnExportODT = button("bbtnExportODT", QStringLiteral("Export to odt"),
                           &TfrQuota::bbtnExportODTClick, QString());
    bbtnExportODT->setIcon(QIcon::fromTheme(QStringLiteral("x-office-document")));
    buttons->addStretch();
    lay->addLayout(buttons);
}

TfrQuota::~TfrQuota()
{
    // Closes the downloaded statuses before the frame goes away.
    bdsQuota.close();
}

QString TfrQuota::PID() const
{
    return mQnnr ? mQnnr->Name : QString();
}

int TfrQuota::nodeCount() const
{
    int n = 0;
    // Counts question and cell nodes alike; the office export uses this count to size its table,
    // with one extra row for the headings.
    VisitNodes(
        vst->topLevelItem(0), [&n](QTreeWidgetItem *, void *) { ++n; }, nullptr);
    return n;
}

void TfrQuota::bbtnRefreshClick()
{
    // Without a questionnaire there is no project to ask about, so nothing is downloaded.
    if (PID().isEmpty()) {
        Prompts().ShowMessage(QStringLiteral("Questionnaire not defined"));
        return;
    }
    RefreshQuota();
}

void TfrQuota::RefreshQuota()
{
    TWaitCursor wait;
    // The old statuses are closed first so that a failed download cannot leave stale rows behind;
    // on failure the tree is left as it is.
    bdsQuota.close();
    if (!GetQuotaStatuses(PID(), bdsQuota)) {
        Prompts().ShowMessage(QStringLiteral("Failed to download quota definitions"));
        return;
    }
    // Collects the number and answer frame of each quota-check question, in questionnaire order,
    // which becomes the order of the top nodes.
    QList<QPair<int, TCodeFrame *>> frames;
    if (mQnnr)
        for (int i = 0; i < mQnnr->Count(); ++i)
            if (TQuestion *q = mQnnr->Items(i); q->QType == qkQuotaCheck)
                frames.append({q->Qnumber, q->CodeFrame()});
    // With no quota-check question the tree is not rebuilt.
    if (frames.isEmpty()) {
        Prompts().ShowMessage(QStringLiteral("No quota defined"));
        return;
    }
    BuildQuotaTree(frames);
}

void TfrQuota::BuildQuotaTree(const QList<QPair<int, TCodeFrame *>> &frames)
{
    vst->clear();
    // Reopens the statuses when they have field definitions but are closed; AddQuotaNodes reads
    // numbers only from an active dataset, otherwise every cell starts at zero.
    if (!bdsQuota.active() && !bdsQuota.fieldDefs().isEmpty())
        bdsQuota.open();
    QStringList badLines;
    for (const auto &[qno, frame] : frames)
        AddQuotaNodes(qno, frame, badLines);
    // Lines that failed to parse are reported once, after all frames are added, rather than one
    // message per line.
    if (!badLines.isEmpty())
        Prompts().ShowMessage(QStringLiteral("These quota cells have no numeric code and are "
                                             "left out:\n")
                              + badLines.join(u'\n'));
}

void TfrQuota::AddQuotaNodes(int qno, TCodeFrame *frame, QStringList &badLines)
{
    if (!frame)
        return;
    // The top node carries the frame's CFID as its QNo, Code 0 and zero numbers; qno is used only
    // to label lines that are left out.
    auto *top = new TQuotaNode({frame->CFID, 0, frame->Caption, 0, 0, 0});
    // Edits are routed to vstNewText through this callback; the same callback is copied to every
    // child below.
    top->OnNewText = [this](TQuotaNode &n, int c, const QString &t) { vstNewText(n, c, t); };
    vst->addTopLevelItem(top);
    // Read once, since it is the same for every line of the frame.
    const bool statuses = bdsQuota.active();
    for (int i = 0; i < frame->Count(); ++i) {
        const QString line = frame->Line(i);
        int code = 0;
        try {
            // A line whose code does not convert is reported with its 1-based line number and
            // skipped, so one bad line does not stop the rest of the frame.
            code = ParseCodeDef(line).Code;
        } catch (const EConvertError &) {
            badLines.append(QStringLiteral("Q%1, line %2: %3").arg(qno).arg(i + 1).arg(line));
            continue;
        }
        // The cell's QNo is the frame's CFID, the same value the status lookup below searches on
        // together with the code.
        TQuotaDef def{frame->CFID, code, frame->TextAt(i), 0, 0, 0};
        // A cell with no status row keeps zero target, maximum and complete counts.
        if (statuses && bdsQuota.locate(QStringLiteral("Qno;Code"), {frame->CFID, code})) {
            const auto &cells = wire::QuotaStatuses;
            def.TargetN = bdsQuota.fieldByName(cells.Target.name)->asInteger();
            def.MaxN = bdsQuota.fieldByName(cells.MaxN.name)->asInteger();
            def.CurrentN = bdsQuota.fieldByName(cells.Complete.name)->asInteger();
        }
        auto *node = new TQuotaNode(def);
        node->OnNewText = top->OnNewText;
        top->addChild(node);
    }
    // Each question is expanded so its cells are visible straight away.
    top->setExpanded(true);
}

void TfrQuota::ClearQuota()
{
    bdsQuota.close();
    vst->clear();
}

bool TfrQuota::SaveQuotaRow(int QNo, int Code, std::optional<int> TargetN, std::optional<int> MaxN)
{
    // An absent number becomes an empty string, which the header describes as leaving the server's
    // value unchanged.
    const auto text = [](std::optional<int> v) { return v ? QString::number(*v) : QString(); };
    const auto &post = wire::QuotaPost;
    TMVRecord rec(post.table);
    // The record's matching columns decide which existing row the post updates.
    rec.Matching = post.matching();
    rec.setValue(post.Project_id, PID());
    rec.setValue(post.Qno, QString::number(QNo));
    rec.setValue(post.Code, QString::number(Code));
    rec.setValue(post.Target_Finished, text(TargetN));
    rec.setValue(post.MaxN, text(MaxN));
    QString answer;
    rec.SetRecord(answer);
    // The server's answer counts as success only when it equals the table name; any other text,
    // including an empty one, means the row was not stored.
    return answer == post.table;
}

void TfrQuota::vstNewText(TQuotaNode &node, int column, const QString &text)
{
    // "abc" and "-5" both come out below zero and are refused before Def changes.
    const int value = ReadQuotaNumber(text);
    if (value < 0) {
        Prompts().ShowMessage(kNumberOnly);
        return;
    }
    // Takes a reference to the edited field so that the new value and a possible rollback both act
    // on the same member of Def.
    int &field = column == qcTargetN ? node.Def.TargetN : node.Def.MaxN;
    const int before = field;
    field = value;
    bool saved = false;
    // Def already holds the new value, so the row is posted with it together with the other number
    // as it currently stands.
    Guarded(QString(), [&] {
        saved = SaveQuotaRow(node.Def.QNo, node.Def.Code, node.Def.TargetN, node.Def.MaxN);
    });
    // When the post fails or throws, the field gets its old value back; setData repaints the row
    // afterwards either way.
    if (!saved) {
        field = before;
        Prompts().ShowMessage(QStringLiteral("Quota row not saved"));
    }
}

void TfrQuota::bbtnLoadTargetsClick()
{
    // With an empty tree one refresh is tried first, because targets can only be matched to cells
    // that are already in the tree.
    if (vst->topLevelItemCount() == 0) {
        if (!PID().isEmpty())
            RefreshQuota();
        if (vst->topLevelItemCount() == 0) {
            Prompts().ShowMessage(QStringLiteral("Define quota definitions first"));
            return;
        }
    }
    const QString fileName = Prompts().OpenFileName(QStringLiteral("Load Target Numbers"),
                                                    QStringLiteral("CSV files (*.csv)"));
    if (fileName.isEmpty())
        return;
    try {
        loadTargets(fileName);
    } catch (const EAbort &) {
        throw;
    } catch (...) {
        Prompts().ShowMessage(QStringLiteral("Error loading targets."));
    }
}

void TfrQuota::loadTargets(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"") + fileName + QLatin1Char('"'));
    TCSVOptions options;
    // Trimming lets padded cells still parse as numbers.
    options.trimOuterWhiteSpace = true; // " 100 " is the number 100
    QList<TCsvLine> lines = ReadCsvLines(file.readAll(), options);
    if (lines.isEmpty())
        throw EStreamError(QStringLiteral("The file has no heading line"));
    const QStringList headings = lines.takeFirst().cells;
    // Returns the index of the first heading that mv::SameText matches with the name, or -1 when
    // there is none.
    const auto column = [&](const char *name) {
        for (int i = 0; i < headings.size(); ++i)
            if (mv::SameText(headings.at(i), QLatin1String(name)))
                return i;
        return -1;
    };
    // TargetN and MaxN may be missing: a missing column reads as empty cells, which keep the
    // server's numbers.
    const int qnoAt = column("Qno"), codeAt = column("Code");
    const int targetAt = column("TargetN"), maxAt = column("MaxN");
    // The key columns first: a file without them changes nothing.
    if (qnoAt < 0 || codeAt < 0)
        throw EDatabaseError(QStringLiteral("The file has no Qno or Code column"));
    // Maps (QNo, Code) to its node for every node in the tree, so each CSV line finds its cell
    // with one lookup.
    QHash<QPair<int, int>, TQuotaNode *> nodes;
    VisitNodes(
        vst->topLevelItem(0),
        [&](QTreeWidgetItem *item, void *) {
            auto *node = static_cast<TQuotaNode *>(item);
            nodes.insert({node->Def.QNo, node->Def.Code}, node);
        },
        nullptr);

    TWaitCursor wait;
    QStringList notTaken;
    // An empty cell keeps the server's number; anything else must be a whole number of 0
    // or more, written without separators.
    const auto number = [&](const TCsvLine &line, int at, const char *name,
                            std::optional<int> &value) {
        // A cell beyond the end of a short line also reads as empty.
        const QString text = at >= 0 ? line.cells.value(at) : QString();
        if (text.isEmpty())
            return true;
        // The parsed value is assigned before the range check, but a refused line is skipped, so a
        // negative value is never sent.
        value = mv::TryStrToInt(text);
        if (value && *value >= 0)
            return true;
        notTaken.append(QStringLiteral("Line %1: %2 \"%3\" is not a number of 0 or more")
                            .arg(line.lineNo)
                            .arg(QLatin1String(name), text));
        return false;
    };
    for (const TCsvLine &line : lines) {
        if (IsEmptyCsvLine(line))
            continue;
        // A Qno or Code that does not parse gives no key, and the line is reported as having no
        // quota cell.
        const auto qno = mv::TryStrToInt(line.cells.value(qnoAt));
        const auto code = mv::TryStrToInt(line.cells.value(codeAt));
        TQuotaNode *node = qno && code ? nodes.value({*qno, *code}) : nullptr;
        if (!node) {
            notTaken.append(QStringLiteral("Line %1: no quota cell %2, code %3")
                                .arg(line.lineNo)
                                .arg(line.cells.value(qnoAt), line.cells.value(codeAt)));
            continue;
        }
        std::optional<int> target, maxn;
        // The short-circuit stops at the first bad number, so each refused line adds only one
        // entry to the report.
        if (!number(line, targetAt, "TargetN", target) || !number(line, maxAt, "MaxN", maxn))
            continue;
        // A line whose two number cells are both empty would change nothing on the server, so it
        // is reported instead of posted.
        if (!target && !maxn) {
            notTaken.append(QStringLiteral("Line %1: no TargetN or MaxN").arg(line.lineNo));
            continue;
        }
        // Def changes only after the server stored the row, so the tree never shows a number the
        // server lacks.
        if (!SaveQuotaRow(node->Def.QNo, node->Def.Code, target, maxn)) {
            notTaken.append(
                QStringLiteral("Line %1: the server did not store the row").arg(line.lineNo));
            continue;
        }
        if (target)
            node->Def.TargetN = *target;
        if (maxn)
            node->Def.MaxN = *maxn;
    }
    // Def was changed directly, so the view is repainted to show the new numbers.
    vst->viewport()->update();
    if (notTaken.isEmpty()) {
        Prompts().ShowMessage(QStringLiteral("Loading targets done."));
        return;
    }
    // Counts only non-empty data lines; each refused line added one entry to notTaken, so 10 lines
    // with 2 refused reports "8 of 10 lines stored".
    qsizetype lineCount = 0;
    for (const TCsvLine &line : lines)
        lineCount += IsEmptyCsvLine(line) ? 0 : 1;
    Prompts().ShowMessage(QStringLiteral("Loading targets: %1 of %2 lines stored.\n")
                              .arg(lineCount - notTaken.size())
                              .arg(lineCount)
                          + notTaken.join(u'\n'));
}

void TfrQuota::bbtnExportClick()
{
    QString fileName = Prompts().SaveFileName(QStringLiteral("Export to CSV"),
                                              QStringLiteral("Comma-separated text files (*.csv)"));
    if (fileName.isEmpty())
        return;
    // A name typed without an extension gets ".csv" added; a name with any other extension is kept
    // as typed.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".csv");
    // The whole file is built in memory as UTF-8 with CRLF line ends, heading line first, then one
    // line per node in tree order.
    QByteArray out = QuotaCsvHeading().toUtf8() + "\r\n";
    VisitNodes(
        vst->topLevelItem(0),
        [&out](QTreeWidgetItem *item, void *) {
            out += QuotaCsvLine(static_cast<TQuotaNode *>(item)->Def).toUtf8() + "\r\n";
        },
        nullptr);
    QFile file(fileName);
    // A failure to open, a short write or a failed flush all give the same message.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size()
        || !file.flush()) {
        Prompts().ShowMessage(QStringLiteral("Unable to open file. Please close file and try "
                                             "again"));
        return;
    }
    file.close();
    Prompts().ShowMessage(QStringLiteral("Export finished"));
}

void TfrQuota::bbtnExportODTClick()
{
    std::unique_ptr<TOfficeSuite> suite;
    try {
        // When no office suite can be started, its message is shown and nothing else happens.
        suite = StartOfficeSuite();
    } catch (const EOfficeUnavailable &) {
        Prompts().ShowMessage(OfficeUnavailableMessage());
        return;
    }
    TWaitCursor wait;
    std::shared_ptr<TOfficeDocument> doc = suite->newTextDocument();
    TOfficeText &text = doc->text();
    std::shared_ptr<TOfficeCursor> cursor = text.createTextCursor();
    cursor->setParaStyleName(QStringLiteral("Appendix"));
    // The title is the project id followed by " Quota status" and two carriage returns, in the
    // "Appendix" paragraph style.
    text.insertString(*cursor, PID() + QStringLiteral(" Quota status") + QStringLiteral("\r\r"),
                      false);
    cursor->setParaStyleName(QStringLiteral("Standard"));
    const QLocale locale = QLocale::system();
    // Writes the current date and time in the system locale's formats.
    text.insertString(*cursor,
                      locale.toString(QDate::currentDate(), QLocale::ShortFormat) + u' '
                          + locale.toString(QTime::currentTime(), QLocale::LongFormat),
                      false);
    text.insertControlCharacter(*cursor, ccLineBreak, false);
    text.insertControlCharacter(*cursor, ccParagraphBreak, false);

    std::shared_ptr<TOfficeTable> table = doc->createTextTable();
    // One row per node plus the heading row, with six columns; the maximum is not among the
    // exported columns.
    table->initialize(nodeCount() + 1, 6);
    text.insertTextContent(*cursor, *table, false);
    // Separator positions are given out of 10000 and scaled to the table's relative sum: with a
    // sum of 5000, 1200 becomes 600. The product is taken in 64 bits so that it cannot overflow
    // before the division.
    const int sum = table->tableColumnRelativeSum();
    const auto setSeparators = [&](int row) {
        static const int positions[] = {1200, 2400, 6400, 7600, 8800};
        QList<TTableColumnSeparator> seps = table->tableColumnSeparators(row);
        // At most five separators are moved, which is all that six columns have.
        for (int i = 0; i < seps.size() && i < 5; ++i)
            seps[i].position = int(qint64(positions[i]) * sum / 10000);
        table->setTableColumnSeparators(row, seps);
    };
    // Row 0 of the separator calls is the heading row, so the data rows below use row - 1.
    setSeparators(0);
    cursor->setParaStyleName(QStringLiteral("Caption"));
    table->setCellString(QStringLiteral("A1"), QStringLiteral("\uBB38\uBC88\uD638"));
    table->setCellString(QStringLiteral("B1"), QStringLiteral("\uCF54\uB4DC\uAC12"));
    table->setCellString(QStringLiteral("C1"), QStringLiteral("\uCFFC\uD130 \uC815\uC758"));
    table->setCellString(QStringLiteral("D1"), QStringLiteral("\uBAA9\uD45C \uC22B\uC790"));
    table->setCellString(QStringLiteral("E1"),
                         QStringLiteral("\uD604\uC7AC \uC644\uB8CC \uC22B\uC790"));
    table->setCellString(QStringLiteral("F1"), QStringLiteral("\uB0A8\uC740 \uC22B\uC790"));
    int row = 1;
    VisitNodes(
        vst->topLevelItem(0),
        [&](QTreeWidgetItem *item, void *) {
            const TQuotaDef &def = static_cast<TQuotaNode *>(item)->Def;
            // Cell names are 1-based with row 1 holding the headings, so the first node lands on
            // row 2, for example A2 or B2.
            ++row;
            setSeparators(row - 1);
            cursor->setParaStyleName(QStringLiteral("Standard"));
            cursor->setParaAdjust(paBlock);
            const QString r = QString::number(row);
            // A question node has Code 0 and fills only column A with its QNo; its cells follow in
            // the rows below.
            if (def.Code == 0) {
                table->setCellString(u'A' + r, QString::number(def.QNo));
                return;
            }
            // A cell node leaves column A empty and writes code, caption, target, complete count
            // and remaining count.
            table->setCellString(u'B' + r, QString::number(def.Code));
            table->setCellString(u'C' + r, def.Caption);
            table->setCellString(u'D' + r, QString::number(def.TargetN));
            table->setCellString(u'E' + r, QString::number(def.CurrentN));
            table->setCellString(u'F' + r, QString::number(def.TargetN - def.CurrentN));
        },
        nullptr);
}
