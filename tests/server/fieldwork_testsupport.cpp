/*
 * Keeps one started server per storage back end for the whole test run and wraps its requests into
 * text answers for the fieldwork fixture. SharedServer creates each server lazily under a mutex,
 * and a global gtest environment clears them once all tests have finished. The fixture takes its
 * server from the test parameter in SetUp, which must run before any helper is used. The helpers
 * either create fresh companies, projects and solicitors, or read the seeded demo data. They
 * report problems through gtest expectations but still return the answer, so a test can carry on.
 */
#include "fieldwork_testsupport.h"

#include "mvtext.h"

#include <QAtomicInt>
#include <QMap>

#include <memory>
#include <mutex>

namespace fieldworktest {

using namespace servertest;

namespace {

std::mutex gMutex;
QMap<int, std::shared_ptr<TServer>> gServers;
// Marks back ends already attempted, so a failed start is not retried and later calls just return
// null.
QMap<int, bool> gTried;

// Stops the shared servers while the application and the PostgreSQL cluster still live.
class TSharedServers : public ::testing::Environment
{
public:
    void TearDown() override
    {
        // Clearing under the lock drops the shared servers at environment teardown, after every
        // test has run.
        std::lock_guard<std::mutex> lock(gMutex);
        gServers.clear();
    }
};
[[maybe_unused]] ::testing::Environment *const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TSharedServers);

} // namespace

TServer *SharedServer(TServer::TBackend backend)
{
    auto &servers = gServers;
    auto &tried = gTried;
    std::lock_guard<std::mutex> lock(gMutex);
    // The back end is marked as tried before starting, so both a missing PostgreSQL cluster and a
    // failed start are settled for the rest of the run.
    if (!tried.value(backend)) {
        tried[backend] = true;
        if (backend == TServer::bPostgres && !TPgCluster::instance())
            return nullptr;
        auto s = std::make_shared<TServer>(backend);
        if (s->start({QStringLiteral("--seed-demo"), QStringLiteral("--demo-password"),
                      kDemoPassword, QStringLiteral("--login-rate"), QStringLiteral("1000")}))
            servers[backend] = s;
        else
            ADD_FAILURE() << "server did not start: " << s->lastOutput().toStdString();
    }
    // A missing key yields an empty shared_ptr, hence null. The pointer stays valid until the
    // environment clears gServers.
    return servers.value(backend).get();
}

void FieldworkTest::SetUp()
{
    TBackendTest::SetUp();
    // A skipped test starts no server and leaves mServer null.
    if (IsSkipped())
        return;
    mServer = SharedServer(GetParam());
    ASSERT_NE(mServer, nullptr);
}

QByteArray FieldworkTest::demoToken()
{
    const QByteArray t = mServer->logIn(QStringLiteral("DEMO"),
                                        QStringLiteral("demo@example.invalid"), kDemoPassword);
    EXPECT_FALSE(t.isEmpty());
    return t;
}

QString FieldworkTest::demoPid()
{
    const QStringList list = rows(QStringLiteral("dbfProjectList"), QStringLiteral("DEMO"),
                                  demoToken(), {"pid", "Project_desc"});
    // The project id is the first '|' column of the row whose description matches, for example
    // "12|Customer satisfaction" gives "12".
    for (const QString &line : list)
        if (line.contains(QLatin1String("Customer satisfaction")))
            return line.section(u'|', 0, 0);
    ADD_FAILURE() << "no demo project";
    return {};
}

QByteArray FieldworkTest::newCompany(const QString &stem, QString *company)
{
    static QAtomicInt counter;
    // Names stay unique across tests and back ends: the upper-cased stem, a process-wide counter,
    // "X" and the back end's number. For example, stem "acme" with counter 3 and parameter 1 gives
    // "ACME3X1".
    const QString id = mv::UpperCase(stem) + QString::number(counter.fetchAndAddOrdered(1))
                       + QStringLiteral("X") + QString::number(GetParam());
    if (company)
        *company = id;
    const QByteArray t = mServer->signUp(id, QStringLiteral("pw-") + id,
                                         id.toLower() + QStringLiteral("@example.invalid"));
    EXPECT_FALSE(t.isEmpty()) << id.toStdString();
    return t;
}

QString FieldworkTest::newProject(const QByteArray &token, const QString &company)
{
    const QString pid = mServer->newProject(token, company, QStringLiteral("Fieldwork"));
    EXPECT_GT(pid.toInt(), 0) << pid.toStdString();
    return pid;
}

QString FieldworkTest::newSolicitor(const QByteArray &token, const QString &pid,
                                    const QString &desc, const QString &keyCode)
{
    // An empty description falls back to "Channel", and the description is written between quotes
    // in the comma text.
    const QString sid = post(
        QStringLiteral("Solicitors"),
        QStringLiteral("Project_id=") + pid + QStringLiteral(",Solicitor_id=-1,\"Solicitor_Desc=")
            + (desc.isEmpty() ? QStringLiteral("Channel") : desc) + QStringLiteral("\",KeyCode=")
            + keyCode + QStringLiteral(",Survey_method=1,Status=-99"),
        token, QStringLiteral("Solicitor_id"));
    EXPECT_GT(sid.toInt(), 0) << sid.toStdString();
    return sid;
}

QStringList FieldworkTest::rows(const QString &code, const QString &params, const QByteArray &token,
                                const QStringList &fields)
{
    TMVDataSet ds;
    const TReply r = mServer->dataSet(code, params, token);
    // If the body is not a packet, the answer comes back as a single line, so a failing comparison
    // shows what the server said.
    if (!LoadPacket(ds, r.body))
        return {QStringLiteral("not a packet: ") + r.text()};
    return RowTexts(ds, fields);
}

QStringList FieldworkTest::queryRows(const QString &commaText, const QByteArray &token,
                                     const QStringList &fields)
{
    TMVDataSet ds;
    const TReply r = mServer->post(QStringLiteral("GetQuery"), commaText.toUtf8(), token);
    if (!LoadPacket(ds, r.body))
        return {QStringLiteral("not a packet: ") + r.text()};
    return RowTexts(ds, fields);
}

QString FieldworkTest::fn(const QString &code, const QString &params, const QByteArray &token)
{
    return mServer->function(code, params, token).text();
}

QString FieldworkTest::fnBody(const QByteArray &body, const QByteArray &token)
{
    // The body is sent exactly as given, declared as form-urlencoded.
    return mServer
        ->post(QStringLiteral("GetFunction"), body, token, "application/x-www-form-urlencoded")
        .text();
}

QString FieldworkTest::post(const QString &table, const QString &commaText, const QByteArray &token,
                            const QString &returning)
{
    return mServer->record(QStringLiteral("SetRecord"), table, commaText, token, returning).text();
}

QString FieldworkTest::upload(const QString &query, const QString &field, const QString &fileName,
                              const QByteArray &bytes, const QByteArray &token)
{
    return mServer->upload(QStringLiteral("SetDataSet"), query, field, fileName, bytes, token)
        .text();
}

} // namespace fieldworktest
