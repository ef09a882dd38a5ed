/*
 * Turns the wire tables' columns into dataset field definitions: a table lists them in packet
 * order or replaces a dataset's definitions with them.
 */
#include "mvwiretables.h"

#include <algorithm>

namespace wire {

TFieldDef TColumn::fieldDef() const
{
    TFieldDef d;
    d.name = name;
    // Clamped before narrowing so a size outside quint16 cannot wrap; 70000 becomes 65535, and -1
    // becomes 0.
    d.size = quint16(std::clamp(size, 0, 65535));
    d.dataType = type;
    return d;
}

void DefineColumns(TMVDataSet &ds, const QList<TColumn> &columns)
{
    for (const TColumn &c : columns)
        ds.addFieldDef(c.name, c.type, c.size);
}

QList<TFieldDef> TTable::fieldDefs() const
{
    QList<TFieldDef> defs;
    defs.reserve(mColumns.size());
    for (const TColumn &c : mColumns)
        defs.append(c.fieldDef());
    return defs;
}

void TTable::define(TMVDataSet &ds) const
{
    ds.setFieldDefs(fieldDefs());
}

TColumn TTable::column(const char *columnName, TFieldType type, int size)
{
    mColumns.append({QLatin1String(columnName), type, size});
    // Members call this in declaration order, so mColumns follows packet order.
    return mColumns.constLast();
}

} // namespace wire
