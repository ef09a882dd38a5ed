// Packets built from stored rows and uploaded packets read back into rows.
#include "serverpackets.h"

#include "mvpacket.h"

#include <QDateTime>

#include <random>

#include <gtest/gtest.h>

using namespace survey;

TEST(ServerPackets, StoredValuesTakeTheirColumnTypes)
{
    // The test uses one column of each kind. The string column has size 20.
    const QList<TColumn> columns = {{"pid", wire::kInteger},      {"Name", wire::kString, 20},
                                    {"Open", wire::kBoolean},     {"Start", wire::kDate},
                                    {"Created", wire::kDateTime}, {"Memo", wire::kMemo}};
    // The rows mix native values with texts to convert. "8" becomes 8 and "False" a boolean, while
    // "x" as an integer, an empty or impossible date such as 2026-02-30, and "not a date" read
    // back as null.
    const QList<QVariantList> rows = {
        {qlonglong(7), "a", 1, "2026-01-05", "2026-01-05 10:11:12", "x\r\ny"},
        {"8", QVariant(), "False", "", "not a date", QVariant()},
        {"x", "", "True", "2026-02-30", QVariant(), ""},
    };
    TMVDataSet ds;
    LoadDataSetFromPacket(ds, BuildPacket(columns, rows));
    ASSERT_EQ(ds.fieldCount(), columns.size());
    for (int i = 0; i < ds.fieldCount(); ++i) {
        SCOPED_TRACE(i);
        // Each field keeps its column's type and stays writable.
        EXPECT_EQ(ds.field(i)->dataType(), columns.at(i).type);
        EXPECT_FALSE(ds.field(i)->readOnly());
    }
    QStringList got;
    for (ds.first(); !ds.eof(); ds.next()) {
        QStringList cells;
        for (int i = 0; i < ds.fieldCount(); ++i)
            cells.append(ds.field(i)->isNull() ? QStringLiteral("<null>")
                                               : ds.field(i)->asString());
        got.append(cells.join('|'));
    }
    // An empty string stays empty in string and memo columns but turns null in a date column.
    EXPECT_EQ(got,
              (QStringList{"7|a|True|2026-01-05|2026-01-05 10:11:12|x\r\ny",
                           "8|<null>|False|<null>|<null>|<null>", "<null>||True|<null>|<null>|"}));
    // Zero rows still carry every column.
    TMVDataSet empty;
    LoadDataSetFromPacket(empty, BuildPacket(columns, {}));
    EXPECT_EQ(empty.fieldCount(), columns.size());
    EXPECT_EQ(empty.recordCount(), 0);
}

TEST(ServerPackets, DamagedUploadsRaiseAndNeverCrash)
{
    const QList<TColumn> columns = {
        {"Number", wire::kInteger}, {"QName", wire::kString, 20}, {"Text", wire::kMemo}};
    QList<QVariantList> rows;
    for (int i = 0; i < 20; ++i)
        rows.append({i, QStringLiteral("Q%1").arg(i), QStringLiteral("text %1").arg(i)});
    const QByteArray good = BuildPacket(columns, rows);
    const TPacketRows read = ReadPacket(good);
    ASSERT_EQ(read.rows.size(), 20);
    // Column names are found whatever their case; an unknown name gives an invalid QVariant.
    EXPECT_EQ(read.text(3, "qname"), "Q3");
    EXPECT_EQ(read.integer(3, "NUMBER"), QVariant(3));
    EXPECT_FALSE(read.integer(3, "Missing").isValid());

    // A fixed seed keeps the 3000 damaged packets the same on every run.
    std::mt19937 rng(12345);
    int raised = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bad = good;
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const int at = int(rng() % quint32(bad.size()));
            // Each edit overwrites a byte, cuts the packet short, or inserts 1 to 8 bytes of 0xff.
            switch (rng() % 3) {
            case 0:
                bad[at] = char(rng());
                break;
            case 1:
                bad.truncate(at);
                break;
            default:
                bad.insert(at, QByteArray(1 + int(rng() % 8), char(0xff)));
                break;
            }
            // The edits stop once truncation empties the packet, because rng() % size would then
            // divide by zero.
            if (bad.isEmpty())
                break;
        }
        // Only EMVError is caught, so any other exception or a crash fails the test. Reading every
        // name also walks each row that a damaged packet yields.
        try {
            const TPacketRows r = ReadPacket(bad);
            for (int i = 0; i < r.rows.size(); ++i)
                (void)r.text(i, "QName");
        } catch (const EMVError &) {
            ++raised;
        }
    }
    EXPECT_GT(raised, 0);
}
