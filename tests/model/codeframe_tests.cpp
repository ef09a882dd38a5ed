// Code frames: lines and their text forms, the frame dataset, the CSV merge, the
// collection of frames with its notifications, and the document lines.
#include "codeframe_5.h"
#include "mvdataset.h"
#include "mverrors.h"
#include "mvpacket.h"
#include "mvwiretables.h"
#include "testsupport.h"
#include "uoffice_recorder.h"

#include <gtest/gtest.h>

namespace {

// Builds the frame table from the wire definition and opens it; rows in these tests list project,
// frame number, order from 1, code, text and two trailing numeric fields, in that order.
void makeFrameDataSet(TMVDataSet &ds)
{
    wire::CodeFrames.define(ds);
    ds.open();
}

// Builds the option table from its wire definition; rows read as project, question number, code,
// option name and option value.
void makeOptionDataSet(TMVDataSet &ds)
{
    wire::CodeOptions.define(ds);
    ds.open();
}

// The three columns are all text, and the second one carries the line text, not a frame caption.
// Each row must have at least three cells because at() is used without a check.
void makeCsv(TCSVDataSet &ds, const std::vector<QStringList> &rows)
{
    ds.addFieldDef("CFID", TFieldType::ftString);
    ds.addFieldDef("Caption", TFieldType::ftString);
    ds.addFieldDef("Code", TFieldType::ftString);
    ds.open();
    for (const QStringList &r : rows)
        ds.appendRecord({r.at(0), r.at(1), r.at(2)});
}

// Flattens each row into one string with '|' between the cells, so a whole table compares as one
// list. A null cell comes out empty through toString().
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

// Adds each line exactly as given, with no parsing; the id defaults to 1.
TCodeFrame frameOf(const QStringList &lines, int cfid = 1)
{
    TCodeFrame f(cfid);
    for (const QString &l : lines)
        f.Add(l);
    return f;
}

// Sets the option lines straight through the lines() reference, so the item holds exactly these
// lines and nothing else.
std::unique_ptr<TCodeItem> itemWith(const QStringList &options)
{
    auto item = std::make_unique<TCodeItem>();
    item->lines() = options;
    return item;
}

// A frame that tells when it is freed.
class TWatchedFrame : public TCodeFrame
{
public:
    // The log is not owned, so it must outlive the frame.
    TWatchedFrame(int cfid, QStringList *log) : TCodeFrame(cfid), mLog(log) {}
    // Logs the frame's own CFID, which can differ from the key it is stored under, as with frame
    // 50 stored under key 5. Logging here lets the tests see when a frame is freed compared with
    // when listeners are told.
    ~TWatchedFrame() override { *mLog << QStringLiteral("freed %1").arg(CFID); }

private:
    QStringList *mLog;
};

// Each frame a load made is what selecting its number's rows gives.
void expectFramesAsSelected(const TCodeFrames &frames, TMVDataSet &ds)
{
    // For each key, a fresh frame with that id loads only the rows filtered to that number. Lines,
    // project and id are then compared with the frame the bulk load made; the filter is switched
    // off again before the next key.
    for (int k : frames.Keys()) {
        SCOPED_TRACE(k);
        TCodeFrame selected(k);
        ds.setFilter(QStringLiteral("QNumber=%1").arg(k));
        ds.setFiltered(true);
        selected.LoadFromDataSet(ds);
        ds.setFiltered(false);
        EXPECT_EQ(frames.FindFrame(k)->Lines(), selected.Lines());
        EXPECT_EQ(frames.FindFrame(k)->ProjectID, selected.ProjectID);
        EXPECT_EQ(frames.FindFrame(k)->CFID, k);
    }
}

} // namespace

TEST(CodeFrame, LinesCodesAndTexts)
{
    TCodeFrame f(5);
    // AddCode returns the index of the new line, so the first call gives 0 and the second gives 1.
    EXPECT_EQ(f.AddCode(1, "Yes"), 0);
    // The text keeps everything after the first '=', so "-2=a=b" has code "-2" and text "a=b".
    EXPECT_EQ(f.AddCode(-2, "a=b"), 1);
    f.Add("01=Zero one");
    f.Add("x=Not a number");
    // A line without '=' is all code and has an empty text, as row 4 below shows.
    f.Add("7");
    EXPECT_EQ(f.Lines(), QStringList({"1=Yes", "-2=a=b", "01=Zero one", "x=Not a number", "7"}));

    struct Row
    {
        int index;
        const char *code;
        const char *text;
        int codeAtDef;
    };
    // CodeAtDef reads "01" as 1 and gives -1 for the code "x" instead of throwing. CodeAt on that
    // same line throws EConvertError.
    const std::vector<Row> rows = {
        {0, "1", "Yes", 1},           {1, "-2", "a=b", -2}, {2, "01", "Zero one", 1},
        {3, "x", "Not a number", -1}, {4, "7", "", 7},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(f.CodeStrAt(r.index), r.code);
        EXPECT_EQ(f.TextAt(r.index), r.text);
        EXPECT_EQ(f.CodeAtDef(r.index), r.codeAtDef);
    }
    EXPECT_EQ(f.CodeAt(1), -2);
    EXPECT_THROW(f.CodeAt(3), EConvertError);

    // Codes are found by their text: "1" and "01" are different codes.
    EXPECT_EQ(f.TextOf(1), "Yes");
    EXPECT_EQ(f.TextOf(QStringLiteral("1")), "Yes");
    EXPECT_EQ(f.TextOf(QStringLiteral("01")), "Zero one");
    EXPECT_EQ(f.TextOf(QStringLiteral("X")), "Not a number");
    // No line has code 3, so the text comes back empty rather than as an error.
    EXPECT_EQ(f.TextOf(3), "");
    EXPECT_EQ(f.IndexOfCode(1), 0);
    EXPECT_EQ(f.IndexOfCode(-2), 1);
    EXPECT_EQ(f.IndexOfCode(99), -1);
    EXPECT_EQ(f.IndexOfCode(7), 4);
    // The codes are joined with commas in line order and keep their written forms, such as "01"
    // and "x".
    EXPECT_EQ(f.CodesText(), "1,-2,01,x,7");
    EXPECT_EQ(TCodeFrame().CodesText(), "");

    // An existing code gets its text replaced in place at index 2. The absent code "8" is appended
    // as a new line at index 5, and its text keeps its '='.
    f.SetValue("01", "Changed");
    f.SetValue("8", "New=ish");
    EXPECT_EQ(f.Line(2), "01=Changed");
    EXPECT_EQ(f.Line(5), "8=New=ish");
}

TEST(CodeFrame, TitleAndProjectId)
{
    TCodeFrame f(-12);
    f.Caption = "Brands";
    // The title is the id, a colon and a blank, then the caption.
    EXPECT_EQ(f.Title(), "-12: Brands");

    struct Row
    {
        int cfid;
        int project;
        const char *text;
    };
    // Ids 100000000 and 100000001 both give "100000000" whatever the stored project is. Id
    // 99999999 gives the stored 42, and negative ids or projects give the stored value unchanged.
    const std::vector<Row> rows = {
        {100000000, 42, "100000000"},
        {100000001, 42, "100000000"},
        {99999999, 42, "42"},
        {-3, 0, "0"},
        {5, -7, "-7"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.cfid);
        TCodeFrame g(r.cfid);
        g.ProjectID = r.project;
        EXPECT_EQ(g.ProjectIDText(), r.text);
    }
    // Blanks around the number are trimmed first, while text that is not a number sets the project
    // to 0.
    f.SetProjectIDText(" 17 ");
    EXPECT_EQ(f.ProjectID, 17);
    f.SetProjectIDText("P17");
    EXPECT_EQ(f.ProjectID, 0);
}

TEST(CodeFrame, TextWithItsLineSeparator)
{
    // Character 31 works as a separator in place of CR LF.
    const QString us(QChar(31));
    struct Row
    {
        const char *name;
        QString separator;
        QString input;
        QStringList lines;
        QString text; // written back
    };
    // With CR LF as the separator, SetText also splits on a bare LF or a bare CR and drops a
    // trailing break, and Text writes CR LF back. With character 31, only that character splits,
    // CR LF stays inside a line, and an empty line between two separators is kept.
    const std::vector<Row> rows = {
        {"CR LF", "\r\n", "1=A\r\n2=B", {"1=A", "2=B"}, "1=A\r\n2=B"},
        {"CR LF, trailing break dropped", "\r\n", "1=A\r\n2=B\r\n", {"1=A", "2=B"}, "1=A\r\n2=B"},
        {"bare LF and CR also split",
         "\r\n",
         "1=A\n2=B\r3=C",
         {"1=A", "2=B", "3=C"},
         "1=A\r\n2=B\r\n3=C"},
        {"character 31", us, "1=A" + us + "2=B\r\nC", {"1=A", "2=B\r\nC"}, "1=A" + us + "2=B\r\nC"},
        {"character 31, empty line kept",
         us,
         "1=A" + us + us + "2=B",
         {"1=A", "", "2=B"},
         "1=A" + us + us + "2=B"},
        {"empty", "\r\n", "", {}, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TCodeFrame f;
        f.SetLineBreak(r.separator);
        f.SetText(r.input);
        EXPECT_EQ(f.Lines(), r.lines);
        EXPECT_EQ(f.Text(), r.text);
    }
}

TEST(CodeFrame, ListText)
{
    // A frame with no lines gives empty text, not a lone line break.
    EXPECT_EQ(TCodeFrame().ListText(" "), "");
    const TCodeFrame f = frameOf({"1=A", "99099=Don't know", "0=None", "5=B"});
    // Each line starts with a tab and ends with CR LF. Ordinary codes take the given separator,
    // while 99099 and 0 are written with ") " whatever separator is passed.
    EXPECT_EQ(f.ListText(" "), "\t1 A\r\n\t99099) Don't know\r\n\t0) None\r\n\t5 B\r\n");
    EXPECT_EQ(f.ListText(". "), "\t1. A\r\n\t99099) Don't know\r\n\t0) None\r\n\t5. B\r\n");
    // Every code that ListTextSpecialCodes returns gets the ") " form.
    for (int special : ListTextSpecialCodes()) {
        SCOPED_TRACE(special);
        EXPECT_TRUE(frameOf({QString::number(special) + "=x"}).ListText("-").contains(") x"));
    }
    // 99090 is not one of those codes, so it takes the given separator.
    EXPECT_EQ(frameOf({"99090=x"}).ListText("-"), "\t99090-x\r\n");
    // One code that is not a number makes the whole call throw; no partial text is returned.
    EXPECT_THROW(frameOf({"1=A", "b=B"}).ListText(" "), EConvertError);
}

TEST(CodeFrame, DefinitionText)
{
    TCodeFrame f = frameOf({"1=Yes", "2=No"}, 4);
    // Each line becomes the code, three blanks and the quoted text, followed by CR LF.
    EXPECT_EQ(f.DefinitionText(), "1   \"Yes\"\r\n2   \"No\"\r\n");

    // The open labels as the server sends them (RCode, RText, CFID).
    TMVDataSet labels;
    wire::OpenLabels.define(labels);
    labels.open();
    // Only label rows whose CFID matches the frame's 4 are appended after its lines; the row for
    // frame 5 is skipped.
    labels.appendRecord({8, "Two\r\nlines", 4});
    labels.appendRecord({9, "other frame", 5});
    labels.appendRecord({9, "say \"x\"\n", 4});
    // The frame only points at the local dataset, which stays alive through the call below.
    f.LabelData = &labels;
    // CR LF inside a label becomes the two characters backslash and n. A lone LF and the inner
    // quotes are written as they are.
    EXPECT_EQ(f.DefinitionText(), "1   \"Yes\"\r\n2   \"No\"\r\n8   \"Two\\nlines\"\r\n"
                                  "9   \"say \"x\"\n\"\r\n");
}

TEST(CodeFrame, ScriptArray)
{
    EXPECT_EQ(TCodeFrame().JSArray(), "[]");
    // The code is written as a number and the caption is quoted.
    EXPECT_EQ(frameOf({"1=Yes"}).JSArray(), "[{code:1, caption:\"Yes\"}]");

    // The markers become "posr", "posq" and "pose". The "$$#" marker must be handled before "$#",
    // which it contains, or the result would keep a stray '$'.
    TCodeFrame f = frameOf({"1=Pos $$# of $#, $@", "02=Two,", "3=x"});
    // Options of an item are appended after the caption of its line, as the third entry shows. The
    // code "02" is written as 2.
    f.SetItem(2, itemWith({"InputType=itNumber", "Max=10"}));
    EXPECT_EQ(f.JSArray(), "[{code:1, caption:\"Pos posr of posq, pose\"},"
                           "{code:2, caption:\"Two,\"},"
                           "{code:3, caption:\"x\", type:\"number\", max:10}]");
    // A code that is not a number makes the whole array fail.
    EXPECT_THROW(frameOf({"a=Yes"}).JSArray(), EConvertError);
}

TEST(CodeFrame, CopiesCloneItems)
{
    TCodeFrame f = frameOf({"1=A", "2=B"}, 9);
    f.Caption = "c";
    f.SetItem(1, itemWith({"Min=3"}));
    // A copy clones each item, so it gets a separate pointer with the same options, while lines
    // without an item stay null. CFID and Caption are copied too.
    TCodeFrame copy(f);
    ASSERT_NE(copy.Item(1), nullptr);
    EXPECT_NE(copy.Item(1), f.Item(1));
    EXPECT_EQ(copy.Item(0), nullptr);
    EXPECT_EQ(copy.Item(1)->lines(), QStringList{"Min=3"});
    EXPECT_EQ(copy.CFID, 9);
    EXPECT_EQ(copy.Caption, "c");

    TCodeFrame other(3);
    // AssignLines copies the lines and clones the items but keeps the target's own CFID.
    other.AssignLines(f);
    EXPECT_EQ(other.CFID, 3);
    EXPECT_EQ(other.Lines(), f.Lines());
    EXPECT_NE(other.Item(1), f.Item(1));
    other.AssignLines(other); // itself: nothing changes, nothing is freed
    ASSERT_NE(other.Item(1), nullptr);
    EXPECT_EQ(other.Item(1)->lines(), QStringList{"Min=3"});

    // Moving a line takes its item along; deleting frees it.
    other.Move(1, 0);
    EXPECT_EQ(other.Lines(), QStringList({"2=B", "1=A"}));
    ASSERT_NE(other.Item(0), nullptr);
    EXPECT_EQ(other.Item(1), nullptr);
    other.Delete(0);
    EXPECT_EQ(other.Lines(), QStringList{"1=A"});
    EXPECT_EQ(other.Item(0), nullptr);
    // An index equal to Count is out of range for Delete and Move.
    EXPECT_THROW(other.Delete(1), EMVError);
    EXPECT_THROW(other.Move(0, 1), EMVError);
    // -1 and Count are both out of range for every indexed accessor. Insert accepts Count as an
    // append, so its failing upper index is Count + 1.
    for (int bad : {-1, 1}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(other.Line(bad), EMVError);
        EXPECT_THROW(other.SetLine(bad, "x"), EMVError);
        EXPECT_THROW(other.Item(bad), EMVError);
        EXPECT_THROW(other.SetItem(bad, nullptr), EMVError);
        EXPECT_THROW(other.TakeItem(bad), EMVError);
        EXPECT_THROW(other.CodeStrAt(bad), EMVError);
        EXPECT_THROW(other.TextAt(bad), EMVError);
        EXPECT_THROW(other.CodeAtDef(bad), EMVError);
        EXPECT_THROW(other.Insert(bad == 1 ? 2 : -1, "x"), EMVError);
    }
}

TEST(CodeFrame, SaveAndLoadFrameRows)
{
    TMVDataSet ds;
    makeFrameDataSet(ds);
    TCodeFrame f = frameOf({"1=Yes", "2=No, never", "x=Other=text"}, 7);
    f.ProjectID = 31;
    // One row is written per line, with order numbers from 1. "x=Other=text" splits at its first
    // '='.
    f.SaveToDataSet(ds);
    // This id is written as its own project, not 31, matching what ProjectIDText gives. Its row is
    // appended after frame 7's rows.
    TCodeFrame big = frameOf({"5=Five"}, 100000000);
    big.ProjectID = 31;
    big.SaveToDataSet(ds);
    EXPECT_EQ(rowsOf(ds),
              QStringList({"31|7|1|1|Yes|0|0", "31|7|2|2|No, never|0|0", "31|7|3|x|Other=text|0|0",
                           "100000000|100000000|1|5|Five|0|0"}));

    ds.setFilter("QNumber=7");
    ds.setFiltered(true);
    TCodeFrame back(0);
    // Loading appends to the lines already held instead of clearing them, and it takes CFID and
    // ProjectID from the rows.
    back.Add("0=kept");
    back.LoadFromDataSet(ds);
    EXPECT_EQ(back.CFID, 7);
    EXPECT_EQ(back.ProjectID, 31);
    EXPECT_EQ(back.Lines(), QStringList({"0=kept", "1=Yes", "2=No, never", "x=Other=text"}));

    // Nothing selected: the frame keeps its id and lines.
    ds.setFilter("QNumber=8");
    TCodeFrame none(3);
    none.LoadFromDataSet(ds);
    EXPECT_EQ(none.CFID, 3);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(CodeFrame, ProjectIdThatIsNoNumberLoadsAsZero)
{
    TMVDataSet ds;
    makeFrameDataSet(ds);
    // A project cell that is not a number loads as 0 and overwrites the earlier 9; the id comes
    // from the row's number, 4.
    ds.appendRecord({"abc", 4, 1, "1", "A", 0, 0});
    TCodeFrame f;
    f.ProjectID = 9;
    f.LoadFromDataSet(ds);
    EXPECT_EQ(f.ProjectID, 0);
    EXPECT_EQ(f.CFID, 4);
}

TEST(CodeFrame, ItemOptionsRoundTrip)
{
    TMVDataSet options;
    makeOptionDataSet(options);
    TCodeFrame f = frameOf({"1=A", "2=B", "x=C", "4=D"}, 12);
    f.ProjectID = 8;
    f.SetItem(0, itemWith({"InputType=itNumber", "Max=10"}));
    f.SetItem(2, itemWith({"Title=t"}));
    f.SetItem(3, itemWith({})); // an item without options writes nothing
    f.SaveItemOptions(options, 12);
    EXPECT_EQ(rowsOf(options),
              QStringList({"8|12|1|InputType|itNumber", "8|12|1|Max|10", "8|12|-1|Title|t"}));
    // Saving also stores the frame's project on the item as text.
    EXPECT_EQ(f.Item(0)->ProjectID, "8");

    TCodeFrame back = frameOf({"1=A", "2=B", "x=C"}, 12);
    // The frame's QNo is set to 12, the question number the options were saved under.
    back.QNo = 12;
    back.LoadItemOptions(options);
    for (int i = 0; i < back.Count(); ++i)
        ASSERT_NE(back.Item(i), nullptr) << i;
    EXPECT_EQ(back.Item(0)->lines(), QStringList({"InputType=itNumber", "Max=10"}));
    EXPECT_EQ(back.Item(1)->count(), 0);
    EXPECT_EQ(back.Item(2)->lines(), QStringList{"Title=t"});
    EXPECT_EQ(back.Item(2)->Code, -1);
    EXPECT_EQ(back.Item(0)->QNo, 12);
    EXPECT_EQ(back.Item(0)->JSOptions(), ", type:\"number\", max:10");
}

TEST(CodeFrame, WriteToDocument)
{
    TRecordingOffice office;
    auto doc = office.newTextDocument();
    auto cursor = doc->text().createTextCursor();
    const TCodeFrame f = frameOf({"1=Yes", "99=Other", "x=Free = text"});
    // The first recorded call is the test's own cursor creation. After it, the style is set once,
    // then each line is written as "(code) text" followed by control character 1.
    f.WriteToDocument(*doc, doc->text(), *cursor);
    auto *rec = dynamic_cast<TRecordingDocument *>(doc.get());
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->calls(),
              QStringList({"createTextCursor", "ParaStyleName \"Index 3\"",
                           "insertString \"(1) Yes\"", "insertControlCharacter 1",
                           "insertString \"(99) Other\"", "insertControlCharacter 1",
                           "insertString \"(x) Free = text\"", "insertControlCharacter 1"}));
    // The style applies to the whole block, and each line ends at '|'.
    EXPECT_EQ(ContentLines(doc->content()),
              QStringList{"[Index 3] (1) Yes|(99) Other|(x) Free = text|"});
}

TEST(CodeFrame, DocumentLineWriters)
{
    TRecordingOffice office;
    auto doc = office.newTextDocument();
    TOfficeText &text = doc->text();
    auto cursor = text.createTextCursor();
    // The integer and text writers give the same "(code) text" form; the text form keeps "05" as
    // written.
    WriteCodeLine(text, *cursor, 5, "Five");
    WriteCodeLineText(text, *cursor, "05", "50%");
    // Input lines are "(code) caption : prefix (_________) suffix". An empty prefix or suffix
    // leaves its blank behind, and these writers keep the default "Standard" style.
    WriteInputLine(text, *cursor, -1, "Age", "about", "years");
    WriteInputLineText(text, *cursor, "x", "Name", "", "");
    EXPECT_EQ(ContentLines(doc->content()),
              QStringList{"[Standard] (5) Five|(05) 50%|(-1) Age : about (_________) years|"
                          "(x) Name :  (_________) |"});
}

// ---------------------------------------------------------------------------------------

TEST(CodeFrames, NewCFID)
{
    struct Row
    {
        std::vector<int> keys;
        int expected;
    };
    // The result is one past the largest key when that is at least 100001. A largest key below
    // 100000 gives 100001, and 100000 gives 100001 too.
    const std::vector<Row> rows = {
        {{}, 100001},
        {{-5, 3, 100007}, 100008},
        {{100000}, 100001},
        {{-200000, 5}, 100001},
        {{100001, 100003}, 100004},
        // nothing above the largest id: the first free one from 100001 up
        {{100001, 100002, 2147483647}, 100003},
        {{-5, 2147483647}, 100001},
    };
    for (const Row &r : rows) {
        TCodeFrames frames;
        for (int k : r.keys)
            frames.Add(k, std::make_unique<TCodeFrame>(k));
        EXPECT_EQ(frames.NewCFID(), r.expected);
    }
}

TEST(CodeFrames, OrderedByKeyAndReplacing)
{
    QStringList log;
    TCodeFrames frames;
    // The listener gets the key and the reason, and the returned handle is what
    // RemoveReleaseListener takes.
    const int listener = frames.AddReleaseListener([&log](int cfid, TFrameRelease why) {
        log << QStringLiteral("%1 %2")
                   .arg(why == TFrameRelease::frReplaced ? QStringLiteral("replaced")
                                                         : QStringLiteral("removed"))
                   .arg(cfid);
    });
    // Keys come back in ascending order whatever the order of adding.
    for (int k : {5, -5, 100001, 2})
        frames.Add(k, std::make_unique<TWatchedFrame>(k, &log));
    EXPECT_EQ(frames.Keys(), std::vector<int>({-5, 2, 5, 100001}));
    EXPECT_EQ(frames.KeyAt(1), 2);
    EXPECT_EQ(frames.FrameAt(2)->CFID, 5);
    EXPECT_EQ(frames.IndexOf(100001), 3);
    EXPECT_EQ(frames.IndexOf(3), -1);
    EXPECT_EQ(frames.FindFrame(4), nullptr);
    // An index at or past Count, or below 0, throws instead of returning null.
    EXPECT_THROW(frames.KeyAt(4), EMVError);
    EXPECT_THROW(frames.FrameAt(-1), EMVError);

    // The same frame stored again under its own key is kept, not freed.
    TCodeFrame *five = frames.FindFrame(5);
    // Add returns the frame it now holds.
    EXPECT_EQ(frames.Add(5, std::unique_ptr<TCodeFrame>(five)), five);
    EXPECT_EQ(frames.FindFrame(5), five);
    // ... and under another key it is refused: no frame is ever owned twice.
    EXPECT_THROW(frames.Add(6, std::unique_ptr<TCodeFrame>(five)), EMVError);
    EXPECT_EQ(frames.FindFrame(6), nullptr);
    // Nothing was released and no listener was called by the refused or repeated adds.
    EXPECT_TRUE(log.isEmpty());

    // A new frame under a held key: listeners hear of it before the old frame is freed.
    frames.Add(5, std::make_unique<TWatchedFrame>(50, &log));
    // The listener is told the key 5, and only then does the old frame log its own free.
    EXPECT_EQ(log, QStringList({"replaced 5", "freed 5"}));
    // Add does not overwrite the new frame's CFID, so 50 stays 50 under key 5.
    EXPECT_EQ(frames.FindFrame(5)->CFID, 50);
    log.clear();

    frames.Remove(2);
    frames.Remove(3); // absent: nothing
    // The absent key 3 produces neither a notification nor a free.
    EXPECT_EQ(log, QStringList({"removed 2", "freed 2"}));
    log.clear();

    frames.RemoveReleaseListener(listener);
    frames.Remove(-5);
    // Without a listener the frame is still freed, but nobody is told.
    EXPECT_EQ(log, QStringList({"freed -5"}));
    EXPECT_EQ(frames.Count(), 2);
}

TEST(CodeFrames, EnsureFrame)
{
    TCodeFrames frames;
    QList<int> changed;
    // Only EnsureFrame raises this handler, as the checks at the end of this test show.
    frames.OnFrameChanged = [&changed](TCodeFrame &f) { changed << f.CFID; };
    QStringList released;
    frames.AddReleaseListener(
        [&released](int cfid, TFrameRelease) { released << QString::number(cfid); });

    // Created when absent, with the given id; a copy of the lines and their items.
    TCodeFrame lines = frameOf({"1=A", "2=B"});
    lines.SetItem(1, itemWith({"Step=2"}));
    TCodeFrame *f = frames.EnsureFrame(100004, lines);
    ASSERT_EQ(frames.FindFrame(100004), f);
    EXPECT_EQ(f->CFID, 100004);
    EXPECT_EQ(f->Lines(), lines.Lines());
    ASSERT_NE(f->Item(1), nullptr);
    EXPECT_NE(f->Item(1), lines.Item(1));
    // Creation raises the change handler once.
    EXPECT_EQ(changed, QList<int>{100004});

    // Found when present: the same frame gets the new lines; its old items are freed.
    f->Caption = "kept";
    // Given a list of text lines, the existing frame keeps its Caption and takes the new lines,
    // and items from the old lines are dropped.
    EXPECT_EQ(frames.EnsureFrame(100004, QStringList{"9=Z"}), f);
    EXPECT_EQ(f->Lines(), QStringList{"9=Z"});
    EXPECT_EQ(f->Item(0), nullptr);
    EXPECT_EQ(f->Caption, "kept");
    EXPECT_EQ(changed, QList<int>({100004, 100004}));

    // Storing a frame's own lines again changes nothing and frees nothing.
    f->SetItem(0, itemWith({"Min=1"}));
    TCodeItem *item = f->Item(0);
    // Passing the frame's own lines keeps the same item pointer and frees nothing, yet it still
    // raises the change handler, which is why the count is 3.
    EXPECT_EQ(frames.EnsureFrame(100004, *f), f);
    EXPECT_EQ(f->Item(0), item);
    EXPECT_EQ(item->lines(), QStringList{"Min=1"});
    EXPECT_TRUE(released.isEmpty());
    EXPECT_EQ(changed.size(), 3);

    // Without a handler nothing is raised; other operations never raise it.
    frames.OnFrameChanged = nullptr;
    // With no handler set, the frame is still created with no lines.
    frames.EnsureFrame(3, QStringList{});
    frames.OnFrameChanged = [&changed](TCodeFrame &fr) { changed << fr.CFID; };
    // Neither Add nor the CSV load raises the handler, so the count stays at 3.
    frames.Add(4, std::make_unique<TCodeFrame>(4));
    TCSVDataSet csv;
    makeCsv(csv, {{"4", "x", "1"}});
    frames.LoadFromDataSet(csv);
    EXPECT_EQ(changed.size(), 3);
    EXPECT_TRUE(frames.FindFrame(3)->IsEmpty());
}

TEST(CodeFrames, LoadByQNumberAndSave)
{
    TMVDataSet ds;
    makeFrameDataSet(ds);
    ds.appendRecord({"31", 5, 1, "1", "Yes", 0, 0});
    ds.appendRecord({"31", 2, 1, "7", "Seven", 0, 0});
    ds.appendRecord({"31", 5, 2, "2", "No", 0, 0});
    TCodeFrames frames;
    // Rows are grouped by frame number, the frames end up in key order, each frame's lines follow
    // the row order, and the project comes from the rows.
    frames.LoadByQNumber("ignored", ds);
    EXPECT_EQ(frames.Keys(), std::vector<int>({2, 5}));
    EXPECT_EQ(frames.FindFrame(5)->Lines(), QStringList({"1=Yes", "2=No"}));
    EXPECT_EQ(frames.FindFrame(2)->Lines(), QStringList{"7=Seven"});
    EXPECT_EQ(frames.FindFrame(2)->ProjectID, 31);
    // The load leaves no filter behind and does not change the record count.
    EXPECT_EQ(ds.filter(), "");
    EXPECT_EQ(ds.recordCount(), 3);

    TMVDataSet out;
    makeFrameDataSet(out);
    // The output is closed on purpose, since saving opens it.
    out.close(); // saving opens it
    frames.Add(-1, std::make_unique<TCodeFrame>(frameOf({"3=Three"}, -1)));
    // Frames are written in key order under the given project text, and each saved frame's
    // ProjectID becomes 44.
    frames.SaveToDataSet("44", out);
    EXPECT_EQ(rowsOf(out), QStringList({"44|-1|1|3|Three|0|0", "44|2|1|7|Seven|0|0",
                                        "44|5|1|1|Yes|0|0", "44|5|2|2|No|0|0"}));
    EXPECT_EQ(frames.FindFrame(5)->ProjectID, 44);
}

// The load reads every row once; each frame must be what selecting its number's rows
// gives: rows in the dataset's order (its index order when it has one), the project of
// the number's first row, a row without a number in no frame (frame 0 still made).
TEST(CodeFrames, LoadByQNumberGivesWhatEachNumbersSelectionGives)
{
    TMVDataSet ds;
    makeFrameDataSet(ds);
    ds.appendRecord({"31", 5, 2, "2", "No", 0, 0});
    ds.appendRecord({"x", -5, 1, "1", "Row one", 0, 0});
    ds.appendRecord({"32", 5, 1, "1", "Yes", 0, 0});
    // The row with no frame number lands in no frame, yet frame 0 is still created.
    ds.appendRecord({"33", QVariant(), 1, "8", "Lost", 0, 0});
    ds.appendRecord({"34", 2, 1, "7", "Seven", 0, 0});
    ds.appendRecord({"35", -5, 2, "2", "Row two", 0, 0});
    // The test runs once in append order and once in "Ord" order, so the rows for frames -5 and 5
    // are read in a different order each time.
    for (const char *index : {"", "Ord"}) {
        SCOPED_TRACE(index);
        ds.setIndexFieldNames(QString::fromLatin1(index));
        TCodeFrames frames;
        frames.LoadByQNumber("ignored", ds);
        ASSERT_EQ(frames.Keys(), std::vector<int>({-5, 0, 2, 5}));
        expectFramesAsSelected(frames, ds);
        // Clears the filter the helper left on before the next run.
        ds.setFilter(QString());
    }
}

// Short ASCII texts, which a loaded packet keeps in its cells, are read where they lie; any
// other text (short with other characters, long, null) goes through its conversion. Both
// give the lines that selecting each number's rows gives.
TEST(CodeFrames, LoadByQNumberFromAPacketGivesWhatEachNumbersSelectionGives)
{
    TMVDataSet appended;
    makeFrameDataSet(appended);
    appended.appendRecord({"31", 5, 1, "1", "Yes", 0, 0});
    // Short texts that are not ASCII go through the conversion path.
    const QString e = QString::fromUtf8("\xc3\xa9");
    const QString size = QString::fromUtf8("Gr\xc3\xb6\xc3\x9f"
                                           "e");
    appended.appendRecord({"31", 5, 2, e, size, 0, 0});
    // This text is too long to be kept in its cell.
    appended.appendRecord({"31", 6, 1, "3", QString("long text ").repeated(8), 0, 0});
    // A null text gives "4=", and a null code below gives "=no code".
    appended.appendRecord({"31", 6, 2, "4", QVariant(), 0, 0});
    appended.appendRecord({"31", 6, 3, QVariant(), "no code", 0, 0});
    appended.appendRecord({"31", 5, 3, "", "", 0, 0});
    // Pending changes are merged so that the packet carries the rows as plain data.
    appended.mergeChangeLog();
    TMVDataSet ds;
    LoadDataSetFromPacket(ds, SaveDataSetToPacket(appended));
    TCodeFrames frames;
    frames.LoadByQNumber("ignored", ds);
    ASSERT_EQ(frames.Keys(), std::vector<int>({5, 6}));
    EXPECT_EQ(frames.FindFrame(5)->Lines(), QStringList({"1=Yes", e + "=" + size, "="}));
    EXPECT_EQ(frames.FindFrame(6)->Lines(),
              QStringList({"3=" + QString("long text ").repeated(8), "4=", "=no code"}));
    expectFramesAsSelected(frames, ds);
}

TEST(CodeFrames, CsvMerge)
{
    TCodeFrames frames;
    frames.Add(7, std::make_unique<TCodeFrame>(frameOf({"1=One", "9=Misc"}, 7)));
    frames.FindFrame(7)->Caption = "Seven";
    TCSVDataSet csv;
    makeCsv(csv, {{"7", "Other", "9"},
                  {"8", "Eight", "1"},
                  {" 7 ", "Two", "2"},
                  {"8", "Again", "1"},
                  {"7", "Trimmed", " 2 "}});
    frames.LoadFromDataSet(csv);
    // Code 9's text is replaced in place, and the new code 2 is appended. " 7 " is trimmed to
    // frame 7, and the later row for code 2 overwrites the earlier one.
    EXPECT_EQ(frames.FindFrame(7)->Lines(), QStringList({"1=One", "9=Other", "2=Trimmed"}));
    // The existing frame's caption is untouched because the CSV column fills line texts.
    EXPECT_EQ(frames.FindFrame(7)->Caption, "Seven");
    ASSERT_NE(frames.FindFrame(8), nullptr);
    // A new frame gets its key as its CFID, and its second row for code 1 replaces the first.
    EXPECT_EQ(frames.FindFrame(8)->CFID, 8);
    EXPECT_EQ(frames.FindFrame(8)->Lines(), QStringList{"1=Again"});
}

TEST(CodeFrames, CsvMergeComparesCodesAsNumbers)
{
    struct Row
    {
        const char *name;
        QString code;
    };
    // Each form reads as the number 9, so it merges into the existing "9" line. The line is
    // written back as "9", not in its CSV form.
    const std::vector<Row> rows = {
        {"leading zero", "09"},
        {"plus sign", "+9"},
        {"blanks and zeros", " 009 "},
        {"plain", "9"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TCodeFrames frames;
        frames.Add(7, std::make_unique<TCodeFrame>(frameOf({"1=One", "9=Misc"}, 7)));
        TCSVDataSet csv;
        makeCsv(csv, {{"7", "Merged", r.code}, {"8", "New", r.code}});
        frames.LoadFromDataSet(csv);
        EXPECT_EQ(frames.FindFrame(7)->Lines(), QStringList({"1=One", "9=Merged"}));
        EXPECT_EQ(frames.FindFrame(8)->Lines(), QStringList{"9=New"});
    }
}

TEST(CodeFrames, CsvMergeRefusesRowsThatAreNoNumbers)
{
    struct Row
    {
        const char *name;
        std::vector<QStringList> rows;
        const char *message;
    };
    const std::vector<Row> rows = {
        {"frame id", {{"7", "A", "1"}, {"x7", "B", "2"}}, "Line 3: \"x7\" is not a number"},
        {"code",
         {{"7", "A", "1"}, {"8", "B", "2"}, {"8", "C", "two"}},
         "Line 4: \"two\" is not a number"},
        {"empty code", {{"9", "A", ""}}, "Line 2: \"\" is not a number"},
        {"first bad row counts", {{"a", "A", "b"}}, "Line 2: \"a\" is not a number"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TCodeFrames frames;
        frames.Add(7, std::make_unique<TCodeFrame>(frameOf({"1=One"}, 7)));
        TCSVDataSet csv;
        makeCsv(csv, r.rows);
        try {
            frames.LoadFromDataSet(csv);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(), r.message);
        }
        // Nothing changed.
        EXPECT_EQ(frames.Keys(), std::vector<int>{7});
        EXPECT_EQ(frames.FindFrame(7)->Lines(), QStringList{"1=One"});
    }
}

TEST(CodeFrames, Rekey)
{
    TCodeFrames frames;
    for (int k : {5, -5, 3, 100003})
        frames.Add(k, std::make_unique<TCodeFrame>(k));
    TCodeFrame *five = frames.FindFrame(5);
    // All moves apply at once, so 3 can take key 5 while 5 moves to 2. Each frame's CFID follows
    // its new key.
    frames.Rekey({{5, 2}, {-5, -2}, {3, 5}});
    EXPECT_EQ(frames.Keys(), std::vector<int>({-2, 2, 5, 100003}));
    EXPECT_EQ(frames.FindFrame(2), five);
    EXPECT_EQ(five->CFID, 2);
    EXPECT_EQ(frames.FindFrame(5)->CFID, 5);
    EXPECT_EQ(frames.FindFrame(-2)->CFID, -2);

    // Refused as a whole: nothing moves.
    EXPECT_THROW(frames.Rekey({{2, 7}, {5, 7}}), EMVError); // one new key twice
    EXPECT_THROW(frames.Rekey({{2, 100003}}), EMVError);    // held by a staying frame
    EXPECT_THROW(frames.Rekey({{9, 10}}), EMVError);        // no such frame
    EXPECT_EQ(frames.Keys(), std::vector<int>({-2, 2, 5, 100003}));
    EXPECT_EQ(five->CFID, 2);
    // Swapping two keys is fine.
    frames.Rekey({{2, 5}, {5, 2}});
    EXPECT_EQ(frames.FindFrame(5), five);
}
