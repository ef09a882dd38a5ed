#pragma once
// The real office suite as the tests that drive it start it: headless, with a profile of
// its own in a temporary folder, and a start wait long enough for a busy machine.
#include "testsupport.h"
#include "uoffice.h"

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace testsupport {

inline TOfficeOptions RealOfficeOptions(const QTemporaryDir &dir)
{
    TOfficeOptions options;
    options.headless = true;
    options.profileDir = dir.filePath(QStringLiteral("profile"));
    options.startTimeoutMs = kOfficeTestStartMs;
    return options;
}

// The started suite, or null with the reason in `why`.
inline std::unique_ptr<TOfficeSuite> StartRealOffice(const QTemporaryDir &dir, std::string *why)
{
    try {
        return StartUnoOfficeSuite(RealOfficeOptions(dir));
    } catch (const EOfficeUnavailable &e) {
        *why = e.what();
        return nullptr;
    }
}

} // namespace testsupport
