#pragma once
// Quotas: what other parts of the server call.
#include "serverdb.h"

namespace survey {

// Recomputes the completes of the quota cells of one frame from the stored definition.
void RecomputeQuotaCompletes(TDb &db, qint64 pid, int cfid);

} // namespace survey
