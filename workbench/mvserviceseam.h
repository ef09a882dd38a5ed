#pragma once
// The server requests of the workbench shell (login, sign-up, project list and records,
// close, copy, re-assess, logo), in one place on top of the process-wide data service.
// Each raises ENoDataService when there is no data service.
#include "mvdataset.h"

#include <QString>

class IMVEdit;

namespace wbservice {

IMVEdit *CurrentDataService();

// The company's user count as the server answers it (-1 style answers are user ids).
QString GetUserCount(const QString &companyId);
// True when the server accepted the login; answer holds the server's text.
bool LogIn(const QString &companyId, const QString &userId, const QString &password,
           QString &answer);
// Inserts a "users" row; the server's answer (the new user id when it was stored).
QString RegisterUser(const QString &companyIdUpper, const QString &password, const QString &email);
// Fills the closed dataset with the company's projects; true when the list loaded.
bool GetProjectList(const QString &companyId, TMVDataSet &dataSet);
// Posts the dataset's current row as a project record of `owner`; the server's answer
// (the project id, empty when nothing was stored).
QString PostProject(TMVDataSet &dataSet, const QString &owner);
// Deletes rows of a server table; false when refused or not answered.
bool DeleteARecord(const QString &table, const QString &where);
// Releases the project's edit flag; raises EConvertError on an answer that is no Boolean.
bool CloseProjectOnServer(const QString &pid);
bool CopyQnnr(const QString &fromPid, const QString &toPid);
// Raises EConvertError on an answer that is no Boolean.
bool ReassessControls(const QString &pid, int questionNumber);
bool UploadImage(const QString &fieldName, const QString &localFile, QString &answer);
// Logout: the session token is forgotten.
void ForgetSession();

} // namespace wbservice

class Tmv_r_5;

namespace wbservice {

// Dataset answers that do not load are shown through the prompts service.
void InstallLoadErrorSink(Tmv_r_5 &dataModule);

} // namespace wbservice

namespace wbservice {

// The survey server's base endpoint for this run: SURVEY_SERVER_URL when it is set, else
// the one fixed when the program was built. The same rules hold for both: https, or http
// on the loopback address only, with a path ending in "/mv/mv05f/". Empty with a reason in
// `error` when the variable breaks them.
QString ServerEndpoint(QString &error);
QString CheckEndpoint(const QString &url, QString &error);
// The survey link: the endpoint without its closing "/", then "?kc=%s".
QString SurveyLinkFormatFor(const QString &endpoint);

} // namespace wbservice
