/*
 * Manages one solicitor's respondent list: a panel of counts per respondent status, a grid over
 * bdsSampleList with a navigator, and list and single-row actions offered both as buttons and in
 * the grid's context menu. The dataset's row handlers send every local change to the server: an
 * insert first creates a respondent there, a post writes the row and checks the answered id, a
 * delete removes the server row, and cancelling an insert removes the respondent that was created
 * for it. TDetached unhooks those handlers while rows are loaded, closed or rewritten with values
 * the server already holds, and reattaches them when it goes out of scope. Most actions first call
 * FinishEdit so that a pending edit is posted or discarded before the list changes, and
 * afterListChange refreshes the counts after changes.
 */
#include "rsamplelist_2.h"

#include "fbrowser.h"
#include "mvcsv.h"
#include "mvdbviews.h"
#include "mvprompts.h"
#include "mvtext.h"
#include "respondentstatus.h"
#include "samplefileops.h"
#include "sunit_5_records.h"
#include "sunit_5_wrappers.h"
#include "mvwiretables.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <set>

namespace {

const QString kErrorPrefix = QStringLiteral("SampleList.");
// Turns a respondent id into its negative and returns the new id, so the caller can check that
// exactly this row was changed.
const QString kFlipStatement =
    QStringLiteral("update samplelist set respondent_id= - :rid where project_id=:pid and "
                   "respondent_id=:rid returning respondent_id");

bool isMemo(TFieldType type)
{
    // Memo columns are not offered for sorting by a header click.
    return type == TFieldType::ftMemo || type == TFieldType::ftWideMemo
           || type == TFieldType::ftFmtMemo;
}

bool editing(const TMVDataSet &ds)
{
    // True only for an open dataset in edit or insert state; the grid stays read-only otherwise.
    return ds.active()
           && (ds.state() == TDataSetState::dsEdit || ds.state() == TDataSetState::dsInsert);
}

// Whether the file is one that "Save to CSV" wrote (its refused headings are the server's
// own columns, which the upload leaves out).
bool exportedHere(const QString &fileName)
{
    // Only the first line is read: its headings alone decide whether the file came from "Save to
    // CSV".
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    try {
        const QList<TCsvLine> first = ReadCsvLines(f.readLine());
        // A file that cannot be opened, or whose first line does not parse as CSV, counts as not
        // exported here.
        return !first.isEmpty() && samplefile::IsSampleListExport(first.first().cells);
    } catch (const EStreamError &) {
        return false;
    }
}

// Deletes a sample row on the server, named by project and respondent; an answer the service
// cannot read counts as not deleted.
bool deleteRespondent(IMVEdit &service, const QString &pid, int rid)
{
    try {
        // The row is named by project and respondent in the condition text.
        return service.DeleteARecord(
            wire::SamplePost.table,
            QStringLiteral("project_id='%1' and respondent_id=%2").arg(pid, QString::number(rid)));
    } catch (const EConvertError &) {
        return false;
    }
}

} // namespace

// Detaches the row handlers for its lifetime, so that loading or rewriting rows locally
// sends nothing.
class TSampleList::TDetached
{
public:
    // Clears each of the five handlers that attachEvents sets, so that no insert, post, delete or
    // cancel reaches the server while this object lives.
    explicit TDetached(TSampleList &list) : mList(list)
    {
        TMVDataSet &ds = list.bdsSampleList;
        ds.afterInsert = {};
        ds.beforePost = {};
        ds.beforeDelete = {};
        ds.beforeCancel = {};
        ds.afterPost = {};
    }
    // Reattaches all handlers on every exit path, including when loading throws.
    ~TDetached() { mList.attachEvents(); }
    // Copying is blocked because each copy would reattach the handlers again from its own
    // destructor.
    TDetached(const TDetached &) = delete;
    TDetached &operator=(const TDetached &) = delete;

private:
    TSampleList &mList;
};

TSampleList::TSampleList(QWidget *parent, const TFrameFactories &frames)
    : TFrame(parent), mBrowser(frames.Browser)
{
    setObjectName(QStringLiteral("SampleList"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(split);

    // The status panel has one row per known respondent status, at that status's countRow;
    // loadCounts fills column 1 with the counts.
    vleFStatus = new TValueListEditor(split);
    vleFStatus->setObjectName(QStringLiteral("vleFStatus"));
    vleFStatus->setHorizontalHeaderLabels({QStringLiteral("Status"), QStringLiteral("Count")});
    vleFStatus->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vleFStatus->SetNumberColumn(1);
    vleFStatus->verticalHeader()->hide();
    for (const TRespondentStatus &s : RespondentStatuses())
        vleFStatus->InsertRow(s.countRow, {});

    pcSamples = new QTabWidget(split);
    pcSamples->setObjectName(QStringLiteral("pcSamples"));
    auto *page = new QWidget(pcSamples);
    page->setObjectName(QStringLiteral("tsSamples"));
    pcSamples->addTab(page, QStringLiteral("Samples "));
    auto *pageLay = new QVBoxLayout(page);
    dsSampleList = new TDataSource(&bdsSampleList, this);
    dsSampleList->setObjectName(QStringLiteral("dsSampleList"));
    dbgSampleList = new TDBGrid(page);
    dbgSampleList->setObjectName(QStringLiteral("dbgSampleList"));
    dbgSampleList->SetDataSource(dsSampleList);
    const QString stamp = QStringLiteral("yyMMdd hh:mm:ss");
    // Phone and the key code are never sent with a row; ids and dates are the server's.
    const auto &S = wire::Samples;
    // The last flag is set for exactly SID, RID, Phone, Keycode, Created and Last Access, the
    // columns the comment above describes.
    dbgSampleList->SetColumns({
        {S.SID.name, QStringLiteral("SID"), {}, 0, true},
        {S.RID.name, QStringLiteral("RID"), {}, 0, true},
        {S.OID.name, QStringLiteral("OID"), {}, 0, false},
        {S.Status.name, QStringLiteral("STATUS"), {}, 0, false},
        {S.First_Name.name, QStringLiteral("First Name"), {}, 0, false},
        {S.Last_Name.name, QStringLiteral("Last Name"), {}, 0, false},
        {S.Email.name, QStringLiteral("Email"), {}, 0, false},
        {S.Phone.name, QStringLiteral("Phone"), {}, 0, true},
        {S.PW.name, QStringLiteral("Password"), {}, 0, false},
        {S.Custom_Data.name, QStringLiteral("Custom Data"), {}, 0, false},
        {S.Interviewer_id.name, QStringLiteral("IVID"), {}, 0, false},
        {S.KeyCode.name, QStringLiteral("Keycode"), {}, 0, true},
        {S.Created.name, QStringLiteral("Created"), stamp, 0, true},
        {S.ltime.name, QStringLiteral("Last Access"), stamp, 0, true},
        {S.ETCS.name, QStringLiteral("Others"), {}, 0, false},
    });
    dbgSampleList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Header clicks sort through dbgSampleListTitleClick instead of the grid's own sorting.
    dbgSampleList->SetSortOnHeaderClick(false);
    // The grid starts no edit by itself: the navigator's edit or insert does.
    dbgSampleList->SetReadOnly(true);
    dbgSampleList->setContextMenuPolicy(Qt::CustomContextMenu);
    lblEmpty = new QLabel(QStringLiteral("Press Show Respondents"), page);
    lblEmpty->setObjectName(QStringLiteral("lblEmpty"));
    lblEmpty->setAlignment(Qt::AlignCenter);
    pageLay->addWidget(lblEmpty);
    pageLay->addWidget(dbgSampleList, 1);

    auto *navRow = new QHBoxLayout;
    DBNavigator1 = new TDBNavigator(page);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->SetDataSource(dsSampleList);
    // A refresh reloads the whole list for the current project and solicitor, going through
    // FinishEdit first.
    DBNavigator1->OnRefresh = [this] { LoadSamples(PID, SID); };
    DBNavigator1->SetVisibleButtons(TDBNavigator::nbInsert | TDBNavigator::nbDelete
                                    | TDBNavigator::nbEdit | TDBNavigator::nbPost
                                    | TDBNavigator::nbCancel | TDBNavigator::nbRefresh);
    // Runs before each navigator action: an insert needs a saved solicitor, and a delete is
    // handled by deleteSelected, which covers the whole selection; returning false then stops the
    // navigator's own delete.
    DBNavigator1->BeforeAction = [this](TDBNavigator::TNavButton which) {
        if (which == TDBNavigator::nbInsert)
            return requireSavedSolicitor();
        if (which == TDBNavigator::nbDelete) {
            deleteSelected();
            return false;
        }
        return true;
    };
    navRow->addWidget(DBNavigator1, 1);
    // The list's actions as buttons too, not only in the grid's context menu.
    const auto button = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, page);
        b->setObjectName(QLatin1String(name));
        navRow->addWidget(b);
        return b;
    };
    btnUpload = button("btnUpload", QStringLiteral("Upload CSV file"));
    btnBlank = button("btnBlank", QStringLiteral("Create Blank Respondents"));
    btnKeyCodes = button("btnKeyCodes", QStringLiteral("Assign Keycodes"));
    btnSaveCSV = button("btnSaveCSV", QStringLiteral("Save to CSV"));
    pageLay->addLayout(navRow);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);

    pmSamples = new QMenu(this);
    pmSamples->setObjectName(QStringLiteral("pmSamples"));
    QMenu *listMenu = pmSamples->addMenu(QStringLiteral("Sample List Management"));
    mniSampleListManagement = listMenu->menuAction();
    mniLoad = listMenu->addAction(QStringLiteral("Upload CSV file"));
    mniSave = listMenu->addAction(QStringLiteral("Save to CSV"));
    mniRandomNumber = listMenu->addAction(QStringLiteral("Create Blank Respondents"));
    mniAssignKCs = listMenu->addAction(QStringLiteral("Assign Keycodes"));
    QMenu *oneMenu = pmSamples->addMenu(QStringLiteral("One Sample Management"));
    mniOneSample = oneMenu->menuAction();
    mniClearAQList = oneMenu->addAction(QStringLiteral("Clear AQ List"));
    mniFlipTestRid = oneMenu->addAction(QStringLiteral("Flip Rid Test/Real"));
    mniAssignKC = oneMenu->addAction(QStringLiteral("Assign Keycode"));
    mniShowData = oneMenu->addAction(QStringLiteral("Show Responses"));

    connect(mniLoad, &QAction::triggered, this, &TSampleList::mniLoadClick);
    connect(mniSave, &QAction::triggered, this, &TSampleList::mniSaveClick);
    connect(btnSaveCSV, &QPushButton::clicked, this, &TSampleList::mniSaveClick);
    connect(btnUpload, &QPushButton::clicked, this, &TSampleList::mniLoadClick);
    connect(btnBlank, &QPushButton::clicked, this, &TSampleList::mniRandomNumberClick);
    // Both keycode buttons pass mniAssignKCs, so they assign codes to the whole list; only the
    // single-row menu entry passes mniAssignKC.
    connect(btnKeyCodes, &QPushButton::clicked, this, [this] { mniAssignKCsClick(mniAssignKCs); });
    connect(mniRandomNumber, &QAction::triggered, this, &TSampleList::mniRandomNumberClick);
    connect(mniAssignKCs, &QAction::triggered, this, [this] { mniAssignKCsClick(mniAssignKCs); });
    connect(mniAssignKC, &QAction::triggered, this, [this] { mniAssignKCsClick(mniAssignKC); });
    connect(mniClearAQList, &QAction::triggered, this, &TSampleList::mniClearAQListClick);
    connect(mniFlipTestRid, &QAction::triggered, this, &TSampleList::mniFlipTestRidClick);
    connect(mniShowData, &QAction::triggered, this, &TSampleList::mniShowDataClick);
    connect(dbgSampleList, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        pmSamples->popup(dbgSampleList->viewport()->mapToGlobal(p));
    });
    connect(dbgSampleList->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TSampleList::dbgSampleListTitleClick);
    // On every data change the grid becomes editable only while a row is in edit or insert, the
    // row actions follow whether a posted current row exists, and the empty-list hint shows while
    // the dataset is closed.
    connect(dsSampleList, &TDataSource::dataChanged, this, [this] {
        dbgSampleList->SetReadOnly(!editing(bdsSampleList));
        const bool row = requireCurrentRow();
        for (QAction *a : {mniSave, mniClearAQList, mniFlipTestRid, mniAssignKC, mniShowData})
            a->setEnabled(row);
        btnSaveCSV->setEnabled(row);
        lblEmpty->setVisible(!bdsSampleList.active());
    });
    // Handlers are attached before the first dataChanged, which sets the initial enabled states of
    // the controls and the hint.
    attachEvents();
    emit dsSampleList->dataChanged();
}

TSampleList::~TSampleList()
{
    // The handlers capture this, so they are cleared before the members are destroyed, and the
    // data source is unbound from the dataset.
    bdsSampleList.afterInsert = {};
    bdsSampleList.beforePost = {};
    bdsSampleList.beforeDelete = {};
    bdsSampleList.beforeCancel = {};
    bdsSampleList.afterPost = {};
    dsSampleList->SetDataSet(nullptr);
}

void TSampleList::attachEvents()
{
    bdsSampleList.afterInsert = [this](TMVDataSet &ds) { bdsSampleListAfterInsert(ds); };
    bdsSampleList.beforePost = [this](TMVDataSet &ds) { bdsSampleListBeforePost(ds); };
    bdsSampleList.beforeDelete = [this](TMVDataSet &ds) { bdsSampleListBeforeDelete(ds); };
    bdsSampleList.beforeCancel = [this](TMVDataSet &ds) { bdsSampleListBeforeCancel(ds); };
    bdsSampleList.afterPost = [this](TMVDataSet &) { afterListChange(); };
}

void TSampleList::SizeStatusColumns()
{
    vleFStatus->resizeColumnsToContents();
}

int TSampleList::fieldInt(const wire::TColumn &column) const
{
    // A missing field, a null value or text that is not a whole number all give 0.
    const TField *f = bdsSampleList.findField(column.name);
    if (!f || f->isNull())
        return 0;
    return mv::TryStrToInt(f->asString()).value_or(0);
}

QString TSampleList::fieldText(const wire::TColumn &column) const
{
    const TField *f = bdsSampleList.findField(column.name);
    return f ? f->asString() : QString();
}

bool TSampleList::requireCurrentRow() const
{
    // A row being inserted has not been posted yet, so actions that need a stored respondent treat
    // it as no current row.
    return bdsSampleList.active() && !bdsSampleList.isEmpty()
           && bdsSampleList.state() != TDataSetState::dsInsert;
}

bool TSampleList::requireSavedSolicitor()
{
    // A solicitor is saved once SID is positive; ShowNoSolicitor sets it to -1.
    if (SID > 0)
        return true;
    Prompts().ShowMessage(QStringLiteral("Solicitor is not saved. Please save solicitor first"));
    return false;
}

void TSampleList::setControlsEnabled(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(dbgSampleList), static_cast<QWidget *>(DBNavigator1),
                       static_cast<QWidget *>(btnSaveCSV), static_cast<QWidget *>(btnUpload),
                       static_cast<QWidget *>(btnBlank), static_cast<QWidget *>(btnKeyCodes)})
        w->setEnabled(on);
    // The context menu is switched with the controls, so no action can start while blank
    // respondents are being created.
    pmSamples->setEnabled(on);
}

// ---------------------------------------------------------------- loading

void TSampleList::LoadSamples(const QString &pid, int sid)
{
    GuardedStep(kErrorPrefix + QStringLiteral("LoadSamples"), [&] {
        // FinishEdit posts a pending change or asks to discard it; when the user keeps a refused
        // change, PID and SID stay as they were.
        if (!FinishEdit())
            return; // the user keeps a row the server refused: nothing is reloaded
        SizeStatusColumns();
        {
            // The dataset is closed with its handlers detached, so closing does not trigger any of
            // the row handlers.
            TDetached detached(*this);
            bdsSampleList.close();
        }
        // PID and SID are taken even when nothing is loaded, so later actions act on the requested
        // project and solicitor.
        PID = pid;
        SID = sid;
        if (pid.isEmpty() || !GetDataService()) {
            // Without a project or service the count column is emptied, leaving the status names
            // without numbers.
            for (int row = 0; row < vleFStatus->rowCount(); ++row)
                vleFStatus->SetCell(row, 1, {});
            return; // no project: nothing to ask
        }
        TWaitCursor wait;
        // Counts are loaded before the list, in the same wait.
        loadCounts(sid);
        {
            TDetached detached(*this);
            // The grid is unbound while the rows arrive; the scope guard binds it again even if
            // GetSampleList throws, and it runs before the handlers are reattached because objects
            // in a scope are destroyed in reverse order.
            dsSampleList->SetDataSet(nullptr);
            auto rebind = qScopeGuard([this] { dsSampleList->SetDataSet(&bdsSampleList); });
            GetSampleList(pid, sid, bdsSampleList);
        }
        dbgSampleList->FitColumns();
        SizeStatusColumns();
    });
}

void TSampleList::loadCounts(int sid)
{
    // Every count is cleared first, so a status missing from the answer shows empty rather than an
    // old number.
    for (int row = 0; row < vleFStatus->rowCount(); ++row)
        vleFStatus->SetCell(row, 1, {});
    TMVDataSet counts;
    if (GetSolStatuses(sid, counts)) {
        const int statusAt = counts.fieldIndex(wire::StatusCounts.Status.name);
        const int countAt = counts.fieldIndex(wire::StatusCounts.Count.name);
        // When either column is missing from the answer the loop does not run and all counts stay
        // empty.
        for (int row = 0; statusAt >= 0 && countAt >= 0 && row < counts.rowCount(); ++row) {
            const auto code = mv::TryStrToInt(counts.rowValue(row, statusAt).toString());
            // A status code that is not a number, or that matches no known status, is skipped.
            const TRespondentStatus *s = code ? FindRespondentStatus(*code) : nullptr;
            if (s)
                vleFStatus->SetValues(s->countRow,
                                      mv::VariantToText(counts.rowValue(row, countAt)));
        }
    }
    // Counts are right-aligned once every row has been filled, so cells created by SetValues are
    // aligned too.
    for (int row = 0; row < vleFStatus->rowCount(); ++row)
        if (QTableWidgetItem *count = vleFStatus->item(row, 1))
            count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TSampleList::RefreshCounts()
{
    GuardedStep(kErrorPrefix + QStringLiteral("RefreshCounts"), [&] {
        // Counts belong to a saved solicitor in a project; without one, or without a service, the
        // panel is left as it is.
        if (PID.isEmpty() || SID <= 0 || !GetDataService())
            return;
        TWaitCursor wait;
        loadCounts(SID);
    });
}

// Runs after each successful post, a delete and a flipped id, because each of these can change the
// status counts and the widths of the columns.
void TSampleList::afterListChange()
{
    RefreshCounts();
    dbgSampleList->FitColumns();
}

void TSampleList::Clear()
{
    // Closing must not lose a row in edit; the screens that can stop a close have asked
    // FinishEdit already, so a refusal here drops the change.
    if (editing(bdsSampleList)) {
        // The editor's value is moved into the row before posting, so a change still held in the
        // grid is not lost.
        dsSampleList->UpdateRecord();
        try {
            // A refused post, or one that throws, leaves the row in edit; cancelling it lets the
            // close go ahead.
            if (!bdsSampleList.post() && editing(bdsSampleList))
                bdsSampleList.cancel();
        } catch (...) {
            if (editing(bdsSampleList))
                bdsSampleList.cancel();
        }
    }
    // Closing with handlers detached keeps the close from reaching the server.
    TDetached detached(*this);
    bdsSampleList.close();
}

void TSampleList::ShowNoSolicitor()
{
    Clear();
    // A negative SID makes requireSavedSolicitor refuse inserts, uploads and blank respondents
    // until a solicitor is loaded.
    SID = -1;
    for (int row = 0; row < vleFStatus->rowCount(); ++row)
        vleFStatus->SetCell(row, 1, {});
}

bool TSampleList::FinishEdit()
{
    return PostOrAskToDiscard(*dsSampleList, QStringLiteral("Sample List"),
                              QStringLiteral("The respondent's change is not saved. Discard "
                                             "it?"));
}

// ---------------------------------------------------------------- list management

bool TSampleList::UploadSamples(const QString &fileName)
{
    IMVEdit *service = GetDataService();
    if (!service)
        return false;
    // A file that cannot be opened throws with the system's reason; a file that cannot be parsed
    // is reported and ends the upload with false.
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"") + fileName + QStringLiteral("\". ")
                         + in.errorString());
    samplefile::TSampleFile file;
    try {
        file = samplefile::Read(in.readAll());
    } catch (const EStreamError &e) {
        Prompts().ShowMessage(QStringLiteral("The file cannot be read: ") + e.message());
        return false;
    }
    // A list saved here can go up again: the server's own columns are left out.
    if (samplefile::IsSampleListExport(file.headings))
        file = samplefile::FromSampleListExport(file);

    // Nothing is sent while lines would lose cells or make empty respondents, unless the
    // user says to send the others.
    const QList<samplefile::TBadLine> bad = samplefile::BadLines(file);
    if (!bad.isEmpty()) {
        if (Prompts().Confirm(QStringLiteral("Upload CSV file"),
                              QStringLiteral("These lines cannot be uploaded:\n")
                                  + samplefile::DescribeBadLines(bad)
                                  + QStringLiteral("\n\nUpload the other lines?"),
                              mbYes | mbNo)
            != TModalResult::mrYes)
            return false;
        // Bad lines are dropped by line number, leaving the rest of the file to be uploaded.
        QSet<int> numbers;
        for (const samplefile::TBadLine &b : bad)
            numbers.insert(b.lineNo);
        samplefile::DropLines(file, numbers);
    }

    // Respondents already in this solicitor's list.
    QSet<QString> keys;
    {
        TWaitCursor wait;
        TMVDataSet current;
        // The loaded rows are used when they belong to a saved solicitor; otherwise the list is
        // fetched, and if that fails the key set stays empty and no line counts as listed.
        if (bdsSampleList.active() && SID > 0) {
            keys = samplefile::RespondentKeys(bdsSampleList);
        } else if (GetSampleList(PID, SID, current)) {
            keys = samplefile::RespondentKeys(current);
        }
    }
    // A line counts as listed when its OID, or its e-mail where the OID is empty, matches an
    // existing respondent.
    const QSet<int> listed = samplefile::LinesAlreadyListed(file, keys);
    qsizetype skipped = 0;
    if (!listed.isEmpty()) {
        const TModalResult answer = Prompts().Confirm(
            QStringLiteral("Upload CSV file"),
            QStringLiteral("%1 respondents of the file are in this list already (the same "
                           "OID, or the same e-mail where the OID is empty).\n\nYes: add "
                           "them again\nNo: skip them\nCancel: upload nothing")
                .arg(listed.size()),
            mbYes | mbNo | mbCancel);
        // No drops the listed lines and counts them as skipped, Yes keeps them, and Cancel or a
        // closed dialog ends the upload with nothing sent.
        if (answer == TModalResult::mrNo) {
            skipped = listed.size();
            samplefile::DropLines(file, listed);
        } else if (answer != TModalResult::mrYes) {
            return false;
        }
    }
    // Drops can leave no lines at all; nothing is then sent.
    if (file.lines.isEmpty()) {
        Prompts().ShowMessage(QStringLiteral("No respondents to upload"));
        return false;
    }

    QString answer;
    bool done = false;
    {
        TWaitCursor wait;
        TCSVDataSet csvSamples;
        samplefile::ToDataSet(file, csvSamples);
        done = service->SetSampleListAnswer(PID, SID, csvSamples, answer);
        // The CSV dataset exists only for the call, so it is closed as soon as the answer is back.
        csvSamples.close();
    }
    if (!done) {
        // The server's answer is appended to the message when it has any text.
        Prompts().ShowMessage(answer.isEmpty() ? QStringLiteral("Some Problem !!!")
                                               : QStringLiteral("Some Problem !!!\n") + answer);
        return false;
    }
    LoadSamples(PID, SID);
    // The count is the lines actually sent: 10 lines with 2 bad and 3 already listed and skipped
    // gives "5 respondents added, 3 skipped".
    QString said =
        QStringLiteral("Sample file uploaded: %1 respondents added").arg(file.lines.size());
    if (skipped > 0)
        said += QStringLiteral(", %1 skipped").arg(skipped);
    Prompts().ShowMessage(said);
    return true;
}

void TSampleList::mniLoadClick()
{
    GuardedStep(kErrorPrefix + QStringLiteral("Upload"), [&] {
        if (!requireSavedSolicitor())
            return;
        const QString file = Prompts().OpenFileName(QStringLiteral("Upload CSV file"),
                                                    QStringLiteral("CSV file (*.csv)"));
        if (file.isEmpty())
            return;
        // A pending edit is settled only after a file was chosen, so cancelling the file dialog
        // leaves the edit open.
        if (!FinishEdit())
            return;
        QString refused;
        // A file from "Save to CSV" fails the header check because of the server's own columns, so
        // it is let through here; UploadSamples then drops those columns.
        if (!TSample::CheckSampleFileHeader(file, refused) && !exportedHere(file)) {
            Prompts().ShowMessage(QStringLiteral("Fields \"") + refused
                                  + QStringLiteral("\" are not valid. Please change them and "
                                                   "try again"));
            return;
        }
        UploadSamples(file);
    });
}

void TSampleList::mniSaveClick()
{
    GuardedStep(kErrorPrefix + QStringLiteral("SaveToCSV"), [&] {
        // An empty or closed list has nothing to export.
        if (!requireCurrentRow())
            return;
        QString file = Prompts().SaveFileName(QStringLiteral("Save to CSV"),
                                              QStringLiteral("CSV file (*.csv)"));
        if (file.isEmpty())
            return;
        // A name without an extension gets ".csv" added; any other extension is kept.
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".csv");
        TCSVOptions options;
        // Dates are written in the same format as the grid's Created and Last Access columns.
        options.dateTimeFormat = QStringLiteral("yyMMdd hh:mm:ss");
        options.mergeChangesFirst = false;
        const QByteArray csv = SaveDataSetToCsv(bdsSampleList, options);
        // The current row moves to the first row after every export.
        bdsSampleList.first();
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves any existing file unchanged.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(csv) != csv.size() || !out.commit())
            throw EFileError(QStringLiteral("Cannot write file \"") + file + QStringLiteral("\": ")
                             + out.errorString());
        Prompts().ShowMessage(QStringLiteral("SampleList exported"));
    });
}

void TSampleList::mniRandomNumberClick()
{
    GuardedStep(kErrorPrefix + QStringLiteral("CreateBlankRespondents"), [&] {
        if (!requireSavedSolicitor())
            return;
        QString typed;
        if (!Prompts().InputQuery(QStringLiteral("Dummay sample number"),
                                  QStringLiteral("Please type sample number to create"), typed))
            return;
        // Text that is not a number counts as 0 and is refused like any count below 1.
        const int count = mv::TryStrToInt(typed).value_or(0);
        if (count < 1) {
            Prompts().ShowMessage(QStringLiteral("Please enter number >= 1"));
            return;
        }
        setControlsEnabled(false);
        // The guard enables the controls again on every exit, including when AddDummySamples or
        // the reload throws.
        auto enable = qScopeGuard([this] { setControlsEnabled(true); });
        int first = 0;
        {
            TWaitCursor wait;
            first = AddDummySamples(PID, SID, count);
        }
        // The list is reloaded whether or not the respondents were created, so the grid shows what
        // the server now holds.
        LoadSamples(PID, SID);
        if (first <= 0)
            Prompts().ShowMessage(QStringLiteral("Blank respondents not created"));
    });
}

void TSampleList::mniAssignKCsClick(QAction *sender)
{
    GuardedStep(kErrorPrefix + QStringLiteral("AssignKeycodes"), [&] {
        // The single-row menu entry assigns to the current row only; the other callers pass
        // mniAssignKCs and assign to the whole list.
        const bool one = sender == mniAssignKC;
        if (!requireSavedSolicitor() || (one && !requireCurrentRow()) || !FinishEdit())
            return;
        // A key code already sent to a respondent is a link that stops working.
        const QString held = one ? mv::Trim(fieldText(wire::Samples.KeyCode)) : QString();
        if (!held.isEmpty()
            && Prompts().Confirm(QStringLiteral("Assign Keycode"),
                                 QStringLiteral("Respondent %1 has the key code \"%2\" "
                                                "already; a link sent with it stops working. "
                                                "Replace it?")
                                     .arg(fieldText(wire::Samples.RID), held),
                                 mbYes | mbNo)
                   != TModalResult::mrYes)
            return;
        bool done = false;
        {
            TWaitCursor wait;
            if (one) {
                // The code is requested for the current row's respondent id.
                const QString code =
                    GetKeyCode(PID, SID, fieldInt(wire::Samples.RID), QString(), 12);
                // An empty answer means no code was made, and the row is left untouched.
                if (!code.isEmpty()) {
                    // The server stored the code already: the row is changed locally only.
                    TDetached detached(*this);
                    bdsSampleList.edit();
                    bdsSampleList.fieldByName(wire::Samples.KeyCode.name)->setAsString(code);
                    done = bdsSampleList.post();
                }
            } else {
                // Codes for the whole list come from the server, so the list is reloaded to show
                // them.
                done = AssignRandomKeyCodes(PID, SID, 0);
                if (done)
                    LoadSamples(PID, SID);
            }
        }
        if (done)
            dbgSampleList->FitColumns();
        Prompts().ShowMessage(done ? QStringLiteral("Individual Keycodes created")
                                   : QStringLiteral("Individual Keycodes not created"));
    });
}

// ---------------------------------------------------------------- one sample

void TSampleList::mniClearAQListClick()
{
    GuardedStep(kErrorPrefix + QStringLiteral("ClearAQList"), [&] {
        if (!requireCurrentRow() || !FinishEdit())
            return;
        if (Prompts().Confirm(QStringLiteral("Clear AQList"),
                              QStringLiteral("Clear Asked Question List (and set status to "
                                             "InSurvey)?"),
                              mbYes | mbNo)
            != TModalResult::mrYes)
            return;
        // The handlers stay attached here, so this post goes through bdsSampleListBeforePost and
        // the cleared list and InSurvey status are written to the server.
        bdsSampleList.edit();
        bdsSampleList.fieldByName(wire::Samples.AQList.name)->clear();
        bdsSampleList.fieldByName(wire::Samples.Status.name)->setAsInteger(kStatusInSurvey);
        if (!bdsSampleList.post())
            return; // the row save said why
        dbgSampleList->viewport()->update();
        Prompts().ShowMessage(QStringLiteral("Asked Q List cleared"));
    });
}

void TSampleList::mniFlipTestRidClick()
{
    GuardedStep(kErrorPrefix + QStringLiteral("FlipRid"), [&] {
        if (!requireCurrentRow())
            return;
        IMVEdit *service = GetDataService();
        if (!service || !FinishEdit())
            return;
        // The id as shown in the row; a missing or unreadable RID gives 0.
        const int rid = fieldInt(wire::Samples.RID);
        // The negation is taken in 64 bits, so the message is right even for the lowest int; a
        // positive id becomes a test respondent and a non-positive one a real respondent.
        if (Prompts().Confirm(QStringLiteral("Flip Rid Test/Real"),
                              QStringLiteral("Change respondent id %1 to %2 (%3)?")
                                  .arg(rid)
                                  .arg(-qint64(rid))
                                  .arg(rid > 0 ? QStringLiteral("a test respondent")
                                               : QStringLiteral("a real respondent")),
                              mbYes | mbNo)
            != TModalResult::mrYes)
            return;
        // The statement and its parameters go as NAME=value lines; RID fills both uses of :rid.
        const mv::TStringList sql(QStringList{QStringLiteral("SQLText=") + kFlipStatement,
                                              QStringLiteral("PID=") + PID,
                                              QStringLiteral("RID=") + QString::number(rid)});
        TMVDataSet answer;
        QString refusal;
        bool flipped = false;
        {
            TWaitCursor wait;
            if (service->GetQueryAnswer(sql, answer, refusal) && answer.active()
                && !answer.isEmpty()) {
                const TField *f = answer.findField(wire::RespondentIds.respondent_id.name);
                // The flip counts only when the returned id is exactly the negated one; an empty
                // answer, a null or a different id all count as not changed.
                flipped = f && !f->isNull() && f->asString() == QString::number(-qint64(rid));
            }
        }
        if (!flipped) {
            Prompts().ShowMessage(refusal.isEmpty() ? QStringLiteral("Respondent id not changed")
                                                    : refusal);
            return;
        }
        // The server has the new id: the row follows without another save.
        {
            // The row takes the new id with handlers detached, so no post is sent for a change the
            // server already made.
            TDetached detached(*this);
            bdsSampleList.edit();
            bdsSampleList.fieldByName(wire::Samples.RID.name)->setAsInteger(-rid);
            bdsSampleList.post();
        }
        afterListChange();
        Prompts().ShowMessage(
            QStringLiteral("Respondent id %1 is now %2").arg(rid).arg(-qint64(rid)));
    });
}

void TSampleList::mniShowDataClick()
{
    GuardedStep(kErrorPrefix + QStringLiteral("ShowResponses"), [&] {
        if (!requireCurrentRow())
            return;
        QString html;
        {
            TWaitCursor wait;
            // Responses are fetched by the current row's respondent id.
            html = GetDataOfRid(PID, fieldInt(wire::Samples.RID));
        }
        std::unique_ptr<TfrBrowser> browser =
            mBrowser ? mBrowser(this) : std::make_unique<TfrBrowser>(this);
        browser->SetContent(html);
        Prompts().ExecDialog(*browser);
    });
}

void TSampleList::dbgSampleListTitleClick(int column)
{
    GuardedStep(kErrorPrefix + QStringLiteral("Sort"), [&] {
        // The grid column is mapped to its dataset field; a column with no field gives a negative
        // index and is ignored.
        const int fi = dbgSampleList->Model()->FieldIndexOf(column);
        if (!bdsSampleList.active() || fi < 0 || isMemo(bdsSampleList.field(fi)->dataType()))
            return;
        // A pending edit is posted before sorting moves the rows; when the post is refused, no
        // sort happens.
        if (editing(bdsSampleList)) {
            dsSampleList->UpdateRecord();
            if (!bdsSampleList.post())
                return;
        }
        // Sorts by the clicked field alone, replacing any previous sort.
        bdsSampleList.setIndexFieldNames(bdsSampleList.field(fi)->fieldName());
    });
}

void TSampleList::deleteSelected()
{
    TMVDataSet &ds = bdsSampleList;
    if (!ds.active() || (ds.isEmpty() && ds.state() != TDataSetState::dsInsert))
        return;
    // A new row is only cancelled: bdsSampleListBeforeCancel deletes the respondent the server
    // made for it.
    if (ds.state() == TDataSetState::dsInsert) {
        ds.cancel(); // a row not yet posted: its server respondent goes with the cancel
        RefreshCounts();
        return;
    }
    // An unposted change is discarded before deleting, so the deleted rows are the stored ones.
    if (ds.state() == TDataSetState::dsEdit)
        ds.cancel();
    // The current row and the selected ones, each once, as bookmarks: rows move while
    // others are deleted.
    std::set<int> rows{ds.recNo()};
    for (const QModelIndex &index : dbgSampleList->selectionModel()->selectedRows())
        rows.insert(index.row());
    rows.erase(-1);
    if (rows.empty())
        return;
    const QString question = rows.size() == 1
                                 ? QStringLiteral("Delete record?")
                                 : QStringLiteral("Delete %1 records?").arg(rows.size());
    if (Prompts().Confirm({}, question, mbYes | mbNo) != TModalResult::mrYes)
        return;
    // Bookmarks are taken before any delete, because deleting a row renumbers the rows after it.
    QList<TMVDataSet::TBookmark> marks;
    for (int row : rows) {
        ds.setRecNo(row);
        marks.append(ds.bookmark());
    }
    QStringList refused;
    for (TMVDataSet::TBookmark mark : marks) {
        // A bookmark that can no longer be reached is skipped.
        if (!ds.gotoBookmark(mark))
            continue;
        // The id is read before the delete so that a refusal can name the respondent.
        const QString rid = fieldText(wire::Samples.RID);
        // Each delete runs bdsSampleListBeforeDelete, which removes the respondent on the server
        // and aborts the local delete when that fails.
        if (!ds.deleteRecord())
            refused.append(rid);
    }
    // Counts are refreshed only when at least one row went.
    if (refused.size() < marks.size())
        afterListChange();
    if (!refused.isEmpty())
        Prompts().ShowMessage(QStringLiteral("Respondents not deleted: ")
                              + refused.join(QStringLiteral(", ")));
}

// ---------------------------------------------------------------- row handlers

void TSampleList::bdsSampleListAfterInsert(TMVDataSet &ds)
{
    // Reset first, so that the cancel below on failure finds no respondent of its own to delete.
    mInsertedRid = 0;
    int rid = 0;
    try {
        TWaitCursor wait;
        // The server creates the respondent as soon as the row is inserted, so the row starts with
        // a real id; an unreadable answer counts as failure.
        rid = AddDummySamples(PID, SID, 1);
    } catch (const EConvertError &) {
        rid = 0;
    }
    if (rid <= 0) {
        Prompts().ShowMessage(QStringLiteral("New respondent not created"));
        ds.cancel();
        return;
    }
    // Remembered until the row is posted, so a later cancel can delete this respondent again.
    mInsertedRid = rid;
    ds.fieldByName(wire::Samples.SID.name)->setAsInteger(SID);
    ds.fieldByName(wire::Samples.RID.name)->setAsInteger(rid);
    // The new row starts with the server id, this solicitor and the not-used status.
    ds.fieldByName(wire::Samples.Status.name)->setAsInteger(kStatusNotUsed);
    RefreshCounts(); // the server holds the new respondent already
}

void TSampleList::bdsSampleListBeforePost(TMVDataSet &ds)
{
    // Without a service the row is posted locally only.
    if (!GetDataService())
        return; // kept locally
    const auto &S = wire::Samples;
    const auto text = [&](const wire::TColumn &column) {
        const TField *f = ds.findField(column.name);
        return f ? f->asString() : QString();
    };
    const auto &post = wire::SamplePost;
    TMVRecord record(post.table);
    record.Matching = post.matching();
    record.Returning = post.returning;
    // The grid edits the interviewer in Interviewer_id; IVID is its copy from the server.
    const QString interviewer =
        ds.findField(S.Interviewer_id.name) ? text(S.Interviewer_id) : text(S.IVID);
    const QString rid = text(S.RID);
    const QList<QPair<QString, QString>> lines = {
        {post.Project_id, PID},
        {post.OID, text(S.OID)},
        {post.solicitor_id, QString::number(SID)},
        {post.Respondent_id, rid},
        {post.First_name, text(S.First_Name)},
        {post.Last_name, text(S.Last_Name)},
        {post.Email, text(S.Email)},
        {post.Status, text(S.Status)},
        {post.Custom_Data, text(S.Custom_Data)},
        {post.ETCS, text(S.ETCS)},
        {post.AskedQList, text(S.AQList)},
        {post.PW, text(S.PW)},
        {post.Interviewer_id, interviewer},
    };
    // Each column goes as one NAME=value line of the record.
    for (const auto &[name, value] : lines)
        record.add(name + QLatin1Char('=') + value);
    QString answer;
    {
        TWaitCursor wait;
        record.SetRecord(answer);
    }
    // The server answers with the respondent id it stored; any other answer, trimmed, means the
    // row was not saved and the post is aborted.
    if (mv::Trim(answer) != rid) {
        Prompts().ShowMessage(QStringLiteral("Respondent not saved"));
        TMVDataSet::abort();
    }
    // Once an inserted row is posted its respondent must stay, so a later cancel no longer deletes
    // it.
    if (ds.state() == TDataSetState::dsInsert)
        mInsertedRid = 0; // the respondent is kept now
}

void TSampleList::bdsSampleListBeforeDelete(TMVDataSet &ds)
{
    IMVEdit *service = GetDataService();
    if (!service)
        return;
    // The server row is removed first; when that fails the local delete is aborted, so the grid
    // keeps the row.
    const int rid = ds.fieldByName(wire::Samples.RID.name)->asInteger();
    if (!deleteRespondent(*service, PID, rid))
        TMVDataSet::abort();
}

void TSampleList::bdsSampleListBeforeCancel(TMVDataSet &ds)
{
    // Only an unposted insert with a server respondent of its own needs cleaning up; cancelling an
    // edit changes nothing on the server.
    if (ds.state() != TDataSetState::dsInsert || mInsertedRid == 0)
        return;
    const int rid = mInsertedRid;
    // Cleared before the delete, so a second cancel cannot delete the same respondent twice.
    mInsertedRid = 0;
    // The server made a respondent for the row being dropped: it goes too.
    IMVEdit *service = GetDataService();
    if (!service)
        return;
    if (!deleteRespondent(*service, PID, rid))
        Prompts().ShowMessage(QStringLiteral("Respondents not deleted: ") + QString::number(rid));
    else
        RefreshCounts();
}
