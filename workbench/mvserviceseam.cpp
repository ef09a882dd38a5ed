/*
 * Wraps the data-service calls the workbench makes. Each call goes through service(), which throws
 * ENoDataService when no DataService is set, then calls either the service object or a global
 * function of the same name. The file also installs a load-error sink that reports through
 * Prompts, and it checks and derives the server's address.
 */
#include "mvserviceseam.h"

#include "mverrors.h"
#include "mvtext.h"
#include "mvwiretables.h"
#include "sunit_5.h"
#include "sunit_5_wrappers.h"
#include "umvrecords_5.h"

namespace wbservice {

namespace {

IMVEdit &service()
{
    if (!DataService)
        throw ENoDataService();
    return *DataService;
}

} // namespace

IMVEdit *CurrentDataService()
{
    return DataService;
}

QString GetUserCount(const QString &companyId)
{
    // Called only for its throw, so the global call never runs without a service.
    service();
    return ::GetUserCount(companyId);
}

bool LogIn(const QString &companyId, const QString &userId, const QString &password,
           QString &answer)
{
    // answer is emptied first, so a failed or throwing call leaves no earlier text in it.
    answer.clear();
    service();
    return ::LogIn(companyId, userId, password, answer);
}

QString RegisterUser(const QString &companyIdUpper, const QString &password, const QString &email)
{
    const auto &post = wire::UserPost;
    TMVRecord rec(post.table);
    rec.Returning = post.returning;
    rec.setValue(post.user_id, companyIdUpper);
    rec.setValue(post.PW, password);
    rec.setValue(post.E_Mail, email);
    QString answer;
    service().InsertRecord(answer, rec);
    return answer;
}

bool GetProjectList(const QString &companyId, TMVDataSet &dataSet)
{
    service();
    return ::GetProjectList(companyId, dataSet);
}

QString PostProject(TMVDataSet &dataSet, const QString &owner)
{
    // The service is checked before the project is loaded from the data set, so a missing service
    // throws before any loading.
    IMVEdit &s = service();
    TProject project(owner);
    project.LoadFromDataSet(dataSet);
    QString answer;
    s.SetRecord(answer, project);
    return answer;
}

bool DeleteARecord(const QString &table, const QString &where)
{
    return service().DeleteARecord(table, where);
}

bool CloseProjectOnServer(const QString &pid)
{
    service();
    return ::CloseProjectOnServer(pid);
}

bool CopyQnnr(const QString &fromPid, const QString &toPid)
{
    return service().CopyQnnr(fromPid, toPid);
}

bool ReassessControls(const QString &pid, int questionNumber)
{
    service();
    return ::ReassessControls(pid, questionNumber);
}

bool UploadImage(const QString &fieldName, const QString &localFile, QString &answer)
{
    return service().UploadImage(fieldName, localFile, answer);
}

void ForgetSession()
{
    // Without a service there is no session to forget, so this never throws.
    if (DataService)
        DataService->ForgetSessionToken();
}

} // namespace wbservice

#include "dmv_r_5.h"
#include "mvprompts.h"

namespace wbservice {

namespace {

class TPromptLoadErrorSink : public ILoadErrorSink
{
public:
    void ShowLoadError(const QString &text) override { Prompts().ShowMessage(text); }
};

} // namespace

void InstallLoadErrorSink(Tmv_r_5 &dataModule)
{
    // Static so the pointer handed to the data module stays valid for the whole run; every module
    // installed here shares this one sink.
    static TPromptLoadErrorSink sink;
    dataModule.setLoadErrorSink(&sink);
}

} // namespace wbservice

#include <QRegularExpression>
#include <QUrl>

namespace wbservice {

QString CheckEndpoint(const QString &url, QString &error)
{
    error.clear();
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty()) {
        error = QStringLiteral("not a valid address: ") + url;
        return {};
    }
    // The suffix is tested on the text as given, so an address ending in "mv05f" without the final
    // slash fails here.
    if (!url.endsWith(QStringLiteral("/mv/mv05f/"))) {
        error = QStringLiteral("the path must end with /mv/mv05f/: ") + url;
        return {};
    }
    const QString scheme = mv::LowerCase(u.scheme());
    if (scheme == QStringLiteral("https"))
        return url;
    if (scheme != QStringLiteral("http")) {
        error = QStringLiteral("only http and https are supported: ") + url;
        return {};
    }
    // The session token must not cross a network in clear text.
    const QString host = u.host();
    // Plain http passes only for "localhost", "::1" or a 127.a.b.c host with each part from 0 to
    // 255; any other host gets the error below.
    static const QRegularExpression v4(QStringLiteral(
        "^127\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])"
        "\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])$"));
    if (mv::SameText(host, QStringLiteral("localhost")) || host == QStringLiteral("::1")
        || v4.match(host).hasMatch())
        return url;
    error = QStringLiteral("plain http is allowed on the loopback address only; use https: ") + url;
    return {};
}

QString ServerEndpoint(QString &error)
{
    error.clear();
    const QString env = qEnvironmentVariable("SURVEY_SERVER_URL");
    // With no variable set, the default endpoint is returned without passing CheckEndpoint, and
    // error stays empty.
    if (env.isEmpty())
        return Tmv_r_5::defaultBaseEndpoint();
    return CheckEndpoint(env, error);
}

QString SurveyLinkFormatFor(const QString &endpoint)
{
    QString base = endpoint;
    // One trailing slash is dropped before "?kc=%s" is appended, so an endpoint ending "/mv05f/"
    // ends as "/mv05f?kc=%s".
    if (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("?kc=%s");
}

} // namespace wbservice
