#pragma once
// The demo company's fieldwork.
#include "serverdb.h"

#include <atomic>

namespace survey {

// Raised out of seeding when the process is asked to stop (`stop` set); the seeding's
// transaction is then rolled back. A null flag never stops.
void ThrowIfStopped(const std::atomic<bool> *stop);

// Solicitors, samples and answers of the demo company's projects (those with questions and
// no solicitors yet); deterministic, so that tests can count on it.
void SeedFieldworkDemo(TDb &db, const std::atomic<bool> *stop = nullptr);

} // namespace survey
