// Packets written straight from query rows: byte for byte what building them from the
// rows read whole gives, on both back ends, for every kind of stored value.
#include "serverdb.h"
#include "serverpackets.h"

#include "servertestsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace survey;
using namespace servertest;

namespace {

class PacketFromQuery : public TBackendTest
{
protected:
    void SetUp() override
    {
        TBackendTest::SetUp();
        if (IsSkipped())
            return;
        if (GetParam() == TServer::bPostgres) {
            cfg.pgConnInfo = TPgCluster::instance()->newDatabase();
        } else {
            cfg.sqlitePath = dir.filePath(QStringLiteral("q.db"));
        }
        db = std::make_unique<TDb>(cfg);
        // Every column is text but the first two, as the server's columns of dates,
        // names and codes are; the integer column also meets texts and a fraction.
        db->run(QStringLiteral("create table t (k integer, i %1, s text, d text, b text)")
                    .arg(db->isPg() ? QStringLiteral("text") : QStringLiteral("integer")));
    }
    bool isPg() const { return GetParam() == TServer::bPostgres; }

    void insert(const QVariantList &values)
    {
        QVariantList binds = {++rows};
        binds.append(values);
        db->run(QStringLiteral("insert into t (k, i, s, d, b) values (?, ?, ?, ?, ?)"), binds);
    }

    QTemporaryDir dir;
    TStorageConfig cfg;
    std::unique_ptr<TDb> db;
    int rows = 0;
};

TEST_P(PacketFromQuery, SameBytesAsTheRowsReadWhole)
{
    const QList<QVariantList> values = {
        {1, "plain", "2024-02-29 13:14:15", "True"},
        {-5, "", "2024-02-29 13:14:15", "1"}, // the same time again
        {QVariant(), QVariant(), QVariant(), QVariant()},
        {"12", QString::fromUtf8("J\u00fcrgen \U0001F600"), " 2024-03-01 10:00 ", "False"},
        {" 7 ", "line 1\r\nline 2", "2024-03-01T10:00:00", "x"},
        {"x", "\t", "2024-03-01 10:00:00.123", ""},
        {"2147483648", "42", "2024-03-01", "0"},
        {"2.5", QString::fromUtf8("\u00e9\u00e9"), "2024-02-30 10:00:00", "True"},
        {0, "tail", "1899-12-29 06:00:00", "True"},
        {7, "x", "", "True"},
        {8, "y", "not a date", "True"},
        {9, "z", "2024-03-01 25:00:00", "True"},
    };
    for (const QVariantList &v : values)
        insert(v);
    if (!isPg()) {
        // Texts that are no valid UTF-8, as SQLite may hold them (PostgreSQL refuses
        // them), and integers stored in text columns.
        for (const char *hex : {"ff41", "c0af", "eda080", "410042", "f4908080"})
            db->run(QStringLiteral("insert into t (k, i, s, d, b) values (?, 1, cast(x'%1' "
                                   "as text), cast(x'%1' as text), 'True')")
                        .arg(QLatin1String(hex)),
                    {++rows});
        db->run(QStringLiteral("insert into t (k, i, s, d, b) values (?, 3, 42, 5, 1)"), {++rows});
    }
    const QList<TColumn> columns = {{"I", wire::kInteger},        {"S", wire::kString, 40},
                                    {"D", wire::kDateTime},       {"B", wire::kBoolean},
                                    {"S again", wire::kMemo},     {"D again", wire::kDate},
                                    {"Missing", wire::kString, 5}};
    const QString sql = QStringLiteral("select i, s, d, b, s, d from t where k >= ? order by k");
    const QByteArray whole = BuildPacket(columns, db->all(sql, {0}));
    EXPECT_EQ(BuildPacketFromQuery(*db, columns, sql, {0}).toHex(), whole.toHex());
    // No rows at all.
    EXPECT_EQ(BuildPacketFromQuery(*db, columns, sql, {1000}).toHex(),
              BuildPacket(columns, {}).toHex());
}

TEST_P(PacketFromQuery, AValueTheColumnCannotTakeFailsAsBefore)
{
    insert({40000, "a", "", ""});
    const QString sql = QStringLiteral("select i from t where k >= ?");
    const QList<TColumn> small = {{QStringLiteral("Small"), TFieldType::ftSmallint, 0}};
    EXPECT_THROW(BuildPacket(small, db->all(sql, {0})), EConvertError);
    EXPECT_THROW(BuildPacketFromQuery(*db, small, sql, {0}), EConvertError);
}

INSTANTIATE_TEST_SUITE_P(Storage, PacketFromQuery, BothBackends(), BackendName);

} // namespace
