// The data export: fetch, collect, columns, opens, data, labeled and syntax, one phase
// after the other, each file under a temporary name until the whole export succeeded.
#include "udataexport.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "mvcsv.h"
#include "mvdataset.h"
#include "mvtext.h"
#include "mvwiretables.h"
#include "sunit_5_varref.h"
#include "sunit_5_wrappers.h"
#include "uqnnr_5.h"
#include "uqnnr_5_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopedValueRollback>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

const char *ExportPhaseName(TExportPhase phase)
{
    switch (phase) {
    case TExportPhase::Fetch:
        return "fetch";
    case TExportPhase::Collect:
        return "collect";
    case TExportPhase::Columns:
        return "columns";
    case TExportPhase::Opens:
        return "opens";
    case TExportPhase::Data:
        return "data";
    case TExportPhase::Labeled:
        return "labeled";
    case TExportPhase::Syntax:
        return "syntax";
    }
    return "?";
}

namespace {

// A file of the export, written through a buffer under a temporary name beside its
// target; Commit gives it the target's name, and a file never committed is removed. Any
// failure raises EFileError naming the target and saying what the system said.
class TOutFile
{
public:
    explicit TOutFile(const QString &target) : mTarget(target)
    {
        const QFileInfo info(target);
        for (int attempt = 0; attempt < 100; ++attempt) {
            mFile.setFileName(info.dir().filePath(mv::Format(
                ".%s.%x.part", {info.fileName(), qint64(QRandomGenerator::global()->generate())})));
            errno = 0;
            if (mFile.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
                break;
            if (errno != EEXIST)
                fail("Cannot create file");
        }
        if (!mFile.isOpen())
            fail("Cannot create file");
        mBuf.reserve(kChunk + 4096);
    }
    ~TOutFile()
    {
        if (!mCommitted) {
            mFile.close();
            QFile::remove(mFile.fileName());
        }
    }
    TOutFile(const TOutFile &) = delete;
    TOutFile &operator=(const TOutFile &) = delete;

    const QString &target() const { return mTarget; }
    QByteArray &buf() { return mBuf; }
    void write(const QString &text)
    {
        mBuf += text.toUtf8();
        spill();
    }
    void line(const QString &text)
    {
        mBuf += text.toUtf8();
        mBuf += "\r\n";
        spill();
    }
    void spill()
    {
        if (mBuf.size() >= kChunk)
            flush();
    }
    // Everything written and on the disk; the name stays temporary until Commit.
    void close()
    {
        flush();
        errno = 0;
        if (!mFile.flush())
            fail("Cannot write file");
        mFile.close();
        if (mFile.error() != QFileDevice::NoError)
            fail("Cannot write file");
    }
    void commit()
    {
        std::error_code ec;
        std::filesystem::rename(QFile::encodeName(mFile.fileName()).toStdString(),
                                QFile::encodeName(mTarget).toStdString(), ec);
        if (ec)
            throw EFileError(mv::Format("Cannot write file \"%s\": %s",
                                        {mTarget, QString::fromStdString(ec.message())}));
        mCommitted = true;
    }

private:
    static constexpr qsizetype kChunk = 1 << 20;
    void flush()
    {
        if (mBuf.isEmpty())
            return;
        errno = 0;
        if (const auto &hook = TDataExport::WriteFailureForTests()) {
            if (const int e = hook(mTarget)) {
                errno = e;
                fail("Cannot write file");
            }
        }
        if (mFile.write(mBuf) != mBuf.size())
            fail("Cannot write file");
        mBuf.clear();
    }
    // The system's words for the failure: the file's own error text, unless that says
    // nothing more than "Unknown error" while errno tells what happened.
    [[noreturn]] void fail(const char *what)
    {
        const int err = errno;
        QString reason = mFile.errorString();
        if (err != 0
            && (reason.isEmpty() || reason == QLatin1String("Unknown error")
                || mFile.error() == QFileDevice::NoError))
            reason = QString::fromLocal8Bit(std::strerror(err));
        throw EFileError(mv::Format("%s \"%s\": %s", {QString::fromLatin1(what), mTarget, reason}));
    }
    QString mTarget;
    QFile mFile;
    QByteArray mBuf;
    bool mCommitted = false;
};

} // namespace

// The working state of one export.
struct TExportRun
{
    QString syntaxKind;
    // Respondents in the order of the respondents request; RowOfRid maps a respondent id
    // to its row in the code tables.
    TMVDataSet Samples;
    TMVDataSet OpenLabels;
    QHash<qint32, int> RowOfRid;
    std::vector<qint32> Sids, Rids, Statuses;

    TmvVarObjectList AllVariables; // owns every kept variable, keyed by Name
    // The column order: keyed by VarOrderStr(0), then the variable's Name, so that no two
    // variables share a key even when their order texts are equal.
    TmvVarList Variables;
    std::vector<TExportColumn> Columns;

    // The code tables of the variables, one block per question (not one per variable, so
    // that the many tables do not splinter the heap between the answer rows).
    std::vector<std::unique_ptr<qint32[]>> CodeStore;

    // Open-answer texts by code, as written into the labeled file (quotes made single).
    QHash<qint32, QString> OpenTexts;

    // Files written so far under their temporary names; they take their own names only
    // when the whole export succeeded, and are removed otherwise.
    std::vector<std::unique_ptr<TOutFile>> Staged;
};

namespace {

const QString &zeroSeparator()
{
    static const QString s(QChar(0));
    return s;
}

// The key of a reference: like SpecToStr, but an element that stands for an "other"
// battery slot keeps its negative item, so that it never falls onto the main variable.
QString specKey(const RmvSpec &spec)
{
    if (spec.Item >= 0)
        return SpecToStr(spec);
    RmvSpec rest = spec;
    rest.Item = 0;
    const QString head = SpecQuestionText(rest);
    return head + QLatin1Char('@') + QString::number(spec.Item) + SpecToStr(rest).mid(head.size());
}

quint64 loopKey(int row, qint32 code)
{
    return (quint64(quint32(row)) << 32) | quint32(code);
}

void readSamples(TExportRun &run)
{
    TMVDataSet &ds = run.Samples;
    const int fRid = ds.fieldByName(wire::Respondents.rid.name)->index();
    const int fSid = ds.fieldByName(wire::Respondents.SID.name)->index();
    const int fStatus = ds.fieldByName(wire::Respondents.Status.name)->index();
    const int n = ds.rowCount();
    run.Rids.resize(size_t(n));
    run.Sids.resize(size_t(n));
    run.Statuses.resize(size_t(n));
    for (int r = 0; r < n; ++r) {
        run.Rids[size_t(r)] = ds.rowValue(r, fRid).toInt();
        run.Sids[size_t(r)] = ds.rowValue(r, fSid).toInt();
        run.Statuses[size_t(r)] = ds.rowValue(r, fStatus).toInt();
        if (!run.RowOfRid.contains(run.Rids[size_t(r)]))
            run.RowOfRid.insert(run.Rids[size_t(r)], r);
    }
}

// One question's collection: its variables, keyed by reference text, and the codes each
// respondent gave them.
class TQuestionExport
{
public:
    TQuestionExport(TExportRun &run, TQuestion &q, const std::vector<TQuestion *> &loops,
                    bool innermostIsSelf)
        : mRun(run), mQ(q), mLoops(loops), mInnermostIsSelf(innermostIsSelf)
    {}

    TmvVarObjectList Vars; // the question's variable map (owning until handed over)

    void prepare()
    {
        QStringList keys;
        const TCodeFrame *battery = mQ.BatteryFrame();
        if (mQ.QType != qkLoopBlock && battery && !battery->IsEmpty()) {
            for (int i = 0; i < battery->Count(); ++i)
                keys << mv::Format("#%d@%s", {mQ.Qnumber, battery->CodeStrAt(i)});
        } else {
            keys << QLatin1Char('#') + QString::number(mQ.Qnumber);
        }
        for (const TQuestion *loop : mLoops) {
            const TCodeFrame *codes = loop->BatteryFrame();
            QStringList more;
            if (codes && !codes->IsEmpty())
                for (const QString &key : std::as_const(keys))
                    for (int i = 0; i < codes->Count(); ++i)
                        more << key + QLatin1Char('$') + codes->CodeStrAt(i);
            keys = more;
        }
        for (const QString &text : std::as_const(keys)) {
            const RmvSpec spec = StrToSpec(text);
            auto v = std::make_unique<TExportVar>(false);
            v->Name = specKey(spec);
            v->QNo = spec.QNo;
            v->Item = spec.Item;
            v->Question = &mQ;
            if (!spec.Indexes.isEmpty()) {
                v->Indexes = spec.Indexes;
                v->Loops = QList<TQuestion *>(mLoops.cbegin(), mLoops.cend());
            }
            const QString key = v->Name;
            Vars[key] = std::move(v);
        }
    }

    // Returns false when the question has no answer rows.
    bool collect(TMVDataSet &answers)
    {
        const int n = answers.rowCount();
        if (n == 0)
            return false;
        mPending.reserve(size_t(n));
        const int fRid = answers.fieldByName(wire::QuestionData.rid.name)->index();
        const int fSubs = answers.fieldByName(wire::QuestionData.Subs.name)->index();
        const int fCode = answers.fieldByName(wire::QuestionData.RCode.name)->index();
        const int respondents = int(mRun.Rids.size());

        // The rows of each respondent, in storage order.
        std::vector<int> rowOf(size_t(n), -1);
        std::vector<int> start(size_t(respondents) + 1, 0);
        for (int i = 0; i < n; ++i) {
            const int r = mRun.RowOfRid.value(answers.rowValue(i, fRid).toInt(), -1);
            rowOf[size_t(i)] = r;
            if (r >= 0)
                ++start[size_t(r) + 1];
        }
        for (int r = 0; r < respondents; ++r)
            start[size_t(r) + 1] += start[size_t(r)];
        std::vector<int> order(size_t(start.back()));
        {
            std::vector<int> fill(start.begin(), start.end() - 1);
            for (int i = 0; i < n; ++i)
                if (rowOf[size_t(i)] >= 0)
                    order[size_t(fill[size_t(rowOf[size_t(i)])]++)] = i;
        }

        mElement = std::make_unique<TExportVar>(true);
        mElement->QNo = mQ.Qnumber;
        mElement->Question = &mQ;
        mElement->Name = mv::Format("E%d", {mQ.Qnumber});

        for (int r = 0; r < respondents; ++r) {
            for (int k = start[size_t(r)]; k < start[size_t(r) + 1]; ++k) {
                const int i = order[size_t(k)];
                TExportVar *v = variableOf(answers.rowValue(i, fSubs).toString(), r);
                if (!v)
                    continue;
                touch(v);
                v->AddCode(answers.rowValue(i, fCode).toInt());
            }
            flushRespondent(r);
        }
        const bool keepElement = mElement->Max > 0;
        fillCells(keepElement);
        if (keepElement) {
            const QString key = mElement->Name;
            Vars[key] = std::move(mElement);
        }
        mElement.reset();
        return true;
    }

private:
    struct TSubs
    {
        RmvSpec spec;
        bool rewrite = false;
        TExportVar *var = nullptr; // without rewriting: the row's variable (or none)
    };
    struct TPending
    {
        TExportVar *var;
        qint32 row, rorder, code;
    };

    void touch(TExportVar *v)
    {
        if (v->Count == 0 && v->ZCount == 0)
            mTouched.push_back(v);
    }

    TExportVar *variableOf(const QString &subs, int row)
    {
        auto it = mSubs.find(subs);
        if (it == mSubs.end()) {
            TSubs s;
            s.spec = StrToSpec(subs);
            s.rewrite = s.spec.Item > kExportZBase && !named(mQ.BatteryFrame(), s.spec.Item);
            for (int k = 0; k < s.spec.Indexes.size() && k < int(mLoops.size()); ++k)
                if (s.spec.Indexes.at(k) > kExportZBase
                    && !named(mLoops[size_t(k)]->BatteryFrame(), s.spec.Indexes.at(k)))
                    s.rewrite = true;
            if (!s.rewrite)
                s.var = variableFor(s.spec);
            it = mSubs.insert(subs, s);
        }
        if (!it->rewrite)
            return it->var;
        // Codes above the base that no frame names are the respondent's own entries (open
        // answers as loop codes or elements): they take the respondent's next z slot. Codes
        // the frame names keep their own columns, the ones their labels sit on.
        RmvSpec spec = it->spec;
        for (int k = 0; k < spec.Indexes.size() && k < int(mLoops.size()); ++k) {
            const qint32 value = spec.Indexes.at(k);
            if (value <= kExportZBase || named(mLoops[size_t(k)]->BatteryFrame(), value))
                continue;
            QString ref = QLatin1Char('#') + QString::number(mLoops[size_t(k)]->Qnumber);
            for (int m = 0; m < k; ++m)
                ref += QLatin1Char('$') + QString::number(spec.Indexes.at(m));
            if (const TExportVar *loopVar = find(ref)) {
                const auto o = loopVar->LoopOrders.constFind(loopKey(row, value));
                if (o != loopVar->LoopOrders.cend())
                    spec.Indexes[k] = *o > kExportZBase ? kExportZBase - *o : *o;
            }
        }
        if (spec.Item > kExportZBase && !named(mQ.BatteryFrame(), spec.Item)) {
            touch(mElement.get());
            spec.Item = -mElement->Slot(spec.Item);
        }
        return variableFor(spec);
    }

    static bool named(const TCodeFrame *frame, qint32 code)
    {
        return frame && frame->IndexOfCode(code) >= 0;
    }

    const TExportVar *find(const QString &name) const
    {
        if (auto it = Vars.find(name); it != Vars.end())
            return it->second.get();
        if (auto it = mRun.AllVariables.find(name); it != mRun.AllVariables.end())
            return it->second.get();
        return nullptr;
    }

    TExportVar *variableFor(const RmvSpec &spec)
    {
        const QString key = specKey(spec);
        if (auto it = Vars.find(key); it != Vars.end())
            return it->second.get();
        auto v = std::make_unique<TExportVar>(false);
        v->Name = key;
        v->QNo = spec.QNo;
        v->Item = spec.Item;
        v->Question = &mQ;
        const size_t depth = mLoops.size() - (mInnermostIsSelf && !mLoops.empty() ? 1 : 0);
        if (!spec.Indexes.isEmpty()) {
            v->Indexes = spec.Indexes;
            v->Loops = QList<TQuestion *>(mLoops.cbegin(), mLoops.cbegin() + qsizetype(depth));
        }
        if (v->Indexes.size() != v->Loops.size())
            return nullptr;
        TExportVar *out = v.get();
        Vars[key] = std::move(v);
        return out;
    }

    void flushRespondent(int row)
    {
        for (TExportVar *v : mTouched) {
            const bool loop = v->Question && v->Question->QType == qkLoopBlock;
            for (int i = 0; i < v->Count; ++i) {
                mPending.push_back({v, row, i + 1, v->Codes[size_t(i)]});
                // A code given twice keeps its first slot, as a lookup in slot order finds.
                if (loop && !v->LoopOrders.contains(loopKey(row, v->Codes[size_t(i)])))
                    v->LoopOrders.insert(loopKey(row, v->Codes[size_t(i)]), i + 1);
            }
            for (int i = 0; i < v->ZCount; ++i) {
                const qint32 rorder = kExportZBase + i + 1;
                mPending.push_back({v, row, rorder, v->ZCodes[size_t(i)]});
                if (loop && !v->LoopOrders.contains(loopKey(row, v->ZCodes[size_t(i)])))
                    v->LoopOrders.insert(loopKey(row, v->ZCodes[size_t(i)]), rorder);
            }
            v->ResetCounts();
        }
        mTouched.clear();
    }

    // The question is done, so every variable's slot count is final: place the codes.
    void fillCells(bool keepElement)
    {
        const size_t respondents = mRun.Rids.size();
        auto skip = [&](const TExportVar *v) { return v == mElement.get() && !keepElement; };
        // Every variable that ever took a code holds a table; they all belong to this
        // question, so their slot counts are final now.
        std::vector<TExportVar *> holders;
        for (const auto &[key, v] : Vars)
            if (v->Max + v->ZMax > 0)
                holders.push_back(v.get());
        if (keepElement)
            holders.push_back(mElement.get());
        size_t total = 0;
        for (const TExportVar *v : holders)
            total += respondents * size_t(v->ColumnCount());
        if (holders.empty())
            return;
        auto block = std::make_unique_for_overwrite<qint32[]>(total);
        std::fill_n(block.get(), total, kExportNoCode);
        qint32 *next = block.get();
        for (TExportVar *v : holders) {
            v->Cells = next;
            next += respondents * size_t(v->ColumnCount());
        }
        mRun.CodeStore.push_back(std::move(block));
        for (const TPending &p : mPending) {
            if (skip(p.var))
                continue;
            TExportVar *v = p.var;
            v->Cells[size_t(p.row) * size_t(v->ColumnCount())
                     + size_t(v->ColumnOfOrder(p.rorder))] = p.code;
        }
        mPending.clear();
        mPending.shrink_to_fit();
    }

    TExportRun &mRun;
    TQuestion &mQ;
    const std::vector<TQuestion *> &mLoops;
    bool mInnermostIsSelf;
    std::unique_ptr<TExportVar> mElement;
    QHash<QString, TSubs> mSubs;
    std::vector<TExportVar *> mTouched;
    std::vector<TPending> mPending;
};

// Empties the frames' export fields whatever way the export ends.
class TFrameExportFieldsGuard
{
public:
    explicit TFrameExportFieldsGuard(TCodeFrames *frames) : mFrames(frames) { clear(); }
    ~TFrameExportFieldsGuard() { clear(); }
    TFrameExportFieldsGuard(const TFrameExportFieldsGuard &) = delete;
    TFrameExportFieldsGuard &operator=(const TFrameExportFieldsGuard &) = delete;

private:
    void clear()
    {
        if (!mFrames)
            return;
        for (int i = 0; i < mFrames->Count(); ++i) {
            mFrames->FrameAt(i)->LabelData = nullptr;
            mFrames->FrameAt(i)->VarNames.clear();
        }
    }
    TCodeFrames *mFrames;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Questionnaire: the entry points

void TQuestionnaire::StripTags(QString &text)
{
    static const char *const tags[] = {"<em>",    "</em>",  "<cite>",  "</cite>", "<mark>",
                                       "</mark>", "<html>", "</html>", "<table>", "</table>",
                                       "<tr>",    "</tr>",  "<td>",    "</td>",   "<u>",
                                       "</u>",    "<b>",    "</b>",    "<s>",     "</s>"};
    for (const char *tag : tags)
        text.remove(QLatin1String(tag), Qt::CaseSensitive);
}

QString TQuestionnaire::ChangeFileExt(const QString &fileName, const QString &extension)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? fileName.left(dot) : fileName) + extension;
}

void TQuestionnaire::ExportData(const QString &solicitors, const QString &statuses,
                                const QString &fileName, const QString &syntaxKind,
                                IExportObserver *observer)
{
    // The running export is the one guard against a second one started from its own
    // progress texts (a nested event loop would otherwise free the run under it).
    if (mExporting)
        throw EMVError(QStringLiteral("A data export is running already"));
    const QScopedValueRollback<bool> running(mExporting, true);
    TDataExport(*this, observer).Run(solicitors, statuses, fileName, syntaxKind);
}

// ---------------------------------------------------------------------------------------
// The export

// Tells the observer that a phase runs for the lifetime of the object.
class TDataExport::TPhase
{
public:
    TPhase(IExportObserver *observer, TExportPhase phase) : mObserver(observer), mPhase(phase)
    {
        if (mObserver)
            mObserver->PhaseBegins(mPhase);
    }
    ~TPhase()
    {
        if (mObserver)
            mObserver->PhaseEnds(mPhase);
    }
    TPhase(const TPhase &) = delete;
    TPhase &operator=(const TPhase &) = delete;

private:
    IExportObserver *mObserver;
    TExportPhase mPhase;
};

TDataExport::TDataExport(TQuestionnaire &qnnr, IExportObserver *observer)
    : mQnnr(qnnr), mObserver(observer)
{}

TDataExport::~TDataExport() = default;

std::function<int(const QString &)> &TDataExport::WriteFailureForTests()
{
    static std::function<int(const QString &)> hook;
    return hook;
}

QString TDataExport::SyntaxExtension(const QString &kind)
{
    if (kind == QLatin1String("SPSS"))
        return QStringLiteral(".sps");
    if (kind == QLatin1String("Stata"))
        return QStringLiteral(".do");
    return QStringLiteral(".syn");
}

void TDataExport::Progress(const QString &text)
{
    if (mQnnr.OnProgress)
        mQnnr.OnProgress(text);
    if (mObserver)
        mObserver->Progress(text);
}

void TDataExport::CheckCancel()
{
    if (mObserver && !mObserver->KeepGoing())
        throw EExportCancelled();
}

void TDataExport::Run(const QString &solicitors, const QString &statuses, const QString &fileName,
                      const QString &syntaxKind)
{
    if (fileName.isEmpty())
        return;
    if (TQuestionnaire::ChangeFileExt(fileName, SyntaxExtension(syntaxKind)) == fileName)
        throw EMVError(QStringLiteral("The syntax file would overwrite the data file"));
    if (mRun)
        throw EMVError(QStringLiteral("A data export is running already"));

    const TFrameExportFieldsGuard frameFields(mQnnr.CodeFrames.get());
    struct TRunReset
    {
        std::unique_ptr<TExportRun> &run;
        ~TRunReset() { run.reset(); }
    } runReset{mRun};
    mRun = std::make_unique<TExportRun>();
    mRun->syntaxKind = syntaxKind;

    Fetch(solicitors, statuses);
    CollectQuestions();
    BuildColumns();
    {
        const TPhase phase(mObserver, TExportPhase::Opens);
        WriteOpens(fileName);
    }
    {
        const TPhase phase(mObserver, TExportPhase::Data);
        WriteDataFile(fileName, false);
    }
    {
        const TPhase phase(mObserver, TExportPhase::Labeled);
        WriteDataFile(TQuestionnaire::ChangeFileExt(fileName, QStringLiteral("_labeled.csv")),
                      true);
    }
    {
        const TPhase phase(mObserver, TExportPhase::Syntax);
        WriteSyntax(fileName);
    }
    // Every file is whole: only now do they replace what an earlier export left.
    for (const auto &file : mRun->Staged)
        file->commit();
    mRun->Variables.clear();
    Progress(QStringLiteral("Data exported"));
}

void TDataExport::Fetch(const QString &solicitors, const QString &statuses)
{
    const TPhase phase(mObserver, TExportPhase::Fetch);
    TExportRun &run = *mRun;
    if (!GetRespondents(mQnnr.Name, solicitors, statuses, run.Samples))
        throw EMVError(QStringLiteral("Respondents could not be loaded"));
    if (!GetOpenLabels(mQnnr.Name, run.OpenLabels))
        throw EMVError(QStringLiteral("Open answers could not be loaded"));
    readSamples(run);
}

void TDataExport::CollectQuestions()
{
    TExportRun &run = *mRun;
    std::vector<TQuestion *> loops;
    for (int i = 0; i < mQnnr.Count(); ++i) {
        TQuestion &q = *mQnnr.Items(i);
        if (q.QType == qkBlockEnd) {
            if (q.Flags == qkLoopBlock && !loops.empty())
                loops.pop_back();
            continue;
        }
        const bool isLoop = q.QType == qkLoopBlock;
        // The collection sees the loop stack as it stands: without q while its variables
        // are prepared, with q (a loop block) once its answers come.
        TQuestionExport qx(run, q, loops, isLoop);
        bool answered = false;
        {
            const TPhase phase(mObserver, TExportPhase::Collect);
            qx.prepare();
        }
        if (isLoop)
            loops.push_back(&q);
        {
            TMVDataSet answers;
            {
                const TPhase phase(mObserver, TExportPhase::Fetch);
                if (!GetOneQuestionData(mQnnr.Name, q.Qnumber, answers))
                    throw EMVError(
                        mv::Format("Answers of question %d could not be loaded", {q.Qnumber}));
            }
            const TPhase phase(mObserver, TExportPhase::Collect);
            answered = qx.collect(answers);
        }
        for (auto &[key, var] : qx.Vars)
            run.AllVariables[key] = std::move(var);
        if (answered)
            Progress(mv::Format("%d th question processed", {q.Ord}));
        CheckCancel();
    }
}

void TDataExport::BuildColumns()
{
    const TPhase phase(mObserver, TExportPhase::Columns);
    TExportRun &run = *mRun;
    for (const auto &[name, var] : run.AllVariables)
        run.Variables[var->VarOrderStr(0) + zeroSeparator() + name] = var.get();
    for (const auto &[key, var] : run.Variables)
        for (int slot : var->ColumnSlots())
            run.Columns.push_back({var, slot, {}});
    const QStringList names =
        ExportColumnNames(run.Columns, run.syntaxKind == QLatin1String("Stata"));
    for (size_t c = 0; c < run.Columns.size(); ++c)
        run.Columns[c].name = names.at(qsizetype(c));
}

// Starts a file of the export; it takes its name when the whole export succeeded.
static TOutFile &stage(TExportRun &run, const QString &fileName)
{
    run.Staged.push_back(std::make_unique<TOutFile>(fileName));
    return *run.Staged.back();
}

// The open answers of the exported respondents: each variable that can hold them learns
// which open codes its cells hold, and "_opens.csv" keeps the rows of those codes only.
void TDataExport::WriteOpens(const QString &fileName)
{
    TExportRun &run = *mRun;
    TMVDataSet &opens = run.OpenLabels;
    opens.setFiltered(false);
    if (opens.active()) {
        TField *text = opens.findField(wire::OpenLabels.RText.name);
        TField *code = opens.findField(wire::OpenLabels.RCode.name);
        if (text && code) {
            for (int r = 0; r < opens.rowCount(); ++r) {
                const QVariant c = opens.rowValue(r, code->index());
                if (c.isNull() || run.OpenTexts.contains(c.toInt()))
                    continue;
                // The labeled file shows the text with its line breaks; the quotes are
                // made single as in "_opens.csv".
                QString t = opens.rowValue(r, text->index()).toString();
                t.replace(QLatin1Char('"'), QLatin1Char('\''));
                t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
                run.OpenTexts.insert(c.toInt(), t);
            }
        }
        QSet<qint32> used;
        const size_t respondents = run.Rids.size();
        for (const auto &[name, var] : run.AllVariables) {
            if (!var->Cells || !var->HoldsOpenAnswers())
                continue;
            const size_t cells = respondents * size_t(var->ColumnCount());
            QSet<qint32> mine;
            for (size_t i = 0; i < cells; ++i) {
                const qint32 v = var->Cells[i];
                if (v >= kExportZBase && run.OpenTexts.contains(v))
                    mine.insert(v);
            }
            var->OpenCodes.assign(mine.cbegin(), mine.cend());
            std::sort(var->OpenCodes.begin(), var->OpenCodes.end());
            used.unite(mine);
        }

        // Only the texts of the exported respondents leave the building.
        TMVDataSet kept;
        for (const TFieldDef &def : opens.fieldDefs())
            kept.addFieldDef(def.name, def.dataType, def.size);
        kept.open();
        const int fields = opens.fieldCount();
        QVariantList values;
        for (int r = 0; r < opens.rowCount(); ++r) {
            if (!code || !used.contains(opens.rowValue(r, code->index()).toInt()))
                continue;
            values.clear();
            for (int f = 0; f < fields; ++f) {
                QVariant v = opens.rowValue(r, f);
                if (text && f == text->index()) {
                    QString t = v.toString();
                    t.replace(QLatin1Char('"'), QLatin1Char('\''));
                    t.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
                    t.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
                    t.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
                    v = t;
                }
                values << v;
            }
            kept.appendRecord(values);
        }
        TOutFile &out =
            stage(run, TQuestionnaire::ChangeFileExt(fileName, QStringLiteral("_opens.csv")));
        out.buf() += SaveDataSetToCsv(kept);
        out.close();
    }
    TOutFile &out =
        stage(run, TQuestionnaire::ChangeFileExt(fileName, QStringLiteral("_samples.csv")));
    out.buf() += SaveDataSetToCsv(run.Samples);
    out.close();
}

void TDataExport::WriteDataFile(const QString &fileName, bool labeled)
{
    TExportRun &run = *mRun;
    Progress(QStringLiteral("Writing to Data File"));

    TOutFile &out = stage(run, fileName);
    QByteArray &buf = out.buf();
    buf += "SID, RID,STATUS,";
    for (const TExportColumn &c : run.Columns) {
        buf += c.name.toUtf8();
        buf += ',';
    }
    buf += "\r\n";

    // The variables in column order, each with the labels of its value frame (and, where
    // it can hold them, of the open answers).
    struct TVarOut
    {
        const TExportVar *var;
        int columns;
        bool opens;
        QHash<qint32, QByteArray> *labels;
    };
    std::map<std::pair<const TCodeFrame *, bool>, QHash<qint32, QByteArray>> labelCache;
    std::vector<TVarOut> vars;
    std::vector<int> varOfColumn;
    for (const auto &[key, var] : run.Variables) {
        const bool opens = labeled && var->HoldsOpenAnswers();
        TCodeFrame *frame = labeled ? var->ValueFrame() : nullptr;
        vars.push_back(
            {var, var->ColumnCount(), opens, labeled ? &labelCache[{frame, opens}] : nullptr});
        varOfColumn.insert(varOfColumn.end(), size_t(var->ColumnCount()), int(vars.size() - 1));
    }
    const size_t columnCount = varOfColumn.size();
    auto labelOf = [&](const TVarOut &v, qint32 code) -> const QByteArray & {
        auto it = v.labels->find(code);
        if (it != v.labels->end())
            return *it;
        const TCodeFrame *frame = v.var->ValueFrame();
        QString label = frame ? frame->TextOf(code) : QString();
        // A frame's text may mark its line breaks as backslash-n.
        label.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        if (label.isEmpty() && v.opens && code >= kExportZBase)
            label = run.OpenTexts.value(code); // as typed, with its own line breaks
        if (label.isEmpty())
            label = QString::number(code);
        label.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return *v.labels->insert(code, (QLatin1Char('"') + label + QLatin1Char('"')).toUtf8());
    };

    // Respondents go in blocks: the codes of a block are gathered from the variables into
    // one row-major table first, so that writing a line reads memory in order.
    constexpr size_t kBlock = 64;
    std::vector<qint32> block(kBlock * std::max<size_t>(columnCount, 1));
    const size_t respondents = run.Rids.size();
    for (size_t r0 = 0; r0 < respondents; r0 += kBlock) {
        const size_t n = std::min(kBlock, respondents - r0);
        size_t base = 0;
        for (const TVarOut &v : vars) {
            const size_t cols = size_t(v.columns);
            for (size_t i = 0; i < n; ++i) {
                qint32 *to = block.data() + i * columnCount + base;
                if (!v.var->Cells)
                    std::fill(to, to + cols, kExportNoCode);
                else
                    std::copy_n(v.var->Cells + (r0 + i) * cols, cols, to);
            }
            base += cols;
        }
        for (size_t i = 0; i < n; ++i) {
            const size_t r = r0 + i;
            const qint32 *row = block.data() + i * columnCount;
            // Every line has the header's fields: each column's value (or nothing) and its
            // comma, so that readers that count fields find them all.
            const qsizetype start = buf.size();
            buf.resize(start + 40 + qsizetype(columnCount) * (labeled ? 1 : 12));
            char *const begin = buf.data() + start;
            char *p = begin;
            auto put = [&p](qint32 v) {
                char tmp[12];
                char *t = tmp + sizeof tmp;
                quint32 u = v < 0 ? 0u - quint32(v) : quint32(v);
                do {
                    *--t = char('0' + u % 10);
                    u /= 10;
                } while (u);
                if (v < 0)
                    *--t = '-';
                while (t < tmp + sizeof tmp)
                    *p++ = *t++;
            };
            put(run.Sids[r]);
            *p++ = ',';
            put(run.Rids[r]);
            *p++ = ',';
            put(run.Statuses[r]);
            *p++ = ',';
            if (!labeled) {
                for (size_t c = 0; c < columnCount; ++c) {
                    if (row[c] != kExportNoCode)
                        put(row[c]);
                    *p++ = ',';
                }
                *p++ = '\r';
                *p++ = '\n';
                buf.truncate(start + (p - begin));
            } else {
                buf.truncate(start + (p - begin));
                for (size_t c = 0; c < columnCount; ++c) {
                    if (row[c] != kExportNoCode)
                        buf += labelOf(vars[size_t(varOfColumn[c])], row[c]);
                    buf += ',';
                }
                buf += "\r\n";
            }
            out.spill();
            if ((r + 1) % 50 == 0)
                Progress(mv::Format("%d respondents processed", {qint64(r + 1)}));
            CheckCancel();
        }
    }
    out.close();
}

namespace {

// SPSS keeps at most 120 bytes of a value label and warns about every longer one.
constexpr qsizetype kSpssValueLabelBytes = 120;

// The text cut to at most `bytes` bytes of UTF-8, never inside a character.
QString cutToUtf8Bytes(const QString &text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode();
        const qsizetype width = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (used + width > bytes)
            break;
        used += width;
        i += c >= 0x10000 ? 2 : 1;
    }
    return text.left(i);
}

// A line break inside a label becomes backslash-n: no package takes one in a string.
QString lineBreaksEncoded(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text;
}

} // namespace

void TDataExport::WriteSyntax(const QString &dataFileName)
{
    TExportRun &run = *mRun;
    const QString &kind = run.syntaxKind;
    TCodeFrames &frames = *mQnnr.CodeFrames;
    const bool spss = kind == QLatin1String("SPSS");
    const bool stata = kind == QLatin1String("Stata");
    const bool neutral = !spss && !stata;
    // SPSS: every line after a command's first starts with a blank, so that the file runs
    // under batch rules (INSERT ... SYNTAX=BATCH, INCLUDE) as well as interactive ones.
    const QString more = spss ? QStringLiteral(" ") : QString();

    // Labels as the package reads them. SPSS doubles the quotes inside. Stata takes every
    // label in compound quotes with its macro characters escaped, so that a back quote or
    // a dollar sign stays as written.
    auto quote = [&](QString text) {
        if (neutral)
            return QLatin1Char('"') + text + QLatin1Char('"');
        text = lineBreaksEncoded(text);
        if (spss)
            return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\""))
                   + QLatin1Char('"');
        text.replace(QLatin1Char('`'), QStringLiteral("\\`"));
        text.replace(QLatin1Char('$'), QStringLiteral("\\$"));
        return QStringLiteral("`\"") + text + QStringLiteral("\"'");
    };
    const TCodeFrame::TValueLabelLine valueLine = [&](const QString &code, const QString &text) {
        if (!neutral && !mv::TryStrToInt(code))
            return QString(); // a value that is no number labels nothing there
        const QString label =
            spss ? cutToUtf8Bytes(lineBreaksEncoded(text), kSpssValueLabelBytes) : text;
        return more + code + QStringLiteral("   ") + quote(label) + QStringLiteral("\r\n");
    };

    for (int i = 0; i < frames.Count(); ++i)
        frames.FrameAt(i)->VarNames.clear();

    TOutFile &out = stage(run, TQuestionnaire::ChangeFileExt(dataFileName, SyntaxExtension(kind)));
    out.line(spss ? QStringLiteral("Variable Labels")
                  : QStringLiteral("********* Variable Labels ************"));
    // The columns of a variable that holds open answers get a value-label block of their
    // own: the texts of its open codes label no other variable.
    std::vector<std::pair<const TExportVar *, QStringList>> ownBlocks;
    for (const TExportColumn &c : run.Columns) {
        QString label = c.var->VarLabelText(c.slot);
        TQuestionnaire::StripTags(label);
        if (spss)
            out.line(more + c.name + QLatin1Char(' ') + quote(label));
        else if (stata)
            out.line(QStringLiteral("label variable ") + c.name + QLatin1Char(' ') + quote(label));
        else
            out.line(c.name + QStringLiteral(", ") + quote(label));
        if (!c.var->OpenCodes.empty()) {
            if (ownBlocks.empty() || ownBlocks.back().first != c.var)
                ownBlocks.push_back({c.var, {}});
            ownBlocks.back().second << c.name;
        } else if (TCodeFrame *frame = c.var->ValueFrame(); frame && !c.var->UseName) {
            // An element variable holds codes its battery does not name.
            frame->VarNames << c.name;
        }
    }
    if (spss)
        out.line(more + QLatin1Char('.'));
    out.line(QString());

    QString blocks;
    auto addBlock = [&](const QStringList &names, const QString &definition,
                        const QString &stataName) {
        if (definition.isEmpty() && !neutral)
            return; // a block without values does not parse
        if (spss) {
            blocks += more + QLatin1Char('/') + JoinStrings(names, u',') + QStringLiteral("\r\n")
                      + definition;
        } else if (stata) {
            blocks += mv::Format("label define %s ", {stataName}) + QStringLiteral("\r\n")
                      + definition + QStringLiteral(", replace;\r\n")
                      + QStringLiteral("label value ") + JoinStrings(names, u' ')
                      + QStringLiteral("  ") + stataName + QStringLiteral(";\r\n");
        } else {
            blocks += JoinStrings(names, u',') + QStringLiteral("\r\n") + definition;
        }
    };
    auto stataFrameName = [](const TCodeFrame *frame) {
        return QStringLiteral("cf_")
               + (frame->CFID < 0 ? QLatin1Char('_') + QString::number(-qint64(frame->CFID))
                                  : QString::number(frame->CFID));
    };
    // Value labels of every frame that labels a column, in ascending frame id.
    for (int i = 0; i < frames.Count(); ++i) {
        TCodeFrame &frame = *frames.FrameAt(i);
        if (!frame.VarNames.isEmpty())
            addBlock(frame.VarNames, frame.DefinitionText(valueLine), stataFrameName(&frame));
    }
    // Then the variables with open answers: their frame's codes and their own texts.
    int own = 0;
    for (const auto &[var, names] : ownBlocks) {
        const TCodeFrame *frame = var->UseName ? nullptr : var->ValueFrame();
        QString definition = frame ? frame->DefinitionText(valueLine) : QString();
        for (qint32 code : var->OpenCodes)
            definition +=
                valueLine(QString::number(code), lineBreaksEncoded(run.OpenTexts.value(code)));
        addBlock(names, definition, QStringLiteral("ol_") + QString::number(++own));
    }
    if (spss) {
        // An SPSS value-label command without a block does not parse: leave it out then.
        if (!blocks.isEmpty()) {
            out.line(QStringLiteral("Value Labels "));
            out.write(blocks);
            out.line(more + QLatin1Char('.'));
        }
    } else if (stata) {
        out.line(QStringLiteral("#delimit ;"));
        out.write(blocks);
        out.line(QStringLiteral("#delimit cr"));
    } else {
        out.line(QStringLiteral("********* Value Labels ************"));
        out.write(blocks);
    }
    out.close();
}
