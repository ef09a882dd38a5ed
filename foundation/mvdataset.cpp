// The in-memory buffered dataset: rows, cursor, editing, change log, filter, index order,
// equality lookups and observers.
#include "mvdataset_p.h"
#include "mvtext.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

using mvds::Row;

namespace {

// Messages for the EDatabaseError raised by the state checks in this file; each caller passes the
// text as it stands, so a change here changes what users see.
const QString kClosed = QStringLiteral("Cannot perform this operation on a closed dataset");
const QString kOpen = QStringLiteral("Cannot perform this operation on an open dataset");
const QString kNotEditing = QStringLiteral("Dataset not in edit or insert mode");
const QString kEmpty = QStringLiteral("Cannot perform this operation on an empty dataset");
// Raised by TEventDepthGuard when post, cancel or deleteRecord nest too deeply through their own
// event handlers.
const QString kTooDeep =
    QStringLiteral("Post, cancel or delete called again and again from its own event handler");

// An event handler may post, cancel or delete again (a few levels are fine), but one that
// does so unconditionally would recurse until the stack runs out: stop it with an error.
class TEventDepthGuard
{
public:
    // The limit is checked before the counter goes up. When the guard throws, its destructor never
    // runs, so the depth stays balanced. Starting from depth 0, thirty-two nested calls pass; the
    // thirty-third throws.
    explicit TEventDepthGuard(int &depth) : mDepth(depth)
    {
        if (mDepth >= kMaxDepth)
            throw EDatabaseError(kTooDeep);
        ++mDepth;
    }
    // Runs on every way out of the guarded call, including an exception from a handler, so a
    // failed post does not leave the shared depth raised for the next call.
    ~TEventDepthGuard() { --mDepth; }
    // A copy would decrement the shared counter a second time, so copying and assignment are
    // removed.
    TEventDepthGuard(const TEventDepthGuard &) = delete;
    TEventDepthGuard &operator=(const TEventDepthGuard &) = delete;

private:
    // Nesting level at which the guard refuses to go deeper.
    static constexpr int kMaxDepth = 32;
    // Refers to Impl::eventDepth, the one counter shared by post, cancel and deleteRecord, so
    // calls that nest across all three count together.
    int &mDepth;
};

// The one "not found" message used by fieldByName, setFilter, setFiltered, setIndexFieldNames and
// locate.
QString fieldNotFound(const QString &name)
{
    return QStringLiteral("Field '") + name + QStringLiteral("' not found");
}

// Splits a semicolon-separated list of field names and trims each part with mv::Trim. Empty parts
// are dropped, so "A;;B" gives A and B, and a text with no name in it gives an empty list.
QStringList splitNames(const QString &names)
{
    QStringList out;
    for (const QString &part : names.split(u';')) {
        const QString n = mv::Trim(part);
        if (!n.isEmpty())
            out << n;
    }
    return out;
}

// Filter text: terms "Name=value" joined by "and" (any letter case); a value is an
// integer or float literal, or a text in single quotes with inner quotes doubled.
std::vector<mvds::FilterTerm> parseFilter(const QString &text)
{
    // Terms in the order written. ensureView treats every term as required, and it treats an empty
    // list as no filter at all.
    std::vector<mvds::FilterTerm> terms;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Any code unit up to 32 counts as a blank: space, tab, line breaks and control characters.
    auto skipBlanks = [&] {
        while (i < n && text[i].unicode() <= 32)
            ++i;
    };
    // Every syntax error reports the whole filter text plus a reason, and nothing is stored before
    // the parse succeeds.
    auto fail = [&](const QString &why) {
        throw EDatabaseError(QStringLiteral("Invalid filter '") + text + QStringLiteral("': ")
                             + why);
    };
    // A filter that is empty or all blanks parses to no terms, which turns filtering off even
    // while filtered is true.
    skipBlanks();
    if (i >= n)
        return terms;
    while (true) {
        skipBlanks();
        const qsizetype nameStart = i;
        bool bracketed = false;
        QString name;
        // A bracketed name runs to the next ']' and is taken verbatim, so it may hold blanks or
        // '='. An empty "[]" gets past the name check below, which only rejects an empty bare
        // name.
        if (i < n && text[i] == u'[') {
            bracketed = true;
            const qsizetype close = text.indexOf(u']', i + 1);
            if (close < 0)
                fail(QStringLiteral("missing ]"));
            name = text.mid(i + 1, close - i - 1);
            i = close + 1;
        } else {
            // A bare name is letters, digits, '_' and '.', so "Q1.a=3" gives the name "Q1.a".
            while (i < n && (text[i].isLetterOrNumber() || text[i] == u'_' || text[i] == u'.'))
                ++i;
            name = text.mid(nameStart, i - nameStart);
        }
        if (name.isEmpty() && !bracketed)
            fail(QStringLiteral("field name expected"));
        skipBlanks();
        // Equality is the only comparison this syntax knows.
        if (i >= n || text[i] != u'=')
            fail(QStringLiteral("\"=\" expected"));
        ++i;
        skipBlanks();
        QVariant value;
        // A quoted value reads up to the closing quote, and a doubled quote stands for one quote:
        // 'O''Neil' gives O'Neil.
        if (i < n && text[i] == u'\'') {
            QString s;
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == u'\'') {
                    if (i + 1 < n && text[i + 1] == u'\'') {
                        s += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                s += text[i++];
            }
            // Reaching the end of the text inside quotes is an error, not a value cut short.
            if (!closed)
                fail(QStringLiteral("unterminated text"));
            value = s;
        } else {
            // An unquoted value runs to the next blank. An integer is tried before a float, so
            // "12" is stored as a 64-bit integer and "1.5" as a float; anything neither accepts
            // fails.
            const qsizetype vs = i;
            while (i < n && text[i].unicode() > 32)
                ++i;
            const QString lit = text.mid(vs, i - vs);
            if (auto iv = mv::TryStrToInt64(lit))
                value = *iv;
            else if (auto dv = mv::TryStrToFloat(lit))
                value = *dv;
            else
                fail(QStringLiteral("value expected"));
        }
        terms.push_back({name, value});
        skipBlanks();
        if (i >= n)
            break;
        // "and" matches in any letter case, but only as a whole word followed by a blank or by the
        // end. "A=1 andB=2" fails. "A=1 and" passes here, then fails on the next pass with "field
        // name expected".
        if (i + 3 <= n && mv::SameText(text.mid(i, 3), QStringLiteral("and"))
            && (i + 3 == n || text[i + 3].unicode() <= 32)) {
            i += 3;
            continue;
        }
        fail(QStringLiteral("\"and\" expected"));
    }
    return terms;
}

} // namespace

// ===================================================================== Impl helpers

void TMVDataSet::Impl::checkActive() const
{
    // Every operation that needs rows starts with this check.
    if (!active)
        throw EDatabaseError(kClosed);
}

// Resolves a pending edit before the cursor moves or the view changes. A modified buffer is posted
// and an unmodified one is cancelled, so an exception from post stops the caller's operation as
// well.
void TMVDataSet::Impl::checkBrowseMode()
{
    checkActive();
    if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) {
        if (modified)
            q->post();
        else
            q->cancel();
    }
}

// New TField objects take their index from their position, so field(i) always names defs[i].
void TMVDataSet::Impl::rebuildFields()
{
    // A field object only names a position, so the ones still in range are kept: a
    // caller holding one across a reload never holds a dangling pointer.
    const size_t n = size_t(defs.size());
    if (fields.size() > n)
        fields.resize(n);
    while (fields.size() < n)
        fields.push_back(std::make_unique<TField>(q, int(fields.size())));
}

// Names that match no field are skipped here without an error. setIndexFieldNames only checks
// names while the dataset is open, so names set on a closed dataset may name nothing.
std::vector<int> TMVDataSet::Impl::resolveIndexFields() const
{
    std::vector<int> out;
    for (const QString &n : splitNames(indexNames)) {
        const int f = q->fieldIndex(n);
        if (f >= 0)
            out.push_back(f);
    }
    return out;
}

// Starts from storage order. The stable sort keeps that order among rows with equal keys, and
// without index fields the view is simply storage order.
std::vector<Row *> TMVDataSet::Impl::orderedRows() const
{
    std::vector<Row *> out = rows;
    const std::vector<int> idx = resolveIndexFields();
    if (!idx.empty()) {
        std::vector<mvds::TValueKind> kinds;
        for (int f : idx)
            kinds.push_back(mvds::KindOf(defs[f].dataType));
        // Compares field by field and stops at the first difference: with index "A;B", B only
        // decides between rows whose A values are equal.
        std::stable_sort(out.begin(), out.end(), [&](const Row *a, const Row *b) {
            for (size_t k = 0; k < idx.size(); ++k) {
                const int c = mvds::CompareStored(kinds[k], a->values[idx[k]], b->values[idx[k]]);
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
    }
    return out;
}

// The cache slot is field*2 plus 1 for case-insensitive: field 3 uses 7 when case-insensitive and
// 6 otherwise. Non-text kinds force case-sensitive, so both requests share slot 6. Entries live
// until markRowsChanged or dropLookup removes them.
const TMVDataSet::Impl::Lookup &TMVDataSet::Impl::lookup(int field, bool ci)
{
    const mvds::TValueKind k = mvds::KindOf(defs[field].dataType);
    if (k != mvds::TValueKind::vkText)
        ci = false;
    const int key = field * 2 + (ci ? 1 : 0);
    auto it = lookups.find(key);
    if (it != lookups.end())
        return it->second;
    // operator[] creates the empty entry that is filled below and kept for later calls.
    Lookup &l = lookups[key];
    if (k == mvds::TValueKind::vkInt) {
        // Rows are grouped by their number first, so that a key text is made once per
        // distinct number instead of once per row: a column of question numbers over
        // thousands of rows holds a few hundred.
        std::unordered_map<int, std::vector<Row *>> byValue;
        // Null cells get their own bucket, keyed by the stored key of a null Cell, so a lookup for
        // null finds them apart from zero.
        std::vector<Row *> nulls;
        for (Row *r : rows) {
            const mvds::Cell &c = r->values[field];
            if (c.isNull())
                nulls.push_back(r);
            else
                byValue[c.toInt()].push_back(r);
        }
        // One slot per distinct number, plus one for the null bucket.
        l.map.reserve(qsizetype(byValue.size() + 1));
        if (!nulls.empty())
            l.map.insert(mvds::StoredKey(k, mvds::Cell(), ci), std::move(nulls));
        for (auto &[value, bucket] : byValue)
            l.map.insert(mvds::StoredKey(k, mvds::Cell(value), ci), std::move(bucket));
        return l;
    }
    // Other kinds make one key per row and append each row to its key's bucket, in storage order.
    l.map.reserve(qsizetype(rows.size()));
    for (Row *r : rows)
        l.map[mvds::StoredKey(k, r->values[field], ci)].push_back(r);
    return l;
}

// For each field it finds the bucket of rows holding that field's key. If any key has no bucket,
// no row can meet every condition, so it returns null. Otherwise it returns the smallest bucket
// and puts that field's position in *chosen. With buckets of 500 rows for A and 3 for B, chosen is
// 1 and only those 3 rows are checked against A.
const std::vector<Row *> *TMVDataSet::Impl::smallestBucket(const std::vector<int> &fieldIdx,
                                                           const std::vector<QString> &keys,
                                                           bool ci, size_t *chosen)
{
    // The most selective field decides which rows are checked one by one; its own
    // condition holds for every row of its bucket.
    const std::vector<Row *> *best = nullptr;
    for (size_t k = 0; k < fieldIdx.size(); ++k) {
        const Lookup &l = lookup(fieldIdx[k], ci);
        auto it = l.map.constFind(keys[k]);
        if (it == l.map.constEnd())
            return nullptr;
        if (!best || it.value().size() < best->size()) {
            best = &it.value();
            *chosen = k;
        }
    }
    return best;
}

// Called whenever rows are added or removed. It drops every lookup and the bookmark map and marks
// the view stale; all three are rebuilt lazily on next use.
void TMVDataSet::Impl::markRowsChanged()
{
    lookups.clear();
    byId.clear();
    byIdValid = false;
    viewDirty = true;
}

// Drops both letter-case variants of one field's lookup, leaving the other fields' caches in
// place.
void TMVDataSet::Impl::dropLookup(int field)
{
    lookups.erase(field * 2);
    lookups.erase(field * 2 + 1);
}

// The view is rebuilt only when something marked it stale, so repeated calls cost nothing.
void TMVDataSet::Impl::ensureView()
{
    if (!viewDirty)
        return;
    // Rows leaving the old view are marked -1, and locate, gotoBookmark and the check below read
    // -1 as "not visible".
    for (Row *r : view)
        r->viewPos = -1;
    view.clear();
    // Filtering needs both the flag and at least one term.
    const bool useFilter = filtered && !filterTerms.empty();
    if (!useFilter) {
        view = orderedRows();
    } else {
        // Candidates from the first term's lookup keep the storage order; the rest of
        // the terms are checked row by row.
        struct Term
        {
            // Column of the term's field, the kind its value is compared as, and its search key;
            // the key is empty when the value cannot be searched for.
            int field;
            mvds::TValueKind kind;
            std::optional<QString> key;
        };
        std::vector<Term> terms;
        bool impossible = false;
        // A term that names an unknown field leaves the view empty instead of raising, because
        // setFilter only checks names when filtering is on.
        for (const auto &t : filterTerms) {
            const int f = q->fieldIndex(t.fieldName);
            if (f < 0) {
                impossible = true;
                break;
            }
            const auto kind = mvds::KindOf(defs[f].dataType);
            auto key = mvds::SearchKey(kind, t.value, true);
            // A term that yields no search key, or whose key equals the marker text compared here,
            // makes the whole filter match no row. Filters ask for case-insensitive keys; the
            // lookup applies that only to text fields.
            if (!key || *key == QStringLiteral("\x01"))
                impossible = true;
            terms.push_back({f, kind, key});
        }
        if (!impossible) {
            std::vector<int> fs;
            std::vector<QString> keys;
            for (const Term &t : terms) {
                fs.push_back(t.field);
                keys.push_back(*t.key);
            }
            // Set by smallestBucket to the term whose condition every row of its bucket already
            // meets.
            size_t chosen = 0;
            if (const std::vector<Row *> *bucket = smallestBucket(fs, keys, true, &chosen)) {
                // Bucket rows come in storage order. Each row must also match every other term, by
                // comparing the row's stored key with the term's key.
                for (Row *r : *bucket) {
                    bool ok = true;
                    for (size_t k = 0; k < terms.size() && ok; ++k)
                        ok = k == chosen
                             || mvds::StoredKey(terms[k].kind, r->values[terms[k].field], true)
                                    == *terms[k].key;
                    if (ok)
                        view.push_back(r);
                }
            }
            // The filtered rows are then ordered by the index fields exactly as orderedRows orders
            // the unfiltered ones.
            const std::vector<int> idx = resolveIndexFields();
            if (!idx.empty()) {
                std::vector<mvds::TValueKind> kinds;
                for (int f : idx)
                    kinds.push_back(mvds::KindOf(defs[f].dataType));
                std::stable_sort(view.begin(), view.end(), [&](const Row *a, const Row *b) {
                    for (size_t k = 0; k < idx.size(); ++k) {
                        const int c =
                            mvds::CompareStored(kinds[k], a->values[idx[k]], b->values[idx[k]]);
                        if (c != 0)
                            return c < 0;
                    }
                    return false;
                });
            }
        }
    }
    // Positions are renumbered from 0 so that each visible row knows its place without a search.
    for (size_t i = 0; i < view.size(); ++i)
        view[i]->viewPos = int(i);
    viewDirty = false;
    // A current row that is no longer visible gives way to the row now at its place.
    if (cur && cur->viewPos < 0) {
        if (view.empty()) {
            cur = nullptr;
        } else {
            // The replacement is the row now at the old position, clamped into range: with lastPos
            // 7 and 5 visible rows, row 4 becomes current.
            const int p = std::clamp(lastPos, 0, int(view.size()) - 1);
            cur = view[p];
        }
    }
    // With no current row, the row at lastPos is picked, except during an insert, where the new
    // row has no place in the view yet.
    if (!cur && !view.empty() && state != TDataSetState::dsInsert) {
        cur = view[std::clamp(lastPos, 0, int(view.size()) - 1)];
    }
    // lastPos always follows the current row, so a later rebuild can fall back to the same place.
    if (cur)
        lastPos = cur->viewPos;
    // An empty view sets both flags; a non-empty one leaves them as the caller set them.
    if (view.empty()) {
        eof = bof = true;
    }
}

// Brings the view up to date first, so the returned position is current; -1 means there is no
// current row.
int TMVDataSet::Impl::curPos()
{
    ensureView();
    return cur ? cur->viewPos : -1;
}

// lastPos is only taken from viewPos while the view is clean, because a stale view may hold
// outdated positions.
void TMVDataSet::Impl::setCurrent(Row *r)
{
    cur = r;
    if (r && !viewDirty)
        lastPos = r->viewPos;
}

// Returns the current number and advances it. Once the counter reaches the largest qint32, every
// later change gets that same number.
qint32 TMVDataSet::Impl::takeUpdateNo()
{
    // Numbers only order the changes: at the top of the range they stay there.
    const qint32 n = nextUpdateNo;
    if (nextUpdateNo < std::numeric_limits<qint32>::max())
        ++nextUpdateNo;
    return n;
}

// The store width is reset to the field count only while it holds no rows, so rows already in it
// keep their width. Values past the width are ignored and missing ones stay null. resetContents
// never resets nextId, so a bookmark from before a reload names no row after it.
Row *TMVDataSet::Impl::makeRow(const QVariantList &values)
{
    if (store.width() != defs.size() && rows.empty())
        store.reset(int(defs.size()));
    Row *r = store.alloc();
    for (int i = 0; i < store.width() && i < values.size(); ++i)
        r->values[i] = mvds::Cell::fromVariant(values[i]);
    r->id = nextId++;
    return r;
}

// Replaces the contents with rows that loadRows has already converted. Each row gets a fresh id,
// and deleted entries are forced to rsDeleted with no new values. Numbering restarts after the
// highest update number loaded: with a maximum of 41, the next change is numbered 42.
void TMVDataSet::Impl::adoptRows(mvds::RowStore &&from, std::vector<Row *> &&taken,
                                 QList<TLogEntry> &&deletedLog)
{
    resetContents();
    active = true;
    state = TDataSetState::dsBrowse;
    store = std::move(from);
    rows = std::move(taken);
    qint32 maxUpdate = 0;
    for (Row *r : rows) {
        r->id = nextId++;
        maxUpdate = std::max(maxUpdate, r->updateNo);
    }
    for (TLogEntry &e : deletedLog) {
        e.state = TRowState::rsDeleted;
        e.newValues.clear();
        maxUpdate = std::max(maxUpdate, e.updateNo);
    }
    deleted = std::move(deletedLog);
    nextUpdateNo = maxUpdate;
    // Moves the counter one past the loaded maximum by taking and discarding a number.
    takeUpdateNo();
    ensureView();
    // Loading leaves the cursor on the first visible row, with bof set and eof set only when
    // nothing is visible.
    setCurrent(view.empty() ? nullptr : view.front());
    bof = true;
    eof = view.empty();
    // Observers hear of the new contents and state before the afterOpen handler runs.
    notifyReset();
    notifyState();
    if (q->afterOpen)
        q->afterOpen(*q);
}

// Observers are told first, then the afterScroll handler runs.
void TMVDataSet::Impl::afterScrollEvent()
{
    notifyCurrent();
    if (q->afterScroll)
        q->afterScroll(*q);
}

void TMVDataSet::Impl::notifyReset()
{
    // The loop runs over a copy of the list, so an observer may add or remove observers while
    // being notified.
    for (IDataSetObserver *o : std::vector<IDataSetObserver *>(observers))
        o->dataSetReset(*q);
}

void TMVDataSet::Impl::notifyState()
{
    for (IDataSetObserver *o : std::vector<IDataSetObserver *>(observers))
        o->stateChanged(*q);
}

void TMVDataSet::Impl::notifyCurrent()
{
    // With no observers the view is not brought up to date just to compute a position nobody
    // reads.
    if (observers.empty())
        return;
    const int p = curPos();
    for (IDataSetObserver *o : std::vector<IDataSetObserver *>(observers))
        o->currentChanged(*q, p);
}

// Empties rows, change log, caches and the pending edit. Field definitions, filter, index names,
// the auto-increment value, logChanges, observers and nextId all survive, and the store is reset
// to the current field count.
void TMVDataSet::Impl::resetContents()
{
    view.clear();
    rows.clear();
    store.reset(int(defs.size()));
    deleted.clear();
    lookups.clear();
    byId.clear();
    byIdValid = false;
    viewDirty = true;
    cur = nullptr;
    editRow = nullptr;
    insertBefore = nullptr;
    buf.clear();
    modified = false;
    lastPos = 0;
    // An empty dataset is at both ends.
    eof = bof = true;
}

// ===================================================================== TField

QString TField::fieldName() const
{
    // Each TField only holds its owner and a position; every property is read from the owner's
    // definitions at call time.
    return mOwner->d->defs[mIndex].name;
}

QString TField::displayName() const
{
    const TFieldDef &def = mOwner->d->defs[mIndex];
    // Falls back to the field name when no display name is set.
    return def.displayName.isEmpty() ? def.name : def.displayName;
}

TFieldType TField::dataType() const
{
    return mOwner->d->defs[mIndex].dataType;
}

int TField::size() const
{
    return mOwner->d->defs[mIndex].size;
}

bool TField::readOnly() const
{
    return mOwner->d->defs[mIndex].readOnly;
}

namespace {

// While editing or inserting, a field reads the pending buffer; while browsing, it reads the
// current row. With no current row the value is invalid, which isNull reads as null.
QVariant storedValue(const TMVDataSet::Impl &d, int index)
{
    d.checkActive();
    if (d.state == TDataSetState::dsEdit || d.state == TDataSetState::dsInsert)
        return d.buf[index];
    if (d.cur)
        return d.cur->values[index].toVariant();
    return {};
}

// Writing is only allowed in edit or insert mode. The value is converted by mvds::Normalize for
// the field's type before it goes into the buffer, and modified is set even when the new value
// equals the old one.
void storeValue(TMVDataSet::Impl &d, int index, const QVariant &v)
{
    d.checkActive();
    if (d.state != TDataSetState::dsEdit && d.state != TDataSetState::dsInsert)
        throw EDatabaseError(kNotEditing);
    const TFieldDef &def = d.defs[index];
    d.buf[index] = mvds::Normalize(def.dataType, v, def.name);
    d.modified = true;
}

} // namespace

bool TField::isNull() const
{
    // An invalid variant is the null value.
    return !storedValue(*mOwner->d, mIndex).isValid();
}

QVariant TField::value() const
{
    // mvds::Present turns the stored form back into the form callers see for the field's type.
    return mvds::Present(dataType(), storedValue(*mOwner->d, mIndex));
}

void TField::setValue(const QVariant &v)
{
    storeValue(*mOwner->d, mIndex, v);
}

void TField::clear()
{
    storeValue(*mOwner->d, mIndex, QVariant());
}

QString TField::asString() const
{
    return mvds::StoredToText(dataType(), storedValue(*mOwner->d, mIndex));
}

// On a text field an empty string is stored as an empty text and stays distinct from null.
void TField::setAsString(const QString &s)
{
    // An empty text clears every field that is not a text.
    if (s.isEmpty() && mvds::KindOf(dataType()) != mvds::TValueKind::vkText) {
        clear();
        return;
    }
    setValue(s);
}

// Null reads as 0. Integer kinds are returned directly and booleans as 1 or 0; every other kind
// goes from its presented value through integer conversion by Normalize.
int TField::asInteger() const
{
    const QVariant &v = storedValue(*mOwner->d, mIndex);
    if (!v.isValid())
        return 0;
    switch (mvds::KindOf(dataType())) {
    case mvds::TValueKind::vkInt:
        return v.toInt();
    case mvds::TValueKind::vkBool:
        return v.toBool() ? 1 : 0;
    default: {
        const QVariant n =
            mvds::Normalize(TFieldType::ftInteger, mvds::Present(dataType(), v), fieldName());
        return n.toInt();
    }
    }
}

void TField::setAsInteger(int v)
{
    setValue(v);
}

// Every kind goes through Normalize to a large integer, starting from its presented value; null
// reads as 0.
qint64 TField::asLargeInt() const
{
    const QVariant &v = storedValue(*mOwner->d, mIndex);
    if (!v.isValid())
        return 0;
    return mvds::Normalize(TFieldType::ftLargeint, mvds::Present(dataType(), v), fieldName())
        .toLongLong();
}

void TField::setAsLargeInt(qint64 v)
{
    setValue(v);
}

// Date kinds are stored as a number, which is returned directly; the same number is read as days
// by asDateTime.
double TField::asFloat() const
{
    const QVariant &v = storedValue(*mOwner->d, mIndex);
    if (!v.isValid())
        return 0.0;
    switch (mvds::KindOf(dataType())) {
    case mvds::TValueKind::vkDate:
    case mvds::TValueKind::vkFloat:
        return v.toDouble();
    default:
        return mvds::Normalize(TFieldType::ftFloat, mvds::Present(dataType(), v), fieldName())
            .toDouble();
    }
}

void TField::setAsFloat(double v)
{
    setValue(v);
}

bool TField::asBoolean() const
{
    const QVariant &v = storedValue(*mOwner->d, mIndex);
    if (!v.isValid())
        return false;
    return mvds::Normalize(TFieldType::ftBoolean, mvds::Present(dataType(), v), fieldName())
        .toBool();
}

void TField::setAsBoolean(bool v)
{
    setValue(v);
}

// A date field's stored number is used as it is; any other kind is first converted to a date-time
// number by Normalize, and mv::DoubleToDateTime then turns the number into a QDateTime.
QDateTime TField::asDateTime() const
{
    const QVariant &v = storedValue(*mOwner->d, mIndex);
    if (!v.isValid())
        return {};
    const QVariant days =
        mvds::KindOf(dataType()) == mvds::TValueKind::vkDate
            ? v
            : mvds::Normalize(TFieldType::ftDateTime, mvds::Present(dataType(), v), fieldName());
    return mv::DoubleToDateTime(days.toDouble());
}

// An invalid QDateTime clears the field instead of storing an invalid value.
void TField::setAsDateTime(const QDateTime &v)
{
    setValue(v.isValid() ? QVariant(v) : QVariant());
}

// Byte arrays come back as stored; any other value becomes the UTF-8 of asString.
QByteArray TField::asBytes() const
{
    const QVariant &v = storedValue(*mOwner->d, mIndex);
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return asString().toUtf8();
}

void TField::setAsBytes(const QByteArray &v)
{
    setValue(v);
}

// ===================================================================== TMVDataSet

TMVDataSet::TMVDataSet() : d(std::make_unique<Impl>())
{
    // Back pointer that Impl uses to call public methods such as post, fieldIndex and the event
    // handlers.
    d->q = this;
}

TMVDataSet::~TMVDataSet() = default;

const QList<TFieldDef> &TMVDataSet::fieldDefs() const
{
    return d->defs;
}

// Definitions can only change while closed, because the rows are stored at the width of the
// definitions. rebuildFields keeps the TField objects that are still in range.
void TMVDataSet::setFieldDefs(const QList<TFieldDef> &defs)
{
    if (d->active)
        throw EDatabaseError(kOpen);
    d->defs = defs;
    d->rebuildFields();
}

void TMVDataSet::addFieldDef(const QString &name, TFieldType type, int size, bool readOnly,
                             const QString &displayName)
{
    if (d->active)
        throw EDatabaseError(kOpen);
    TFieldDef def;
    def.name = name;
    def.displayName = displayName;
    // The size is clamped to fit its 16-bit storage: 70000 becomes 65535 and -1 becomes 0.
    def.size = quint16(std::clamp(size, 0, 65535));
    def.dataType = type;
    def.readOnly = readOnly;
    d->defs.append(def);
    d->rebuildFields();
}

void TMVDataSet::clearFieldDefs()
{
    if (d->active)
        throw EDatabaseError(kOpen);
    d->defs.clear();
    d->rebuildFields();
}

qint32 TMVDataSet::autoIncValue() const
{
    return d->autoInc;
}

// Next value that post gives to an empty auto-increment field; at post, any value of 0 or less
// becomes 1 first.
void TMVDataSet::setAutoIncValue(qint32 v)
{
    d->autoInc = v;
}

int TMVDataSet::fieldCount() const
{
    return int(d->defs.size());
}

TField *TMVDataSet::field(int index) const
{
    // Checked against the TField objects, which rebuildFields keeps at the same count as the
    // definitions.
    if (index < 0 || index >= int(d->fields.size()))
        throw EDatabaseError(QStringLiteral("Field index out of range"));
    return d->fields[index].get();
}

// Names compare in any letter case via mv::SameText; with duplicate names the first one wins.
int TMVDataSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < d->defs.size(); ++i)
        if (mv::SameText(d->defs[i].name, name))
            return i;
    return -1;
}

TField *TMVDataSet::findField(const QString &name) const
{
    const int i = fieldIndex(name);
    // findField returns null for an unknown name, while fieldByName raises.
    return i < 0 ? nullptr : d->fields[i].get();
}

TField *TMVDataSet::fieldByName(const QString &name) const
{
    TField *f = findField(name);
    if (!f)
        throw EDatabaseError(fieldNotFound(name));
    return f;
}

// Opening an open dataset does nothing. A new open starts empty, in browse mode; rows come from
// append, insert or loadRows.
void TMVDataSet::open()
{
    if (d->active)
        return;
    if (d->defs.isEmpty())
        throw EDatabaseError(QStringLiteral("Cannot open a dataset without field definitions"));
    d->resetContents();
    d->active = true;
    d->state = TDataSetState::dsBrowse;
    d->notifyReset();
    d->notifyState();
    if (afterOpen)
        afterOpen(*this);
}

// Closing drops rows and the change log but keeps the field definitions, so open can follow
// directly.
void TMVDataSet::close()
{
    if (!d->active)
        return;
    d->resetContents();
    d->active = false;
    d->state = TDataSetState::dsInactive;
    d->notifyReset();
    d->notifyState();
}

bool TMVDataSet::active() const
{
    return d->active;
}

TDataSetState TMVDataSet::state() const
{
    return d->state;
}

// Any pending edit is posted or cancelled before the move. The scroll event fires even when the
// view is empty.
void TMVDataSet::first()
{
    d->checkBrowseMode();
    d->ensureView();
    d->setCurrent(d->view.empty() ? nullptr : d->view.front());
    d->bof = true;
    d->eof = d->view.empty();
    d->afterScrollEvent();
}

// eof is set at once, because the last row is also the end.
void TMVDataSet::last()
{
    d->checkBrowseMode();
    d->ensureView();
    d->setCurrent(d->view.empty() ? nullptr : d->view.back());
    d->eof = true;
    d->bof = d->view.empty();
    d->afterScrollEvent();
}

void TMVDataSet::next()
{
    // Loops over many thousands of rows step here: a browsing dataset whose view is up to
    // date and that has no one to tell moves on directly, as the general path below would.
    Impl &i = *d;
    if (i.active && i.state == TDataSetState::dsBrowse && !i.viewDirty && i.cur
        && i.observers.empty() && !afterScroll) {
        // viewPos is valid here because the view is clean.
        const int p = i.cur->viewPos;
        if (p >= 0 && p + 1 < int(i.view.size())) {
            i.cur = i.view[size_t(p) + 1];
            i.lastPos = i.cur->viewPos;
            i.bof = i.eof = false;
            // Both this shortcut and the general path call prefetchAfter with the new position.
            i.prefetchAfter(p + 1);
            return;
        }
    }
    d->checkBrowseMode();
    const int p = d->curPos();
    // At the last row, or with no current row, next only sets eof; the row stays current and no
    // scroll event fires.
    if (p >= 0 && p + 1 < int(d->view.size())) {
        d->setCurrent(d->view[p + 1]);
        d->bof = d->eof = false;
        d->afterScrollEvent();
        d->prefetchAfter(p + 1);
    } else {
        d->eof = true;
        if (d->view.empty())
            d->bof = true;
    }
}

// At the first row, prior only sets bof and the row stays current.
void TMVDataSet::prior()
{
    d->checkBrowseMode();
    const int p = d->curPos();
    if (p > 0) {
        d->setCurrent(d->view[p - 1]);
        d->bof = d->eof = false;
        d->afterScrollEvent();
    } else {
        d->bof = true;
        if (d->view.empty())
            d->eof = true;
    }
}

// A closed dataset reports eof; an empty view counts as eof whatever the flag says.
bool TMVDataSet::eof() const
{
    if (!d->active)
        return true;
    d->ensureView();
    return d->eof || d->view.empty();
}

bool TMVDataSet::bof() const
{
    if (!d->active)
        return true;
    d->ensureView();
    return d->bof || d->view.empty();
}

// A pending insert makes an otherwise empty dataset count as not empty.
bool TMVDataSet::isEmpty() const
{
    if (!d->active)
        return true;
    d->ensureView();
    return d->view.empty() && d->state != TDataSetState::dsInsert;
}

// Counts visible rows, after filter; rowCount counts all stored rows.
int TMVDataSet::recordCount() const
{
    d->checkActive();
    d->ensureView();
    return int(d->view.size());
}

int TMVDataSet::recNo() const
{
    d->checkActive();
    return d->curPos();
}

// The index is zero-based into the visible rows, in index order, as recNo returns it.
void TMVDataSet::setRecNo(int visibleIndex)
{
    d->checkBrowseMode();
    d->ensureView();
    if (visibleIndex < 0 || visibleIndex >= int(d->view.size()))
        throw EDatabaseError(QStringLiteral("Record index out of range"));
    d->setCurrent(d->view[visibleIndex]);
    d->bof = d->eof = false;
    d->afterScrollEvent();
}

// ---------------------------------------------------------------- editing

void TMVDataSet::insert()
{
    // A pending edit is resolved first. A beforeInsert handler that calls abort() stops the insert
    // without an error; any other exception reaches the caller.
    d->checkBrowseMode();
    try {
        if (beforeInsert)
            beforeInsert(*this);
    } catch (const EAbort &) {
        return;
    }
    d->ensureView();
    // The row current now is the one the new row goes in front of, in storage order, when post
    // runs.
    d->insertBefore = d->cur;
    d->editRow = nullptr;
    // The buffer starts as one null per field.
    d->buf = QVariantList(d->defs.size());
    d->modified = false;
    d->state = TDataSetState::dsInsert;
    d->notifyState();
    if (afterInsert)
        afterInsert(*this);
}

// An appended row goes to the end of storage; eof is set because the cursor stands past the last
// row.
void TMVDataSet::append()
{
    d->checkBrowseMode();
    try {
        if (beforeInsert)
            beforeInsert(*this);
    } catch (const EAbort &) {
        return;
    }
    d->insertBefore = nullptr;
    d->editRow = nullptr;
    d->buf = QVariantList(d->defs.size());
    d->modified = false;
    d->state = TDataSetState::dsInsert;
    d->eof = true;
    d->notifyState();
    if (afterInsert)
        afterInsert(*this);
}

// Calling edit again while editing or inserting does nothing. The buffer starts as a copy of the
// current row's values, so unchanged fields post their old values.
void TMVDataSet::edit()
{
    d->checkActive();
    if (d->state == TDataSetState::dsEdit || d->state == TDataSetState::dsInsert)
        return;
    d->ensureView();
    if (!d->cur) {
        // Editing an empty dataset starts a new row, as the platform's dataset does.
        append();
        return;
    }
    try {
        if (beforeEdit)
            beforeEdit(*this);
    } catch (const EAbort &) {
        return;
    }
    d->editRow = d->cur;
    d->buf = mvds::ToVariants(d->cur->values, int(d->defs.size()));
    d->modified = false;
    d->state = TDataSetState::dsEdit;
    d->notifyState();
}

// Returns false when nothing was pending, or when beforePost aborted, in which case the buffer
// stays pending. Returns true once the row is stored.
bool TMVDataSet::post()
{
    d->checkActive();
    // Guards against beforePost or afterPost handlers that post again without end.
    TEventDepthGuard depth(d->eventDepth);
    if (d->state != TDataSetState::dsEdit && d->state != TDataSetState::dsInsert)
        return false;
    try {
        if (beforePost)
            beforePost(*this);
    } catch (const EAbort &) {
        return false;
    }
    // A handler may have cancelled (or posted) the row itself.
    if (d->state != TDataSetState::dsEdit && d->state != TDataSetState::dsInsert)
        return false;

    int notifyRow = -1;
    bool inserted = false;
    if (d->state == TDataSetState::dsInsert) {
        // Auto-increment fields left null receive the counter: with autoInc at 0, the row gets 1
        // and the counter becomes 2. Reaching the top of the range throws before anything is
        // stored, leaving the row in insert mode.
        for (int i = 0; i < d->defs.size(); ++i) {
            if (d->defs[i].dataType == TFieldType::ftAutoInc && !d->buf[i].isValid()) {
                if (d->autoInc <= 0)
                    d->autoInc = 1;
                if (d->autoInc == std::numeric_limits<qint32>::max())
                    throw EDatabaseError(QStringLiteral("Auto-increment value out of range"));
                d->buf[i] = d->autoInc++;
            }
        }
        // Assigns the row its new bookmark id as well as its values.
        Row *r = d->makeRow(d->buf);
        // With logging off, a new row stays plain and is not counted by changeCount.
        if (d->logChanges) {
            r->state = TRowState::rsInserted;
            r->updateNo = d->takeUpdateNo();
        }
        // If the row to insert before is no longer stored, find returns end and the new row is
        // appended.
        auto pos = d->rows.end();
        if (d->insertBefore)
            pos = std::find(d->rows.begin(), d->rows.end(), d->insertBefore);
        d->rows.insert(pos, r);
        // A new row changes the buckets and the view, so every cache is dropped.
        d->markRowsChanged();
        d->setCurrent(r);
        d->eof = d->bof = false;
        inserted = true;
    } else {
        // The edit path compares old and new values field by field. Only changed fields lose their
        // lookup, and the view is rebuilt only if an index field or a filtered field changed.
        Row *r = d->editRow;
        bool viewAffected = false;
        const std::vector<int> idx = d->resolveIndexFields();
        const int width = int(d->defs.size());
        mvds::CellList before(r->values, r->values + width);
        const mvds::CellList after = mvds::ToCells(d->buf, width);
        for (int i = 0; i < width; ++i) {
            // A field counts as unchanged only when the values compare equal and are both null or
            // both not null.
            const bool same =
                mvds::CompareStored(mvds::KindOf(d->defs[i].dataType), before[i], after[i]) == 0
                && before[i].isNull() == after[i].isNull();
            if (same)
                continue;
            d->dropLookup(i);
            if (std::find(idx.begin(), idx.end(), i) != idx.end())
                viewAffected = true;
            if (d->filtered) {
                for (const auto &t : d->filterTerms)
                    if (mv::SameText(t.fieldName, d->defs[i].name))
                        viewAffected = true;
            }
        }
        std::copy(after.begin(), after.end(), r->values);
        d->store.cellsWritten();
        // The first logged change of a plain row keeps the original values in oldValues; later
        // edits keep those originals and only renew the update number. A row still marked
        // rsInserted keeps its state and number.
        if (d->logChanges && before != after) {
            if (r->state == TRowState::rsPlain) {
                r->state = TRowState::rsChanged;
                r->oldValues = std::move(before);
            }
            if (r->state == TRowState::rsChanged)
                r->updateNo = d->takeUpdateNo();
        }
        // An edit that cannot move the row in the view is reported as one changed row instead of a
        // full reset.
        if (viewAffected)
            d->viewDirty = true;
        else if (!d->viewDirty)
            notifyRow = r->viewPos;
    }
    // The dataset returns to browse mode before observers and afterPost run, so they see the
    // posted row.
    d->state = TDataSetState::dsBrowse;
    d->buf.clear();
    d->editRow = nullptr;
    d->insertBefore = nullptr;
    d->modified = false;
    // After an insert, observers get rowsInserted at the row's visible position; a row hidden by
    // the filter is not announced. An in-place edit sends rowChanged, and anything else a reset.
    if (d->hasObservers()) {
        if (inserted) {
            d->ensureView();
            const int p = d->cur ? d->cur->viewPos : -1;
            if (p >= 0)
                for (IDataSetObserver *o : std::vector<IDataSetObserver *>(d->observers))
                    o->rowsInserted(*this, p, p);
        } else if (notifyRow >= 0) {
            for (IDataSetObserver *o : std::vector<IDataSetObserver *>(d->observers))
                o->rowChanged(*this, notifyRow);
        } else {
            d->notifyReset();
        }
        d->notifyState();
        d->notifyCurrent();
    }
    // afterPost runs with or without observers.
    if (afterPost)
        afterPost(*this);
    return true;
}

// Discards the buffer. A row being inserted was never stored, so nothing needs removing.
void TMVDataSet::cancel()
{
    d->checkActive();
    TEventDepthGuard depth(d->eventDepth);
    if (d->state != TDataSetState::dsEdit && d->state != TDataSetState::dsInsert)
        return;
    try {
        if (beforeCancel)
            beforeCancel(*this);
    } catch (const EAbort &) {
        return;
    }
    if (d->state != TDataSetState::dsEdit && d->state != TDataSetState::dsInsert)
        return;
    d->state = TDataSetState::dsBrowse;
    d->buf.clear();
    d->editRow = nullptr;
    d->insertBefore = nullptr;
    d->modified = false;
    d->ensureView();
    // Clears the eof that append set once a row is current again.
    if (d->eof && d->cur)
        d->eof = false;
    d->notifyState();
    d->notifyCurrent();
    if (afterCancel)
        afterCancel(*this);
}

// Deleting during an insert only cancels the new row and reports success.
bool TMVDataSet::deleteRecord()
{
    d->checkActive();
    TEventDepthGuard depth(d->eventDepth);
    if (d->state == TDataSetState::dsInsert) {
        cancel();
        return true;
    }
    d->ensureView();
    // Deleting with no current row raises instead of returning false.
    if (!d->cur)
        throw EDatabaseError(kEmpty);
    try {
        if (beforeDelete)
            beforeDelete(*this);
    } catch (const EAbort &) {
        return false;
    }
    // A pending edit of the row is dropped, not posted, before the row goes.
    if (d->state == TDataSetState::dsEdit) {
        d->state = TDataSetState::dsBrowse;
        d->buf.clear();
        d->editRow = nullptr;
        d->modified = false;
    }
    // Checked again because beforeDelete may have moved or emptied the dataset.
    d->ensureView();
    Row *r = d->cur;
    if (!r)
        return false;
    const int pos = r->viewPos;
    const bool wasLast = pos == int(d->view.size()) - 1;
    // A row inserted since the last merge leaves no log entry. A changed row logs its original
    // values, not its edited ones.
    if (d->logChanges && r->state != TRowState::rsInserted) {
        TLogEntry e;
        e.state = TRowState::rsDeleted;
        e.updateNo = d->takeUpdateNo();
        e.oldValues = r->state == TRowState::rsChanged
                          ? mvds::ToVariants(r->oldValues.data(), int(r->oldValues.size()))
                          : mvds::ToVariants(r->values, int(d->defs.size()));
        d->deleted.append(e);
    }
    // The row after the deleted one becomes current, or the one before it at the end: deleting
    // position 4 of 5 leaves position 3 current.
    Row *next = nullptr;
    if (pos + 1 < int(d->view.size()))
        next = d->view[pos + 1];
    else if (pos > 0)
        next = d->view[pos - 1];
    // The view is patched in place, shifting the positions after the gap, instead of being
    // rebuilt.
    d->view.erase(d->view.begin() + pos);
    for (size_t i = pos; i < d->view.size(); ++i)
        d->view[i]->viewPos = int(i);
    auto it = std::find(d->rows.begin(), d->rows.end(), r);
    // A view that was already stale stays marked stale, so the patch above does not hide a pending
    // rebuild.
    const bool viewWasClean = !d->viewDirty;
    d->lookups.clear();
    d->byId.clear();
    d->byIdValid = false;
    d->cur = next;
    // lastPos follows the new current row, or falls back to 0 when the view is empty.
    d->lastPos = next ? next->viewPos : 0;
    if (it != d->rows.end()) {
        d->rows.erase(it);
        // The row's storage is released here, so r must not be used after this point.
        d->store.release(r);
    }
    if (!viewWasClean)
        d->viewDirty = true;
    // Deleting the last visible row leaves the cursor at the end.
    d->eof = d->view.empty() || wasLast;
    d->bof = d->view.empty();
    // Observers hear of the removal before afterDelete and the scroll event.
    for (IDataSetObserver *o : std::vector<IDataSetObserver *>(d->observers))
        o->rowsRemoved(*this, pos, pos);
    if (afterDelete)
        afterDelete(*this);
    d->afterScrollEvent();
    return true;
}

namespace {

// Sets the values of a row just opened by append or insert and posts it.
void fillAndPostNewRow(TMVDataSet &ds, const QVariantList &values)
{
    // Does nothing when beforeInsert aborted and no row was opened.
    if (ds.state() != TDataSetState::dsInsert)
        return;
    try {
        // Values go to fields by position; extra values are ignored and missing ones stay null.
        for (int i = 0; i < values.size() && i < ds.fieldCount(); ++i)
            ds.field(i)->setValue(values[i]);
    } catch (...) {
        // A value the row cannot take: the caller never gets this row, so it must not
        // stay pending and be posted half-filled by the next move or post.
        if (ds.state() == TDataSetState::dsInsert)
            ds.cancel();
        throw;
    }
    // Posting may still fail or be aborted by beforePost, leaving the row pending.
    ds.post();
}

} // namespace

// Adds the row at the end of storage; insertRecord adds it in front of the current row.
void TMVDataSet::appendRecord(const QVariantList &values)
{
    append();
    fillAndPostNewRow(*this, values);
}

void TMVDataSet::insertRecord(const QVariantList &values)
{
    insert();
    fillAndPostNewRow(*this, values);
}

bool TMVDataSet::modified() const
{
    return d->modified;
}

// ---------------------------------------------------------------- filter and index

QString TMVDataSet::filter() const
{
    return d->filterText;
}

// The text is parsed before anything changes, so a syntax error leaves the old filter in force.
// Field names are only checked while filtering is on; otherwise setFiltered checks them when it is
// turned on.
void TMVDataSet::setFilter(const QString &filter)
{
    auto terms = parseFilter(filter);
    if (d->active && d->filtered) {
        for (const auto &t : terms)
            if (fieldIndex(t.fieldName) < 0)
                throw EDatabaseError(fieldNotFound(t.fieldName));
        d->checkBrowseMode();
    }
    d->filterText = filter;
    d->filterTerms = std::move(terms);
    if (d->active && d->filtered) {
        d->viewDirty = true;
        d->notifyReset();
        // Changing an active filter moves the cursor to the first visible row.
        first();
    }
}

bool TMVDataSet::filtered() const
{
    return d->filtered;
}

// Turning filtering on with a term that names an unknown field raises before anything changes.
void TMVDataSet::setFiltered(bool on)
{
    if (d->filtered == on)
        return;
    if (d->active) {
        if (on)
            for (const auto &t : d->filterTerms)
                if (fieldIndex(t.fieldName) < 0)
                    throw EDatabaseError(fieldNotFound(t.fieldName));
        d->checkBrowseMode();
    }
    d->filtered = on;
    if (d->active) {
        d->viewDirty = true;
        d->notifyReset();
        first();
    }
}

QString TMVDataSet::indexFieldNames() const
{
    return d->indexNames;
}

// Names are checked only while open. The current row stays current when the order changes.
void TMVDataSet::setIndexFieldNames(const QString &names)
{
    if (d->active) {
        for (const QString &n : splitNames(names))
            if (fieldIndex(n) < 0)
                throw EDatabaseError(fieldNotFound(n));
        d->checkBrowseMode();
    }
    d->indexNames = names;
    if (d->active) {
        d->viewDirty = true; // the current row stays current
        d->notifyReset();
        d->notifyCurrent();
    }
}

// ---------------------------------------------------------------- locate

bool TMVDataSet::locate(const QString &fieldNames, const QVariantList &values, int options)
{
    // Any pending edit is resolved before searching; an empty name list finds nothing.
    d->checkBrowseMode();
    const QStringList names = splitNames(fieldNames);
    if (names.isEmpty())
        return false;
    // Option bits: loCaseInsensitive applies to text fields only, and loPartialKey switches to
    // prefix matching in view order.
    const bool ci = options & loCaseInsensitive;
    const bool partial = options & loPartialKey;
    std::vector<int> fieldsIdx;
    for (const QString &n : names) {
        const int f = fieldIndex(n);
        if (f < 0)
            throw EDatabaseError(fieldNotFound(n));
        fieldsIdx.push_back(f);
    }
    d->ensureView();
    Row *found = nullptr;
    // Exact search uses the cached lookups. A field with no value given is searched for null.
    if (!partial) {
        std::vector<QString> keys;
        std::vector<mvds::TValueKind> kinds;
        for (size_t k = 0; k < fieldsIdx.size(); ++k) {
            const auto kind = mvds::KindOf(d->defs[fieldsIdx[k]].dataType);
            const QVariant v = k < size_t(values.size()) ? values[int(k)] : QVariant();
            auto key = mvds::SearchKey(kind, v, ci && kind == mvds::TValueKind::vkText);
            // A value that cannot be turned into a key for its field matches no row.
            if (!key)
                return false;
            keys.push_back(*key);
            kinds.push_back(kind);
        }
        size_t chosen = 0;
        // A null bucket means some value occurs in no row at all.
        const std::vector<Row *> *bucket = d->smallestBucket(fieldsIdx, keys, ci, &chosen);
        if (!bucket)
            return false;
        for (Row *r : *bucket) {
            // Bucket rows come in storage order, so the match with the smallest view position is
            // kept, which is the first visible match. Rows hidden by the filter have position -1
            // and are skipped: with matches at view positions 9 and then 2, row 2 wins.
            if (r->viewPos < 0 || (found && r->viewPos >= found->viewPos))
                continue;
            bool ok = true;
            for (size_t k = 0; k < fieldsIdx.size() && ok; ++k)
                ok = k == chosen
                     || mvds::StoredKey(kinds[k], r->values[fieldsIdx[k]],
                                        ci && kinds[k] == mvds::TValueKind::vkText)
                            == keys[k];
            if (ok)
                found = r;
        }
    } else {
        // The prefix search scans the view in order and stops at the first match. A null value
        // matches only null cells; otherwise the cell's text must start with the value's text, so
        // "Ber" matches "Berlin".
        for (Row *r : d->view) {
            bool ok = true;
            for (size_t k = 0; k < fieldsIdx.size() && ok; ++k) {
                const TFieldDef &def = d->defs[fieldsIdx[k]];
                const QVariant v = k < size_t(values.size()) ? values[int(k)] : QVariant();
                const mvds::Cell &sv = r->values[fieldsIdx[k]];
                if (!v.isValid()) {
                    ok = sv.isNull();
                    continue;
                }
                if (sv.isNull()) {
                    ok = false;
                    continue;
                }
                const QString have = mvds::StoredToText(def.dataType, sv);
                const QString want = mv::VariantToText(v);
                ok = have.startsWith(want, ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
            }
            if (ok) {
                found = r;
                break;
            }
        }
    }
    if (!found)
        return false;
    d->setCurrent(found);
    d->bof = d->eof = false;
    d->afterScrollEvent();
    return true;
}

// Single-field form of the search above.
bool TMVDataSet::locate(const QString &fieldName, const QVariant &value, int options)
{
    return locate(fieldName, QVariantList{value}, options);
}

// ---------------------------------------------------------------- bookmarks

TMVDataSet::TBookmark TMVDataSet::bookmark() const
{
    // 0 stands for no row; a pending insert has no bookmark yet.
    d->checkActive();
    if (d->state == TDataSetState::dsInsert)
        return 0;
    d->ensureView();
    return d->cur ? d->cur->id : 0;
}

// The id map is rebuilt lazily after markRowsChanged or deleteRecord has cleared it. It covers all
// stored rows, visible or not.
bool TMVDataSet::bookmarkValid(TBookmark b) const
{
    if (!d->active || b == 0)
        return false;
    if (!d->byIdValid) {
        d->byId.clear();
        d->byId.reserve(qsizetype(d->rows.size()));
        for (Row *r : d->rows)
            d->byId.insert(r->id, r);
        d->byIdValid = true;
    }
    return d->byId.contains(b);
}

bool TMVDataSet::gotoBookmark(TBookmark b)
{
    d->checkBrowseMode();
    if (!bookmarkValid(b))
        return false;
    Row *r = d->byId.value(b);
    d->ensureView();
    // A row hidden by the filter exists but cannot become current, so the call fails.
    if (r->viewPos < 0)
        return false;
    d->setCurrent(r);
    d->bof = d->eof = false;
    d->afterScrollEvent();
    return true;
}

// ---------------------------------------------------------------- row access

int TMVDataSet::rowCount() const
{
    // Counts all stored rows whatever the filter. The row-access methods below index storage
    // order, not the view.
    return d->active ? int(d->rows.size()) : 0;
}

QVariant TMVDataSet::rowValue(int row, int field) const
{
    d->checkActive();
    if (row < 0 || row >= int(d->rows.size()) || field < 0 || field >= d->defs.size())
        throw EDatabaseError(QStringLiteral("Record index out of range"));
    return mvds::Present(d->defs[field].dataType, d->rows[row]->values[field].toVariant());
}

TRowState TMVDataSet::rowState(int row) const
{
    d->checkActive();
    if (row < 0 || row >= int(d->rows.size()))
        throw EDatabaseError(QStringLiteral("Record index out of range"));
    return d->rows[row]->state;
}

// Empty unless the row is rsChanged, the only state that fills oldValues; mergeChangeLog clears
// them.
QVariantList TMVDataSet::rowOldValues(int row) const
{
    d->checkActive();
    if (row < 0 || row >= int(d->rows.size()))
        throw EDatabaseError(QStringLiteral("Record index out of range"));
    QVariantList out;
    const Row *r = d->rows[row];
    for (int i = 0; i < int(r->oldValues.size()) && i < d->defs.size(); ++i)
        out << mvds::Present(d->defs[i].dataType, r->oldValues[size_t(i)].toVariant());
    return out;
}

qint32 TMVDataSet::rowUpdateNo(int row) const
{
    d->checkActive();
    if (row < 0 || row >= int(d->rows.size()))
        throw EDatabaseError(QStringLiteral("Record index out of range"));
    return d->rows[row]->updateNo;
}

// Returns a copy in presented form; the stored log keeps its values as stored.
QList<TMVDataSet::TLogEntry> TMVDataSet::deletedLog() const
{
    QList<TLogEntry> out = d->deleted;
    for (TLogEntry &e : out)
        for (int i = 0; i < e.oldValues.size() && i < d->defs.size(); ++i)
            e.oldValues[i] = mvds::Present(d->defs[i].dataType, e.oldValues[i]);
    return out;
}

QVariant TMVDataSet::visibleValue(int visibleRow, int field) const
{
    d->checkActive();
    d->ensureView();
    if (visibleRow < 0 || visibleRow >= int(d->view.size()) || field < 0 || field >= d->defs.size())
        throw EDatabaseError(QStringLiteral("Record index out of range"));
    return mvds::Present(d->defs[field].dataType, d->view[visibleRow]->values[field].toVariant());
}

// ---------------------------------------------------------------- change log

int TMVDataSet::changeCount() const
{
    // Each deleted entry plus each stored row that is not plain; a closed dataset has none.
    if (!d->active)
        return 0;
    int n = int(d->deleted.size());
    for (const Row *r : d->rows)
        if (r->state != TRowState::rsPlain)
            ++n;
    return n;
}

// Marks every row plain and forgets deletions. It does not check that the dataset is open.
void TMVDataSet::mergeChangeLog()
{
    for (Row *r : d->rows) {
        r->state = TRowState::rsPlain;
        r->updateNo = 0;
        r->oldValues.clear();
    }
    d->deleted.clear();
    d->nextUpdateNo = 1; // numbers count the changes since the last merge
}

bool TMVDataSet::logChanges() const
{
    return d->logChanges;
}

// Affects only later posts and deletes; changes already logged stay.
void TMVDataSet::setLogChanges(bool on)
{
    d->logChanges = on;
}

// before-event handlers call this to stop the operation; insert, edit, post, cancel and
// deleteRecord catch EAbort and return quietly.
void TMVDataSet::abort()
{
    throw EAbort();
}

// A null or already registered observer is ignored, so each one is told once.
void TMVDataSet::addObserver(IDataSetObserver *o)
{
    if (o && std::find(d->observers.begin(), d->observers.end(), o) == d->observers.end())
        d->observers.push_back(o);
}

void TMVDataSet::removeObserver(IDataSetObserver *o)
{
    d->observers.erase(std::remove(d->observers.begin(), d->observers.end(), o),
                       d->observers.end());
}

// A pending edit is dropped without events other than the state change; afterwards the dataset is
// open, empty and browsing.
void TMVDataSet::clearRows()
{
    d->checkActive();
    const auto st = d->state;
    d->resetContents();
    d->state = TDataSetState::dsBrowse;
    if (st != TDataSetState::dsBrowse)
        d->notifyState();
    d->notifyReset();
}

// Normalize may raise on a value that does not convert; the current rows are only replaced after
// every value has converted.
void TMVDataSet::loadRows(std::vector<TRow> rows, QList<TLogEntry> deletedLog)
{
    // Unlike open(), a table without columns is accepted here: a packet may carry one.
    const int n = int(d->defs.size());
    auto normalizeAll = [&](const QVariantList &in) {
        QVariantList out(n);
        for (int i = 0; i < n && i < in.size(); ++i)
            out[i] = mvds::Normalize(d->defs[i].dataType, in[i], d->defs[i].name);
        return out;
    };
    // Everything is converted before anything is replaced.
    mvds::RowStore store;
    store.reset(n);
    std::vector<Row *> taken;
    taken.reserve(rows.size());
    for (TRow &src : rows) {
        const QVariantList values = normalizeAll(src.values);
        Row *r = store.alloc();
        for (int i = 0; i < n; ++i)
            r->values[i] = mvds::Cell::fromVariant(values[i]);
        // A row marked deleted in the input is kept as a plain row; deletions belong in
        // deletedLog.
        r->state = src.state == TRowState::rsDeleted ? TRowState::rsPlain : src.state;
        r->updateNo = src.updateNo;
        if (r->state == TRowState::rsChanged)
            r->oldValues = mvds::ToCells(normalizeAll(src.oldValues), n);
        taken.push_back(r);
    }
    for (TLogEntry &e : deletedLog)
        e.oldValues = normalizeAll(e.oldValues);
    d->adoptRows(std::move(store), std::move(taken), std::move(deletedLog));
}
