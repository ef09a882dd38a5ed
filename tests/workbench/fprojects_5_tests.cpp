// The project dialog against the real survey server.
#include "fprojects_5.h"

#include "mvdbviews.h"
#include "mvpacket.h"
#include "mvtext.h"
#include "sunit_5_wrappers.h"
#include "wbtestsupport.h"
#include "mvwiretables.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>

#include <gtest/gtest.h>

namespace {

// Three projects are created; p2 gets false as the second argument, and the listing test expects
// exactly one of the three rows to drop when inactive projects are hidden.
struct ProjectsFixture : ::testing::Test
{
    TRecordingPrompts prompts;
    std::unique_ptr<TServerSession> session;
    QString p1, p2, p3;

    void SetUp() override
    {
        session = std::make_unique<TServerSession>();
        ASSERT_TRUE(session->ready()) << "survey server did not start";
        p1 = session->createProject(QStringLiteral("First"), true);
        p2 = session->createProject(QStringLiteral("Second"), false);
        p3 = session->createProject(QStringLiteral("Third"), true);
        ASSERT_FALSE(p1.isEmpty());
        ASSERT_FALSE(p3.isEmpty());
        session->relay().clear();
    }
    void TearDown() override { session.reset(); }

    // Fetches a fresh list from the server; empty if the fetch fails, sorted so comparisons ignore
    // the server's order.
    QStringList serverDescriptions()
    {
        TMVDataSet ds;
        GetProjectList(session->company, ds);
        QStringList out;
        if (!ds.active())
            return out;
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.fieldByName(QStringLiteral("Project_desc"))->asString();
        out.sort();
        return out;
    }
    // False both when the list cannot load or the pid is absent and when Project_Open reads false.
    bool serverFlag(const QString &pid)
    {
        TMVDataSet ds;
        GetProjectList(session->company, ds);
        if (!ds.active() || !ds.locate(QStringLiteral("pid"), mv::StrToInt(pid)))
            return false;
        return mv::StrToBool(ds.fieldByName(QStringLiteral("Project_Open"))->asString());
    }
    int requestsTo(const QByteArray &suffix) const
    {
        return int(session->relay().bodies(suffix).size());
    }
};

TEST_F(ProjectsFixture, ListsTheCompanysProjectsOnTheLastRow)
{
    TProjects dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Project Management"));
    EXPECT_EQ(dlg.ConfirmText, QStringLiteral("Save changes?"));
    dlg.SetUID(mv::LowerCase(session->company));
    EXPECT_EQ(session->relay().bodies("/e/GetDataSet"),
              QStringList{QStringLiteral("Name=dbfProjectList&Params=") + session->company});
    EXPECT_EQ(dlg.bdsProjects().recordCount(), 3);
    // The current row is the last one, p3.
    EXPECT_EQ(dlg.GetPID(), mv::StrToInt(p3));
    EXPECT_EQ(dlg.GetDescription(), QStringLiteral("Third"));
    EXPECT_EQ(dlg.dbgbProjectDetail->title(), QStringLiteral("Project Options - pid ") + p3);

    // Hiding inactive projects hides rows whose project_ACTIVE is not "True".
    dlg.CheckBox1->setChecked(true);
    EXPECT_EQ(dlg.bdsProjects().recordCount(), 2);
    dlg.CheckBox1->setChecked(false);
    EXPECT_EQ(dlg.bdsProjects().recordCount(), 3);

    // A blank company id loads nothing; OK without a row does nothing.
    session->relay().clear();
    TProjects empty;
    // A whitespace-only id loads nothing, and OK with no row neither accepts nor sends.
    empty.SetUID(QStringLiteral("  "));
    empty.bbtnOKClick();
    EXPECT_EQ(empty.result(), 0);
    EXPECT_TRUE(session->relay().requests().isEmpty());
}

TEST_F(ProjectsFixture, CreatingAProjectTakesTheServersId)
{
    TProjects dlg;
    dlg.SetUID(session->company);
    // Cancelling the title leaves no new row.
    dlg.DBNavigator1->Insert();
    EXPECT_EQ(dlg.bdsProjects().recordCount(), 3);
    EXPECT_EQ(dlg.bdsProjects().state(), TDataSetState::dsBrowse);

    prompts.inputAnswers = {QStringLiteral("Brand new")};
    prompts.confirmAnswers = {TModalResult::mrYes};
    dlg.DBNavigator1->Insert();
    // The new row shows pid -1 until the server stores it, and OK replaces it with the server's
    // positive id.
    EXPECT_EQ(dlg.GetPID(), -1);
    EXPECT_EQ(dlg.dbgbProjectDetail->title(), QStringLiteral("Project Options - pid -1"));
    EXPECT_EQ(dlg.bdsProjects().fieldByName(QStringLiteral("Owner"))->asString(), session->company);
    dlg.bbtnOKClick();
    ASSERT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{QStringLiteral("Save changes?")});
    EXPECT_GT(dlg.GetPID(), 0);
    EXPECT_EQ(dlg.dbgbProjectDetail->title(),
              QStringLiteral("Project Options - pid ") + QString::number(dlg.GetPID()));
    EXPECT_EQ(dlg.GetDescription(), QStringLiteral("Brand new"));
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_TRUE(serverDescriptions().contains(QStringLiteral("Brand new")));

    // The new project is active, in the dialog and on the server, so hiding inactive
    // projects keeps it in view.
    EXPECT_TRUE(dlg.DBCheckBox1->isChecked());
    dlg.CheckBox1->setChecked(true);
    EXPECT_TRUE(
        dlg.bdsProjects().locate(QStringLiteral("Project_desc"), QStringLiteral("Brand new")));
    // A new dialog fetches the list again, proving the server stored the project as active with
    // "True".
    TProjects reopened;
    reopened.SetUID(session->company);
    reopened.CheckBox1->setChecked(true);
    ASSERT_TRUE(
        reopened.bdsProjects().locate(QStringLiteral("Project_desc"), QStringLiteral("Brand new")));
    EXPECT_EQ(reopened.bdsProjects().fieldByName(QStringLiteral("project_ACTIVE"))->asString(),
              QStringLiteral("True"));
}

TEST_F(ProjectsFixture, AnsweringCancelToTheStoringQuestionSendsNothing)
{
    TProjects dlg;
    dlg.SetUID(session->company);
    session->relay().clear();
    dlg.DBEdit1->setText(QStringLiteral("Renamed"));
    // setText does not emit textEdited, so the signal is sent by hand to mark the field as edited.
    emit dlg.DBEdit1->textEdited(QStringLiteral("Renamed"));
    prompts.confirmAnswers = {TModalResult::mrCancel};
    dlg.DBNavigator1->Post();
    EXPECT_EQ(dlg.LastAnswer, TModalResult::mrCancel);
    EXPECT_EQ(dlg.GetDescription(), QStringLiteral("Third"));
    EXPECT_EQ(requestsTo("/e/SetRecord"), 0);

    prompts.confirmAnswers = {TModalResult::mrYes};
    // The edit signal is sent again before the second Post, as the first Post was answered Cancel.
    emit dlg.DBEdit1->textEdited(QStringLiteral("Renamed"));
    dlg.DBNavigator1->Post();
    EXPECT_EQ(requestsTo("/e/SetRecord"), 1);
    EXPECT_TRUE(serverDescriptions().contains(QStringLiteral("Renamed")));
}

TEST_F(ProjectsFixture, DeletingAProject)
{
    TProjects dlg;
    dlg.SetUID(session->company);
    prompts.confirmAnswers = {TModalResult::mrYes};
    dlg.DBNavigator1->Delete();
    // Delete acts on the current row, p3, and sends a single request naming table and pid.
    EXPECT_EQ(session->relay().bodies("/e/GetFunction"),
              QStringList{QStringLiteral("FunctionName=dbfDeleteARecord&TABLE=Projects&WHERE=pid=")
                          + p3});
    EXPECT_EQ(dlg.bdsProjects().recordCount(), 2);
    EXPECT_FALSE(serverDescriptions().contains(QStringLiteral("Third")));
}

TEST_F(ProjectsFixture, FlaggedProjectAndItsManualRelease)
{
    // The edit flag on p3 is taken outside the dialog, so p3 counts as being edited by another
    // person.
    ASSERT_TRUE(session->takeEditFlag(p3));
    TProjects dlg;
    dlg.SetUID(session->company);
    dlg.bbtnOKClick();
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("This project is being edited by other person")});
    EXPECT_EQ(dlg.result(), 0);

    // Plain Alt+F4 or Ctrl+F4 do nothing here.
    dlg.FormKeyDown(Qt::Key_F4, Qt::AltModifier);
    dlg.FormKeyDown(Qt::Key_F4, Qt::ControlModifier);
    dlg.FormKeyDown(Qt::Key_F4, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(prompts.texts(QStringLiteral("confirm")).isEmpty());

    prompts.confirmAnswers = {TModalResult::mrYes};
    dlg.FormKeyDown(Qt::Key_F4, Qt::ControlModifier | Qt::AltModifier);
    // The question says the project is open now, and what closing it means.
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{QStringLiteral("This project is open now: someone may be editing it. "
                                         "If you close it, their changes can no longer be "
                                         "saved.\n\nClose this project?")});
    // The longer question is only for this release; the dialog's own confirm text is back
    // afterwards.
    EXPECT_EQ(dlg.ConfirmText, QStringLiteral("Save changes?"));
    EXPECT_FALSE(serverFlag(p3));

    // A project nobody holds: the plain question.
    prompts.clear();
    prompts.confirmAnswers = {TModalResult::mrYes};
    // With the flag already released, the plain question is asked.
    dlg.ReleaseEditFlag();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{QStringLiteral("Close this project?")});

    prompts.clear();
    dlg.bbtnOKClick();
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));

    // The same release from the grid's context menu.
    ASSERT_TRUE(session->takeEditFlag(p3));
    TProjects again;
    again.SetUID(session->company);
    prompts.confirmAnswers = {TModalResult::mrYes};
    // The grid's context menu holds the same release as the action actReleaseEditFlag.
    again.dgProjects->findChild<QAction *>(QStringLiteral("actReleaseEditFlag"))->trigger();
    EXPECT_FALSE(serverFlag(p3));
}

TEST_F(ProjectsFixture, CopyVariantIsReadOnlyAndRefusesFlaggedSources)
{
    ASSERT_TRUE(session->takeEditFlag(p3));
    TProjects dlg;
    // Copy mode is set before SetUID; it disables editing, navigation and the hide-inactive box,
    // and Ctrl+Alt+F4 asks nothing.
    dlg.SetCopyMode();
    dlg.SetUID(session->company);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Select Project to Copy Qnnr from"));
    EXPECT_TRUE(dlg.dgProjects->ReadOnly());
    EXPECT_FALSE(dlg.dbgbProjectDetail->isEnabled());
    EXPECT_FALSE(dlg.DBNavigator1->isEnabled());
    EXPECT_FALSE(dlg.CheckBox1->isEnabled());
    dlg.FormKeyDown(Qt::Key_F4, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(prompts.texts(QStringLiteral("confirm")).isEmpty());
    // The current row is p3, still flagged, so OK is refused; moving to the first row, p1, lets it
    // accept.
    dlg.bbtnOKClick();
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("This project is being edited by other person")});
    dlg.bdsProjects().first();
    dlg.bbtnOKClick();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(dlg.GetPID(), mv::StrToInt(p1));
}

TEST(ProjectsFaults, RefusedWritesKeepTheRow)
{
    TRecordingPrompts prompts;
    // A server that answers "False" to everything: the list cannot load, so the rows
    // are put in by hand.
    TFixedAnswerSession fixed("False");
    // Every answer is "False", so the list never loads and the row is loaded by hand through a
    // packet round trip into the dialog's own data set.
    TProjects dlg;
    dlg.UID = QStringLiteral("ACME");
    TMVDataSet rows;
    const auto &P = wire::Projects;
    wire::DefineColumns(rows, {P.pid, P.Project_desc, P.Project_Open});
    rows.open();
    rows.appendRecord({5, QStringLiteral("Five"), false});
    TMVDataSet &ds = dlg.bdsProjects();
    LoadDataSetFromPacket(ds, SaveDataSetToPacket(rows));
    ASSERT_EQ(ds.recordCount(), 1);

    prompts.confirmAnswers = {TModalResult::mrYes};
    dlg.DBNavigator1->Delete();
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("Server is not responding. Try Later.")});
    // The refused delete is reported as no answer and the row stays.
    EXPECT_EQ(ds.recordCount(), 1);

    // A new project the server does not store stays unsaved, and the dialog stays open.
    prompts.clear();
    prompts.inputAnswers = {QStringLiteral("Never stored")};
    prompts.confirmAnswers = {TModalResult::mrYes};
    dlg.DBNavigator1->Insert();
    dlg.bbtnOKClick();
    // The server's answer text follows the message; the row stays in insert with pid -1 and the
    // dialog stays open.
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Project not saved - False")});
    EXPECT_EQ(dlg.GetPID(), -1);
    EXPECT_EQ(ds.state(), TDataSetState::dsInsert);
    EXPECT_EQ(dlg.result(), 0);
}

} // namespace
