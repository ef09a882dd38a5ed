/*
 * Edits the control rows of a question (each a code, a condition and a label) in a three-column
 * grid, and imports quota definitions from a CSV file. LoadFromQuestion reads the question's frame
 * lines "code=caption", splitting a caption at its first backslash into condition and label, or
 * else taking the condition from the question's ValidC list by position. SaveToQuestion writes
 * "code=label" lines back and the conditions as one ";"-separated ValidC text. refusalOf is the
 * shared gate: saving, populating and importing all stop on rows it rejects. Most handlers first
 * commit a cell being edited so that they read what the user typed.
 */
#include "rcontrols_5.h"

#include "codeframe_5.h"
#include "mvcsv.h"
#include "mvdataset.h"
#include "mverrors.h"
#include "mvcodecolumn.h"
#include "mvconditioncheck.h"
#include "mvguardedaction.h"
#include "mvprompts.h"
#include "mvtext.h"
#include "sunit_5.h"
#include "sunit_5_helpers.h"
#include "uqnnr_5.h"
#include "uquestion_5.h"
#include "uquestion_5_kindcodes.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// Shown as the condition of a line that has no backslash and no ValidC entry at its position.
const QString kNotDefined = QStringLiteral("Not defined");
const QString kPositiveOnly = QStringLiteral("Enter 0 or positive number only");
const QString kTextsRefused =
    QStringLiteral("Labels may not hold a backslash and conditions may not hold a semicolon");
// Beyond this many rows Populate asks first: a few long code lists multiply quickly.
constexpr qint64 kPopulateAskAbove = 1000;

// Answers the number only when the text parses and is 0 or more, so "-3" and "x" both give none.
std::optional<int> nonNegative(const QString &code)
{
    const std::optional<int> v = mv::TryStrToInt(code);
    return v && *v >= 0 ? v : std::nullopt;
}

// The code and caption of a frame line: before and after its first "=".
void splitLine(const QString &line, QString &code, QString &caption)
{
    // Only the first "=" splits: "3=a=b" gives code "3" and caption "a=b"; a line without "=" is
    // all code with an empty caption.
    const int eq = int(line.indexOf(u'='));
    code = eq < 0 ? line : line.left(eq);
    caption = eq < 0 ? QString() : line.mid(eq + 1);
}

// Why the rows cannot be stored; none when they can.
std::optional<QString> refusalOf(const std::vector<TControlRow> &rows)
{
    // Rows are checked in order and the first refusal wins; a wholly blank row is skipped. A row
    // with no code but some text is named from 1, so rows[1] with only a label gives "Row 2 has no
    // code".
    for (size_t i = 0; i < rows.size(); ++i) {
        const TControlRow &r = rows[i];
        const QString code = mv::Trim(r.code);
        if (code.isEmpty()) {
            if (!mv::Trim(r.condition).isEmpty() || !mv::Trim(r.label).isEmpty())
                return QStringLiteral("Row %1 has no code").arg(i + 1);
            continue;
        }
        if (!nonNegative(code))
            return kPositiveOnly;
        // The label goes into a "code=label" line whose "\" starts a condition, the
        // condition into a ";"-separated list: either would change the stored rows.
        if (r.label.contains(u'\\') || r.condition.contains(u';'))
            return kTextsRefused;
    }
    return std::nullopt;
}

// A quota-definition file read and checked whole; the rows it gives.
struct TQuotaImport
{
    std::vector<TControlRow> rows;
    // Set both on a shown message and on the silent case of a file with no question columns.
    bool refused = false; // a message was shown
};

TQuotaImport readQuotaDefinitions(TCSVDataSet &ds, const TQuestionnaire &qnnr)
{
    TQuotaImport result;
    // Shows the message, marks the result refused and answers a copy of it, so a caller can return
    // it in one step.
    auto refuse = [&result](const QString &message) {
        Prompts().ShowMessage(message);
        result.refused = true;
        return result;
    };
    const int fields = ds.fieldCount();
    // Example: fields CODE,#5,#7,TargetN give end 3, so columns 1 and 2 are question columns;
    // without TargetN or MaxN every column after the first is one.
    int end = fields; // the question columns end before "TargetN" or "MaxN"
    for (int i = 1; i < fields; ++i) {
        const QString name = ds.field(i)->fieldName();
        if (mv::SameText(name, QStringLiteral("TargetN"))
            || mv::SameText(name, QStringLiteral("MaxN"))) {
            end = i;
            break;
        }
    }
    // A file written with another separator reads as one column whose name holds them all.
    const QString first = fields > 0 ? ds.field(0)->fieldName() : QString();
    // A header such as "CODE;#5;TargetN" comes back as a single field whose name still holds the
    // semicolons.
    for (const QChar separator : {u';', u'\t'})
        if (first.contains(separator))
            return refuse(
                separator == u'\t'
                    ? QStringLiteral("The file is separated by tabs: use ','")
                    : QStringLiteral("The file is separated by '%1': use ','").arg(separator));
    // The first field name is compared after upper-casing, so "code" and "Code" are taken too.
    if (fields == 0 || mv::UpperCase(first) != QLatin1String("CODE"))
        return refuse(QStringLiteral("First field name must be \"CODE\"."));
    for (int i = 1; i < end; ++i) {
        const QString name = ds.field(i)->fieldName();
        if (!name.startsWith(u'#'))
            return refuse(QStringLiteral("Fieldname %1 must be \"#nn\" format").arg(name));
    }
    // Example: CODE,TargetN gives end 1, with no question to build a condition from.
    if (end <= 1) {
        result.refused = true; // nothing to import, and nothing to say
        return result;
    }
    std::vector<const TQuestion *> questions;
    for (int i = 1; i < end; ++i) {
        // "#5" gives 5; "#x" gives -1, reported as "Question -1 not found".
        const int number = mv::TryStrToInt(ds.field(i)->fieldName().mid(1)).value_or(-1);
        const TQuestion *q = number >= 1 ? qnnr.FindByNumber(number) : nullptr;
        if (!q)
            return refuse(QStringLiteral("Question %1 not found").arg(number));
        questions.push_back(q);
    }
    int line = 1; // the header is line 1
    for (ds.first(); !ds.eof(); ds.next()) {
        ++line;
        // On text that is no number this shows the message and marks the result refused, and
        // answers none so the caller returns the result at once.
        auto number = [&](int field) -> std::optional<int> {
            const QString text = ds.field(field)->asString();
            const std::optional<int> v = mv::TryStrToInt(text);
            if (!v)
                refuse(QStringLiteral("Line %1: \"%2\" is not a number").arg(line).arg(text));
            return v;
        };
        const std::optional<int> code = number(0);
        if (!code)
            return result;
        QString label, condition;
        for (int i = 1; i < end; ++i) {
            const std::optional<int> v = number(i);
            if (!v)
                return result;
            // A value missing from the question's frame adds an empty label part; the condition
            // still names it.
            const TCodeFrame *frame = questions[size_t(i - 1)]->CodeFrame();
            const int at = frame ? frame->IndexOfCode(*v) : -1;
            label += (at >= 0 ? frame->TextAt(at) : QString()) + QStringLiteral(", ");
            condition += QStringLiteral(" (%1 = %2) &").arg(ds.field(i)->fieldName()).arg(*v);
        }
        // Example: #5=2 with text "Male" and #7=1 with text "Young" give label "Male, Young" and
        // condition " (#5 = 2) & (#7 = 1) ", since only the last "&" is chopped.
        label = label.trimmed();
        if (label.endsWith(u','))
            label.chop(1);
        if (condition.endsWith(u'&'))
            condition.chop(1);
        // The code is rewritten from its number, so "007" is stored as "7"; this also makes the
        // duplicate test below compare numbers rather than spellings.
        result.rows.push_back({QString::number(*code), condition, label});
    }
    // Import rows pass the same checks as saved rows, so a label with a backslash refuses the
    // whole file.
    if (const std::optional<QString> why = refusalOf(result.rows))
        return refuse(*why);
    // Each code names one quota cell.
    for (size_t i = 0; i < result.rows.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (result.rows[j].code == result.rows[i].code)
                return refuse(QStringLiteral("Code %1 is duplicated").arg(result.rows[i].code));
    return result;
}

} // namespace

// The steps run in order: read the file, check it whole, store the screen, confirm, upload, and
// only then replace the grid's rows and store them. Any failure up to the upload leaves the rows
// as shown; true only when the rows were replaced.
bool ImportQuotaDefinitions(TFrame &frame, const TQuestionnaire &qnnr, const QString &fileName,
                            const QString &pid, int qnumber)
{
    TCSVDataSet ds;
    try {
        // Load errors of type EMVError become a message and a false result.
        LoadDataSetFromCsvFile(ds, fileName);
    } catch (const EMVError &e) {
        Prompts().ShowMessage(e.message());
        return false;
    }
    const TQuotaImport import = readQuotaDefinitions(ds, qnnr);
    if (import.refused)
        return false;
    // What the screen shows becomes the question's first, so that the question below
    // counts every row that the import replaces.
    if (!frame.SaveToQuestion())
        return false;
    // Read after the store above, so the count includes rows typed but not yet stored.
    const TQuestion *question = qnnr.FindByNumber(qnumber);
    const TCodeFrame *held = question ? question->CodeFrame() : nullptr;
    if (!ConfirmReplaceRows(held ? held->Count() : 0,
                            QStringLiteral("question ") + QString::number(qnumber)))
        return false;
    // The server checks the file too: the rows change only once it has taken it.
    IMVEdit *service = TFrame::GetDataService();
    bool uploaded = false;
    if (service) {
        // The wait cursor lasts only for the upload call.
        TWaitCursor wait;
        uploaded = service->SetQuota(pid, qnumber, ds);
    }
    if (!uploaded) {
        Prompts().ShowMessage(QStringLiteral("Quota definitions not uploaded"));
        return false;
    }
    // The codes here are already plain numbers, so toInt reads them back unchanged.
    frame.ClearRows();
    for (const TControlRow &r : import.rows)
        frame.AddRow(r.code.toInt(), r.label, r.condition);
    // The imported rows already passed refusalOf, and the result is not checked here.
    frame.SaveToQuestion();
    // One row reads as singular, any other count as plural.
    Prompts().ShowMessage(
        import.rows.size() == 1
            ? QStringLiteral("Quota definitions uploaded: 1 row")
            : QStringLiteral("Quota definitions uploaded: %1 rows").arg(import.rows.size()));
    return true;
}

// ---------------------------------------------------------------- the frame

TfrControls::TfrControls(QWidget *parent) : TFrame(parent)
{
    setObjectName(QStringLiteral("frControls"));
    buildLayout();
}

void TfrControls::buildLayout()
{
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);

    // Starts with no rows and the three columns Code, Condition and Label.
    mvGrid = new TStringGrid(0, 3, this);
    mvGrid->setObjectName(QStringLiteral("mvGrid"));
    mvGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Code"), QStringLiteral("Condition"), QStringLiteral("Label")});
    QFont bold = mvGrid->horizontalHeader()->font();
    bold.setBold(true);
    mvGrid->horizontalHeader()->setFont(bold);
    mvGrid->SetNumberColumn(ColCode);
    // Static, so every controls grid shares the one code width.
    static int codeWidth = 50; // kept from one question's grid to the next
    SetUpCodeColumn(*mvGrid, ColCode, codeWidth);
    mvGrid->setColumnWidth(ColCondition, 176);
    mvGrid->horizontalHeader()->setStretchLastSection(true);
    mvGrid->horizontalHeader()->setSectionsClickable(true);
    mvGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // The grid is watched for the Down key, its viewport for resizes.
    mvGrid->installEventFilter(this);
    mvGrid->viewport()->installEventFilter(this);
    auto *left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(mvGrid, 1);
    // What the parser finds in the condition just typed; the condition stays as typed.
    lblFault = new QLabel(this);
    lblFault->setObjectName(QStringLiteral("lblFault"));
    lblFault->setWordWrap(true);
    QPalette red = lblFault->palette();
    red.setColor(QPalette::WindowText, QColor(0xb0, 0, 0));
    lblFault->setPalette(red);
    lblFault->hide();
    left->addWidget(lblFault);
    lay->addLayout(left, 1);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setOrientation(Qt::Vertical);
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Each action runs its handler through GuardedAction and gets a toolbar button at least 36 by
    // 36.
    auto act = [this](const char *name, const QString &caption, const QString &hint,
                      const QString &icon, void (TfrControls::*handler)()) {
        QAction *a = GuardedAction(this, name, caption, hint, icon, handler);
        ToolBar1->addAction(a);
        if (QWidget *b = ToolBar1->widgetForAction(a))
            b->setMinimumSize(36, 36);
        return a;
    };
    actInsert = act("actInsert", QStringLiteral("Insert"), QStringLiteral("Insert definition"),
                    QStringLiteral("list-add"), &TfrControls::actInsertExecute);
    actDelete = act("actDelete", QStringLiteral("Delete"), QStringLiteral("Delete"),
                    QStringLiteral("edit-delete"), &TfrControls::actDeleteExecute);
    actMoveUp = act("actMoveUp", QStringLiteral("Move Up"), QStringLiteral("Move Up"),
                    QStringLiteral("go-up"), &TfrControls::actMoveUpExecute);
    actMoveDown = act("actMoveDown", QStringLiteral("Move Down"), QStringLiteral("Move down"),
                      QStringLiteral("go-down"), &TfrControls::actMoveDownExecute);
    actRenumberDown =
        act("actRenumberDown", QStringLiteral("Renumber"), QStringLiteral("Renumber down"),
            QStringLiteral("renumber-down"), &TfrControls::actRenumberDownExecute);
    actSortDown = act("actSortDown", QStringLiteral("Sort Down"), QStringLiteral("Sort down"),
                      QStringLiteral("view-sort-ascending"), &TfrControls::actSortDownExecute);
    actAppend = act("actAppend", QStringLiteral("Append"), QStringLiteral("Append"),
                    QStringLiteral("append"), &TfrControls::actAppendExecute);
    actPopulate =
        act("actPopulate", QStringLiteral("Populate"), QStringLiteral("Populate from questions"),
            QStringLiteral("populate"), &TfrControls::actPopulateExecute);
    actUpdateQuotaDefs =
        act("actUpdateQuotaDefs", QStringLiteral("Update Quota Definitions"), {},
            QStringLiteral("document-open"), &TfrControls::actUpdateQuotaDefsExecute);
    lay->addWidget(ToolBar1);
    // The usual keys, while the focus is anywhere in the editor (a cell being edited takes
    // its own keys first); the context menu shows them.
    actInsert->setShortcut(QKeySequence(Qt::Key_Insert));
    actDelete->setShortcut(QKeySequence::Delete);
    actMoveUp->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    actMoveDown->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    pmGrid = new QMenu(this);
    pmGrid->setObjectName(QStringLiteral("pmGrid"));
    // These five get WidgetWithChildrenShortcut, so their keys work only while the focus is within
    // this frame; renumber and sort get no keys.
    for (QAction *a : {actInsert, actAppend, actDelete, actMoveUp, actMoveDown}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        pmGrid->addAction(a);
    }
    pmGrid->addSeparator();
    for (QAction *a : {actRenumberDown, actSortDown})
        pmGrid->addAction(a);
    mvGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu opens where the click was, mapped from the viewport to the screen.
    connect(mvGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmGrid->popup(mvGrid->viewport()->mapToGlobal(at)); });

    connect(mvGrid, &TStringGrid::EditingDone, this,
            [this](int row, int column) { Guarded({}, [&] { mvGridEditingDone(row, column); }); });
    connect(mvGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { Guarded({}, [&] { mvGridTitleClick(column); }); });
    // Rows loaded before the grid had its widths were fitted to narrow columns: they are
    // fitted again whenever a column gets its width.
    connect(mvGrid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this] { mvGrid->AutoSizeRows(); });
}

// Counts rows with any non-blank cell; rows of empty cells, such as those Append adds, are left
// out.
int TfrControls::contentRowCount() const
{
    int n = 0;
    for (const TControlRow &r : Rows())
        if (!mv::Trim(r.code).isEmpty() || !mv::Trim(r.condition).isEmpty()
            || !mv::Trim(r.label).isEmpty())
            ++n;
    return n;
}

// With no question this reads "question 0".
QString TfrControls::questionName() const
{
    return QStringLiteral("question ") + QString::number(mQuestion ? mQuestion->Qnumber : 0);
}

// Clicks on anything but the three columns are ignored. A skip with two or more filled rows asks
// first, and a cancel clears the indicator and leaves the order.
void TfrControls::mvGridTitleClick(int column)
{
    if (column < 0 || column > ColLabel)
        return;
    // The order of a skip's rows is its logic: the first row whose condition holds wins.
    if (mQuestion && mQuestion->QType == qkSkip && contentRowCount() > 1) {
        const QString title = mvGrid->horizontalHeaderItem(column)->text();
        const QString text =
            QStringLiteral("The first row whose condition holds decides where a skip goes.\r\n"
                           "Sort the rows of ")
            + questionName() + QStringLiteral(" by ") + title + QLatin1Char('?');
        if (Prompts().Confirm(QString(), text, mbOK | mbCancel) != TModalResult::mrOk) {
            showSortIndicator(-1);
            return;
        }
    }
    SortByColumn(column);
    showSortIndicator(column);
}

// A column of -1 hides the indicator; any other shows it ascending on that column.
void TfrControls::showSortIndicator(int column)
{
    QHeaderView *header = mvGrid->horizontalHeader();
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column, Qt::AscendingOrder);
}

// Down on the last row appends a row and moves there; returning true keeps the grid from handling
// the key itself.
bool TfrControls::eventFilter(QObject *watched, QEvent *event)
{
    // Moving down past the last row adds a row.
    if (watched == mvGrid && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier
        && mvGrid->currentRow() == mvGrid->rowCount() - 1) {
        actAppendExecute();
        mvGrid->setCurrentCell(mvGrid->rowCount() - 1, std::max(0, mvGrid->currentColumn()));
        return true;
    }
    if (watched == mvGrid->viewport() && event->type() == QEvent::Resize)
        mvGrid->AutoSizeRows();
    return TFrame::eventFilter(watched, event);
}

// Pushes an open cell editor's text into its cell and closes the editor, so that Rows and the
// handlers read what was typed.
void TfrControls::commitCellEdit()
{
    if (QWidget *editor = mvGrid->indexWidget(mvGrid->currentIndex())) {
        emit mvGrid->itemDelegate()->commitData(editor);
        emit mvGrid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// ---------------------------------------------------------------- rows

std::vector<TControlRow> TfrControls::Rows() const
{
    // One entry per grid row, blank rows included, with the cells untrimmed.
    std::vector<TControlRow> rows;
    for (int row = 0; row < mvGrid->rowCount(); ++row)
        rows.push_back({mvGrid->Cell(row, ColCode), mvGrid->Cell(row, ColCondition),
                        mvGrid->Cell(row, ColLabel)});
    return rows;
}

// Re-marks the condition, so a row that gets a new condition gets a matching colour and tip.
void TfrControls::setRowText(int row, const TControlRow &r)
{
    mvGrid->SetCell(row, ColCode, r.code);
    mvGrid->SetCell(row, ColCondition, r.condition);
    mvGrid->SetCell(row, ColLabel, r.label);
    markCondition(row);
}

void TfrControls::addRowText(const TControlRow &r)
{
    const int row = mvGrid->rowCount();
    mvGrid->insertRow(row);
    setRowText(row, r);
    mvGrid->AutoSizeRow(row);
}

// Reads the whole grid to swap two rows; a and b must both be valid rows.
void TfrControls::swapRows(int a, int b)
{
    const std::vector<TControlRow> rows = Rows();
    setRowText(a, rows[size_t(b)]);
    setRowText(b, rows[size_t(a)]);
    mvGrid->AutoSizeRow(a);
    mvGrid->AutoSizeRow(b);
}

void TfrControls::ClearRows()
{
    mvGrid->setRowCount(0);
}

// The arguments come as code, label, condition, while TControlRow holds code, condition, label.
void TfrControls::AddRow(int code, const QString &label, const QString &condition)
{
    addRowText({QString::number(code), condition, label});
}

// Every question change reloads the grid from that question.
void TfrControls::setCQ(TQuestion *question)
{
    TFrame::setCQ(question);
    LoadFromQuestion();
}

// Example: line "3=(#5=1)\Men" gives condition "(#5=1)" and label "Men"; line "4=Women" at index 1
// takes the ValidC entry at index 1, or "Not defined" when the list is shorter.
void TfrControls::LoadFromQuestion()
{
    ClearRows();
    showSortIndicator(-1);
    // Clears the fault message first, so a question without a frame shows none.
    ShowConditionFault(*lblFault, QString()); // a question without rows has none
    const TCodeFrame *frame = mQuestion ? mQuestion->CodeFrame() : nullptr;
    if (!frame)
        return;
    TQuestionLines conditions(u';', u'"', true, u'=');
    conditions.setDelimitedText(mQuestion->ValidC.delimitedText());
    for (int i = 0; i < frame->Count(); ++i) {
        QString code, caption, condition, label;
        splitLine(frame->Line(i), code, caption);
        const int slash = int(caption.indexOf(u'\\'));
        if (slash >= 0) {
            condition = caption.left(slash);
            label = caption.mid(slash + 1);
        } else {
            label = caption;
            condition = i < conditions.count() ? conditions[i] : kNotDefined;
        }
        // A code that is no number is shown as it is, so that nothing is lost on the way.
        const std::optional<int> number = mv::TryStrToInt(code);
        addRowText({number ? QString::number(*number) : code, condition, label});
    }
    showFirstFault();
}

bool TfrControls::SaveToQuestion()
{
    // Commits first so the cell being edited is stored too.
    commitCellEdit();
    if (!mQuestion)
        return true;
    // A refusal shows its message and stores nothing.
    const std::vector<TControlRow> rows = Rows();
    if (const std::optional<QString> why = refusalOf(rows)) {
        Prompts().ShowMessage(*why);
        return false;
    }
    // Rows without a code were proven blank by refusalOf and are left out; the i-th condition
    // stays paired with the i-th line.
    TCodeFrame lines(mQuestion->Qnumber);
    QString text;
    for (const TControlRow &r : rows) {
        const QString code = mv::Trim(r.code);
        if (code.isEmpty())
            continue;
        lines.Add(code + QLatin1Char('=') + r.label);
        text += mv::Trim(r.condition) + QLatin1Char(';');
    }
    // An empty grid for a question that never had a frame creates none.
    const bool hadFrame = mQuestion->CodeFrame() != nullptr;
    if (lines.IsEmpty() && !hadFrame)
        return true; // nothing shown, nothing to store
    // Empty trailing conditions are dropped: rows with conditions "#5=1" and "" give "#5=1;;",
    // stored as "#5=1".
    while (!text.isEmpty() && (text.back() == u';' || text.back() <= u' '))
        text.chop(1);

    // Only the item's own frame is ever written: a shared frame belongs to other
    // questions too.
    TQuestion &q = *mQuestion;
    // SyncC is pointed at the question's own number when it had no frame or pointed at another
    // question.
    if (!hadFrame || (q.SyncC != 0 && q.SyncC != q.Qnumber))
        q.SyncC = q.Qnumber;
    // With shared frames the lines go into the frame under this question's number; otherwise the
    // own frame is made on first store and overwritten.
    if (q.SharedFrames) {
        q.SharedFrames->EnsureFrame(q.Qnumber, lines);
    } else {
        if (!q.OwnCodeFrame)
            q.OwnCodeFrame = std::make_unique<TCodeFrame>(q.Qnumber);
        q.OwnCodeFrame->AssignLines(lines);
    }
    q.ValidC.setDelimitedText(text);
    return true;
}

// ---------------------------------------------------------------- sorting

int TfrControls::CompareCells(const QString &a, const QString &b)
{
    // Two numbers compare numerically, so "9" sorts before "10"; any other pair compares as
    // locale-aware text. The answer is always -1, 0 or 1.
    const std::optional<int> x = mv::TryStrToInt(a), y = mv::TryStrToInt(b);
    if (x && y)
        return *x < *y ? -1 : (*x > *y ? 1 : 0);
    const int c = QString::localeAwareCompare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Columns outside the three are ignored. A stable sort keeps rows with equal cells in their order,
// then every row is rewritten and sized.
void TfrControls::SortByColumn(int column)
{
    if (column < 0 || column > ColLabel)
        return;
    commitCellEdit();
    std::vector<TControlRow> rows = Rows();
    auto cell = [column](const TControlRow &r) -> const QString & {
        return column == ColCode ? r.code : column == ColCondition ? r.condition : r.label;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const TControlRow &a, const TControlRow &b) {
        return CompareCells(cell(a), cell(b)) < 0;
    });
    for (size_t i = 0; i < rows.size(); ++i)
        setRowText(int(i), rows[i]);
    mvGrid->AutoSizeRows();
}

// ---------------------------------------------------------------- handlers

void TfrControls::actInsertExecute()
{
    // Inserts an empty row above the current one, or at the top when none is current.
    commitCellEdit();
    showSortIndicator(-1);
    const int row = std::max(0, mvGrid->currentRow());
    mvGrid->insertRow(row);
    setRowText(row, {});
    mvGrid->setCurrentCell(row, std::max(0, mvGrid->currentColumn()));
}

// Removes the current row without asking; with no current row nothing happens.
void TfrControls::actDeleteExecute()
{
    commitCellEdit();
    const int row = mvGrid->currentRow();
    if (row >= 0 && row < mvGrid->rowCount())
        mvGrid->removeRow(row);
}

// The first row, or no current row, leaves the grid unchanged; the selection follows the moved
// row.
void TfrControls::actMoveUpExecute()
{
    commitCellEdit();
    showSortIndicator(-1);
    const int row = mvGrid->currentRow();
    if (row < 1 || row >= mvGrid->rowCount())
        return;
    swapRows(row, row - 1);
    mvGrid->setCurrentCell(row - 1, std::max(0, mvGrid->currentColumn()));
}

// The last row, or no current row, leaves the grid unchanged.
void TfrControls::actMoveDownExecute()
{
    commitCellEdit();
    showSortIndicator(-1);
    const int row = mvGrid->currentRow();
    if (row < 0 || row >= mvGrid->rowCount() - 1)
        return;
    swapRows(row, row + 1);
    mvGrid->setCurrentCell(row + 1, std::max(0, mvGrid->currentColumn()));
}

// Every row gets its 1-based position as its code, blank rows included, which are then stored on
// save.
void TfrControls::actRenumberDownExecute()
{
    commitCellEdit();
    showSortIndicator(-1);
    for (int row = 0; row < mvGrid->rowCount(); ++row)
        mvGrid->SetCell(row, ColCode, QString::number(row + 1));
}

void TfrControls::actSortDownExecute()
{
    SortByColumn(ColCode);
    showSortIndicator(ColCode);
}

// Adds an empty row at the end; the current cell stays where it was.
void TfrControls::actAppendExecute()
{
    commitCellEdit();
    addRowText({});
}

// Builds one row per combination of the named questions' codes. Example: "5,7" with 2 and 3 codes
// gives 6 rows, conditions like "(#5=1) & (#7=2)" and labels like "Male, Young", coded from 1. The
// rows replace the grid only after refusalOf passes and the user confirms, and are then stored.
void TfrControls::actPopulateExecute()
{
    if (!mQuestion || !mQnnr)
        return;
    QString answer;
    if (!Prompts().InputQuery(QStringLiteral("Quota Variables"),
                              QStringLiteral("Write question numbers like 13,44,67"), answer))
        return;
    QStringList parts;
    QList<QStringList> lists;
    qint64 count = 1;
    for (const QString &typed : answer.split(u',')) {
        const QString part = mv::Trim(typed);
        const int number = mv::TryStrToInt(part).value_or(-1);
        const TQuestion *q = number >= 1 ? mQnnr->FindByNumber(number) : nullptr;
        if (!q) {
            Prompts().ShowMessage(
                QStringLiteral("%1 is not proper qnumber. Please try again").arg(part));
            return;
        }
        const TCodeFrame *frame = q->CodeFrame();
        const QStringList lines = frame ? frame->Lines() : QStringList();
        // A question without codes would leave no combination at all, and so wipe the rows.
        if (lines.isEmpty()) {
            Prompts().ShowMessage(QStringLiteral("Question %1 has no codes to combine").arg(part));
            return;
        }
        parts << part;
        lists << lines;
        // The count is capped at 2^40 so that many long lists cannot overflow it; it is only shown
        // in the prompt.
        count = std::min<qint64>(count * lines.size(), qint64(1) << 40);
    }
    if (count > kPopulateAskAbove
        && Prompts().Confirm(QString(),
                             QStringLiteral("Populate will create %1 rows. Continue?").arg(count),
                             mbYes | mbNo)
               != TModalResult::mrYes)
        return;

    std::vector<TControlRow> rows;
    ForEachCombination(lists, [&](const QList<int> &indexes, void *) {
        QStringList conditions, labels;
        for (int k = 0; k < indexes.size(); ++k) {
            QString code, caption;
            splitLine(lists[k][indexes[k]], code, caption);
            conditions << QStringLiteral("(#%1=%2)").arg(parts[k], code);
            labels << caption;
        }
        // Taken before the push, so the first row is coded 1.
        rows.push_back({QString::number(rows.size() + 1), conditions.join(QStringLiteral(" & ")),
                        labels.join(QStringLiteral(", "))});
    });
    if (const std::optional<QString> why = refusalOf(rows)) {
        Prompts().ShowMessage(*why);
        return;
    }
    if (!ConfirmReplaceRows(contentRowCount(), questionName()))
        return;
    ClearRows();
    for (const TControlRow &r : rows)
        addRowText(r);
    SaveToQuestion();
}

// An empty file name means the dialog was cancelled; the questionnaire's Name is passed as the
// project id.
void TfrControls::actUpdateQuotaDefsExecute()
{
    if (!mQuestion || !mQnnr)
        return;
    const QString file = Prompts().OpenFileName(QStringLiteral("Update Quota Definitions"),
                                                QStringLiteral("CSV file (*.csv)"));
    if (file.isEmpty())
        return;
    ImportQuotaDefinitions(*this, *mQnnr, file, mQnnr->Name, mQuestion->Qnumber);
}

// A condition the parser rejects turns red and carries the parser's message as its tip; a good one
// gets the default colour and no tip.
void TfrControls::markCondition(int row)
{
    QTableWidgetItem *cell = mvGrid->item(row, ColCondition);
    if (!cell)
        return;
    const QString fault = ConditionFault(cell->text());
    cell->setForeground(fault.isEmpty() ? QBrush() : QBrush(QColor(0xb0, 0, 0)));
    cell->setToolTip(fault);
}

// Rows are counted from 1 in the message, and the search stops at the first fault.
void TfrControls::showFirstFault()
{
    // One message at a time: the rows that do not parse show red, with their own tips.
    QString shown;
    for (int row = 0; row < mvGrid->rowCount() && shown.isEmpty(); ++row) {
        const QString fault = ConditionFault(mvGrid->Cell(row, ColCondition));
        if (!fault.isEmpty())
            shown = QStringLiteral("Row %1: ").arg(row + 1) + fault;
    }
    ShowConditionFault(*lblFault, shown);
}

// Example: codes 3, empty and 7, and a label typed in row 1, give row 1 code 8; non-numeric codes
// count as 0 in the search. "-2" is cleared with a message, and " 5 " is stored as "5".
void TfrControls::mvGridEditingDone(int row, int column)
{
    if (row < 0 || row >= mvGrid->rowCount())
        return;
    if (column == ColCondition) {
        markCondition(row);
        showFirstFault();
    }
    const QString code = mv::Trim(mvGrid->Cell(row, ColCode));
    if (code.isEmpty()) {
        // A code is made up only for a row that has something else in it.
        if (column == ColCode)
            return;
        int largest = 0;
        for (int other = 0; other < mvGrid->rowCount(); ++other)
            if (other != row)
                largest = std::max(largest,
                                   nonNegative(mv::Trim(mvGrid->Cell(other, ColCode))).value_or(0));
        mvGrid->SetCell(row, ColCode, QString::number(largest + 1));
    } else if (!nonNegative(code)) {
        mvGrid->SetCell(row, ColCode, QString());
        Prompts().ShowMessage(kPositiveOnly);
    } else {
        mvGrid->SetCell(row, ColCode, code);
    }
}
