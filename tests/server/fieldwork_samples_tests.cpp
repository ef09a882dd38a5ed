// Sample lists against the real server: counts, rows, posts, deletes, CSV uploads, blank
// respondents and the flip of a respondent id.
#include "fieldwork_testsupport.h"

using namespace fieldworktest;

namespace {

// Each test gets a fresh company, project and solicitor from SetUp, so the sample list and the
// status counts start empty.
class FieldworkSamples : public FieldworkTest
{
protected:
    void SetUp() override
    {
        FieldworkTest::SetUp();
        // Stops before creating anything when the base SetUp skipped the test or failed fatally.
        if (IsSkipped() || HasFatalFailure())
            return;
        token = newCompany(QStringLiteral("smp"), &company);
        pid = newProject(token, company);
        sid = newSolicitor(token, pid);
    }
    // Returns rows of the fixture's solicitor, with each row's requested fields joined by '|'.
    QStringList samples(const QStringList &fields)
    {
        return rows(QStringLiteral("dbfSampleList"), pid + ';' + sid, token, fields);
    }
    QStringList statuses()
    {
        // Returns one "status|count" line per status present on the fixture's solicitor.
        return rows(QStringLiteral("dbfSolStatuses"), sid, token, {"Status", "Count"});
    }
    // Empty arguments fall back to the fixture's solicitor and to a file named "<pid>.csv"; the
    // upload test shows that a file named for another project is refused.
    QString uploadCsv(const QByteArray &csv, const QString &toSid = {},
                      const QString &fileName = {})
    {
        return upload("sid=" + (toSid.isEmpty() ? sid : toSid), QStringLiteral("SampleList"),
                      fileName.isEmpty() ? pid + ".csv" : fileName, csv, token);
    }
    // Negates a respondent id through a raw update query, binding the same RID both for the match
    // and for the new value; the answer is the server's text, either a dataset starting
    // "BinBufDataSet" or a refusal message.
    QString flip(const QString &projectId, const QString &rid, const QByteArray &t)
    {
        return server()
            .post(QStringLiteral("GetQuery"),
                  ("\"SQLText=update samplelist set respondent_id= - :rid where "
                   "project_id=:pid and respondent_id=:rid returning respondent_id\",PID="
                   + projectId + ",RID=" + rid)
                      .toUtf8(),
                  t)
            .text();
    }

    QString company, pid, sid;
    QByteArray token;
};

TEST_P(FieldworkSamples, BlankRespondentsCountsAndRowPosts)
{
    // A solicitor without respondents, solicitor 0 and solicitor -1 all list nothing.
    EXPECT_EQ(statuses(), QStringList());
    EXPECT_EQ(rows(QStringLiteral("dbfSolStatuses"), QStringLiteral("0"), token, {"Status"}),
              QStringList());
    EXPECT_EQ(rows(QStringLiteral("dbfSampleList"), pid + ";-1", token, {"RID"}), QStringList());

    // Parameters are pid;sid;count, and the answer is the first new id; the others follow it, so
    // first = f gives f, f+1 and f+2.
    const QString first = fn(QStringLiteral("dbfAddDummySamples"), pid + ';' + sid + ";3", token);
    ASSERT_GT(first.toInt(), 0) << first.toStdString();
    const int f = first.toInt();
    EXPECT_EQ(
        samples({"SID", "RID", "Status"}),
        (QStringList{sid + '|' + first + "|-100", sid + '|' + QString::number(f + 1) + "|-100",
                     sid + '|' + QString::number(f + 2) + "|-100"}));
    // All three blank respondents share status -100.
    EXPECT_EQ(statuses(), QStringList{"-100|3"});

    struct Count
    {
        const char *params;
        const char *answer;
    };
    // Counts of zero, negative, non-numeric, missing and 100001 each answer "0" and add no row.
    for (const Count &c :
         std::vector<Count>{{";0", "0"}, {";-3", "0"}, {";x", "0"}, {"", "0"}, {";100001", "0"}}) {
        SCOPED_TRACE(c.params);
        EXPECT_EQ(fn(QStringLiteral("dbfAddDummySamples"), pid + ';' + sid + c.params, token),
                  c.answer);
    }
    // Solicitor -1 gets no blank respondents either.
    EXPECT_EQ(fn(QStringLiteral("dbfAddDummySamples"), pid + ";-1;1", token), "0");

    // A row post answers exactly the RID; every posted column is stored.
    const QString line = "Project_id=" + pid + ",OID=O-1,solicitor_id=" + sid
                         + ",Respondent_id=" + first
                         + ",First_name=Ann,Last_name=Lee,Email=ann@x.invalid,Status=-103,"
                           "\"Custom_Data=Memo=a, b\",ETCS=,AskedQList=,PW=p;w&1,"
                           "Interviewer_id=77";
    // The last argument names the column whose value the post answers, here the respondent id.
    EXPECT_EQ(post(QStringLiteral("SampleList"), line, token, QStringLiteral("Respondent_id")),
              first);
    // The quoted Custom_Data cell keeps its comma, PW keeps ';' and '&', and Interviewer_id 77
    // reads back both as IVID and as Interviewer_id.
    EXPECT_EQ(samples({"RID", "OID", "Status", "First_Name", "Last_Name", "Email", "PW",
                       "Custom_Data", "AQList", "IVID", "Interviewer_id"})
                  .first(),
              first + "|O-1|-103|Ann|Lee|ann@x.invalid|p;w&1|Memo=a, b||77|77");
    // The posted status moves one respondent from -100 to -103.
    EXPECT_EQ(statuses(), (QStringList{"-103|1", "-100|2"}));

    struct Post
    {
        const char *name;
        QString lines;
    };
    const std::vector<Post> refused = {
        {"unknown respondent", "Project_id=" + pid + ",Respondent_id=999999,OID=x"},
        {"respondent id 0", "Project_id=" + pid + ",Respondent_id=0,OID=x"},
        {"status not a number", "Project_id=" + pid + ",Respondent_id=" + first + ",Status=x"},
        {"project of nobody", "Project_id=999999,Respondent_id=" + first + ",OID=x"},
    };
    // Each refused post answers the empty string; the OID check after the loop shows that none of
    // them changed the row.
    for (const Post &p : refused) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(
            post(QStringLiteral("SampleList"), p.lines, token, QStringLiteral("Respondent_id")),
            "");
    }
    EXPECT_EQ(samples({"OID"}).first(), "O-1");

    // Deletes are soft and by the strict pattern only; deleted ids are never given again.
    const auto del = [&](const QString &where) {
        // The WHERE text goes to the server as it stands, so these cases show which patterns it
        // accepts.
        return fnBody("FunctionName=dbfDeleteARecord&TABLE=SampleList&WHERE=" + where.toUtf8(),
                      token);
    };
    // Extra text after the pattern and an unquoted project id are both refused; only the exact
    // quoted form deletes.
    EXPECT_EQ(del("project_id='" + pid + "' and respondent_id=" + first + ";delete"), "False");
    EXPECT_EQ(del("project_id=" + pid + " and respondent_id=" + first), "False");
    EXPECT_EQ(del("project_id='" + pid + "' and respondent_id=" + QString::number(f + 2)), "True");
    EXPECT_EQ(samples({"RID"}), (QStringList{first, QString::number(f + 1)}));
    // The counter gives f+3, not the deleted f+2.
    EXPECT_EQ(fn(QStringLiteral("dbfAddDummySamples"), pid + ';' + sid + ";1", token),
              QString::number(f + 3));
}

TEST_P(FieldworkSamples, CsvUploadsMapHeadingsAppendAndRefuseWholeFiles)
{
    const QStringList fields = {"RID", "Status", "First_Name",  "Email",
                                "PW",  "Phone",  "Custom_Data", "IVID"};
    struct Row
    {
        const char *name;
        QByteArray csv;
        QString answer;
        int rowsAfter;
    };
    // The cases run in order against the same solicitor, so rowsAfter is cumulative: 0, 2, 3, then
    // 3 for every refused file, showing that a refused file adds no row at all.
    const std::vector<Row> uploads = {
        {"reserved headings", "Name,Status, keycode ,Tel\r\nx,1,2,3\r\n",
         "Fields \"Status,keycode\" are not valid", 0},
        {"aliases, a byte-order mark and free columns",
         "\xEF\xBB\xBFRID,First Name,E-Mail,PASSWORD,Tel,Memo,IVID,Region\r\n"
         "101,Ann,ann@x.invalid,pw1,555,\"hello, \"\"world\"\"\",9,North\r\n"
         ",Bob,bob@x.invalid,pw2,556,,,South\r\n",
         "TRUE", 2},
        {"appended again, ids from the counter", "first_name,EMAIL\nCid,c@x.invalid\n\n", "TRUE",
         3},
        {"an id that exists refuses the whole file", "RID,First Name\r\n200,Dan\r\n101,Eve\r\n",
         "Respondent ID 101 already exists", 3},
        {"an id twice in the file", "RID\r\n300\r\n300\r\n", "Respondent ID 300 already exists", 3},
        {"an id that is not a number", "RID\r\n12a\r\n", "Invalid respondent id in line 2", 3},
        {"an unterminated quote", "First Name\r\n\"Open\r\n", "Invalid data", 3},
        {"an empty file", "", "The file has no heading line", 3},
    };
    for (const Row &r : uploads) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(uploadCsv(r.csv), r.answer);
        EXPECT_EQ(samples({"RID"}).size(), r.rowsAfter);
    }
    const QStringList list = samples(fields);
    ASSERT_EQ(list.size(), 3);
    // The byte-order mark is dropped; "First Name", "E-Mail", "PASSWORD" and "Tel" map to
    // First_Name, Email, PW and Phone; and the unknown columns Memo and Region are kept in
    // Custom_Data as "name=value" lines joined by CRLF, with the doubled quotes undone.
    EXPECT_EQ(list.at(0),
              "101|-100|Ann|ann@x.invalid|pw1|555|Memo=hello, \"world\"\r\nRegion=North|9");
    // Bob's empty RID took 102, the next id after 101; his empty Memo cell is still kept as
    // "Memo=", while the empty IVID stays empty.
    EXPECT_EQ(list.at(1), "102|-100|Bob|bob@x.invalid|pw2|556|Memo=\r\nRegion=South|");
    // The third upload used LF line endings, lower-case headings and a trailing blank line, and it
    // got id 103.
    EXPECT_EQ(list.at(2), "103|-100|Cid|c@x.invalid||||");

    // The solicitor decides the project; a file of another project or a foreign solicitor
    // is refused.
    EXPECT_EQ(uploadCsv("OID\r\n1\r\n", sid, "999999.csv"), "Not allowed");
    // A token of another company is refused on this company's solicitor, and solicitor -1 below is
    // refused too.
    QString otherCompany;
    const QByteArray other = newCompany(QStringLiteral("smpx"), &otherCompany);
    EXPECT_EQ(server()
                  .upload(QStringLiteral("SetDataSet"), "sid=" + sid, QStringLiteral("SampleList"),
                          pid + ".csv", "OID\r\n1\r\n", other)
                  .text(),
              "Not allowed");
    EXPECT_EQ(uploadCsv("OID\r\n1\r\n", QStringLiteral("-1")), "Not allowed");
    EXPECT_EQ(samples({"RID"}).size(), 3);

    // A line longer than the heading would lose cells: the whole file is refused, naming
    // the line. Lines with nothing in them make no respondent.
    EXPECT_EQ(uploadCsv("OID,Email\r\n1,a@x.invalid\r\n2,b@x.invalid,extra\r\n"),
              "Line 3 has more cells than headings");
    // The refused file added nothing, not even its valid first line.
    EXPECT_EQ(samples({"RID"}).size(), 3);
    // The ",\r\n" line has only empty cells and makes no respondent, while "q1," does, so the
    // count goes from 3 to 4.
    EXPECT_EQ(uploadCsv("OID,Email\r\n,\r\nq1,\r\n\r\n"), "TRUE");
    EXPECT_EQ(samples({"RID"}).size(), 4);
}

TEST_P(FieldworkSamples, FlipMovesAnswersAndRefusesATakenId)
{
    // The demo respondents have answers: flip one and read them under the new id.
    const QByteArray demo = demoToken();
    const QString demoProject = demoPid();
    // The third parameter -200 filters the demo's respondents, and the test needs at least one of
    // them.
    const QStringList complete =
        rows(QStringLiteral("dbfRespondents"), demoProject + ";;-200", demo, {"rid"});
    ASSERT_FALSE(complete.isEmpty());
    const QString rid = complete.first();
    const QString before = fn(QStringLiteral("dbfDataOfRid"), demoProject + ';' + rid, demo);
    // The test relies on this respondent's data page containing answers, checked by the
    // "<td>#2</td>" cell.
    ASSERT_TRUE(before.contains("<td>#2</td>")) << before.toStdString();

    // After the flip, the old id is not found and the negative id is.
    EXPECT_TRUE(flip(demoProject, rid, demo).startsWith("BinBufDataSet"));
    const QString after = fn(QStringLiteral("dbfDataOfRid"), demoProject + ";-" + rid, demo);
    EXPECT_EQ(fn(QStringLiteral("dbfDataOfRid"), demoProject + ';' + rid, demo),
              "Respondent not found");
    // section("<table>", 2) keeps only the text after the second "<table>", so the answer tables
    // are compared and the parts before them are not.
    EXPECT_EQ(after.section("<table>", 2), before.section("<table>", 2));
    EXPECT_TRUE(rows(QStringLiteral("dbfRespondents"), demoProject + ";;", demo, {"rid"})
                    .contains('-' + rid));
    // Flipping back restores the demo respondent; the next check confirms that its page matches
    // the original exactly.
    flip(demoProject, '-' + rid, demo);
    EXPECT_EQ(fn(QStringLiteral("dbfDataOfRid"), demoProject + ';' + rid, demo), before);

    // In a project of its own: -b exists already, so b cannot flip; others' ids are refused.
    ASSERT_EQ(uploadCsv("RID\r\n5\r\n-6\r\n6\r\n"), "TRUE");
    // Flipping 6 would produce -6, which already exists, so it is refused and nothing changes.
    EXPECT_EQ(flip(pid, "6", token), "Respondent ID -6 is taken");
    EXPECT_EQ(flip(pid, "0", token), "Invalid data");
    EXPECT_EQ(flip(pid, "abc", token), "Invalid data");
    // A token of this test's company is refused on the demo project.
    EXPECT_EQ(flip(demoProject, rid, token), "Not allowed");
    EXPECT_EQ(samples({"RID"}), (QStringList{"5", "-6", "6"}));
    // -5 is free, so this flip succeeds.
    flip(pid, "5", token);
    EXPECT_EQ(samples({"RID"}), (QStringList{"-5", "-6", "6"}));
    // Ids stay unique: the counter has moved past every id used.
    EXPECT_EQ(fn(QStringLiteral("dbfAddDummySamples"), pid + ';' + sid + ";1", token), "7");
}

// Runs the suite once per storage backend.
INSTANTIATE_TEST_SUITE_P(Storage, FieldworkSamples, BothBackends(), BackendName);

} // namespace
