#pragma once
// The data export of one questionnaire: the answers of the selected respondents, fetched
// question by question and collected into export variables, written as the data file, its
// labeled twin, the open answers, the respondents and the syntax file of a statistics
// package. One object runs one export; an observer hears its progress texts, its phases
// and may stop it.
#include "mverrors.h"

#include <QString>

#include <functional>
#include <memory>

class TQuestionnaire;
struct TExportRun;

// The named steps of an export, in the order they first run. Fetch and collect alternate
// question by question; the others run once each.
enum class TExportPhase {
    Fetch,   // respondents, open labels and each question's answers, with decoding
    Collect, // answer rows into variables and their code tables
    Columns, // column order and names
    Opens,   // "_opens.csv" and "_samples.csv"
    Data,    // the data file
    Labeled, // the labeled data file
    Syntax,  // the syntax file
};
inline constexpr int kExportPhaseCount = int(TExportPhase::Syntax) + 1;
// "fetch", "collect", ... for reports and benchmarks.
const char *ExportPhaseName(TExportPhase phase);

// Hears an export. Every call comes on the thread that runs the export.
class IExportObserver
{
public:
    virtual ~IExportObserver() = default;
    virtual void Progress(const QString &text) = 0;
    // A phase starts or stops; fetch and collect start and stop once per question.
    virtual void PhaseBegins(TExportPhase) {}
    virtual void PhaseEnds(TExportPhase) {}
    // Asked after every question and every respondent line: false stops the export there
    // (it removes what it wrote and raises EExportCancelled). A window's observer lets its
    // pending messages run here.
    virtual bool KeepGoing() { return true; }
};

// The export stopped because its observer asked it to; nothing of it is left on disk.
class EExportCancelled : public EMVError
{
public:
    EExportCancelled() : EMVError(QStringLiteral("Export cancelled")) {}
};

class TDataExport
{
public:
    // observer: may be null; not owned, must outlive the export.
    TDataExport(TQuestionnaire &qnnr, IExportObserver *observer);
    ~TDataExport();
    TDataExport(const TDataExport &) = delete;
    TDataExport &operator=(const TDataExport &) = delete;

    // The whole export (see TQuestionnaire::ExportData). Every file is written under a
    // temporary name beside its target and takes its name only when all files were
    // written: on any failure or cancel the files of an earlier export stay as they were
    // and no new file is left. One object runs one export.
    void Run(const QString &solicitors, const QString &statuses, const QString &fileName,
             const QString &syntaxKind);

    // The extension of the syntax file of a kind: ".sps", ".do" or ".syn".
    static QString SyntaxExtension(const QString &kind);

    // Tests make a write fail as a full disk would: the hook answers an errno value for
    // the name of the file being written (0: write). Set and reset it by scope.
    static std::function<int(const QString &fileName)> &WriteFailureForTests();

private:
    void Fetch(const QString &solicitors, const QString &statuses);
    void CollectQuestions();
    void BuildColumns();
    void WriteOpens(const QString &fileName);
    void WriteDataFile(const QString &fileName, bool labeled);
    void WriteSyntax(const QString &fileName);
    void Progress(const QString &text);
    void CheckCancel();
    class TPhase;

    TQuestionnaire &mQnnr;
    IExportObserver *mObserver;
    std::unique_ptr<TExportRun> mRun;
};
