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

class Writer
{
public:
    QByteArray out;

    void u8(quint8 v) { out.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    }
    void i32(qint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
    void i64(qint64 v)
    {
        char b[8];
        qToLittleEndian(v, b);
        out.append(b, 8);
    }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        out.append(b, 8);
    }
    void str(const QString &s)
    {
        const QByteArray u = s.toUtf8();
        i32(qint32(u.size()));
        out.append(u);
    }
    void bytes(const QByteArray &b)
    {
        u32(quint32(b.size()));
        out.append(b);
    }
};

void writeValue(Writer &w, TFieldType t, const QVariant &v)
{
    switch (t) {
    case TFieldType::ftUnknown:
        return;
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar:
        w.str(v.toString());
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
        w.i64(qint64(std::llround(v.toDouble() * 10000.0)));
        return;
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
        w.bytes(v.toByteArray());
        return;
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
        w.bytes(v.toString().toUtf8());
        return;
    case TFieldType::ftLargeint:
        w.i64(v.toLongLong());
        return;
    case TFieldType::ftFMTBcd: {
        QByteArray raw = v.toByteArray();
        raw.resize(34, '\0');
        w.out.append(raw);
        return;
    }
    default:
        throw EStreamError(QStringLiteral("Field type %1 cannot be written to a packet")
                               .arg(int(t)));
    }
}

void writeRecord(Writer &w, const QList<TFieldDef> &defs, quint8 state, qint32 updateNo,
                 const QVariantList &values)
{
    w.u8(kRecordMarker);
    w.u8(state);
    if (state != 0)
        w.i32(updateNo);
    const int n = int(defs.size());
    QByteArray bitmap((n + 7) / 8, '\0');
    for (int i = 0; i < n; ++i)
        if (i >= values.size() || !values[i].isValid())
            bitmap[i / 8] = char(quint8(bitmap[i / 8]) | (1u << (i % 8)));
    w.out.append(bitmap);
    for (int i = 0; i < n && i < values.size(); ++i)
        if (values[i].isValid())
            writeValue(w, defs[i].dataType, values[i]);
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
        const char *p = take(len);   // checked against the stream before anything is made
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

QVariant readValue(Reader &r, TFieldType t)
{
    switch (t) {
    case TFieldType::ftUnknown:
        return {};
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar:
        return r.str();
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
        return double(r.i64()) / 10000.0;
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
        return r.bytes();
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
        return QString::fromUtf8(r.bytes());
    case TFieldType::ftLargeint:
        return r.i64();
    case TFieldType::ftFMTBcd:
        return QByteArray(r.take(34), 34);
    default:
        notRecognized();
    }
}

struct ReadRecord
{
    quint8 state = 0;
    qint32 updateNo = 0;
    QVariantList values;
};

ReadRecord readRecord(Reader &r, const QList<TFieldDef> &defs)
{
    ReadRecord rec;
    rec.state = r.u8();
    if (rec.state != 0)
        rec.updateNo = r.i32();
    const int n = int(defs.size());
    const char *bitmap = r.take((n + 7) / 8);
    rec.values = QVariantList(n);
    for (int i = 0; i < n; ++i) {
        const bool isNull = quint8(bitmap[i / 8]) & (1u << (i % 8));
        if (!isNull)
            rec.values[i] = readValue(r, defs[i].dataType);
    }
    return rec;
}

QList<TFieldDef> readDefinitions(Reader &r, const QByteArray &packet)
{
    if (packet.size() < kMagic.size() || !packet.startsWith(kMagic))
        notRecognized();
    r.take(kMagic.size());
    r.u8();   // version: every version of this identifier has the same layout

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
    explicit Impl(const QByteArray &packet) : r(packet) {}
    Reader r;
    QList<TFieldDef> defs;
};

TPacketRowReader::TPacketRowReader(const QByteArray &packet) : d(std::make_unique<Impl>(packet))
{
    d->defs = readDefinitions(d->r, packet);
    d->r.i32();   // the auto-increment value, of no use to a reader of rows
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
    while (!r.atEnd() && r.peek() == kRecordMarker) {
        r.u8();
        ReadRecord rec = readRecord(r, d->defs);
        const quint8 s = rec.state & 0x0F;
        if (s & rsOld) {
            if (r.atEnd() || r.peek() != kRecordMarker)
                notRecognized();
            r.u8();
            ReadRecord cur = readRecord(r, d->defs);
            if (!(cur.state & rsChanged) || (cur.state & rsOld))
                notRecognized();
            values = std::move(cur.values);
            return true;
        }
        if (s & rsDeleted)
            continue;
        values = std::move(rec.values);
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

    std::vector<TMVDataSet::TRow> rows;
    QList<TMVDataSet::TLogEntry> deleted;
    while (!r.atEnd() && r.peek() == kRecordMarker) {
        r.u8();
        ReadRecord rec = readRecord(r, defs);
        const quint8 s = rec.state & 0x0F;
        TMVDataSet::TRow row;
        row.updateNo = rec.updateNo;
        if (s & rsOld) {
            // The old values of a changed row come directly before its current values.
            if (r.atEnd() || r.peek() != kRecordMarker)
                notRecognized();
            r.u8();
            ReadRecord cur = readRecord(r, defs);
            if (!(cur.state & rsChanged) || (cur.state & rsOld))
                notRecognized();
            row.values = std::move(cur.values);
            row.state = TRowState::rsChanged;
            row.updateNo = cur.updateNo;
            row.oldValues = std::move(rec.values);
            rows.push_back(std::move(row));
        } else if (s & rsDeleted) {
            TMVDataSet::TLogEntry e;
            e.state = TRowState::rsDeleted;
            e.updateNo = rec.updateNo;
            e.oldValues = std::move(rec.values);
            deleted.append(e);
        } else if (s & rsInserted) {
            row.values = std::move(rec.values);
            row.state = TRowState::rsInserted;
            rows.push_back(std::move(row));
        } else if (s & rsChanged) {
            // Current values without their old ones: kept as a change of itself.
            row.oldValues = rec.values;
            row.values = std::move(rec.values);
            row.state = TRowState::rsChanged;
            rows.push_back(std::move(row));
        } else {
            row.values = std::move(rec.values);
            row.state = TRowState::rsPlain;
            row.updateNo = 0;
            rows.push_back(std::move(row));
        }
    }

    ds.setFieldDefs(defs);
    ds.setAutoIncValue(autoInc);
    ds.impl()->rowsInStoredForm = true;
    ds.loadRows(std::move(rows), std::move(deleted));
}

QByteArray SaveDataSetToPacket(TMVDataSet &ds)
{
    TMVDataSet::Impl &d = *ds.impl();
    for (const TFieldDef &def : d.defs)
        if (!mvds::IsSupportedType(def.dataType))
            throw EStreamError(QStringLiteral("Field type %1 cannot be written to a packet")
                                   .arg(int(def.dataType)));
    if (d.defs.size() > 65535)
        throw EStreamError(QStringLiteral("Too many fields for a packet"));
    Writer w;
    w.out.reserve(64 + qsizetype(d.rows.size()) * 16);
    w.out.append(kMagic);
    w.u8(kVersion);
    w.u16(quint16(d.defs.size()));
    for (const TFieldDef &def : d.defs) {
        w.str(def.name);
        w.str(def.displayName);
        w.u16(def.size);
        w.u16(quint16(def.dataType));
        w.u8(def.readOnly ? 1 : 0);
    }
    w.i32(d.autoInc);
    if (!d.active)
        return w.out;
    const qsizetype headerSize = w.out.size();

    // Removed rows have no place among the current ones: they go first, in the order
    // in which they were removed.
    QList<TMVDataSet::TLogEntry> deleted = d.deleted;
    std::stable_sort(deleted.begin(), deleted.end(),
                     [](const auto &a, const auto &b) { return a.updateNo < b.updateNo; });
    for (const auto &e : deleted)
        writeRecord(w, d.defs, rsDeleted, e.updateNo, e.oldValues);
    const std::vector<mvds::Row *> rows = d.orderedRows();
    qsizetype written = 0;
    for (const mvds::Row *row : rows) {
        // Once a few rows show the typical row size, the buffer takes its full size at
        // once instead of growing (and copying) step by step.
        if (written == 64) {
            const qsizetype perRow = (w.out.size() - headerSize) / 64 + 1;
            w.out.reserve(w.out.size() + perRow * qsizetype(rows.size() - 64) * 9 / 8);
        }
        ++written;
        switch (row->state) {
        case TRowState::rsChanged:
            writeRecord(w, d.defs, rsOld, row->updateNo, row->oldValues);
            writeRecord(w, d.defs, rsChanged, row->updateNo, row->values);
            break;
        case TRowState::rsInserted:
            writeRecord(w, d.defs, rsInserted, row->updateNo, row->values);
            break;
        default:
            writeRecord(w, d.defs, 0, 0, row->values);
            break;
        }
    }
    return w.out;
}
