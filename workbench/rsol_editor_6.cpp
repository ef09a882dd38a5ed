/*
 * Edits the open project's solicitors in a grid and a detail panel, with the current solicitor's
 * sample list below. The grid and controls reach the table bdsSolicitors through dsSolicitors.
 * Table events reach this frame through handlers that attachEvents installs. TDetached removes
 * those handlers while the table is loaded, closed or moved back, and restores them when it goes
 * out of scope. Saves and deletes go to the data service from the before-post and before-delete
 * handlers, and a cancel gives back reserved key codes. The sample list must finish its own edit
 * before a solicitor row may change, be edited or be inserted.
 */
#include "rsol_editor_6.h"

#include "mvdbviews.h"
#include "mvprompts.h"
#include "mvtext.h"
#include "rsamplelist_2.h"
#include "sunit_5_wrappers.h"
#include "umvrecords_5.h"
#include "uqnnr_5.h"
#include "mvwiretables.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QButtonGroup>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Prefix of the step names passed to GuardedStep, e.g. "SolEditor.LoadSolicitors".
const QString kErrorPrefix = QStringLiteral("SolEditor.");

// The server's rule for key codes: letters, digits, "_" and "-", at most 40.
bool WellFormedKeyCode(const QString &code)
{
    // Compiled once, on first use. The anchored pattern must match the whole string, so "ab c"
    // fails on the space, and a 41-character code fails on length. An empty code also fails, but
    // the callers test for blank before calling.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,40}")));
    return re.match(code).hasMatch();
}

} // namespace

// Detaches the six dataset handlers for its lifetime, so that loading writes nothing.
class TSolicitorEditor::TDetached
{
public:
    // Clears every handler that attachEvents sets, so none of them runs while the guard lives.
    explicit TDetached(TSolicitorEditor &editor) : mEditor(editor)
    {
        TMVDataSet &ds = editor.bdsSolicitors;
        ds.afterInsert = {};
        ds.afterScroll = {};
        ds.afterCancel = {};
        ds.beforeCancel = {};
        ds.beforeDelete = {};
        ds.beforePost = {};
        ds.afterPost = {};
        ds.beforeEdit = {};
        ds.beforeInsert = {};
    }
    // Restores the handlers by calling attachEvents, also when an exception leaves the guarded
    // scope.
    ~TDetached() { mEditor.attachEvents(); }
    // Not copyable, so each guard restores the handlers once.
    TDetached(const TDetached &) = delete;
    TDetached &operator=(const TDetached &) = delete;

private:
    TSolicitorEditor &mEditor;
};

// Must stay in the same order as SurveyMethodValues, because rgSurveyMethodClick turns the group's
// item index into a stored value by position.
const QStringList &TSolicitorEditor::SurveyMethodCaptions()
{
    static const QStringList captions = {QStringLiteral("New Samples"),
                                         QStringLiteral("Save ID/PW"),
                                         QStringLiteral("Save ID/PW (No ID allowed)"),
                                         QStringLiteral("LookUp"),
                                         QStringLiteral("Individual"),
                                         QStringLiteral("CAPI"),
                                         QStringLiteral("CATI"),
                                         QStringLiteral("Manual Entry"),
                                         QStringLiteral("Develop")};
    return captions;
}

const QList<int> &TSolicitorEditor::SurveyMethodValues()
{
    // Paired by position with the captions. For example, "LookUp" at index 3 is stored as 12, and
    // the last item stores kMethodDevelop (29).
    static const QList<int> values = {11, 13, 14, 12, 1, 3, 4, 20, kMethodDevelop};
    return values;
}

// Builds the layout, wires the controls, then attaches the dataset handlers and runs the scroll
// handler once, so the button and panel state match the table.
TSolicitorEditor::TSolicitorEditor(QWidget *parent, const TFrameFactories &frames)
    : TProjectFrame(parent)
{
    setObjectName(QStringLiteral("SolicitorEditor"));
    // The controls below reach bdsSolicitors only through this source; the destructor unbinds it
    // before the table is destroyed.
    dsSolicitors = new TDataSource(&bdsSolicitors, this);
    dsSolicitors->setObjectName(QStringLiteral("dsSolicitors"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    splitter = new QSplitter(Qt::Vertical, this);
    outer->addWidget(splitter);

    // Upper panel: the grid with its navigator, and the detail panel.
    auto *upper = new QSplitter(Qt::Horizontal, splitter);
    upper->setObjectName(QStringLiteral("pnlSolicitors"));
    auto *left = new QWidget(upper);
    auto *leftLay = new QVBoxLayout(left);
    leftLay->setContentsMargins(0, 0, 0, 0);
    dbgSolicitors = new TDBGrid(left);
    dbgSolicitors->setObjectName(QStringLiteral("dbgSolicitors"));
    dbgSolicitors->SetDataSource(dsSolicitors);
    // SID is the server's; a key code is set only through "Check/Make Keycode", because
    // the server keeps only a code this session reserved.
    dbgSolicitors->SetColumns({
        {wire::Solicitors.Solicitor_id.name, QStringLiteral("SID"), {}, 0, true},
        {wire::Solicitors.Solicitor_Desc.name, QStringLiteral("Solicitor Title"), {}, 0, false},
        {wire::Solicitors.KeyCode.name, QStringLiteral("Keycode"), {}, 0, true},
        {wire::Solicitors.TARGET_N_COMPLETE.name, QStringLiteral("Max N"), {}, 0, false},
        {wire::Solicitors.sol_active.name, QStringLiteral("Active"), {}, 0, false},
    });
    dbgSolicitors->SetSortOnHeaderClick(false);
    leftLay->addWidget(dbgSolicitors, 1);
    auto *navRow = new QHBoxLayout;
    DBNavigator1 = new TDBNavigator(left);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->SetDataSource(dsSolicitors);
    DBNavigator1->SetVisibleButtons(TDBNavigator::nbInsert | TDBNavigator::nbDelete
                                    | TDBNavigator::nbPost | TDBNavigator::nbCancel);
    // Delete is routed to deleteCurrentSolicitor, which asks with the respondent count; returning
    // false stops the navigator's own delete from running as well. Every other button returns true
    // and proceeds as usual.
    DBNavigator1->BeforeAction = [this](TDBNavigator::TNavButton which) {
        if (which != TDBNavigator::nbDelete)
            return true;
        deleteCurrentSolicitor();
        return false;
    };
    navRow->addWidget(DBNavigator1, 1);
    tbShowRespondents = new QPushButton(QStringLiteral("Show Respondents"), left);
    tbShowRespondents->setObjectName(QStringLiteral("tbShowRespondents"));
    // Checkable, so the toggled signal drives tbShowRespondentsChange.
    tbShowRespondents->setCheckable(true);
    navRow->addWidget(tbShowRespondents);
    leftLay->addLayout(navRow);

    pnlDetail = new QWidget(upper);
    pnlDetail->setObjectName(QStringLiteral("pnlDetail"));
    auto *form = new QFormLayout(pnlDetail);
    dbeTitle = new TDBEdit(pnlDetail);
    dbeTitle->setObjectName(QStringLiteral("dbeTitle"));
    dbeTitle->Bind(dsSolicitors, wire::Solicitors.Solicitor_Desc.name);
    form->addRow(QStringLiteral("Title"), dbeTitle);
    auto *kcRow = new QHBoxLayout;
    dbeKeyCode = new TDBEdit(pnlDetail);
    dbeKeyCode->setObjectName(QStringLiteral("dbeKeyCode"));
    dbeKeyCode->setReadOnly(true);
    dbeKeyCode->Bind(dsSolicitors, wire::Solicitors.KeyCode.name);
    kcRow->addWidget(dbeKeyCode, 1);
    btnCheckKeycode = new QPushButton(QStringLiteral("Check/Make Keycode"), pnlDetail);
    btnCheckKeycode->setObjectName(QStringLiteral("btnCheckKeycode"));
    btnCheckKeycode->setToolTip(QStringLiteral("\uBB38\uC790\uC5F4 Keycode\uB85C "
                                               "\uC0AC\uC6A9\uAC00\uB2A5\uC5EC\uBD80 "
                                               "\uD655\uC778\nBlank\uC774\uBA74 \uC790\uB3D9 "
                                               "\uC0DD\uC131"));
    kcRow->addWidget(btnCheckKeycode);
    form->addRow(QStringLiteral("Keycode"), kcRow);
    rgSurveyMethod = new TDBRadioGroup(QStringLiteral("Survey Method"), pnlDetail);
    rgSurveyMethod->setObjectName(QStringLiteral("rgSurveyMethod"));
    // The group writes the paired value into Survey_method, not the item index.
    rgSurveyMethod->SetItems(SurveyMethodCaptions(), SurveyMethodValues());
    rgSurveyMethod->SetColumns(3);
    rgSurveyMethod->Bind(dsSolicitors, wire::Solicitors.Survey_method.name);
    rgSurveyMethod->setToolTip(
        QStringLiteral("New Sample : \uD56D\uC0C1 \uC0C8\uB85C\uC6B4 \uC751\uB2F5\uC790\n"
                       "Save ID/PW : \uC751\uB2F5\uC790\uAC00 email \uB4F1 ID\uC640 PW "
                       "\uC800\uC7A5, \uC7AC\uC811\uC18D \uAC00\uB2A5\n"
                       "LookUp : \uC0AC\uC804\uC5D0 \uC815\uD574 \uB454 \uC774\uB984\uC774"
                       "\uB098 \uC774\uBA54\uC77C \uB4F1\uACFC pw \uB85C \uC751\uB2F5\uC790 "
                       "\uCC3E\uAE30\n"
                       "Individual : \uC774\uBA54\uC77C\uC774\uB098 \uBB38\uC790 "
                       "\uBA54\uC2DC\uC9C0 \uB4F1\uC73C\uB85C \uAC01 \uAC1C\uBCC4 "
                       "\uC751\uB2F5\uC790\uB9C8\uB2E4 \uBCC4\uAC1C link \uC804\uB2EC\n"
                       "CATI, Manual Entry: \uBA74\uC811\uC6D0 \uB610\uB294 \uC785\uB825"
                       "\uC6D0\uC774 \uC0AC\uC6A9"));
    form->addRow(rgSurveyMethod);
    dbdStartDate = new TDBDateEdit(pnlDetail);
    dbdStartDate->setObjectName(QStringLiteral("dbdStartDate"));
    dbdStartDate->Bind(dsSolicitors, wire::Solicitors.start_date.name);
    form->addRow(QStringLiteral("Start Date"), dbdStartDate);
    dbdEndDate = new TDBDateEdit(pnlDetail);
    dbdEndDate->setObjectName(QStringLiteral("dbdEndDate"));
    dbdEndDate->Bind(dsSolicitors, wire::Solicitors.end_date.name);
    form->addRow(QStringLiteral("End Date"), dbdEndDate);
    dbcLang = new TDBComboBox(pnlDetail);
    dbcLang->setObjectName(QStringLiteral("dbcLang"));
    dbcLang->Bind(dsSolicitors, wire::Solicitors.Lang.name);
    form->addRow(QStringLiteral("Language: "), dbcLang);
    rgStatus = new TDBRadioGroup(QStringLiteral("Solicitor Status"), pnlDetail);
    rgStatus->setObjectName(QStringLiteral("rgStatus"));
    // New rows start at kStatusTestStage, set in bdsSolicitorsAfterInsert.
    rgStatus->SetItems({QStringLiteral("Test stage"), QStringLiteral("Solicitor Open"),
                        QStringLiteral("Solicitor Closed")},
                       {kStatusTestStage, -90, -91});
    rgStatus->SetColumns(3);
    rgStatus->Bind(dsSolicitors, wire::Solicitors.Status.name);
    form->addRow(rgStatus);
    upper->setStretchFactor(0, 1);
    upper->setStretchFactor(1, 0);

    // Second pane of the vertical splitter.
    SampleList = new TSampleList(splitter, frames);
    SampleList->setObjectName(QStringLiteral("SampleList"));
    SampleList->SizeStatusColumns();
    // Extra height goes to the sample list, while the upper panel keeps its size.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);

    connect(btnCheckKeycode, &QPushButton::clicked, this, &TSolicitorEditor::btnCheckKeycodeClick);
    connect(tbShowRespondents, &QPushButton::toggled, this,
            &TSolicitorEditor::tbShowRespondentsChange);
    // The button follows the row's method, and the method being chosen in the group.
    connect(dsSolicitors, &TDataSource::dataChanged, this, [this] {
        // Same rule as in rgSurveyMethodClick and the scroll handler: method 12 enables the
        // button, 1 disables it, and 0 (no current row) disables it.
        btnCheckKeycode->setEnabled(currentInt(wire::Solicitors.Survey_method) >= 3);
    });
    // After the group's own handler, which has written the value by then.
    if (auto *group = rgSurveyMethod->findChild<QButtonGroup *>())
        connect(group, &QButtonGroup::idClicked, this, &TSolicitorEditor::rgSurveyMethodClick);
    // Attached before the scroll handler is first called by hand.
    attachEvents();
    // With the table still closed, currentInt gives 0, so the key-code button starts disabled and
    // the detail panel enabled (0 is not 29).
    bdsSolicitorsAfterScroll(bdsSolicitors);
}

TSolicitorEditor::~TSolicitorEditor()
{
    // Nothing may run on a half-destroyed frame, and the controls stop watching the
    // dataset before it goes.
    bdsSolicitors.afterInsert = {};
    bdsSolicitors.afterScroll = {};
    bdsSolicitors.afterCancel = {};
    bdsSolicitors.beforeCancel = {};
    bdsSolicitors.beforeDelete = {};
    bdsSolicitors.beforePost = {};
    bdsSolicitors.afterPost = {};
    bdsSolicitors.beforeEdit = {};
    bdsSolicitors.beforeInsert = {};
    dsSolicitors->SetDataSet(nullptr);
}

// Assigning replaces any earlier handler, so repeated calls (one per TDetached) never install a
// handler twice.
void TSolicitorEditor::attachEvents()
{
    bdsSolicitors.afterInsert = [this](TMVDataSet &ds) { bdsSolicitorsAfterInsert(ds); };
    bdsSolicitors.afterScroll = [this](TMVDataSet &ds) { bdsSolicitorsAfterScroll(ds); };
    bdsSolicitors.afterCancel = [this](TMVDataSet &ds) { bdsSolicitorsAfterCancel(ds); };
    bdsSolicitors.beforeCancel = [this](TMVDataSet &ds) { bdsSolicitorsBeforeCancel(ds); };
    bdsSolicitors.beforeDelete = [this](TMVDataSet &ds) { bdsSolicitorsBeforeDelete(ds); };
    bdsSolicitors.beforePost = [this](TMVDataSet &ds) { bdsSolicitorsBeforePost(ds); };
    bdsSolicitors.afterPost = [this](TMVDataSet &ds) { bdsSolicitorsAfterPost(ds); };
    bdsSolicitors.beforeEdit = [this](TMVDataSet &ds) { bdsSolicitorsBeforeEdit(ds); };
    bdsSolicitors.beforeInsert = [this](TMVDataSet &ds) { bdsSolicitorsBeforeInsert(ds); };
}

QString TSolicitorEditor::ProjectID() const
{
    // An empty id makes LoadSolicitors leave the table closed.
    return mQnnr ? mQnnr->Name : QString();
}

int TSolicitorEditor::currentInt(const wire::TColumn &column) const
{
    // Returns 0 for a closed table, for an empty table that is not inserting, and for a missing or
    // null field. An empty table in insert state still reads the new row.
    if (!bdsSolicitors.active()
        || (bdsSolicitors.isEmpty() && bdsSolicitors.state() != TDataSetState::dsInsert))
        return 0;
    const TField *f = bdsSolicitors.findField(column.name);
    if (!f || f->isNull())
        return 0;
    // Text that is not a number also gives 0: "12" gives 12, "abc" gives 0.
    return mv::TryStrToInt(f->asString()).value_or(0);
}

QString TSolicitorEditor::currentText(const wire::TColumn &column) const
{
    // Same guards as currentInt: a closed table, or an empty one not inserting, gives empty text.
    if (!bdsSolicitors.active()
        || (bdsSolicitors.isEmpty() && bdsSolicitors.state() != TDataSetState::dsInsert))
        return {};
    const TField *f = bdsSolicitors.findField(column.name);
    return f ? f->asString() : QString();
}

void TSolicitorEditor::SetQnnr(TQuestionnaire *qnnr)
{
    // Stored first, so ProjectID in LoadSolicitors already sees the new project.
    TFrame::SetQnnr(qnnr);
    LoadSolicitors();
    SampleList->PID = ProjectID();
}

void TSolicitorEditor::LoadSolicitors()
{
    // Any error inside is handled by GuardedStep under the name "SolEditor.LoadSolicitors".
    GuardedStep(kErrorPrefix + QStringLiteral("LoadSolicitors"), [&] {
        TWaitCursor wait;
        {
            // The guard and the rebind live in this inner block. The rebind, declared later, runs
            // first at the closing brace, and the handlers come back after it, before the explicit
            // scroll call below.
            TDetached detached(*this);
            // Unbound while loading, and bound again whatever happens.
            dsSolicitors->SetDataSet(nullptr);
            auto rebind = qScopeGuard([this] { dsSolicitors->SetDataSet(&bdsSolicitors); });
            // A loading into an open table would keep the last project's rows.
            bdsSolicitors.close();
            const QString pid = ProjectID();
            // Without a project id or a data service, the table stays closed and the grid is
            // empty.
            if (!pid.isEmpty() && GetDataService())
                GetSolicitors(pid, bdsSolicitors);
        }
        // Called by hand, because the table's own scroll events fired while the handlers were
        // detached.
        bdsSolicitorsAfterScroll(bdsSolicitors);
        dbgSolicitors->FitColumns();
    });
}

bool TSolicitorEditor::finishOwnEdit()
{
    // "Save Changes?" is asked by the row save; its Cancel drops the change knowingly.
    return PostOrAskToDiscard(*dsSolicitors, QStringLiteral("Solicitor"),
                              QStringLiteral("The solicitor's change is not saved. Discard "
                                             "it?"));
}

bool TSolicitorEditor::FinishEdits()
{
    bool finished = false;
    // The sample list goes first, and && skips the solicitor's save when the list refuses. If the
    // step does not run to its end, finished stays false.
    GuardedStep(kErrorPrefix + QStringLiteral("FinishEdits"),
                [&] { finished = SampleList->FinishEdit() && finishOwnEdit(); });
    return finished;
}

void TSolicitorEditor::Clear()
{
    // The main window has asked FinishEdits before; what is still in edit is saved if the
    // server takes it.
    if (bdsSolicitors.active()
        && (bdsSolicitors.state() == TDataSetState::dsEdit
            || bdsSolicitors.state() == TDataSetState::dsInsert)) {
        try {
            // A post the server refuses, or one that throws, is cancelled, so the table is never
            // closed in edit or insert state.
            if (!bdsSolicitors.post())
                bdsSolicitors.cancel();
        } catch (...) {
            bdsSolicitors.cancel();
        }
    }
    {
        // Detached, so closing does not run the scroll handler and load samples for no row.
        TDetached detached(*this);
        bdsSolicitors.close();
    }
    SampleList->Clear();
}

// ---------------------------------------------------------------- controls

void TSolicitorEditor::rgSurveyMethodClick()
{
    // Index 0 gives value 11, which enables the button; index 4 ("Individual") gives 1, which
    // disables it. An index of -1 (nothing chosen) gives 0.
    const int index = rgSurveyMethod->ItemIndex();
    const int method =
        index >= 0 && index < SurveyMethodValues().size() ? SurveyMethodValues()[index] : 0;
    btnCheckKeycode->setEnabled(method >= 3);
}

void TSolicitorEditor::tbShowRespondentsChange()
{
    GuardedStep(kErrorPrefix + QStringLiteral("ShowRespondents"), [&] {
        // Unchecking clears the list only once the list's own edit is finished.
        if (!tbShowRespondents->isChecked()) {
            if (!SampleList->FinishEdit()) {
                // The user keeps a row in edit: the list stays shown.
                const QSignalBlocker block(tbShowRespondents);
                tbShowRespondents->setChecked(true);
                return;
            }
            SampleList->Clear();
            return;
        }
        // Checking with no saved row (sid 0) loads nothing.
        const int sid = currentInt(wire::Solicitors.Solicitor_id);
        if (sid != 0)
            SampleList->LoadSamples(ProjectID(), sid);
    });
}

void TSolicitorEditor::btnCheckKeycodeClick()
{
    GuardedStep(kErrorPrefix + QStringLiteral("CheckKeycode"), [&] {
        if (!bdsSolicitors.active())
            return;
        QString typed;
        if (!Prompts().InputQuery(QStringLiteral("Keycode"),
                                  QStringLiteral("Please type keycode you want to use"), typed))
            return; // nothing is asked of the server
        const QString wanted = mv::Trim(typed);
        // An unchanged code asks nothing of the server. A blank entry skips this check and the
        // format check, and goes to the server as a request for a new code.
        if (!wanted.isEmpty() && wanted == currentText(wire::Solicitors.KeyCode)) {
            Prompts().ShowMessage(QStringLiteral("Your Keycode is the same as previous one."));
            return;
        }
        if (!wanted.isEmpty() && !WellFormedKeyCode(wanted)) {
            Prompts().ShowMessage(
                QStringLiteral("Keycode may hold letters, digits, \"_\" and \"-\" only"));
            return;
        }
        QString granted;
        {
            TWaitCursor wait;
            // The code is asked for this project and the current row's id; a new row still carries
            // -1 here.
            granted =
                GetKeyCode(ProjectID(), currentInt(wire::Solicitors.Solicitor_id), 0, wanted, 12);
        }
        // A blank entry asks for a new code: any code granted will do.
        const bool ok = wanted.isEmpty() ? !granted.isEmpty() : granted == wanted;
        if (!ok) {
            Prompts().ShowMessage(QStringLiteral("\"") + wanted
                                  + QStringLiteral("\" NOT avaliable as keycode. Try other one"));
            return;
        }
        // edit() fires the before-edit handler, which may refuse while the sample list keeps a
        // row. UpdateRecord takes in what the controls hold, and post() goes through
        // bdsSolicitorsBeforePost, with its prompt and server save.
        bdsSolicitors.edit();
        bdsSolicitors.fieldByName(wire::Solicitors.KeyCode.name)->setAsString(granted);
        dsSolicitors->UpdateRecord();
        if (bdsSolicitors.post())
            Prompts().ShowMessage(QStringLiteral("Keycode created"));
    });
}

// ---------------------------------------------------------------- dataset handlers

void TSolicitorEditor::bdsSolicitorsAfterInsert(TMVDataSet &ds)
{
    // Solicitor_id -1 marks the row as new for bdsSolicitorsBeforePost. The sample list is
    // detached until the row is saved.
    ds.fieldByName(wire::Solicitors.Project_id.name)->setAsString(ProjectID());
    ds.fieldByName(wire::Solicitors.Solicitor_id.name)->setAsInteger(-1);
    ds.fieldByName(wire::Solicitors.Solicitor_Desc.name)
        ->setAsString(QStringLiteral("(Write solicitor title here)"));
    ds.fieldByName(wire::Solicitors.Status.name)->setAsInteger(kStatusTestStage);
    SampleList->ShowNoSolicitor();
}

void TSolicitorEditor::bdsSolicitorsAfterScroll(TMVDataSet &)
{
    // A Develop row (29) disables the detail panel. With no row, the method is 0 and the panel
    // stays enabled.
    const int method = currentInt(wire::Solicitors.Survey_method);
    btnCheckKeycode->setEnabled(method >= 3);
    // A "Develop" solicitor is edited in the grid only.
    pnlDetail->setEnabled(method != kMethodDevelop);
    showSampleListOfCurrentRow();
}

void TSolicitorEditor::showSampleListOfCurrentRow()
{
    // A closed table counts as dsInactive and goes on to the list logic with sid 0.
    const TDataSetState state =
        bdsSolicitors.active() ? bdsSolicitors.state() : TDataSetState::dsInactive;
    // A solicitor that is new or in edit has no list yet (or may change its own): the
    // list belongs to no solicitor until the row is saved.
    if (state == TDataSetState::dsInsert || state == TDataSetState::dsEdit) {
        SampleList->ShowNoSolicitor();
        return;
    }
    const int sid = currentInt(wire::Solicitors.Solicitor_id);
    // A respondent row in edit is saved before the list changes hands; where the user
    // keeps it, the solicitor whose list it is becomes current again.
    if (SampleList->SID > 0 && sid != SampleList->SID && !SampleList->FinishEdit()) {
        const int shown = SampleList->SID;
        TDetached detached(*this);
        bdsSolicitors.locate(wire::Solicitors.Solicitor_id.name, shown);
        return;
    }
    // The list is loaded only while "Show Respondents" is checked.
    SampleList->SID = sid;
    if (tbShowRespondents->isChecked())
        SampleList->LoadSamples(ProjectID(), sid);
}

void TSolicitorEditor::bdsSolicitorsBeforeEdit(TMVDataSet &)
{
    // A respondent row that the user keeps blocks the solicitor's edit. Otherwise the list shows
    // no solicitor for as long as the edit lasts.
    if (!SampleList->FinishEdit())
        TMVDataSet::abort();
    SampleList->ShowNoSolicitor();
}

void TSolicitorEditor::bdsSolicitorsBeforeInsert(TMVDataSet &)
{
    // Same rule for a new solicitor row.
    if (!SampleList->FinishEdit())
        TMVDataSet::abort();
}

void TSolicitorEditor::bdsSolicitorsAfterPost(TMVDataSet &)
{
    // A saved solicitor shows its list at once (empty for a new one).
    showSampleListOfCurrentRow();
    // A new row's id or title may widen its columns.
    dbgSolicitors->FitColumns();
}

void TSolicitorEditor::deleteCurrentSolicitor()
{
    GuardedStep(kErrorPrefix + QStringLiteral("Delete"), [&] {
        TMVDataSet &ds = bdsSolicitors;
        // A row still being inserted is not deleted here; the navigator's Cancel drops it instead.
        if (!ds.active() || ds.isEmpty() || ds.state() == TDataSetState::dsInsert)
            return;
        // Cancelling fires the cancel handlers, which return any reserved key code and refresh the
        // controls.
        if (ds.state() == TDataSetState::dsEdit)
            ds.cancel();
        const int sid = currentInt(wire::Solicitors.Solicitor_id);
        const QString title = currentText(wire::Solicitors.Solicitor_Desc);
        // What is collected through the solicitor is named before it goes.
        qint64 respondents = 0;
        // A new row (-1) or a frame without a service asks for no count.
        if (sid > 0 && GetDataService()) {
            TWaitCursor wait;
            TMVDataSet counts;
            if (GetSolStatuses(sid, counts)) {
                const int countAt = counts.fieldIndex(wire::StatusCounts.Count.name);
                // Sums the Count column over all status rows: counts of 3, 10 and 0 give "with its
                // 13 respondents". A missing column (index -1) runs no row and leaves 0.
                for (int row = 0; countAt >= 0 && row < counts.rowCount(); ++row)
                    respondents += counts.rowValue(row, countAt).toLongLong();
            }
        }
        const QString question =
            respondents > 0 ? QStringLiteral("Delete solicitor \"%1\" with its %2 respondents?")
                                  .arg(title)
                                  .arg(respondents)
                            : QStringLiteral("Delete solicitor \"%1\"?").arg(title);
        if (Prompts().Confirm(QStringLiteral("Delete record?"), question, mbYes | mbNo)
            != TModalResult::mrYes)
            return;
        // deleteRecord fires bdsSolicitorsBeforeDelete, which deletes on the server first.
        if (ds.deleteRecord())
            Prompts().ShowMessage(QStringLiteral("Solicitor \"%1\" deleted").arg(title));
    });
}

void TSolicitorEditor::bdsSolicitorsAfterCancel(TMVDataSet &ds)
{
    bdsSolicitorsAfterScroll(ds);
}

void TSolicitorEditor::bdsSolicitorsBeforeCancel(TMVDataSet &ds)
{
    IMVEdit *service = GetDataService();
    if (!service)
        return;
    const TField *sid = ds.findField(wire::Solicitors.Solicitor_id.name);
    // A missing or null id gives -1, the same as a new row's marker. A project id that is not
    // numeric is passed as 0.
    const int id = sid && !sid->isNull() ? sid->asInteger() : -1;
    // Gives up the key codes this session reserved for the row; nothing else to check.
    service->RestoreKeycode(mv::StrToIntDef(ProjectID(), 0), id, 0);
}

void TSolicitorEditor::bdsSolicitorsBeforeDelete(TMVDataSet &ds)
{
    IMVEdit *service = GetDataService();
    if (!service)
        return;
    // The row is removed on the server by project and id, e.g. "Project_id='1234' and <id
    // column>=7".
    const int sid = ds.fieldByName(wire::Solicitors.Solicitor_id.name)->asInteger();
    bool deleted = false;
    try {
        deleted = service->DeleteARecord(
            wire::SolicitorPost.table,
            QStringLiteral("Project_id='%1' and %2=%3")
                .arg(ProjectID(), wire::Solicitors.Solicitor_id.name, QString::number(sid)));
    } catch (const EConvertError &) {
        deleted = false;
    }
    // On failure the row stays in the table after the message.
    if (!deleted) {
        Prompts().ShowMessage(QStringLiteral("Server is not responding. Try Later."));
        TMVDataSet::abort();
    }
}

void TSolicitorEditor::bdsSolicitorsBeforePost(TMVDataSet &ds)
{
    // Methods 1 and 2 must have no key code, and every other method must have one. For example,
    // method 12 with an empty code is refused, while method 1 carrying "abc" asks to drop it, and
    // a "No" refuses the save.
    const int method = currentInt(wire::Solicitors.Survey_method);
    const QString keyCode = currentText(wire::Solicitors.KeyCode);
    if (MethodWithoutKeycode(method)) {
        if (!keyCode.isEmpty()) {
            if (Prompts().Confirm(QStringLiteral("Remove Keycode"),
                                  QStringLiteral("This method do not require keycode. Do you "
                                                 "want to remove it?"),
                                  mbYes | mbNo)
                != TModalResult::mrYes)
                TMVDataSet::abort();
            ds.fieldByName(wire::Solicitors.KeyCode.name)->clear();
        }
    } else if (keyCode.isEmpty()) {
        Prompts().ShowMessage(QStringLiteral("You need Keycode for this survey method. Please "
                                             "define keycode first"));
        TMVDataSet::abort();
    }
    // Cancel here cancels the whole edit, which also returns reserved key codes, instead of
    // leaving the row in edit.
    if (Prompts().Confirm(QStringLiteral("Solicitor"), QStringLiteral("Save Changes?"),
                          mbYes | mbCancel)
        != TModalResult::mrYes) {
        ds.cancel();
        return;
    }
    // Without a data service the row is posted only to the local table.
    if (!GetDataService())
        return; // kept locally
    TField *sidField = ds.fieldByName(wire::Solicitors.Solicitor_id.name);
    // New means a null id, or the -1 that bdsSolicitorsAfterInsert sets.
    const bool isNew = sidField->isNull() || sidField->asInteger() == -1;
    TSolicitor record = TSolicitor::CreateFromDataSet(ds);
    QString answer;
    {
        TWaitCursor wait;
        // The server's reply arrives in answer.
        record.SetRecord(answer);
    }
    const std::optional<int> sid = mv::TryStrToInt(answer);
    // An empty answer is a refusal; a saved row must come back with its own id.
    if (!sid || *sid <= 0 || (!isNew && *sid != sidField->asInteger())) {
        Prompts().ShowMessage(QStringLiteral("Solicitor not saved"));
        TMVDataSet::abort();
    }
    if (isNew)
        sidField->setAsInteger(*sid);
    // The list follows the saved row; bdsSolicitorsAfterPost then shows that row's list.
    SampleList->SID = *sid;
}
