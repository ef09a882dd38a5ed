// The question model: kind factory, named properties, flags and options, and the
// question-definition row.
#include "MVConstants.h"
#include "codeframe_5.h"
#include "mvdataset.h"
#include "mvwiretables.h"
#include "question_fixtures.h"
#include "testsupport.h"
#include "uquestion_5_frames.h"
#include "uqnnr_5.h"
#include "uquestion_5_kinds.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

// ---------------------------------------------------------------- factory

TEST(QuestionFactory, EveryKindGetsItsClassAndNormalisedKind)
{
    // Maps each kind to the class name the factory is expected to build. Any kind not listed here,
    // such as 1 or 56, expects the base "TQuestion" through the default passed to value() below.
    QHash<int, QString> classes;
    for (int k : {2, 3})
        classes[k] = "TChoice";
    for (int k : {4, 6, 7, 13, 14})
        classes[k] = "TNumeric";
    for (int k : {5, 8, 19})
        classes[k] = "TOpenText";
    for (int k : {9, 11})
        classes[k] = "TSCale";
    for (int k : {15, 16, 17})
        classes[k] = "TGrid";
    for (int k : {18, 21, 31})
        classes[k] = "TControls";
    for (int k : {22, 23, 26})
        classes[k] = "TBlockStart";
    classes[32] = "TTradeOff";
    classes[34] = "TRTime";
    // The loop runs from -1 to 56, so kinds below and above the mapped ones also check the
    // fallback to the base class.
    for (int kind = -1; kind <= 56; ++kind) {
        SCOPED_TRACE(kind);
        const auto q = CreateQuestion(kind);
        const QString expected = classes.value(kind, "TQuestion");
        EXPECT_EQ(QString::fromLatin1(q->className()), expected);
        // QuestionClassOf(kind) must name the same class that CreateQuestion builds, which keeps
        // the two lookups in step.
        EXPECT_EQ(QString::fromLatin1(QuestionClassOf(kind).name), expected);
        // A factory-made question starts with an empty project, runtime id 0 and preview off. Make
        // in the output fixture sets these after creating it.
        EXPECT_EQ(q->ProjectID, QString());
        EXPECT_EQ(q->RuntimeID, 0);
        EXPECT_FALSE(q->PreviewMode);
        // Three groups are stored under another kind: 3 as 2, 6 as 4, and 15 to 17 as 16. For
        // example, kind 17 stores 16 and kind 5 stores 5.
        const int stored = kind == 3 ? 2 : kind == 6 ? 4 : (kind >= 15 && kind <= 17) ? 16 : kind;
        EXPECT_EQ(q->QType, stored);
    }
}

// Normalisation keeps the kind it replaced: as the multi-select flag for kind 3, and as SubType
// for the numeric and grid kinds.
TEST(QuestionFactory, NormalisationSetsFlagsAndSubTypes)
{
    struct Row
    {
        int kind;
        int qtype;
        bool multi;
        int subType;
    };
    // Each row gives the created kind, the stored QType, the multi-select flag and the SubType
    // read back. Kind 6 stores 4 but reads SubType 6. Kinds left as they are, like 12 or 30, read
    // their own kind as SubType because that option is unset and falls back to the kind.
    const Row rows[] = {
        {3, 2, true, 2},     {2, 2, false, 2},    {6, 4, false, 6},    {4, 4, false, 4},
        {15, 16, false, 15}, {16, 16, false, 16}, {17, 16, false, 17}, {12, 12, false, 12},
        {30, 30, false, 30}, {32, 32, false, 32},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.kind);
        const auto q = CreateQuestion(r.kind);
        EXPECT_EQ(q->QType, r.qtype);
        EXPECT_EQ(q->GetFlag(qfMultiSelect), r.multi);
        EXPECT_EQ(q->GetIntOption(opSubType), r.subType);
    }
    // Nothing is cleared when the kind changes back.
    const auto q = CreateQuestion(3);
    // Turning a kind-3 question into kind 2 leaves multi-select set, so normalisation only ever
    // adds and never clears.
    q->SetQType(2);
    EXPECT_TRUE(q->GetFlag(qfMultiSelect));
    const auto n = CreateQuestion(6);
    // In the same way, SubType 6 survives when the numeric question is set back to kind 4.
    n->SetQType(4);
    EXPECT_EQ(n->GetIntOption(opSubType), 6);
}

// ---------------------------------------------------------------- properties

enum class How { Flag, StrOption, IntOption, Other };

// A published property, with the kind its table entry must report and where its value is stored.
struct PropRow
{
    const char *name;
    TPropKind kind;
    How how;
    int index; // flag bit or option index
};

// Properties every checked class publishes. For Flag rows, the index is the whole bit value that
// Flags must equal after the write. Other rows are checked only for lookup, kind and writability.
const std::vector<PropRow> &baseProps()
{
    static const std::vector<PropRow> rows = {
        {"PTitle", TPropKind::pkString, How::Other, 0},
        {"Qnumber", TPropKind::pkInteger, How::Other, 0},
        {"QType", TPropKind::pkInteger, How::Other, 0},
        {"SubType", TPropKind::pkInteger, How::IntOption, opSubType},
        {"QName", TPropKind::pkString, How::Other, 0},
        {"QText", TPropKind::pkString, How::Other, 0},
        {"SyncB", TPropKind::pkInteger, How::Other, 0},
        {"SyncC", TPropKind::pkInteger, How::Other, 0},
        {"Required", TPropKind::pkBoolean, How::Flag, 4096},
        {"RandB", TPropKind::pkBoolean, How::Flag, 32},
        {"RandC", TPropKind::pkBoolean, How::Flag, 16},
        {"SortB", TPropKind::pkBoolean, How::Flag, 131072},
        {"SortC", TPropKind::pkBoolean, How::Flag, 65536},
        {"ShareBattery", TPropKind::pkBoolean, How::Flag, 8388608},
        {"DisplayQName", TPropKind::pkBoolean, How::Flag, 512},
        {"DisplayQTitle", TPropKind::pkBoolean, How::Flag, 1024},
        {"AskIf", TPropKind::pkString, How::StrOption, 9},
        {"Title", TPropKind::pkString, How::StrOption, 8},
        {"OwoSPrompt", TPropKind::pkString, How::StrOption, 17},
        {"OwSPrompt", TPropKind::pkString, How::StrOption, 18},
        {"DKPrompt", TPropKind::pkString, How::StrOption, 16},
        {"noaPrompt", TPropKind::pkString, How::StrOption, 14},
        {"NonePrompt", TPropKind::pkString, How::StrOption, 15},
        {"MinDef", TPropKind::pkString, How::StrOption, 1},
        {"MaxDef", TPropKind::pkString, How::StrOption, 2},
        {"StepDef", TPropKind::pkString, How::StrOption, 3},
        {"ConstSumDef", TPropKind::pkString, How::StrOption, 6},
    };
    return rows;
}

// A kind, the properties its class publishes on top of the base ones, and names it must not
// publish.
struct ClassRow
{
    int kind;
    std::vector<PropRow> own;
    std::vector<const char *> absent; // names the class must not publish
};

PropRow F(const char *name, int bit)
{
    return {name, TPropKind::pkBoolean, How::Flag, bit};
}
PropRow S(const char *name, int index)
{
    return {name, TPropKind::pkString, How::StrOption, index};
}
PropRow I(const char *name, int index)
{
    return {name, TPropKind::pkInteger, How::IntOption, index};
}

// The same bit or index can mean different names in different classes. For example, the scale's
// BipolarScale uses bit 128, which is MultiSelect on the choice. The open text's Size uses option
// index 7, which is Disp_cols on the choice. Kinds 1, 18, 32 and 34 add nothing of their own.
const std::vector<ClassRow> &classRows()
{
    static const std::vector<ClassRow> rows = {
        {1, {}, {"MultiSelect", "None", "BOwS", "MinValue"}},
        {2,
         {F("MultiSelect", 128), F("RandomizeC", 16), F("OwS", 1), F("OwoS", 2), F("DK", 8),
          F("None", 4), F("ShowCode", 2097152), S("OwSPrompt", 18), I("MinValue", 1),
          I("MaxValue", 2), I("Disp_cols", 7)},
         {"BOwS", "BipolarScale"}},
        {4,
         {F("BOwS", 64), F("BOwoS", 256), F("ShowSum", 4194304), F("DK", 8), I("MinValue", 1),
          I("MaxValue", 2), I("Stepvalue", 3), I("ResidualCode", 25), I("ConstantSum", 6),
          S("Pre_Text", 4), S("Post_Text", 5)},
         {"MultiSelect", "None"}},
        {16,
         {F("MultiSelect", 128), F("BOwS", 64), F("BOwoS", 256), F("OwS", 1), F("OwoS", 2),
          F("DK", 8), F("None", 4), F("ShowCode", 2097152), S("DisableInputs", 13),
          S("OwSPrompt", 18)},
         {"ShowSum", "Disp_cols"}},
        {5,
         {F("BOwS", 64), F("BOwoS", 256), F("DoubleCheck", 16777216), S("InputPattern", 22),
          S("Pre_Text", 4), S("Post_Text", 5), I("Size", 7)},
         {"MultiSelect", "DK"}},
        {9,
         {F("BOwS", 64), F("BOwoS", 256), I("MinValue", 1), I("MaxValue", 2), I("Stepvalue", 3),
          F("BipolarScale", 128), F("ShowCode", 2097152), S("Pre_Text", 4), S("Post_Text", 5)},
         {"MultiSelect", "None"}},
        {22, {F("BOwS", 64), F("BOwoS", 256)}, {"MultiSelect", "ShowCode"}},
        {18, {}, {"BOwS", "MultiSelect"}},
        {32, {}, {"BOwS"}},
        {34, {}, {"BOwS"}},
    };
    return rows;
}

// Swaps the case of each character, so "QText" becomes "qtEXT". This shows that lookups ignore
// case in any mixture, not only all upper or all lower.
QString flipCase(const QString &s)
{
    QString out;
    for (QChar c : s)
        out += c.isUpper() ? c.toLower() : c.toUpper();
    return out;
}

// Writes a property through its table and checks where it landed and what reads back.
void checkProperty(TQuestion &q, const PropRow &p)
{
    SCOPED_TRACE(p.name);
    const QString name = QString::fromLatin1(p.name);
    // All four spellings must find an entry with the right kind and a writer.
    for (const QString &n : {name, name.toUpper(), name.toLower(), flipCase(name)}) {
        const TPropInfo *info = q.propClass().find(n);
        ASSERT_NE(info, nullptr) << n.toStdString();
        EXPECT_EQ(info->kind, p.kind);
        EXPECT_TRUE(bool(info->write));
    }
    // The option key is worked out for every row, but only the StrOption and IntOption branches
    // use it.
    const QString key = TextOptionNameChecked(p.index);
    switch (p.how) {
    case How::Flag:
        // Flags is zeroed first, so after the write it must equal exactly this property's bit. For
        // example, Required gives 4096, which proves no other bit changed. Clearing the property
        // must bring Flags back to 0.
        q.Flags = 0;
        ASSERT_TRUE(q.setProperty(name, true));
        EXPECT_EQ(q.Flags, p.index);
        EXPECT_EQ(q.property(name.toLower()), QVariant(true));
        ASSERT_TRUE(q.setProperty(name, false));
        EXPECT_EQ(q.Flags, 0);
        break;
    case How::StrOption:
        // The value contains "#3" to show that a string option is stored and read back as given.
        ASSERT_TRUE(q.setProperty(name, QStringLiteral("v #3")));
        EXPECT_EQ(q.OptionByName(key), "v #3");
        EXPECT_EQ(q.property(name), QVariant(QStringLiteral("v #3")));
        break;
    case How::IntOption:
        // An integer property is stored in the options as its decimal text.
        ASSERT_TRUE(q.setProperty(name, 7));
        EXPECT_EQ(q.OptionByName(key), "7");
        EXPECT_EQ(q.property(name).toInt(), 7);
        break;
    case How::Other:
        break;
    }
}

TEST(QuestionProperties, EveryPublishedNameResolvesWithItsTypeAndStorage)
{
    for (const ClassRow &c : classRows()) {
        SCOPED_TRACE(c.kind);
        const auto q = CreateQuestion(c.kind);
        // In preview mode, integer options are read without run-time expansion, so the "7" written
        // by checkProperty reads back directly.
        q->PreviewMode = true;
        for (const PropRow &p : baseProps())
            checkProperty(*q, p);
        for (const PropRow &p : c.own)
            checkProperty(*q, p);
        for (const char *absent : c.absent)
            EXPECT_FALSE(q->hasProperty(QString::fromLatin1(absent))) << absent;
        // The property table names the same class as the object it belongs to.
        EXPECT_EQ(q->propClass().className(), QString::fromLatin1(q->className()));
        EXPECT_FALSE(q->hasProperty("NoSuchProperty"));
        EXPECT_FALSE(q->setProperty("NoSuchProperty", 1));
    }
}

TEST(QuestionProperties, FieldPropertiesReadAndWriteTheirFields)
{
    const auto q = CreateQuestion(2);
    EXPECT_TRUE(q->setProperty("QNumber", 12));
    EXPECT_EQ(q->Qnumber, 12);
    // Writing kind 3 through the property normalises it just as the factory does: QType 2 with
    // multi-select set.
    EXPECT_TRUE(q->setProperty("qtype", 3));
    EXPECT_EQ(q->QType, 2);
    EXPECT_TRUE(q->GetFlag(qfMultiSelect));
    // QName is cut to 20 characters.
    EXPECT_TRUE(q->setProperty("QName", QString(25, u'N')));
    EXPECT_EQ(q->QName, QString(20, u'N'));
    // Editors on this platform deliver LF; the text keeps CR LF between lines.
    EXPECT_TRUE(q->setProperty("QText", QStringLiteral("one\ntwo\rthree\r\nfour")));
    // A lone LF and a lone CR each become CR LF, and an existing CR LF stays as it is, which gives
    // four text lines.
    EXPECT_EQ(q->GetQText(), "one\r\ntwo\r\nthree\r\nfour");
    EXPECT_EQ(q->TextLines.count(), 4);
    EXPECT_TRUE(q->setProperty("PTitle", QStringLiteral("Page")));
    EXPECT_EQ(q->property("ptitle").toString(), "Page");
    // SyncC reads through the class (own frame of a choice), writes the field.
    EXPECT_EQ(q->property("SyncC").toInt(), 12);
    // The write stores the raw id. Because it is nonzero, the read then returns it instead of the
    // question number.
    EXPECT_TRUE(q->setProperty("SyncC", 100001));
    EXPECT_EQ(q->SyncC, 100001);
    EXPECT_EQ(q->property("SyncC").toInt(), 100001);
    // RandomizeC and RandC are one bit.
    q->Flags = 0;
    q->setProperty("RandomizeC", true);
    EXPECT_EQ(q->property("RandC"), QVariant(true));
}

// ---------------------------------------------------------------- options

TEST(QuestionOptions, IntegerOptionsReadWithTheirDefaults)
{
    struct Row
    {
        const char *name;
        int kind;
        QString options;
        bool preview;
        int index;
        int expected;
    };
    // SubType falls back to the kind when it is missing, 0 or not a number. ColumnNumber falls
    // back to 2. Keys match in any case, values are trimmed and the first matching line wins. In
    // preview a reference reads 0. At run time the value is evaluated: "2+3*4" gives 14. A missing
    // or zero result gives step 1 and sum 100. A Boolean, a malformed text or an int overflow
    // gives 0.
    const std::vector<Row> rows = {
        {"no SubType: the kind", 9, "", true, opSubType, 9},
        {"SubType 0: the kind", 9, "SubType=0", true, opSubType, 9},
        {"SubType text: the kind", 9, "SubType=abc", true, opSubType, 9},
        {"SubType set", 9, "subtype= 41 ", true, opSubType, 41},
        {"no ColumnNumber: 2", 2, "", true, opColumnNumber, 2},
        {"ColumnNumber x: 2", 2, "ColumnNumber=x", true, opColumnNumber, 2},
        {"ColumnNumber 3", 2, "ColumnNumber=3", true, opColumnNumber, 3},
        {"preview reference min: 0", 4, "MinValue=#3", true, opMinValue, 0},
        {"trimmed min", 4, "MinValue=  5  ", true, opMinValue, 5},
        {"first key counts", 4, "MINVALUE=4\r\nMinValue=8", true, opMinValue, 4},
        {"negative max", 4, "MaxValue=-3", true, opMaxValue, -3},
        {"other option", 4, "SplitLabel=12", true, opSplitLabel, 12},
        {"other option not a number", 4, "SplitLabel=a", true, opSplitLabel, 0},
        {"run time, no value: step 1", 4, "StepValue=q", false, opStepValue, 1},
        {"run time, zero: step 1", 4, "StepValue=2-2", false, opStepValue, 1},
        {"run time, no value: sum 100", 4, "ConstantSum=q", false, opConstantSum, 100},
        {"run time, no value: min 0", 4, "MinValue=q", false, opMinValue, 0},
        {"run time, Boolean: max 0", 4, "MaxValue=1=1", false, opMaxValue, 0},
        {"run time, expression", 4, "MaxValue=2+3*4", false, opMaxValue, 14},
        {"run time, malformed", 4, "MaxValue=(2+", false, opMaxValue, 0},
        {"run time, huge number", 4, "MaxValue=99999999999+1", false, opMaxValue, 0},
        {"run time, plain number", 4, "ResidualCode=97", false, opResidualCode, 97},
        {"key 26 or more: nothing", 4, "", true, 26, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const auto q = CreateQuestion(r.kind);
        // The options text and the preview mode are both set before the read.
        q->Options.setText(r.options);
        q->PreviewMode = r.preview;
        EXPECT_EQ(q->GetIntOption(r.index), r.expected);
    }
}

// Puts the question's run-time seams back as they were when a test ends, however it ends.
class TSeamsRestored
{
public:
    // Puts back the two hooks saved when the object was made. Because this runs at scope exit, it
    // also runs when an ASSERT leaves the test early.
    ~TSeamsRestored()
    {
        TQuestion::ExpandReferencesHook() = mExpand;
        TQuestion::EvaluateIntegerHook() = mEvaluate;
    }

private:
    // Both hooks are copied when the object is constructed. The object must therefore exist before
    // a test replaces them.
    TQuestion::TExpandReferencesFn mExpand = TQuestion::ExpandReferencesHook();
    TQuestion::TEvaluateIntegerFn mEvaluate = TQuestion::EvaluateIntegerHook();
};

TEST(QuestionOptions, RunTimeReadingGoesThroughTheSeams)
{
    const auto q = CreateQuestion(4);
    q->Options.setText("MinValue=#3\r\nMaxValue={#3}*2\r\nStepValue=#4");
    QStringList expanded;
    // Declared before the hooks are replaced, so it holds the originals.
    const TSeamsRestored restored;
    // Records every text passed in. Only "#3" becomes "12"; anything else comes back unchanged.
    TQuestion::ExpandReferencesHook() = [&](TSample *, const QString &t) {
        expanded << t;
        return t == "#3" ? QStringLiteral("12") : t;
    };
    // Gives 24 for "{#3}*2" and 0 for anything else. MinValue still reads 12, even though this
    // hook would give 0 for "12", so a plain number after expansion is taken as it is.
    TQuestion::EvaluateIntegerHook() = [](const QString &t) -> std::optional<int> {
        if (t == "{#3}*2")
            return 24;
        return 0;
    };
    EXPECT_EQ(q->GetIntOption(opMinValue), 12);
    EXPECT_EQ(q->GetIntOption(opMaxValue), 24);
    EXPECT_EQ(q->GetIntOption(opStepValue), 1); // evaluates to 0: the step default
    q->PreviewMode = true;
    EXPECT_EQ(q->GetIntOption(opMinValue), 0); // no expansion in preview mode
    // Exactly three expansions happen, one per run-time read. The preview read adds none.
    EXPECT_EQ(expanded, QStringList({"#3", "{#3}*2", "#4"}));
}

TEST(QuestionOptions, TextOptionsKeepTheirLines)
{
    const auto q = CreateQuestion(2);
    // Even an empty value writes its line, "AskIf=".
    q->SetStrOption(opAskIf, QString());
    EXPECT_EQ(q->Options.text(), "AskIf=");
    q->SetStrOption(opTitle, "T");
    q->SetStrOption(opAskIf, "#3=1");
    // The AskIf line is replaced where it stands and Title is appended after it, with lines joined
    // by CR LF.
    EXPECT_EQ(q->Options.text(), "AskIf=#3=1\r\nTitle=T");
    // The first line with the key counts and is the one replaced, under the given key.
    q->Options.setText("askif=a\r\nAskIf=b");
    EXPECT_EQ(q->GetStrOption(opAskIf), "a");
    q->SetStrOption(opAskIf, "c");
    // The replaced line takes the canonical key "AskIf", and the second line is left as it was.
    EXPECT_EQ(q->Options.text(), "AskIf=c\r\nAskIf=b");
    // A value typed over several lines stays on its option line.
    q->SetStrOption(opTitle, "one\ntwo");
    // A line break inside the value becomes a space, so the options still hold three lines: two
    // AskIf and one Title.
    EXPECT_EQ(q->GetStrOption(opTitle), "one two");
    EXPECT_EQ(q->Options.count(), 3);
    // Indexes outside the keys neither read nor write.
    q->SetStrOption(26, "x");
    q->SetStrOption(-1, "x");
    EXPECT_EQ(q->Options.count(), 3);
    EXPECT_EQ(q->GetStrOption(26), QString());
}

// ---------------------------------------------------------------- frame ids

TEST(QuestionFrames, SyncReadersPerClass)
{
    struct Row
    {
        int kind;
        int syncB;
        int syncC;
        int readB;
        int readC;
    };
    // With Qnumber 12, a zero stored id falls back to -12 for the battery and 12 for the answer
    // frame in classes that have that frame. A nonzero id is kept: the grid reads -3 and 3.
    // Classes without a frame read 0 whatever is stored, as the choice's SyncB 7, kind 19's SyncC
    // 7 and kinds 32 and 34 show.
    const Row rows[] = {
        {1, 5, 6, 0, 0},                        // the base has no frames
        {2, 0, 0, 0, 12},                       // choice: own answer frame
        {2, 7, 9, 0, 9},     {4, 0, 0, -12, 0}, // numeric: own battery
        {16, 0, 0, -12, 12}, {16, -3, 3, -3, 3}, {5, 0, 0, -12, 12},
        {19, 0, 7, -12, 0}, // user-defined form: no answer frame
        {9, 0, 0, -12, 12},  {23, 0, 0, -12, 0}, {18, 0, 0, 0, 12},
        {32, 4, 4, 0, 0},    {34, 4, 4, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.kind);
        const auto q = CreateQuestion(r.kind);
        q->Qnumber = 12;
        q->SyncB = r.syncB;
        q->SyncC = r.syncC;
        EXPECT_EQ(q->GetSyncB(), r.readB);
        EXPECT_EQ(q->GetSyncC(), r.readC);
    }
}

// ---------------------------------------------------------------- rows

class QuestionRow : public ::testing::Test
{
protected:
    // Each test starts from empty, open question and code-option tables. The question table has
    // the PTitle column but not the QNumber column.
    void SetUp() override
    {
        qfix::defineQuestions(rows);
        rows.open();
        qfix::defineCodeOptions(options);
        options.open();
    }
    TMVDataSet rows;
    TMVDataSet options;
};

TEST_F(QuestionRow, EveryKindSavesAndLoadsItsRow)
{
    for (int kind = -1; kind <= 56; ++kind) {
        SCOPED_TRACE(kind);
        const auto q = CreateQuestion(kind);
        q->SetProjectID("P1");
        q->Qnumber = 12;
        q->Ord = 3;
        q->FSize = 4;
        // ORed in, so flags already set by normalisation, such as multi-select for kind 3, stay
        // part of what must round-trip.
        q->Flags |= qfRequired | qfDisplayQName;
        q->SetQName("Q12");
        q->SetQText("Line one\r\nLine two");
        q->ValidB.setText("1..3;5");
        q->ValidC.setText("1\r\n2");
        q->SetStrOption(opTitle, "T");
        q->ETCS.setText("a=1");
        q->Validations.setText("#@1>0\\Too small");
        q->Parent = 1;
        q->First_Child = 0;
        q->Next_Sibling = 13;
        rows.append();
        // Saves into the row appended just above. The options table receives any frame-item
        // options.
        q->SaveToDataSet(rows, &options);
        rows.post();

        // The class is chosen by the stored Kind, so a normalised kind comes back as the class of
        // its stored kind.
        const auto back = CreateQuestion(rows.fieldByName("Kind")->asInteger());
        // The load runs with no options table and no shared frames.
        back->LoadFromDataSet(rows, nullptr, nullptr);
        EXPECT_EQ(QString::fromLatin1(back->className()), QString::fromLatin1(q->className()));
        EXPECT_EQ(back->ProjectID, "P1");
        EXPECT_EQ(back->Qnumber, 12);
        EXPECT_EQ(back->Ord, 3);
        EXPECT_EQ(back->QType, q->QType);
        EXPECT_EQ(back->FSize, 4);
        EXPECT_EQ(back->Flags, q->Flags);
        EXPECT_EQ(back->QName, "Q12");
        EXPECT_EQ(back->GetQText(), "Line one\r\nLine two");
        EXPECT_EQ(back->ValidB.text(), "1..3;5");
        EXPECT_EQ(back->ValidC.text(), "1\r\n2");
        // A page block learns its page kind when it loads.
        const QString pageKind = kind == 26 ? QStringLiteral("\r\nSubType=26") : QString();
        EXPECT_EQ(back->Options.text(), q->Options.text() + pageKind);
        EXPECT_EQ(back->ETCS.text(), "a=1");
        EXPECT_EQ(back->Validations.text(), "#@1>0\\Too small");
        // A validation line splits at the backslash: the expression is the name and the message is
        // the value.
        EXPECT_EQ(back->Validations.name(0), "#@1>0");
        EXPECT_EQ(back->Validations.valueFromIndex(0), "Too small");
        EXPECT_EQ(back->Parent, 1);
        EXPECT_EQ(back->Next_Sibling, 13);
        EXPECT_EQ(back->GetSyncB(), q->GetSyncB());
        EXPECT_EQ(back->GetSyncC(), q->GetSyncC());
        // q's PTitle was never set, so the title loads as empty.
        EXPECT_EQ(back->PTitle, QString());
    }
}

TEST_F(QuestionRow, APageBlocksSubTypeSurvivesItsRow)
{
    struct Row
    {
        const char *name;
        int kind, subType;
        bool shareBattery;
    };
    const Row rows_[] = {
        {"page start", 26, 26, false},
        {"share battery", 26, 27, true},
        {"a loop keeps its bit", 23, 24, false},
    };
    for (const Row &row : rows_) {
        SCOPED_TRACE(row.name);
        const auto q = CreateQuestion(row.kind);
        q->Qnumber = 15;
        // Setting SubType 27 on a kind-26 question also sets share-battery. SubType 24 on kind 23
        // leaves it clear.
        ASSERT_TRUE(q->setProperty(QStringLiteral("SubType"), row.subType));
        EXPECT_EQ(q->GetFlag(qfShareBattery), row.shareBattery);
        rows.append();
        q->SaveToDataSet(rows, &options);
        rows.post();
        const auto back = CreateQuestion(rows.fieldByName("Kind")->asInteger());
        back->LoadFromDataSet(rows, nullptr, nullptr);
        // After the round trip, both the SubType and the flag are unchanged.
        EXPECT_EQ(back->GetIntOption(opSubType), row.subType);
        EXPECT_EQ(back->GetFlag(qfShareBattery), row.shareBattery);
    }
}

TEST_F(QuestionRow, SyncColumnsPerKind)
{
    struct Row
    {
        int kind;
        int syncB;
        int syncC;
        int savedB;
        int savedC;
    };
    // Kind 7 writes the battery id into both columns: -12 when nothing is stored, and 100002 when
    // that is stored as SyncB. The choice saves 0 and its own answer id 12.
    const Row cases[] = {
        {1, 5, 6, 0, 0},     // a base question saves 0 to both
        {7, 0, 0, -12, -12}, // set rank: the battery id in both columns
        {7, 100002, 0, 100002, 100002},
        {2, 0, 0, 0, 12},
    };
    for (const Row &c : cases) {
        SCOPED_TRACE(c.kind);
        const auto q = CreateQuestion(c.kind);
        q->Qnumber = 12;
        q->SyncB = c.syncB;
        q->SyncC = c.syncC;
        rows.append();
        q->SaveToDataSet(rows, nullptr);
        EXPECT_EQ(rows.fieldByName("SyncB")->asInteger(), c.savedB);
        EXPECT_EQ(rows.fieldByName("SyncC")->asInteger(), c.savedC);
        // The unposted row is cancelled, so each case writes into a fresh appended row.
        rows.cancel();
    }
}

TEST_F(QuestionRow, RowsOfUnstoredKindsKeepTheirMeaning)
{
    struct Row
    {
        int kind;
        int flags;
        QString options;
        int qtype;
        bool multi;
        int subType;
    };
    // A row of kind 3 or 6 loads as its stored kind and keeps its meaning in the flag or the
    // SubType. For kind 17, the row's kind overrides a SubType=16 option. A stored 16 keeps its
    // SubType=17 option.
    const Row cases[] = {
        {3, qfRequired, "Title=T", 2, true, 2},
        {6, 0, "MinValue=1", 4, false, 6},
        {15, 0, "", 16, false, 15},
        {17, 0, "SubType=16", 16, false, 17},
        {16, 0, "SubType=17", 16, false, 17}, // a stored grid keeps its orientation
        {2, 0, "", 2, false, 2},
    };
    for (const Row &c : cases) {
        SCOPED_TRACE(c.kind);
        rows.close();
        rows.open();
        qfix::appendQuestion(rows,
                             {.number = 1, .kind = c.kind, .options = c.options, .flags = c.flags});
        const auto q = CreateQuestion(c.kind);
        q->LoadFromDataSet(rows, nullptr, nullptr);
        EXPECT_EQ(q->QType, c.qtype);
        EXPECT_EQ(q->GetFlag(qfMultiSelect), c.multi);
        EXPECT_EQ(q->GetFlag(qfRequired), (c.flags & qfRequired) != 0);
        EXPECT_EQ(q->GetIntOption(opSubType), c.subType);
    }
}

TEST_F(QuestionRow, NumberFromQNumberWhenPresentAndPageTitle)
{
    TMVDataSet ds;
    qfix::defineQuestions(ds, /*withPTitle=*/true, /*withQNumber=*/true);
    ds.open();
    qfix::appendQuestion(ds, {.number = 4, .kind = 1});
    // The posted row is edited so that QNumber (9) differs from Number (4), which makes the column
    // the load prefers visible.
    ds.edit();
    ds.fieldByName("QNumber")->setAsInteger(9);
    ds.fieldByName("PTitle")->setAsString("Page one");
    ds.post();
    TQuestion q;
    q.LoadFromDataSet(ds, nullptr, nullptr);
    // When the QNumber column exists, it wins over Number.
    EXPECT_EQ(q.Qnumber, 9);
    EXPECT_EQ(q.PTitle, "Page one");

    TMVDataSet plain;
    qfix::defineQuestions(plain, /*withPTitle=*/false);
    plain.open();
    qfix::appendQuestion(plain, {.number = 4, .kind = 1});
    // PTitle is set beforehand to show that loading a table without the column resets it to empty.
    q.PTitle = "old";
    q.LoadFromDataSet(plain, nullptr, nullptr);
    EXPECT_EQ(q.Qnumber, 4);
    EXPECT_EQ(q.PTitle, QString());
}

TEST_F(QuestionRow, ShortTextsAreCutWithoutSplittingACharacter)
{
    const QString longName = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"); // 25
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");           // two units
    qfix::appendQuestion(rows, {.number = 1, .kind = 1, .name = longName});
    TQuestion q;
    q.LoadFromDataSet(rows, nullptr, nullptr);
    // A name loaded from a row is cut to 20 characters, just like one set by property.
    EXPECT_EQ(q.QName, longName.left(20));
    // 19 letters plus a two-unit character make 21 units. Cutting at 20 would split the pair, so
    // the whole character is dropped and 19 letters remain.
    q.SetQName(QString(19, u'a') + clef);
    EXPECT_EQ(q.QName, QString(19, u'a'));
    // 18 + 2 + 1 = 21 units. Cutting to 20 keeps the pair whole and drops only the "x".
    q.SetProjectID(QString(18, u'p') + clef + "x");
    EXPECT_EQ(q.ProjectID, QString(18, u'p') + clef);
}

TEST_F(QuestionRow, FaultsRaiseAndKeepWhatWasLoaded)
{
    const auto &Q = wire::Questions;
    TMVDataSet noFlags;
    // The table has the project, Number and Ord but no Flags column.
    wire::DefineColumns(noFlags, {Q.project_id, Q.Number, Q.Ord});
    noFlags.open();
    noFlags.appendRecord({"P9", 5, 2});
    TQuestion q;
    // The load fails at the missing column. The values read before that point stay in the
    // question, as the next three checks show.
    EXPECT_THROW(q.LoadFromDataSet(noFlags, nullptr, nullptr), EDatabaseError);
    EXPECT_EQ(q.ProjectID, "P9");
    EXPECT_EQ(q.Qnumber, 5);
    EXPECT_EQ(q.Ord, 2);

    TMVDataSet textKind;
    // A question number that is text.
    wire::DefineColumns(textKind, {Q.project_id});
    // Number is defined as a text column holding "x", so converting it to an integer raises
    // EConvertError.
    textKind.addFieldDef(Q.Number.name, TFieldType::ftString, 20);
    textKind.open();
    textKind.appendRecord({"P9", "x"});
    EXPECT_THROW(q.LoadFromDataSet(textKind, nullptr, nullptr), EConvertError);

    noFlags.append();
    // Saving into a row that lacks the Flags column raises as well.
    EXPECT_THROW(q.SaveToDataSet(noFlags, nullptr), EDatabaseError);
}

TEST_F(QuestionRow, OwnFramesWithCharacter31Separators)
{
    const QChar us(31);
    // The battery starts with a separator and spaces and ends with a separator, a space and CR LF.
    const QString battery = QString(us) + "  1=Red" + us + "2=Blue" + us + " \r\n";
    qfix::appendQuestion(
        rows, {.number = 12, .kind = 16, .battery = battery, .codeFrame = " 1=Yes\r\n2=No\r\n"});
    const auto q = CreateQuestion(16);
    q->LoadFromDataSet(rows, nullptr, nullptr);
    ASSERT_NE(q->BatteryFrame(), nullptr);
    ASSERT_NE(q->CodeFrame(), nullptr);
    // The battery frame takes id -12 and the answer frame takes 12, both derived from question
    // number 12.
    EXPECT_EQ(qframes::Id(*q->BatteryFrame()), -12);
    EXPECT_EQ(qframes::Id(*q->CodeFrame()), 12);
    EXPECT_EQ(q->BatteryFrame()->Count(), 2);
    // Leading and trailing separators and whitespace are trimmed. The separator between the items
    // stays, which leaves two items.
    EXPECT_EQ(qframes::Text(*q->BatteryFrame()), QString("1=Red") + us + "2=Blue");
    EXPECT_EQ(qframes::Text(*q->CodeFrame()), "1=Yes\r\n2=No");

    rows.append();
    q->SaveToDataSet(rows, &options);
    // The save writes back the trimmed text.
    EXPECT_EQ(rows.fieldByName("Battery")->asString(), QString("1=Red") + us + "2=Blue");
    EXPECT_EQ(rows.fieldByName("CodeFrame")->asString(), "1=Yes\r\n2=No");
    rows.cancel();

    // The same row read with the project's frames, which lack both: the column copies
    // become the frames, separators included.
    TCodeFrames frames;
    const auto s = CreateQuestion(16);
    // The frames collection starts empty, so the column copies become the frames. They are added
    // under -12 and 12.
    s->LoadFromDataSet(rows, &options, &frames);
    ASSERT_NE(s->BatteryFrame(), nullptr);
    EXPECT_EQ(s->BatteryFrame()->Count(), 2);
    EXPECT_EQ(qframes::Ids(frames), std::vector<int>({-12, 12}));
    rows.append();
    s->SaveToDataSet(rows, &options);
    EXPECT_EQ(rows.fieldByName("Battery")->asString(), QString("1=Red") + us + "2=Blue");
    rows.cancel();
}

TEST_F(QuestionRow, OwnFramesLoadTheirItemOptionsWithoutSharedFrames)
{
    // There is one option for question 12 and one for question 13 with the same code and name.
    qfix::appendOption(options, 12, 2, "InputType", "itNumber");
    qfix::appendOption(options, 13, 2, "InputType", "itDate");
    qfix::appendQuestion(rows, {.number = 12, .kind = 5, .battery = "1=A\r\n2=B"});
    const auto q = CreateQuestion(5);
    q->LoadFromDataSet(rows, &options, nullptr);
    ASSERT_NE(q->BatteryFrame(), nullptr);
    TCodeItem *item = q->BatteryFrame()->Item(1);
    ASSERT_NE(item, nullptr);
    // The stored text "itNumber" reads back as the matching enum value under the "a_" prefixed
    // name.
    EXPECT_EQ(item->property("a_InputType").toInt(), int(itNumber));
}

TEST(Questionnaire, ListOperationsShareTheFrames)
{
    TQuestionnaire qnnr;
    for (int n : {1, 2, 3}) {
        auto q = CreateQuestion(2);
        q->Qnumber = n;
        // After the loop the list holds questions 1, 2 and 3.
        qnnr.AddQuestion(std::move(q));
    }
    auto q = CreateQuestion(4);
    q->Qnumber = 9;
    // Inserting at index 1 gives 1, 9, 2, 3.
    qnnr.Insert(1, std::move(q));
    // An inserted question is pointed at the questionnaire's frames.
    EXPECT_EQ(qnnr.Items(1)->SharedFrames, qnnr.CodeFrames.get());
    // Moving 1 to 3 gives 1, 2, 3, 9. Moving 3 to 0 then gives 9, 1, 2, 3.
    qnnr.Move(1, 3);
    EXPECT_EQ(qnnr.Items(3)->Qnumber, 9);
    qnnr.Move(3, 0);
    EXPECT_EQ(qnnr.IndexOf(qnnr.FindByNumber(9)), 0);
    // Extract removes question 9 and hands ownership back. Delete(0) then leaves 2 and 3.
    std::unique_ptr<TQuestion> out = qnnr.Extract(0);
    EXPECT_EQ(out->Qnumber, 9);
    qnnr.Delete(0);
    EXPECT_EQ(qnnr.Count(), 2);
    EXPECT_EQ(qnnr.Items(0)->Qnumber, 2);
    // Index 5 is past the two remaining items, so Insert throws.
    EXPECT_THROW(qnnr.Insert(5, CreateQuestion(2)), std::out_of_range);

    TQuestion *a = qnnr.Items(0), *b = qnnr.Items(1);
    // Reorder takes a full arrangement of the same pointers.
    qnnr.Reorder({b, a});
    EXPECT_EQ(qnnr.Items(0), b);
    EXPECT_EQ(qnnr.Items(1), a);
    // A repeated pointer or a wrong count throws, and the order stays b, a.
    EXPECT_THROW(qnnr.Reorder({b, b}), std::invalid_argument);
    EXPECT_THROW(qnnr.Reorder({b}), std::invalid_argument);
    EXPECT_EQ(qnnr.Items(0), b);
}

TEST_F(QuestionRow, MissingSharedFrameFallsBackToTheOwnId)
{
    TCodeFrames frames;
    // Question 12 points at frames 100004 and 7 that the project lacks; a frame under its
    // own answer id exists and must not be replaced by the column copy.
    auto own = std::make_unique<TCodeFrame>(12);
    own->AddCode(1, "Stored");
    qframes::Add(frames, std::move(own));
    // SyncB 100004 and SyncC 7 name frames that are not in the collection.
    qfix::appendQuestion(rows, {.number = 12,
                                .kind = 16,
                                .syncB = 100004,
                                .syncC = 7,
                                .battery = "1=Row",
                                .codeFrame = "1=Column copy"});
    const auto q = CreateQuestion(16);
    q->LoadFromDataSet(rows, &options, &frames);
    // The missing ids are reset to 0, so the readers fall back to -12 and 12.
    EXPECT_EQ(q->SyncB, 0);
    EXPECT_EQ(q->SyncC, 0);
    EXPECT_EQ(q->GetSyncB(), -12);
    EXPECT_EQ(q->GetSyncC(), 12);
    ASSERT_NE(q->CodeFrame(), nullptr);
    // Frame 12 exists, so it is used and the row's code-frame column is ignored.
    EXPECT_EQ(qframes::Text(*q->CodeFrame()), "1=Stored");
    ASSERT_NE(q->BatteryFrame(), nullptr);
    // There is no frame -12, so the battery comes from the row's column copy.
    EXPECT_EQ(qframes::Text(*q->BatteryFrame()), "1=Row");

    // A shared frame that exists is used as it is.
    rows.edit();
    // SyncB now names frame 12, which exists.
    rows.fieldByName("SyncB")->setAsInteger(12);
    rows.post();
    const auto s = CreateQuestion(16);
    s->LoadFromDataSet(rows, &options, &frames);
    EXPECT_EQ(s->SyncB, 12);
    // The battery is the very same frame object as the first question's answer frame, not a copy
    // of it.
    EXPECT_EQ(s->BatteryFrame(), q->CodeFrame());
}

TEST_F(QuestionRow, SharedFrameOptionsGoUnderTheQuestionNumber)
{
    TCodeFrames frames;
    auto shared = std::make_unique<TCodeFrame>(100001);
    shared->AddCode(1, "A");
    qframes::Add(frames, std::move(shared));
    TCodeFrame *f = qframes::Find(frames, 100001);
    qfix::ensureItem(*f, 0)->setProperty("c_PreText", "pre");
    const auto q = CreateQuestion(2);
    q->Qnumber = 5;
    q->SyncC = 100001;
    q->SharedFrames = &frames;
    rows.append();
    q->SaveToDataSet(rows, &options);
    rows.post();
    // A shared frame's text is not copied into the row; its options are.
    EXPECT_TRUE(rows.fieldByName("CodeFrame")->isNull());
    ASSERT_EQ(options.rowCount(), 1);
    // The option row is filed under question number 5, not frame id 100001, and its name is stored
    // without the "c_" prefix.
    EXPECT_EQ(options.rowValue(0, options.fieldIndex("qno")).toInt(), 5);
    EXPECT_EQ(options.rowValue(0, options.fieldIndex("OptionName")).toString(), "PreText");
}

} // namespace
