#include "uqnnr_5.h"

#include "codeframe_5.h"
#include "mvdataset.h"
#include "uquestion_5_frames.h"
#include "mvwiretables.h"

#include <QSet>

#include <stdexcept>

TQuestionnaire::TQuestionnaire()
    : QnnrDefaults(std::make_unique<TQuestion>()), CodeFrames(std::make_unique<TCodeFrames>())
{}

TQuestionnaire::~TQuestionnaire()
{
    // Questions first: they may still point at the frames.
    mItems.clear();
    QnnrDefaults.reset();
    CodeFrames.reset();
}

std::unique_ptr<TQuestionnaire> TQuestionnaire::CreateForProject(const QString &projectId)
{
    auto q = std::make_unique<TQuestionnaire>();
    q->Name = projectId;
    return q;
}

int TQuestionnaire::IndexOf(const TQuestion *q) const
{
    for (int i = 0; i < Count(); ++i)
        if (mItems[i].get() == q)
            return i;
    return -1;
}

int TQuestionnaire::AddQuestion(std::unique_ptr<TQuestion> q)
{
    q->SharedFrames = CodeFrames.get();
    mItems.push_back(std::move(q));
    return Count() - 1;
}

void TQuestionnaire::Insert(int index, std::unique_ptr<TQuestion> q)
{
    if (index < 0 || index > Count())
        throw std::out_of_range("TQuestionnaire::Insert: index out of range");
    q->SharedFrames = CodeFrames.get();
    mItems.insert(mItems.begin() + index, std::move(q));
}

std::unique_ptr<TQuestion> TQuestionnaire::Extract(int index)
{
    std::unique_ptr<TQuestion> q = std::move(mItems.at(index));
    mItems.erase(mItems.begin() + index);
    return q;
}

void TQuestionnaire::Move(int from, int to)
{
    if (from == to)
        return;
    std::unique_ptr<TQuestion> q = Extract(from);
    if (to < 0 || to > Count())
        to = Count();
    mItems.insert(mItems.begin() + to, std::move(q));
}

void TQuestionnaire::Reorder(const std::vector<TQuestion *> &order)
{
    if (int(order.size()) != Count())
        throw std::invalid_argument("TQuestionnaire::Reorder: not every question once");
    QHash<const TQuestion *, int> at;
    for (int i = 0; i < Count(); ++i)
        at.insert(mItems[size_t(i)].get(), i);
    std::vector<bool> used(mItems.size(), false);
    for (TQuestion *q : order) {
        const auto it = at.constFind(q);
        if (it == at.cend() || used[size_t(*it)])
            throw std::invalid_argument("TQuestionnaire::Reorder: not every question once");
        used[size_t(*it)] = true;
    }
    std::vector<std::unique_ptr<TQuestion>> items;
    items.reserve(mItems.size());
    for (TQuestion *q : order)
        items.push_back(std::move(mItems[size_t(at.value(q))]));
    mItems = std::move(items);
}

void TQuestionnaire::Delete(int index)
{
    Extract(index);
}

void TQuestionnaire::Clear()
{
    mItems.clear();
}

TQuestion *TQuestionnaire::FindByNumber(int number) const
{
    if (number == -1)
        return nullptr;
    for (const auto &q : mItems)
        if (q->Qnumber == number)
            return q.get();
    return nullptr;
}

// ---------------------------------------------------------------- loading

namespace {

// The tree links of one row, read once so the walk needs no locate per step.
struct TRowLinks
{
    int recNo;
    int number;
    int parent;
    int firstChild;
    int nextSibling;
};

// The first row of each question number. Numbers are mostly 0 to a little over the row
// count: those are found in a table by number, without hashing; others in a hash.
class TFirstRowOfNumber
{
public:
    explicit TFirstRowOfNumber(int rows) : mTable(size_t(rows) * 2 + 64, -1) {}

    // Notes the row unless the number has one already.
    void add(int number, int row)
    {
        if (number >= 0 && size_t(number) < mTable.size()) {
            if (mTable[size_t(number)] < 0)
                mTable[size_t(number)] = row;
        } else if (!mOthers.contains(number)) {
            mOthers.insert(number, row);
        }
    }
    // -1 when no row has the number.
    int find(int number) const
    {
        if (number >= 0 && size_t(number) < mTable.size())
            return mTable[size_t(number)];
        return mOthers.value(number, -1);
    }

private:
    std::vector<int> mTable;
    QHash<int, int> mOthers;
};

void ensureOpen(TMVDataSet &ds)
{
    if (!ds.active())
        ds.open();
}

} // namespace

void TQuestionnaire::LoadQuestionRow(const TQuestionColumns &columns, TMVDataSet &codeOptions,
                                     std::unique_ptr<TCodeOptionRows> &codeOptionRows,
                                     bool &optionsRead)
{
    const int kind = columns.integer(columns.kind, wire::Questions.Kind);
    std::unique_ptr<TQuestion> q = CreateQuestion(kind);
    TQuestion *p = q.get();
    // Added before loading so that a failing column leaves the question with the ones
    // loaded so far, and the list owns it.
    AddQuestion(std::move(q));
    p->LoadFromColumns(columns, &codeOptions, CodeFrames.get());
    p->PreviewMode = true;
    p->SharedFrames = CodeFrames.get();
    // A user-defined form keeps per-code options on its battery elements.
    if (p->QType == qkUserDefinedForm)
        if (TCodeFrame *f = p->BatteryFrame()) {
            qframes::SetQNo(*f, p->Qnumber);
            if (f->Count() > 0 && !optionsRead) {
                codeOptionRows = TCodeOptionRows::Read(codeOptions);
                optionsRead = true;
            }
            if (codeOptionRows)
                f->LoadItemOptions(*codeOptionRows);
            else
                qframes::LoadItemOptions(*f, codeOptions);
        }
}

TQnnrLoadReport TQuestionnaire::LoadFromDataSets(TMVDataSet &questions, TMVDataSet &codeFrames,
                                                 TMVDataSet &codeOptions)
{
    TQnnrLoadReport report;
    LastLoadReport = report;
    // Every row is loaded: a row hidden by a filter would be dropped by the next save.
    questions.setFiltered(false);
    ensureOpen(questions);
    ensureOpen(codeOptions);
    CodeFrames->LoadByQNumber(Name, codeFrames);

    // One pass over the rows: numbers and links, and the first row of every number.
    std::vector<TRowLinks> rows;
    TFirstRowOfNumber byNumber(questions.recordCount()); // number -> index into rows
    {
        TField *fNumber = questions.fieldByName(wire::Questions.Number.name);
        TField *fParent = questions.fieldByName(wire::Questions.Parent.name);
        TField *fFirst = questions.fieldByName(wire::Questions.First_Child.name);
        TField *fNext = questions.fieldByName(wire::Questions.Next_Sibling.name);
        rows.reserve(size_t(questions.recordCount()));
        for (questions.first(); !questions.eof(); questions.next()) {
            auto integer = [](const TField *f) {
                int v = 0;
                f->readInteger(v);
                return v;
            };
            TRowLinks r{questions.recNo(), integer(fNumber), integer(fParent), integer(fFirst),
                        integer(fNext)};
            byNumber.add(r.number, int(rows.size()));
            rows.push_back(r);
        }
    }
    const TQuestionColumns columns(questions);
    std::unique_ptr<TCodeOptionRows> optionRows;
    bool optionsRead = false;
    auto loadRow = [&] { LoadQuestionRow(columns, codeOptions, optionRows, optionsRead); };
    // The walk: the defaults row, then the tree from it (row order without a defaults row),
    // then the rows the tree did not reach.
    auto walk = [&] {
        std::vector<bool> loaded(rows.size(), false);
        const int root = byNumber.find(0);
        if (root < 0) {
            report.rowOrder = true;
            for (size_t i = 0; i < rows.size(); ++i) {
                questions.setRecNo(rows[i].recNo);
                if (rows[i].number < 1)
                    QnnrDefaults->LoadFromColumns(columns, nullptr, nullptr);
                else
                    loadRow();
            }
            return;
        }

        questions.setRecNo(rows[size_t(root)].recNo);
        QnnrDefaults->LoadFromColumns(columns, &codeOptions, nullptr);
        loaded[size_t(root)] = true;

        // The number that follows a row: its first child, else its next sibling, else the
        // next sibling of the nearest ancestor that has one.
        auto nextAfter = [&](int idx) -> int {
            const TRowLinks &r = rows[size_t(idx)];
            if (r.firstChild != 0)
                return r.firstChild;
            if (r.nextSibling != 0)
                return r.nextSibling;
            // Parents that run in a cycle have none: the climb stops when one comes back.
            // Blocks are seldom nested deeply, so the first few steps keep no set.
            QSet<int> climbed;
            int parent = r.parent;
            for (int steps = 0; parent != 0; ++steps) {
                if (steps >= 16) {
                    if (climbed.contains(parent))
                        return 0;
                    climbed.insert(parent);
                }
                const int at = byNumber.find(parent);
                if (at < 0)
                    return 0;
                const TRowLinks &p = rows[size_t(at)];
                if (p.nextSibling != 0)
                    return p.nextSibling;
                parent = p.parent;
            }
            return 0;
        };

        // A number comes back when its first row is loaded already (the defaults row
        // included): the links run in a cycle.
        int next = nextAfter(root);
        while (next != 0) {
            const int at = byNumber.find(next);
            if (at < 0)
                break;
            if (loaded[size_t(at)]) {
                report.cycleStopped = true;
                break;
            }
            questions.setRecNo(rows[size_t(at)].recNo);
            loadRow();
            loaded[size_t(at)] = true;
            next = nextAfter(at);
        }

        // Rows the walk did not reach would be lost at the next save: keep them, in row
        // order.
        for (size_t i = 0; i < rows.size(); ++i) {
            if (loaded[i] || rows[i].number <= 0)
                continue;
            questions.setRecNo(rows[i].recNo);
            loadRow();
            report.appended.append(rows[i].number);
        }
    };

    // Options read code by code leave a filter on their dataset; none is left, also when a
    // row fails to load.
    const auto unfilterOptions = [&codeOptions] {
        codeOptions.setFiltered(false);
        codeOptions.setFilter(QString());
    };
    try {
        walk();
    } catch (...) {
        unfilterOptions();
        throw;
    }
    unfilterOptions();
    LastLoadReport = report;
    return report;
}

// ---------------------------------------------------------------- saving

namespace {

// Removes every row, whatever filter was left on the dataset.
void emptyDataSet(TMVDataSet &ds)
{
    ds.setFiltered(false);
    ds.setFilter(QString());
    ensureOpen(ds);
    ds.clearRows();
    // Nothing is left to log: the rows written next are numbered afresh, so that saving
    // the same questionnaire again gives the same packet.
    ds.mergeChangeLog();
    ds.close();
}

bool copiesDisplayFlags(int kind)
{
    return (kind >= qkTextDisplay && kind <= qkUserDefinedForm) || kind == qkLoopBlock
           || kind == qkPageBlock;
}

} // namespace

void TQuestionnaire::SaveToDataSets(TMVDataSet *questions, TMVDataSet *codeFrames,
                                    TMVDataSet *codeOptions)
{
    if (!questions)
        return;
    if (!codeFrames || !codeOptions)
        throw EDatabaseError(QStringLiteral("Code-frame and code-option datasets are needed"));
    emptyDataSet(*questions);
    emptyDataSet(*codeOptions);
    emptyDataSet(*codeFrames);
    CodeFrames->SaveToDataSet(Name, *codeFrames);
    ensureOpen(*questions);
    ensureOpen(*codeOptions);

    const int displayBits = qfDisplayQName | qfDisplayQTitle;
    int firstNumber = 0;
    bool first = true;
    for (const auto &q : mItems) {
        if (copiesDisplayFlags(q->QType))
            q->Flags = (q->Flags & ~displayBits) | (QnnrDefaults->Flags & displayBits);
        questions->append();
        q->SaveToDataSet(*questions, codeOptions);
        questions->post();
        if (first) {
            firstNumber = q->Qnumber;
            first = false;
        }
    }

    TQuestion &d = *QnnrDefaults;
    d.SetProjectID(Name);
    d.SetQType(qkNull);
    d.Ord = 0;
    d.Qnumber = 0;
    d.Next_Sibling = firstNumber;
    d.First_Child = 0;
    d.Parent = 0;
    questions->append();
    d.SaveToDataSet(*questions, codeOptions);
    questions->post();
}
