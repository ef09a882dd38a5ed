// Collected data, frequencies, quotas, open coding, messages and the allowed SQL texts,
// against the real server and its demo fieldwork.
#include "fieldwork_testsupport.h"

#include "sunit_5_varref.h"

#include <QHash>
#include <QSet>

using namespace fieldworktest;

namespace {

// Fixture for the tests below. SetUp reads the demo session token and project id once per test,
// and the two helpers read rows through that session. INSTANTIATE_TEST_SUITE_P at the end runs
// each test once per storage backend.
class FieldworkData : public FieldworkTest
{
protected:
    void SetUp() override
    {
        FieldworkTest::SetUp();
        // The base SetUp may skip the test or fail fatally. Returning early then keeps the demo
        // lookups from running.
        if (IsSkipped() || HasFatalFailure())
            return;
        token = demoToken();
        pid = demoPid();
        // Every request below builds its parameters from pid, so an empty id stops the test here
        // instead of sending malformed parameters.
        ASSERT_FALSE(pid.isEmpty());
    }
    // rid -> codes of the rows of one question with one reference, from the export's view.
    QHash<QString, QList<int>> answersOf(int qno, const QString &subs)
    {
        QHash<QString, QList<int>> out;
        // Each line comes back as rid|Subs|RCode. Only rows whose Subs equals subs are kept, and a
        // respondent with several rows for that reference collects all their codes in row order.
        for (const QString &line :
             rows(QStringLiteral("dbfOneQuestionData"), pid + ';' + QString::number(qno), token,
                  {"rid", "Subs", "RCode"}))
            if (line.section(u'|', 1, 1) == subs)
                out[line.section(u'|', 0, 0)].append(line.section(u'|', 2).toInt());
        return out;
    }
    // The parameters are pid;sids;statuses, each a comma list. An empty list leaves that filter
    // off: both empty gives all 500 demo respondents. The set collapses any rid that appears
    // twice.
    QSet<QString> respondents(const QString &sids, const QString &statuses)
    {
        const QStringList list = rows(QStringLiteral("dbfRespondents"),
                                      pid + ';' + sids + ';' + statuses, token, {"rid"});
        return QSet<QString>(list.begin(), list.end());
    }

    // Both are filled in SetUp and passed to every request of the fixture; pid is the demo project
    // and token its session.
    QString pid;
    QByteArray token;
};

TEST_P(FieldworkData, RespondentsAndAnswersAsTheExportReadsThem)
{
    TMVDataSet ds;
    // The ';;' suffix leaves the solicitor and status lists empty, so the packet holds every
    // respondent of the demo project.
    ASSERT_TRUE(servertest::LoadPacket(
        ds, server().dataSet(QStringLiteral("dbfRespondents"), pid + ";;", token).body));
    // The demo fieldwork holds 500 respondents. Later tests recount them to show that refused
    // requests deleted nothing.
    EXPECT_EQ(ds.recordCount(), 500);
    for (const char *name : {"rid", "SID", "Status"})
        EXPECT_NE(ds.findField(QLatin1String(name)), nullptr) << name;
    // Every column lands in the samples file of the export: passwords and contact data stay
    // out.
    for (const char *name : {"PW", "Email", "First_Name", "Last_Name", "Phone"})
        EXPECT_EQ(ds.findField(QLatin1String(name)), nullptr) << name;

    // The solicitor and status lists filter; the counts agree with the status counts.
    const QStringList sols = rows(QStringLiteral("dbfSolicitors"), pid, token, {"Solicitor_id"});
    // The demo project has exactly two solicitors. The checks below use the second one as the one
    // with 20 respondents of any status.
    ASSERT_EQ(sols.size(), 2);
    // Sums the Count of status -200 across both solicitors. The respondent list filtered by the
    // same status must give the same total.
    int completes = 0;
    for (const QString &sid : sols)
        for (const QString &line :
             rows(QStringLiteral("dbfSolStatuses"), sid, token, {"Status", "Count"}))
            if (line.startsWith("-200|"))
                completes += line.section(u'|', 1).toInt();
    EXPECT_GT(completes, 200);
    EXPECT_EQ(respondents("", "-200").size(), completes);
    // Both solicitors together with statuses -200 and -99 give exactly 20 respondents more than
    // the -200 total, so both filters accept two-item lists.
    EXPECT_EQ(respondents(sols.at(0) + ',' + sols.at(1), "-200,-99").size(), completes + 20);
    EXPECT_EQ(respondents(sols.at(1), "").size(), 20);
    // One non-numeric entry in the solicitor list refuses the whole request rather than being
    // dropped.
    EXPECT_EQ(server().dataSet(QStringLiteral("dbfRespondents"), pid + ";1,x;", token).text(),
              "Invalid data");

    // Answer rows per respondent in storage order; loop questions carry the loop code.
    const QStringList data =
        rows(QStringLiteral("dbfOneQuestionData"), pid + ";11", token, {"rid", "Subs", "RCode"});
    // The loop below needs enough rows to show respondents that have several rows each.
    ASSERT_GT(data.size(), 100);
    QSet<QString> seen;
    QString last;
    // A rid must never reappear after another rid has started. The rows of each respondent must
    // form one contiguous run.
    for (const QString &line : data) {
        const QString rid = line.section(u'|', 0, 0);
        if (rid != last) {
            EXPECT_FALSE(seen.contains(rid))
                << "rows of respondent " << rid.toStdString() << " are not together";
            seen.insert(rid);
            last = rid;
        }
        // Each stored Subs is parsed back into a reference. For question 11 it names the question
        // and carries exactly one index, the loop code.
        const RmvSpec spec = StrToSpec(line.section(u'|', 1, 1));
        EXPECT_EQ(spec.QNo, 11);
        EXPECT_EQ(spec.Indexes.size(), 1) << line.toStdString();
    }
    // Every question item answers a packet, with zero rows too.
    EXPECT_EQ(rows(QStringLiteral("dbfOneQuestionData"), pid + ";999", token, {"rid"}),
              QStringList());

    // Open labels: codes above 100000 with their texts and frame.
    const QStringList labels =
        rows(QStringLiteral("dbfOpenLabels"), pid, token, {"RCode", "RText", "CFID"});
    ASSERT_FALSE(labels.isEmpty());
    // Each open label has a code above 100000 and a non-empty text.
    for (const QString &line : labels) {
        EXPECT_GT(line.section(u'|', 0, 0).toInt(), 100000);
        EXPECT_FALSE(line.section(u'|', 1, 1).isEmpty());
    }
}

TEST_P(FieldworkData, FrequenciesCountTheStoredAnswers)
{
    // Each frequency line is cnt|Label|Code. The first line is the base line, labelled Base with
    // an empty code.
    const QStringList fields = {"cnt", "Label", "Code"};
    struct Row
    {
        const char *name;
        int qno;
        QString spec; // as the designer sends it ("%" doubled)
        QString subs; // the stored reference it means
        // The comma list sent as the status filter; respondents() uses the same list to build the
        // base.
        QString statuses;
        QStringList labels; // captions of the codes, in code order
    };
    // The doubled percent case must count exactly like plain #2. The case without # must still be
    // read as question 2.
    const std::vector<Row> cases = {
        {"single choice", 2, "#2", "#2", "-200", {"Female", "Male", "Diverse"}},
        {"without #, two statuses", 2, "2", "#2", "-200,-106", {"Female", "Male", "Diverse"}},
        {"grid element, shared frame",
         9,
         "#9@1",
         "#9@1",
         "-200",
         {"Very dissatisfied", "Dissatisfied", "Neither", "Satisfied", "Very satisfied"}},
        {"multiple choice", 6, "#6", "#6", "-200,-103,-104", {}},
        {"a doubled percent sign", 2, "#2%%", "#2", "-200", {"Female", "Male", "Diverse"}},
    };
    for (const Row &c : cases) {
        SCOPED_TRACE(c.name);
        // The base holds every respondent with one of the statuses, whether or not they answered
        // the question.
        const QSet<QString> base = respondents("", c.statuses);
        EXPECT_GT(base.size(), 100);
        QMap<int, int> counts;
        const auto answers = answersOf(c.qno, c.subs);
        for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
            if (!base.contains(it.key()))
                continue;
            // Converting to a set makes a respondent count once per distinct code, so a
            // multiple-choice answer adds one to each code chosen.
            for (int code : QSet<int>(it->begin(), it->end()))
                ++counts[code];
        }
        // After the base line comes one line per code, in ascending order because counts is a
        // QMap. Codes that no one in the base chose get no line.
        QStringList expected{QString::number(base.size()) + "|Base|"};
        int i = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it, ++i) {
            // Captions are indexed by code minus one. For #2, code 3 reads labels[2], which is
            // Diverse.
            const QString label = c.labels.isEmpty() ? QString() : c.labels.value(it.key() - 1);
            if (c.labels.isEmpty())
                expected.append(QString::number(it.value()) + '|');
            else
                expected.append(QString::number(it.value()) + '|' + label + '|'
                                + QString::number(it.key()));
        }
        // The frequency parameters are pid;sids;spec;statuses, and the empty middle field leaves
        // the solicitor filter off.
        QStringList got = rows(QStringLiteral("dbfFrequency"),
                               pid + ";;" + c.spec + ';' + c.statuses, token, fields);
        // The multiple-choice case lists no captions, so every line after the base is cut to its
        // count. The base line at index 0 is compared whole.
        if (c.labels.isEmpty()) {
            for (int k = 1; k < got.size(); ++k)
                got[k] = got[k].section(u'|', 0, 0) + '|';
        }
        EXPECT_EQ(got, expected);
    }
    // Solicitor lists restrict: the test solicitor's respondents are test samples only.
    const QStringList sols = rows(QStringLiteral("dbfSolicitors"), pid, token, {"Solicitor_id"});
    // Restricting to the second solicitor gives a base of 0 and no code lines.
    EXPECT_EQ(
        rows(QStringLiteral("dbfFrequency"), pid + ';' + sols.value(1) + ";#2;-200", token, fields),
        QStringList{"0|Base|"});

    struct Refusal
    {
        const char *spec;
        const char *answer;
    };
    // Wildcards, labels and texts that name no question return a refusal text instead of a packet,
    // which rows() reports as "not a packet: " plus that text.
    for (const Refusal &r :
         std::vector<Refusal>{{"#9@?", "Wildcards are not allowed in the reference"},
                              {"#11$?", "Wildcards are not allowed in the reference"},
                              {"#2(Total)", "Labels are not allowed in the reference"},
                              {"abc", "Question must be defined"},
                              {"", "Question must be defined"},
                              {"%%s%%s%%n", "Question must be defined"},
                              {"#2' or '1'='1", "0|Base|"}}) {
        SCOPED_TRACE(r.spec);
        const QStringList got =
            rows(QStringLiteral("dbfFrequency"), pid + ";;" + r.spec + ";-200", token, fields);
        // The quoted fragment after #2 still parses as question 2. The reply is the base line plus
        // three lines for the three #2 codes.
        if (QString::fromLatin1(r.answer).contains(u'|'))
            EXPECT_EQ(got.size(), 4); // read as question 2: the text is parsed, not run
        else
            EXPECT_EQ(got, QStringList{"not a packet: " + QString::fromLatin1(r.answer)});
    }
}

TEST_P(FieldworkData, QuotaCompletesFollowTheAnswers)
{
    const QStringList quota = rows(QStringLiteral("dbfQuotaStatuses"), pid, token,
                                   {"Qno", "Code", "Target", "MaxN", "Complete"});
    // The demo quota has two cells, and the loop checks both.
    ASSERT_EQ(quota.size(), 2);
    // The demo quota is gender: cell c counts completes who answered #2 = c.
    const QSet<QString> completes = respondents("", "-200");
    const auto gender = answersOf(2, "#2");
    // For each cell, counts the completes whose stored #2 codes contain the cell's code, then
    // compares that with Complete, the fifth field.
    for (const QString &line : quota) {
        SCOPED_TRACE(line.toStdString());
        const int code = line.section(u'|', 1, 1).toInt();
        int n = 0;
        for (const QString &rid : completes)
            n += gender.value(rid).contains(code) ? 1 : 0;
        EXPECT_EQ(line.section(u'|', 4).toInt(), n);
        // A non-zero count keeps the check from passing with both sides at zero.
        EXPECT_GT(n, 0);
    }
    // Re-assessing question 5 answers True, and the quota rows read afterwards match those read
    // before.
    EXPECT_EQ(fn(QStringLiteral("dbfReassessControls"), pid + ";5", token), "True");
    EXPECT_EQ(rows(QStringLiteral("dbfQuotaStatuses"), pid, token,
                   {"Qno", "Code", "Target", "MaxN", "Complete"}),
              quota);
    EXPECT_EQ(fn(QStringLiteral("dbfReassessControls"), pid + ";17", token), "True");
    EXPECT_EQ(fn(QStringLiteral("dbfReassessControls"), pid + ";4", token), "True");
    // An unknown question number and a non-numeric one both answer False rather than an error
    // text.
    EXPECT_EQ(fn(QStringLiteral("dbfReassessControls"), pid + ";999", token), "False");
    EXPECT_EQ(fn(QStringLiteral("dbfReassessControls"), pid + ";x", token), "False");
}

TEST_P(FieldworkData, QuotaRowsAndDefinitionUploads)
{
    QString company;
    // A new company and project keep these edits away from the demo rows that the other tests
    // count.
    const QByteArray own = newCompany(QStringLiteral("quo"), &company);
    const QString p = newProject(own, company);
    const QStringList fields = {"Qno", "Code", "Target", "MaxN", "Complete"};
    // SetRecord answers the table name QUOTA when it stores a row and an empty text when it
    // refuses one.
    const auto quotaPost = [&](const QString &lines) {
        return server()
            .record(QStringLiteral("SetRecord"), QStringLiteral("QUOTA"), lines, own, {})
            .text();
    };
    EXPECT_EQ(quotaPost("Project_id=" + p + ",Qno=5,Code=2,Target_Finished=100,MaxN=120"), "QUOTA");
    EXPECT_EQ(quotaPost("Project_id=" + p + ",Qno=5,Code=0,Target_Finished=10,MaxN=0"), "QUOTA");
    // A negative target, a non-numeric code or maximum, or an unknown project each store nothing.
    for (const QString &bad : {"Project_id=" + p + ",Qno=5,Code=2,Target_Finished=-1,MaxN=1",
                               "Project_id=" + p + ",Qno=5,Code=x,Target_Finished=1,MaxN=1",
                               "Project_id=" + p + ",Qno=5,Code=2,Target_Finished=1,MaxN=abc",
                               QStringLiteral("Project_id=999999,Qno=5,Code=2,MaxN=1")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(quotaPost(bad), "");
    }
    // The code 0 row comes before the code 2 row, both with Complete 0 because nothing has been
    // collected.
    EXPECT_EQ(rows(QStringLiteral("dbfQuotaStatuses"), p, own, fields),
              (QStringList{"5|0|10|0|0", "5|2|100|120|0"}));

    struct Upload
    {
        const char *name;
        QByteArray csv;
        QString answer;
        QStringList after;
    };
    // The uploads run in order, and each is checked against the rows left afterwards. The second
    // one changes code 1's target from 50 to 55 and keeps its maximum of 60, because it has no
    // MaxN column. Every later refusal must leave exactly those rows.
    const std::vector<Upload> uploads = {
        {"targets and maxima",
         "code,#13,#44,TargetN,MaxN,Note\r\n1,1,1,50,60,x\r\n2,1,2,40,45,y\r\n",
         "TRUE",
         {"5|0|10|0|0", "5|1|50|60|0", "5|2|40|45|0"}},
        {"no MaxN column keeps the maxima",
         "CODE,#13,TargetN\r\n1,2,55\r\n",
         "TRUE",
         {"5|0|10|0|0", "5|1|55|60|0", "5|2|40|45|0"}},
        {"first column not CODE",
         "KODE,#13\r\n1,1\r\n",
         "First field name must be \"CODE\".",
         {"5|0|10|0|0", "5|1|55|60|0", "5|2|40|45|0"}},
        {"separated by semicolons",
         "CODE;#13;TargetN\r\n1;1;50\r\n",
         "The file is separated by ';': use ','",
         {"5|0|10|0|0", "5|1|55|60|0", "5|2|40|45|0"}},
        {"question column without #",
         "CODE,13\r\n1,1\r\n",
         "Fieldname 13 must be \"#nn\" format",
         {"5|0|10|0|0", "5|1|55|60|0", "5|2|40|45|0"}},
        {"a column that would read as another",
         "CODE,#13$abc\r\n1,1\r\n",
         "Fieldname #13$abc must be \"#nn\" format",
         {"5|0|10|0|0", "5|1|55|60|0", "5|2|40|45|0"}},
        {"a column with a label",
         "CODE,#13(Sex)\r\n1,1\r\n",
         "Fieldname #13(Sex) must be \"#nn\" format",
         {"5|0|10|0|0", "5|1|55|60|0", "5|2|40|45|0"}},
        {"a value that is not a number",
         "CODE,#13\r\n1,a\r\n",
         "Invalid value in line 2",
         {"5|0|10|0|0", "5|1|55|60|0", "5|2|40|45|0"}},
        {"a code twice",
         "CODE,#13\r\n1,1\r\n1,2\r\n",
         "Code 1 appears twice",
         {"5|0|10|0|0", "5|1|55|60|0", "5|2|40|45|0"}},
    };
    for (const Upload &u : uploads) {
        SCOPED_TRACE(u.name);
        EXPECT_EQ(upload("pid=" + p + "&qno=5", QStringLiteral("Quota"), p + ".csv", u.csv, own),
                  u.answer);
        EXPECT_EQ(rows(QStringLiteral("dbfQuotaStatuses"), p, own, fields), u.after);
    }
    // Another company cannot read or write them.
    QString otherCompany;
    const QByteArray other = newCompany(QStringLiteral("quox"), &otherCompany);
    // A second company gets Not allowed both when reading the quota rows and when uploading to the
    // project.
    EXPECT_EQ(server().dataSet(QStringLiteral("dbfQuotaStatuses"), p, other).text(), "Not allowed");
    EXPECT_EQ(upload("pid=" + p + "&qno=5", QStringLiteral("Quota"), p + ".csv",
                     "CODE,#1\r\n1,1\r\n", other),
              "Not allowed");
}

TEST_P(FieldworkData, OpenCodingTreesAndTheCodeSequence)
{
    // Answers Qno|QName for each open question of the project.
    const QStringList open = queryRows("\"SQLText=select * from get_open_qlist(:pid)\",PID=" + pid,
                                       token, {"Qno", "QName"});
    EXPECT_TRUE(open.contains("12|SHOP_NOTE")) << open.join(' ').toStdString();
    EXPECT_TRUE(open.contains("19|COMMENTS"));

    // The seeded coding of one question: a group in tree 1 holding four answers.
    const QStringList fields = {"TVID", "RCode", "RText", "ParentCode"};
    // Keeps the open question whose data starts with a tree 1 row. If several match, the last one
    // in the list wins.
    int codedQno = 0;
    QStringList tree;
    for (const QString &line : open) {
        const QString qno = line.section(u'|', 0, 0);
        const QStringList t = rows(QStringLiteral("dbfOpenData"), pid + ';' + qno, token, fields);
        if (!t.isEmpty() && t.first().startsWith("1|")) {
            codedQno = qno.toInt();
            tree = t;
        }
    }
    ASSERT_NE(codedQno, 0);
    // The first row is the group: its text is "Group " followed by its own code, and its parent is
    // 0.
    const QString group = tree.first().section(u'|', 1, 1);
    EXPECT_EQ(tree.first(), "1|" + group + "|Group " + group + "|0");
    // Rows 1 to 4 must be in tree 1, and at least two rows must follow them, because a and b below
    // come from rows 5 and 6.
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(tree.at(i).startsWith("1|")) << tree.at(i).toStdString();
    EXPECT_TRUE(tree.at(5).startsWith("0|")) << "unplaced answers follow";
    EXPECT_TRUE(tree.at(5).endsWith("|0"));

    // Recodes move nodes; items with code 0 are ignored; codes left out keep their place.
    const QString a = tree.at(5).section(u'|', 1, 1), b = tree.at(6).section(u'|', 1, 1);
    const QString q = QString::number(codedQno);
    // Entries are separated by ';', each with four colon-separated numbers. Here a moves to tree 4
    // under parent 0, b moves to tree 4 under a, and the entry with code 0 must be ignored.
    const QByteArray body = ("FunctionName=dbfUpdateRecodes&pid=" + pid + "&cfid=" + q + "&clist="
                             + a + ":0:" + a + ":4;" + b + ":" + a + ":" + a + ":4;0:0:0:2;")
                                .toUtf8();
    EXPECT_EQ(fnBody(body, token), "True");
    const QStringList moved = rows(QStringLiteral("dbfOpenData"), pid + ';' + q, token, fields);
    // The recode adds and drops no rows and leaves the group row untouched.
    EXPECT_EQ(moved.size(), tree.size());
    EXPECT_EQ(moved.at(0), tree.at(0));
    EXPECT_TRUE(moved.contains("4|" + a + '|' + tree.at(5).section(u'|', 2, 2) + "|0"));
    EXPECT_TRUE(moved.contains("4|" + b + '|' + tree.at(6).section(u'|', 2, 2) + '|' + a));

    struct Bad
    {
        const char *name;
        QString clist;
    };
    // Entries with three fields, non-numbers, tree 7, or codes or parents beyond the open codes
    // each answer False.
    for (const Bad &bad :
         std::vector<Bad>{{"three fields", a + ":0:4;"},
                          {"not a number", a + ":x:" + a + ":1;"},
                          {"tree 7", a + ":0:" + a + ":7;"},
                          {"code beyond the open codes", "2147483000:0:2147483000:1;"},
                          {"parent beyond the open codes", a + ":2147473647:" + a + ":1;"}}) {
        SCOPED_TRACE(bad.name);
        EXPECT_EQ(fnBody(("FunctionName=dbfUpdateRecodes&pid=" + pid + "&cfid=" + q
                          + "&clist=" + bad.clist)
                             .toUtf8(),
                         token),
                  "False");
    }
    // After all the refusals the tree reads exactly as it did after the accepted recode.
    EXPECT_EQ(rows(QStringLiteral("dbfOpenData"), pid + ';' + q, token, fields), moved);

    // New codes: above every stored open code, never twice.
    int highest = 0;
    // Collects the highest stored open code, so each new sequence value can be checked against it.
    for (const QString &line : rows(QStringLiteral("dbfOpenLabels"), pid, token, {"RCode"}))
        highest = std::max(highest, line.toInt());
    const int n1 = fn(QStringLiteral("dbfNextSequence"), QStringLiteral("OC_"), token).toInt();
    const int n2 = fn(QStringLiteral("dbfNextSequence"), QString(), token).toInt();
    // OC_ and the empty name both hand out codes above every stored open code and the group code,
    // each call higher than the last. Any other name answers 0.
    EXPECT_GT(n1, std::max(highest, group.toInt()));
    EXPECT_GT(n2, n1);
    EXPECT_EQ(fn(QStringLiteral("dbfNextSequence"), QStringLiteral("OTHER"), token), "0");
}

TEST_P(FieldworkData, MessagesAndTheFourAllowedStatements)
{
    const QString messages = QStringLiteral("\"SQLText=select * from Messages\"");
    // The demo session sees three message kinds, while a new company sees only Info and
    // Maintenance.
    EXPECT_EQ(queryRows(messages, token, {"status_desc"}),
              (QStringList{"Info", "Maintenance", "Project"}));
    QString company;
    const QByteArray other = newCompany(QStringLiteral("msg"), &company);
    EXPECT_EQ(queryRows(messages, other, {"status_desc"}), (QStringList{"Info", "Maintenance"}));

    struct Row
    {
        const char *name;
        QString body;
        bool packet;
        QString answer;
    };
    // Only the messages select, the open question list and the restore procedure pass, matched
    // regardless of case and runs of blanks. A changed text, a second statement, a missing SQLText
    // or a non-numeric PID each answer Not allowed.
    const std::vector<Row> texts = {
        {"messages, other case and blanks", "\"SQLText=SELECT  *\r\nFROM messages \"", true, {}},
        {"open question list",
         "\"SQLText=select * from GET_OPEN_QLIST(:PID)\",pid=" + pid,
         true,
         {}},
        {"restore, parameters in any case",
         "\"SQLText=execute procedure Restore_Keycode(:pid, :sid, :rid)\",pID=" + pid
             + ",SID=-1,rId=0",
         false, "True"},
        {"a fifth statement", "\"SQLText=select * from users\"", false, "Not allowed"},
        {"a changed statement", "\"SQLText=select * from Messages where 1=1\"", false,
         "Not allowed"},
        {"two statements", "\"SQLText=select * from Messages; delete from samplelist\"", false,
         "Not allowed"},
        {"no SQL text", "PID=" + pid, false, "Not allowed"},
        {"project id not a number", "\"SQLText=select * from get_open_qlist(:pid)\",PID=7 or 1=1",
         false, "Not allowed"},
    };
    for (const Row &r : texts) {
        SCOPED_TRACE(r.name);
        // The restore is the one statement the designer runs without reading a dataset.
        const TReply reply = server().post(r.answer == "True" ? QStringLiteral("ExecQuery")
                                                              : QStringLiteral("GetQuery"),
                                           r.body.toUtf8(), token);
        if (r.packet)
            EXPECT_TRUE(reply.body.startsWith("BinBufDataSet")) << reply.body.left(60).data();
        else
            EXPECT_EQ(reply.text(), r.answer);
    }
    // A delete text is refused through ExecQuery too, and the 500 demo respondents remain.
    EXPECT_EQ(server()
                  .post(QStringLiteral("ExecQuery"), "\"SQLText=delete from samplelist\"", token)
                  .text(),
              "Not allowed");
    EXPECT_EQ(respondents("", "").size(), 500);
}

TEST_P(FieldworkData, AnotherCompanyAndBrokenInputChangeNothing)
{
    QString company;
    const QByteArray other = newCompany(QStringLiteral("iso"), &company);
    // A demo solicitor whose id goes into the cross-company requests below.
    const QString sid = rows(QStringLiteral("dbfSolicitors"), pid, token, {"Solicitor_id"}).first();
    struct Row
    {
        const char *name;
        std::function<TReply()> send;
        QString answer;
    };
    // Both builders wrap a request in a lambda without sending it. Each case stores its call, and
    // the loop sends the calls one at a time.
    const auto ds = [&](const char *code, const QString &params, const QByteArray &t) {
        return [this, code, params, t] { return server().dataSet(QLatin1String(code), params, t); };
    };
    const auto f = [&](const char *code, const QString &params, const QByteArray &t) {
        return
            [this, code, params, t] { return server().function(QLatin1String(code), params, t); };
    };
    // From another company, dataset requests answer Not allowed, while the function requests
    // listed answer an empty text, False or 0. The huge status list sends 2001 items and is
    // refused as Invalid data.
    const std::vector<Row> cases = {
        {"solicitors", ds("dbfSolicitors", pid, other), "Not allowed"},
        {"status counts", ds("dbfSolStatuses", sid, other), "Not allowed"},
        {"sample list", ds("dbfSampleList", pid + ';' + sid, other), "Not allowed"},
        {"respondents", ds("dbfRespondents", pid + ";;", other), "Not allowed"},
        {"question data", ds("dbfOneQuestionData", pid + ";2", other), "Not allowed"},
        {"open data", ds("dbfOpenData", pid + ";19", other), "Not allowed"},
        {"open labels", ds("dbfOpenLabels", pid, other), "Not allowed"},
        {"frequency", ds("dbfFrequency", pid + ";;#2;-200", other), "Not allowed"},
        {"quota", ds("dbfQuotaStatuses", pid, other), "Not allowed"},
        {"respondent page", f("dbfDataOfRid", pid + ";1", other), "Not allowed"},
        {"key code", f("dbfKeyCode", pid + ';' + sid + ";0;;12", other), ""},
        {"respondent key code", f("dbfKeyCode", pid + ';' + sid + ";1;;12", other), ""},
        {"all key codes", f("dbfAssignRandomKCs", pid + ';' + sid + ";0", other), "False"},
        {"blank respondents", f("dbfAddDummySamples", pid + ';' + sid + ";5", other), "0"},
        {"re-assess", f("dbfReassessControls", pid + ";5", other), "False"},
        {"clear sample data", f("dbfClearSampleData", pid + ';' + sid + ";1", token), "False"},
        {"no session", ds("dbfSolicitors", pid, {}), "Not logged in"},
        {"no session, integer", f("dbfNextSequence", "OC_", {}), "0"},
        // Broken parameters from the right company.
        {"project id not a number", ds("dbfSolicitors", "7x", token), "Not allowed"},
        {"no parameters", ds("dbfSampleList", "", token), "Not allowed"},
        {"solicitor not a number", ds("dbfSampleList", pid + ";x", token), "Invalid data"},
        {"huge status list",
         ds("dbfRespondents", pid + ";;" + QString("1,").repeated(2000) + "1", token),
         "Invalid data"},
        {"question not a number", ds("dbfOneQuestionData", pid + ";#2", token), "Invalid data"},
        {"key code length not a number", f("dbfKeyCode", pid + ';' + sid + ";0;;x", token), ""},
        {"respondent page of nobody", f("dbfDataOfRid", pid + ";987654", token),
         "Respondent not found"},
        {"blank respondents, too many",
         f("dbfAddDummySamples", pid + ';' + sid + ";999999999", token), "0"},
    };
    for (const Row &r : cases) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.send().text(), r.answer);
    }
    // None of the requests above removed a demo respondent.
    EXPECT_EQ(respondents("", "").size(), 500);
    // The respondent page escapes what respondents and uploads put in and runs no script.
    QString own;
    // A fresh company gets a sample upload with markup in OID, so the page shows whether that text
    // comes back escaped.
    const QByteArray t = newCompany(QStringLiteral("html"), &own);
    const QString p = newProject(t, own);
    const QString s = newSolicitor(t, p);
    ASSERT_EQ(upload("sid=" + s, QStringLiteral("SampleList"), p + ".csv",
                     "RID,OID\r\n1,<script>alert('x')</script>&\r\n", t),
              "TRUE");
    const QString page = fn(QStringLiteral("dbfDataOfRid"), p + ";1", t);
    EXPECT_FALSE(page.contains("<script", Qt::CaseInsensitive)) << page.toStdString();
    // The characters < > ' & must come back as &lt; &gt; &#39; &amp;.
    EXPECT_TRUE(page.contains("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;"));
}

// Runs every test of the fixture once per backend from BothBackends, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Storage, FieldworkData, BothBackends(), BackendName);

} // namespace
