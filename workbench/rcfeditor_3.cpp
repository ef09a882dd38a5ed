/*
 * Edits one code frame as a two-column grid of codes and captions, with an options item attached
 * to each row's code cell. SetCodeFrame loads a frame's "code=caption" lines and clones their
 * items into mItems, which owns every item the grid points to until the next load. SaveToFrame
 * checks the codes and writes the rows back to the questionnaire's code frames. The line-based
 * accessors skip rows with neither code nor caption, and the grid keeps at least one row to type
 * into. Toolbar, context menu and shortcuts share one set of actions, and most of them first
 * commit the cell being edited so its text counts.
 */
#include "rcfeditor_3.h"

#include "codeframe_5.h"
#include "ftexteditor.h"
#include "mvcodecolumn.h"
#include "mvguardedaction.h"
#include "mvprompts.h"
#include "mvtext.h"
#include "uqnnr_5.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The item pointer is kept as a quintptr; mItems, not the grid, keeps the item alive.
constexpr int ItemRole = Qt::UserRole + 1; // the row's options item, on the code cell

// Gives no value for text that is not a whole number, so callers choose their own fallback.
std::optional<int> codeValue(const QString &code)
{
    return mv::TryStrToInt(code);
}

// The code of a pasted line: the digits at its start when a separator follows them.
void splitPastedLine(const QString &s, QString &code, QString &caption)
{
    // Examples: "12) Yes" gives code "12" and caption " Yes"; "12Yes" has no separator, so it is
    // all caption. A separator at the very start gives an empty code and is dropped.
    int digits = 0;
    while (digits < s.size() && s.at(digits) >= u'0' && s.at(digits) <= u'9')
        ++digits;
    static const QString separators = QStringLiteral("\t ),.=");
    if (digits < s.size() && separators.contains(s.at(digits))) {
        code = s.left(digits);
        caption = s.mid(digits + 1);
    } else {
        code.clear();
        caption = s;
    }
}

// One line of the text editor's text.
struct TTextLine
{
    QString code, caption;
};

// The text editor's lines, "code=caption" each; a line without "=" (or with nothing before
// it) is a caption that takes the next code after the largest, as "Add" and "Paste" number
// caption-only lines. A code that is no whole number refuses the text and names its line.
std::optional<QString> readTextLines(const QString &text, std::vector<TTextLine> &out)
{
    // Codes are filled in only after every line is read, so the largest is over the whole text: in
    // "a\n5=b", "a" gets 6.
    std::vector<TTextLine> lines;
    int largest = 0;
    const QStringList all = mv::SplitLines(text);
    for (int i = 0; i < all.size(); ++i) {
        const QString &line = all.at(i);
        if (mv::Trim(line).isEmpty())
            continue;
        // Only the first "=" splits, so a caption may contain "=" itself.
        const int eq = int(line.indexOf(u'='));
        if (eq < 0) {
            // A caption-only line is trimmed; after "=" the caption is kept as written.
            lines.push_back({QString(), mv::Trim(line)});
            continue;
        }
        const QString code = mv::Trim(line.left(eq));
        if (!code.isEmpty()) {
            const std::optional<int> value = codeValue(code);
            // The line number counts blank lines too, and out stays untouched on an error.
            if (!value)
                return QStringLiteral("Line %1: \"%2\" is not a code")
                    .arg(QString::number(i + 1), code);
            largest = std::max(largest, *value);
        }
        lines.push_back({code, line.mid(eq + 1)});
    }
    // Example: "x\n3=y\nz" gives x code 4 and z code 5, in line order.
    for (TTextLine &l : lines)
        if (l.code.isEmpty())
            l.code = QString::number(++largest);
    out = std::move(lines);
    return std::nullopt;
}

} // namespace

TCFEditor::TCFEditor(QWidget *parent) : TFrame(parent)
{
    setObjectName(QStringLiteral("CFEditor"));
    // Actions come first because buildLayout puts them on the toolbar and in the menu.
    buildActions();
    buildLayout();
    ensureOneRow();
}

TCFEditor::~TCFEditor() = default;

void TCFEditor::buildActions()
{
    auto act = [this](const char *name, const QString &caption, const QString &hint,
                      const QString &icon, void (TCFEditor::*handler)()) {
        return GuardedAction(this, name, caption, hint, icon, handler);
    };
    actInsertAbove =
        act("actInsertAbove", QStringLiteral("Insert Above"), QStringLiteral("Insert Above"),
            QStringLiteral("list-add"), &TCFEditor::actInsertAboveExecute);
    actDelete = act("actDelete", QStringLiteral("Delete"), QStringLiteral("Delete"),
                    QStringLiteral("edit-delete"), &TCFEditor::actDeleteExecute);
    actRenumber =
        act("actRenumber", QStringLiteral("Renumber Down"), QStringLiteral("Renumber down"),
            QStringLiteral("renumber-down"), &TCFEditor::actRenumberExecute);
    actReverseNumber =
        act("actReverseNumber", QStringLiteral("Number Up"), QStringLiteral("Renumber up"),
            QStringLiteral("renumber-up"), &TCFEditor::actReverseNumberExecute);
    actSort = act("actSort", QStringLiteral("Sort"), QStringLiteral("Sort down"),
                  QStringLiteral("view-sort-ascending"), &TCFEditor::actSortExecute);
    actPaste = act("actPaste", QStringLiteral("Paste"), QStringLiteral("Paste"),
                   QStringLiteral("edit-paste"), &TCFEditor::actPasteExecute);
    actInsertBelow =
        act("actInsertBelow", QStringLiteral("Insert Below"), QStringLiteral("Insert Below"),
            QStringLiteral("insert-below"), &TCFEditor::actInsertBelowExecute);
    actOpenTextEditor =
        act("actOpenTextEditor", QStringLiteral("Open Text Editor"), {},
            QStringLiteral("accessories-text-editor"), &TCFEditor::actOpenTextEditorExecute);
    actMoveDown = act("actMoveDown", QStringLiteral("Move down"), {}, QStringLiteral("go-down"),
                      &TCFEditor::actMoveDownExecute);
    actMoveUp = act("actMoveUp", QStringLiteral("Move Up"), {}, QStringLiteral("go-up"),
                    &TCFEditor::actMoveUpExecute);
    // The usual keys, while the focus is anywhere in the editor; a cell being edited and
    // the caption box take their own keys (Ctrl+V, Delete) first.
    actPaste->setShortcut(QKeySequence::Paste);
    actDelete->setShortcut(QKeySequence::Delete);
    actInsertAbove->setShortcut(QKeySequence(Qt::Key_Insert));
    actMoveUp->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    actMoveDown->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    // Added to the frame with this context, the keys work while the focus is in the frame or any
    // of its children.
    for (QAction *a : {actPaste, actDelete, actInsertAbove, actMoveUp, actMoveDown}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
}

void TCFEditor::buildLayout()
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto *client = new QVBoxLayout(Panel3);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(2);
    Panel1 = new QWidget(Panel3);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumHeight(31);
    auto *top = new QHBoxLayout(Panel1);
    top->setContentsMargins(2, 2, 2, 2);
    edCodeLabel = new QLineEdit(Panel1);
    edCodeLabel->setObjectName(QStringLiteral("edCodeLabel"));
    edCodeLabel->setToolTip(QStringLiteral("Enter each element here one by one"));
    edCodeLabel->setPlaceholderText(QStringLiteral("Enter each element here one by one"));
    bbtnAdd = new QPushButton(QStringLiteral("Add"), Panel1);
    bbtnAdd->setObjectName(QStringLiteral("bbtnAdd"));
    bbtnAdd->setEnabled(false);
    top->addWidget(edCodeLabel, 1);
    top->addWidget(bbtnAdd);
    client->addWidget(Panel1);

    VLE = new TValueListEditor(Panel3);
    VLE->setObjectName(QStringLiteral("VLE"));
    VLE->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Caption")});
    VLE->SetNumberColumn(0);
    static int codeWidth = 45; // kept from one question's list to the next
    SetUpCodeColumn(*VLE, 0, codeWidth);
    VLE->verticalHeader()->setVisible(false);
    VLE->setSelectionBehavior(QAbstractItemView::SelectRows);
    VLE->setSelectionMode(QAbstractItemView::SingleSelection);
    VLE->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid reports focus-in and its viewport reports resizes; eventFilter handles both.
    VLE->installEventFilter(this);
    VLE->viewport()->installEventFilter(this);
    client->addWidget(VLE, 1);
    outer->addWidget(Panel3, 1);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setOrientation(Qt::Vertical);
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto button = [this](const char *name, QAction *a) {
        ToolBar1->addAction(a);
        auto *b = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(a));
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(33, 33);
        return b;
    };
    tbInsertAbove = button("tbInsertAbove", actInsertAbove);
    tbRenumberDown = button("tbRenumberDown", actRenumber);
    tbRenumberUp = button("tbRenumberUp", actReverseNumber);
    tbRenumberUp->setText(QStringLiteral("Renumber Up"));
    tbRenumberUp->setToolTip(QStringLiteral("Renumber Up"));
    tbSort = button("tbSort", actSort);
    tbSort->setToolTip(QStringLiteral("Sort Ascending"));
    tbPaste = button("tbPaste", actPaste);
    tbDelete = button("tbDelete", actDelete);
    tbInsertBelow = button("tbInsertBelow", actInsertBelow);
    tbMoveDown = button("tbMoveDown", actMoveDown);
    tbMoveDown->setToolTip(QStringLiteral("Move down"));
    tbMoveUp = button("tbMoveUp", actMoveUp);
    tbMoveUp->setToolTip(QStringLiteral("Move Up"));
    tvOpenTextEditor = button("tvOpenTextEditor", actOpenTextEditor);
    tvOpenTextEditor->setToolTip(QStringLiteral("Open Text Editor"));
    outer->addWidget(ToolBar1);

    pmVle = new QMenu(this);
    pmVle->setObjectName(QStringLiteral("pmVle"));
    pmVle->addAction(actSort);
    pmVle->addAction(actRenumber);
    pmVle->addAction(actReverseNumber);
    pmVle->addAction(actInsertAbove);
    pmVle->addAction(actInsertBelow);
    pmVle->addAction(actDelete);
    pmVle->addAction(actMoveUp);
    pmVle->addAction(actMoveDown);
    pmVle->addSeparator();
    pmVle->addAction(actPaste);
    pmVle->addSeparator();
    pmVle->addAction(actOpenTextEditor);

    connect(edCodeLabel, &QLineEdit::textEdited, this, [this] { edCodeLabelChange(); });
    // Enter adds only while the button is enabled, that is after typing since the last add.
    connect(edCodeLabel, &QLineEdit::returnPressed, this, [this] {
        if (bbtnAdd->isEnabled())
            bbtnAddClick();
    });
    connect(bbtnAdd, &QPushButton::clicked, this, [this] { Guarded({}, [&] { bbtnAddClick(); }); });
    connect(VLE, &TStringGrid::EditingDone, this,
            [this](int row, int column) { Guarded({}, [&] { VLEEditingDone(row, column); }); });
    connect(VLE, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmVle->popup(VLE->viewport()->mapToGlobal(at)); });
    // A double click fits that row's height to its text.
    connect(VLE, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            VLE->AutoSizeRow(index.row());
    });
}

bool TCFEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Entering a grid whose current row has content turns editing on; a width change re-fits every
    // row.
    if (watched == VLE && event->type() == QEvent::FocusIn)
        VLEEnter();
    if (watched == VLE->viewport() && event->type() == QEvent::Resize)
        VLE->AutoSizeRows();
    return TFrame::eventFilter(watched, event);
}

TValueListEditor *TCFEditor::GetEditor()
{
    return VLE;
}

// ---------------------------------------------------------------- rows

bool TCFEditor::rowHasContent(int row) const
{
    // Whitespace alone does not count as content.
    return !mv::Trim(VLE->Key(row)).isEmpty() || !mv::Trim(VLE->Value(row)).isEmpty();
}

// Lines, CodeText and Caption count only these rows: with rows "1=a", blank, "2=b", CodeText(1) is
// "2".
std::vector<int> TCFEditor::contentRows() const
{
    std::vector<int> rows;
    for (int row = 0; row < VLE->rowCount(); ++row)
        if (rowHasContent(row))
            rows.push_back(row);
    return rows;
}

QStringList TCFEditor::Lines() const
{
    QStringList lines;
    for (int row : contentRows())
        lines << VLE->Key(row) + QLatin1Char('=') + VLE->Value(row);
    return lines;
}

int TCFEditor::LineCount() const
{
    return int(contentRows().size());
}

QString TCFEditor::CodeText(int line) const
{
    const std::vector<int> rows = contentRows();
    return line >= 0 && line < int(rows.size()) ? VLE->Key(rows[size_t(line)]) : QString();
}

QString TCFEditor::Caption(int line) const
{
    const std::vector<int> rows = contentRows();
    return line >= 0 && line < int(rows.size()) ? VLE->Value(rows[size_t(line)]) : QString();
}

// Unlike CodeText and Caption, n starts at 1: CodeItemAt(1) is the first content row's item.
TCodeItem *TCFEditor::CodeItemAt(int n) const
{
    const std::vector<int> rows = contentRows();
    return n >= 1 && n <= int(rows.size()) ? itemOfRow(rows[size_t(n - 1)]) : nullptr;
}

TCodeItem *TCFEditor::itemOfRow(int row) const
{
    const QTableWidgetItem *cell = VLE->item(row, 0);
    // Gives null when there is no code cell or no item was set, since a missing value reads as 0.
    return cell ? reinterpret_cast<TCodeItem *>(cell->data(ItemRole).value<quintptr>()) : nullptr;
}

void TCFEditor::setRowItem(int row, TCodeItem *item)
{
    // The item lives on the code cell, so a missing cell is made first.
    if (!VLE->item(row, 0))
        VLE->SetCell(row, 0, QString());
    VLE->item(row, 0)->setData(ItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
}

// The editor owns the item from here; the pointer stays valid until SetCodeFrame clears mItems.
TCodeItem *TCFEditor::newItem(std::unique_ptr<TCodeItem> item)
{
    mItems.push_back(std::move(item));
    return mItems.back().get();
}

void TCFEditor::setRow(int row, const QString &code, const QString &caption, TCodeItem *item)
{
    VLE->SetCell(row, 0, code);
    VLE->SetCell(row, 1, caption);
    setRowItem(row, item);
}

int TCFEditor::appendRow(const QString &code, const QString &caption, TCodeItem *item)
{
    const int row = VLE->rowCount();
    VLE->insertRow(row);
    setRow(row, code, caption, item);
    return row;
}

void TCFEditor::clearList()
{
    // Removing rows frees no items; mItems still owns them.
    VLE->setRowCount(0);
}

void TCFEditor::ensureOneRow()
{
    // The list always offers a row to type into.
    if (VLE->rowCount() == 0)
        appendRow(QString(), QString(), nullptr);
}

// Copies code, caption and item pointer of each content row; the grid is left unchanged.
std::vector<TCFEditor::TRow> TCFEditor::takeContentRows() const
{
    std::vector<TRow> rows;
    for (int row : contentRows())
        rows.push_back({VLE->Key(row), VLE->Value(row), itemOfRow(row)});
    return rows;
}

// Built from content rows only, so empty rows do not come back; items move with their rows.
void TCFEditor::replaceRows(const std::vector<TRow> &rows)
{
    clearList();
    for (const TRow &r : rows)
        appendRow(r.code, r.caption, r.item);
    ensureOneRow();
    VLE->AutoSizeRows();
}

// Codes that are no number count as 0, so the result is never below 0: codes "a" and "-3" give 0.
int TCFEditor::largestCode() const
{
    int largest = 0;
    for (int row = 0; row < VLE->rowCount(); ++row)
        largest = std::max(largest, codeValue(VLE->Key(row)).value_or(0));
    return largest;
}

void TCFEditor::commitCellEdit()
{
    // Ends a cell edit in progress as leaving the cell would, so its text counts.
    if (QWidget *editor = VLE->indexWidget(VLE->currentIndex())) {
        // The text is committed before the editor closes, so it reaches the cell instead of being
        // thrown away.
        emit VLE->itemDelegate()->commitData(editor);
        emit VLE->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// ---------------------------------------------------------------- operations

void TCFEditor::SetCodeFrame(const TCodeFrame *frame)
{
    // The edit is ended while its row still exists.
    commitCellEdit();
    clearList();
    // Items shown before may still be held by a view until this point; not after it.
    mItems.clear();
    if (frame) {
        for (int i = 0; i < frame->Count(); ++i) {
            const QString line = frame->Line(i);
            // A line without "=" becomes a code with an empty caption.
            const int eq = line.indexOf(u'=');
            // A clone, so edits here never touch the frame's own item.
            TCodeItem *item = frame->Item(i) ? newItem(frame->Item(i)->Clone()) : nullptr;
            appendRow(eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1), item);
        }
    }
    ensureOneRow();
    VLE->AutoSizeRows();
}

void TCFEditor::EnableEditing()
{
    // Widens the edit triggers; callers do this once a row has content.
    VLE->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                         | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
}

void TCFEditor::AddCode(const QString &code, const QString &caption)
{
    int largest = largestCode();
    const int row = addCodeRow(code, caption, largest);
    VLE->setCurrentCell(row, std::max(0, VLE->currentColumn()));
    VLE->AutoSizeRow(row);
}

int TCFEditor::addCodeRow(const QString &code, const QString &caption, int &largest)
{
    // An empty code takes the next after the largest: codes 3 and 7 give 8. A given code also
    // raises the largest, so after pasting "10 a", a bare "b" gets 11.
    const QString useCode = code.isEmpty() ? QString::number(largest + 1) : code;
    largest = std::max(largest, codeValue(useCode).value_or(0));
    // The trailing empty row, the one ensureOneRow keeps, is filled instead of appending another.
    int row = VLE->rowCount() - 1;
    if (row >= 0 && !rowHasContent(row)) {
        VLE->SetCell(row, 0, useCode);
        VLE->SetCell(row, 1, caption);
        EnableEditing();
    } else {
        row = appendRow(useCode, caption, nullptr);
    }
    // Only with ItemOptions does a new row get its own item, tagged with the project and question.
    if (ItemOptions) {
        auto item = std::make_unique<TCodeItem>();
        item->ProjectID = ProjectID;
        item->QNo = QNumber;
        setRowItem(row, newItem(std::move(item)));
    }
    return row;
}

void TCFEditor::PasteCodes(const QString &text)
{
    const QStringList lines = mv::SplitLines(text);
    if (lines.isEmpty())
        return;
    // mPasting holds true until this function returns, so VLEEditingDone ignores edits raised
    // meanwhile.
    QScopedValueRollback<bool> detached(mPasting, true);
    commitCellEdit();
    clearList();
    ensureOneRow();
    // The largest code so far is carried along and the rows are sized once at the end: a
    // paste of many lines takes time in proportion to them.
    int largest = largestCode();
    int row = -1;
    for (const QString &line : lines) {
        QString s = mv::Trim(line);
        if (s.isEmpty())
            continue;
        // A leading "(" or "[" is dropped, so "(1) Yes" reads as code "1" and caption "Yes".
        if (s.startsWith(u'(') || s.startsWith(u'[')) {
            s.remove(0, 1);
            if (s.isEmpty())
                continue;
        }
        QString code, caption;
        splitPastedLine(s, code, caption);
        row = addCodeRow(code, mv::Trim(caption), largest);
    }
    // The cursor ends on the last pasted row; nothing moves when every line was blank.
    if (row >= 0)
        VLE->setCurrentCell(row, std::max(0, VLE->currentColumn()));
    EnableEditing();
    VLE->AutoSizeRows();
}

bool TCFEditor::CheckDuplicates()
{
    commitCellEdit();
    const std::vector<int> rows = contentRows();
    std::vector<int> codes;
    // Every content row's code must be a whole number; the first that is not is named and
    // selected.
    for (int row : rows) {
        const QString code = VLE->Key(row);
        const std::optional<int> value = codeValue(code);
        if (!value) {
            Prompts().ShowMessage(QStringLiteral("\"%1\" is not a number").arg(code));
            VLE->setCurrentCell(row, 0);
            return false;
        }
        codes.push_back(*value);
    }
    // Compares every pair: codes 1, 2, 1 give "Code 1 is duplicated", with the cursor on the third
    // row.
    for (size_t i = 0; i < codes.size(); ++i)
        for (size_t j = i + 1; j < codes.size(); ++j)
            if (codes[i] == codes[j]) {
                Prompts().ShowMessage(
                    QStringLiteral("Code %1 is duplicated").arg(VLE->Key(rows[i])));
                VLE->setCurrentCell(rows[j], 0);
                return false;
            }
    return true;
}

bool TCFEditor::SaveToFrame(int cfid)
{
    if (!CheckDuplicates())
        return false;
    // Without a questionnaire the checks still run, nothing is saved, and the result is success.
    if (!Qnnr())
        return true;
    TCodeFrame lines(cfid);
    for (const TRow &r : takeContentRows())
        lines.Add(mv::Trim(r.code) + QLatin1Char('=') + r.caption,
                  r.item ? r.item->Clone() : nullptr);
    Qnnr()->CodeFrames->EnsureFrame(cfid, lines);
    return true;
}

// ---------------------------------------------------------------- handlers

void TCFEditor::edCodeLabelChange()
{
    // Any edit enables Add, even one that leaves the box empty; bbtnAddClick ignores blank text.
    bbtnAdd->setEnabled(true);
    bbtnAdd->setDefault(true);
}

void TCFEditor::bbtnAddClick()
{
    const QString text = edCodeLabel->text();
    if (!mv::Trim(text).isEmpty()) {
        // With no code given, the row takes the next code after the largest.
        AddCode(QString(), text);
        edCodeLabel->clear();
        bbtnAdd->setEnabled(false);
    }
    edCodeLabel->setFocus();
}

void TCFEditor::VLEEditingDone(int row, int)
{
    // Edits made during a paste and rows out of range are ignored.
    if (mPasting || row < 0 || row >= VLE->rowCount())
        return;
    // A row left without anything in it stays an empty row, not a code without a caption.
    if (mv::Trim(VLE->Key(row)).isEmpty() && !mv::Trim(VLE->Value(row)).isEmpty())
        VLE->SetCell(row, 0, QString::number(largestCode() + 1));
    // A row gets its item the first time it has content, once only.
    if (ItemOptions && rowHasContent(row) && !itemOfRow(row)) {
        auto item = std::make_unique<TCodeItem>();
        item->ProjectID = ProjectID;
        item->QNo = QNumber;
        setRowItem(row, newItem(std::move(item)));
    }
}

void TCFEditor::VLEEnter()
{
    const int row = VLE->currentRow();
    if (row >= 0 && rowHasContent(row))
        EnableEditing();
}

void TCFEditor::actInsertAboveExecute()
{
    const int row = VLE->currentRow();
    // With no current row, nothing is inserted.
    if (row < 0)
        return;
    // The new row has no item until content is typed into it.
    VLE->insertRow(row);
    setRow(row, QString(), QString(), nullptr);
    VLE->setCurrentCell(row, std::max(0, VLE->currentColumn()));
}

void TCFEditor::actInsertBelowExecute()
{
    const int row = VLE->currentRow();
    if (row < 0)
        return;
    VLE->insertRow(row + 1);
    setRow(row + 1, QString(), QString(), nullptr);
    VLE->setCurrentCell(row + 1, std::max(0, VLE->currentColumn()));
}

void TCFEditor::actDeleteExecute()
{
    commitCellEdit();
    const int row = VLE->currentRow();
    if (row < 0 || row >= VLE->rowCount())
        return;
    // The item stays owned here: the options panel may still show it.
    VLE->removeRow(row);
    ensureOneRow();
    // The row that took the deleted one's place is selected; deleting the last of 5 rows selects
    // row 3.
    VLE->setCurrentCell(std::min(row, VLE->rowCount() - 1), std::max(0, VLE->currentColumn()));
}

void TCFEditor::actMoveUpExecute()
{
    commitCellEdit();
    VLE->MoveRowUp();
}

void TCFEditor::actMoveDownExecute()
{
    commitCellEdit();
    VLE->MoveRowDown();
}

void TCFEditor::actRenumberExecute()
{
    commitCellEdit();
    // Codes become 1 to n in grid order; empty rows keep no code and are skipped.
    int code = 0;
    for (int row : contentRows())
        VLE->SetCell(row, 0, QString::number(++code));
}

void TCFEditor::actReverseNumberExecute()
{
    commitCellEdit();
    const std::vector<int> rows = contentRows();
    // Same order, counted down: 3 content rows get 3, 2, 1.
    int code = int(rows.size());
    for (int row : rows)
        VLE->SetCell(row, 0, QString::number(code--));
}

void TCFEditor::actSortExecute()
{
    edCodeLabel->setFocus();
    commitCellEdit();
    std::vector<TRow> rows = takeContentRows();
    // With fewer than two content rows nothing changes, and empty rows also stay.
    if (rows.size() < 2)
        return;
    for (TRow &r : rows)
        r.code = mv::Trim(r.code);
    // Numbers in numeric order (any length or sign), codes that are no number after them
    // as text; equal codes by caption.
    std::stable_sort(rows.begin(), rows.end(), [](const TRow &a, const TRow &b) {
        // Example: codes "10", "2", "a", "-1" come out as -1, 2, 10, a.
        const std::optional<int> x = codeValue(a.code), y = codeValue(b.code);
        if (x && y && *x != *y)
            return *x < *y;
        if (x.has_value() != y.has_value())
            return x.has_value();
        if (!x) {
            const int byCode = mv::CompareText(a.code, b.code);
            if (byCode != 0)
                return byCode < 0;
        }
        return mv::CompareText(a.caption, b.caption) < 0;
    });
    // Trimmed codes are written back, empty rows are dropped, and items go with their rows.
    replaceRows(rows);
}

void TCFEditor::actPasteExecute()
{
    const QString text = QApplication::clipboard()->text();
    if (mv::Trim(text).isEmpty())
        return; // nothing to paste changes nothing: no question either
    // A paste replaces the whole list: the question says so when there is a list to lose.
    commitCellEdit();
    const int held = LineCount();
    if (held > 0) {
        // A negative question number is shown by its absolute value: -12 shows as "question 12".
        const QString owner = QNumber != 0
                                  ? QStringLiteral("question ") + QString::number(std::abs(QNumber))
                                  : QStringLiteral("this code frame");
        if (!ConfirmReplaceRows(held, owner, text))
            return;
    } else if (Prompts().Confirm(QString(), QStringLiteral("Do you want to paste \r\n") + text,
                                 mbOK | mbCancel)
               == TModalResult::mrCancel) {
        return;
    }
    PasteCodes(text);
}

void TCFEditor::actOpenTextEditorExecute()
{
    commitCellEdit();
    std::vector<TTextLine> lines;
    const std::optional<QString> edited =
        TTextEditor::Edit(Lines().join(QLatin1Char('\n')), this,
                          [&lines](const QString &text) { return readTextLines(text, lines); });
    if (!edited)
        return;
    // A line whose code is still there keeps its options; lines typed anew carry none.
    std::vector<TRow> old = takeContentRows();
    std::vector<TRow> rows;
    for (const TTextLine &l : lines) {
        TCodeItem *item = nullptr;
        const std::optional<int> code = codeValue(l.code);
        for (TRow &o : old)
            if (o.item && codeValue(o.code) == code) {
                item = std::exchange(o.item, nullptr);
                break;
            }
        // Old items that match no line drop out of the grid but stay owned in mItems.
        rows.push_back({l.code, l.caption, item});
    }
    replaceRows(rows);
}
