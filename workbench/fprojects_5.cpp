/*
 * The project management dialog: a grid and bound editors show the projects of the user in
 * mProjects through mSource, sorted by pid and wave. The dataset's hooks carry the server side: a
 * new row asks for a title and fills defaults with pid -1, every post asks ConfirmText and stores
 * the row with the service, which for a new row returns its pid, and a delete removes it on the
 * server first. SetUID must be called to load the list; OK accepts the current row, storing a new
 * one first, and copy mode turns the dialog into a read-only chooser.
 */
#include "fprojects_5.h"

#include "mvdbviews.h"
#include "mverrors.h"
#include "mvserviceseam.h"
#include "mvtext.h"
#include "mvwiretables.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const QString kNotResponding = QStringLiteral("Server is not responding. Try Later.");
const QString kBeingEdited = QStringLiteral("This project is being edited by other person");
const QString kOpenNow = QStringLiteral(
    "This project is open now: someone may be editing it. If you close it, their changes "
    "can no longer be saved.");

// A field the dataset lacks is skipped without error.
void setFieldText(TMVDataSet &ds, const QString &name, const QString &text)
{
    if (TField *f = ds.findField(name))
        f->setAsString(text);
}

} // namespace

TProjects::TProjects(QWidget *parent) : QDialog(parent), mProjects(std::make_unique<TMVDataSet>())
{
    setObjectName(QStringLiteral("Projects"));
    setWindowTitle(QStringLiteral("Project Management"));
    mProjects->setIndexFieldNames(QStringLiteral("pid;wave"));
    // The filter is set here but applies only while setFiltered is on, which the " Hide Inactive
    // Projects " box switches.
    mProjects->setFilter(QStringLiteral("project_ACTIVE='True'"));
    mSource = new TDataSource(mProjects.get(), this);
    // A row just inserted or stored has moved nowhere, yet its pid is new: the caption
    // follows every change of the current row, not only scrolling.
    connect(mSource, &TDataSource::dataChanged, this, &TProjects::refreshDetailCaption);

    auto *root = new QVBoxLayout(this);
    lblTop = new QLabel(QStringLiteral("Select,  create or delete project"), this);
    lblTop->setObjectName(QStringLiteral("lblTop"));
    root->addWidget(lblTop);

    auto *middle = new QHBoxLayout();
    dgProjects = new TDBGrid(this);
    dgProjects->setObjectName(QStringLiteral("dgProjects"));
    dgProjects->SetDataSource(mSource);
    // The project id is the server's key: shown, never typed over.
    dgProjects->SetColumns(
        {{wire::Projects.pid.name, QStringLiteral("Project ID"), {}, 90, true},
         {wire::Projects.Project_desc.name, QStringLiteral("Description"), {}, 0}});
    dgProjects->horizontalHeader()->setStretchLastSection(true);
    dgProjects->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *release =
        new QAction(QStringLiteral("Close this project (release its edit flag)"), dgProjects);
    release->setObjectName(QStringLiteral("actReleaseEditFlag"));
    connect(release, &QAction::triggered, this, &TProjects::ReleaseEditFlag);
    dgProjects->addAction(release);
    middle->addWidget(dgProjects, 3);

    dbgbProjectDetail = new QGroupBox(QStringLiteral("Project ID:  "), this);
    dbgbProjectDetail->setObjectName(QStringLiteral("dbgbProjectDetail"));
    auto *form = new QFormLayout(dbgbProjectDetail);
    DBCheckBox1 = new TDBCheckBox(QStringLiteral("Active"), dbgbProjectDetail);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBEdit1 = new TDBEdit(dbgbProjectDetail);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBDateEdit1 = new TDBDateEdit(dbgbProjectDetail);
    DBDateEdit1->setObjectName(QStringLiteral("DBDateEdit1"));
    DBDateEdit2 = new TDBDateEdit(dbgbProjectDetail);
    DBDateEdit2->setObjectName(QStringLiteral("DBDateEdit2"));
    DBEdit2 = new TDBEdit(dbgbProjectDetail);
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    DBMemo1 = new TDBMemo(dbgbProjectDetail);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    form->addRow(DBCheckBox1);
    form->addRow(QStringLiteral("Project Title: "), DBEdit1);
    form->addRow(QStringLiteral("Start Date: "), DBDateEdit1);
    form->addRow(QStringLiteral("End Date: "), DBDateEdit2);
    form->addRow(QStringLiteral("Client: "), DBEdit2);
    form->addRow(QStringLiteral("Memo: "), DBMemo1);
    DBCheckBox1->Bind(mSource, wire::Projects.project_ACTIVE.name);
    DBEdit1->Bind(mSource, wire::Projects.Project_desc.name);
    DBDateEdit1->Bind(mSource, wire::Projects.startdate.name);
    DBDateEdit2->Bind(mSource, wire::Projects.EndDate.name);
    DBEdit2->Bind(mSource, wire::Projects.Client.name);
    DBMemo1->Bind(mSource, wire::Projects.memos.name);
    middle->addWidget(dbgbProjectDetail, 2);
    root->addLayout(middle, 1);

    auto *bottom = new QHBoxLayout();
    DBNavigator1 = new TDBNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->SetVisibleButtons(TDBNavigator::nbInsert | TDBNavigator::nbDelete
                                    | TDBNavigator::nbPost | TDBNavigator::nbCancel);
    DBNavigator1->SetDataSource(mSource);
    CheckBox1 = new QCheckBox(QStringLiteral(" Hide Inactive Projects "), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    connect(CheckBox1, &QCheckBox::toggled, this, &TProjects::CheckBox1Change);
    bottom->addWidget(DBNavigator1);
    bottom->addWidget(CheckBox1);
    bottom->addStretch();
    root->addLayout(bottom);

    auto *buttons = new QHBoxLayout();
    bbtnHelp = new QPushButton(QStringLiteral("Help"), this);
    bbtnHelp->setObjectName(QStringLiteral("bbtnHelp"));
    bbtnOK = new QPushButton(QStringLiteral("OK"), this);
    bbtnOK->setObjectName(QStringLiteral("bbtnOK"));
    bbtnOK->setDefault(true);
    bbtnClose = new QPushButton(QStringLiteral("Close"), this);
    bbtnClose->setObjectName(QStringLiteral("bbtnClose"));
    buttons->addWidget(bbtnHelp);
    buttons->addStretch();
    buttons->addWidget(bbtnOK);
    buttons->addWidget(bbtnClose);
    root->addLayout(buttons);
    connect(bbtnOK, &QPushButton::clicked, this, &TProjects::bbtnOKClick);
    connect(bbtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(bbtnHelp, &QPushButton::clicked, this, [] {
        Prompts().ShowMessage(
            QStringLiteral("Choose a project and press OK to edit it.\n"
                           "+ creates a project, - deletes it; the tick stores your changes.\n"
                           "Ctrl+Alt+F4 or the grid's context menu releases a project left open."));
    });
    resize(820, 460);

    // FormCreate
    UID.clear();
    // The question beforePost asks on every post; ReleaseEditFlag swaps it for its own text while
    // it posts.
    ConfirmText = QStringLiteral("Save changes?");
    attachHandlers(true);
}

TProjects::~TProjects()
{
    // The hooks capture this and must not outlive the dialog.
    attachHandlers(false);
    // mSource is a child, deleted only by the QObject destructor after mProjects is already freed;
    // unbinding here keeps it from holding a freed dataset.
    mSource->SetDataSet(nullptr);
}

void TProjects::attachHandlers(bool on)
{
    TMVDataSet &ds = *mProjects;
    if (on) {
        ds.afterInsert = [this](TMVDataSet &d) { bdsProjectsAfterInsert(d); };
        ds.beforePost = [this](TMVDataSet &d) { bdsProjectsBeforePost(d); };
        ds.afterScroll = [this](TMVDataSet &d) { bdsProjectsAfterScroll(d); };
        ds.beforeDelete = [this](TMVDataSet &d) { bdsProjectsBeforeDelete(d); };
    } else {
        ds.afterInsert = {};
        ds.beforePost = {};
        ds.afterScroll = {};
        ds.beforeDelete = {};
    }
}

void TProjects::SetUID(const QString &uid)
{
    UID = uid;
    // A blank uid is stored but loads nothing.
    if (!mv::Trim(uid).isEmpty())
        LoadProjects();
}

void TProjects::LoadProjects()
{
    TMVDataSet &ds = *mProjects;
    // Detached while filling, so loading rows asks for no titles, confirms nothing and stores
    // nothing; beforeDelete stays attached. The handlers are restored on both the normal and the
    // failing path, and the error is rethrown.
    ds.afterInsert = {};
    ds.beforePost = {};
    ds.afterScroll = {};
    try {
        ds.close();
        wbservice::GetProjectList(UID, ds);
    } catch (...) {
        attachHandlers(true);
        throw;
    }
    attachHandlers(true);
    // A list delivered with fields but left closed is opened here.
    if (!ds.active() && ds.fieldCount() > 0)
        ds.open();
    if (ds.active()) {
        ds.setFiltered(CheckBox1->isChecked());
        // With the pid;wave index this moves to the row sorted last.
        ds.last();
    }
    // Needed because afterScroll was detached while loading.
    refreshDetailCaption();
}

bool TProjects::hasCurrentRow() const
{
    const TMVDataSet &ds = *mProjects;
    // An empty dataset in insert state still counts: its single row is the new one being typed.
    return ds.active() && (!ds.isEmpty() || ds.state() == TDataSetState::dsInsert);
}

int TProjects::GetPID() const
{
    if (!hasCurrentRow())
        return 0;
    TField *f = mProjects->findField(wire::Projects.pid.name);
    if (!f || f->isNull())
        return 0;
    // A missing, null or non-numeric pid gives 0; a new unsaved row gives -1.
    return mv::TryStrToInt(f->asString()).value_or(0);
}

QString TProjects::GetDescription() const
{
    if (!hasCurrentRow())
        return {};
    TField *f = mProjects->findField(wire::Projects.Project_desc.name);
    return f ? f->asString() : QString();
}

bool TProjects::rowFlaggedOpen() const
{
    TField *f = hasCurrentRow() ? mProjects->findField(wire::Projects.Project_Open.name) : nullptr;
    // A missing or unreadable flag counts as not open.
    return f && mv::TryStrToBool(f->asString()).value_or(false);
}

void TProjects::SetCopyMode()
{
    // Checked by ReleaseEditFlag too, since the Ctrl+Alt+F4 key reaches it without the disabled
    // action.
    mCopyMode = true;
    dgProjects->SetReadOnly(true);
    dbgbProjectDetail->setEnabled(false);
    DBNavigator1->setEnabled(false);
    CheckBox1->setEnabled(false);
    for (QAction *a : dgProjects->actions())
        a->setEnabled(false);
    setWindowTitle(QStringLiteral("Select Project to Copy Qnnr from"));
}

void TProjects::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    dgProjects->setFocus();
}

void TProjects::keyPressEvent(QKeyEvent *event)
{
    FormKeyDown(event->key(), event->modifiers());
    if (!event->isAccepted())
        return;
    QDialog::keyPressEvent(event);
}

void TProjects::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers relevant =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key == Qt::Key_F4 && relevant == (Qt::ControlModifier | Qt::AltModifier))
        ReleaseEditFlag();
}

void TProjects::ReleaseEditFlag()
{
    if (mCopyMode || !hasCurrentRow())
        return;
    // Restored afterwards, so the next ordinary post asks the usual question.
    const QString previous = ConfirmText;
    // Whoever holds the project is not told, and can no longer save: say so before the
    // question.
    ConfirmText = rowFlaggedOpen() ? kOpenNow + QStringLiteral("\n\nClose this project?")
                                   : QStringLiteral("Close this project?");
    Guarded({}, [&] {
        TMVDataSet &ds = *mProjects;
        if (ds.state() == TDataSetState::dsBrowse)
            ds.edit();
        setFieldText(ds, wire::Projects.Project_Open.name, mv::BoolToStr(false));
        ds.post();
    });
    ConfirmText = previous;
}

void TProjects::CheckBox1Change()
{
    Guarded({}, [&] {
        TMVDataSet &ds = *mProjects;
        // A pending edit is posted, with its confirmation, before the rows are filtered again.
        if (ds.active() && ds.state() != TDataSetState::dsBrowse)
            ds.post();
        ds.setFiltered(CheckBox1->isChecked());
        refreshDetailCaption();
    });
}

void TProjects::bbtnOKClick()
{
    Guarded({}, [&] {
        if (!hasCurrentRow())
            return;
        TMVDataSet &ds = *mProjects;
        if (GetPID() == -1) {
            // Reset so that a store from an earlier post does not count for this one.
            mLastPostStored = false;
            mSource->UpdateRecord();
            ds.post();
            // Accepted only when the user said Yes, the server stored the row and the row now has
            // the positive pid it returned.
            if (LastAnswer == TModalResult::mrYes && mLastPostStored && GetPID() > 0)
                accept();
            return;
        }
        // Opening a project someone else holds is refused.
        if (rowFlaggedOpen()) {
            Prompts().ShowMessage(kBeingEdited);
            return;
        }
        if (ds.state() != TDataSetState::dsBrowse) {
            mSource->UpdateRecord();
            ds.post();
        }
        accept();
    });
}

void TProjects::bdsProjectsAfterInsert(TMVDataSet &ds)
{
    QString title;
    if (!Prompts().InputQuery(QStringLiteral("Project title"),
                              QStringLiteral("Please enter new project's title"), title)) {
        // Dropping the title cancels the whole insert.
        ds.cancel();
        return;
    }
    // -1 marks the row as new until beforePost writes the pid the server returns.
    setFieldText(ds, wire::Projects.pid.name, QStringLiteral("-1"));
    setFieldText(ds, wire::Projects.Wave.name, QStringLiteral("0"));
    setFieldText(ds, wire::Projects.Owner.name, mv::UpperCase(UID));
    setFieldText(ds, wire::Projects.Project_desc.name, title);
    if (TField *f = ds.findField(wire::Projects.Create_Date.name))
        f->setAsDateTime(QDateTime::currentDateTime());
    setFieldText(ds, wire::Projects.Lang.name, QStringLiteral("Default"));
    // A project just made is one the user means to work on: " Hide Inactive Projects "
    // must not hide it.
    setFieldText(ds, wire::Projects.project_ACTIVE.name, mv::BoolToStr(true));
}

void TProjects::bdsProjectsBeforePost(TMVDataSet &ds)
{
    LastAnswer = Prompts().Confirm(QStringLiteral("Project"), ConfirmText, mbYes | mbCancel);
    // Any answer but Yes drops the row's changes and aborts the post.
    if (LastAnswer != TModalResult::mrYes) {
        ds.cancel();
        refreshDetailCaption();
        TMVDataSet::abort();
    }
    // Without a data service the post goes on locally, mLastPostStored stays false, and OK does
    // not accept a new row.
    if (!wbservice::CurrentDataService())
        return;
    const bool isNew = GetPID() == -1;
    const QString answer = mv::Trim(wbservice::PostProject(ds, UID));
    const auto id = mv::TryStrToInt(answer);
    // A new row needs a positive integer answer, its new pid: "57" stores pid 57, while "0" or an
    // empty answer refuses. An existing row counts as stored on any non-empty answer.
    if (isNew ? !(id && *id > 0) : answer.isEmpty()) {
        // Nothing was stored: the row stays as it is, unsaved, for the user to retry or
        // cancel.
        Prompts().ShowMessage(QStringLiteral("Project not saved - ")
                              + (answer.isEmpty() ? kNotResponding : answer));
        // Aborting the post keeps the row in its edit state.
        TMVDataSet::abort();
    }
    if (isNew)
        setFieldText(ds, wire::Projects.pid.name, answer);
    mLastPostStored = true;
}

void TProjects::bdsProjectsBeforeDelete(TMVDataSet &ds)
{
    TField *f = ds.findField(wire::Projects.pid.name);
    const QString pid = f ? f->asString() : QString();
    bool deleted = false;
    try {
        deleted =
            wbservice::DeleteARecord(wire::ProjectPost.table, wire::Projects.pid.name + u'=' + pid);
    } catch (const EConvertError &) {
        deleted = false;
    }
    if (!deleted) {
        Prompts().ShowMessage(kNotResponding);
        // Aborting keeps the row in the dataset.
        TMVDataSet::abort();
    }
}

void TProjects::bdsProjectsAfterScroll(TMVDataSet &)
{
    refreshDetailCaption();
}

void TProjects::refreshDetailCaption()
{
    // Without a current row the caption keeps its last text.
    if (!hasCurrentRow())
        return;
    TField *f = mProjects->findField(wire::Projects.pid.name);
    dbgbProjectDetail->setTitle(QStringLiteral("Project Options - pid ")
                                + (f ? f->asString() : QString()));
}
