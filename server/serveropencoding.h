#pragma once
// Open coding: what other request groups read of it.
#include "serverdb.h"

#include <QList>
#include <QVariant>

namespace survey {

// The stored captions of a project's open-coding groups as (code, caption, answer frame)
// rows, in code order; only groups that are still stored recodes.
QList<QVariantList> StoredGroupLabels(TDb &db, qint64 pid);

} // namespace survey
