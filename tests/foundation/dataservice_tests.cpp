// The data module against a loopback capture server: the bytes of every request, the
// reading of answers, failed exchanges, the session token and the settings file.
#include "captureserver.h"
#include "testsupport.h"

#include "dmv_r_5.h"
#include "mvcsv.h"
#include "mverrors.h"
#include "mvinifile.h"
#include "mvpacket.h"
#include "sunit_5.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Keeps each message the module hands to the load-error sink, so tests can check which failures
// were reported and with what text.
class TRecordingSink : public ILoadErrorSink
{
public:
    void ShowLoadError(const QString &text) override { messages.append(text); }
    QStringList messages;
};

// True only when the file opened and every byte was written.
bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &name)
{
    QFile f(name);
    // A file that is missing or cannot be opened reads as empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A Projects record that asks for Project_id back. Its empty Project_id value goes out as
// "Project_id=" in the body, as the set-record case below expects.
TMVRecord projectRecord()
{
    TMVRecord rec(QStringLiteral("Projects"));
    rec.Returning = QStringLiteral("Project_id");
    rec.add(QStringLiteral("Owner=KIM"));
    rec.add(QStringLiteral("Project_id="));
    rec.add(QStringLiteral("Wave=0"));
    rec.add(QStringLiteral("Lang=Default"));
    return rec;
}

// Each test gets a fresh capture server on a free loopback port, a temporary folder for the
// settings file and local files, and a module aimed at that server under /mv/mv05f/ with load
// errors routed to the recording sink.
class DataServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp aborts the test before any request when the server cannot listen or
        // the folder is unusable.
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(dir.isValid());
        // The settings file lives in the temporary folder, so the module reads and writes only a
        // throwaway copy.
        module = std::make_unique<Tmv_r_5>(dir.filePath(QStringLiteral("KT_Soap.Ini")));
        module->setBaseEndpoint(server.url(QStringLiteral("/mv/mv05f/")));
        module->setLoadErrorSink(&sink);
        // A 5-second read timeout keeps a request that gets no answer from stalling the run.
        module->http().setReadTimeoutSeconds(5);
    }

    // Destroying the module here, while the server and folder still exist, lets it write its
    // settings file back into the folder, as the settings test shows destruction does.
    void TearDown() override { module.reset(); }

    QString tempFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    // The module pointed at a port where nothing listens.
    void pointAtClosedPort()
    {
        // The endpoint keeps the /mv/mv05f/ path, so only the unreachable port differs from the
        // live server's address.
        const int port = testsupport::freeLoopbackPort();
        module->setBaseEndpoint(QStringLiteral("http://127.0.0.1:") + QString::number(port)
                                + QStringLiteral("/mv/mv05f/"));
    }

    TCaptureServer server;
    QTemporaryDir dir;
    TRecordingSink sink;
    std::unique_ptr<Tmv_r_5> module;
};

// ---- request bytes

struct RequestCase
{
    const char *name;
    // Makes one call on the module. Its return value is ignored, since only the request bytes are
    // checked.
    std::function<void(Tmv_r_5 &)> call;
    // Body of the canned answer, so that calls which read their answer get text they accept.
    QByteArray answer;
    QByteArray method;
    QByteArray target;
    QByteArray contentType; // empty: no Content-Type header at all
    QByteArray body;
};

// Each case runs one call against a cleared request log and compares method, target, Content-Type
// and body byte for byte. Targets keep the doubled slash formed where the base endpoint's trailing
// slash meets "/e/".
TEST_F(DataServiceTest, RequestsGoOutByteForByte)
{
    // Content types are compared exactly, letter case included, so the binary type must keep its
    // capital A.
    const QByteArray bin = "Application/octet-stream";
    const QByteArray form = "application/x-www-form-urlencoded";
    // Query bodies are the lines joined by commas. A line holding a blank, comma, quote or line
    // break is wrapped in quotes with its quotes doubled, while "a=5" and "d=" stay bare. An empty
    // line becomes an empty item, and a lone empty line is sent as two quotes. Function bodies are
    // form text without percent-encoding; record targets put table, matching and returning in the
    // query.
    const std::vector<RequestCase> cases = {
        {"query: quoted statement, plain parameter",
         [](Tmv_r_5 &m) {
             // The statement line holds blanks and is quoted; the parameter line a=5 is not.
             m.GetQuery(QStringList{"SQLText=select * from T where a=:a", "a=5"}, nullptr);
         },
         "", "POST", "/mv/mv05f//e/GetQuery", bin, "\"SQLText=select * from T where a=:a\",a=5"},
        {"query: a single empty line",
         [](Tmv_r_5 &m) { m.GetQuery(QStringList{QString()}, nullptr); }, "", "POST",
         "/mv/mv05f//e/GetQuery", bin, "\"\""},
        {"query: quotes, commas and line breaks",
         [](Tmv_r_5 &m) {
             // The empty line between "d=" and the last line becomes an empty item between two
             // commas. The last line's non-ASCII value goes out as its UTF-8 bytes, unquoted.
             m.GetQuery(QStringList{"SQLText=select \"x\" from T", "b=1,2", "c=a\r\nb", "d=", "",
                                    "e=\xC3\xA9"},
                        nullptr);
         },
         "", "POST", "/mv/mv05f//e/GetQuery", bin,
         "\"SQLText=select \"\"x\"\" from T\",\"b=1,2\",\"c=a\r\nb\",d=,,e=\xC3\xA9"},
        {"exec query", [](Tmv_r_5 &m) { m.ExecQuery(QStringList{"SQLText=delete from T"}); }, "",
         "POST", "/mv/mv05f//e/ExecQuery", bin, "\"SQLText=delete from T\""},
        {"restore key code", [](Tmv_r_5 &m) { m.RestoreKeycode(12, 3, 0); }, "", "POST",
         "/mv/mv05f//e/ExecQuery", bin,
         "\"SQLText=execute procedure Restore_Keycode(:pid, :sid, :rid)\",Pid=12,Sid=3,Rid=0"},
        {"dataset: text and Boolean parameters",
         [](Tmv_r_5 &m) {
             // GetDataSet sends a form body with the function's member name and its parameters
             // joined by semicolons, true written as True.
             m.GetDataSet(TdbFunctions::dbfQDef, {"P1", true}, nullptr);
         },
         "", "POST", "/mv/mv05f//e/GetDataSet", form, "Name=dbfQDef&Params=P1;True"},
        {"dataset: one integer parameter",
         [](Tmv_r_5 &m) { m.GetDataSet(TdbFunctions::dbfSolStatuses, {7}, nullptr); }, "", "POST",
         "/mv/mv05f//e/GetDataSet", form, "Name=dbfSolStatuses&Params=7"},
        {"dataset: no parameters",
         [](Tmv_r_5 &m) { m.GetDataSet(TdbFunctions::dbfOpenLabels, {}, nullptr); }, "", "POST",
         "/mv/mv05f//e/GetDataSet", form, "Name=dbfOpenLabels&Params="},
        {"function: empty parameter kept",
         [](Tmv_r_5 &m) {
             QString a;
             // The empty text between 0 and 12 stays as an empty item, giving two semicolons in a
             // row.
             m.GetFunction(a, TdbFunctions::dbfKeyCode, {"P1", 3, 0, "", 12});
         },
         "ABC", "POST", "/mv/mv05f//e/GetFunction", form,
         "FunctionName=dbfKeyCode&Params=P1;3;0;;12"},
        {"function: values are not encoded",
         [](Tmv_r_5 &m) {
             QString a;
             // Ampersand, equals, blank, plus and percent all reach the body unencoded, so the
             // parameter text runs into the form syntax as it stands.
             m.GetFunction(a, TdbFunctions::dbfLogIn, {"a&b=c", "x y+%", false});
         },
         "True", "POST", "/mv/mv05f//e/GetFunction", form,
         "FunctionName=dbfLogIn&Params=a&b=c;x y+%;False"},
        {"delete: blanks and single quotes unchanged",
         [](Tmv_r_5 &m) { m.DeleteARecord("Solicitors", "Project_id='P7' and Solicitor_id=3"); },
         "True", "POST", "/mv/mv05f//e/GetFunction", form,
         "FunctionName=dbfDeleteARecord&TABLE=Solicitors&WHERE=Project_id='P7' and "
         "Solicitor_id=3"},
        {"delete: double quote quotes the item",
         [](Tmv_r_5 &m) { m.DeleteARecord("T", "name=\"x\""); }, "1", "POST",
         "/mv/mv05f//e/GetFunction", form,
         "FunctionName=dbfDeleteARecord&TABLE=T&\"WHERE=name=\"\"x\"\"\""},
        {"delete: ampersand quotes the item", [](Tmv_r_5 &m) { m.DeleteARecord("A&B", "a = 1"); },
         "0", "POST", "/mv/mv05f//e/GetFunction", form,
         "FunctionName=dbfDeleteARecord&\"TABLE=A&B\"&WHERE=a = 1"},
        {"recodes: a blank quotes the item", [](Tmv_r_5 &m) { m.UpdateRecodes("P1", 4, "1, 2"); },
         "True", "POST", "/mv/mv05f//e/GetFunction", form,
         "FunctionName=dbfUpdateRecodes&pid=P1&cfid=4&\"clist=1, 2\""},
        {"recodes: plain items", [](Tmv_r_5 &m) { m.UpdateRecodes("P1", -2, "1,2"); }, "True",
         "POST", "/mv/mv05f//e/GetFunction", form,
         "FunctionName=dbfUpdateRecodes&pid=P1&cfid=-2&clist=1,2"},
        {"clear sample data", [](Tmv_r_5 &m) { m.ClearSampleData("P1", 3, 15); }, "True", "POST",
         "/mv/mv05f//e/GetFunction", form, "FunctionName=dbfClearSampleData&Params=P1;3;15"},
        {"copy questionnaire", [](Tmv_r_5 &m) { m.CopyQnnr("P1", "P2"); }, "True", "POST",
         "/mv/mv05f//e/GetFunction", form, "FunctionName=dbfCopyQnnr&Params=P1;P2"},
        {"set record: post-query and lines",
         [](Tmv_r_5 &m) {
             QString a;
             TMVRecord rec = projectRecord();
             // The record's four lines form the body, and its table and Returning value form the
             // query string.
             m.SetRecord(a, rec);
         },
         "17", "POST", "/mv/mv05f//e/SetRecord?TableName=Projects&Matching=&Returning=Project_id",
         bin, "Owner=KIM,Project_id=,Wave=0,Lang=Default"},
        {"insert record without lines: blanks escaped, empty body",
         [](Tmv_r_5 &m) {
             QString a;
             TMVRecord rec(QStringLiteral("Sample List"));
             rec.Matching = QStringLiteral("pid, sid");
             // Blanks in the table name and the matching list become %20 in the target. With no
             // lines the body is empty.
             m.InsertRecord(a, rec);
         },
         "", "POST",
         "/mv/mv05f//e/InsertRecord?TableName=Sample%20List&Matching=pid,%20sid&Returning=", bin,
         ""},
        {"download",
         [this](Tmv_r_5 &m) {
             // The only GET: project and file name travel in the query string, and no Content-Type
             // header is sent.
             m.DownloadFile("P1", "logo.png", dir.filePath(QStringLiteral("logo.png")));
         },
         "PNG", "GET", "/mv/mv05f//e/DownloadFile?pid=P1&file=logo.png", "", ""},
    };
    for (const RequestCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first makes requestCount count only this case's request.
        server.clearRequests();
        server.setAnswer(TCannedAnswer::text(c.answer));
        c.call(*module);
        // ASSERT so that lastRequest is never read from an empty log.
        ASSERT_EQ(server.requestCount(), 1);
        const TCapturedRequest r = server.lastRequest();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.target, c.target);
        EXPECT_EQ(r.header("Content-Type"), c.contentType);
        EXPECT_EQ(r.hasHeader("Content-Type"), !c.contentType.isEmpty());
        EXPECT_EQ(r.body, c.body);
    }
}

TEST_F(DataServiceTest, EveryRequestCarriesTheSameFewHeaders)
{
    server.setAnswer(TCannedAnswer::text("True"));
    QString answer;
    module->GetFunction(answer, TdbFunctions::dbfCloseProject, {"P1"});
    module->DownloadFile("P1", "f.txt", dir.filePath(QStringLiteral("f.txt")));
    const QList<TCapturedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    for (const TCapturedRequest &r : requests) {
        SCOPED_TRACE(r.method.toStdString());
        EXPECT_EQ(r.version, "HTTP/1.0");
        // User-Agent, Connection and Keep-Alive carry fixed values on both the POST and the GET.
        // No Accept, Expect, Cookie or Authorization header is added while no session token is
        // held.
        EXPECT_EQ(r.header("User-Agent"), "Mozilla/4.0 (compatible; Synapse)");
        EXPECT_EQ(r.header("Connection"), "keep-alive");
        EXPECT_EQ(r.header("Keep-Alive"), "300");
        EXPECT_FALSE(r.hasHeader("Accept"));
        EXPECT_FALSE(r.hasHeader("Expect"));
        EXPECT_FALSE(r.hasHeader("Cookie"));
        EXPECT_FALSE(r.hasHeader("Authorization"));
    }
    EXPECT_EQ(requests.at(0).body, "FunctionName=dbfCloseProject&Params=P1");
    // The POST states its exact body length; the GET, which has no body, sends no Content-Length.
    EXPECT_EQ(requests.at(0).header("Content-Length"),
              QByteArray::number(requests.at(0).body.size()));
    EXPECT_FALSE(requests.at(1).hasHeader("Content-Length"));
}

// ---- multipart uploads

QByteArray boundaryOf(const TCapturedRequest &r)
{
    // Static, so the pattern is compiled once. The whole header value must match: the fixed type
    // text, then a boundary of eight upper-case hex digits and the fixed mark.
    static const QRegularExpression re(
        QStringLiteral("^multipart/form-data; boundary=([0-9A-F]{8}_Synapse_boundary)$"));
    const auto m = re.match(QString::fromLatin1(r.header("Content-Type")));
    // Empty when the header is missing or differs in any way; callers then fail on an empty
    // boundary.
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

// A single file part as the module writes it: the opening boundary, part headers in the module's
// own wording and case, the raw file bytes, then the closing boundary. No other part precedes or
// follows.
QByteArray expectedPart(const QByteArray &boundary, const QByteArray &field, const QByteArray &file,
                        const QByteArray &bytes)
{
    return "--" + boundary + "\r\ncontent-disposition: form-data; name=\"" + field
           + "\"; filename=\"" + file + "\"\r\nContent-Type: Application/octet-string\r\n\r\n"
           + bytes + "\r\n--" + boundary + "--\r\n";
}

TEST_F(DataServiceTest, FileUploadsBuildTheirPartByHand)
{
    // The 14 bytes include a NUL, a high byte and a "--" run, so the body must carry the file raw,
    // with no text conversion and no cut at the NUL.
    const QByteArray bytes("a,b\r\n\x00\x01\xFF--x\r\n", 14);
    const QString local = tempFile(QStringLiteral("sample.csv"), bytes);
    struct Case
    {
        const char *name;
        std::function<bool(Tmv_r_5 &)> call;
        QByteArray target;
        QByteArray field;
        QByteArray file;
    };
    // The part's file name differs by call: UploadFile takes it as given, SetSampleList from a
    // file sends only the extension, and SetDataSet names it after the PID value in its query,
    // here P9.csv.
    const std::vector<Case> cases = {
        {"upload file", [&](Tmv_r_5 &m) { return m.UploadFile("pid=P1", "qdef", "P1.bds", local); },
         "/mv/mv05f//e/SetDataSet?pid=P1", "qdef", "P1.bds"},
        {"sample list from a file: no pid, bare extension",
         [&](Tmv_r_5 &m) { return m.SetSampleList("P1", 7, nullptr, local); },
         "/mv/mv05f//e/SetDataSet?sid=7", "SampleList", ".csv"},
        {"dataset from a file: pid of the query names the part",
         [&](Tmv_r_5 &m) { return m.SetDataSet("qno=2&PID=P9", "Quota", local, nullptr); },
         "/mv/mv05f//e/SetDataSet?qno=2&PID=P9", "Quota", "P9.csv"},
    };
    // One standing answer serves all three cases; TRUE makes each call report success.
    server.setAnswer(TCannedAnswer::text("TRUE"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        EXPECT_TRUE(c.call(*module));
        ASSERT_EQ(server.requestCount(), 1);
        const TCapturedRequest r = server.lastRequest();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, c.target);
        const QByteArray boundary = boundaryOf(r);
        ASSERT_FALSE(boundary.isEmpty()) << r.header("Content-Type").toStdString();
        EXPECT_EQ(r.body, expectedPart(boundary, c.field, c.file, bytes));
        // Content-Length must equal the body's exact byte count.
        EXPECT_EQ(r.header("Content-Length"), QByteArray::number(r.body.size()));
    }
}

TEST_F(DataServiceTest, MissingLocalFileRaisesForUploadsButNotForImages)
{
    const QString missing = dir.filePath(QStringLiteral("nope.csv"));
    EXPECT_THROW(module->UploadFile("pid=P1", "qdef", "P1.bds", missing), EFileError);
    EXPECT_THROW(module->SetSampleList("P1", 1, nullptr, missing), EFileError);
    // Passing the folder itself as the local file counts as a missing file as well.
    EXPECT_THROW(module->SetDataSet("pid=P1", "qdef", dir.path(), nullptr), EFileError);
    QString answer = QStringLiteral("stale");
    // UploadImage reports a missing file by returning false and clearing answer instead of
    // raising. None of the four calls sends a request.
    EXPECT_FALSE(module->UploadImage("img_", missing, answer));
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(DataServiceTest, UploadImageSendsFieldAndBareFileName)
{
    // On this system a backslash is an ordinary character of a file name: the name below
    // stands for a Windows path whose folder must not reach the server.
    const QString windowsLike = tempFile(QStringLiteral("C:\\pics\\logo.png"), "PNGDATA");
    const QString unixLike = tempFile(QStringLiteral("photo.jpg"), "JPG");
    struct Case
    {
        const char *name;
        QString local;
        QByteArray answer;
        QByteArray sent;
        bool result;
    };
    // The part's file name is the field prefix plus the bare file name. Success needs the trimmed
    // answer to equal that name exactly, letter case included, so "IMG_LOGO.PNG" fails.
    const std::vector<Case> cases = {
        {"backslash folder, exact answer", windowsLike, "img_logo.png", "img_logo.png", true},
        {"answer trimmed", windowsLike, "  img_logo.png\r\n", "img_logo.png", true},
        {"letter case counts", windowsLike, "IMG_LOGO.PNG", "img_logo.png", false},
        {"another answer", windowsLike, "error", "img_logo.png", false},
        {"slash folder", unixLike, "img_photo.jpg", "img_photo.jpg", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.setAnswer(TCannedAnswer::text(c.answer));
        QString answer;
        EXPECT_EQ(module->UploadImage("img_", c.local, answer), c.result);
        // answer receives the trimmed server text whether the call succeeds or not.
        EXPECT_EQ(answer, mv::Trim(QString::fromUtf8(c.answer)));
        ASSERT_EQ(server.requestCount(), 1);
        const TCapturedRequest r = server.lastRequest();
        EXPECT_EQ(r.target, "/mv/mv05f//e/UploadImage");
        // The expected part is built from the bytes on disk, so the body must carry the local file
        // unchanged.
        EXPECT_EQ(r.body, expectedPart(boundaryOf(r), "img_", c.sent, readFile(c.local)));
    }
}

// A quote in the field name or CR LF in the file name would end the part header early. The module
// returns false for both before any connection.
TEST_F(DataServiceTest, PartNamesThatWouldBreakThePartAreNotSent)
{
    const QString local = tempFile(QStringLiteral("x.png"), "X");
    QString answer;
    EXPECT_FALSE(module->UploadImage("img\"", local, answer));
    EXPECT_FALSE(module->UploadFile("pid=P1", "qdef", "P1\r\n.bds", local));
    EXPECT_EQ(server.requestCount(), 0);
}

// ---- answers

TEST_F(DataServiceTest, UploadSucceedsOnlyOnTheWordTrue)
{
    const QString local = tempFile(QStringLiteral("s.csv"), "a\r\n");
    struct Case
    {
        const char *name;
        TCannedAnswer answer;
        bool result;
    };
    // The trimmed answer must equal "true" ignoring case. A second line, another word, a number or
    // an empty body fails, and so does the 500 page even though TRUE appears inside it.
    const std::vector<Case> cases = {
        {"upper case", TCannedAnswer::text("TRUE"), true},
        {"lower case, blank and line break", TCannedAnswer::text("true \r\n"), true},
        {"mixed case", TCannedAnswer::text("\tTrUe"), true},
        {"two lines", TCannedAnswer::text("TRUE\r\nOK"), false},
        {"false", TCannedAnswer::text("FALSE"), false},
        {"a number", TCannedAnswer::text("1"), false},
        {"empty", TCannedAnswer::text(""), false},
        {"error page", TCannedAnswer::text("<html>TRUE</html>", 500), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.setAnswer(c.answer);
        // With no dataset, SetSampleList uploads the local file, so every case takes the same
        // upload path and only the answer changes.
        EXPECT_EQ(module->SetSampleList("P1", 2, nullptr, local), c.result);
    }
}

TEST_F(DataServiceTest, BooleanAnswers)
{
    struct Case
    {
        QByteArray answer;
        bool result;
    };
    // Besides true and false in any case, integers count: 0 is false, nonzero values such as 1 and
    // -3 are true, and surrounding blanks and line breaks are ignored.
    const std::vector<Case> ok = {
        {"True", true}, {"false", false}, {"TRUE\r\n", true}, {"1", true},
        {"0", false},   {"-3", true},     {" 0 ", false},
    };
    for (const Case &c : ok) {
        SCOPED_TRACE(c.answer.toStdString());
        server.setAnswer(TCannedAnswer::text(c.answer));
        EXPECT_EQ(module->DeleteARecord("T", "a=1"), c.result);
        EXPECT_EQ(module->UpdateRecodes("P1", 1, "1"), c.result);
        EXPECT_EQ(module->ClearSampleData("P1", 1, 2), c.result);
        EXPECT_EQ(module->CopyQnnr("P1", "P2"), c.result);
    }
    // Answers that are neither a boolean word nor an integer raise EConvertError. Its message
    // quotes the answer with its line break still inside.
    const std::vector<std::pair<QByteArray, QString>> bad = {
        {"yes", QStringLiteral("\"yes\" is not a valid boolean.")},
        {"", QStringLiteral("\"\" is not a valid boolean.")},
        {"TRUE\r\nOK", QStringLiteral("\"TRUE\r\nOK\" is not a valid boolean.")},
    };
    for (const auto &[answer, message] : bad) {
        SCOPED_TRACE(answer.toStdString());
        server.setAnswer(TCannedAnswer::text(answer));
        // All four calls read their answer this way, so each one is checked against every bad
        // answer.
        const std::vector<std::function<bool()>> calls = {
            [&] { return module->DeleteARecord("T", "a=1"); },
            [&] { return module->UpdateRecodes("P1", 1, "1"); },
            [&] { return module->ClearSampleData("P1", 1, 2); },
            [&] { return module->CopyQnnr("P1", "P2"); },
        };
        for (const auto &call : calls) {
            try {
                call();
                ADD_FAILURE() << "no conversion error";
            } catch (const EConvertError &e) {
                EXPECT_EQ(e.message(), message);
            }
        }
    }
}

TEST_F(DataServiceTest, ErrorPageIsAnAnswerLikeAnyOther)
{
    const QByteArray page = "<html><body>Internal Server Error</body></html>\r\n";
    server.setAnswer(TCannedAnswer::text(page, 500));

    TMVDataSet viaDataSet;
    // The HTML cannot load as a packet, so GetDataSet returns false, leaves the dataset closed and
    // hands the page text, line break included, to the load-error sink.
    EXPECT_FALSE(module->GetDataSet(TdbFunctions::dbfQDef, {"P1", true}, &viaDataSet));
    EXPECT_EQ(sink.messages, QStringList{QString::fromUtf8(page)});
    EXPECT_FALSE(viaDataSet.active());

    sink.messages.clear();
    TMVDataSet viaQuery;
    // GetQuery fails the same way but reports nothing to the sink.
    EXPECT_FALSE(module->GetQuery(QStringList{"SQLText=select 1"}, &viaQuery));
    EXPECT_TRUE(sink.messages.isEmpty());
    EXPECT_FALSE(viaQuery.active());

    QString answer;
    // GetFunction ignores the status and hands back the body with its trailing line break trimmed.
    module->GetFunction(answer, TdbFunctions::dbfUserCount, {"ACME"});
    EXPECT_EQ(answer, QStringLiteral("<html><body>Internal Server Error</body></html>"));

    // Without a dataset the exchange alone counts.
    EXPECT_TRUE(module->GetDataSet(TdbFunctions::dbfQDef, {"P1"}, nullptr));
    EXPECT_TRUE(module->GetQuery(QStringList{"SQLText=select 1"}, nullptr));
    // Neither call without a dataset reported anything to the sink.
    EXPECT_TRUE(sink.messages.isEmpty());
}

// A statement the server may refuse: the refusal's text comes back for the caller to show,
// and nothing goes to the load-error sink.
TEST_F(DataServiceTest, QueryAnswerKeepsTheRefusalText)
{
    TMVDataSet source;
    source.addFieldDef(QStringLiteral("respondent_id"), TFieldType::ftInteger);
    source.open();
    source.appendRecord({-57});
    // The first answer is a valid packet, so the query loads it and answer is cleared of its stale
    // value.
    server.setAnswer(TCannedAnswer::text(SaveDataSetToPacket(source)));
    QString answer = QStringLiteral("stale");
    TMVDataSet loaded;
    EXPECT_TRUE(module->GetQueryAnswer(QStringList{"SQLText=update x"}, loaded, answer));
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_EQ(loaded.fieldByName(QStringLiteral("respondent_id"))->asInteger(), -57);

    // A non-packet answer counts as a refusal: false is returned, answer holds the trimmed text,
    // the dataset stays closed and the sink gets nothing.
    server.setAnswer(TCannedAnswer::text(" Respondent ID -57 is taken\r\n"));
    TMVDataSet refused;
    EXPECT_FALSE(module->GetQueryAnswer(QStringList{"SQLText=update x"}, refused, answer));
    EXPECT_EQ(answer, QStringLiteral("Respondent ID -57 is taken"));
    EXPECT_FALSE(refused.active());
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(DataServiceTest, PacketAnswersLoadIntoTheDataSet)
{
    TMVDataSet source;
    source.addFieldDef(QStringLiteral("Qno"), TFieldType::ftInteger);
    source.addFieldDef(QStringLiteral("Caption"), TFieldType::ftString, 40);
    source.open();
    source.appendRecord({1, QStringLiteral("First")});
    source.appendRecord({2, QVariant()});
    // The second row's caption is null, so the packet carries a null value as well as a text.
    const QByteArray packet = SaveDataSetToPacket(source);
    server.setAnswer(TCannedAnswer::text(packet));

    TMVDataSet viaDataSet;
    EXPECT_TRUE(module->GetDataSet(TdbFunctions::dbfQDef, {"P1", true}, &viaDataSet));
    ASSERT_TRUE(viaDataSet.active());
    EXPECT_EQ(viaDataSet.recordCount(), 2);
    // Lookup of "caption" finds the "Caption" field, so field names are matched ignoring case.
    EXPECT_EQ(viaDataSet.fieldByName(QStringLiteral("caption"))->asString(),
              QStringLiteral("First"));

    TMVDataSet viaQuery;
    EXPECT_TRUE(module->GetQuery(QStringList{"SQLText=select * from QDef"}, &viaQuery));
    EXPECT_EQ(viaQuery.recordCount(), 2);
    EXPECT_TRUE(sink.messages.isEmpty());

    // Callers close the dataset first; an open one is left as it is.
    EXPECT_TRUE(module->GetDataSet(TdbFunctions::dbfQDef, {"P2", true}, &source));
    EXPECT_EQ(source.recordCount(), 2);
    EXPECT_EQ(source.fieldCount(), 2);
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(DataServiceTest, DataSetUploadsSendPacketOrCsv)
{
    TMVDataSet qdef;
    qdef.addFieldDef(QStringLiteral("Qno"), TFieldType::ftInteger);
    qdef.open();
    qdef.appendRecord({5});
    qdef.appendRecord({6});
    qdef.last();
    qdef.edit();
    qdef.fieldByName(QStringLiteral("Qno"))->setAsInteger(7); // pending edit is posted

    // The quota and sample-list uploads below send this dataset as CSV text under a .csv name; the
    // other uploads send qdef as a packet under a .bds name.
    TCSVDataSet quota;
    quota.addFieldDef(QStringLiteral("Name"), TFieldType::ftString);
    quota.open();
    quota.appendRecord({QStringLiteral("a long cell, with a comma")});

    server.setAnswer(TCannedAnswer::text("True"));
    struct Case
    {
        const char *name;
        std::function<bool()> call;
        QByteArray target;
        QByteArray field;
        QByteArray file;
        std::function<QByteArray()> bytes;
    };
    // SetSampleList with a dataset sends that dataset and leaves its local file argument "x"
    // unread. Unlike the upload from a file, its part is named after the project, P1.csv.
    const std::vector<Case> cases = {
        {"questionnaire", [&] { return module->SetQDef("P1", qdef); },
         "/mv/mv05f//e/SetDataSet?pid=P1", "qdef", "P1.bds",
         [&] { return SaveDataSetToPacket(qdef); }},
        {"code frames", [&] { return module->SetCodeFrames("P1", qdef); },
         "/mv/mv05f//e/SetDataSet?pid=P1", "CodeFrames", "P1.bds",
         [&] { return SaveDataSetToPacket(qdef); }},
        {"code options", [&] { return module->SetCodeOptions("P1", qdef); },
         "/mv/mv05f//e/SetDataSet?pid=P1", "CodeOptions", "P1.bds",
         [&] { return SaveDataSetToPacket(qdef); }},
        {"quota in CSV", [&] { return module->SetQuota("P1", 3, quota); },
         "/mv/mv05f//e/SetDataSet?pid=P1&qno=3", "Quota", "P1.csv",
         [&] { return SaveDataSetToCsv(quota); }},
        {"sample list in CSV", [&] { return module->SetSampleList("P1", 9, &quota, "x"); },
         "/mv/mv05f//e/SetDataSet?sid=9", "SampleList", "P1.csv",
         [&] { return SaveDataSetToCsv(quota); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        EXPECT_TRUE(c.call());
        ASSERT_EQ(server.requestCount(), 1);
        const TCapturedRequest r = server.lastRequest();
        EXPECT_EQ(r.target, c.target);
        // Expected bytes are computed after the call, so they reflect qdef with its pending edit
        // already posted.
        EXPECT_EQ(r.body, expectedPart(boundaryOf(r), c.field, c.file, c.bytes()));
    }
    // After the uploads qdef is browsing again and back on its first row, index 0.
    EXPECT_EQ(qdef.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(qdef.recNo(), 0);
}

TEST_F(DataServiceTest, RecordFromDataSetRowPostsFieldTexts)
{
    TMVDataSet ds;
    ds.addFieldDef(QStringLiteral("Solicitor_id"), TFieldType::ftInteger);
    ds.addFieldDef(QStringLiteral("Name"), TFieldType::ftString);
    ds.addFieldDef(QStringLiteral("Active"), TFieldType::ftBoolean);
    ds.open();
    ds.appendRecord({3, QStringLiteral("Web, main"), QVariant()});
    server.setAnswer(TCannedAnswer::text("3\r\n"));
    QString answer;
    module->SetRecordFromDataSet(answer, QStringLiteral("Solicitors"), ds);
    EXPECT_EQ(answer, QStringLiteral("3"));
    const TCapturedRequest r = server.lastRequest();
    EXPECT_EQ(r.target, "/mv/mv05f//e/SetRecord?TableName=Solicitors&Matching=&Returning=");
    // Each field gives one name=text line. The comma in Name quotes that item, and the null
    // Boolean is sent as an empty value.
    EXPECT_EQ(r.body, "Solicitor_id=3,\"Name=Web, main\",Active=");

    TMVRecord rec(QStringLiteral("Solicitors"));
    rec.lines() = QStringList{"old=1"};
    // LoadFromDataSet replaces the earlier "old=1" line instead of appending to it.
    rec.LoadFromDataSet(ds);
    EXPECT_EQ(rec.lines(), (QStringList{"Solicitor_id=3", "Name=Web, main", "Active="}));
}

// ---- failed exchanges

TEST_F(DataServiceTest, ClosedPortGivesFalseOrEmptyAndNeverRaises)
{
    pointAtClosedPort();
    const QString local = tempFile(QStringLiteral("img.png"), "X");
    const QString download = dir.filePath(QStringLiteral("download.bin"));
    struct Case
    {
        const char *name;
        std::function<bool()> call; // true when the operation reported success
    };
    TMVDataSet ds;
    const std::vector<Case> cases = {
        {"query", [&] { return module->GetQuery(QStringList{"SQLText=x"}, &ds); }},
        {"query without dataset", [&] { return module->GetQuery(QStringList{"x"}, nullptr); }},
        {"exec", [&] { return module->ExecQuery(QStringList{"SQLText=x"}); }},
        {"restore key code", [&] { return module->RestoreKeycode(1, 2, 3); }},
        {"dataset without dataset",
         [&] { return module->GetDataSet(TdbFunctions::dbfTexts, {"P1"}, nullptr); }},
        {"function",
         [&] {
             // The stale value means a case passes only when GetFunction empties answer on
             // failure.
             QString a = QStringLiteral("stale");
             module->GetFunction(a, TdbFunctions::dbfUserCount, {"X"});
             return !a.isEmpty();
         }},
        {"delete", [&] { return module->DeleteARecord("T", "a=1"); }},
        {"recodes", [&] { return module->UpdateRecodes("P1", 1, "1"); }},
        {"clear sample data", [&] { return module->ClearSampleData("P1", 1, 2); }},
        {"copy questionnaire", [&] { return module->CopyQnnr("P1", "P2"); }},
        {"set record",
         [&] {
             QString a = QStringLiteral("stale");
             TMVRecord rec = projectRecord();
             module->SetRecord(a, rec);
             return !a.isEmpty();
         }},
        {"image",
         [&] {
             QString a;
             return module->UploadImage("img_", local, a);
         }},
        {"upload file", [&] { return module->UploadFile("pid=P1", "qdef", "P1.bds", local); }},
        {"sample list", [&] { return module->SetSampleList("P1", 1, nullptr, local); }},
        {"download", [&] { return module->DownloadFile("P1", "f", download); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool result = true;
        // result starts as true, so a call that throws also fails the EXPECT_FALSE below.
        EXPECT_NO_THROW(result = c.call());
        EXPECT_FALSE(result);
    }
    // The failed download creates no local file.
    EXPECT_FALSE(QFile::exists(download));
    EXPECT_FALSE(ds.active());
    EXPECT_TRUE(sink.messages.isEmpty());

    // Only GetDataSet with a dataset reports the failure to the sink, and it does so with a fixed
    // message.
    EXPECT_FALSE(module->GetDataSet(TdbFunctions::dbfTexts, {"P1"}, &ds));
    EXPECT_EQ(sink.messages, QStringList{QStringLiteral("Server is not responding. Try Later.")});
}

TEST_F(DataServiceTest, ServerThatStopsTalkingFailsTheExchange)
{
    // One-second read timeout for this test only. Both modes below must then fail within a bounded
    // time.
    module->http().setReadTimeoutSeconds(1);
    struct Case
    {
        const char *name;
        TCannedAnswer::Mode mode;
    };
    for (const Case &c :
         std::vector<Case>{{"silent", TCannedAnswer::Hang}, {"dropped", TCannedAnswer::Drop}}) {
        SCOPED_TRACE(c.name);
        // Hang keeps the connection open without answering, so only the read timeout ends the
        // call; Drop closes the connection at once.
        TCannedAnswer a;
        a.mode = c.mode;
        server.setAnswer(a);
        QElapsedTimer t;
        t.start();
        QString answer = QStringLiteral("stale");
        module->GetFunction(answer, TdbFunctions::dbfNextSequence, {"S"});
        EXPECT_TRUE(answer.isEmpty());
        EXPECT_FALSE(module->DeleteARecord("T", "a=1"));
        // Two calls per mode, each bounded by the one-second timeout, must finish in under 8
        // seconds together.
        EXPECT_LT(t.elapsed(), 8000);
    }
}

TEST_F(DataServiceTest, CopyWithoutTargetAsksNothing)
{
    server.setAnswer(TCannedAnswer::text("True"));
    // An empty or blank-only target project makes CopyQnnr return false before any request is
    // sent.
    EXPECT_FALSE(module->CopyQnnr("P1", ""));
    EXPECT_FALSE(module->CopyQnnr("P1", " \t"));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(DataServiceTest, AddressesWithBlanksOrControlsAreNotSent)
{
    server.setAnswer(TCannedAnswer::text("data"));
    const QString local = dir.filePath(QStringLiteral("out.txt"));
    // A CR LF in the file name, a blank in the project or a line break in the query is refused
    // before connecting, and no local file is created.
    EXPECT_FALSE(module->DownloadFile("P1", "a.txt\r\nX-Injected: 1", local));
    EXPECT_FALSE(module->DownloadFile("P 1", "a.txt", local));
    EXPECT_FALSE(module->UploadFile("pid=P1\n", "qdef", "P1.bds", tempFile("u", "U")));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(QFile::exists(local));
}

// ---- downloads

TEST_F(DataServiceTest, DownloadWritesTheBodyAndKeepsTheEndpoint)
{
    const QString local = dir.filePath(QStringLiteral("file.bin"));
    const QByteArray bytes("\x00\x01PNG\r\n \xFF", 9);
    struct Case
    {
        const char *name;
        TCannedAnswer answer;
        bool result;
        QByteArray fileAfter;
    };
    const QByteArray before = "previous copy";
    // A 200 answer reading "File not found" fails like the 500 page, and both leave the previous
    // copy untouched. An empty 200 body is a success that empties the file.
    const std::vector<Case> cases = {
        {"binary body", TCannedAnswer::text(bytes), true, bytes},
        {"not found", TCannedAnswer::text("File not found\r\n"), false, before},
        {"error page", TCannedAnswer::text("<html>oops</html>", 500), false, before},
        {"empty file", TCannedAnswer::text(""), true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rewriting the previous copy before each case shows whether a failed download touched it.
        ASSERT_TRUE(writeFile(local, before));
        server.clearRequests();
        server.setAnswer(c.answer);
        EXPECT_EQ(module->DownloadFile("P1", "logo.png", local), c.result);
        EXPECT_EQ(readFile(local), c.fileAfter);
        QString answer;
        // The follow-up call must still reach GetFunction at the same address, so the download did
        // not change the module's endpoint.
        module->GetFunction(answer, TdbFunctions::dbfUserCount, {"X"});
        ASSERT_EQ(server.requestCount(), 2);
        EXPECT_EQ(server.requests().at(1).target, "/mv/mv05f//e/GetFunction");
    }
    server.setAnswer(TCannedAnswer::text(bytes));
    // A path inside a missing folder cannot be written, so the download fails even with a good
    // body.
    EXPECT_FALSE(module->DownloadFile("P1", "f", dir.filePath(QStringLiteral("no/such/x"))));
}

// ---- session

TEST_F(DataServiceTest, SessionTokenIsTakenSentBackAndForgotten)
{
    TCannedAnswer login = TCannedAnswer::text("True");
    login.headers = {{"X-Session-Token", "tok-123.ABC"}};
    TCannedAnswer renewed = TCannedAnswer::text("True");
    renewed.headers = {{"x-session-token", "second"}};
    TCannedAnswer unsafe = TCannedAnswer::text("True");
    unsafe.headers = {{"X-Session-Token", "a b"}};
    const TCannedAnswer plain = TCannedAnswer::text("True");

    struct Step
    {
        const char *name;
        TCannedAnswer answer;
        std::function<void()> before;
        QByteArray authorization; // expected on this step's request
    };
    // Steps run in order and share the module's token. The login answer supplies one, later
    // requests send it as Bearer, a renewed header in any letter case replaces it from the next
    // request on, a token containing a blank is not taken, and ForgetDataServiceSession clears it.
    const std::vector<Step> steps = {
        {"login: nothing to send yet", login, {}, ""},
        {"token sent back", plain, {}, "Bearer tok-123.ABC"},
        {"answer renews it (header name in any case)", renewed, {}, "Bearer tok-123.ABC"},
        {"renewed token sent; answer offers one with a blank", unsafe, {}, "Bearer second"},
        {"the token with a blank was not taken", plain, {}, "Bearer second"},
        {"forgotten at logout", plain, [] { ForgetDataServiceSession(); }, ""},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.before)
            s.before();
        server.clearRequests();
        server.setAnswer(s.answer);
        QString answer;
        module->GetFunction(answer, TdbFunctions::dbfLogIn, {"ACME", "kim", "pw"});
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.lastRequest().header("Authorization"), s.authorization);
        EXPECT_EQ(server.lastRequest().hasHeader("Authorization"), !s.authorization.isEmpty());
    }
    EXPECT_TRUE(module->SessionToken().isEmpty());

    // Every kind of exchange carries it.
    module->http().setSessionToken(QStringLiteral("t1"));
    server.clearRequests();
    server.setAnswer(TCannedAnswer::text("TRUE"));
    module->DownloadFile("P1", "f", dir.filePath(QStringLiteral("f")));
    module->SetSampleList("P1", 1, nullptr, tempFile(QStringLiteral("s.csv"), "a"));
    module->GetQuery(QStringList{"SQLText=x"}, nullptr);
    const QList<TCapturedRequest> all = server.requests();
    ASSERT_EQ(all.size(), 3);
    // A download, a file upload and a query each carry the header.
    for (const TCapturedRequest &r : all)
        EXPECT_EQ(r.header("Authorization"), "Bearer t1") << r.target.toStdString();

    // The token stays with the server that issued it.
    module->setBaseEndpoint(module->baseEndpoint());
    EXPECT_EQ(module->SessionToken(), QStringLiteral("t1"));
    module->setBaseEndpoint(server.url(QStringLiteral("/other/mv/mv05f/")));
    EXPECT_TRUE(module->SessionToken().isEmpty());
}

TEST(HttpClient, TokenTravelsOnlyWhereItCannotBeRead)
{
    const std::vector<std::pair<const char *, bool>> cases = {
        {"https://survey.example.org/mv/mv05f/", true},
        {"http://127.0.0.1:8471/mv/mv05f/", true},
        {"http://127.10.0.3/mv/mv05f/", true},
        {"http://localhost:80/mv/mv05f/", true},
        {"http://[::1]:8080/mv/mv05f/", true},
        {"http://10.0.0.1/mv/mv05f/", false},
        {"http://127.0.0.1.evil.example/mv/", false},
        {"http://survey.example.org/mv/mv05f/", false},
        {"ftp://127.0.0.1/mv/", false},
    };
    for (const auto &[url, allowed] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(THttpClient::mayCarryToken(QString::fromLatin1(url)), allowed);
    }
}

TEST(HttpClient, BoundaryIsEightHexDigitsAndTheMark)
{
    const QRegularExpression re(QStringLiteral("^[0-9A-F]{8}_Synapse_boundary$"));
    // Twenty fresh boundaries must each match the pattern.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(re.match(QString::fromLatin1(THttpClient::newBoundary())).hasMatch());
}

// ---- module lifecycle and settings file

TEST(DataModule, PublishesItselfWhileItLives)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // DataService is null before any module exists, points at the module while it lives and is
    // null again once the module is destroyed.
    EXPECT_EQ(DataService, nullptr);
    {
        Tmv_r_5 module(dir.filePath(QStringLiteral("KT_Soap.Ini")));
        EXPECT_EQ(DataService, &module);
        EXPECT_EQ(module.baseEndpoint(), Tmv_r_5::defaultBaseEndpoint());
        EXPECT_TRUE(module.baseEndpoint().endsWith(QStringLiteral("/mv/mv05f/")));
        // A missing trailing slash is added to the endpoint.
        module.setBaseEndpoint(QStringLiteral("http://127.0.0.1:1/mv/mv05f"));
        EXPECT_EQ(module.baseEndpoint(), QStringLiteral("http://127.0.0.1:1/mv/mv05f/"));
    }
    EXPECT_EQ(DataService, nullptr);
    ForgetDataServiceSession(); // no service: nothing to forget, no crash
}

TEST(DataModule, SettingsFileIsWrittenBackAsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char *name;
        std::optional<QByteArray> before;
        QByteArray after;
    };
    // Reading and writing back keeps sections, keys, spacing around = and a comment. LF becomes CR
    // LF, a blank line inside a section is dropped, and one blank line is placed before each
    // section after the first entry. A missing file is created empty.
    const std::vector<Case> cases = {
        {"missing file is created empty", std::nullopt, ""},
        {"sections and keys kept",
         QByteArray("[Settings]\r\nLogfile=c:\\temp\\dorn_log.txt\r\n\r\n[Other]\r\nA=1\r\n"),
         QByteArray("[Settings]\r\nLogfile=c:\\temp\\dorn_log.txt\r\n\r\n[Other]\r\nA=1\r\n")},
        {"LF lines, comment and stray blank lines", QByteArray("; note\n[S]\n\nk = v\n"),
         QByteArray("; note\r\n\r\n[S]\r\nk = v\r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("KT_Soap.Ini"));
        // Removing the file first makes the missing-file case real and keeps one case's file from
        // reaching the next.
        QFile::remove(path);
        if (c.before) {
            ASSERT_TRUE(writeFile(path, *c.before));
        }
        {
            // Creating and destroying the module is all it takes to write the file.
            Tmv_r_5 module(path);
        }
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(readFile(path), c.after);
    }
    // A folder that cannot take the file: destruction still completes quietly.
    EXPECT_NO_THROW({ Tmv_r_5 module(dir.filePath(QStringLiteral("missing/KT_Soap.Ini"))); });
    EXPECT_EQ(DataService, nullptr);
}

TEST(IniFile, ReadsAndWritesKeysWithoutRegardToCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.ini"));
    ASSERT_TRUE(writeFile(path, "[Settings]\r\nLogfile = c:\\log.txt \r\nEmpty=\r\n"));
    TMVIniFile ini(path);
    EXPECT_EQ(ini.sections(), QStringList{QStringLiteral("Settings")});
    // Section and key lookups ignore case, and the value is trimmed of surrounding blanks.
    EXPECT_EQ(ini.readString("settings", "LOGFILE", "d"), QStringLiteral("c:\\log.txt"));
    // A key present with an empty value gives empty text, not the default.
    EXPECT_EQ(ini.readString("Settings", "Empty", "d"), QString());
    EXPECT_EQ(ini.readString("Settings", "Missing", "d"), QStringLiteral("d"));
    EXPECT_EQ(ini.readString("Nope", "Logfile", "d"), QStringLiteral("d"));
    ini.writeString("SETTINGS", "logfile", "x");
    ini.writeString("New", "K", "V");
    // Writing under other letter case replaces the existing key in place and takes the new
    // spelling; a new section is appended after a blank line.
    EXPECT_EQ(ini.toBytes(), "[Settings]\r\nlogfile=x\r\nEmpty=\r\n\r\n[New]\r\nK=V\r\n");
    EXPECT_TRUE(ini.updateFile());
    EXPECT_EQ(TMVIniFile(path).readString("new", "k"), QStringLiteral("V"));
}

// ---- request codes and records

TEST(RequestCodes, WireNamesAreTheMemberNames)
{
    const std::vector<std::pair<TdbFunctions, const char *>> cases = {
        {TdbFunctions::dbfProjectList, "dbfProjectList"},
        {TdbFunctions::dbfQDef, "dbfQDef"},
        {TdbFunctions::dbfVarList2, "dbfVarList2"},
        {TdbFunctions::dbfCopyQnnr, "dbfCopyQnnr"},
        {TdbFunctions::dbfLogIn, "dbfLogIn"},
        {TdbFunctions::dbfCFofCFID, "dbfCFofCFID"},
        {TdbFunctions::dbfAssignRandomKCs, "dbfAssignRandomKCs"},
        {TdbFunctions::dbfAddDummySamples, "dbfAddDummySamples"},
        {TdbFunctions(33), ""},
        {TdbFunctions(-1), ""},
    };
    for (const auto &[code, name] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dbFunctionName(code), QString::fromLatin1(name));
    }
    // Pins the numbering the server relies on for two members.
    EXPECT_EQ(int(TdbFunctions::dbfCopyQnnr), 21);
    EXPECT_EQ(int(TdbFunctions::dbfCodeFrames), 29);
}

TEST(MVRecord, PostParamsAndStatements)
{
    struct Case
    {
        const char *name;
        QString table, matching, returning;
        QStringList lines;
        QString post, upsert, insert;
    };
    // Post params escape only blanks, as %20, and leave % and & alone. The statements take the
    // lines' names as columns, with values as :name parameters or null for an empty value. The
    // insert form ends in a semicolon, with two blanks before Matching or Returning, or one before
    // the semicolon when both are empty.
    const std::vector<Case> cases = {
        {"project",
         "Projects",
         "",
         "Project_id",
         {},
         "TableName=Projects&Matching=&Returning=Project_id",
         "update or insert into Projects () values () Returning Project_id",
         "insert into Projects () values ()  Returning Project_id;"},
        {"blanks escaped",
         "T",
         "pid, sid",
         "",
         {"a=1"},
         "TableName=T&Matching=pid,%20sid&Returning=",
         "update or insert into T (a) values (:a) Matching (pid, sid)",
         "insert into T (a) values (:a)  Matching (pid, sid);"},
        {"empty value is null",
         "T",
         "a",
         "id",
         {"a=1", "b="},
         "TableName=T&Matching=a&Returning=id",
         "update or insert into T (a,b) values (:a,null) Matching (a) Returning id",
         "insert into T (a,b) values (:a,null)  Matching (a) Returning id;"},
        {"percent and ampersand left alone",
         "T%&",
         "",
         "",
         {},
         "TableName=T%&&Matching=&Returning=",
         "update or insert into T%& () values ()",
         "insert into T%& () values () ;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMVRecord rec(c.table);
        rec.Matching = c.matching;
        rec.Returning = c.returning;
        rec.lines() = c.lines;
        EXPECT_EQ(rec.GetPostParams(), c.post);
        EXPECT_EQ(rec.GetUpdateOrInsertSQL(), c.upsert);
        EXPECT_EQ(rec.GetInsertSQL(), c.insert);
    }
}

TEST_F(DataServiceTest, RecordKeepsTheAnswerInItsReturningLine)
{
    struct Case
    {
        const char *name;
        QString returning;
        QStringList linesBefore;
        QByteArray answer;
        bool insert;
        QStringList linesAfter;
    };
    // The answer is stored into the line named by Returning, found ignoring case and renamed to
    // Returning's spelling. A missing line is appended, an empty Returning gives "=42", and an
    // empty answer leaves the lines as they were.
    const std::vector<Case> cases = {
        {"existing line, other case",
         "Solicitor_id",
         {"solicitor_id=", "Name=Web"},
         " 42\r\n",
         false,
         {"Solicitor_id=42", "Name=Web"}},
        {"missing line appended", "RID", {"a=1"}, "7", true, {"a=1", "RID=7"}},
        {"empty returning gives an unnamed line", "", {"a=1"}, "42", false, {"a=1", "=42"}},
        {"nothing stored: empty value",
         "Project_id",
         {"Project_id=", "Wave=0"},
         "",
         false,
         {"Project_id=", "Wave=0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.setAnswer(TCannedAnswer::text(c.answer));
        TMVRecord rec(QStringLiteral("T"));
        rec.Returning = c.returning;
        rec.lines() = c.linesBefore;
        QString answer;
        if (c.insert)
            rec.InsertRecord(answer);
        else
            rec.SetRecord(answer);
        EXPECT_EQ(answer, mv::Trim(QString::fromUtf8(c.answer)));
        EXPECT_EQ(rec.lines(), c.linesAfter);
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_TRUE(server.lastRequest().target.startsWith(c.insert ? "/mv/mv05f//e/InsertRecord?"
                                                                    : "/mv/mv05f//e/SetRecord?"));
    }
    TMVRecord rec(QStringLiteral("T"));
    rec.lines() = QStringList{"a=1", "b=2"};
    // text() joins the lines with CR LF and adds no final break.
    EXPECT_EQ(rec.text(), QStringLiteral("a=1\r\nb=2"));
}

TEST(MVRecord, PostingWithoutServiceRaises)
{
    // With no module alive DataService is null, and posting a record raises ENoDataService instead
    // of sending anything.
    ASSERT_EQ(DataService, nullptr);
    TMVRecord rec(QStringLiteral("T"));
    QString answer;
    EXPECT_THROW(rec.SetRecord(answer), ENoDataService);
    EXPECT_THROW(rec.InsertRecord(answer), ENoDataService);
}

} // namespace
