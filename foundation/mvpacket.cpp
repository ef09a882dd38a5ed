// Dataset packets: the binary form of whole tables exchanged with the server.
#include "mvpacket.h"

#include "mvdataset_p.h"

#include <QtEndian>

#include <cstring>

const char *const kDataStreamNotRecognized = "The data-stream format is not recognized";

namespace {

const QByteArray kMagic = QByteArrayLiteral("BinBufDataSet");
constexpr quint8 kVersion = 20;
constexpr quint8 kRecordMarker = 0xFE;

enum : quint8 { rsOld = 1, rsDeleted = 2, rsInserted = 4, rsChanged = 8 };

[[noreturn]] void notRecognized()
{
    throw EStreamError(QString::fromLatin1(kDataStreamNotRecognized));
}

[[noreturn]] void readError()
{
    throw EStreamError(QStringLiteral("Stream read error"));
}

// ------------------------------------------------------------------ writing

// Writes straight into a buffer that grows by doubling; every value first makes room for
// its largest encoding, so the inner writes are plain stores.
class Writer
{
public:
    Writer()
    {
        mOut.resize(4096);
        mData = mOut.data();
    }

    // Exactly this size: doubling would leave up to twice the packet's size allocated
    // for as long as the packet lives.
    void reserveTotal(qsizetype bytes)
    {
        if (bytes > mOut.size())
            resize(bytes);
    }
    qsizetype used() const { return mPos; }
    // Room for n more bytes.
    void need(qsizetype n)
    {
        if (mOut.size() - mPos < n)
            grow(n);
    }
    QByteArray take()
    {
        mOut.resize(mPos);
        return std::move(mOut);
    }

    // Unchecked stores: call need() first.
    void u8(quint8 v) { mData[mPos++] = char(v); }
    void u16(quint16 v) { put(v); }
    void i32(qint32 v) { put(v); }
    void u32(quint32 v) { put(v); }
    void i64(qint64 v) { put(v); }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        put(bits);
    }
    void raw(const char *p, qsizetype n)
    {
        std::memcpy(mData + mPos, p, size_t(n));
        mPos += n;
    }
    // Sets bits of a byte already written (a row's null bitmap, known only as its values
    // follow).
    void setBits(qsizetype at, quint8 bits) { mData[at] = char(quint8(mData[at]) | bits); }

    // Checked writes of the variable-length encodings.
    void str(QStringView s) // signed 32-bit length, UTF-8
    {
        need(4 + 3 * s.size());
        const qsizetype at = mPos;
        mPos += 4;
        utf8(s);
        const qint32 len = qint32(mPos - at - 4);
        qToLittleEndian(len, mData + at);
    }
    void bytes(const QByteArray &b)
    {
        need(4 + b.size());
        u32(quint32(b.size()));
        raw(b.constData(), b.size());
    }

private:
    template<typename T>
    void put(T v)
    {
        qToLittleEndian(v, mData + mPos);
        mPos += qsizetype(sizeof(T));
    }
    // ASCII (nearly every text of a table) is narrowed here; anything else takes Qt's
    // encoder, so the bytes are exactly QString::toUtf8()'s.
    void utf8(QStringView s)
    {
        const char16_t *p = s.utf16();
        const qsizetype n = s.size();
        char *out = mData + mPos;
        // Checked whole first, then narrowed: two loops without an early exit, which the
        // compiler turns into vector code.
        char16_t all = 0;
        for (qsizetype i = 0; i < n; ++i)
            all |= p[i];
        if (all < 0x80) {
            for (qsizetype i = 0; i < n; ++i)
                out[i] = char(p[i]);
            mPos += n;
            return;
        }
        // Characters of the basic plane are encoded here, without a QByteArray per text;
        // a text with surrogates takes Qt's encoder, whose handling of unpaired ones the
        // bytes must keep.
        char *o = out;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = p[i];
            if (c < 0x80) {
                *o++ = char(c);
            } else if (c < 0x800) {
                *o++ = char(0xC0 | (c >> 6));
                *o++ = char(0x80 | (c & 0x3F));
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                const QByteArray u = s.toUtf8();
                std::memcpy(out, u.constData(), size_t(u.size()));
                mPos += u.size();
                return;
            } else {
                *o++ = char(0xE0 | (c >> 12));
                *o++ = char(0x80 | ((c >> 6) & 0x3F));
                *o++ = char(0x80 | (c & 0x3F));
            }
        }
        mPos += o - out;
    }
    void grow(qsizetype n)
    {
        qsizetype size = std::max<qsizetype>(mOut.size(), 4096);
        while (size - mPos < n)
            size *= 2;
        resize(size);
    }
    void resize(qsizetype size)
    {
        // reserve() takes the size asked for; resize() alone would round it up to a
        // power of two.
        mOut.reserve(size);
        mOut.resize(size);
        mData = mOut.data();
    }

    QByteArray mOut;
    char *mData = nullptr; // mOut's bytes, not detached again on every store
    qsizetype mPos = 0;
};

// The largest fixed part of a value (the variable-length kinds check their own room).
constexpr qsizetype kFixedValueBytes = 34;

void writeValue(Writer &w, TFieldType t, const mvds::Cell &v)
{
    switch (t) {
    case TFieldType::ftUnknown:
        return;
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar:
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
        // The two length forms agree for any text a packet can hold.
        if (v.isInlineText()) {
            w.need(4 + v.asciiSize());
            w.i32(qint32(v.asciiSize()));
            w.raw(v.asciiChars(), v.asciiSize());
        } else if (v.tag() == mvds::Cell::Text) {
            w.str(v.sharedText());
        } else {
            w.str(v.text());
        }
        return;
    case TFieldType::ftSmallint:
        w.u16(quint16(qint16(v.toInt())));
        return;
    case TFieldType::ftWord:
        w.u16(quint16(v.toInt()));
        return;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        w.i32(v.toInt());
        return;
    case TFieldType::ftBoolean:
        w.u16(v.toBool() ? 0xFFFF : 0);
        return;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        w.f64(v.toDouble());
        return;
    case TFieldType::ftBCD:
    case TFieldType::ftLargeint:
        w.i64(v.toInt64());
        return;
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
        w.bytes(v.bytes());
        return;
    case TFieldType::ftFMTBcd: {
        const QByteArray &raw = v.bytes();
        const qsizetype n = std::min<qsizetype>(raw.size(), 34);
        w.raw(raw.constData(), n);
        for (qsizetype i = n; i < 34; ++i)
            w.u8(0);
        return;
    }
    default:
        throw EStreamError(
            QStringLiteral("Field type %1 cannot be written to a packet").arg(int(t)));
    }
}

void writeRecord(Writer &w, const QList<TFieldDef> &defs, quint8 state, qint32 updateNo,
                 const mvds::Cell *values, int count)
{
    const int n = int(defs.size());
    const int bitmapBytes = (n + 7) / 8;
    w.need(6 + bitmapBytes);
    w.u8(kRecordMarker);
    w.u8(state);
    if (state != 0)
        w.i32(updateNo);
    for (int b = 0; b < bitmapBytes; ++b) {
        quint8 bits = 0;
        for (int i = b * 8; i < n && i < b * 8 + 8; ++i)
            if (i >= count || values[i].isNull())
                bits |= quint8(1u << (i % 8));
        w.u8(bits);
    }
    for (int i = 0; i < n && i < count; ++i) {
        if (values[i].isNull())
            continue;
        w.need(kFixedValueBytes);
        writeValue(w, defs[i].dataType, values[i]);
    }
}

void writeRecord(Writer &w, const QList<TFieldDef> &defs, quint8 state, qint32 updateNo,
                 const mvds::CellList &values)
{
    writeRecord(w, defs, state, updateNo, values.data(), int(values.size()));
}

// The identifier, the field definitions and the auto-increment value.
void writeHeader(Writer &w, const QList<TFieldDef> &defs, qint32 autoInc)
{
    for (const TFieldDef &def : defs)
        if (!mvds::IsSupportedType(def.dataType))
            throw EStreamError(QStringLiteral("Field type %1 cannot be written to a packet")
                                   .arg(int(def.dataType)));
    if (defs.size() > 65535)
        throw EStreamError(QStringLiteral("Too many fields for a packet"));
    w.need(kMagic.size() + 3);
    w.raw(kMagic.constData(), kMagic.size());
    w.u8(kVersion);
    w.u16(quint16(defs.size()));
    for (const TFieldDef &def : defs) {
        w.str(def.name);
        w.str(def.displayName);
        w.need(5);
        w.u16(def.size);
        w.u16(quint16(def.dataType));
        w.u8(def.readOnly ? 1 : 0);
    }
    w.need(4);
    w.i32(autoInc);
}

// ------------------------------------------------------------------ reading

class Reader
{
public:
    explicit Reader(const QByteArray &data) : mData(data) {}

    qsizetype remaining() const { return mData.size() - mPos; }
    bool atEnd() const { return mPos >= mData.size(); }
    const char *take(qsizetype n)
    {
        if (n < 0 || n > remaining())
            readError();
        const char *p = mData.constData() + mPos;
        mPos += n;
        return p;
    }
    quint8 peek() const { return quint8(mData[mPos]); }
    quint8 u8() { return quint8(*take(1)); }
    quint16 u16() { return qFromLittleEndian<quint16>(take(2)); }
    qint32 i32() { return qFromLittleEndian<qint32>(take(4)); }
    quint32 u32() { return qFromLittleEndian<quint32>(take(4)); }
    qint64 i64() { return qFromLittleEndian<qint64>(take(8)); }
    double f64()
    {
        const quint64 bits = qFromLittleEndian<quint64>(take(8));
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    QString str()
    {
        const qint32 len = i32();
        if (len < 0)
            notRecognized();
        const char *p = take(len); // checked against the stream before anything is made
        return QString::fromUtf8(p, len);
    }
    QByteArray bytes()
    {
        const quint32 len = u32();
        if (qint64(len) > qint64(remaining()))
            readError();
        return QByteArray(take(qsizetype(len)), qsizetype(len));
    }

private:
    const QByteArray &mData;
    qsizetype mPos = 0;
};

// Short texts are held in their cells as their bytes; longer texts of a column that
// repeat (answers, memos) share one QString instead of being decoded and allocated again
// for every row.
class TextCache
{
public:
    mvds::Cell text(const char *p, qsizetype len)
    {
        if (len <= mvds::Cell::kMaxAscii) {
            // One loop without an early exit, which the compiler turns into vector code.
            quint8 all = 0;
            for (qsizetype i = 0; i < len; ++i)
                all |= quint8(p[i]);
            if (all < 0x80)
                return mvds::Cell::ascii(p, len);
            if (mvds::IsPlainUtf8(p, len))
                return mvds::Cell::utf8(p, len);
        }
        if (len == mLen && mValid && std::memcmp(p, mBytes, size_t(len)) == 0)
            return mText;
        mText = QString::fromUtf8(p, len);
        mBytes = p; // the packet outlives the reading
        mLen = len;
        mValid = true;
        return mText;
    }

private:
    QString mText;
    const char *mBytes = nullptr;
    qsizetype mLen = -1;
    bool mValid = false;
};

mvds::Cell readValue(Reader &r, TFieldType t, TextCache &cache)
{
    switch (t) {
    case TFieldType::ftUnknown:
        return {};
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar: {
        const qint32 len = r.i32();
        if (len < 0)
            notRecognized();
        const char *p = r.take(len); // checked against the stream before anything is made
        return cache.text(p, len);
    }
    case TFieldType::ftSmallint:
        return int(qint16(r.u16()));
    case TFieldType::ftWord:
        return int(r.u16());
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return int(r.i32());
    case TFieldType::ftBoolean:
        return r.u16() != 0;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return r.f64();
    case TFieldType::ftBCD:
    case TFieldType::ftLargeint:
        return qint64(r.i64());
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
        return r.bytes();
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo: {
        const quint32 len = r.u32();
        if (qint64(len) > qint64(r.remaining()))
            readError();
        const char *p = r.take(qsizetype(len));
        return cache.text(p, qsizetype(len));
    }
    case TFieldType::ftFMTBcd:
        return QByteArray(r.take(34), 34);
    default:
        notRecognized();
    }
}

struct RecordHeader
{
    quint8 state = 0;
    qint32 updateNo = 0;
};

// Reads one record (after its marker) into cells, one per field.
RecordHeader readRecord(Reader &r, const QList<TFieldDef> &defs, mvds::Cell *cells,
                        std::vector<TextCache> &caches, std::vector<bool> *sharedColumns = nullptr)
{
    RecordHeader h;
    h.state = r.u8();
    if (h.state != 0)
        h.updateNo = r.i32();
    const int n = int(defs.size());
    const char *bitmap = r.take((n + 7) / 8);
    for (int i = 0; i < n; ++i) {
        const bool isNull = quint8(bitmap[i / 8]) & (1u << (i % 8));
        // The caller hands over null cells, which own nothing: each value is built in
        // its cell instead of being moved in over a cell that must be checked first.
        if (!isNull) {
            new (&cells[i]) mvds::Cell(readValue(r, defs[i].dataType, caches[size_t(i)]));
            if (sharedColumns && cells[i].holdsShared())
                (*sharedColumns)[size_t(i)] = true;
        }
    }
    return h;
}

QList<TFieldDef> readDefinitions(Reader &r, const QByteArray &packet)
{
    if (packet.size() < kMagic.size() || !packet.startsWith(kMagic))
        notRecognized();
    r.take(kMagic.size());
    r.u8(); // version: every version of this identifier has the same layout

    const quint16 n = r.u16();
    QList<TFieldDef> defs;
    for (int i = 0; i < n; ++i) {
        TFieldDef def;
        def.name = r.str();
        def.displayName = r.str();
        def.size = r.u16();
        const quint16 code = r.u16();
        if (!mvds::IsSupportedType(TFieldType(code)))
            notRecognized();
        def.dataType = TFieldType(code);
        def.readOnly = r.u8() != 0;
        defs.append(def);
    }
    return defs;
}

} // namespace

struct TPacketRowReader::Impl
{
    explicit Impl(const QByteArray &bytes) : packet(bytes), r(packet) {}
    // A reference to the caller's bytes (shared, not copied): the reader stays sound when
    // it was given a temporary.
    const QByteArray packet;
    Reader r;
    QList<TFieldDef> defs;
    std::vector<TextCache> caches;
    std::vector<mvds::Cell> cells;
};

TPacketRowReader::TPacketRowReader(const QByteArray &packet) : d(std::make_unique<Impl>(packet))
{
    d->defs = readDefinitions(d->r, d->packet);
    d->r.i32(); // the auto-increment value, of no use to a reader of rows
    d->caches.resize(size_t(d->defs.size()));
    d->cells.resize(size_t(d->defs.size()));
}

TPacketRowReader::~TPacketRowReader() = default;

const QList<TFieldDef> &TPacketRowReader::fieldDefs() const
{
    return d->defs;
}

bool TPacketRowReader::next(QVariantList &values)
{
    // The same reading of record states as LoadDataSetFromPacket.
    Reader &r = d->r;
    const int width = int(d->defs.size());
    auto read = [&] {
        std::fill(d->cells.begin(), d->cells.end(), mvds::Cell());
        return readRecord(r, d->defs, d->cells.data(), d->caches);
    };
    // Money keeps its old stored form for readers of rows: a number, not the exact count
    // of ten-thousandths the dataset holds.
    auto take = [&] {
        values = mvds::ToVariants(d->cells.data(), width);
        for (int i = 0; i < width; ++i)
            if (d->defs.at(i).dataType == TFieldType::ftBCD)
                values[i] = mvds::Present(TFieldType::ftBCD, values.at(i));
    };
    while (!r.atEnd() && r.peek() == kRecordMarker) {
        r.u8();
        const RecordHeader h = read();
        const quint8 s = h.state & 0x0F;
        if (s & rsOld) {
            if (r.atEnd() || r.peek() != kRecordMarker)
                notRecognized();
            r.u8();
            const RecordHeader cur = read();
            if (!(cur.state & rsChanged) || (cur.state & rsOld))
                notRecognized();
            take();
            return true;
        }
        if (s & rsDeleted)
            continue;
        take();
        return true;
    }
    return false;
}

void LoadDataSetFromPacket(TMVDataSet &ds, const QByteArray &packet)
{
    if (ds.active())
        return;
    Reader r(packet);
    const QList<TFieldDef> defs = readDefinitions(r, packet);
    const qint32 autoInc = r.i32();

    // Rows are read into a store of their own and handed over only when the whole stream
    // was read: a broken packet leaves the dataset as it was.
    const int width = int(defs.size());
    mvds::RowStore store;
    store.reset(width);
    std::vector<mvds::Row *> rows;
    QList<TMVDataSet::TLogEntry> deleted;
    std::vector<TextCache> caches(static_cast<size_t>(width));
    std::vector<bool> sharedColumns(static_cast<size_t>(width));
    while (!r.atEnd() && r.peek() == kRecordMarker) {
        r.u8();
        mvds::Row *row = store.alloc();
        const RecordHeader h = readRecord(r, defs, row->values, caches, &sharedColumns);
        const quint8 s = h.state & 0x0F;
        row->updateNo = h.updateNo;
        if (s & rsOld) {
            // The old values of a changed row come directly before its current values.
            if (r.atEnd() || r.peek() != kRecordMarker)
                notRecognized();
            r.u8();
            row->oldValues.assign(row->values, row->values + width);
            std::fill(row->values, row->values + width, mvds::Cell());
            const RecordHeader cur = readRecord(r, defs, row->values, caches, &sharedColumns);
            if (!(cur.state & rsChanged) || (cur.state & rsOld))
                notRecognized();
            row->state = TRowState::rsChanged;
            row->updateNo = cur.updateNo;
            rows.push_back(row);
        } else if (s & rsDeleted) {
            TMVDataSet::TLogEntry e;
            e.state = TRowState::rsDeleted;
            e.updateNo = h.updateNo;
            e.oldValues = mvds::ToVariants(row->values, width);
            deleted.append(e);
            store.release(row);
        } else if (s & rsInserted) {
            row->state = TRowState::rsInserted;
            rows.push_back(row);
        } else if (s & rsChanged) {
            // Current values without their old ones: kept as a change of itself.
            row->oldValues.assign(row->values, row->values + width);
            row->state = TRowState::rsChanged;
            rows.push_back(row);
        } else {
            row->state = TRowState::rsPlain;
            row->updateNo = 0;
            rows.push_back(row);
        }
    }

    store.markSharedColumns(std::move(sharedColumns));
    ds.setFieldDefs(defs);
    ds.setAutoIncValue(autoInc);
    mvds::TAccess::impl(ds).adoptRows(std::move(store), std::move(rows), std::move(deleted));
}

QByteArray SaveDataSetToPacket(TMVDataSet &ds)
{
    TMVDataSet::Impl &d = mvds::TAccess::impl(ds);
    Writer w;
    writeHeader(w, d.defs, d.autoInc);
    if (!d.active)
        return w.take();
    const qsizetype headerSize = w.used();
    const int width = int(d.defs.size());

    // Removed rows have no place among the current ones: they go first, in the order
    // in which they were removed.
    QList<TMVDataSet::TLogEntry> deleted = d.deleted;
    std::stable_sort(deleted.begin(), deleted.end(),
                     [](const auto &a, const auto &b) { return a.updateNo < b.updateNo; });
    for (const auto &e : deleted)
        writeRecord(w, d.defs, rsDeleted, e.updateNo, mvds::ToCells(e.oldValues, width));
    const std::vector<mvds::Row *> rows = d.orderedRows();
    qsizetype written = 0;
    for (const mvds::Row *row : rows) {
        // Once a few rows show the typical row size, the buffer takes its full size at
        // once instead of growing (and copying) step by step.
        if (written == 64) {
            const qsizetype perRow = (w.used() - headerSize) / 64 + 1;
            w.reserveTotal(w.used() + perRow * qsizetype(rows.size() - 64) * 9 / 8);
        }
        ++written;
        switch (row->state) {
        case TRowState::rsChanged:
            writeRecord(w, d.defs, rsOld, row->updateNo, row->oldValues);
            writeRecord(w, d.defs, rsChanged, row->updateNo, row->values, width);
            break;
        case TRowState::rsInserted:
            writeRecord(w, d.defs, rsInserted, row->updateNo, row->values, width);
            break;
        default:
            writeRecord(w, d.defs, 0, 0, row->values, width);
            break;
        }
    }
    return w.take();
}

// ------------------------------------------------------------------ writing row by row

struct TPacketWriter::Impl
{
    explicit Impl(const QList<TFieldDef> &fields)
        : defs(fields), width(int(fields.size())), bitmapBytes((width + 7) / 8)
    {}
    // The field that the next value goes to; raises when no row is open or it is full.
    const TFieldDef &field()
    {
        if (bitmapAt < 0 || next >= width)
            throw EStreamError(bitmapAt < 0 ? QStringLiteral("A value before its row began")
                                            : QStringLiteral("More values than fields"));
        return defs[next];
    }
    void null()
    {
        w.setBits(bitmapAt + next / 8, quint8(1u << (next % 8)));
        ++next;
    }
    void cell(const mvds::Cell &c)
    {
        if (c.isNull()) {
            null();
            return;
        }
        w.need(kFixedValueBytes);
        writeValue(w, defs[next].dataType, c);
        ++next;
    }
    void endRow()
    {
        while (bitmapAt >= 0 && next < width)
            null();
        bitmapAt = -1;
    }

    QList<TFieldDef> defs;
    int width;
    int bitmapBytes;
    Writer w;
    qsizetype bitmapAt = -1; // the open row's null bitmap; -1 when no row is open
    int next = 0;            // the open row's next field
};

TPacketWriter::TPacketWriter(const QList<TFieldDef> &defs) : d(std::make_unique<Impl>(defs))
{
    writeHeader(d->w, d->defs, 0);
}

TPacketWriter::~TPacketWriter() = default;

void TPacketWriter::beginRow()
{
    d->endRow();
    // A plain row: marker, state 0 (no change number), then the bitmap, all null bits
    // clear until a field turns out null.
    Writer &w = d->w;
    w.need(2 + d->bitmapBytes);
    w.u8(kRecordMarker);
    w.u8(0);
    d->bitmapAt = w.used();
    for (int b = 0; b < d->bitmapBytes; ++b)
        w.u8(0);
    d->next = 0;
}

void TPacketWriter::addNull()
{
    d->field();
    d->null();
}

void TPacketWriter::addValue(const QVariant &v)
{
    const TFieldDef &def = d->field();
    d->cell(mvds::Cell::fromVariant(mvds::Normalize(def.dataType, v, def.name)));
}

void TPacketWriter::addInt(int v)
{
    const TFieldDef &def = d->field();
    if (def.dataType == TFieldType::ftInteger) {
        d->cell(mvds::Cell(v));
        return;
    }
    addValue(v); // the narrower kinds check their range
}

void TPacketWriter::addText(const QString &text)
{
    const TFieldDef &def = d->field();
    if (mvds::KindOf(def.dataType) != mvds::TValueKind::vkText) {
        addValue(text);
        return;
    }
    d->w.str(text);
    ++d->next;
}

void TPacketWriter::addUtf8(const char *utf8, qsizetype size)
{
    const TFieldDef &def = d->field();
    if (mvds::KindOf(def.dataType) != mvds::TValueKind::vkText) {
        addValue(QString::fromUtf8(utf8, size));
        return;
    }
    Writer &w = d->w;
    w.need(4 + size);
    w.i32(qint32(size));
    w.raw(utf8, size);
    ++d->next;
}

void TPacketWriter::addDays(double days)
{
    const TFieldDef &def = d->field();
    if (mvds::KindOf(def.dataType) != mvds::TValueKind::vkDate) {
        addValue(days);
        return;
    }
    d->cell(mvds::Cell(days));
}

QByteArray TPacketWriter::take()
{
    d->endRow();
    return d->w.take();
}
