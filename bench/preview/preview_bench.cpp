// What a researcher waits for in the designer with the demo project open: selecting a
// question in the tree until its preview is shown in the embedded browser (the "Preview"
// tab showing), and "Print" writing the whole questionnaire into a real office suite.
// Both run the real main window against the real survey server with its demo data.
//
//   preview_bench [--benchmark_filter=...]
//
// Selecting a question should stay well under a quarter of a second.
#include "../designer/designer_app.h"
#include "dmv_r_5.h"
#include "flogin_5.h"
#include "fprojects_5.h"
#include "fqedit_5.h"
#include "mvtext.h"
#include "rWVBrowser.h"
#include "rqlist_5.h"
#include "sunit_5_wrappers.h"
#include "uoffice.h"
#include "uqnnr_5.h"
#include "wbtestsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// The designer with the demo project open and the "Preview" tab showing.
struct TDesigner
{
    TRecordingPrompts prompts;
    std::unique_ptr<TServerSession> session;
    std::unique_ptr<TfQEdit> w;
    QString error;

    TDesigner()
    {
        session = std::make_unique<TServerSession>(TServerSession::DemoData);
        if (!session->ready()) {
            error = QStringLiteral("the survey server did not start");
            return;
        }
        const QString pid = session->demoProjectPid();
        session->dataModule().ForgetSessionToken();
        w = std::make_unique<TfQEdit>();
        ScriptLogInAndOpen(prompts, *session, pid);
        w->resize(1600, 1000);
        w->show();
        w->mniLogInClick();
        if (pid.isEmpty() || w->PID != pid) {
            error =
                QStringLiteral("the demo project did not open: ") + prompts.messages().join(u'|');
            return;
        }
        w->pcEditQuestion->setCurrentWidget(w->tsPreview);
        QApplication::processEvents();
    }
    ~TDesigner()
    {
        if (w && !w->PID.isEmpty())
            w->CloseProject(false);
        w.reset();
        session.reset();
    }
    TfrQList &qlist() const { return *qobject_cast<TfrQList *>(w->frQList1); }
};

// Made on first use and ended before the application object, which its windows need.
std::unique_ptr<TDesigner> gDesigner;

TDesigner &designer()
{
    if (!gDesigner)
        gDesigner = std::make_unique<TDesigner>();
    return *gDesigner;
}

void BM_SelectQuestionUntilPreviewShown(benchmark::State &state)
{
    TDesigner &d = designer();
    if (!d.error.isEmpty()) {
        state.SkipWithError(d.error.toUtf8().constData());
        return;
    }
    TQuestionnaire &qnnr = *d.w->Qnnr();
    TfrWVBrowser &browser = *d.w->frWVBrowser1;
    int index = 0;
    qint64 worstNs = 0;
    for (auto _ : state) {
        TQuestion *q = qnnr[index];
        index = (index + 1) % qnnr.Count();
        QSignalSpy loaded(&browser, &TfrWVBrowser::PageLoaded);
        QElapsedTimer timer;
        timer.start();
        d.qlist().SelectNode(d.qlist().NodeOf(q));
        if (loaded.isEmpty() && !loaded.wait(10000)) {
            state.SkipWithError("the preview did not load");
            break;
        }
        const qint64 ns = timer.nsecsElapsed();
        worstNs = std::max(worstNs, ns);
        state.SetIterationTime(double(ns) / 1e9);
    }
    state.counters["questions"] = qnnr.Count();
    state.counters["worst_ms"] = double(worstNs) / 1e6;
}
BENCHMARK(BM_SelectQuestionUntilPreviewShown)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

void BM_PrintDemoQuestionnaire(benchmark::State &state)
{
    TDesigner &d = designer();
    if (!d.error.isEmpty()) {
        state.SkipWithError(d.error.toUtf8().constData());
        return;
    }
    if (!OfficeBridgeBuilt()) {
        state.SkipWithError("built without the office suite's SDK");
        return;
    }
    // One headless suite of our own, started before timing: "Print" on a person's desk
    // finds the suite already running after its first use.
    QTemporaryDir dir;
    TOfficeOptions options;
    options.headless = true;
    options.profileDir = dir.filePath(QStringLiteral("profile"));
    std::shared_ptr<TOfficeSuite> suite = StartUnoOfficeSuite(options);
    struct TShared : TOfficeSuite
    {
        std::shared_ptr<TOfficeSuite> suite;
        std::shared_ptr<TOfficeDocument> newTextDocument() override
        {
            return suite->newTextDocument();
        }
    };
    SetOfficeSuiteFactory([suite] {
        auto s = std::make_unique<TShared>();
        s->suite = suite;
        return s;
    });
    for (auto _ : state)
        benchmark::DoNotOptimize(d.w->Qnnr()->PrintToDocument());
    SetOfficeSuiteFactory({});
    state.counters["questions"] = d.w->Qnnr()->Count();
}
BENCHMARK(BM_PrintDemoQuestionnaire)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first "Print" of a session: the suite starts first.
void BM_PrintDemoQuestionnaireStartingTheSuite(benchmark::State &state)
{
    TDesigner &d = designer();
    if (!d.error.isEmpty() || !OfficeBridgeBuilt()) {
        state.SkipWithError("no demo project or no office suite");
        return;
    }
    QTemporaryDir dir;
    int run = 0;
    for (auto _ : state) {
        TOfficeOptions options;
        options.headless = true;
        options.profileDir = dir.filePath(QStringLiteral("profile%1").arg(++run));
        SetOfficeSuiteFactory([options] { return StartUnoOfficeSuite(options); });
        std::shared_ptr<TOfficeDocument> doc = d.w->Qnnr()->PrintToDocument();
        // Ending the suite again is not part of printing.
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    SetOfficeSuiteFactory({});
}
BENCHMARK(BM_PrintDemoQuestionnaireStartingTheSuite)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--benchmark_list_tests") == 0) {
            benchmark::RunSpecifiedBenchmarks();
            return 0;
        }
    TDesignerBenchApp app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    gDesigner.reset();
    benchmark::Shutdown();
    return 0;
}
