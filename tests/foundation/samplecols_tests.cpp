// Sample-file headings: column mapping and the heading line check.
#include "mverrors.h"
#include "sunit_5_samplecols.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(MapSampleColumnTest, HeadingsMapToColumns)
{
    // The expected column and result for one heading.
    struct Row
    {
        QByteArray heading;
        const char *column;
        bool ok;
    };
    // Matching ignores case, outer blanks, and a single blank or underscore between words. A
    // doubled blank or a trailing digit gives CUSTOM_DATA, as does any heading that is unknown or
    // empty. Reserved headings return false with "__reserved__". "custom data" with a blank maps
    // to CUSTOM_DATA, while "custom_data" is reserved.
    const std::vector<Row> rows = {
        {"FirstName", "FIRST_NAME", true},
        {" first name ", "FIRST_NAME", true},
        {"first_name", "FIRST_NAME", true},
        {"FirstName2", "CUSTOM_DATA", true},
        {"lastname", "LAST_NAME", true},
        {"Last Name", "LAST_NAME", true},
        {"password", "PW", true},
        {"pw", "PW", true},
        {"Custom Link", "CUSTOM_URL", true},
        {"customurl", "CUSTOM_URL", true},
        {"url", "CUSTOM_URL", true},
        {"rid", "RESPONDENT_ID", true},
        {"Respondent ID", "RESPONDENT_ID", true},
        {"OID", "OID", true},
        {"ivid", "INTERVIEWER_ID", true},
        {"Interviewer_ID", "INTERVIEWER_ID", true},
        {"Tel", "PHONE", true},
        {"phone", "PHONE", true},
        {"fax", "FAX", true},
        {"E-Mail", "EMAIL", true},
        {"e_mail", "EMAIL", true},
        {"Name", "CUSTOM_DATA", true},
        {"", "CUSTOM_DATA", true},
        {"\t\r ", "CUSTOM_DATA", true},
        {"first  name", "CUSTOM_DATA", true},
        // Byte-order-mark bytes at either end, in any order, and after trimming only.
        {"\xEF\xBB\xBFRID", "RESPONDENT_ID", true},
        {"RID\xBF\xEF", "RESPONDENT_ID", true},
        {"\xBB\xEF\xBF\xEF\xBB\xBF"
         "email",
         "EMAIL", true},
        {"\xEF\xBB\xBF rid", "CUSTOM_DATA", true},
        {" \xEF\xBB\xBF"
         "Fax ",
         "FAX", true},
        // Upper-casing is ASCII only: a dotless i does not make "PID".
        {"\xC4\xB1"
         "vid",
         "CUSTOM_DATA", true},
        {"Status", "__reserved__", false},
        {" keycode ", "__reserved__", false},
        {"pkid", "__reserved__", false},
        {"custom_data", "__reserved__", false},
        {"AskedQList", "__reserved__", false},
        {"created", "__reserved__", false},
        {"etcs", "__reserved__", false},
        {"Custom_Status", "__reserved__", false},
        {"LastState", "__reserved__", false},
        {"location", "__reserved__", false},
        {"next_contact", "__reserved__", false},
        {"project_id", "__reserved__", false},
        {"Solicitor_ID", "__reserved__", false},
        {"\xEF\xBB\xBFStatus", "__reserved__", false},
        {"custom data", "CUSTOM_DATA", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.heading.toHex().toStdString());
        // The column starts as "stale" to show that every call overwrites it, refused headings
        // included.
        QString column = "stale";
        EXPECT_EQ(TSample::MapSampleColumn(row.heading, column), row.ok);
        EXPECT_EQ(column, row.column);
    }
    // A decoded byte-order mark counts as its bytes.
    QString column;
    // The single decoded character matches like the three bytes it stands for.
    EXPECT_TRUE(TSample::MapSampleColumn(QString(QChar(0xFEFF)) + "rid", column));
    EXPECT_EQ(column, "RESPONDENT_ID");
}

TEST(SampleHeadingLineTest, SplitsStrictlyAtCommas)
{
    struct Row
    {
        const char *name;
        QByteArray line;
        QList<QByteArray> items;
    };
    // Splitting is at commas only: blanks stay, quotes hold commas, and doubled quotes become one
    // quote. An empty line has no items, and the byte-order-mark bytes are left for the column
    // mapping to strip.
    const std::vector<Row> rows = {
        {"plain", "Name,E-Mail,Phone", {"Name", "E-Mail", "Phone"}},
        {"blanks stay", "Status, keycode ,Tel", {"Status", " keycode ", "Tel"}},
        {"quoted comma", "\"Last, First\",Tel", {"Last, First", "Tel"}},
        {"doubled quote", "\"a\"\"b\",c", {"a\"b", "c"}},
        {"trailing comma", "a,", {"a", ""}},
        {"empty middle", "a,,b", {"a", "", "b"}},
        {"empty line", "", {}},
        {"bom bytes kept", "\xEF\xBB\xBFRID,x", {"\xEF\xBB\xBFRID", "x"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SplitSampleHeadingLine(row.line), row.items);
    }
}

TEST(CheckSampleFileHeaderTest, FirstLineOfFiles)
{
    struct Row
    {
        const char *name;
        QByteArray content;
        bool ok;
        QString refused;
    };
    // Only the first line counts, whether it ends in CR, LF or CRLF. The refused headings are
    // joined with commas and keep their blanks. An empty file or an empty first line is accepted
    // with nothing refused. In the UTF-8 row, the middle heading maps to custom data, so it is not
    // listed.
    const std::vector<Row> rows = {
        {"all mapped", "Name,E-Mail,Phone,Memo\r\nx,y,z,w\r\n", true, ""},
        {"bom and rid", "\xEF\xBB\xBFRID,Name\r\n1,a\r\n", true, ""},
        {"refused keep their blanks", "Status, keycode ,Tel\n", false, "Status, keycode "},
        // The refused text is shown to the user: a leading byte-order mark is not text.
        {"refused after a bom", "\xEF\xBB\xBFStatus,Tel\n", false, u"Status"_qs},
        {"quoted heading with comma", "\"Status,Tel\",Fax\n", true, ""},
        {"quoted refused heading", "\"Status\",x", false, "Status"},
        {"second line ignored", "Name\rStatus\n", true, ""},
        {"empty file", "", true, ""},
        {"empty first line", "\r\nStatus\r\n", true, ""},
        {"utf-8 refused text", "Status,caf\xC3\xA9,pkid\n", false, "Status,pkid"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath("samples.csv");
        QFile f(path);
        // The same path is truncated for each row, so no earlier content remains.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(row.content);
        f.close();
        QString refused = "stale";
        EXPECT_EQ(TSample::CheckSampleFileHeader(path, refused), row.ok);
        EXPECT_EQ(refused, row.refused);
    }
}

TEST(CheckSampleFileHeaderTest, UnreadableFileRaises)
{
    QTemporaryDir dir;
    QString refused;
    EXPECT_THROW(TSample::CheckSampleFileHeader(dir.filePath("missing.csv"), refused), EFileError);
    // A missing file and a directory path both raise EFileError instead of returning false.
    EXPECT_THROW(TSample::CheckSampleFileHeader(dir.path(), refused), EFileError);
}

} // namespace
