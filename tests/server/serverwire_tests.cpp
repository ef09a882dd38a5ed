// Reading the designer's raw request bodies.
#include "serverwire.h"

#include <gtest/gtest.h>

using namespace survey;

namespace {

// Joins the pairs in order as "name=>value" separated by " | ", so one string comparison checks
// names, values and order at once; an empty list gives an empty string.
QString pairs(const TNameValues &items)
{
    QStringList out;
    for (const auto &it : items)
        out.append(it.first + QStringLiteral("=>") + it.second);
    return out.join(QStringLiteral(" | "));
}

} // namespace

TEST(ServerWire, FormBodiesKeepParamsVerbatim)
{
    struct Row
    {
        const char *name;
        QByteArray body;
        // Name of the first field, whose value must come back as code.
        const char *lead;
        QString code;
        bool hasParams;
        QString params;
        QString items;
    };
    // Everything after the first "&Params=" is taken as is: "&", "+", "%41" and a second
    // "&Params=" stay undecoded, and two semicolons in a row keep their empty field. Other fields
    // are split on "&", and a field wrapped in double quotes may hold "&", with doubled quotes
    // read as one.
    const std::vector<Row> rows = {
        {"dataset", "Name=dbfQDef&Params=7;True", "Name", "dbfQDef", true, "7;True", ""},
        {"empty params in the middle", "FunctionName=dbfKeyCode&Params=7;3;0;;12", "FunctionName",
         "dbfKeyCode", true, "7;3;0;;12", ""},
        {"password with form characters", "FunctionName=dbfLogIn&Params=ACME;a@b.c;p&w+d%41;x=y",
         "FunctionName", "dbfLogIn", true, "ACME;a@b.c;p&w+d%41;x=y", ""},
        {"second &Params= belongs to the value", "Name=x&Params=a&Params=b", "Name", "x", true,
         "a&Params=b", ""},
        {"no params at all", "FunctionName=dbfUserCount", "FunctionName", "dbfUserCount", false, "",
         ""},
        {"delete with blanks and quotes",
         "FunctionName=dbfDeleteARecord&TABLE=Solicitors&WHERE=Project_id='7' and Solicitor_id=3",
         "FunctionName", "dbfDeleteARecord", false, "",
         "TABLE=>Solicitors | WHERE=>Project_id='7' and Solicitor_id=3"},
        {"quoted WHERE with a doubled quote and an ampersand",
         "FunctionName=dbfDeleteARecord&TABLE=Projects&\"WHERE=a=\"\"x&y\"\"\"", "FunctionName",
         "dbfDeleteARecord", false, "", "TABLE=>Projects | WHERE=>a=\"x&y\""},
        {"clist quoted because of a blank",
         "FunctionName=dbfUpdateRecodes&pid=7&cfid=12&\"clist=1, 2\"", "FunctionName",
         "dbfUpdateRecodes", false, "", "pid=>7 | cfid=>12 | clist=>1, 2"},
        {"UTF-8 text", "Name=dbfTexts&Params=\xc3\xa4\xe2\x82\xac", "Name", "dbfTexts", true,
         QStringLiteral("\u00e4\u20ac"), ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const auto f = ParseFormBody(r.body, QLatin1String(r.lead));
        // Every row here must parse; only the two checks after the loop expect no result.
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->code, r.code);
        EXPECT_EQ(f->hasParams, r.hasParams);
        EXPECT_EQ(f->params, r.params);
        EXPECT_EQ(pairs(f->items), r.items);
    }
    // The first field's name must match the expected one, so "Name" where "FunctionName" is asked
    // for gives no value, as does an empty body.
    EXPECT_FALSE(ParseFormBody("Name=x&Params=1", QStringLiteral("FunctionName")).has_value());
    EXPECT_FALSE(ParseFormBody("", QStringLiteral("Name")).has_value());
}

TEST(ServerWire, ParamsSplitAndTheLoginRest)
{
    EXPECT_EQ(SplitParams(QStringLiteral("7;3;0;;12")), (QStringList{"7", "3", "0", "", "12"}));
    // An empty string still yields one empty field, not an empty list.
    EXPECT_EQ(SplitParams(QString()), QStringList{QString()});
    // The password is the rest and may hold ";".
    EXPECT_EQ(SplitParams(QStringLiteral("ACME;a@b.c;pw;with;semis"), 3),
              (QStringList{"ACME", "a@b.c", "pw;with;semis"}));
    // A limit of 3 only caps the count; two fields come back as two, with no padding.
    EXPECT_EQ(SplitParams(QStringLiteral("ACME;a@b.c"), 3), (QStringList{"ACME", "a@b.c"}));
}

TEST(ServerWire, CommaRecordsAndQueries)
{
    struct Row
    {
        const char *name;
        QString text;
        QString expected;
    };
    // A field wrapped in double quotes keeps its blanks, "=" and line breaks, and a doubled quote
    // inside it reads as one; a field that is only "\"\"" yields no pair.
    const std::vector<Row> rows = {
        {"plain", "Owner=KIM,Project_id=,Wave=0,Lang=Default",
         "Owner=>KIM | Project_id=> | Wave=>0 | Lang=>Default"},
        {"quoted SQL with blanks", "\"SQLText=select * from Messages\"",
         "SQLText=>select * from Messages"},
        {"value with = and an embedded line break", "\"a=x=1\r\ny\",b=2", "a=>x=1\r\ny | b=>2"},
        {"doubled quote inside", "\"Project_desc=say \"\"hi\"\"\"", "Project_desc=>say \"hi\""},
        {"list of one empty line", "\"\"", ""},
        {"empty body", "", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(pairs(ParseCommaRecord(r.text)), r.expected);
    }
    // Only the part after "?" is read, "%20" is decoded to a blank and an empty value is kept.
    EXPECT_EQ(
        pairs(ParseQueryString(QStringLiteral(
            "/e/SetRecord?TableName=SampleList&Matching=Project_id,%20Respondent_id&Returning="))),
        QStringLiteral("TableName=>SampleList | Matching=>Project_id, Respondent_id | "
                       "Returning=>"));
    // A path with no "?" gives no pairs.
    EXPECT_EQ(pairs(ParseQueryString(QStringLiteral("/e/GetQuery"))), QString());
}

TEST(ServerWire, IntegersListsAndSqlForms)
{
    EXPECT_EQ(ParseInt(QStringLiteral(" -57 ")), -57);
    EXPECT_EQ(ParseInt(QStringLiteral("+3")), 3);
    // Rejected: empty text, a bare sign, trailing letters, a decimal point, a value past the int
    // range and non-ASCII text.
    for (const char *bad : {"", "-", "7a", "1.5", "99999999999", "\xd9\xa3"})
        EXPECT_FALSE(ParseInt(QString::fromUtf8(bad)).has_value()) << bad;
    EXPECT_EQ(ParseIntList(QStringLiteral("3,5")), (QList<int>{3, 5}));
    EXPECT_EQ(ParseIntList(QString()), QList<int>());
    EXPECT_FALSE(ParseIntList(QStringLiteral("3,x")).has_value());
    // A trailing comma leaves an empty item, which fails the whole list.
    EXPECT_FALSE(ParseIntList(QStringLiteral("3,")).has_value());
    // Outer blanks are trimmed, runs of blanks, tabs and line breaks become one blank and the text
    // is lowercased.
    EXPECT_EQ(NormalizeSql(QStringLiteral("  SELECT *\r\n\tfrom   Messages ")),
              QStringLiteral("select * from messages"));
}
