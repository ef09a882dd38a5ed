#include "uoffice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLibrary>

namespace {

TOfficeSuiteFactory &factory()
{
    static TOfficeSuiteFactory f;
    return f;
}

QStringList pluginCandidates()
{
    QStringList out;
    const QString env = qEnvironmentVariable("MV_UNO_PLUGIN");
    if (!env.isEmpty())
        out << env;
    if (QCoreApplication::instance())
        out << QCoreApplication::applicationDirPath() + QStringLiteral("/libmvuno.so");
#ifdef MV_UNO_PLUGIN_BUILD_PATH
    out << QStringLiteral(MV_UNO_PLUGIN_BUILD_PATH);
#endif
    return out;
}

} // namespace

bool OfficeBridgeBuilt()
{
#ifdef MV_UNO_PLUGIN_BUILD_PATH
    return true;
#else
    return false;
#endif
}

void SetOfficeSuiteFactory(TOfficeSuiteFactory f)
{
    factory() = std::move(f);
}

std::unique_ptr<TOfficeSuite> StartOfficeSuite()
{
    if (factory())
        return factory()();
    return StartUnoOfficeSuite(TOfficeOptions());
}

std::unique_ptr<TOfficeSuite> StartUnoOfficeSuite(const TOfficeOptions &options)
{
    for (const QString &path : pluginCandidates()) {
        if (!QFileInfo::exists(path))
            continue;
        // The plug-in stays loaded: the suite's objects live in it.
        QLibrary lib(path);
        lib.setLoadHints(QLibrary::PreventUnloadHint);
        auto create = reinterpret_cast<TCreateOfficeSuiteFn>(lib.resolve(MV_UNO_ENTRY_POINT));
        if (!create)
            continue; // not loadable here (the suite's libraries are missing)
        char error[512] = {0};
        TOfficeSuite *suite = create(&options, error, int(sizeof error));
        if (!suite) {
            // The user sees the fixed message; the reason goes to the log.
            qWarning("Office suite not started: %s", error);
            throw EOfficeUnavailable(OfficeUnavailableMessage());
        }
        return std::unique_ptr<TOfficeSuite>(suite);
    }
    throw EOfficeUnavailable(OfficeUnavailableMessage());
}
