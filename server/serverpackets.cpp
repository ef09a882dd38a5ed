#include "serverpackets.h"

#include "mvpacket.h"
#include "mvtext.h"
#include "serverwire.h"

#include <QDate>
#include <QDateTime>

namespace survey {

namespace {

QVariant toFieldValue(TFieldType type, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint: {
        if (v.typeId() == QMetaType::QString) {
            const auto i = ParseInt(v.toString());
            return i ? QVariant(*i) : QVariant();
        }
        return QVariant(v.toInt());
    }
    case TFieldType::ftBoolean: {
        if (v.typeId() == QMetaType::QString) {
            const auto b = mv::TryStrToBool(mv::Trim(v.toString()));
            return b ? QVariant(*b) : QVariant();
        }
        return QVariant(v.toLongLong() != 0);
    }
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: {
        const QString t = mv::Trim(v.toString());
        if (t.isEmpty())
            return {};
        const auto dt = mv::TryStrToDateTime(t);
        if (!dt || !dt->isValid())
            return {};
        return type == TFieldType::ftDate ? QVariant(QDateTime(dt->date(), QTime(0, 0)))
                                          : QVariant(*dt);
    }
    default:
        return QVariant(v.toString());
    }
}

} // namespace

QByteArray BuildPacket(const QList<TColumn> &columns, const QList<QVariantList> &rows)
{
    TMVDataSet ds;
    for (const TColumn &c : columns)
        ds.addFieldDef(c.name, c.type, c.size, false);
    ds.open();
    for (const QVariantList &row : rows) {
        QVariantList values;
        values.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            values.append(toFieldValue(columns.at(i).type, i < row.size() ? row.at(i)
                                                                           : QVariant()));
        ds.appendRecord(values);
    }
    ds.mergeChangeLog();
    ds.first();
    return SaveDataSetToPacket(ds);
}

TPacketRows ReadPacket(const QByteArray &packet)
{
    TMVDataSet ds;
    LoadDataSetFromPacket(ds, packet);
    TPacketRows out;
    for (const TFieldDef &d : ds.fieldDefs()) {
        out.names.append(d.name);
        out.types.append(d.dataType);
    }
    const int n = ds.rowCount();
    for (int r = 0; r < n; ++r) {
        if (ds.rowState(r) == TRowState::rsDeleted)
            continue;
        QVariantList values;
        for (int f = 0; f < out.names.size(); ++f)
            values.append(ds.rowValue(r, f));
        out.rows.append(values);
    }
    return out;
}

int TPacketRows::column(const QString &name) const
{
    for (int i = 0; i < names.size(); ++i)
        if (mv::SameText(names.at(i), name))
            return i;
    return -1;
}

QString TPacketRows::text(int row, const QString &name) const
{
    const int c = column(name);
    if (c < 0)
        return {};
    return ValueText(rows.at(row).at(c));
}

QString ValueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Bool)
        return mv::BoolToStr(v.toBool());
    if (v.typeId() == QMetaType::Double)
        return mv::FloatToStr(v.toDouble());
    if (v.typeId() == QMetaType::QDateTime)
        return mv::DateTimeToStr(v.toDateTime());
    return v.toString();
}

QVariant TPacketRows::integer(int row, const QString &name) const
{
    const int c = column(name);
    if (c < 0)
        return {};
    return IntegerValue(rows.at(row).at(c));
}

QVariant IntegerValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    // Whole 64-bit values: a large integer must never come back as another number.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return QVariant(v.toLongLong());
    case QMetaType::Bool:
        return QVariant(qint64(v.toBool() ? 1 : 0));
    default: {
        const QString t = mv::Trim(v.toString());
        bool digits = !t.isEmpty();
        for (qsizetype i = 0; i < t.size() && digits; ++i) {
            const QChar ch = t.at(i);
            digits = (ch.isDigit() && ch.unicode() < 128)
                     || (i == 0 && t.size() > 1 && (ch == u'-' || ch == u'+'));
        }
        bool ok = false;
        const qlonglong i = digits ? t.toLongLong(&ok) : 0;
        return ok ? QVariant(i) : QVariant();
    }
    }
}

} // namespace survey
