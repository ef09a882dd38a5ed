#pragma once
// Dataset packets built from stored rows, and uploaded packets read into plain rows, on
// the foundation's packet code.
#include "mvdataset.h"
#include "mvwiretables.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace survey {

// Packets carry the columns of one of the wire tables (mvwiretables.h).
using TColumn = wire::TColumn;

// A packet of these columns (none read-only) and rows. Row values are converted to the
// column's type: texts as stored, integers, Booleans from 0/1 or "True"/"False", dates
// from "yyyy-MM-dd" or "yyyy-MM-dd hh:mm:ss" text; an empty or unreadable value is null.
QByteArray BuildPacket(const QList<TColumn> &columns, const QList<QVariantList> &rows);

// The packet BuildPacket gives for the rows of that query, written as they are read
// without holding them: for large answers.
class TDb;
QByteArray BuildPacketFromQuery(TDb &db, const QList<TColumn> &columns, const QString &sql,
                                const QVariantList &binds);

// An uploaded packet as plain rows: every row the dataset holds after loading (plain,
// inserted and changed rows with their current values; deleted ones are only in the
// change log and are left out). Raises EStreamError on a packet that does not load.
struct TPacketRows
{
    QStringList names;
    QList<TFieldType> types;
    QList<QVariantList> rows;

    int column(const QString &name) const; // without regard to letter case; -1 if none
    // The value of a column as text (empty for null or a missing column).
    QString text(int row, const QString &name) const;
    // The value as an integer; null for null, a missing column or a non-integer.
    QVariant integer(int row, const QString &name) const;
};
TPacketRows ReadPacket(const QByteArray &packet);

// An uploaded value as text (empty for null), as TPacketRows::text gives it.
QString ValueText(const QVariant &v);
// An uploaded value as a 64-bit integer; null for null and for anything not an integer.
QVariant IntegerValue(const QVariant &v);

} // namespace survey
