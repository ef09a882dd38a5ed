// Fieldwork of the demo projects: two solicitors, about 500 respondents with a realistic
// mix of statuses, answers generated from the stored questionnaire (its kinds, frames,
// blocks and loops), quota definitions and completes, open-coding groups and messages.
// Everything is drawn from one fixed seed, so that a fresh database always holds the same
// data.
#include "serverfieldworkdemo.h"

#include "mvquestionkinds.h"
#include "mvtext.h"
#include "serverfieldwork.h"
#include "serverquotas.h"

#include <QHash>
#include <QSet>

#include <map>
#include <QRegularExpression>

#include <random>

namespace survey {

namespace {

// Every project's generator starts from this value. Changing it, or changing the order of any draw
// below, changes all generated data.
constexpr quint32 kDemoSeed = 20261213;
// Together with kTestRespondents, this sizes the id block reserved per project. The welcome
// message in SeedFieldworkDemo repeats both counts in its text.
constexpr int kWebRespondents = 480;
constexpr int kTestRespondents = 20;

// Holds one qdef row with only the fields the generator reads. An if, loop or page block holds the
// rows up to its block end in children.
struct TItem
{
    int number = 0, kind = 0, flags = 0, syncB = 0, syncC = 0, fsize = 0;
    QString validC, options;
    QList<TItem> children;
};

// One generated answer, kept before its codes are final. pid is added only when the rows for the
// answers table are built.
struct TAnswer
{
    qint64 rid;
    int qno;
    QString subs;
    int rcode;
    QString rtext;
    bool open; // rcode is an index into the open codes handed out at the end
};

const char *const kFirstNames[] = {"Anna", "Ben", "Chloe", "David", "Emma", "Finn", "Grace",
                                   "Hugo", "Ida", "Jonas", "Kira",  "Leo",  "Mia",  "Noah"};
const char *const kLastNames[] = {"Berg",   "Castro", "Dahl",   "Evans", "Fischer", "Garcia",
                                  "Hansen", "Ito",    "Jensen", "Kim",   "Lopez",   "Meyer"};
const char *const kRegions[] = {"North", "South", "East", "West"};
const char *const kOpenTexts[] = {
    "Friendly staff",    "The coffee is always fresh", "Too crowded at lunch",
    "Great pastries",    "Prices are a bit high",      "Nice view of the harbour",
    "Fast service",      "Quiet place to work",        "More vegan options please",
    "Music is too loud", "Love the seasonal blends",   "Hard to find a seat",
    "Clean and cosy",    "Staff remembered my order",  "Wi-Fi could be better",
};

// Wraps mt19937 so that every draw goes through below(). between(lo, hi) is inclusive: between(1,
// 3) gives 1, 2 or 3, and it gives lo when hi < lo. chance(40) is true for 40 of the 100 values of
// below(100).
class TRng
{
public:
    explicit TRng(quint32 seed) : mGen(seed) {}
    // A value in [0, n).
    int below(int n) { return n <= 1 ? 0 : int(mGen() % quint32(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }

private:
    std::mt19937 mGen; // its sequence is fixed by the standard
};

// Items in questionnaire order, nested by their blocks.
QList<TItem> loadItems(TDb &db, qint64 pid)
{
    QList<TItem> top;
    const QList<TRowValues> rows = db.all(
        QStringLiteral("select number, kind, flags, syncb, syncc, fsize, validc, options from "
                       "qdef where pid = ? and number > 0 order by ord, seq"),
        {pid});
    // open holds indices rather than references. current() walks the path from top again for each
    // row, so its pointer is fresh even after appends have reallocated a list.
    QList<int> open; // child-index path of the open blocks
    const auto current = [&]() -> QList<TItem> & {
        QList<TItem> *list = &top;
        for (int i : open)
            list = &(*list)[i].children;
        return *list;
    };
    for (const TRowValues &r : rows) {
        TItem it;
        it.number = r.at(0).toInt();
        it.kind = r.at(1).toInt();
        it.flags = r.at(2).toInt();
        it.syncB = r.at(3).toInt();
        it.syncC = r.at(4).toInt();
        it.fsize = r.at(5).toInt();
        it.validC = r.at(6).toString();
        it.options = r.at(7).toString();
        // A block end closes the innermost open block and is not stored itself; a block end with
        // nothing open is dropped.
        if (it.kind == qkBlockEnd) {
            if (!open.isEmpty())
                open.removeLast();
            continue;
        }
        QList<TItem> &list = current();
        list.append(it);
        // Only these three kinds open a block. The index is that of the item just appended, so the
        // rows that follow land in its children.
        if (it.kind == qkIfBlock || it.kind == qkLoopBlock || it.kind == qkPageBlock)
            open.append(int(list.size()) - 1);
    }
    return top;
}

// Splits on line breaks and semicolons, trims, and drops blank parts, so "#1=2;\r\n#3=4" gives two
// lines. The callers pair condition i with frame code i.
QStringList conditionLines(const QString &text)
{
    static const QRegularExpression sep(QStringLiteral("[\\r\\n;]+"));
    QStringList out;
    for (const QString &s : text.split(sep, Qt::SkipEmptyParts))
        if (!mv::Trim(s).isEmpty())
            out.append(mv::Trim(s));
    return out;
}

// Reads key=value lines, comparing the trimmed key with mv::SameText; the first match wins. A line
// that starts with '=' has no key and is skipped. An unknown key gives the empty text, which askIf
// treats as no condition.
QString optionValue(const QString &options, const QString &key)
{
    for (const QString &line : mv::SplitLines(options)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && mv::SameText(mv::Trim(line.left(eq)), key))
            return mv::Trim(line.mid(eq + 1));
    }
    return {};
}

// One respondent's interview.
class TInterview
{
public:
    // Keeps references to the shared generator and the frame table, so both must outlive the
    // interview. All interviews draw from the one generator in turn.
    TInterview(TRng &rng, const QHash<int, QList<QPair<int, QString>>> &frames, qint64 rid)
        : mRng(rng), mFrames(frames), mRid(rid)
    {}

    // Rows are kept in the order they were generated; loop() reads them backwards.
    QList<TAnswer> answers;
    // Question numbers that got an answer, in order and with repeats; seedProject removes the
    // repeats.
    QList<int> asked;
    int budget = 1 << 30; // items still to answer before the interview breaks off
    bool stopAtQuota = false;
    bool screenOut = false; // the respondent is under age and is skipped out
    bool ended = false;
    // A running index of open answers across all interviews. seedProject passes it in and reads it
    // back, so each open answer's index is unique within the project.
    int openCount = 0;

    // Items are walked in order. Blocks use no budget; every other item takes one unit before it
    // is asked, so with a budget of 1 the first question is asked and the second ends the
    // interview. Once ended is set, every level of the recursion returns at its next item.
    void run(const QList<TItem> &items, const QString &suffix)
    {
        for (const TItem &it : items) {
            if (ended)
                return;
            switch (it.kind) {
            case qkIfBlock:
            case qkPageBlock:
                // An AskIf that cannot be read counts as true here, so its block is entered.
                if (askIf(it))
                    run(it.children, suffix);
                break;
            case qkLoopBlock:
                loop(it, suffix);
                break;
            default:
                if (budget-- <= 0) {
                    ended = true;
                    return;
                }
                question(it, suffix);
            }
        }
    }

private:
    TRng &mRng;
    const QHash<int, QList<QPair<int, QString>>> &mFrames;
    qint64 mRid;
    // Keyed by the full reference, suffix included. holds() only looks up plain "#n" keys, so
    // answers inside loops or per element never feed conditions.
    QHash<QString, QList<int>> mValues; // top-level answers by reference

    // A frame id that is not present gives an empty list.
    QList<QPair<int, QString>> frame(int id) const { return mFrames.value(id); }
    // The answer codes come from SyncC when it is set, and from the question's own frame
    // otherwise.
    QList<QPair<int, QString>> answerFrame(const TItem &it) const
    {
        return frame(it.syncC ? it.syncC : it.number);
    }
    // The elements come from SyncB when it is set, and otherwise from the frame stored under the
    // negated question number.
    QList<QPair<int, QString>> battery(const TItem &it) const
    {
        return frame(it.syncB ? it.syncB : -it.number);
    }

    void add(const TItem &it, const QString &subs, int code, const QString &text = {},
             bool open = false)
    {
        answers.append({mRid, it.number, subs, code, text, open});
        mValues[subs].append(code);
    }

    QString openText() { return QLatin1String(kOpenTexts[mRng.below(std::size(kOpenTexts))]); }

    // Stores the running index rather than a code; seedProject turns it into a real open code once
    // the total is known.
    void addOpen(const TItem &it, const QString &subs)
    {
        add(it, subs, openCount++, openText(), true);
    }

    // "#n op v" atoms joined by "and" or "&"; unknown atoms give `unknown`.
    bool holds(const QString &condition, bool unknown) const
    {
        static const QRegularExpression join(QStringLiteral("\\s+and\\s+|&"),
                                             QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression atom(
            QStringLiteral("^\\(?\\s*#(\\d+)\\s*(<=|>=|<>|=|<|>)\\s*(-?\\d+)\\s*\\)?$"));
        const QStringList parts = condition.split(join, Qt::SkipEmptyParts);
        // An empty condition answers unknown, just as an atom that does not match the pattern
        // does.
        if (parts.isEmpty())
            return unknown;
        for (const QString &p : parts) {
            const auto m = atom.match(mv::Trim(p));
            if (!m.hasMatch())
                return unknown;
            const QList<int> vals = mValues.value(QLatin1Char('#') + m.captured(1));
            const QString op = m.captured(2);
            const int v = m.captured(3).toInt();
            bool ok = false;
            if (op == QLatin1String("<>")) {
                ok = !vals.contains(v);
            } else {
                for (int x : vals) {
                    ok = ok || (op == QLatin1String("=") && x == v)
                         || (op == QLatin1String("<") && x < v)
                         || (op == QLatin1String("<=") && x <= v)
                         || (op == QLatin1String(">") && x > v)
                         || (op == QLatin1String(">=") && x >= v);
                }
            }
            if (!ok)
                return false;
        }
        return true;
    }

    // Blocks without an AskIf option are always entered.
    bool askIf(const TItem &it) const
    {
        const QString cond = optionValue(it.options, QStringLiteral("AskIf"));
        return cond.isEmpty() || holds(cond, true);
    }

    // A code of a frame, earlier codes a little more likely (so charts are not flat).
    int pick(const QList<QPair<int, QString>> &codes)
    {
        // codes must not be empty. The smaller of two draws favours low indices. In 40% of cases a
        // further draw below n - min is added, which keeps the result within 0 to n - 1. Example
        // with n = 5 and draws 3 and 1: index 1, or 1 to 4 with the extra draw.
        const int n = int(codes.size());
        const int a = mRng.below(n), b = mRng.below(n);
        return codes.at(std::min(a, b) + (mRng.chance(40) ? mRng.below(n - std::min(a, b)) : 0))
            .first;
    }

    // Aims for 1 to min(most, size) distinct codes, and always wants at least one; codes must not
    // be empty. Repeated draws are discarded and the search stops after 50 draws, so fewer codes
    // than wanted can come back.
    QList<int> pickSeveral(const QList<QPair<int, QString>> &codes, int most)
    {
        QList<int> out;
        const int want = mRng.between(1, std::max(1, std::min(most, int(codes.size()))));
        for (int guard = 0; out.size() < want && guard < 50; ++guard) {
            const int c = codes.at(mRng.below(int(codes.size()))).first;
            if (!out.contains(c))
                out.append(c);
        }
        return out;
    }

    // A loop without elements is skipped entirely: its children are not run and it is not added to
    // asked.
    void loop(const TItem &it, const QString &suffix)
    {
        const auto codes = battery(it);
        if (codes.isEmpty())
            return;
        // Iterate over the elements chosen in the last question that offered them all.
        QList<int> iterations;
        QList<int> all;
        for (const auto &c : codes)
            all.append(c.first);
        // Walks back to the newest plain answer (no $ or @ in its reference) whose code is one of
        // the loop's elements. It then gathers that question's consecutive earlier answers,
        // prepending each, so the iterations keep their stored order. Example: answers of #4 with
        // codes 2 and 5, both elements, give iterations 2 and 5.
        for (auto a = answers.crbegin(); a != answers.crend() && iterations.isEmpty(); ++a) {
            if (!all.contains(a->rcode) || a->subs.contains(u'$') || a->subs.contains(u'@'))
                continue;
            for (auto b = a; b != answers.crend() && b->qno == a->qno; ++b)
                if (all.contains(b->rcode) && !iterations.contains(b->rcode))
                    iterations.prepend(b->rcode);
        }
        // When no earlier answer names an element, one to three elements are drawn at random.
        if (iterations.isEmpty())
            iterations = pickSeveral(codes, 3);
        // The loop itself gets one answer per iteration under its own reference, stored before its
        // children run.
        const QString ref = QLatin1Char('#') + QString::number(it.number) + suffix;
        for (int c : iterations)
            add(it, ref, c);
        asked.append(it.number);
        for (int c : iterations) {
            // Each iteration appends $code to the suffix, so a question in a loop nested inside
            // another loop gets references such as "#9$2$5".
            run(it.children, suffix + QLatin1Char('$') + QString::number(c));
            if (ended)
                return;
        }
    }

    void question(const TItem &it, const QString &suffix)
    {
        const QString base = QLatin1Char('#') + QString::number(it.number);
        // Element 0 means no element, giving "#12" plus the suffix; otherwise the reference is
        // "#12@3" plus the suffix.
        const auto ref = [&](int element) {
            return element ? base + QLatin1Char('@') + QString::number(element) + suffix
                           : base + suffix;
        };
        const auto codes = answerFrame(it);
        const auto elements = battery(it);
        // Flag bit 128 makes any choice or grid question take several codes.
        const bool multi = it.kind == qkMultipleChoice || (it.flags & 128);
        bool answered = true;
        switch (it.kind) {
        case qkChoice:
        case qkMultipleChoice: {
            if (codes.isEmpty()) {
                answered = false;
                break;
            }
            if (multi) {
                QList<QPair<int, QString>> plain;
                for (const auto &c : codes)
                    if (c.first < 99000)
                        plain.append(c);
                if (plain.isEmpty() || mRng.chance(8)) {
                    add(it, ref(0), codes.last().first); // "none of these"
                } else {
                    for (int c : pickSeveral(plain, 3))
                        add(it, ref(0), c);
                }
            } else {
                add(it, ref(0), pick(codes));
            }
            // Flag bit 1: in 8% of cases, code 99008 is added together with an open text under the
            // same reference.
            if ((it.flags & 1) && mRng.chance(8)) {
                add(it, ref(0), 99008); // other, specify
                addOpen(it, ref(0));
            }
            break;
        }
        case qkInteger:
        case qkConstantSum:
        case qkRankOrder:
        case qkCascade:
        case qkSortChoices: {
            // The range defaults to 0 to 100, and a MaxValue below MinValue is raised to it.
            int lo = 0, hi = 100;
            if (const auto v = ParseInt(optionValue(it.options, QStringLiteral("MinValue"))))
                lo = *v;
            if (const auto v = ParseInt(optionValue(it.options, QStringLiteral("MaxValue"))))
                hi = std::max(lo, *v);
            // Respondents who are skipped out as under age give an age below 18.
            const bool age = lo < 18 && hi > 18 && it.number == firstNumeric;
            const auto value = [&] {
                if (age)
                    return screenOut ? mRng.between(lo, 17) : mRng.between(18, std::min(hi, 80));
                return mRng.between(lo, std::min(hi, lo + 20));
            };
            // With more than one answer code, each code gets its own value as an element.
            // Otherwise each battery element gets a value, and failing that a single value is
            // stored.
            if (codes.size() > 1) {
                for (const auto &c : codes)
                    add(it, ref(c.first), value());
            } else if (!elements.isEmpty()) {
                for (const auto &e : elements)
                    add(it, ref(e.first), value());
            } else {
                add(it, ref(0), value());
            }
            break;
        }
        case qkShortText:
        case qkLongText:
        case qkUserDefinedForm: {
            if (it.kind == qkLongText && mRng.chance(35)) {
                answered = false; // long comments are often left empty
                break;
            }
            if (!elements.isEmpty()) {
                for (const auto &e : elements)
                    addOpen(it, ref(e.first));
            } else {
                addOpen(it, ref(0));
            }
            break;
        }
        case qkHorizontalScale:
        case qkSlideScale: {
            QList<QPair<int, QString>> scale = codes;
            // Without a frame, a five-point scale from 1 to 5 is used.
            if (scale.isEmpty())
                for (int i = 1; i <= 5; ++i)
                    scale.append({i, QString()});
            if (!elements.isEmpty()) {
                for (const auto &e : elements)
                    add(it, ref(e.first), scale.at(mRng.below(int(scale.size()))).first);
            } else {
                // Recommendation scales lean to the upper end.
                const int n = int(scale.size());
                // The larger of two draws is used: for n = 5 the top point comes up 9 times in 25
                // and the bottom point once.
                add(it, ref(0), scale.at(std::max(mRng.below(n), mRng.below(n))).first);
            }
            break;
        }
        case qkExclusiveGrid:
        case qkHorizontalGrid:
        case qkVerticalGrid: {
            // A grid needs both codes and elements; without either, nothing is stored and the
            // question is not counted as asked.
            if (codes.isEmpty() || elements.isEmpty()) {
                answered = false;
                break;
            }
            for (const auto &e : elements) {
                if (multi) {
                    for (int c : pickSeveral(codes, 2))
                        add(it, ref(e.first), c);
                } else {
                    add(it, ref(e.first), pick(codes));
                }
            }
            break;
        }
        case qkVariable: {
            // A variable takes the code of its first condition that holds.
            const QStringList conds = conditionLines(it.validC);
            answered = false;
            // Condition i goes with frame code i, and an unreadable condition counts as false.
            // Conditions or codes beyond the shorter list are ignored, and if no condition holds
            // the variable stays empty.
            for (int i = 0; i < codes.size() && i < conds.size(); ++i) {
                if (holds(conds.at(i), false)) {
                    add(it, ref(0), codes.at(i).first);
                    answered = true;
                    break;
                }
            }
            break;
        }
        case qkSkip: {
            answered = false;
            const QStringList conds = conditionLines(it.validC);
            // Only the first condition line is checked, and an unreadable one does not end the
            // interview.
            if (!conds.isEmpty() && holds(conds.first(), false))
                ended = true; // the skip ends the interview
            break;
        }
        case qkQuotaCheck:
            answered = false;
            // Only respondents that seedProject marked as quota full stop here; the quota's
            // conditions are not evaluated.
            if (stopAtQuota)
                ended = true; // quota full
            break;
        default:
            answered = false;
        }
        // Skips, quota checks and unanswered items are never added to asked.
        if (answered)
            asked.append(it.number);
    }

public:
    // seedProject sets this to firstAgeLike's result. It is 0 when there is no integer question,
    // and no item number matches 0 because loadItems reads only numbers above 0.
    int firstNumeric = 0;
};

// The search is depth first, so a question inside a block comes before any question after that
// block.
int firstAgeLike(const QList<TItem> &items)
{
    for (const TItem &it : items) {
        if (it.kind == qkInteger)
            return it.number;
        if (!it.children.isEmpty())
            if (int n = firstAgeLike(it.children))
                return n;
    }
    return 0;
}

// Counts leaves: a block counts its children recursively, and an empty block counts as one. Blocks
// are counted even when their AskIf would skip them, and the total only sizes break-off budgets.
int countItems(const QList<TItem> &items)
{
    int n = 0;
    for (const TItem &it : items)
        n += it.children.isEmpty() ? 1 : countItems(it.children);
    return n;
}

// The search is depth first and includes quota checks nested inside blocks.
void collectQuotas(const QList<TItem> &items, QList<TItem> &out)
{
    for (const TItem &it : items) {
        if (it.kind == qkQuotaCheck)
            out.append(it);
        collectQuotas(it.children, out);
    }
}

// Returns a pointer into items, valid only while that list stays unchanged. It is null when no
// single-choice question has a non-empty frame.
const TItem *firstSingleChoice(const QList<TItem> &items,
                               const QHash<int, QList<QPair<int, QString>>> &frames)
{
    for (const TItem &it : items) {
        if (it.kind == qkChoice && !(it.flags & 128)
            && !frames.value(it.syncC ? it.syncC : it.number).isEmpty())
            return &it;
        if (const TItem *c = firstSingleChoice(it.children, frames))
            return c;
    }
    return nullptr;
}

// Each row must hold exactly columns values, in the order of head's column list.
void insertBatched(TDb &db, const QString &head, int columns, const QList<QVariantList> &rows,
                   const std::atomic<bool> *stop)
{
    const QString mark = QStringLiteral("(") + Placeholders(columns) + QLatin1Char(')');
    if (!db.isPg()) {
        // SQLite runs one prepared statement per row: a statement of many rows keeps a
        // journal of every page it changes, in case it fails halfway, and the answers'
        // indexes make that most of the pages of the table.
        qsizetype at = 0;
        db.runMany(head + mark, [&](QVariantList &binds) {
            // at % 4096 triggers a check at the first row and at every 4096th row after it.
            if (at % 4096 == 0)
                ThrowIfStopped(stop);
            if (at >= rows.size())
                return false;
            binds = rows.at(at++);
            return true;
        });
        return;
    }
    // About 300 binds per statement: 13 columns give 23 rows (299 binds), and 6 columns give 50
    // rows.
    const int kPerStatement = std::max(1, 300 / columns);
    for (int start = 0; start < rows.size(); start += kPerStatement) {
        ThrowIfStopped(stop);
        const int end = std::min<int>(int(rows.size()), start + kPerStatement);
        QStringList marks;
        QVariantList binds;
        for (int i = start; i < end; ++i) {
            marks.append(mark);
            binds << rows.at(i);
        }
        // The row groups "(?, ...)" are joined with commas after head, which ends in "values ".
        db.run(head + marks.join(u','), binds);
    }
}

// Inserts the solicitor, claims its key code in keycodes as owner_kind 1, and then writes the code
// back to the solicitor row. When the wished code is already taken under any letter case, a random
// 12-character code replaces it, so seeding a second demo project still succeeds.
qint64 demoSolicitor(TDb &db, qint64 pid, const QString &desc, int method, const QString &code,
                     int status, int target)
{
    const auto row = db.one(QStringLiteral("insert into solicitors (pid, solicitor_desc, "
                                           "survey_method, target_n_complete, sol_active, "
                                           "start_date, end_date, lang, status) values (?, ?, ?, "
                                           "?, 'True', '2026-01-05', '2026-03-31', 'DEFAULT', ?) "
                                           "returning solicitor_id"),
                            {pid, desc, method, target, status});
    const qint64 sid = row->at(0).toLongLong();
    QString kc = code;
    if (db.one(QStringLiteral("select 1 from keycodes where code_key = ?"), {KeyCodeKey(kc)}))
        kc = NewRandomKeyCode(db, 12);
    db.run(QStringLiteral("insert into keycodes (code_key, code, owner_kind, pid, sid, rid) "
                          "values (?, ?, 1, ?, ?, 0)"),
           {KeyCodeKey(kc), kc, pid, sid});
    db.run(QStringLiteral("update solicitors set keycode = ? where solicitor_id = ?"), {kc, sid});
    return sid;
}

// Builds everything in memory first, then writes in this order: solicitors and ids, sample rows,
// answers, one open-coding group, and quotas. RecomputeQuotaCompletes runs only after the answers
// are stored.
void seedProject(TDb &db, qint64 pid, const std::atomic<bool> *stop)
{
    const QList<TItem> items = loadItems(db, pid);
    const QHash<int, QList<QPair<int, QString>>> frames = AllFrameCodes(db, pid);
    // Each project gets a fresh generator, so two projects with the same questionnaire get the
    // same data.
    TRng rng(kDemoSeed);

    const qint64 web = demoSolicitor(db, pid, QStringLiteral("Web link (online panel)"), 11,
                                     QStringLiteral("DEMO-WEB"), -90, 400);
    const qint64 test = demoSolicitor(db, pid, QStringLiteral("Internal test"), 29,
                                      QStringLiteral("DEMO-DEV"), -99, kTestRespondents);
    // One block of ids: web respondents take first to first + 479, and test respondents take the
    // negated ids after them.
    const qint64 first = NextRespondentIds(db, pid, kWebRespondents + kTestRespondents);
    const int itemCount = std::max(1, countItems(items));
    const int ageQuestion = firstAgeLike(items);

    QList<QVariantList> samples;
    QList<TAnswer> answers;
    int openTotal = 0;
    const QDateTime start(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < kWebRespondents + kTestRespondents; ++i) {
        ThrowIfStopped(stop);
        const bool isTest = i >= kWebRespondents;
        // Example: with first = 1, respondent 0 gets rid 1 and respondent 480 gets rid -481.
        const qint64 rid = isTest ? -(first + i) : first + i;
        int status;
        // The roll is drawn for test respondents too. The shares are 55% complete, 12% screened
        // out, 8% quota full, 10% in survey, 5% suspended and 10% not used.
        const int roll = rng.below(100);
        if (isTest)
            status = -99;
        else if (roll < 55)
            status = kStatusComplete;
        else if (roll < 67)
            status = -106; // screened out
        else if (roll < 75)
            status = -107; // quota full
        else if (roll < 85)
            status = kStatusInSurvey;
        else if (roll < 90)
            status = -104; // suspended
        else
            status = kStatusNotUsed;

        // The interview borrows rng, so its draws interleave with the draws for names and
        // passwords below.
        TInterview iv(rng, frames, rid);
        iv.firstNumeric = ageQuestion;
        // Continues the open-answer index from the previous respondents, so indices never repeat.
        iv.openCount = openTotal;
        if (status == -106)
            iv.screenOut = true;
        if (status == -107)
            iv.stopAtQuota = true;
        // Example: with 30 items, a break-off answers between 1 and 28 questions.
        if (status == kStatusInSurvey || status == -104)
            iv.budget = rng.between(1, std::max(1, itemCount - 2));
        // A screened-out respondent in a questionnaire without an integer question breaks off
        // after a quarter of the items, for example 7 of 30.
        if (status == -106 && !ageQuestion)
            iv.budget = std::max(1, itemCount / 4);
        // Not-used respondents get no answers and an empty asked list.
        if (status != kStatusNotUsed)
            iv.run(items, QString());
        // A completed interview that a skip ended early was screened out after all.
        if (status == kStatusComplete && iv.ended)
            status = -106;
        openTotal = iv.openCount;
        answers << iv.answers;

        const QString firstName = QLatin1String(kFirstNames[rng.below(std::size(kFirstNames))]);
        const QString lastName = QLatin1String(kLastNames[rng.below(std::size(kLastNames))]);
        QStringList aq;
        QSet<int> listed;
        // Keeps the first occurrence of each question in order; the list is stored joined with
        // '|', or as null when empty.
        for (int q : iv.asked)
            if (!listed.contains(q)) {
                listed.insert(q);
                aq.append(QString::number(q));
            }
        // Respondents are created 3607 seconds apart. Last access falls 600 to 2399 seconds after
        // creation, and is null for not-used respondents.
        const QDateTime created = start.addSecs(qint64(i) * 3607);
        const QVariant lastAccess =
            status == kStatusNotUsed
                ? QVariant()
                : QVariant(mv::DateTimeToStr(created.addSecs(600 + rng.below(1800))));
        // Thirteen values in the insert's column order. The email gets i appended, which keeps it
        // distinct across respondents with the same names.
        samples.append({pid, isTest ? test : web, rid, QStringLiteral("P%1").arg(10000 + i), status,
                        firstName, lastName,
                        mv::LowerCase(firstName + QLatin1Char('.') + lastName) + QString::number(i)
                            + QStringLiteral("@example.invalid"),
                        QStringLiteral("pw%1").arg(1000 + rng.below(9000)),
                        QStringLiteral("Region=%1").arg(QLatin1String(kRegions[rng.below(4)])),
                        aq.isEmpty() ? QVariant() : QVariant(aq.join(u'|')),
                        mv::DateTimeToStr(created), lastAccess});
    }
    insertBatched(
        db,
        QStringLiteral("insert into samplelist_rows (pid, sid, rid, oid, status, first_name, "
                       "last_name, email, pw, custom_data, askedqlist, created, ltime) "
                       "values "),
        13, samples, stop);

    // Open answers get their codes from the open-code sequence.
    const qint64 openFirst =
        openTotal > 0 ? NextSequenceValue(db, kOpenCodeSequence, openTotal) : 0;
    QList<QVariantList> rows;
    rows.reserve(answers.size());
    // Ordered by question number: a fresh database must always code the same question.
    std::map<int, QList<qint64>> openCodesOf;
    for (const TAnswer &a : answers) {
        // Example: openFirst 100001 and index 7 give code 100008. Reserving every open code in one
        // call keeps them consecutive.
        const qint64 code = a.open ? openFirst + a.rcode : a.rcode;
        if (a.open)
            openCodesOf[a.qno].append(code);
        rows.append(
            {pid, a.rid, a.qno, a.subs, code, a.rtext.isEmpty() ? QVariant() : QVariant(a.rtext)});
    }
    insertBatched(db,
                  QStringLiteral("insert into answers (pid, rid, qno, subs, rcode, rtext) "
                                 "values "),
                  6, rows, stop);

    // One open question starts coded: a group in the first tree holding a few answers.
    for (auto it = openCodesOf.cbegin(); it != openCodesOf.cend(); ++it) {
        // Only the first question by number with at least six open answers is coded; the break
        // leaves all others uncoded.
        if (it->second.size() < 6)
            continue;
        // The group's code comes from the same sequence after the answer codes, so it cannot equal
        // one of them.
        const qint64 group = NextSequenceValue(db, kOpenCodeSequence);
        int seq = 0;
        // The group is its own root with parent 0. Four answer codes follow under it, with seq 1
        // to 5, all in tree 1.
        db.run(QStringLiteral("insert into recodes (pid, qno, rcode, tvid, parent_code, "
                              "root_code, seq) values (?, ?, ?, 1, 0, ?, ?)"),
               {pid, it->first, group, group, ++seq});
        for (int k = 0; k < 4; ++k)
            db.run(QStringLiteral("insert into recodes (pid, qno, rcode, tvid, parent_code, "
                                  "root_code, seq) values (?, ?, ?, 1, ?, ?, ?)"),
                   {pid, it->first, it->second.at(k), group, group, ++seq});
        break;
    }

    // Quotas: each quota check's cells from its conditions (or, when they cannot be read,
    // from the first single-choice question), targets, and completes from the answers.
    QList<TItem> quotas;
    collectQuotas(items, quotas);
    // Only "#n=v" pairs are taken from a condition; atoms with any other operator are dropped.
    static const QRegularExpression atom(QStringLiteral("#(\\d+)\\s*=\\s*(-?\\d+)"));
    for (const TItem &q : quotas) {
        // The cells are the codes of the quota's answer frame, and a quota without one is skipped.
        const int cfid = q.syncC ? q.syncC : q.number;
        const auto cells = frames.value(cfid);
        if (cells.isEmpty())
            continue;
        const QStringList conds = conditionLines(q.validC);
        const TItem *fallback = firstSingleChoice(items, frames);
        QStringList content{QStringLiteral("CODE,Definition,TargetN,MaxN")};
        for (int i = 0; i < cells.size(); ++i) {
            QStringList parts;
            auto m = atom.globalMatch(conds.value(i));
            while (m.hasNext()) {
                const auto one = m.next();
                parts.append(QLatin1Char('#') + one.captured(1) + QLatin1Char('=')
                             + one.captured(2));
            }
            // Cell i falls back to the i-th code of the first single-choice question, giving for
            // example "#5=3". Cells beyond that frame are left out.
            if (parts.isEmpty() && fallback) {
                const auto fc = frames.value(fallback->syncC ? fallback->syncC : fallback->number);
                if (i < fc.size())
                    parts.append(
                        QStringLiteral("#%1=%2").arg(fallback->number).arg(fc.at(i).first));
            }
            if (parts.isEmpty())
                continue;
            // Every cell gets a target of 150 and a maxn of 165.
            const int target = 150;
            db.run(QStringLiteral("insert into quota_cells (pid, cfid, ord, code, conditions) "
                                  "values (?, ?, ?, ?, ?)"),
                   {pid, cfid, i + 1, cells.at(i).first, parts.join(u'\n')});
            // quota rows use the frame id cfid as qno, matching the quota table's key.
            db.run(QStringLiteral("insert into quota (pid, qno, code, target, maxn, complete) "
                                  "values (?, ?, ?, ?, ?, 0)"),
                   {pid, cfid, cells.at(i).first, target, target + 15});
            // Each definition line holds the code, the conditions joined by " & " in quotes, the
            // target and the maxn. The lines are joined with CRLF under the header.
            content.append(QStringLiteral("%1,\"%2\",%3,%4")
                               .arg(cells.at(i).first)
                               .arg(parts.join(QStringLiteral(" & ")))
                               .arg(target)
                               .arg(target + 15));
        }
        db.run(QStringLiteral("insert into quota_defs (pid, cfid, qno, content, uploaded) "
                              "values (?, ?, ?, ?, ?)"),
               {pid, cfid, q.number, content.join(QStringLiteral("\r\n")), NowText()});
        RecomputeQuotaCompletes(db, pid, cfid);
    }
}

} // namespace

// A null stop never stops. Otherwise the first check after it is set throws, and that failure ends
// the seeding.
void ThrowIfStopped(const std::atomic<bool> *stop)
{
    if (stop && stop->load())
        throw EStorageError(QStringLiteral("stopped before the demo data was complete"));
}

// Seeds only live DEMO projects that have questionnaire items and no solicitor row at all, deleted
// ones included. A second run therefore skips every project seeded before.
void SeedFieldworkDemo(TDb &db, const std::atomic<bool> *stop)
{
    const QList<TRowValues> projects = db.all(
        QStringLiteral("select p.pid from projects p where p.owner = 'DEMO' and p.deleted = 0 "
                       "and exists (select 1 from qdef q where q.pid = p.pid and q.number > 0) "
                       "and not exists (select 1 from solicitors so where so.pid = p.pid) "
                       "order by p.pid"));
    for (const TRowValues &p : projects)
        seedProject(db, p.at(0).toLongLong(), stop);
    // Messages are added only while the table is empty: two for every company (null company) and
    // one for DEMO.
    if (!db.one(QStringLiteral("select 1 from messages"))) {
        const QString now = NowText();
        db.run(QStringLiteral("insert into messages (company, status_desc, text, created) "
                              "values (null, ?, ?, ?), (null, ?, ?, ?), ('DEMO', ?, ?, ?)"),
               {QStringLiteral("Info"),
                QStringLiteral("Welcome to the survey server. Fieldwork data of the demo "
                               "project is generated."),
                now, QStringLiteral("Maintenance"),
                QStringLiteral("The server is backed up every night at 02:00 UTC."), now,
                QStringLiteral("Project"),
                QStringLiteral("Demo: 480 web respondents and 20 test respondents."), now});
    }
}

} // namespace survey
