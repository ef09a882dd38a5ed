#pragma once
// A data service double that answers the data export's requests from prebuilt packets,
// and a small questionnaire with its answers that exercises every column rule of the
// export (single and multiple answers, a grid with an "other" element, a loop over
// two loop codes, coded open answers, an unanswered question and a respondent without
// answers, a typed backslash-n, numbers that look like open-answer codes, labels that
// statistics packages could misread, a respondent outside the selection whose open text
// must not leave). Shared by the model tests and the export benchmark.
#include "../foundation/nullservice.h"
#include "codeframe_5.h"
#include "mvdataset.h"
#include "mvpacket.h"
#include "mvwiretables.h"
#include "uqnnr_5.h"
#include "uquestion_5_kindcodes.h"

#include <QHash>
#include <QSet>

#include <memory>

namespace exportfix {

// The respondent columns the export's samples file is checked with: some of the table's.
inline void defineRespondents(TMVDataSet &ds)
{
    const auto &r = wire::Respondents;
    wire::DefineColumns(ds, {r.rid, r.SID, r.Status, r.KeyCode});
    ds.open();
}

inline void defineAnswers(TMVDataSet &ds)
{
    wire::QuestionData.define(ds);
    ds.open();
}

inline void defineOpenLabels(TMVDataSet &ds)
{
    wire::OpenLabels.define(ds);
    ds.open();
}

// Answers the three requests of the export from packets; a refused request answers
// false, as the data module does for an answer that is no packet.
class TPacketService : public TNullService
{
public:
    QByteArray respondents, openLabels;
    QHash<int, QByteArray> answers; // by question number; none: an empty answer packet
    QByteArray emptyAnswers;
    QSet<int> refusedQuestions;
    bool refuseRespondents = false, refuseOpenLabels = false;
    int requests = 0;

    bool GetDataSet(TdbFunctions code, const QVariantList &params, TMVDataSet *ds) override
    {
        ++requests;
        switch (code) {
        case TdbFunctions::dbfRespondents:
            return !refuseRespondents && load(respondents, ds);
        case TdbFunctions::dbfOpenLabels:
            return !refuseOpenLabels && load(openLabels, ds);
        case TdbFunctions::dbfOneQuestionData: {
            const int qno = params.value(1).toInt();
            if (refusedQuestions.contains(qno))
                return false;
            return load(answers.value(qno, emptyAnswers), ds);
        }
        default:
            return false;
        }
    }

private:
    static bool load(const QByteArray &packet, TMVDataSet *ds)
    {
        LoadDataSetFromPacket(*ds, packet);
        return true;
    }
};

// Sets the process-wide data service for the lifetime of the guard.
class TServiceGuard
{
public:
    explicit TServiceGuard(IMVEdit *service) : mOld(DataService) { DataService = service; }
    ~TServiceGuard() { DataService = mOld; }
    TServiceGuard(const TServiceGuard &) = delete;
    TServiceGuard &operator=(const TServiceGuard &) = delete;

private:
    IMVEdit *mOld;
};

inline TQuestion &addQuestion(TQuestionnaire &qn, int kind, int number, const QString &text,
                              const QString &name = {})
{
    auto q = CreateQuestion(kind);
    q->SetQnumber(number);
    q->Ord = number;
    q->SetQName(name);
    q->SetQText(text);
    q->PreviewMode = true;
    TQuestion &out = *q;
    qn.AddQuestion(std::move(q));
    return out;
}

inline void addFrame(TQuestionnaire &qn, int cfid, const QStringList &lines)
{
    auto f = std::make_unique<TCodeFrame>(cfid);
    for (const QString &line : lines)
        f->Add(line);
    qn.CodeFrames->Add(cfid, std::move(f));
}

// The small questionnaire:
//   1 single choice (tags in its text), 2 multiple choice, 3 grid of two elements whose
//   respondents also rate an "other" element (item 100005), 4 a loop block over the loop
//   codes 100001 and 100002 holding 5 a single choice, 6 the loop's end, 7 a choice coded
//   with open answers, 8 a choice nobody answered (its labels hold a back quote, a dollar
//   sign and a semicolon), 9 an open text, 10 a number of 100000 and more.
inline std::unique_ptr<TQuestionnaire> smallQuestionnaire()
{
    auto qn = TQuestionnaire::CreateForProject(QStringLiteral("1"));
    addQuestion(*qn, qkChoice, 1, QStringLiteral("Your <b>gender</b>?"));
    addFrame(*qn, 1, {"1=Male", "2=Female"});
    addQuestion(*qn, qkMultipleChoice, 2, QStringLiteral("Colours you like"), "COL");
    addFrame(*qn, 2, {"1=Red", "2=Green", "3=Blue"});
    addQuestion(*qn, qkHorizontalGrid, 3, QStringLiteral("Rate the <p>product</p>"));
    addFrame(*qn, -3, {"1=Taste", "2=Price"});
    addFrame(*qn, 3, {"1=Good", "2=Bad"});
    addQuestion(*qn, qkLoopBlock, 4, QStringLiteral("Brands"), "LOOP");
    addFrame(*qn, -4, {"100001=Brand A", "100002=Brand B"});
    addQuestion(*qn, qkChoice, 5, QStringLiteral("Bought it?"));
    addFrame(*qn, 5, {"1=Yes", "2=No"});
    TQuestion &end = addQuestion(*qn, qkBlockEnd, 6, QString());
    end.Flags = qkLoopBlock;
    end.FSize = 4;
    addQuestion(*qn, qkChoice, 7, QStringLiteral("Say \"why\""));
    addFrame(*qn, 7, {"1=Price", "99008=Other"});
    addQuestion(*qn, qkChoice, 8, QStringLiteral("Never asked"));
    addFrame(*qn, 8, {"1=A", "x=not a number", "2=It's `special'", "3=Costs $5", "4=One; two"});
    addQuestion(*qn, qkShortText, 9, QStringLiteral("Where is it kept?"));
    addQuestion(*qn, qkInteger, 10, QStringLiteral("Income"));
    return qn;
}

struct TAnswer
{
    int rid;
    const char *subs;
    int code;
};

// The answers of the small questionnaire: respondents 101 and 102 answered, 103 did not.
inline void fillSmallAnswers(TPacketService &svc)
{
    TMVDataSet resp;
    defineRespondents(resp);
    resp.appendRecord({101, 1, -200, "K1"});
    resp.appendRecord({102, 1, -200, "K, 2"});
    resp.appendRecord({103, 2, -104, "K3"});
    svc.respondents = SaveDataSetToPacket(resp);

    TMVDataSet opens;
    defineOpenLabels(opens);
    opens.appendRecord({100005, "Smell", 3});
    opens.appendRecord({100010, "He said \"hi\"", 7});
    opens.appendRecord({100011, "line1\nline2", 7});
    opens.appendRecord({100012, "a\r\nb\rc", 9});
    opens.appendRecord({100013, "C:\\new\\folder", 9});
    // Longer than a value label may be in SPSS, in letters of two and three bytes.
    opens.appendRecord({100014, QString(50, QChar(0xE9)) + QString(10, QChar(0xD55C)), 9});
    opens.appendRecord({100020, "The outsider's own words", 7}); // respondent 104's
    svc.openLabels = SaveDataSetToPacket(opens);

    const QList<QPair<int, QList<TAnswer>>> byQuestion = {
        {1, {{101, "#1", 2}, {102, "#1", 1}}},
        {2, {{101, "#2", 1}, {101, "#2", 3}, {102, "#2", 2}}},
        {3, {{101, "#3@1", 1}, {101, "#3@2", 2}, {101, "#3@100005", 1}, {102, "#3@1", 2}}},
        {4, {{101, "#4", 100002}, {101, "#4", 100001}, {102, "#4", 100001}}},
        {5, {{101, "#5$100002", 1}, {101, "#5$100001", 2}, {102, "#5$100001", 1}}},
        {7, {{101, "#7", 100010}, {102, "#7", 100011}, {102, "#7", 1}, {104, "#7", 100020}}},
        {9, {{101, "#9", 100013}, {102, "#9", 100012}, {102, "#9", 100014}}},
        // 100010 is also an open-answer code: here it is an amount.
        {10, {{101, "#10", 120000}, {102, "#10", 100010}}},
    };
    for (const auto &[qno, rows] : byQuestion) {
        TMVDataSet ds;
        defineAnswers(ds);
        for (const TAnswer &a : rows)
            ds.appendRecord({a.rid, QString::fromLatin1(a.subs), a.code});
        svc.answers.insert(qno, SaveDataSetToPacket(ds));
    }
    TMVDataSet empty;
    defineAnswers(empty);
    svc.emptyAnswers = SaveDataSetToPacket(empty);
}

} // namespace exportfix

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace exportfix {

struct TPsppRun
{
    bool available = false; // PSPP is installed
    int exitCode = -1;
    QString output;     // its listing and messages
    QStringList header; // the data file's column names
};

// Reads the data file as written with one F8 variable per named header column, inserts
// the SPSS syntax file under batch or interactive rules, counts every variable's values
// and lists the dictionary, through PSPP.
inline TPsppRun RunPspp(const QString &dataFile, const QString &spsFile, const QString &workDir,
                        bool batch = false)
{
    TPsppRun run;
    const QString pspp = QStandardPaths::findExecutable(QStringLiteral("pspp"));
    if (pspp.isEmpty())
        return run;
    run.available = true;
    QFile data(dataFile);
    if (!data.open(QIODevice::ReadOnly))
        return run;
    QString vars;
    for (const QByteArray &cell : data.readLine().trimmed().split(',')) {
        const QString name = QString::fromUtf8(cell.trimmed());
        if (name.isEmpty())
            continue;
        run.header << name;
        vars += QStringLiteral("  ") + name + QStringLiteral(" F8\n");
    }
    const QString driver = workDir + QStringLiteral("/driver.sps");
    QFile d(driver);
    if (!d.open(QIODevice::WriteOnly))
        return run;
    d.write(QStringLiteral("GET DATA /TYPE=TXT /FILE='%1' /ARRANGEMENT=DELIMITED /DELCASE=LINE"
                           " /FIRSTCASE=2 /DELIMITERS=\",\"\n /VARIABLES=\n%2.\n"
                           "INSERT FILE='%3' SYNTAX=%4.\nFREQUENCIES /VARIABLES=ALL.\n"
                           "DISPLAY DICTIONARY.\n")
                .arg(dataFile, vars, spsFile,
                     batch ? QStringLiteral("BATCH") : QStringLiteral("INTERACTIVE"))
                .toUtf8());
    d.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(pspp, {QStringLiteral("-o"), workDir + QStringLiteral("/listing.txt"), driver});
    if (!p.waitForFinished(120000))
        return run;
    run.exitCode = p.exitCode();
    QFile listing(workDir + QStringLiteral("/listing.txt"));
    run.output = QString::fromUtf8(p.readAll());
    if (listing.open(QIODevice::ReadOnly))
        run.output += QString::fromUtf8(listing.readAll());
    return run;
}

} // namespace exportfix
