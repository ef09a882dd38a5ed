#pragma once
// Dataset packets: the binary form in which whole tables travel to and from the server.
#include "mvdataset.h"

#include <QByteArray>

#include <memory>

// Loads a packet into a closed dataset, replacing its definitions and rows; it ends open,
// on its first row. A dataset that is open is left as it is. Raises EStreamError
// ("The data-stream format is not recognized", or a read error) and leaves the dataset
// closed on a bad packet.
void LoadDataSetFromPacket(TMVDataSet &ds, const QByteArray &packet);

// Writes the whole dataset (all rows, filter ignored, in index order, change log included).
QByteArray SaveDataSetToPacket(TMVDataSet &ds);

// A packet's field definitions, then its rows one at a time without building a dataset: the
// rows a dataset would hold after loading it (plain, inserted and changed rows with their
// current values, in packet order; deleted ones are only in the change log and are
// skipped). For uploads whose memory must stay near the packet's own size. The reader
// shares the packet's bytes (no copy), so it may be given a temporary. Raises EStreamError
// as LoadDataSetFromPacket does.
class TPacketRowReader
{
public:
    explicit TPacketRowReader(const QByteArray &packet); // reads the definitions
    ~TPacketRowReader();
    TPacketRowReader(const TPacketRowReader &) = delete;
    TPacketRowReader &operator=(const TPacketRowReader &) = delete;

    const QList<TFieldDef> &fieldDefs() const;
    // The next row's values (one per field, null as an invalid QVariant); false at the end.
    bool next(QVariantList &values);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A packet written one row at a time without a dataset, for large answers made straight
// from query rows: the bytes SaveDataSetToPacket writes for an open dataset of these
// fields (auto-increment value 0) holding the same rows appended and merged. Raises
// EStreamError for a field type no packet holds, as SaveDataSetToPacket does.
class TPacketWriter
{
public:
    explicit TPacketWriter(const QList<TFieldDef> &defs);
    ~TPacketWriter();
    TPacketWriter(const TPacketWriter &) = delete;
    TPacketWriter &operator=(const TPacketWriter &) = delete;

    // Starts a row. Its values follow in field order, one call per field; fields left
    // without a value when the next row starts (or the packet is taken) are null.
    void beginRow();
    void addNull();
    // Any value, converted to the field's type as the dataset converts it (EConvertError
    // as the dataset raises it; an invalid QVariant is null).
    void addValue(const QVariant &v);
    // The same without a QVariant for what query rows mostly hold; a field of another
    // kind takes the value through addValue.
    void addInt(int v);
    void addText(const QString &text);
    void addUtf8(const char *utf8, qsizetype size); // a text field; valid UTF-8
    void addDays(double days);                      // a date or time field: days since 1899-12-30

    // The packet. The writer is spent afterwards.
    QByteArray take();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

extern const char *const kDataStreamNotRecognized; // "The data-stream format is not recognized"
