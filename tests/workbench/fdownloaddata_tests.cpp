// The export dialog and the export run behind its progress window.
#include "../model/export_fixture.h"
#include "fdownloaddata.h"
#include "fmessage.h"
#include "mvdataset.h"
#include "rselectsamples.h"
#include "wbtestsupport.h"
#include "mvwiretables.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace exportfix;

namespace {

// Notes, at every request of the export, whether a progress window blocks the rest of
// the application.
class TModalCheckingService : public TPacketService
{
public:
    // Counts requests made while a progress window was the active modal widget; tests compare it
    // with svc.requests, the service's total, so equality means no request ran outside the window.
    int requestsUnderModalProgress = 0;
    // Receives params.value(1) of each dbfOneQuestionData request as an int; the cancel test uses
    // it to act when question 5 is fetched.
    std::function<void(int)> onQuestion; // hears each question's answer request
    // The modal check comes first and the base class still answers every request, so the export
    // gets normal data while the test only observes.
    bool GetDataSet(TdbFunctions code, const QVariantList &params, TMVDataSet *ds) override
    {
        // qobject_cast yields null for no modal widget or any other kind, so only a TMsgForm
        // counts.
        if (qobject_cast<TMsgForm *>(QApplication::activeModalWidget()))
            ++requestsUnderModalProgress;
        if (code == TdbFunctions::dbfOneQuestionData && onQuestion)
            onQuestion(params.value(1).toInt());
        return TPacketService::GetDataSet(code, params, ds);
    }
};

// Each test gets a fresh temporary directory, a service filled with the small answer set and the
// small questionnaire; a failed ASSERT in SetUp stops the test before its body runs.
class DownloadData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        fillSmallAnswers(svc);
        qn = smallQuestionnaire();
    }
    // Used after a run to prove the progress window was taken down, not merely left open behind
    // the dialog.
    bool progressWindowVisible() const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TMsgForm *>(w) && w->isVisible())
                return true;
        return false;
    }
    TRecordingPrompts prompts;
    QTemporaryDir dir;
    TModalCheckingService svc;
    // Declared after svc, so it is built after the service and destroyed before it.
    TServiceGuard guard{&svc};
    std::unique_ptr<TQuestionnaire> qn;
};

TEST_F(DownloadData, DialogChoicesAndButtons)
{
    TfoDownloadData dlg;
    EXPECT_EQ(dlg.windowTitle(), "Download Data");
    EXPECT_EQ(dlg.rgSyntax->title(), "Syntax");
    EXPECT_EQ(dlg.rbSpss->text(), "SPSS/PSPP");
    EXPECT_EQ(dlg.Syntax(), "SPSS");
    dlg.rbStata->setChecked(true);
    EXPECT_EQ(dlg.Syntax(), "Stata");

    struct Row
    {
        const char *name;
        bool ok;
        QString chosen, fileName;
        int result;
    };
    // "x.y/data" shows ".csv" is added when the file name has no extension even though the folder
    // name has a dot; an empty choice still accepts but leaves FileName empty; Cancel never reads
    // the queued name and clears FileName.
    const std::vector<Row> rows = {
        {"ok with a file", true, "/tmp/x/data.csv", "/tmp/x/data.csv", QDialog::Accepted},
        {"ok, name without extension", true, "/tmp/x.y/data", "/tmp/x.y/data.csv",
         QDialog::Accepted},
        {"ok, save dialog cancelled", true, "", "", QDialog::Accepted},
        {"cancel", false, "/tmp/never.csv", "", QDialog::Rejected},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        prompts.fileAnswers = {r.chosen};
        // Both values are reset before each click, so each row proves the button writes them
        // rather than inheriting the previous row's.
        dlg.FileName = "stale";
        dlg.setResult(-1);
        if (r.ok)
            dlg.OKButton->click();
        else
            dlg.CancelButton->click();
        EXPECT_EQ(dlg.FileName, r.fileName);
        EXPECT_EQ(dlg.result(), r.result);
    }
}

// The respondents chosen in the dialog are the ones its sample selection lists and ticks,
// taken from the solicitor editor's table.
TEST_F(DownloadData, ChoiceOfRespondentsComesFromTheSampleSelection)
{
    TMVDataSet solicitors;
    wire::DefineColumns(solicitors,
                        {wire::Solicitors.Solicitor_id, wire::Solicitors.Solicitor_Desc});
    solicitors.open();
    solicitors.appendRecord({3, QStringLiteral("Web")});
    solicitors.appendRecord({7, QStringLiteral("Phone")});

    TfoDownloadData dlg;
    // Ids, not row positions, drive the selection: ticking id 7 gives "7" although it is the
    // second row, and statuses come back comma-joined in the order given.
    dlg.SetSolicitors(solicitors);
    ASSERT_EQ(dlg.frSelectSamples1->cgSolicitors->count(), 2);
    EXPECT_EQ(dlg.frSelectSamples1->cgSolicitors->item(1)->text(), QStringLiteral("Phone"));
    EXPECT_EQ(dlg.SelectedSolicitors(), QString());
    dlg.frSelectSamples1->CheckSolicitors({7});
    dlg.frSelectSamples1->CheckStatuses({-200, -104});
    EXPECT_EQ(dlg.SelectedSolicitors(), QStringLiteral("7"));
    EXPECT_EQ(dlg.SelectedStatuses(), QStringLiteral("-200,-104"));
}

TEST_F(DownloadData, ExportRunsUnderAModalProgressWindowAndRepeatsTheLastText)
{
    TfoDownloadData dlg;
    dlg.rbStata->setChecked(true);
    dlg.FileName = dir.filePath("out.csv");
    // With Stata chosen, the syntax file sits beside the data file as out.do.
    ExportDataWithProgress(*qn, dlg);
    EXPECT_EQ(prompts.messages(), QStringList{"Data exported"});
    EXPECT_TRUE(QFile::exists(dir.filePath("out.do")));
    // The questionnaire's progress hook must be unset once the run ends.
    EXPECT_FALSE(qn->OnProgress);
    EXPECT_FALSE(progressWindowVisible());
    EXPECT_GT(svc.requestsUnderModalProgress, 0);
    EXPECT_EQ(svc.requestsUnderModalProgress, svc.requests);
}

TEST_F(DownloadData, NoFileExportsNothingAndShowsNoWindow)
{
    TfoDownloadData dlg;
    // No FileName, as after a cancelled save dialog, means no request and no message at all.
    ExportDataWithProgress(*qn, dlg);
    EXPECT_EQ(svc.requests, 0);
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_F(DownloadData, AnErrorEndsTheRunAndIsShown)
{
    // The service refuses the answers of question 5, which must end the run with that question's
    // message.
    svc.refusedQuestions.insert(5);
    TfoDownloadData dlg;
    dlg.FileName = dir.filePath("out.csv");
    ExportDataWithProgress(*qn, dlg);
    EXPECT_EQ(prompts.messages(), QStringList{"Answers of question 5 could not be loaded"});
    EXPECT_FALSE(qn->OnProgress);
    EXPECT_FALSE(progressWindowVisible());

    // SPSS is the default syntax, so a data file named out.sps collides with its own syntax file
    // and is refused.
    dlg.FileName = dir.filePath("out.sps");
    prompts.clear();
    ExportDataWithProgress(*qn, dlg);
    EXPECT_EQ(prompts.messages(), QStringList{"The syntax file would overwrite the data file"});
}

// A plain message window hides its close button and drops the title bar's close hint.
TEST(MsgForm, LinesAndHiddenClose)
{
    TMsgForm f;
    EXPECT_EQ(f.windowTitle(), "Message");
    f.SetMain("Downloading data... Please wait");
    f.SetSub("Starting download...");
    EXPECT_EQ(f.lMain->text(), "Downloading data... Please wait");
    EXPECT_EQ(f.GetSub(), "Starting download...");
    EXPECT_TRUE(f.bbtnClose->isHidden());
    EXPECT_FALSE(f.windowFlags() & Qt::WindowCloseButtonHint);
}

} // namespace

// While the export runs, Escape and the window's close button leave the progress window
// up, a second export is refused, and Cancel stops the export: no file of it is left and
// the earlier export stays as it was.
TEST_F(DownloadData, CancelStopsTheExportAndNothingElseClosesTheWindow)
{
    // An earlier export is written first so the test can show cancelling leaves it byte for byte.
    QFile old(dir.filePath("out.csv"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the earlier export\r\n");
    old.close();

    TfoDownloadData dlg;
    dlg.FileName = dir.filePath("out.csv");
    bool windowStayed = false;
    svc.onQuestion = [&](int qno) {
        if (qno != 5)
            return;
        // The actions are deferred to the event loop, which runs while the export is mid-way, so
        // the window is still the active modal widget.
        QTimer::singleShot(0, [&] {
            auto *window = qobject_cast<TMsgForm *>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            QTest::keyClick(window, Qt::Key_Escape);
            window->close();
            // Read after both Escape and close(), so either one closing the window fails the test.
            windowStayed = window->isVisible();
            // A second export during the run must be refused with "A data export is running
            // already", not started.
            ExportDataWithProgress(*qn, dlg); // "Export Data" again
            ASSERT_FALSE(window->bbtnCancel->isHidden());
            window->bbtnCancel->click();
        });
    };
    ExportDataWithProgress(*qn, dlg);
    EXPECT_TRUE(windowStayed);
    EXPECT_EQ(prompts.messages(),
              (QStringList{"A data export is running already", "Export cancelled"}));
    EXPECT_FALSE(progressWindowVisible());
    // Hidden files are listed too, so any partial or temporary file left by the cancelled run
    // would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
    QFile kept(dir.filePath("out.csv"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the earlier export\r\n");
    // The exporting state must be cleared after a cancel, or the next export would be refused as
    // already running.
    EXPECT_FALSE(qn->IsExporting());

    // The project exports normally afterwards.
    svc.onQuestion = nullptr;
    prompts.clear();
    ExportDataWithProgress(*qn, dlg);
    EXPECT_EQ(prompts.messages(), QStringList{"Data exported"});
}

// While busy, Escape and close() are ignored; Cancel only records the request and disables itself
// so it cannot be pressed twice; after SetBusy(false) Cancel is hidden and close() works again.
TEST(MsgForm, BusyWindowClosesOnlyThroughCancel)
{
    TMsgForm f;
    f.SetBusy(true);
    f.show();
    QTest::keyClick(&f, Qt::Key_Escape);
    f.close();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.CancelRequested());
    f.bbtnCancel->click();
    EXPECT_TRUE(f.CancelRequested());
    EXPECT_FALSE(f.bbtnCancel->isEnabled());
    f.SetBusy(false);
    EXPECT_TRUE(f.bbtnCancel->isHidden());
    f.close();
    EXPECT_FALSE(f.isVisible());
}
