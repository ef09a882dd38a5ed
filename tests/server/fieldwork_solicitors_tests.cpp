// Solicitors and key codes against the real server.
#include "fieldwork_testsupport.h"

#include <QRegularExpression>
#include <QSet>

using namespace fieldworktest;

namespace {

// The helpers take the token explicitly, so a test can act as different sessions or companies.
class FieldworkSolicitors : public FieldworkTest
{
protected:
    // Parameters are pid;sid;rid;wanted;12, where rid 0 asks for the solicitor's code and a
    // respondent id asks for that respondent's code; the answer is the granted code, or empty when
    // refused.
    QString keyCode(const QByteArray &token, const QString &pid, const QString &sid,
                    const QString &wanted, const QString &rid = QStringLiteral("0"))
    {
        return fn(QStringLiteral("dbfKeyCode"),
                  pid + ';' + sid + ';' + rid + ';' + wanted + QStringLiteral(";12"), token);
    }
    // "<no row>" tells a missing solicitor apart from one whose stored code is empty.
    QString storedCode(const QByteArray &token, const QString &pid, const QString &sid)
    {
        for (const QString &line :
             rows(QStringLiteral("dbfSolicitors"), pid, token, {"Solicitor_id", "KeyCode"}))
            if (line.section(u'|', 0, 0) == sid)
                return line.section(u'|', 1);
        return QStringLiteral("<no row>");
    }
    // Posts a whole solicitor row with the given code and survey method (11 by default); the
    // answer is the solicitor id, or empty when the post is refused.
    QString postCode(const QByteArray &token, const QString &pid, const QString &sid,
                     const QString &code, const QString &method = QStringLiteral("11"))
    {
        return post(QStringLiteral("Solicitors"),
                    "Project_id=" + pid + ",Solicitor_id=" + sid
                        + ",\"Solicitor_Desc=With code\",KeyCode=" + code
                        + ",Survey_method=" + method + ",Status=-90",
                    token, QStringLiteral("Solicitor_id"));
    }
    // The server's answer is ignored; the tests below show that the call drops the session's
    // reservation of a code while the stored code stays.
    void restore(const QByteArray &token, const QString &pid, const QString &sid)
    {
        server().post(QStringLiteral("ExecQuery"),
                      ("\"SQLText=execute procedure Restore_Keycode(:pid, :sid, :rid)\",Pid=" + pid
                       + ",Sid=" + sid + ",Rid=0")
                          .toUtf8(),
                      token);
    }
};

TEST_P(FieldworkSolicitors, PostsAnswerTheIdAndDeletesAreSoft)
{
    QString company;
    const QByteArray token = newCompany(QStringLiteral("sol"), &company);
    const QString pid = newProject(token, company);
    // Solicitor_id -1 asks for a new row, and the answer is the id the server gave it.
    const QString sid = post(QStringLiteral("Solicitors"),
                             "Project_id=" + pid
                                 + ",Solicitor_id=-1,\"Solicitor_Desc=(Write "
                                   "solicitor title here)\",KeyCode=,Survey_method=1,"
                                   "TARGET_N_COMPLETE=250,sol_active=True,start_date=2026-02-01,"
                                   "end_date=,Lang=en,Status=-99",
                             token, QStringLiteral("Solicitor_id"));
    ASSERT_GT(sid.toInt(), 0) << sid.toStdString();
    const QStringList fields = {
        "Project_id",        "Solicitor_id", "Solicitor_Desc", "KeyCode", "Survey_method",
        "TARGET_N_COMPLETE", "sol_active",   "start_date",     "Lang",    "Status"};
    // Lang "en" reads back as "EN", and the empty KeyCode stays empty.
    EXPECT_EQ(rows(QStringLiteral("dbfSolicitors"), pid, token, fields),
              QStringList{pid + "|" + sid
                          + "|(Write solicitor title here)||1|250|True|"
                            "2026-02-01|EN|-99"});

    // Updates answer the id too; posted columns the server does not keep are ignored.
    EXPECT_EQ(post(QStringLiteral("Solicitors"),
                   "Project_id=" + pid + ",Solicitor_id=" + sid
                       + ",Solicitor_Desc=Panel,Survey_method=2,Status=-90,Unknown=1",
                   token, QStringLiteral("Solicitor_id")),
              sid);
    // TARGET_N_COMPLETE was not posted in the update and keeps its value of 250.
    EXPECT_EQ(rows(QStringLiteral("dbfSolicitors"), pid, token,
                   {"Solicitor_Desc", "Survey_method", "Status", "TARGET_N_COMPLETE"}),
              QStringList{"Panel|2|-90|250"});

    QString otherCompany;
    const QByteArray other = newCompany(QStringLiteral("solx"), &otherCompany);
    struct Row
    {
        const char *name;
        QByteArray token;
        QString lines;
        QString answer;
    };
    // Every refused post answers the empty string, whatever the reason.
    const std::vector<Row> posts = {
        {"unknown solicitor id", token, "Project_id=" + pid + ",Solicitor_id=999999", ""},
        {"id that is not a number", token, "Project_id=" + pid + ",Solicitor_id=abc", ""},
        {"row without its id", token, "Project_id=" + pid + ",Solicitor_Desc=Junk", ""},
        {"another company's project", other, "Project_id=" + pid + ",Solicitor_id=-1", ""},
        {"another company updating", other, "Project_id=" + pid + ",Solicitor_id=" + sid, ""},
    };
    for (const Row &r : posts) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(
            post(QStringLiteral("Solicitors"), r.lines, r.token, QStringLiteral("Solicitor_id")),
            r.answer);
    }

    const auto del = [&](const QByteArray &t, const QString &where) {
        return fnBody("FunctionName=dbfDeleteARecord&TABLE=Solicitors&WHERE=" + where.toUtf8(), t);
    };
    // Deleting the unsaved id -1 answers "True" because there is nothing to delete; a trailing
    // "or", a pattern without the project and another company's token each answer "False".
    const std::vector<Row> deletes = {
        {"a row never saved", token, "Project_id='" + pid + "' and Solicitor_id=-1", "True"},
        {"injection attempt", token, "Project_id='" + pid + "' and Solicitor_id=" + sid + " or 1=1",
         "False"},
        {"another pattern", token, "Solicitor_id=" + sid, "False"},
        {"another company", other, "Project_id='" + pid + "' and Solicitor_id=" + sid, "False"},
    };
    for (const Row &r : deletes) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(del(r.token, r.lines), r.answer);
    }
    // None of the refused deletes removed the row.
    EXPECT_EQ(rows(QStringLiteral("dbfSolicitors"), pid, token, {"Solicitor_id"}),
              QStringList{sid});
    // Letter case and spaces around '=' do not matter to the pattern.
    EXPECT_EQ(del(token, "project_id = '" + pid + "' AND solicitor_id = " + sid), "True");
    EXPECT_EQ(rows(QStringLiteral("dbfSolicitors"), pid, token, {"Solicitor_id"}), QStringList());
    // Hidden from every answer, and its rows cannot be written any more.
    EXPECT_EQ(server().dataSet(QStringLiteral("dbfSolStatuses"), sid, token).text(), "Not allowed");
    // "0" means that no blank respondents are added to the deleted solicitor.
    EXPECT_EQ(fn(QStringLiteral("dbfAddDummySamples"), pid + ';' + sid + ";1", token), "0");
    EXPECT_EQ(post(QStringLiteral("Solicitors"), "Project_id=" + pid + ",Solicitor_id=" + sid,
                   token, QStringLiteral("Solicitor_id")),
              "");
}

TEST_P(FieldworkSolicitors, KeyCodesAreReservedTakenAndRestored)
{
    QString company;
    const QByteArray a = newCompany(QStringLiteral("kc"), &company);
    const QString pid = newProject(a, company);
    // A second session of the same user.
    const QByteArray b =
        server().logIn(company, company.toLower() + "@example.invalid", "pw-" + company);
    // A second log-in of the same user gives a separate session token, b.
    ASSERT_FALSE(b.isEmpty());
    // The codes are built on the first 20 characters of the company name, and the test expects '_'
    // and '-' to be accepted in them.
    const QString stem = company.left(20);
    const QString first = stem + "_one", second = stem + "-two", third = stem + "three";

    // A new, unsaved solicitor (-1): the code is reserved for this session only.
    EXPECT_EQ(keyCode(a, pid, "-1", first), first);
    // Session b cannot take the code that session a reserved for the unsaved row.
    EXPECT_EQ(keyCode(b, pid, "-1", first), "");
    // Posting with the code that a reserved stores it under the new id.
    const QString sid = postCode(a, pid, "-1", first);
    ASSERT_GT(sid.toInt(), 0);
    EXPECT_EQ(storedCode(a, pid, sid), first);
    // Its own code stays available to it; nobody else gets it, in any letter case.
    const QString other = newSolicitor(a, pid);
    struct Row
    {
        const char *name;
        QByteArray token;
        QString sid;
        QString wanted;
        QString answer;
    };
    // A solicitor's own code comes back to any session of the user. For another solicitor the code
    // counts as taken in any letter case, and blanks, slashes, quotes, 41 characters, a "test_"
    // prefix in any case, non-ASCII letters and a solicitor outside the user's projects are each
    // refused.
    const std::vector<Row> asks = {
        {"own code again", a, sid, first, first},
        {"own code from another session", b, sid, first, first},
        {"another solicitor", a, other, first, ""},
        {"another letter case", a, other, first.toLower(), ""},
        {"with a blank", a, other, "ab cd", ""},
        {"with a slash", a, other, "ab/cd", ""},
        {"a quote", a, other, "ab'cd", ""},
        {"41 characters", a, other, QString(41, u'k'), ""},
        {"test prefix", a, other, "Test_0071", ""},
        {"test prefix in small letters", a, other, "test_x", ""},
        {"not ASCII", a, other, QString::fromUtf8("k\xc3\xb6\x64\x65"), ""},
        {"solicitor of no project of mine", a, "999999", stem + "x", ""},
    };
    for (const Row &r : asks) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(keyCode(r.token, pid, r.sid, r.wanted), r.answer);
    }

    // Reserved, then cancelled: the restore drops the reservation; the stored code stays.
    EXPECT_EQ(keyCode(a, pid, sid, second), second);
    // Drops the reservation of second for sid.
    restore(a, pid, sid);
    // Posting it then is refused (the designer says nothing was stored), never stored
    // without its code.
    EXPECT_EQ(postCode(a, pid, sid, second), "");
    // The refused post left the earlier code stored.
    EXPECT_EQ(storedCode(a, pid, sid), first);
    // After the restore, session b can reserve second for another solicitor; the restore on the
    // next line releases it again.
    EXPECT_EQ(keyCode(b, pid, other, second), second); // free again
    restore(b, pid, other);

    // A code nobody reserved for the row is not taken over by a post: the post is refused.
    EXPECT_EQ(postCode(a, pid, sid, stem + "never"), "");
    // Posting an unreserved code is refused, and the stored code stays first.
    EXPECT_EQ(storedCode(a, pid, sid), first);

    // Reserved and posted: the new code is stored and the old one is free.
    EXPECT_EQ(keyCode(a, pid, sid, third), third);
    // Posting the reserved code answers the id and stores third.
    EXPECT_EQ(postCode(a, pid, sid, third), sid);
    EXPECT_EQ(storedCode(a, pid, sid), third);
    // Replacing first released it, so another solicitor can reserve it now.
    EXPECT_EQ(keyCode(a, pid, other, first), first);
    restore(a, pid, other);

    // An empty wanted code gets a fresh random one, reserved the same way.
    const QString r1 = keyCode(a, pid, sid, "");
    // Each empty request gets a new random code.
    const QString r2 = keyCode(a, pid, sid, "");
    // The random code is 12 ASCII letters and digits.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{12}$").match(r1).hasMatch()) << r1.toStdString();
    EXPECT_NE(r1, r2);
    // r1 stays reserved for sid even after r2 was asked for, so session b cannot take it.
    EXPECT_EQ(keyCode(b, pid, other, r1), "");
    EXPECT_EQ(postCode(a, pid, sid, r2), sid);
    EXPECT_EQ(storedCode(a, pid, sid), r2);

    // An empty code under a method that needs one is a stale row (the designer refuses to
    // post it): the live code stays. Methods 1 and 2 go without one: the code is dropped.
    EXPECT_EQ(postCode(a, pid, sid, "", "11"), sid);
    // Method 11 with an empty code keeps r2 stored, and r2 stays taken.
    EXPECT_EQ(storedCode(a, pid, sid), r2);
    EXPECT_EQ(keyCode(b, pid, other, r2), "");
    EXPECT_EQ(postCode(a, pid, sid, "", "2"), sid);
    // Method 2 with an empty code clears the stored code, and r2 becomes free for another
    // solicitor.
    EXPECT_EQ(storedCode(a, pid, sid), "");
    EXPECT_EQ(keyCode(a, pid, other, r2), r2);
}

TEST_P(FieldworkSolicitors, RespondentKeyCodesAreStoredByTheServer)
{
    QString company;
    const QByteArray token = newCompany(QStringLiteral("rkc"), &company);
    const QString pid = newProject(token, company);
    const QString sid = newSolicitor(token, pid);
    // Adds four blank respondents; firstRid is the first of their ids.
    const QString firstRid =
        fn(QStringLiteral("dbfAddDummySamples"), pid + ';' + sid + ";4", token);
    ASSERT_GT(firstRid.toInt(), 0);
    const QStringList fields = {"RID", "KeyCode"};

    // With a respondent id, the server stores the code on that respondent's row itself, with no
    // post needed.
    const QString code = keyCode(token, pid, sid, "", firstRid);
    EXPECT_EQ(code.size(), 12);
    EXPECT_TRUE(rows(QStringLiteral("dbfSampleList"), pid + ';' + sid, token, fields)
                    .contains(firstRid + '|' + code));
    // Asked again: a new code replaces it, and the old one is free for others.
    const QString again = keyCode(token, pid, sid, "", firstRid);
    // A second request for the same respondent replaces its code; the old code can then be
    // reserved as a solicitor code, and the restore releases it again.
    EXPECT_NE(again, code);
    EXPECT_EQ(keyCode(token, pid, sid, code), code);
    restore(token, pid, sid);
    // An unknown respondent id gets no code.
    EXPECT_EQ(keyCode(token, pid, sid, "", "999999"), "");

    // Assigns random codes to the solicitor's respondents; afterwards all four hold distinct
    // 12-character codes.
    EXPECT_EQ(fn(QStringLiteral("dbfAssignRandomKCs"), pid + ';' + sid + ";0", token), "True");
    const QStringList list = rows(QStringLiteral("dbfSampleList"), pid + ';' + sid, token, fields);
    ASSERT_EQ(list.size(), 4);
    QSet<QString> codes;
    for (const QString &line : list) {
        const QString c = line.section(u'|', 1);
        EXPECT_EQ(c.size(), 12) << line.toStdString();
        codes.insert(c);
    }
    EXPECT_EQ(codes.size(), 4);
    EXPECT_TRUE(list.contains(firstRid + '|' + again)); // kept: it had one
    // An unknown solicitor answers "False".
    EXPECT_EQ(fn(QStringLiteral("dbfAssignRandomKCs"), pid + ";999999;0", token), "False");
}

// Runs the suite once per storage backend.
INSTANTIATE_TEST_SUITE_P(Storage, FieldworkSolicitors, BothBackends(), BackendName);

} // namespace
