// Per-code input options: named properties, stored forms, option rows and the HTML and
// script texts written for a code.
#include "codeframe_5.h"
#include "mvdataset.h"
#include "mverrors.h"
#include "mvwiretables.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

// Defines the columns of the wire CodeOptions table and opens the dataset. Values appended later
// follow that column order: project, question number, code, option name, option value, as the
// "7|12|3|Title|…" rows below show.
void makeOptionDataSet(TMVDataSet &ds)
{
    wire::CodeOptions.define(ds);
    ds.open();
}

// Flattens the dataset into one string per row, with the cells joined by '|' in field order, so a
// whole table can be compared with one list.
QStringList rowsOf(TMVDataSet &ds)
{
    QStringList out;
    for (int r = 0; r < ds.rowCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < ds.fieldCount(); ++f)
            cells << ds.rowValue(r, f).toString();
        out << cells.join(u'|');
    }
    return out;
}

} // namespace

// Checks that the 13 input types are numbered 0 to 12 in table order, and that each has a member
// name and a script name. Name lookup ignores case, and an unknown or empty name gives no value.
TEST(CodeOptions, InputTypeNames)
{
    struct Row
    {
        TInputTypes t;
        const char *member;
        const char *script;
    };
    const std::vector<Row> rows = {
        {itText, "itText", "text"},       {itPassWord, "itPassWord", "password"},
        {itRadio, "itRadio", "radio"},    {itCheckbox, "itCheckbox", "checkbox"},
        {itHidden, "itHidden", "hidden"}, {itTel, "itTel", "tel"},
        {itNumber, "itNumber", "number"}, {itUrl, "itUrl", "url"},
        {itEmail, "itEmail", "email"},    {itRange, "itRange", "range"},
        {itDate, "itDate", "date"},       {itMonth, "itMonth", "month"},
        {itWeek, "itWeek", "week"},
    };
    // The size check makes sure the table covers every name InputTypeNames() reports, so the loop
    // below tests the whole enumeration.
    ASSERT_EQ(InputTypeNames().size(), qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].member);
        EXPECT_EQ(int(rows[i].t), int(i));
        EXPECT_EQ(InputTypeName(rows[i].t), rows[i].member);
        EXPECT_EQ(InputTypeScriptName(rows[i].t), rows[i].script);
        // Upper-casing the member name, e.g. "ITNUMBER", shows that the lookup still returns
        // itNumber.
        EXPECT_EQ(InputTypeFromName(mv::UpperCase(rows[i].member)), rows[i].t);
    }
    EXPECT_FALSE(InputTypeFromName("itBogus").has_value());
    EXPECT_FALSE(InputTypeFromName("").has_value());
}

// Every named property: its default on a fresh item, the value it is given, the option
// line that value is stored as, and what it reads back.
TEST(CodeOptions, NamedPropertiesDefaultsAndStoredForms)
{
    struct Row
    {
        const char *prop;
        TPropKind kind;
        QVariant def;
        QVariant set;
        const char *line;
    };
    // The table order is also the order classInfo().all() must report. Each stored line's key is
    // the property name after its prefix, and the value after the first '=' is kept whole, as
    // "PlaceHolder=a=b" shows. Defaults differ: i_Min is 0, i_Step is 1, and the other integers
    // are -1.
    const std::vector<Row> rows = {
        {"a_InputType", TPropKind::pkEnum, int(itText), int(itNumber), "InputType=itNumber"},
        {"b_Required", TPropKind::pkBoolean, false, true, "Required=True"},
        {"b_Size", TPropKind::pkInteger, -1, 12, "Size=12"},
        {"c_PreText", TPropKind::pkString, QString(), QStringLiteral("Pre x"), "PreText=Pre x"},
        {"c_PostText", TPropKind::pkString, QString(), QStringLiteral("kg"), "PostText=kg"},
        {"d_MinLength", TPropKind::pkInteger, -1, 2, "MinLength=2"},
        {"d_MaxLength", TPropKind::pkInteger, -1, 20, "MaxLength=20"},
        {"i_Min", TPropKind::pkInteger, 0, -5, "Min=-5"},
        {"i_Max", TPropKind::pkInteger, -1, 99, "Max=99"},
        {"i_Step", TPropKind::pkInteger, 1, 5, "Step=5"},
        {"x_Pattern", TPropKind::pkString, QString(), QStringLiteral("[0-9]{4}"),
         "Pattern=[0-9]{4}"},
        {"x_PlaceHolder", TPropKind::pkString, QString(), QStringLiteral("a=b"), "PlaceHolder=a=b"},
        {"x_Title", TPropKind::pkString, QString(), QStringLiteral("Hint"), "Title=Hint"},
    };
    QStringList order;
    for (const TPropInfo *p : TCodeItem::classInfo().all())
        order << p->name;
    QStringList expectedOrder;
    for (const Row &r : rows)
        expectedOrder << r.prop;
    EXPECT_EQ(order, expectedOrder);

    for (const Row &r : rows) {
        SCOPED_TRACE(r.prop);
        TCodeItem item;
        // The property is looked up by its lower-cased name, so the find must not depend on case.
        const TPropInfo *info = item.propClass().find(mv::LowerCase(r.prop));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->kind, r.kind);
        EXPECT_EQ(item.property(r.prop), r.def);
        EXPECT_EQ(item.count(), 0); // reading stores nothing
        // On a fresh item, one setProperty stores exactly one "Key=value" line.
        EXPECT_TRUE(item.setProperty(r.prop, r.set));
        EXPECT_EQ(item.lines(), QStringList{r.line});
        EXPECT_EQ(item.property(r.prop), r.set);
    }
}

// A stored line that does not parse reads as the property's default instead of failing. For
// example, "Size=big" reads -1, "Required=yes" reads false, "Required=1" reads true, "Max= 7 " is
// trimmed to 7, and the key "maxlength" matches d_MaxLength whatever its case.
TEST(CodeOptions, StoredValuesThatDoNotFitReadAsDefaults)
{
    struct Row
    {
        const char *name;
        const char *line;
        const char *prop;
        QVariant expected;
    };
    const std::vector<Row> rows = {
        {"type any case", "InputType=ITNUMBER", "a_InputType", int(itNumber)},
        {"unknown type", "InputType=itColour", "a_InputType", int(itText)},
        {"empty type", "InputType=", "a_InputType", int(itText)},
        {"required true any case", "Required=TRUE", "b_Required", true},
        {"required number", "Required=1", "b_Required", true},
        {"required zero", "Required=0", "b_Required", false},
        {"required not boolean", "Required=yes", "b_Required", false},
        {"required empty", "Required=", "b_Required", false},
        {"size not a number", "Size=big", "b_Size", -1},
        {"step empty", "Step=", "i_Step", 1},
        {"min not a number", "Min=x", "i_Min", 0},
        {"max with blanks", "Max= 7 ", "i_Max", 7},
        {"key any case", "maxlength=9", "d_MaxLength", 9},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TCodeItem item;
        // add stores the raw line without checking it, so conversion happens only when the
        // property is read.
        item.add(r.line);
        EXPECT_EQ(item.property(r.prop), r.expected);
    }
}

TEST(CodeOptions, EmptyTextKeepsItsLineAndSharedAccessors)
{
    TCodeItem item;
    item.setProperty("x_Title", QStringLiteral("T"));
    // Setting an empty text keeps the key with an empty value, and no line is removed.
    item.setProperty("x_Title", QString());
    EXPECT_EQ(item.lines(), QStringList{"Title="});

    // The shared accessors select options by index; unknown indexes read the neutral
    // value and write nothing.
    item.SetIntOption(13, 3);
    // Index 13 selected Step and index 1 selects the input type by its member name. Indexes 4 and
    // 5 read -1 and an empty string.
    item.SetTextOption(1, QStringLiteral("itDate"));
    EXPECT_EQ(item.GetStep(), 3);
    EXPECT_EQ(item.GetInputType(), itDate);
    EXPECT_EQ(item.GetIntOption(4), -1);
    EXPECT_EQ(item.GetTextOption(5), QString());
    item.SetIntOption(4, 1);
    item.SetTextOption(100, QStringLiteral("x"));
    // The lines keep the order in which each was first set. The writes to indexes 4 and 100 added
    // nothing, so there are still three lines.
    EXPECT_EQ(item.lines(), QStringList({"Title=", "Step=3", "InputType=itDate"}));
}

TEST(CodeOptions, NamesAndHtml)
{
    struct Row
    {
        const char *name;
        const char *htmlType;
        bool codeInName;
        int sub;
        const char *varName;
        const char *inputName;
        const char *inputHtml;
    };
    // Question 12, code 3, pre-text "Pre", post-text "Post", b_Size 9 (never in the HTML).
    const std::vector<Row> rows = {
        {"text", "text", false, 0, "$12_3", "$12_3",
         "Pre <input type=\"text\" name=\"$12_3\" id=\"$12_3\" size=40> Post"},
        {"number is narrow", "number", false, 0, "$12_3", "$12_3",
         "Pre <input type=\"number\" name=\"$12_3\" id=\"$12_3\" size=3> Post"},
        {"Number is not", "Number", false, 0, "$12_3", "$12_3",
         "Pre <input type=\"Number\" name=\"$12_3\" id=\"$12_3\" size=40> Post"},
        {"radio", "radio", false, 0, "$12_3", "$12",
         "Pre <input type=\"radio\" name=\"$12\" id=\"$12_3\" size=40> Post"},
        {"CheckBox any case", "CheckBox", false, 2, "$12_3_2", "$12",
         "Pre <input type=\"CheckBox\" name=\"$12\" id=\"$12_3_2\" size=40> Post"},
        {"radio with code in name", "radio", true, 0, "$12_3", "$12_3",
         "Pre <input type=\"radio\" name=\"$12_3\" id=\"$12_3\" size=40> Post"},
        {"negative sub-index", "text", false, -1, "$12_3_-1", "$12_3",
         "Pre <input type=\"text\" name=\"$12_3\" id=\"$12_3_-1\" size=40> Post"},
    };
    // Worked case: for CheckBox with sub 2, VarName adds "_2" to "$12_3", giving "$12_3_2". The
    // name drops the code, giving "$12", because radio and checkbox in any case share one name
    // unless CodeInName is set. Size is 3 only for the exact lower-case "number"; every other type
    // gets 40.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TCodeItem item;
        item.QNo = 12;
        item.SetCode(3);
        item.HtmlType = r.htmlType;
        item.CodeInName = r.codeInName;
        item.setProperty("c_PreText", QStringLiteral("Pre"));
        item.setProperty("c_PostText", QStringLiteral("Post"));
        item.setProperty("b_Size", 9);
        // A sub-index of 0 adds nothing to the variable name, but a negative one such as -1 is
        // appended as "_-1".
        EXPECT_EQ(item.VarName(r.sub), r.varName);
        EXPECT_EQ(item.InputName(), r.inputName);
        EXPECT_EQ(item.InputHTML(r.sub), r.inputHtml);
    }

    TCodeItem plain;
    plain.QNo = 4;
    // A negative code is written as it is, giving "$4_-1" in the names below.
    plain.SetCode(-1);
    plain.SetCodeText("50% \"more\" <b>");
    EXPECT_EQ(plain.GetCodeText(), "50% \"more\" <b>");
    EXPECT_EQ(plain.GetCode(), -1);
    // Without pre- and post-text the blanks around the input stay.
    EXPECT_EQ(plain.InputHTML(0), " <input type=\"\" name=\"$4_-1\" id=\"$4_-1\" size=40> ");
    // LabelHTML points at VarName(1) and inserts the code text unchanged, with quotes and tags not
    // escaped.
    EXPECT_EQ(plain.LabelHTML(1), "<label for=\"$4_-1_1\">50% \"more\" <b></label>");
}

// JSOptions always starts with the type and then adds the options in one fixed order, whatever the
// order of the lines. size is written as a quoted string and the limits as bare numbers. An
// unknown type falls back to "text".
TEST(CodeOptions, ScriptOptions)
{
    struct Row
    {
        const char *name;
        QStringList lines;
        const char *expected;
    };
    // Thresholds traced from the rows: Size 0, MinLength 0, Min 0 or -3, Max 0 and Step 1 are all
    // left out. Size 5, MinLength 1, Min 1, Max 9 or 10 and Step 2 are written.
    const std::vector<Row> rows = {
        {"fresh item", {}, ", type:\"text\""},
        {"number 0..10 step 1",
         {"InputType=itNumber", "Min=0", "Max=10", "Step=1"},
         ", type:\"number\", max:10"},
        {"every option, in the fixed order",
         {"Required=True", "Step=2", "Max=9", "Min=1", "MaxLength=8", "MinLength=1", "Title=T",
          "PlaceHolder=P", "Pattern=\\d+", "Size=5", "InputType=itPassWord"},
         ", type:\"password\", size:\"5\", pattern:\"\\\\d+\", placeholder:\"P\", title:\"T\", "
         "minLength:1, maxLength:8, min:1, max:9, step:2, require:true"},
        {"limits below their thresholds",
         {"Size=0", "MinLength=0", "MaxLength=-1", "Min=-3", "Max=0", "Step=1", "Required=False"},
         ", type:\"text\""},
        // The script sees the texts exactly: a quote or backslash cannot end the string.
        {"texts are escaped for the script string",
         {"Title=a\"b\\", "InputType=bogus"},
         ", type:\"text\", title:\"a\\\"b\\\\\""},
        {"pre- and post-text are not script options",
         {"PreText=x", "PostText=y"},
         ", type:\"text\""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TCodeItem item;
        // lines() returns a reference, so this assignment sets the raw lines without going through
        // setProperty.
        item.lines() = r.lines;
        EXPECT_EQ(item.JSOptions(), r.expected);
    }
}

TEST(CodeOptions, SaveAndLoadOptionRows)
{
    TMVDataSet ds;
    makeOptionDataSet(ds);
    // This row has the same project, question and code as the item, so it is read back by
    // LoadOptions below.
    ds.appendRecord({"7", 12, 3, "Title", "other question"}); // another question
    TCodeItem item;
    item.ProjectID = "7";
    item.QNo = 12;
    item.SetCode(3);
    item.setProperty("i_Max", 10);
    item.setProperty("a_InputType", int(itNumber));
    item.setProperty("x_Title", QString());
    ds.first();
    // SaveOptions keeps the existing row and appends one row per line, in line order, keyed by
    // project, question number and code.
    item.SaveOptions(ds);
    EXPECT_EQ(rowsOf(ds), QStringList({"7|12|3|Title|other question", "7|12|3|Max|10",
                                       "7|12|3|InputType|itNumber", "7|12|3|Title|"}));

    // Another question's row with the same code is not loaded; the item's rows come back
    // in their order, and a line already present stays unless a row overwrites it.
    ds.appendRecord({"7", 13, 3, "Min", "4"});
    TCodeItem back;
    back.QNo = 12;
    back.SetCode(3);
    back.add("Step=2");
    back.add("Title=old");
    // Matching rows are applied in dataset order and later rows win. "Title=old" is overwritten
    // first by "other question" and then by the empty Title, keeping its position. Max and
    // InputType are appended, and "Step=2", which no row names, stays.
    back.LoadOptions(ds);
    EXPECT_EQ(back.lines(), QStringList({"Step=2", "Title=", "Max=10", "InputType=itNumber"}));
    EXPECT_TRUE(ds.filtered());
    // LoadOptions leaves the dataset filtered on question and code only, so the four matching rows
    // are visible. The row for question 13 is not among them.
    EXPECT_EQ(ds.filter(), "Qno=12 and Code=3");
    EXPECT_EQ(ds.recordCount(), 4);

    TCodeItem none;
    none.QNo = 99;
    // No row has question 99, so nothing is added.
    none.LoadOptions(ds);
    EXPECT_EQ(none.count(), 0);
}

TEST(CodeOptions, CloneCopiesOptionsAndFields)
{
    TCodeItem item;
    item.QNo = 5;
    item.SetCode(2);
    item.SetCodeText("Two");
    item.HtmlType = "radio";
    item.CodeInName = true;
    item.ProjectID = "9";
    item.setProperty("b_Required", true);
    // The clone gets its own copy of the lines, so changing the original afterwards does not
    // change it. Its InputName keeps the code because CodeInName was copied along with HtmlType.
    std::unique_ptr<TCodeItem> c = item.Clone();
    item.setProperty("b_Required", false);
    EXPECT_EQ(c->lines(), QStringList{"Required=True"});
    EXPECT_EQ(c->InputName(), "$5_2");
    EXPECT_EQ(c->GetCodeText(), "Two");
    EXPECT_EQ(c->ProjectID, "9");
}
