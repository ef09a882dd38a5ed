// Packets written row by row: the same bytes as a dataset holding the same rows, whatever
// form each value is given in.
#include "mvpacket.h"
#include "mvtext.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <functional>

namespace {

// Eleven fields, so that the null bitmap takes two bytes.
QList<TFieldDef> mixedFields()
{
    // The dataset serves only to build the definitions. Name gets a size and a display name and
    // Raw is read-only, so the copies made in viaDataset carry attributes other than the defaults.
    TMVDataSet ds;
    ds.addFieldDef("Id", TFieldType::ftInteger);
    ds.addFieldDef("Name", TFieldType::ftString, 40, false, "Full name");
    ds.addFieldDef("Small", TFieldType::ftSmallint);
    ds.addFieldDef("Flag", TFieldType::ftBoolean);
    ds.addFieldDef("Ratio", TFieldType::ftFloat);
    ds.addFieldDef("When", TFieldType::ftDateTime);
    ds.addFieldDef("Day", TFieldType::ftDate);
    ds.addFieldDef("Notes", TFieldType::ftMemo);
    ds.addFieldDef("Big", TFieldType::ftLargeint);
    ds.addFieldDef("Money", TFieldType::ftBCD);
    ds.addFieldDef("Raw", TFieldType::ftBlob, 0, true);
    return ds.fieldDefs();
}

// What the rows give when a dataset holds them (appended, then merged).
QByteArray viaDataset(const QList<TFieldDef> &defs, const QList<QVariantList> &rows)
{
    TMVDataSet ds;
    // Every attribute is copied one by one, so both paths start from identical definitions.
    for (const TFieldDef &d : defs)
        ds.addFieldDef(d.name, d.dataType, d.size, d.readOnly, d.displayName);
    ds.open();
    for (const QVariantList &r : rows)
        ds.appendRecord(r);
    // The change log is merged before saving, and the writer's bytes are compared with the packet
    // from this merged state.
    ds.mergeChangeLog();
    return SaveDataSetToPacket(ds);
}

QByteArray viaWriter(const QList<TFieldDef> &defs, const QList<QVariantList> &rows)
{
    // Values go to fields in the order added, and each beginRow starts the next record. A row with
    // fewer values than fields leaves the rest null, as the short and empty rows of the first test
    // rely on.
    TPacketWriter w(defs);
    for (const QVariantList &r : rows) {
        w.beginRow();
        for (const QVariant &v : r)
            w.addValue(v);
    }
    return w.take();
}

} // namespace

TEST(PacketWriter, WritesTheBytesOfADatasetHoldingTheSameRows)
{
    // The 500 ms checks that fractions of a second come out the same on both paths.
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 14, 15, 500), Qt::UTC);
    const struct
    {
        const char *name;
        QList<QVariantList> rows;
    } cases[] = {
        {"no rows", {}},
        {"every field set",
         {{7, "Ann", 12, true, 2.5, when, QDate(2020, 1, 31), "line 1\r\nline 2", qint64(1) << 40,
           "12.3456", QByteArray("\x00\x01\xFF", 3)}}},
        {"every field null",
         {{QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
           QVariant(), QVariant(), QVariant(), QVariant()}}},
        {"nulls in both bitmap bytes and a short row",
         {{1, QVariant(), -3, false, QVariant(), "2023-01-02 03:04:05", QVariant(), "", QVariant(),
           0, QVariant()},
          {2, "J\u00fcrgen \U0001F600"},
          {}}},
        {"values converted to the field's type",
         {{"42", 17, "9", "True", "0.125", "1999-12-31", "2000-01-01 10:00", 5, "77", 1.5,
           QByteArray("b")}}},
    };
    const QList<TFieldDef> defs = mixedFields();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Hex strings make a mismatch print readable bytes, and SCOPED_TRACE names the failing
        // case.
        EXPECT_EQ(viaWriter(defs, c.rows).toHex(), viaDataset(defs, c.rows).toHex());
    }
}

TEST(PacketWriter, FastFormsWriteWhatTheValueWouldAndConvertForOtherKinds)
{
    const QList<TFieldDef> defs = mixedFields();
    // The double comes from the same conversion the dataset applies to the QDateTime in the second
    // row, so addDays must match that value. The time has no milliseconds.
    const double days =
        mv::DateTimeToDouble(QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15), Qt::UTC));
    const QByteArray name = QStringLiteral("J\u00fcrgen").toUtf8();
    TPacketWriter fast(defs);
    fast.beginRow();
    fast.addInt(7);
    // addUtf8 takes raw bytes and a length, so the name is encoded first.
    fast.addUtf8(name.constData(), name.size());
    fast.addInt(-12);                     // a small integer: through the value's conversion
    fast.addText(QStringLiteral("True")); // a Boolean from text
    fast.addInt(3);                       // a float from an integer
    fast.addDays(days);
    fast.addNull();
    fast.addText(QStringLiteral("memo \u00e9"));
    // Starting a new row leaves Big, Money and Raw null, matching the eight-value first row below.
    fast.beginRow(); // the rest of the first row is null
    fast.addNull();
    // A zero length still writes an empty string, not a null, matching "" in the second row.
    fast.addUtf8("", 0);
    const QList<QVariantList> rows = {
        {7, QStringLiteral("J\u00fcrgen"), -12, "True", 3,
         QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15), Qt::UTC), QVariant(),
         QStringLiteral("memo \u00e9")},
        {QVariant(), ""},
    };
    EXPECT_EQ(fast.take().toHex(), viaDataset(defs, rows).toHex());
}

TEST(PacketWriter, RefusesWhatADatasetRefuses)
{
    const QList<TFieldDef> defs = mixedFields();
    const struct
    {
        const char *name;
        std::function<void(TPacketWriter &)> write;
        bool conversion; // EConvertError rather than EStreamError
    } cases[] = {
        {"a value before any row", [](TPacketWriter &w) { w.addInt(1); }, false},
        {"more values than fields",
         [](TPacketWriter &w) {
             w.beginRow();
             // Twelve values for eleven fields: the last one has nowhere to go.
             for (int i = 0; i < 12; ++i)
                 w.addNull();
         },
         false},
        {"a small integer out of its range",
         [](TPacketWriter &w) {
             w.beginRow();
             w.addInt(1);
             w.addNull();
             // 40000 lands on Small, the third field, and must fail as a conversion, not as a
             // stream error.
             w.addInt(40000);
         },
         true},
        {"text that is no integer",
         [](TPacketWriter &w) {
             w.beginRow();
             // "x" goes to Id, an integer field.
             w.addText(QStringLiteral("x"));
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh writer, so no partial row carries over from an earlier case.
        TPacketWriter w(defs);
        if (c.conversion)
            EXPECT_THROW(c.write(w), EConvertError);
        else
            EXPECT_THROW(c.write(w), EStreamError);
    }
    // The constructor itself refuses a field definition whose type value it does not support,
    // before any row is written.
    TFieldDef unsupported;
    unsupported.name = QStringLiteral("X");
    unsupported.dataType = TFieldType(20);
    EXPECT_THROW(TPacketWriter({unsupported}), EStreamError);
}
