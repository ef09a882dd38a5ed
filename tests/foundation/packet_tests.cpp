// Dataset packets: exact bytes, round trips of every type, change log and corrupt streams.
#include "mvcsv.h"
#include "mvpacket.h"
#include "mvtext.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Low byte first: le16(0x0102) gives 02 01. Field sizes, type codes and 16-bit values use this
// form.
QByteArray le16(quint16 v)
{
    return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8));
}

// Shifting a quint32 avoids sign extension, so le32(-1) gives FF FF FF FF and le32(-2) gives FE FF
// FF FF.
QByteArray le32(qint32 v)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b += char((quint32(v) >> (8 * i)) & 0xFF);
    return b;
}

// A 32-bit little-endian byte count followed by the bytes. str("x") is 01 00 00 00 78, and an
// empty string is four zero bytes.
QByteArray str(const QByteArray &utf8)
{
    return le32(qint32(utf8.size())) + utf8;
}

// Field definition in packet order: name, display name (empty by default, so four zero bytes),
// size, type code, then one read-only byte of 1 or 0.
QByteArray fieldDef(const QByteArray &name, quint16 size, quint16 type, bool ro = false,
                    const QByteArray &display = {})
{
    return str(name) + str(display) + le16(size) + le16(type) + QByteArray(1, ro ? 1 : 0);
}

// The 13-byte identifier, a byte of value 20, then the field count as 16 bits.
QByteArray header(quint16 n)
{
    return QByteArray("BinBufDataSet") + QByteArray(1, char(20)) + le16(n);
}

// A one-string-field packet: header, definition "A", auto-increment 0.
QByteArray onePacketHead()
{
    return header(1) + fieldDef("A", 20, 1) + le32(0);
}

} // namespace

TEST(Packet, EmptyDatasetIsHeaderDefinitionsAndAutoIncOnly)
{
    TMVDataSet ds;
    ds.addFieldDef("Name", TFieldType::ftString, 20, false, "Full name");
    ds.addFieldDef("Age", TFieldType::ftInteger, 0, true);
    ds.setAutoIncValue(7);
    ds.open();
    // No rows follow the 32-bit auto-increment value because none were appended. The type codes
    // match the field types: ftString is written as 1 and ftInteger as 3.
    const QByteArray expected = header(2) + fieldDef("Name", 20, 1, false, "Full name")
                                + fieldDef("Age", 0, 3, true) + le32(7);
    EXPECT_EQ(SaveDataSetToPacket(ds), expected);

    TMVDataSet back;
    LoadDataSetFromPacket(back, expected);
    ASSERT_TRUE(back.active());
    ASSERT_EQ(back.fieldCount(), 2);
    EXPECT_EQ(back.recordCount(), 0);
    EXPECT_EQ(back.fieldDefs()[0].displayName, "Full name");
    EXPECT_EQ(back.fieldDefs()[0].size, 20);
    EXPECT_TRUE(back.fieldDefs()[1].readOnly);
    EXPECT_EQ(back.fieldDefs()[1].dataType, TFieldType::ftInteger);
    EXPECT_EQ(back.autoIncValue(), 7);
}

TEST(Packet, RowBytesOfStringsIntegersBooleansAndNulls)
{
    TMVDataSet ds;
    ds.addFieldDef("S", TFieldType::ftString, 10);
    ds.addFieldDef("I", TFieldType::ftInteger);
    ds.addFieldDef("B", TFieldType::ftBoolean);
    ds.open();
    ds.appendRecord({QString(""), -2, true});
    ds.appendRecord({QVariant(), QVariant(), false});
    // Merging clears the pending-insert state, so rows are written as plain rows with state byte
    // 00 and no update number.
    ds.mergeChangeLog();
    // Each row is the marker FE, a state byte, a null bitmap with one bit per field, and then only
    // the non-null values in field order. The second row's bitmap 03 sets bits 0 and 1 for the
    // null S and I, so only B's 00 00 follows.
    const QByteArray expected = header(3) + fieldDef("S", 10, 1) + fieldDef("I", 0, 3)
                                + fieldDef("B", 0, 5)
                                + le32(0)
                                // empty string: four zero bytes; true: FF FF
                                + QByteArray("\xFE\x00\x00", 3) + le32(0) + le32(-2)
                                + QByteArray("\xFF\xFF", 2)
                                // null string and null integer take only their bits
                                + QByteArray("\xFE\x00\x03", 3) + QByteArray("\x00\x00", 2);
    EXPECT_EQ(SaveDataSetToPacket(ds), expected);
}

TEST(Packet, NinthFieldNullIsBitZeroOfSecondByte)
{
    TMVDataSet ds;
    for (int i = 0; i < 9; ++i)
        ds.addFieldDef(QStringLiteral("F%1").arg(i), TFieldType::ftSmallint);
    ds.open();
    QVariantList values;
    for (int i = 0; i < 8; ++i)
        values << i;
    values << QVariant();
    ds.appendRecord(values);
    ds.mergeChangeLog();
    const QByteArray packet = SaveDataSetToPacket(ds);
    QByteArray head = header(9);
    for (int i = 0; i < 9; ++i)
        head += fieldDef(QByteArray("F") + QByteArray::number(i), 0, 2);
    head += le32(0);
    // Nine fields need two bitmap bytes. The null ninth field (index 8) is bit 0 of the second
    // byte, giving 00 01, and only the eight 16-bit values follow.
    QByteArray record = QByteArray("\xFE\x00", 2) + QByteArray("\x00\x01", 2);
    for (int i = 0; i < 8; ++i)
        record += le16(quint16(i));
    EXPECT_EQ(packet, head + record);

    TMVDataSet back;
    LoadDataSetFromPacket(back, packet);
    EXPECT_TRUE(back.field(8)->isNull());
    EXPECT_EQ(back.field(7)->asInteger(), 7);
}

TEST(Packet, BooleanReadsAnyNonZeroAsTrue)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool expected;
    };
    // 00 80 reads as true, so the high byte alone counts and only 00 00 is false.
    const std::vector<Case> cases = {
        {"FF FF", QByteArray("\xFF\xFF", 2), true},
        {"01 00", QByteArray("\x01\x00", 2), true},
        {"00 80", QByteArray("\x00\x80", 2), true},
        {"00 00", QByteArray("\x00\x00", 2), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray packet =
            header(1) + fieldDef("B", 0, 5) + le32(0) + QByteArray("\xFE\x00\x00", 3) + c.bytes;
        TMVDataSet ds;
        LoadDataSetFromPacket(ds, packet);
        EXPECT_EQ(ds.field(0)->asBoolean(), c.expected);
    }
}

// Every type the format carries, with a value and a null, survives save and load.
TEST(Packet, RoundTripOfEveryType)
{
    QByteArray fmtBcd(34, '\0');
    fmtBcd[0] = 5;
    fmtBcd[1] = char(0x80 | 2); // -123.45
    fmtBcd[2] = 0x12;
    fmtBcd[3] = 0x34;
    fmtBcd[4] = 0x50;
    struct Case
    {
        TFieldType type;
        QVariant value;
        QString text;
    };
    // Text is what asString gives after loading. Booleans read "True", ftDate keeps only the date,
    // and ftBytes maps each byte to one Latin-1 character. -9007199254740993 is one beyond -2^53,
    // so no double holds it exactly and it survives only as a 64-bit integer.
    const std::vector<Case> cases = {
        {TFieldType::ftUnknown, QVariant(), ""},
        {TFieldType::ftString, QString("Grüße \"x\""), "Grüße \"x\""},
        {TFieldType::ftSmallint, -32768, "-32768"},
        {TFieldType::ftInteger, 2147483647, "2147483647"},
        {TFieldType::ftWord, 65535, "65535"},
        {TFieldType::ftBoolean, true, "True"},
        {TFieldType::ftFloat, 0.1, "0.1"},
        {TFieldType::ftCurrency, -12.5, "-12.5"},
        {TFieldType::ftBCD, 1234.5678, "1234.5678"},
        {TFieldType::ftDate, QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC), "2024-02-29"},
        {TFieldType::ftTime, QTime(13, 45, 10), "13:45:10"},
        {TFieldType::ftDateTime, QDateTime(QDate(1899, 12, 30), QTime(6, 0), Qt::UTC),
         "1899-12-30 06:00:00"},
        {TFieldType::ftBytes, QByteArray("\x00\x01\x02", 3), QString::fromLatin1("\0\1\2", 3)},
        {TFieldType::ftVarBytes, QByteArray("ab"), "ab"},
        {TFieldType::ftAutoInc, 42, "42"},
        {TFieldType::ftBlob, QByteArray(300, 'z'), QString(300, u'z')},
        {TFieldType::ftMemo, QString("line1\r\nline2"), "line1\r\nline2"},
        {TFieldType::ftGraphic, QByteArray("PNG"), "PNG"},
        {TFieldType::ftFixedChar, QString("ABC"), "ABC"},
        {TFieldType::ftWideString, QString("日本"), "日本"},
        {TFieldType::ftLargeint, Q_INT64_C(-9007199254740993), "-9007199254740993"},
        {TFieldType::ftFMTBcd, fmtBcd, "-123.45"},
        {TFieldType::ftFixedWideChar, QString("w"), "w"},
        {TFieldType::ftWideMemo, QString("memo ü"), "memo ü"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        TMVDataSet ds;
        // Size 8 is passed to every type. Field V takes the value and field N stays null.
        ds.addFieldDef("V", c.type, 8);
        ds.addFieldDef("N", c.type, 8);
        ds.open();
        // Without mergeChangeLog the row stays a pending insert, so the packet also carries the
        // row state that is checked after loading.
        ds.appendRecord({c.value, QVariant()});
        const QByteArray packet = SaveDataSetToPacket(ds);
        TMVDataSet back;
        LoadDataSetFromPacket(back, packet);
        ASSERT_EQ(back.recordCount(), 1);
        EXPECT_EQ(back.field(0)->asString(), c.text);
        // A new row's empty auto-increment field takes the next value.
        if (c.type == TFieldType::ftAutoInc)
            EXPECT_EQ(back.field(1)->asInteger(), 1);
        else
            EXPECT_TRUE(back.field(1)->isNull());
        EXPECT_EQ(back.rowState(0), TRowState::rsInserted);
        // Saving the loaded copy must give the same bytes, so loading changes no value, null bit
        // or row state.
        EXPECT_EQ(SaveDataSetToPacket(back), packet);
    }
}

TEST(Packet, BcdValuesBeyondTheWireRangeAreRefusedOnEntry)
{
    // The wire form is a signed 64-bit count of ten-thousandths.
    struct Case
    {
        QVariant value;
        bool taken;
        const char *text; // the text read back from the packet when taken
    };
    // The largest count, 9223372036854775807, is 922337203685477.5807. So 922337203685477.6,
    // -1e300, the text "1e19", NaN and infinity fall outside it, while whole numbers up to
    // 922337203685477 fit.
    const std::vector<Case> cases = {
        {-922337203685477.0, true, "-922337203685477"},
        {QString("922337203685477"), true, "922337203685477"},
        {922337203685477.6, false, nullptr},
        {-1e300, false, nullptr},
        {QString("1e19"), false, nullptr},
        {std::nan(""), false, nullptr},
        {HUGE_VAL, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        TMVDataSet ds;
        ds.addFieldDef("B", TFieldType::ftBCD);
        ds.open();
        // append puts the dataset in insert state so setValue targets the new row. Refused cases
        // continue without post.
        ds.append();
        if (!c.taken) {
            EXPECT_THROW(ds.field(0)->setValue(c.value), EConvertError);
            continue;
        }
        ds.field(0)->setValue(c.value);
        ds.post();
        TMVDataSet back;
        LoadDataSetFromPacket(back, SaveDataSetToPacket(ds));
        EXPECT_EQ(back.field(0)->asString(), c.text);
    }
}

// A BCD is a 64-bit count of ten-thousandths on the wire; every such count, the extremes
// included, enters from its text, is written as that count and reads back as that text.
TEST(Packet, BcdValuesRoundTripExactly)
{
    struct Case
    {
        const char *name;
        QString entered;
        qint64 wire;
        QString text;
        double number; // the nearest double, as the value reads as a number
    };
    // Numbers near 9.2e14 lie between 2^49 and 2^50, where doubles step by 0.125. So .5807 reads
    // as .625. "-1.23455" is -12345.5 ten-thousandths, which rounds away from zero to -12346 and
    // reads "-1.2346". "+42" is stored as 420000 and reads back without sign or zeros.
    const std::vector<Case> cases = {
        {"largest", "922337203685477.5807", Q_INT64_C(9223372036854775807), "922337203685477.5807",
         922337203685477.625},
        {"smallest", "-922337203685477.5808", std::numeric_limits<qint64>::min(),
         "-922337203685477.5808", -922337203685477.625},
        {"beyond a double's digits", "1000000000000.0001", Q_INT64_C(10000000000000001),
         "1000000000000.0001", 1000000000000.0001220703125},
        {"one ten-thousandth", "-0.0001", -1, "-0.0001", -0.0001},
        {"fifth decimal rounds half away from zero", "-1.23455", -12346, "-1.2346", -1.2346},
        {"whole", "+42", 420000, "42", 42.0},
        {"zero", "0.00", 0, "0", 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMVDataSet ds;
        ds.addFieldDef("B", TFieldType::ftBCD);
        ds.open();
        ds.append();
        ds.field(0)->setAsString(c.entered);
        ds.post();
        const QByteArray packet = SaveDataSetToPacket(ds);
        // B is the only field of the only row, so its 8-byte count ends the packet.
        QByteArray wire(8, '\0');
        qToLittleEndian(c.wire, wire.data());
        EXPECT_TRUE(packet.endsWith(wire)) << packet.toHex().toStdString();
        TMVDataSet back;
        LoadDataSetFromPacket(back, packet);
        EXPECT_EQ(back.field(0)->asString(), c.text);
        // Exact equality: the number read must be the nearest double to count/10000.
        EXPECT_EQ(back.field(0)->asFloat(), c.number);
        EXPECT_EQ(SaveDataSetToPacket(back), packet);
    }
    // Beyond the count's range, a text is refused like a number.
    TMVDataSet ds;
    ds.addFieldDef("B", TFieldType::ftBCD);
    ds.open();
    ds.append();
    // Each text is one ten-thousandth past the 64-bit maximum or minimum.
    EXPECT_THROW(ds.field(0)->setAsString("922337203685477.5808"), EConvertError);
    EXPECT_THROW(ds.field(0)->setAsString("-922337203685477.5809"), EConvertError);
}

// Any count a server sends is kept and written back unchanged.
TEST(Packet, BcdCountsFromAServerAreWrittenBackUnchanged)
{
    // Each count must reach the packet again unchanged, whatever its reading as a double. asFloat
    // is checked only to within a few units in the last place.
    for (const qint64 count :
         {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), Q_INT64_C(-1),
          Q_INT64_C(10000000000000002)}) {
        SCOPED_TRACE(count);
        QByteArray value(8, '\0');
        qToLittleEndian(count, value.data());
        // A definition of type code 8, which this load reads as a BCD field, and one plain row
        // holding the raw count.
        const QByteArray packet =
            header(1) + fieldDef("B", 0, 8) + le32(0) + QByteArray("\xFE\x00\x00", 3) + value;
        TMVDataSet ds;
        LoadDataSetFromPacket(ds, packet);
        EXPECT_EQ(SaveDataSetToPacket(ds), packet);
        EXPECT_DOUBLE_EQ(ds.field(0)->asFloat(), double(count) / 10000.0);
    }
}

namespace {

// Three rows taken as stored, then row 2 changed to "TWO", row 3 deleted and row 4 added
// with `fourth` as its text: one change of every kind in the log.
void FillWithPendingChanges(TMVDataSet &ds, const QVariant &fourth)
{
    ds.addFieldDef("ID", TFieldType::ftInteger);
    ds.addFieldDef("T", TFieldType::ftString, 10);
    ds.open();
    ds.appendRecord({1, "one"});
    ds.appendRecord({2, "two"});
    ds.appendRecord({3, "three"});
    ds.mergeChangeLog();
    // A failed ASSERT inside this void helper returns only from the helper, which is why callers
    // wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(ds.locate("ID", 2));
    ds.edit();
    ds.fieldByName("T")->setAsString("TWO");
    ds.post();
    ASSERT_TRUE(ds.locate("ID", 3));
    // The row was already merged, so deleting it keeps its old values in the deleted log.
    ds.deleteRecord();
    ds.appendRecord({4, fourth});
}

} // namespace

TEST(Packet, ChangeLogPairsAndDeletedRows)
{
    TMVDataSet ds;
    ASSERT_NO_FATAL_FAILURE(FillWithPendingChanges(ds, "four"));

    const QByteArray packet = SaveDataSetToPacket(ds);
    const QByteArray head = header(2) + fieldDef("ID", 0, 3) + fieldDef("T", 10, 1) + le32(0);
    // State bytes: 00 plain, 01 old values, 02 deleted, 04 inserted, 08 current values. Any
    // nonzero state puts a 32-bit update number before the bitmap. The numbers follow the order of
    // changes: edit 1, delete 2, insert 3.
    const QByteArray expected =
        head
        // the removed row first, with its update number 2
        + QByteArray("\xFE\x02", 2) + le32(2) + QByteArray(1, 0) + le32(3) + str("three")
        + QByteArray("\xFE\x00\x00", 3) + le32(1)
        + str("one")
        // the changed row twice: old values (1) and current values (8), same number
        + QByteArray("\xFE\x01", 2) + le32(1) + QByteArray(1, 0) + le32(2) + str("two")
        + QByteArray("\xFE\x08", 2) + le32(1) + QByteArray(1, 0) + le32(2) + str("TWO")
        + QByteArray("\xFE\x04", 2) + le32(3) + QByteArray(1, 0) + le32(4) + str("four");
    EXPECT_EQ(packet, expected);

    TMVDataSet back;
    LoadDataSetFromPacket(back, packet);
    // The deleted row is not among the three visible rows and is kept only in deletedLog. The
    // changed row keeps its old values beside its current ones.
    ASSERT_EQ(back.recordCount(), 3);
    EXPECT_EQ(back.field(0)->asInteger(), 1);
    back.next();
    EXPECT_EQ(back.field(1)->asString(), "TWO");
    EXPECT_EQ(back.rowState(1), TRowState::rsChanged);
    EXPECT_EQ(back.rowOldValues(1).value(1).toString(), "two");
    EXPECT_EQ(back.rowState(2), TRowState::rsInserted);
    ASSERT_EQ(back.deletedLog().size(), 1);
    EXPECT_EQ(back.deletedLog()[0].oldValues.value(1).toString(), "three");
    EXPECT_EQ(back.changeCount(), 3);
    EXPECT_EQ(SaveDataSetToPacket(back), packet);

    // After merging, every row is plain, the deleted row is gone and no update numbers remain.
    back.mergeChangeLog();
    const QByteArray merged = head + QByteArray("\xFE\x00\x00", 3) + le32(1) + str("one")
                              + QByteArray("\xFE\x00\x00", 3) + le32(2) + str("TWO")
                              + QByteArray("\xFE\x00\x00", 3) + le32(4) + str("four");
    EXPECT_EQ(SaveDataSetToPacket(back), merged);
}

// Rows read one at a time are the rows a loaded dataset holds: current values of changed
// rows, inserted rows, deleted ones left out; a packet cut short is refused the same way.
TEST(Packet, RowReaderGivesTheRowsALoadedDatasetHolds)
{
    TMVDataSet ds;
    ASSERT_NO_FATAL_FAILURE(FillWithPendingChanges(ds, QVariant()));
    const QByteArray packet = SaveDataSetToPacket(ds);

    // The constructor reads the header and definitions; a stream that is not a packet throws at
    // once. Each next fills values with one visible row, null as an invalid QVariant, and returns
    // false at the end.
    TPacketRowReader reader(packet);
    ASSERT_EQ(reader.fieldDefs().size(), 2);
    EXPECT_EQ(reader.fieldDefs().at(1).name, "T");
    QStringList rows;
    QVariantList values;
    while (reader.next(values))
        rows << values.at(0).toString() + '|'
                    + (values.at(1).isValid() ? values.at(1).toString() : QStringLiteral("null"));
    EXPECT_EQ(rows, QStringList({"1|one", "2|TWO", "4|null"}));

    // Cutting three bytes breaks row 4's ID, so the earlier rows still read and the error comes
    // only when next reaches the damaged row.
    TPacketRowReader cut(packet.left(packet.size() - 3));
    EXPECT_THROW(while (cut.next(values)){}, EStreamError);
    EXPECT_THROW(TPacketRowReader("not a packet"), EStreamError);
}

TEST(Packet, RowsGoInIndexOrderAndFilterHidesNothing)
{
    TMVDataSet ds;
    ds.addFieldDef("K", TFieldType::ftString, 4);
    ds.open();
    for (const char *k : {"b", "a", "c"})
        ds.appendRecord({QString(k)});
    ds.mergeChangeLog();
    ds.setIndexFieldNames("K");
    // The filter leaves one visible row, yet all three rows are saved, ordered by K as a, b, c
    // rather than the order they were added, b, a, c.
    ds.setFilter("K='b'");
    ds.setFiltered(true);
    EXPECT_EQ(ds.recordCount(), 1);
    const QByteArray expected =
        header(1) + fieldDef("K", 4, 1) + le32(0) + QByteArray("\xFE\x00\x00", 3) + str("a")
        + QByteArray("\xFE\x00\x00", 3) + str("b") + QByteArray("\xFE\x00\x00", 3) + str("c");
    EXPECT_EQ(SaveDataSetToPacket(ds), expected);
}

TEST(Packet, ReaderStopsAtAByteOtherThanTheMarker)
{
    // After a complete row, a byte other than FE ends reading; the trailing text is ignored rather
    // than raising an error.
    const QByteArray packet = onePacketHead() + QByteArray("\xFE\x00\x00", 3) + str("x")
                              + QByteArray("<html>trailing", 14);
    TMVDataSet ds;
    LoadDataSetFromPacket(ds, packet);
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.field(0)->asString(), "x");
}

TEST(Packet, LoadingIntoAnOpenDatasetDoesNothing)
{
    TMVDataSet ds;
    ds.addFieldDef("Q", TFieldType::ftInteger);
    ds.open();
    ds.appendRecord({5});
    // The target is already active, so the load returns without throwing and keeps its field Q and
    // its row.
    LoadDataSetFromPacket(ds, onePacketHead() + QByteArray("\xFE\x00\x00", 3) + str("x"));
    ASSERT_EQ(ds.fieldCount(), 1);
    EXPECT_EQ(ds.fieldDefs()[0].name, "Q");
    EXPECT_EQ(ds.recordCount(), 1);
}

TEST(Packet, CorruptStreamsFailAndLeaveTheDatasetClosed)
{
    const QString notRecognized = "The data-stream format is not recognized";
    const QString readError = "Stream read error";
    const QByteArray row = QByteArray("\xFE\x00\x00", 3) + str("x");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString message;
    };
    QByteArray oldForm = onePacketHead();
    // The identifier differs only in the case of one letter and is still refused as unrecognized.
    oldForm.replace(0, 13, "BinBufDataset");
    // The header promises 65535 definitions and none follow.
    QByteArray hugeCount = header(0xFFFF);
    // Type code 29 is refused as unrecognized rather than as a read error.
    QByteArray unsupported = header(1) + fieldDef("A", 0, 29) + le32(0);
    // A length of -1 is unrecognized, while the huge positive length that follows it runs out of
    // bytes and gives a read error. For the blob of type 15, -1 also gives a read error.
    QByteArray negativeLength = onePacketHead() + QByteArray("\xFE\x00\x00", 3) + le32(-1);
    QByteArray oversized =
        onePacketHead() + QByteArray("\xFE\x00\x00", 3) + le32(0x7FFFFFF0) + "abc";
    QByteArray blobOversized = header(1) + fieldDef("B", 0, 15) + le32(0)
                               + QByteArray("\xFE\x00\x00", 3) + le32(-1) + "ab";
    const std::vector<Case> cases = {
        {"empty", QByteArray(), notRecognized},
        {"html page", "<html><body>Internal Server Error</body></html>", notRecognized},
        {"version-10 identifier", oldForm, notRecognized},
        {"header cut", QByteArray("BinBufDataSet"), readError},
        {"definition cut", header(1) + str("A"), readError},
        {"field count beyond the stream", hugeCount, readError},
        {"unsupported field type", unsupported, notRecognized},
        {"negative string length", negativeLength, notRecognized},
        {"string length beyond the stream", oversized, readError},
        {"blob length beyond the stream", blobOversized, readError},
        {"marker then end", onePacketHead() + QByteArray("\xFE"), readError},
        {"update number cut", onePacketHead() + QByteArray("\xFE\x04\x01"), readError},
        {"bitmap missing", onePacketHead() + QByteArray("\xFE\x00"), readError},
        {"old values alone",
         onePacketHead() + QByteArray("\xFE\x01", 2) + le32(1) + QByteArray(1, 0) + str("x"),
         notRecognized},
        {"old values then plain row",
         onePacketHead() + QByteArray("\xFE\x01", 2) + le32(1) + QByteArray(1, 0) + str("x") + row,
         notRecognized},
        {"old values then garbage",
         onePacketHead() + QByteArray("\xFE\x01", 2) + le32(1) + QByteArray(1, 0) + str("x") + "zz",
         notRecognized},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMVDataSet ds;
        // A try/catch is used rather than EXPECT_THROW so the message can be compared. ADD_FAILURE
        // reports a load that did not throw, and every case must leave the dataset inactive.
        try {
            LoadDataSetFromPacket(ds, c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const EStreamError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_FALSE(ds.active());
    }
}

TEST(Packet, DatasetKeepsDefinitionsAfterAFailedLoad)
{
    TMVDataSet ds;
    ds.addFieldDef("Keep", TFieldType::ftInteger);
    // Definitions added before a failed load are kept, and the dataset is not opened.
    EXPECT_THROW(LoadDataSetFromPacket(ds, "garbage"), EStreamError);
    EXPECT_FALSE(ds.active());
    ASSERT_EQ(ds.fieldCount(), 1);
    EXPECT_EQ(ds.fieldDefs()[0].name, "Keep");
}

TEST(Packet, LoadedDatasetIsOpenOnItsFirstRow)
{
    const QByteArray packet = onePacketHead() + QByteArray("\xFE\x00\x00", 3) + str("first")
                              + QByteArray("\xFE\x00\x00", 3) + str("second");
    TMVDataSet ds;
    int opened = 0;
    // afterOpen must run exactly once. The loaded dataset is then browsing its first row with no
    // pending changes, because the rows are plain.
    ds.afterOpen = [&](TMVDataSet &) { ++opened; };
    LoadDataSetFromPacket(ds, packet);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(ds.state(), TDataSetState::dsBrowse);
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(ds.field(0)->asString(), "first");
    EXPECT_EQ(ds.changeCount(), 0);
}

TEST(Packet, NumbersAtTheTopOfTheRangeDoNotOverflow)
{
    const qint32 top = 2147483647;
    // Type 14 is the auto-increment field. Both the auto-increment value and the inserted row's
    // update number sit at 2147483647.
    const QByteArray packet = header(2) + fieldDef("ID", 0, 14) + fieldDef("T", 5, 1) + le32(top)
                              + QByteArray("\xFE\x04", 2) + le32(top) + QByteArray(1, 0) + le32(1)
                              + str("x");
    TMVDataSet ds;
    LoadDataSetFromPacket(ds, packet);
    ds.edit();
    ds.field(1)->setAsString("y");
    ds.post();
    // After the edit, the update number is still 2147483647 rather than wrapping.
    EXPECT_EQ(ds.rowUpdateNo(0), top);
    // The auto-increment range is used up: a new row is refused, not wrapped round.
    ds.append();
    ds.field(1)->setAsString("z");
    // With no ID given, the next auto-increment value would pass 2147483647, so post raises
    // EDatabaseError. cancel drops that row, and a row with an explicit ID is still accepted.
    EXPECT_THROW(ds.post(), EDatabaseError);
    ds.cancel();
    ds.appendRecord({5, "z"});
    EXPECT_EQ(ds.recordCount(), 2);
}

TEST(Packet, FieldObjectsStayUsableAcrossAReload)
{
    TMVDataSet ds;
    LoadDataSetFromPacket(ds, onePacketHead() + QByteArray("\xFE\x00\x00", 3) + str("old"));
    // The pointer is kept across close and a load of different definitions. The same TField object
    // is reused for field 0 and takes the new name and value.
    TField *held = ds.fieldByName("A");
    ds.close();
    LoadDataSetFromPacket(ds, header(1) + fieldDef("B", 5, 1) + le32(0)
                                  + QByteArray("\xFE\x00\x00", 3) + str("new"));
    EXPECT_EQ(held, ds.field(0));
    EXPECT_EQ(held->fieldName(), "B");
    EXPECT_EQ(held->asString(), "new");
}

TEST(Packet, APacketWithoutFieldsLoads)
{
    // With zero fields the bitmap has no bytes, so each row is only FE 00, and two such rows
    // follow.
    const QByteArray packet = header(0) + le32(0) + QByteArray("\xFE\x00\xFE\x00", 4);
    TMVDataSet ds;
    LoadDataSetFromPacket(ds, packet);
    EXPECT_TRUE(ds.active());
    EXPECT_EQ(ds.fieldCount(), 0);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(SaveDataSetToPacket(ds), packet);
}

// Texts are written as QString::toUtf8() writes them, at every width of a character and
// with unpaired surrogates (which become "?"); each loads back as the same text, and texts
// at the edge of the short in-row form keep every character.
TEST(Packet, TextBytesAreQtsUtf8AtEveryCharacterWidth)
{
    struct Case
    {
        const char *name;
        QString text;
    };
    const std::vector<Case> cases = {
        {"empty", QString()},
        {"ascii", QStringLiteral("Respondent 12")},
        {"23 ascii", QString(23, u'a')},
        {"24 ascii", QString(24, u'b')},
        {"last one-byte", QString(QChar(0x7F))},
        {"two-byte edges", QString(QChar(0x80)) + QChar(0x7FF) + QStringLiteral("w\u00e4hrung")},
        {"three-byte edges", QString(QChar(0x800)) + QChar(0xFFFD) + QChar(0xFFFF)},
        {"surrogate pair", QString::fromUtf8("smile \xF0\x9F\x98\x80 end")},
        {"unpaired high", QStringLiteral("a") + QChar(0xD83D) + QChar(u'b')},
        {"unpaired low", QStringLiteral("a") + QChar(0xDE00)},
        {"high at the end", QStringLiteral("\u00e4") + QChar(0xD83D)},
        {"long mixed", QString(40, u'x') + QStringLiteral("\u65e5\u672c") + QString(40, u'y')},
    };
    for (const TFieldType type : {TFieldType::ftString, TFieldType::ftMemo}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " as type " + std::to_string(int(type)));
            TMVDataSet ds;
            ds.addFieldDef("A", type, 20);
            ds.open();
            // Logging off makes the row plain, so only the packet's tail needs checking against
            // the text.
            ds.setLogChanges(false);
            ds.appendRecord({c.text});
            const QByteArray packet = SaveDataSetToPacket(ds);
            const QByteArray utf8 = c.text.toUtf8();
            // For both ftString and ftMemo, the packet must end with the byte count and the bytes
            // that toUtf8 gives.
            EXPECT_TRUE(packet.endsWith(le32(qint32(utf8.size())) + utf8))
                << packet.toHex().constData();

            TMVDataSet back;
            LoadDataSetFromPacket(back, packet);
            ASSERT_EQ(back.recordCount(), 1);
            // The comparison is with the decoded bytes rather than c.text, since texts with
            // unpaired surrogates do not survive toUtf8 unchanged.
            EXPECT_EQ(back.field(0)->asString(), QString::fromUtf8(utf8));
            EXPECT_EQ(SaveDataSetToPacket(back), packet);
        }
    }
}

// A loaded table whose columns held no shared text is dropped without visiting those
// columns; a text given to such a column afterwards (edited, appended or inserted) is
// still released when the table is closed or dropped.
TEST(Packet, TextsWrittenAfterLoadingAreReleasedWithTheTable)
{
    TMVDataSet source;
    source.addFieldDef("N", TFieldType::ftInteger);
    source.addFieldDef("T", TFieldType::ftString, 40);
    source.open();
    source.setLogChanges(false);
    source.appendRecord({1, QStringLiteral("short")});
    // One short text and one null text, written as plain rows.
    source.appendRecord({2, QVariant()});
    const QByteArray packet = SaveDataSetToPacket(source);

    struct Case
    {
        const char *name;
        std::function<void(TMVDataSet &, const QString &)> write;
    };
    const std::vector<Case> cases = {
        {"edited",
         [](TMVDataSet &ds, const QString &s) {
             ds.last();
             ds.edit();
             ds.field(1)->setValue(s);
             ds.post();
         }},
        {"appended",
         [](TMVDataSet &ds, const QString &s) {
             ds.appendRecord({3, s});
         }},
        {"inserted",
         [](TMVDataSet &ds, const QString &s) {
             ds.insertRecord({3, s});
         }},
    };
    for (const Case &c : cases) {
        for (const bool closeFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (closeFirst ? ", closed" : ", dropped"));
            const QString text = QString::fromLatin1("a text far too long to be held in its cell");
            // Held through unique_ptr so reset() destroys the dataset within the loop for the
            // "dropped" case.
            auto ds = std::make_unique<TMVDataSet>();
            LoadDataSetFromPacket(*ds, packet);
            c.write(*ds, text);
            // isDetached is false while another QString shares the same data. Once the table is
            // closed or destroyed it must be true again, showing that the table released its copy.
            ASSERT_FALSE(text.isDetached()); // the table holds it
            if (closeFirst)
                ds->close();
            else
                ds.reset();
            EXPECT_TRUE(text.isDetached());
        }
    }
}

// Short texts from a server are held as their bytes only when Qt reads and writes those
// bytes unchanged; any other bytes (malformed, a leading byte order mark) are read as Qt
// reads them. Either way the text, its comparisons, its CSV cell and the packet written
// again are what Qt's decoding of the bytes gives.
TEST(Packet, ShortTextBytesFromAServerReadAsQtReadsThem)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"two-byte", "M\xC3\xBCller"},
        {"three-byte", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"four-byte", "x\xF0\x9F\x98\x80"},
        {"23 bytes", QByteArray(21, 'a') + "\xC3\xA4"},
        {"24 bytes", QByteArray(22, 'a') + "\xC3\xA4"},
        {"noncharacters", "\xEF\xBF\xBE\xEF\xBF\xBF"},
        {"byte order mark first", "\xEF\xBB\xBF"
                                  "abc"},
        {"byte order mark inside", "ab\xEF\xBB\xBF"
                                   "c"},
        {"overlong", "a\xC0\x80"},
        {"surrogate", "a\xED\xA0\x80"},
        {"above the range", "a\xF4\x90\x80\x80"},
        {"cut short", "ab\xE6\x97"},
        {"lone continuation", "\x80"
                              "ab"},
        {"invalid lead", "\xF5\x80\x80\x80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The expectation comes from Qt's own decoding, so malformed bytes are judged by whatever
        // fromUtf8 makes of them. Two identical rows are loaded.
        const QString expected = QString::fromUtf8(c.bytes);
        const QByteArray row = QByteArray("\xFE\x00\x00", 3) + str(c.bytes);
        TMVDataSet ds;
        LoadDataSetFromPacket(ds, onePacketHead() + row + row);
        ASSERT_EQ(ds.recordCount(), 2);
        EXPECT_EQ(ds.field(0)->asString(), expected);
        // Writing again encodes the decoded text, so bytes Qt changed on reading come out in their
        // re-encoded form.
        const QByteArray written = QByteArray("\xFE\x00\x00", 3) + str(expected.toUtf8());
        EXPECT_EQ(SaveDataSetToPacket(ds), onePacketHead() + written + written);
        EXPECT_TRUE(ds.locate("A", expected));
        // The CSV has a header line "A", then each cell quoted by CsvQuoteCell, with CRLF line
        // ends and UTF-8 bytes.
        EXPECT_EQ(SaveDataSetToCsv(ds), "A\r\n" + CsvQuoteCell(expected).toUtf8() + "\r\n"
                                            + CsvQuoteCell(expected).toUtf8() + "\r\n");
        // Equal to the same text typed in, and ordered among typed texts by UTF-16 units.
        ds.setIndexFieldNames("A");
        ds.appendRecord({expected});
        // Two U+FFFF characters sort after every other text in these cases, and the empty text
        // sorts first. The index order must match std::sort, which compares QStrings by UTF-16
        // code units.
        ds.appendRecord({QString(QChar(0xFFFF)) + QChar(0xFFFF)});
        ds.appendRecord({QString()});
        QStringList order;
        for (ds.first(); !ds.eof(); ds.next())
            order << ds.field(0)->asString();
        QStringList sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(order, sorted);
    }
}
