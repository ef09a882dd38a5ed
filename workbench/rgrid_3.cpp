/*
 * Edits the codes of a grid question on three pages. The first is a tab bar over an embedded
 * code-frame editor that shows either the battery (elements) list or the answer-codes list. The
 * other two are a key/value grid of validation definitions and a plain-text box, and a valid-codes
 * line below them has a one-per-line editor. setCQ loads a question, picks the tab captions from
 * its kind and shows the first tab's list. Switching tabs first commits the shown list through
 * SaveToQuestion. TabControl1Change then writes the new tab's frame id into the hidden tiedCFID,
 * whose textChanged runs tiedCFIDChange to find that frame and hand it to the editor. The hidden
 * controls carry the battery flag, the selected row and the frame id to the host through mBinder.
 */
#include "rgrid_3.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "ftexteditor.h"
#include "mvprompts.h"
#include "mvtext.h"
#include "rcfeditor_3.h"
#include "uqnnr_5.h"
#include "uquestion_5.h"
#include "uquestion_5_kindcodes.h"
#include "uquestion_5_kinds.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

// The captions are compared by text: BatteryEditing tests whether the shown tab's caption equals
// kElements, so the battery tab is found by its caption wherever it sits in the bar.
const QString TfrGrids::kElements = QStringLiteral("Elements");
const QString TfrGrids::kChoices = QStringLiteral("Choices");
const QString TfrGrids::kRCodeFrame = QStringLiteral("RCodeFrame");

namespace {

// setCQ cuts each stored validation line at the first occurrence of this character, and
// SaveToQuestion joins key and value with it, so both directions depend on this one character.
const QChar kValidationSeparator = u'\\';

} // namespace

TfrGrids::TfrGrids(QWidget *parent, TPersistent *host) : TCodeGrid(parent)
{
    // The visible widgets are built first and the textChanged connection of tiedCFID is made
    // before SetHost. That is why SetHost blocks the signal while it binds CFID.
    setObjectName(QStringLiteral("frGrids"));
    buildLayout();
    // Never placed on the screen: they carry values to and from the host by name.
    ticbBattery = new QCheckBox(this);
    ticbBattery->setObjectName(QStringLiteral("ticbBattery"));
    ticbBattery->hide();
    tiedSelectedRow = new QLineEdit(this);
    tiedSelectedRow->setObjectName(QStringLiteral("tiedSelectedRow"));
    tiedSelectedRow->hide();
    tiedCFID = new QLineEdit(this);
    tiedCFID->setObjectName(QStringLiteral("tiedCFID"));
    tiedCFID->hide();
    // Every text change of tiedCFID, whether it comes from the host or from TabControl1Change,
    // reloads the editor's frame through tiedCFIDChange.
    connect(tiedCFID, &QLineEdit::textChanged, this, &TfrGrids::tiedCFIDChange);
    SetHost(host);
}

TfrGrids::~TfrGrids() = default;

void TfrGrids::SetHost(TPersistent *host)
{
    // Called from the constructor and again whenever the host changes; each call rebinds the four
    // controls to the host's named properties.
    mHost = host;
    mBinder.Bind(ticbBattery, host, QStringLiteral("BatteryEditing"));
    mBinder.Bind(tiedSelectedRow, host, QStringLiteral("SelectedRow"));
    {
        // Showing the host's id is no change of the frame shown.
        const QSignalBlocker quiet(tiedCFID);
        mBinder.Bind(tiedCFID, host, QStringLiteral("CFID"));
    }
    // tiedValidCodes is refreshed again in setCQ and in TabControl1Change, because the valid codes
    // follow the list shown.
    mBinder.Bind(tiedValidCodes, host, QStringLiteral("ValValText"));
}

void TfrGrids::buildLayout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlCFEdit = new QWidget(this);
    pnlCFEdit->setObjectName(QStringLiteral("pnlCFEdit"));
    outer->addWidget(pnlCFEdit);
    auto *lay = new QVBoxLayout(pnlCFEdit);
    lay->setContentsMargins(0, 0, 0, 0);

    PageControl1 = new QTabWidget(pnlCFEdit);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    lay->addWidget(PageControl1, 1);

    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Codeframes"));
    auto *l1 = new QVBoxLayout(TabSheet1);
    l1->setContentsMargins(2, 2, 2, 2);
    l1->setSpacing(0);
    TabControl1 = new QTabBar(TabSheet1);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setExpanding(false);
    TabControl1->setDrawBase(true);
    l1->addWidget(TabControl1);
    CFEditor1 = new TCFEditor(TabSheet1);
    CFEditor1->setObjectName(QStringLiteral("CFEditor1"));
    l1->addWidget(CFEditor1, 1);
    CFEditor1->GetEditor()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    CFEditor1->GetEditor()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Selecting a cell reports the 1-based row to the host through VLESelection, but only for
    // user-defined forms.
    connect(CFEditor1->GetEditor(), &QTableWidget::currentCellChanged, this,
            &TfrGrids::VLESelection);
    // Tab changes go to TabControl1Changing, which can refuse a change and put the bar back.
    connect(TabControl1, &QTabBar::currentChanged, this, &TfrGrids::TabControl1Changing);
    // The bar starts with Elements and Choices before any question is set. The setTabs guard keeps
    // this from triggering a save.
    setTabs({kElements, kChoices});

    TabSheet2 = new QWidget(PageControl1);
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Validations"));
    auto *l2 = new QVBoxLayout(TabSheet2);
    l2->setContentsMargins(2, 2, 2, 2);
    ValidationDefs = new TValueListEditor(TabSheet2);
    ValidationDefs->setObjectName(QStringLiteral("ValidationDefs"));
    ValidationDefs->setHorizontalHeaderLabels(
        {QStringLiteral("Validation definition"), QStringLiteral("Error message")});
    // The titles are read in full; definitions are usually longer than their title.
    ValidationDefs->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    const QHeaderView *titles = ValidationDefs->horizontalHeader();
    // The column is as wide as the header title plus 32 pixels, but never narrower than 220. For
    // example, a title measuring 150 pixels gives max(182, 220) = 220.
    ValidationDefs->setColumnWidth(
        0, std::max(titles->fontMetrics().horizontalAdvance(QStringLiteral("Validation definition"))
                        + 32,
                    220));
    l2->addWidget(ValidationDefs);
    // Rows are added at the end: typing into the blank last row offers the next one.
    connect(ValidationDefs, &TStringGrid::EditingDone, this, [this](int row, int) {
        // Only an edit that ends in the last row adds a row, and only when that row now holds a
        // key or a value. Editing an earlier row, or leaving the last one blank, adds nothing.
        const int last = ValidationDefs->rowCount() - 1;
        if (row == last
            && !(ValidationDefs->Key(row).isEmpty() && ValidationDefs->Value(row).isEmpty()))
            ValidationDefs->InsertRow(QString(), QString());
    });

    TabSheet3 = new QWidget(PageControl1);
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    PageControl1->addTab(TabSheet3, QStringLiteral("ETCS"));
    auto *l3 = new QVBoxLayout(TabSheet3);
    l3->setContentsMargins(2, 2, 2, 2);
    tiEtcs = new QPlainTextEdit(TabSheet3);
    tiEtcs->setObjectName(QStringLiteral("tiEtcs"));
    l3->addWidget(tiEtcs);

    Panel6 = new QWidget(pnlCFEdit);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    Panel6->setMinimumHeight(50);
    auto *l6 = new QHBoxLayout(Panel6);
    Label3 = new QLabel(QStringLiteral("Valid Codes"), Panel6);
    Label3->setObjectName(QStringLiteral("Label3"));
    tiedValidCodes = new QLineEdit(Panel6);
    tiedValidCodes->setObjectName(QStringLiteral("tiedValidCodes"));
    Label3->setBuddy(tiedValidCodes);
    bValidCodes = new QPushButton(QStringLiteral("Edit"), Panel6);
    bValidCodes->setObjectName(QStringLiteral("bValidCodes"));
    bValidCodes->setToolTip(QStringLiteral("Edit the valid codes one per line"));
    l6->addWidget(Label3);
    l6->addWidget(tiedValidCodes, 1);
    l6->addWidget(bValidCodes);
    lay->addWidget(Panel6);
    connect(bValidCodes, &QPushButton::clicked, this, &TfrGrids::bValidCodesClick);
}

void TfrGrids::setTabs(const QStringList &captions)
{
    // While mSettingTabs is true, the currentChanged signals from removing and adding tabs are
    // ignored by TabControl1Changing. The rollback restores the flag when the method exits.
    QScopedValueRollback guard(mSettingTabs, true);
    while (TabControl1->count() > 0)
        TabControl1->removeTab(0);
    for (const QString &c : captions)
        TabControl1->addTab(c);
    // With an empty caption list the bar has no current tab and mShownTab becomes -1, which
    // BatteryEditing treats as not editing the battery. mShownTab is set here directly, so the
    // frame is loaded only when the caller runs TabControl1Change.
    TabControl1->setCurrentIndex(0);
    mShownTab = TabControl1->currentIndex();
}

QStringList TfrGrids::TabCaptions() const
{
    QStringList out;
    for (int i = 0; i < TabControl1->count(); ++i)
        out << TabControl1->tabText(i);
    return out;
}

void TfrGrids::setCQ(TQuestion *question)
{
    TFrame::setCQ(question);
    mQuestion = question;
    // A null question still reaches the base frame. The other handlers then return early because
    // mQuestion is null.
    if (!question)
        return;
    const int subType = question->GetIntOption(opSubType);
    // A grid keeps its kind: every grid is stored with kind 16 already, and setting it
    // again would turn a vertical or exclusive grid into a horizontal one.
    switch (KindTraits(question->QType, subType).tabs) {
    case TGridTabs::gtChoices:
        setTabs({kChoices});
        break;
    case TGridTabs::gtElements:
        setTabs({kElements});
        break;
    case TGridTabs::gtElementsAndRCodeFrame:
        setTabs({kElements, kRCodeFrame});
        break;
    case TGridTabs::gtElementsAndChoices:
        setTabs({kElements, kChoices});
        break;
    }

    CFEditor1->ProjectID = question->ProjectID;
    CFEditor1->QNumber = question->Qnumber;
    CFEditor1->ItemOptions = subType == qkUserDefinedForm;
    // A user-defined form needs an options item for each battery code. Missing items are created
    // with QNo set to the negated question number, the same sign IsOwnFrame uses for the battery
    // frame id, and each is handed to the frame by move.
    if (CFEditor1->ItemOptions) {
        if (TCodeFrame *battery = question->BatteryFrame()) {
            for (int i = 0; i < battery->Count(); ++i) {
                if (battery->Item(i))
                    continue;
                auto item = std::make_unique<TCodeItem>();
                item->ProjectID = question->ProjectID;
                item->QNo = -question->Qnumber;
                item->Code = battery->CodeAtDef(i);
                battery->SetItem(i, std::move(item));
            }
        }
    }

    // The grid is rebuilt from scratch. Each stored line becomes one row, cut at the first
    // separator, and a line with no separator becomes a definition with an empty message. For
    // example, "x>0\must be positive" gives the key "x>0" and the value "must be positive".
    ValidationDefs->setRowCount(0);
    for (const QString &line : question->Validations.lines) {
        const qsizetype at = line.indexOf(kValidationSeparator);
        ValidationDefs->InsertRow(at < 0 ? line : line.left(at),
                                  at < 0 ? QString() : line.mid(at + 1));
    }
    ValidationDefs->InsertRow(QString(), QString()); // where a new definition is typed
    ValidationDefs->AutoSizeRows();
    // The text box is bound here on each question load; SetHost does not bind it.
    mBinder.Bind(tiEtcs, mHost, QStringLiteral("ETCS"));
    mBinder.Refresh(tiedValidCodes);
    // Loads the first tab's frame, which setTabs left unloaded.
    TabControl1Change();
}

void TfrGrids::SetQnnr(TQuestionnaire *qnnr)
{
    TFrame::SetQnnr(qnnr);
    mQnnr = qnnr;
    CFEditor1->SetQnnr(qnnr);
}

TValueListEditor *TfrGrids::GetEditor()
{
    return CFEditor1 ? CFEditor1->GetEditor() : nullptr;
}

bool TfrGrids::BatteryEditing() const
{
    // A tab index of -1 is not battery editing. Otherwise the caption decides, not the index.
    return mShownTab >= 0 && TabControl1->tabText(mShownTab) == kElements;
}

bool TfrGrids::IsOwnFrame() const
{
    if (!mQuestion)
        return false;
    // A list is the question's own when its sync id matches the question number, negated for the
    // battery. For example, question 7 owns battery frame -7 and code frame 7. Any other id names
    // a shared list, which SaveToQuestion leaves unwritten.
    return BatteryEditing() ? mQuestion->GetSyncB() == -mQuestion->Qnumber
                            : mQuestion->GetSyncC() == mQuestion->Qnumber;
}

void TfrGrids::TabControl1Changing(int index)
{
    // Tab changes made by setTabs skip the save.
    if (mSettingTabs)
        return;
    // The list shown must be committed before another one replaces it; a list that
    // cannot be (duplicate codes, said by the editor) keeps its tab and its edits.
    if (!SaveToQuestion()) {
        // The bar has already moved when currentChanged fires, so a failed save moves it back to
        // mShownTab. Signals are blocked so this handler does not run again for that move.
        const QSignalBlocker quiet(TabControl1);
        TabControl1->setCurrentIndex(mShownTab);
        return;
    }
    // TabControl1Change reads the current index itself.
    Q_UNUSED(index);
    TabControl1Change();
}

void TfrGrids::TabControl1Change()
{
    // The shown tab is recorded before the null-question return, so BatteryEditing follows the bar
    // even with no question loaded.
    mShownTab = TabControl1->currentIndex();
    if (!mQuestion)
        return;
    const bool battery = BatteryEditing();
    const int id = battery ? mQuestion->GetSyncB() : mQuestion->GetSyncC();
    // The host hears of the battery flag through the hidden checkbox, and only when the flag
    // changes.
    if (ticbBattery->isChecked() != battery) {
        ticbBattery->setChecked(battery);
        mBinder.Commit(ticbBattery);
    }
    const QString text = QString::number(id);
    if (tiedCFID->text() == text)
        tiedCFIDChange(); // the same id may now name another question's list
    else
        tiedCFID->setText(text);
    mBinder.Refresh(tiedValidCodes);
}

void TfrGrids::tiedCFIDChange()
{
    if (!mQuestion)
        return;
    // Text that is not a number reads as 0.
    const int id = mv::StrToIntDef(tiedCFID->text(), 0);
    const TCodeFrame *frame =
        mQnnr && mQnnr->CodeFrames ? mQnnr->CodeFrames->FindFrame(id) : nullptr;
    // A question edits only its own list; one shared from another question is shown
    // read-only. That holds before its own frame exists, too.
    CFEditor1->setEnabled(std::abs(id) == mQuestion->Qnumber);
    // The options items of the list shown go with it: the options panel lets go first.
    tiedSelectedRow->setText(QStringLiteral("0"));
    tiedSelectedRow->setModified(true);
    mBinder.Commit(tiedSelectedRow);
    // With no questionnaire, no frame list or no frame of that id, the editor is emptied and the
    // question's sync ids stay as they were.
    if (!frame) {
        CFEditor1->SetCodeFrame(nullptr);
        return;
    }
    // The sync id of the list shown is taken from the frame found, so it follows the id sent by
    // the host or by TabControl1Change.
    if (BatteryEditing())
        mQuestion->SyncB = frame->CFID;
    else
        mQuestion->SyncC = frame->CFID;
    CFEditor1->SetCodeFrame(frame);
}

bool TfrGrids::SaveToQuestion()
{
    // Without a question there is nothing to save, so the save succeeds and the tab switch goes
    // ahead.
    if (!mQuestion)
        return true;
    bool ok = true;
    // Only the question's own list is written back, to the frame id shown. If that save fails, the
    // validation rows are not stored either, and false makes TabControl1Changing keep the tab.
    if (IsOwnFrame())
        ok = CFEditor1->SaveToFrame(mv::StrToIntDef(tiedCFID->text(), 0));
    if (ok) {
        QStringList lines;
        for (int r = 0; r < ValidationDefs->rowCount(); ++r) {
            const QString key = ValidationDefs->Key(r), value = ValidationDefs->Value(r);
            if (key.isEmpty() && value.isEmpty())
                continue; // the blank row offered for adding
            // The separator is added even when one side is empty. For example, "x>0" with no
            // message is stored as "x>0\", and a row holding only a message "m" is stored as "\m"
            // and reloads with an empty key.
            lines << key + kValidationSeparator + value;
        }
        mQuestion->Validations.lines = lines;
    }
    return ok;
}

TCodeItem *TfrGrids::CodeItemAt(int n)
{
    return CFEditor1->CodeItemAt(n);
}

void TfrGrids::VLESelection()
{
    if (!mQuestion || mQuestion->GetIntOption(opSubType) != qkUserDefinedForm)
        return;
    // Rows are reported 1-based. With no current row, currentRow gives -1, which becomes 0 and is
    // not sent.
    const int row = CFEditor1->GetEditor()->currentRow() + 1;
    if (row < 1)
        return;
    tiedSelectedRow->setText(QString::number(row));
    tiedSelectedRow->setModified(true);
    mBinder.Commit(tiedSelectedRow);
}

void TfrGrids::bValidCodesClick()
{
    // The ";"-delimited text is split into one entry per line for editing. The edited lines are
    // joined back by the same TQuestionLines settings and committed to the host.
    TTextEditor dialog(this);
    dialog.setWindowTitle(QStringLiteral("Valid Codes Editor"));
    // The list's own reading of its ";" text: an entry holding a blank comes quoted in the
    // text and is shown without its quotes, one entry per line.
    TQuestionLines codes(u';', u'"', true, u'=');
    codes.setDelimitedText(tiedValidCodes->text());
    dialog.SetText(codes.lines.join(u'\n'));
    // A cancelled dialog changes nothing.
    if (Prompts().ExecDialog(dialog) != QDialog::Accepted)
        return;
    QStringList lines = dialog.GetText().split(u'\n');
    // For example, "a\nb\n" splits into "a", "b" and "", and the trailing empty line is dropped.
    // An entirely empty text stays a single empty line, because of the size check.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast(); // a line break after the last line ends it; it adds none
    codes.lines = lines;
    tiedValidCodes->setText(codes.delimitedText());
    tiedValidCodes->setModified(true);
    mBinder.Commit(tiedValidCodes);
}

const TPropClass &TfrGrids::propClass() const
{
    // Built once, on the first call, and shared by every instance. It registers BatteryEditing
    // with only a getter, which reads the frame each time.
    static const TPropClass cls = [] {
        TPropClass c(QStringLiteral("TfrGrids"), nullptr);
        c.addBool<TfrGrids>(QStringLiteral("BatteryEditing"),
                            [](const TfrGrids &f) { return f.BatteryEditing(); });
        return c;
    }();
    return cls;
}
