// Captions of open-coding groups: stored per project, question and code, sent back as the
// group's text in the open data and as its label in the open labels; refused for answers,
// codes that are not the project's stored groups and other companies.
#include "fieldwork_testsupport.h"

#include "mvtext.h"

#include <vector>

using namespace fieldworktest;

namespace {

class FieldworkOpenLabels : public FieldworkTest
{
protected:
    void SetUp() override
    {
        FieldworkTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        token = newCompany(QStringLiteral("olab"), &company);
        pid = newProject(token, company);
    }

    QString label(const QString &qno, const QString &code, const QString &text,
                  const QByteArray &as)
    {
        const mv::TStringList lines(
            QStringList{"Project_id=" + pid, "Qno=" + qno, "RCode=" + code, "RText=" + text});
        return post(QStringLiteral("OpenLabels"), lines.commaText(), as, QString());
    }

    QString company, pid;
    QByteArray token;
};

} // namespace

TEST_P(FieldworkOpenLabels, GroupCaptionsSurviveAReload)
{
    const QString group = fn(QStringLiteral("dbfNextSequence"), QString(), token);
    const QString child = fn(QStringLiteral("dbfNextSequence"), QString(), token);
    ASSERT_GT(group.toInt(), 100000);
    // A code handed out but not stored as a recode yet cannot be labelled.
    EXPECT_EQ(label("40", group, "Price", token), "");
    EXPECT_EQ(fnBody(("FunctionName=dbfUpdateRecodes&pid=" + pid + "&cfid=40&clist=" + group
                      + ":0:" + group + ":1;" + child + ":" + group + ":" + group + ":1;")
                         .toUtf8(),
                     token),
              "True");
    const QStringList fields = {"TVID", "RCode", "RText", "ParentCode", "IsGroup"};
    EXPECT_EQ(rows(QStringLiteral("dbfOpenData"), pid + ";40", token, fields),
              QStringList({"1|" + group + "|Group " + group + "|0|1",
                           "1|" + child + "|Group " + child + "|" + group + "|1"}));

    EXPECT_EQ(label("40", group, "Price, \"too\" high", token), "OpenLabels");
    EXPECT_EQ(label("40", group, "Price, \"too\" high!", token), "OpenLabels"); // replaced
    EXPECT_EQ(rows(QStringLiteral("dbfOpenData"), pid + ";40", token, fields).first(),
              "1|" + group + "|Price, \"too\" high!|0|1");
    // The data export labels the group's code with its caption (frame: the question's own
    // number, as the question is not stored).
    EXPECT_EQ(rows(QStringLiteral("dbfOpenLabels"), pid, token, {"RCode", "RText", "CFID"}),
              QStringList({group + "|Price, \"too\" high!|40"}));
    // Labels are kept per question.
    EXPECT_EQ(label("41", group, "Elsewhere", token), "");

    struct Bad
    {
        const char *name;
        QString qno, code;
    };
    for (const Bad &bad : std::vector<Bad>{{"fixed code", "40", "5"},
                                           {"code zero", "40", "0"},
                                           {"not a number", "40", "1x"},
                                           {"question not a number", "x", group},
                                           {"beyond the open codes", "40", "2147473647"}}) {
        SCOPED_TRACE(bad.name);
        EXPECT_EQ(label(bad.qno, bad.code, "Bad", token), "");
    }
    // Another company cannot label this project's groups (a record post's refusal is
    // the empty answer).
    QString otherCompany;
    const QByteArray other = newCompany(QStringLiteral("olabx"), &otherCompany);
    EXPECT_EQ(label("40", group, "Theirs", other), "");
    EXPECT_EQ(rows(QStringLiteral("dbfOpenData"), pid + ";40", token, fields).first(),
              "1|" + group + "|Price, \"too\" high!|0|1");
}

TEST_P(FieldworkOpenLabels, AnswersAreNotGroups)
{
    // The demo's coded question: its answers come with IsGroup 0 and cannot be labelled.
    const QByteArray demo = demoToken();
    const QString dpid = demoPid();
    const QStringList open =
        queryRows("\"SQLText=select * from get_open_qlist(:pid)\",PID=" + dpid, demo, {"Qno"});
    bool seen = false;
    for (const QString &qno : open) {
        const QStringList t = rows(QStringLiteral("dbfOpenData"), dpid + ';' + qno, demo,
                                   {"TVID", "RCode", "IsGroup"});
        for (const QString &row : t) {
            if (!row.endsWith("|0"))
                continue;
            seen = true;
            EXPECT_EQ(post(QStringLiteral("OpenLabels"),
                           "Project_id=" + dpid + ",Qno=" + qno
                               + ",RCode=" + row.section(u'|', 1, 1) + ",RText=Renamed",
                           demo, QString()),
                      "");
            break;
        }
        if (seen)
            break;
    }
    EXPECT_TRUE(seen);
}

// A group the designer deleted is deleted on the server after the save has stored its
// members elsewhere: it does not come back with the next load, and only groups go.
TEST_P(FieldworkOpenLabels, ADeletedGroupStaysDeleted)
{
    const QString keep = fn(QStringLiteral("dbfNextSequence"), QString(), token);
    const QString gone = fn(QStringLiteral("dbfNextSequence"), QString(), token);
    const QString member = fn(QStringLiteral("dbfNextSequence"), QString(), token);
    const auto recodes = [&](const QString &clist) {
        return fnBody(
            ("FunctionName=dbfUpdateRecodes&pid=" + pid + "&cfid=40&clist=" + clist).toUtf8(),
            token);
    };
    const auto del = [&](const QString &code, const QByteArray &as) {
        return fnBody(("FunctionName=dbfDeleteARecord&TABLE=Recodes&WHERE=Project_id='" + pid
                       + "' and RCode=" + code)
                          .toUtf8(),
                      as);
    };
    ASSERT_EQ(recodes(keep + ":0:" + keep + ":1;" + gone + ":0:" + gone + ":1;" + member + ":"
                      + gone + ":" + gone + ":1;"),
              "True");
    ASSERT_EQ(label("40", gone, "Old group", token), "OpenLabels");
    const QStringList fields = {"RCode", "ParentCode"};
    // The designer deletes the group: its member moves up and is saved, then the group goes.
    ASSERT_EQ(recodes(keep + ":0:" + keep + ":1;" + member + ":0:" + member + ":1;"), "True");
    EXPECT_EQ(del(gone, token), "True");
    EXPECT_EQ(rows(QStringLiteral("dbfOpenData"), pid + ";40", token, fields),
              QStringList({keep + "|0", member + "|0"}));
    EXPECT_TRUE(rows(QStringLiteral("dbfOpenLabels"), pid, token, {"RCode"}).isEmpty());
    // Deleting again is no error; another company, a fixed code or a malformed condition
    // deletes nothing.
    EXPECT_EQ(del(gone, token), "True");
    QString otherCompany;
    const QByteArray other = newCompany(QStringLiteral("olabd"), &otherCompany);
    EXPECT_EQ(del(keep, other), "False");
    EXPECT_EQ(del("5", token), "False");
    EXPECT_EQ(fnBody(("FunctionName=dbfDeleteARecord&TABLE=Recodes&WHERE=Project_id='" + pid
                      + "' and RCode=" + keep + " or 1=1")
                         .toUtf8(),
                     token),
              "False");
    EXPECT_EQ(rows(QStringLiteral("dbfOpenData"), pid + ";40", token, fields),
              QStringList({keep + "|0", member + "|0"}));
}

INSTANTIATE_TEST_SUITE_P(Storage, FieldworkOpenLabels, BothBackends(), BackendName);
