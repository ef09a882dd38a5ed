// Data export: the answers of a project's respondents, question by question, into export
// variables; then the data file, its labeled twin, the open answers, the respondents and
// the syntax file that labels the columns.
#include "uqnnr_5_export.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "mvcsv.h"
#include "mvtext.h"
#include "sunit_5_varref.h"
#include "sunit_5_wrappers.h"
#include "uqnnr_5.h"
#include "uqnnr_5_export_p.h"
#include "mvwiretables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <utility>

// ---------------------------------------------------------------------------------------
// TExportVar

int TExportVar::AddCode(int code)
{
    auto put = [](std::vector<qint32> &codes, qint32 &count, qint32 &max, int value) {
        if (size_t(count) < codes.size())
            codes[size_t(count)] = value;
        else
            codes.push_back(value);
        ++count;
        max = std::max(max, count);
        return count;
    };
    if (Question && Question->QType == qkLoopBlock && code >= kExportZBase)
        return -put(ZCodes, ZCount, ZMax, code);
    return put(Codes, Count, Max, code);
}

int TExportVar::Slot(int code)
{
    for (int i = 0; i < Count; ++i)
        if (Codes[size_t(i)] == code)
            return i + 1;
    return AddCode(code);
}

TCodeFrame *TExportVar::ValueFrame() const
{
    if (!Question)
        return nullptr;
    if (UseName || Question->QType == qkLoopBlock)
        return Question->BatteryFrame();
    return Question->CodeFrame();
}

QString TExportVar::VarName(int slot) const
{
    QString s = UseName ? Name : QLatin1Char('q') + QString::number(QNo);
    if (Item > 0)
        s += QLatin1Char('e') + QString::number(Item);
    else if (Item < 0)
        s += QStringLiteral("ez") + QString::number(-Item);
    if (slot > kExportZBase)
        s += QStringLiteral(".z") + QString::number(slot - kExportZBase);
    else if (slot > 0)
        s += QLatin1Char('.') + QString::number(slot);
    else if (slot < 0)
        s += QStringLiteral(".z") + QString::number(-qint64(slot));
    for (qint32 v : Indexes) {
        if (v > kExportZBase)
            s += QStringLiteral("_z") + QString::number(v - kExportZBase);
        else if (v > 0)
            s += QLatin1Char('_') + QString::number(v);
        else if (v < 0)
            s += QStringLiteral("_z") + QString::number(-qint64(v));
    }
    return s;
}

QString TExportVar::VarLabelText(int slot) const
{
    QString head = QStringLiteral("[");
    QString text;
    if (Question) {
        head += Question->QName.isEmpty() ? QLatin1Char('q') + QString::number(Question->Qnumber)
                                          : Question->QName;
        text = Question->ShortCaption();
    }
    if (UseName) {
        head += QStringLiteral("ez") + QString::number(slot);
        text += QStringLiteral(" - OR");
    } else if (Item != 0) {
        head += QLatin1Char('e') + QString::number(Item);
        const TCodeFrame *battery = Question ? Question->BatteryFrame() : nullptr;
        text += QStringLiteral(" - ")
                + (battery ? battery->TextOf(Item) : mv::Format("Element %d", {Item}));
    }
    for (int k = 0; k < Indexes.size(); ++k) {
        const qint32 v = Indexes.at(k);
        const TQuestion *loop = k < Loops.size() ? Loops.at(k) : nullptr;
        const TCodeFrame *battery = loop ? loop->BatteryFrame() : nullptr;
        head += QLatin1Char('s') + QString::number(v);
        text += QStringLiteral(" : ")
                + (battery ? battery->TextOf(v) : QLatin1Char('$') + QString::number(v));
    }
    if (slot > 0) {
        head += QLatin1Char('_') + QString::number(slot);
        text += QLatin1Char('_') + QString::number(slot);
    } else if (slot < 0) {
        head += QStringLiteral("_z") + QString::number(-qint64(slot));
        text += QStringLiteral(" - OR_") + QString::number(-qint64(slot));
    }
    head += QLatin1Char(']');
    return head + QStringLiteral(" :: ") + text;
}

QString TExportVar::VarLabel(int slot) const
{
    return QLatin1Char('"') + VarLabelText(slot) + QLatin1Char('"');
}

QString TExportVar::VarOrderStr(int slot) const
{
    static const QString unbuildable = QStringLiteral("xxxxxxxx");
    QString s;
    for (int k = 0; k < Indexes.size(); ++k) {
        const qint32 v = Indexes.at(k);
        if (v == 0)
            continue;
        const TQuestion *loop = k < Loops.size() ? Loops.at(k) : nullptr;
        if (!loop)
            return unbuildable;
        if (v > 0)
            s += mv::Format("%8.8x%8.8x", {loop->Ord, v});
        else
            s += mv::Format("%8.8x9%7.7x", {loop->Ord, -qint64(v)});
    }
    if (!Question)
        return unbuildable;
    s += mv::Format("%8.8x", {Question->Ord});
    if (Item > 0)
        s += mv::Format("%8.8x", {Item});
    else if (Item < 0)
        s += mv::Format("z%7.7x", {-qint64(Item)});
    if (slot > 0)
        s += mv::Format(".%7.7x", {slot});
    return s;
}

QList<int> TExportVar::ColumnSlots() const
{
    if (Max + ZMax <= 1)
        return {0};
    QList<int> out;
    out.reserve(Max + ZMax);
    for (int s = 1; s <= Max; ++s)
        out << s;
    for (int s = 1; s <= ZMax; ++s)
        out << -s;
    return out;
}

int TExportVar::ColumnOfOrder(int rorder) const
{
    if (Max + ZMax <= 1)
        return 0;
    return rorder > kExportZBase ? Max + (rorder - kExportZBase) - 1 : rorder - 1;
}

// ---------------------------------------------------------------------------------------
// Column names

namespace {

constexpr int kStataNameMax = 32;

QString stataName(const QString &name)
{
    QString s;
    s.reserve(name.size());
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')
                        || (u >= '0' && u <= '9') || u == '_';
        s += ok ? c : QLatin1Char('_');
    }
    if (s.isEmpty() || (s.at(0) >= QLatin1Char('0') && s.at(0) <= QLatin1Char('9')))
        s.prepend(QLatin1Char('_'));
    return s.left(kStataNameMax);
}

} // namespace

QStringList ExportColumnNames(const std::vector<TExportColumn> &columns, bool stata)
{
    QStringList base;
    base.reserve(qsizetype(columns.size()));
    for (const TExportColumn &c : columns) {
        const QString name = c.var->VarName(c.slot);
        base << (stata ? stataName(name) : name);
    }
    const QSet<QString> wanted(base.cbegin(), base.cend());
    QSet<QString> used;
    QStringList out(base.size());
    // Columns that hold codes choose first, so that a column that stayed empty gives way.
    std::vector<size_t> order(columns.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return columns[a].var->Cells && !columns[b].var->Cells;
    });
    for (size_t i : order) {
        const QString &name = base.at(qsizetype(i));
        QString chosen = name;
        for (int k = 2; used.contains(chosen); ++k) {
            const QString suffix = QLatin1Char('_') + QString::number(k);
            const QString head = stata ? name.left(kStataNameMax - suffix.size()) : name;
            chosen = head + suffix;
            if (wanted.contains(chosen))
                chosen = name;   // another column's own name: keep counting
        }
        used.insert(chosen);
        out[qsizetype(i)] = chosen;
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Questionnaire: helpers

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

void letMessagesRun()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

class TStopwatch
{
public:
    explicit TStopwatch(qint64 &into) : mInto(into) { mTimer.start(); }
    ~TStopwatch() { mInto += mTimer.nsecsElapsed(); }
    TStopwatch(const TStopwatch &) = delete;
    TStopwatch &operator=(const TStopwatch &) = delete;

private:
    qint64 &mInto;
    QElapsedTimer mTimer;
};

// A file written through a buffer; any failure raises EFileError naming the file.
class TOutFile
{
public:
    explicit TOutFile(const QString &name) : mFile(name)
    {
        if (!mFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EFileError(mv::Format("Cannot create file \"%s\": %s",
                                        {name, mFile.errorString()}));
        mBuf.reserve(kChunk + 4096);
    }
    QByteArray &buf() { return mBuf; }
    void write(const QString &text) { mBuf += text.toUtf8(); spill(); }
    void line(const QString &text) { mBuf += text.toUtf8(); mBuf += "\r\n"; spill(); }
    void spill()
    {
        if (mBuf.size() >= kChunk)
            flush();
    }
    void close()
    {
        flush();
        if (!mFile.flush())
            fail();
        mFile.close();
    }

private:
    static constexpr qsizetype kChunk = 1 << 20;
    void flush()
    {
        if (!mBuf.isEmpty() && mFile.write(mBuf) != mBuf.size())
            fail();
        mBuf.clear();
    }
    [[noreturn]] void fail()
    {
        throw EFileError(mv::Format("Cannot write file \"%s\": %s",
                                    {mFile.fileName(), mFile.errorString()}));
    }
    QFile mFile;
    QByteArray mBuf;
};

void writeBytes(const QString &fileName, const QByteArray &bytes)
{
    TOutFile f(fileName);
    f.buf() += bytes;
    f.close();
}

// Reads the respondent columns and answers the row of each respondent id.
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
    {
    }

    TmvVarObjectList Vars;   // the question's variable map (owning until handed over)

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
        TExportVar *var = nullptr;   // without rewriting: the row's variable (or none)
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
            s.rewrite = s.spec.Item > kExportZBase;
            for (int k = 0; k < s.spec.Indexes.size() && k < int(mLoops.size()); ++k)
                if (s.spec.Indexes.at(k) > kExportZBase)
                    s.rewrite = true;
            if (!s.rewrite)
                s.var = variableFor(s.spec);
            it = mSubs.insert(subs, s);
        }
        if (!it->rewrite)
            return it->var;
        RmvSpec spec = it->spec;
        for (int k = 0; k < spec.Indexes.size() && k < int(mLoops.size()); ++k) {
            const qint32 value = spec.Indexes.at(k);
            if (value <= kExportZBase)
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
        if (spec.Item > kExportZBase) {
            touch(mElement.get());
            spec.Item = -mElement->Slot(spec.Item);
        }
        return variableFor(spec);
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
            v->Cells[size_t(p.row) * size_t(v->ColumnCount()) + size_t(v->ColumnOfOrder(p.rorder))] =
                p.code;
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

QString syntaxExtension(const QString &kind)
{
    if (kind == QLatin1String("SPSS"))
        return QStringLiteral(".sps");
    if (kind == QLatin1String("Stata"))
        return QStringLiteral(".do");
    return QStringLiteral(".syn");
}

} // namespace

// ---------------------------------------------------------------------------------------
// Questionnaire: the export

void TQuestionnaire::StripTags(QString &text)
{
    static const char *const tags[] = {
        "<em>", "</em>", "<cite>", "</cite>", "<mark>", "</mark>", "<html>", "</html>",
        "<table>", "</table>", "<tr>", "</tr>", "<td>", "</td>", "<u>", "</u>",
        "<b>", "</b>", "<s>", "</s>"};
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
                                const QString &fileName, const QString &syntaxKind)
{
    if (fileName.isEmpty())
        return;
    if (ChangeFileExt(fileName, syntaxExtension(syntaxKind)) == fileName)
        throw EMVError(QStringLiteral("The syntax file would overwrite the data file"));

    LastExportStats = {};
    TExportStats &stats = LastExportStats;
    const TFrameExportFieldsGuard frameFields(CodeFrames.get());
    struct TRunReset
    {
        std::unique_ptr<TExportRun> &run;
        ~TRunReset() { run.reset(); }
    } runReset{mExport};
    mExport = std::make_unique<TExportRun>();
    TExportRun &run = *mExport;
    run.syntaxKind = syntaxKind;
    auto progress = [this](const QString &text) {
        if (OnProgress)
            OnProgress(text);
    };

    {
        TStopwatch sw(stats.requestsNs);
        if (!GetRespondents(Name, solicitors, statuses, run.Samples))
            throw EMVError(QStringLiteral("Respondents could not be loaded"));
        if (!GetOpenLabels(Name, run.OpenLabels))
            throw EMVError(QStringLiteral("Open answers could not be loaded"));
        readSamples(run);
    }
    stats.respondents = int(run.Rids.size());

    std::vector<TQuestion *> loops;
    for (int i = 0; i < Count(); ++i) {
        TQuestion &q = *Items(i);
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
            TStopwatch sw(stats.collectNs);
            qx.prepare();
        }
        if (isLoop)
            loops.push_back(&q);
        {
            TMVDataSet answers;
            {
                TStopwatch sw(stats.requestsNs);
                if (!GetOneQuestionData(Name, q.Qnumber, answers))
                    throw EMVError(mv::Format("Answers of question %d could not be loaded",
                                              {q.Qnumber}));
            }
            TStopwatch sw(stats.collectNs);
            answered = qx.collect(answers);
        }
        if (answered) {
            progress(mv::Format("%d th question processed", {q.Ord}));
            letMessagesRun();
        }
        for (auto &[key, var] : qx.Vars)
            run.AllVariables[key] = std::move(var);
    }

    {
        TStopwatch sw(stats.columnsNs);
        for (const auto &[name, var] : run.AllVariables)
            run.Variables[var->VarOrderStr(0) + zeroSeparator() + name] = var.get();
        for (const auto &[key, var] : run.Variables)
            for (int slot : var->ColumnSlots())
                run.Columns.push_back({var, slot, {}});
        const QStringList names =
            ExportColumnNames(run.Columns, syntaxKind == QLatin1String("Stata"));
        for (size_t c = 0; c < run.Columns.size(); ++c)
            run.Columns[c].name = names.at(qsizetype(c));
        stats.columns = int(run.Columns.size());
    }

    {
        TStopwatch sw(stats.opensNs);
        TMVDataSet &opens = run.OpenLabels;
        opens.setFiltered(false);
        if (opens.active()) {
            TField *text = opens.findField(wire::OpenLabels.RText.name);
            TField *code = opens.findField(wire::OpenLabels.RCode.name);
            for (opens.first(); !opens.eof(); opens.next()) {
                if (text) {
                    QString t = text->asString();
                    t.replace(QLatin1Char('"'), QLatin1Char('\''));
                    t.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
                    t.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
                    t.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
                    if (t != text->asString()) {
                        opens.edit();
                        text->setAsString(t);
                        opens.post();
                    }
                    if (code && !code->isNull() && !run.OpenTexts.contains(code->asInteger()))
                        run.OpenTexts.insert(code->asInteger(), t);
                }
            }
            writeBytes(ChangeFileExt(fileName, QStringLiteral("_opens.csv")),
                       SaveDataSetToCsv(opens));
        }
        writeBytes(ChangeFileExt(fileName, QStringLiteral("_samples.csv")),
                   SaveDataSetToCsv(run.Samples));
    }

    {
        TStopwatch sw(stats.dataNs);
        WriteDataFile(fileName, false);
    }
    {
        TStopwatch sw(stats.labeledNs);
        WriteDataFile(ChangeFileExt(fileName, QStringLiteral("_labeled.csv")), true);
    }
    {
        TStopwatch sw(stats.syntaxNs);
        WriteSyntax(fileName, syntaxKind);
    }
    run.Variables.clear();
    progress(QStringLiteral("Data exported"));
}

void TQuestionnaire::WriteDataFile(const QString &fileName, bool labeled)
{
    if (!mExport)
        throw EMVError(QStringLiteral("No data export is running"));
    TExportRun &run = *mExport;
    if (OnProgress)
        OnProgress(QStringLiteral("Writing to Data File"));

    TOutFile out(fileName);
    QByteArray &buf = out.buf();
    buf += "SID, RID,STATUS,";
    for (const TExportColumn &c : run.Columns) {
        buf += c.name.toUtf8();
        buf += ',';
    }
    buf += "\r\n";

    // The variables in column order, each with the labels of its value frame.
    struct TVarOut
    {
        const TExportVar *var;
        int columns;
        QHash<qint32, QByteArray> *labels;
    };
    std::map<const TCodeFrame *, QHash<qint32, QByteArray>> labelCache;
    std::vector<TVarOut> vars;
    std::vector<int> varOfColumn;
    for (const auto &[key, var] : run.Variables) {
        TCodeFrame *frame = labeled ? var->ValueFrame() : nullptr;
        vars.push_back({var, var->ColumnCount(), labeled ? &labelCache[frame] : nullptr});
        varOfColumn.insert(varOfColumn.end(), size_t(var->ColumnCount()), int(vars.size() - 1));
    }
    const size_t columnCount = varOfColumn.size();
    auto labelOf = [&](const TVarOut &v, qint32 code) -> const QByteArray & {
        auto it = v.labels->find(code);
        if (it != v.labels->end())
            return *it;
        const TCodeFrame *frame = v.var->ValueFrame();
        QString label = frame ? frame->TextOf(code) : QString();
        if (label.isEmpty() && code >= kExportZBase)
            label = run.OpenTexts.value(code, QString::number(code));
        label.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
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
            // A line stops right after its last value; the commas of empty columns before
            // a value are written when the value comes.
            const qsizetype start = buf.size();
            buf.resize(start + 40 + (labeled ? 0 : qsizetype(columnCount) * 12));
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
            qsizetype pending = 0;
            if (!labeled) {
                for (size_t c = 0; c < columnCount; ++c) {
                    if (row[c] == kExportNoCode) {
                        ++pending;
                        continue;
                    }
                    for (; pending > 0; --pending)
                        *p++ = ',';
                    put(row[c]);
                    pending = 1;
                }
                *p++ = '\r';
                *p++ = '\n';
                buf.truncate(start + (p - begin));
            } else {
                buf.truncate(start + (p - begin));
                for (size_t c = 0; c < columnCount; ++c) {
                    if (row[c] == kExportNoCode) {
                        ++pending;
                        continue;
                    }
                    if (pending)
                        buf.append(pending, ',');
                    buf += labelOf(vars[size_t(varOfColumn[c])], row[c]);
                    pending = 1;
                }
                buf += "\r\n";
            }
            out.spill();
            if ((r + 1) % 50 == 0 && OnProgress)
                OnProgress(mv::Format("%d respondents processed", {qint64(r + 1)}));
            letMessagesRun();
        }
    }
    out.close();
}

void TQuestionnaire::WriteSyntax(const QString &dataFileName, const QString &kind)
{
    if (!mExport)
        throw EMVError(QStringLiteral("No data export is running"));
    TExportRun &run = *mExport;
    const bool spss = kind == QLatin1String("SPSS");
    const bool stata = kind == QLatin1String("Stata");
    const bool neutral = !spss && !stata;

    // Labels as the package reads them: SPSS doubles the quotes inside, Stata takes a
    // text holding quotes in compound quotes; neither takes a line break in a string.
    auto quote = [&](QString text) {
        if (neutral)
            return QLatin1Char('"') + text + QLatin1Char('"');
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
        text.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        if (spss)
            return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\""))
                   + QLatin1Char('"');
        if (text.contains(QLatin1Char('"')))
            return QStringLiteral("`\"") + text + QStringLiteral("\"'");
        return QLatin1Char('"') + text + QLatin1Char('"');
    };
    const TCodeFrame::TValueLabelLine valueLine = [&](const QString &code, const QString &text) {
        if (!neutral && !mv::TryStrToInt(code))
            return QString();   // a value that is no number labels nothing there
        return code + QStringLiteral("   ") + quote(text) + QStringLiteral("\r\n");
    };

    for (int i = 0; i < CodeFrames->Count(); ++i)
        CodeFrames->FrameAt(i)->VarNames.clear();

    TOutFile out(ChangeFileExt(dataFileName, syntaxExtension(kind)));
    out.line(spss ? QStringLiteral("Variable Labels")
                  : QStringLiteral("********* Variable Labels ************"));
    for (const TExportColumn &c : run.Columns) {
        QString label = c.var->VarLabelText(c.slot);
        StripTags(label);
        if (spss)
            out.line(c.name + QLatin1Char(' ') + quote(label));
        else if (stata)
            out.line(QStringLiteral("label variable ") + c.name + QLatin1Char(' ') + quote(label));
        else
            out.line(c.name + QStringLiteral(", ") + quote(label));
        if (TCodeFrame *frame = c.var->ValueFrame())
            frame->VarNames << c.name;
    }
    if (spss)
        out.line(QStringLiteral("."));
    out.line(QString());

    // Value labels of every frame that labels a column, in ascending frame id.
    QString blocks;
    for (int i = 0; i < CodeFrames->Count(); ++i) {
        TCodeFrame &frame = *CodeFrames->FrameAt(i);
        if (frame.VarNames.isEmpty())
            continue;
        frame.LabelData = run.OpenLabels.active() ? &run.OpenLabels : nullptr;
        const QString definition = frame.DefinitionText(valueLine);
        frame.LabelData = nullptr;
        if (definition.isEmpty() && !neutral)
            continue;   // a block without values does not parse
        if (spss) {
            blocks += QLatin1Char('/') + JoinStrings(frame.VarNames, u',') + QStringLiteral("\r\n")
                      + definition;
        } else if (stata) {
            const QString id = frame.CFID < 0 ? QLatin1Char('_') + QString::number(-qint64(frame.CFID))
                                              : QString::number(frame.CFID);
            blocks += mv::Format("label define cf_%s ", {id}) + QStringLiteral("\r\n") + definition
                      + QStringLiteral(";\r\n") + QStringLiteral("label value ")
                      + JoinStrings(frame.VarNames, u' ') + QStringLiteral("  cf_") + id
                      + QStringLiteral(";\r\n");
        } else {
            blocks += JoinStrings(frame.VarNames, u',') + QStringLiteral("\r\n") + definition;
        }
    }
    run.OpenLabels.setFiltered(false);
    if (spss) {
        // An SPSS value-label command without a block does not parse: leave it out then.
        if (!blocks.isEmpty()) {
            out.line(QStringLiteral("Value Labels "));
            out.write(blocks);
            out.line(QStringLiteral("."));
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
