#pragma once
// One survey server per storage back end, seeded with the demo data and shared by the
// fieldwork suites, and the requests they make over and over.
#include "servertestsupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace fieldworktest {

using servertest::BackendName;
using servertest::BothBackends;
using servertest::TReply;
using servertest::TServer;

inline const QString kDemoPassword = QStringLiteral("demo-pass;&+%41");

// The shared server of a back end, started with --seed-demo on first use; null when it
// cannot start (the reason goes to the test log).
TServer *SharedServer(TServer::TBackend backend);

// Parameterised fixture: server(), a DEMO session, fresh companies and projects.
class FieldworkTest : public servertest::TBackendTest
{
protected:
    void SetUp() override;

    TServer &server() { return *mServer; }
    QByteArray demoToken();
    // The demo questionnaire's project id.
    QString demoPid();
    // A new company (unique name from the stem) and its session token.
    QByteArray newCompany(const QString &stem, QString *company = nullptr);
    // A new project of the token's company.
    QString newProject(const QByteArray &token, const QString &company);
    // A new solicitor of the project; returns its id text.
    QString newSolicitor(const QByteArray &token, const QString &pid, const QString &desc = {},
                         const QString &keyCode = {});

    // Dataset rows as "a|b|c" texts, or one "not a packet: <answer>" line.
    QStringList rows(const QString &code, const QString &params, const QByteArray &token,
                     const QStringList &fields);
    QStringList queryRows(const QString &commaText, const QByteArray &token,
                          const QStringList &fields);
    QString fn(const QString &code, const QString &params, const QByteArray &token);
    // The raw ampersand-list GetFunction body (DeleteARecord, UpdateRecodes).
    QString fnBody(const QByteArray &body, const QByteArray &token);
    QString post(const QString &table, const QString &commaText, const QByteArray &token,
                 const QString &returning);
    QString upload(const QString &query, const QString &field, const QString &fileName,
                   const QByteArray &bytes, const QByteArray &token);

private:
    TServer *mServer = nullptr;
};

} // namespace fieldworktest
