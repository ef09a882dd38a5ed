#pragma once
// Inside of TMVDataSet, shared by the dataset, packet and CSV code only.
#include "mvdataset.h"

#include <QHash>

#include <algorithm>
#include <cstring>

#include <memory>
#include <optional>
#include <unordered_map>

namespace mvds {

// Stored value forms: texts QString; small, word, integer and auto-increment int;
// large integer qint64; BCD qint64, its count of ten-thousandths (as on the wire); Boolean
// bool; float and currency double; date, time and date-time double (days since
// 1899-12-30); byte kinds QByteArray; the fixed-point decimal its 34 wire bytes as
// QByteArray. Null is an invalid QVariant (a null Cell in a row).
enum class TValueKind {
    vkNone,
    vkText,
    vkInt,
    vkInt64,
    vkBool,
    vkFloat,
    vkBcd,
    vkDate,
    vkBytes,
    vkFmtBcd
};

// Inline: every read of a cell asks for its column's kind.
inline TValueKind KindOf(TFieldType t)
{
    switch (t) {
    case TFieldType::ftUnknown:
        return TValueKind::vkNone;
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar:
    case TFieldType::ftWideMemo:
        return TValueKind::vkText;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
        return TValueKind::vkInt;
    case TFieldType::ftLargeint:
        return TValueKind::vkInt64;
    case TFieldType::ftBoolean:
        return TValueKind::vkBool;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return TValueKind::vkFloat;
    case TFieldType::ftBCD:
        return TValueKind::vkBcd;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return TValueKind::vkDate;
    case TFieldType::ftFMTBcd:
        return TValueKind::vkFmtBcd;
    default:
        return TValueKind::vkBytes;
    }
}

bool IsSupportedType(TFieldType t); // codes 18-22 and 26-36 are not

// One stored value held by value in a row: the number kinds in place; a short text read
// from a packet (most codes, names, answers and numbers) in place as well, as its UTF-8
// bytes; any other text or bytes as Qt's implicitly shared data (a copy shares, it never
// copies the characters).
class Cell
{
public:
    // Ascii: a short text of characters below 128; Utf8: a short text with others.
    enum Tag : quint8 { Null, Int, Int64, Bool, Double, Text, Bytes, Ascii, Utf8 };
    static constexpr qsizetype kMaxAscii = 23;

    Cell() noexcept {}
    Cell(int v) noexcept : mTag(Int) { mI = v; }
    Cell(qint64 v) noexcept : mTag(Int64) { mL = v; }
    Cell(bool v) noexcept : mTag(Bool) { mB = v; }
    Cell(double v) noexcept : mTag(Double) { mF = v; }
    Cell(const QString &v) noexcept : mTag(Text) { new (&mS) QString(v); }
    Cell(QString &&v) noexcept : mTag(Text) { new (&mS) QString(std::move(v)); }
    Cell(const QByteArray &v) noexcept : mTag(Bytes) { new (&mA) QByteArray(v); }
    // A text of at most kMaxAscii characters below 128 (the caller checked).
    static Cell ascii(const char *p, qsizetype n) noexcept { return inlineText(Ascii, p, n); }
    // At most kMaxAscii bytes of well-formed UTF-8 that QString::fromUtf8 decodes and
    // toUtf8 gives back unchanged (the caller checked: see IsPlainUtf8).
    static Cell utf8(const char *p, qsizetype n) noexcept { return inlineText(Utf8, p, n); }
    Cell(const Cell &o) noexcept { copyFrom(o); }
    Cell(Cell &&o) noexcept { moveFrom(std::move(o)); }
    Cell &operator=(const Cell &o) noexcept
    {
        if (this != &o) {
            destroy();
            copyFrom(o);
        }
        return *this;
    }
    Cell &operator=(Cell &&o) noexcept
    {
        if (this != &o) {
            destroy();
            moveFrom(std::move(o));
        }
        return *this;
    }
    ~Cell() { destroy(); }

    Tag tag() const { return mTag; }
    bool isNull() const { return mTag == Null; }
    int toInt() const { return mI; }
    qint64 toInt64() const { return mL; }
    bool toBool() const { return mB; }
    double toDouble() const { return mF; }
    bool isText() const { return mTag == Text || mTag == Ascii || mTag == Utf8; }
    bool isInlineText() const { return mTag == Ascii || mTag == Utf8; }
    // Holds Qt's shared text or bytes (which ending the cell releases).
    bool holdsShared() const { return mTag == Text || mTag == Bytes; }
    QString text() const
    {
        if (mTag == Ascii)
            return QString::fromLatin1(mAscii.chars, mAscii.len);
        if (mTag == Utf8)
            return QString::fromUtf8(mAscii.chars, mAscii.len);
        return mS;
    }
    // The text of a Text cell, without a copy (text() of a Text cell takes a reference).
    const QString &sharedText() const { return mS; }
    // The UTF-8 bytes of an Ascii or Utf8 cell.
    const char *asciiChars() const { return mAscii.chars; }
    qsizetype asciiSize() const { return mAscii.len; }
    const QByteArray &bytes() const { return mA; }

    // A stored-form QVariant (see above) to a cell and back.
    static Cell fromVariant(const QVariant &v);
    QVariant toVariant() const;
    bool operator==(const Cell &o) const;
    bool operator!=(const Cell &o) const { return !(*this == o); }

private:
    static Cell inlineText(Tag tag, const char *p, qsizetype n) noexcept
    {
        Cell c;
        c.mTag = tag;
        c.mAscii.len = quint8(n);
        std::memcpy(c.mAscii.chars, p, size_t(n));
        return c;
    }
    void destroy() noexcept
    {
        if (mTag == Text)
            mS.~QString();
        else if (mTag == Bytes)
            mA.~QByteArray();
        mTag = Null;
    }
    void copyFrom(const Cell &o) noexcept
    {
        mTag = o.mTag;
        if (mTag == Text)
            new (&mS) QString(o.mS);
        else if (mTag == Bytes)
            new (&mA) QByteArray(o.mA);
        else
            mAscii = o.mAscii; // every other kind lies in these bytes
    }
    void moveFrom(Cell &&o) noexcept
    {
        mTag = o.mTag;
        if (mTag == Text)
            new (&mS) QString(std::move(o.mS));
        else if (mTag == Bytes)
            new (&mA) QByteArray(std::move(o.mA));
        else
            mAscii = o.mAscii;
    }

    struct TAscii
    {
        quint8 len;
        char chars[kMaxAscii];
    };
    union
    {
        TAscii mAscii = {};
        int mI;
        qint64 mL;
        bool mB;
        double mF;
        QString mS;
        QByteArray mA;
    };
    Tag mTag = Null;
};

using CellList = std::vector<Cell>;

// Whether the bytes are UTF-8 that a Utf8 cell may hold: well formed (no overlong forms,
// no surrogates, nothing above U+10FFFF) and not beginning with a byte order mark, which
// QString::fromUtf8 would drop.
bool IsPlainUtf8(const char *p, qsizetype n);

CellList ToCells(const QVariantList &stored, int width);
QVariantList ToVariants(const Cell *cells, int width);

// Converts a caller's value to the stored form of a field type (EConvertError).
QVariant Normalize(TFieldType t, const QVariant &v, const QString &fieldName);
// The stored form as callers see it (dates as QDateTime, decimals as text, a BCD as double).
QVariant Present(TFieldType t, const QVariant &stored);
// The text form of a stored value.
QString StoredToText(TFieldType t, const Cell &stored);
inline QString StoredToText(TFieldType t, const QVariant &stored)
{
    return StoredToText(t, Cell::fromVariant(stored));
}

// A BCD's count of ten-thousandths as exact decimal text ("-12.5", "922337203685477.5807"),
// and back (more than four decimals are rounded half away from zero); nullopt when the
// text is no number or out of the 64-bit range.
QString BcdToText(qint64 tenThousandths);
std::optional<qint64> TextToBcd(const QString &text);

// The fixed-point decimal's wire form (34 bytes) to and from decimal text.
QString FmtBcdToText(const QByteArray &raw);
std::optional<QByteArray> TextToFmtBcd(const QString &text);

// Ordering of stored values of one type: nulls first, texts by UTF-16 code units.
int CompareStored(TValueKind k, const Cell &a, const Cell &b);

// A row held in a row block; its cells are the block's, one per field.
struct Row
{
    Cell *values = nullptr;
    TRowState state = TRowState::rsPlain;
    qint32 updateNo = 0;
    CellList oldValues;
    qint64 id = 0;    // bookmark
    int viewPos = -1; // position among the visible rows, -1 when hidden
};

// Rows and their cells in blocks of many rows, so that a table of a million rows costs a
// few thousand allocations, not one per row or per cell. A released row's slot is reused.
// A row's cells are made when the row is handed out, so that they are still in the cache
// when the caller fills them.
//
// Dropping a table of many rows would read every cell again only to find that nearly all
// of them hold a number or a short text in place. A store that was told which columns can
// hold shared text or bytes (markSharedColumns) ends only those columns' cells and frees
// the rest unvisited; alloc() and cellsWritten() take the telling back, so a writer that
// may store such a cell in a row either allocates the row or calls cellsWritten().
class RowStore
{
public:
    RowStore() = default;
    RowStore(RowStore &&o) noexcept { take(o); }
    RowStore &operator=(RowStore &&o) noexcept
    {
        if (this != &o) {
            dropCells();
            take(o);
        }
        return *this;
    }
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;
    ~RowStore() { dropCells(); }

    // Drops every row; later rows have width cells.
    void reset(int width);
    int width() const { return mWidth; }
    // A row of null cells.
    Row *alloc();
    void release(Row *r);

    // Only the cells of the columns flagged (one flag per column) hold shared text or
    // bytes: the caller checked every cell.
    void markSharedColumns(std::vector<bool> columns);
    // Any cell may have been given shared text or bytes.
    void cellsWritten() { mSharedColumns.clear(); }

private:
    // Blocks grow from a few rows (most tables are small) to kMaxBlockRows.
    static constexpr int kFirstBlockRows = 8, kMaxBlockRows = 512;
    struct FreeCells
    {
        void operator()(Cell *p) const noexcept { ::operator delete(p); }
    };
    struct Block
    {
        std::unique_ptr<Row[]> rows;
        std::unique_ptr<Cell, FreeCells> cells; // only the handed-out rows' are made
        int size = 0;
        int made = 0; // rows whose cells were made
    };
    void take(RowStore &o) noexcept
    {
        mBlocks = std::move(o.mBlocks);
        mFree = std::move(o.mFree);
        mWidth = o.mWidth;
        mSharedColumns = std::move(o.mSharedColumns);
        o.mBlocks.clear();
        o.mFree.clear();
        o.mSharedColumns.clear();
    }
    void dropCells() noexcept; // every block, after ending the cells that may own data

    std::vector<Block> mBlocks;
    std::vector<Row *> mFree;
    int mWidth = 0;
    std::vector<bool> mSharedColumns; // empty: any column
};

struct FilterTerm
{
    QString fieldName;
    QVariant value; // int, qint64, double or QString
};

} // namespace mvds

struct TMVDataSet::Impl
{
    TMVDataSet *q = nullptr;
    QList<TFieldDef> defs;
    std::vector<std::unique_ptr<TField>> fields;
    qint32 autoInc = 0;

    bool active = false;
    TDataSetState state = TDataSetState::dsInactive;
    mvds::RowStore store;
    std::vector<mvds::Row *> rows; // storage (packet) order; owned by store
    QList<TLogEntry> deleted;
    qint64 nextId = 1;
    qint32 nextUpdateNo = 1;
    bool logChanges = true;

    // Visible rows: filtered and in index order; rebuilt on demand.
    std::vector<mvds::Row *> view;
    bool viewDirty = true;
    mvds::Row *cur = nullptr;
    int lastPos = 0;
    bool eof = true;
    bool bof = true;

    // Edit buffer.
    QVariantList buf;
    mvds::Row *editRow = nullptr;
    mvds::Row *insertBefore = nullptr; // null: append
    bool modified = false;

    QString filterText;
    std::vector<mvds::FilterTerm> filterTerms;
    bool filtered = false;
    QString indexNames;

    // Equality lookups: key text -> rows in storage order, per field and case mode.
    // Built on demand, dropped when rows change.
    struct Lookup
    {
        QHash<QString, std::vector<mvds::Row *>> map;
    };
    std::unordered_map<int, Lookup> lookups; // key: field * 2 + caseInsensitive
    QHash<qint64, mvds::Row *> byId;         // bookmarks, built on demand
    bool byIdValid = false;

    std::vector<IDataSetObserver *> observers;
    // How deep post, cancel and delete are nested through their own event handlers.
    int eventDepth = 0;

    // ---- helpers
    void checkActive() const;
    void checkBrowseMode(); // posts a modified edit, cancels an untouched one
    void ensureView();
    void markRowsChanged(); // rows added or removed: every lookup dropped
    void dropLookup(int field);
    const Lookup &lookup(int field, bool ci);
    // The smallest lookup bucket among the fields' keys; null when one key has no row.
    const std::vector<mvds::Row *> *smallestBucket(const std::vector<int> &fieldIdx,
                                                   const std::vector<QString> &keys, bool ci,
                                                   size_t *chosen);
    std::vector<int> resolveIndexFields() const;
    std::vector<mvds::Row *> orderedRows() const; // all rows in index order
    int curPos();
    // A scan reads each row's cells once, usually long after a load wrote them: the cells
    // of a row a few places ahead are asked for early, so that they are in the cache when
    // the scan gets there.
    void prefetchAfter(int pos) const
    {
        constexpr size_t kAhead = 4;
        const size_t at = size_t(pos) + kAhead;
        if (at >= view.size())
            return;
        const char *cells = reinterpret_cast<const char *>(view[at]->values);
        const size_t bytes = size_t(defs.size()) * sizeof(mvds::Cell);
        for (size_t offset = 0; offset < bytes; offset += 64)
            __builtin_prefetch(cells + offset);
    }
    void setCurrent(mvds::Row *r);
    void rebuildFields();
    mvds::Row *makeRow(const QVariantList &values); // values in stored form
    // Takes over rows read elsewhere (cells in stored form) and opens on the first row.
    void adoptRows(mvds::RowStore &&from, std::vector<mvds::Row *> &&taken,
                   QList<TMVDataSet::TLogEntry> &&deletedLog);
    qint32 takeUpdateNo();
    void afterScrollEvent();
    void notifyReset();
    void notifyState();
    void notifyCurrent();
    bool hasObservers() const { return !observers.empty(); }
    void resetContents(); // drops rows, log, view, buffer
};

namespace mvds {
// The inside of a dataset, for the foundation's own packet, CSV and in-place code.
struct TAccess
{
    static TMVDataSet::Impl &impl(const TMVDataSet &ds) { return *ds.d; }
};

// A text value where it lies: ASCII characters or UTF-16, valid until the row changes.
struct TTextPeek
{
    const char *ascii = nullptr;  // when set, size ASCII characters
    const QChar *utf16 = nullptr; // else size UTF-16 code units
    qsizetype size = 0;
    // Writes the size characters to out.
    QChar *copyTo(QChar *out) const
    {
        if (ascii)
            for (qsizetype i = 0; i < size; ++i)
                *out++ = QChar(uchar(ascii[i]));
        else
            out = std::copy(utf16, utf16 + size, out);
        return out;
    }
};
// The field's text form where it lies at the current row; false when the value must be
// converted first (a number, a short text beyond ASCII, an edited row).
bool PeekText(const TField &f, TTextPeek &out);

// Key of a stored value for equality lookups; nullopt never matches.
QString StoredKey(TValueKind k, const Cell &stored, bool ci);
// Key of a searched value against a field of kind k; nullopt when it cannot match.
std::optional<QString> SearchKey(TValueKind k, const QVariant &value, bool ci);
} // namespace mvds
