#pragma once
// The demo company's fieldwork.
#include "serverdb.h"

namespace survey {

// Solicitors, samples and answers of the demo company's projects (those with questions and
// no solicitors yet); deterministic, so that tests can count on it.
void SeedFieldworkDemo(TDb &db);

} // namespace survey
