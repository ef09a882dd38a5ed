// The in-memory dataset: fields, cursor, editing, events, filter, index order, locate,
// bookmarks, change log and observers.
#include "mvdataset.h"
#include "mvpacket.h"
#include "mvtext.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>

namespace {

// ID integer, Name string(5), Flag Boolean.
class DataSetTest : public ::testing::Test
{
protected:
    // Each test gets a new fixture and so an open, empty dataset with these three fields. The
    // fields are defined before open() because adding a definition to an open dataset raises (see
    // OpeningWithoutDefinitionsRaises).
    void SetUp() override
    {
        // Tests address the fields by index: ID is 0, Name is 1, Flag is 2.
        ds.addFieldDef("ID", TFieldType::ftInteger);
        // The size 5 is kept as the field's size, but stored texts are not cut to it (see
        // TextIsNeverCutToTheFieldSize).
        ds.addFieldDef("Name", TFieldType::ftString, 5);
        ds.addFieldDef("Flag", TFieldType::ftBoolean);
        ds.open();
    }

    // Appends one row per pair, with Flag always false, then merges the change log so the rows
    // start as plain rows and changeCount starts at 0.
    void fill(const std::vector<std::pair<int, QVariant>> &rows)
    {
        for (const auto &[id, name] : rows)
            ds.appendRecord({id, name, false});
        // Without the merge every filled row would stay logged as inserted, and the changeCount
        // and rowState checks would count them.
        ds.mergeChangeLog();
    }

    // The visible rows' ID values walked with the cursor.
    QList<int> walkIds()
    {
        QList<int> ids;
        // Stops once next() has set eof. The cursor then stays on the last visible row, so callers
        // cannot expect it where it was before the walk.
        for (ds.first(); !ds.eof(); ds.next())
            ids << ds.fieldByName("ID")->asInteger();
        return ids;
    }

    // Each TEST_F gets its own fixture object, so no rows, filter, index or handlers carry over
    // between tests.
    TMVDataSet ds;
};

} // namespace

TEST_F(DataSetTest, FieldsAreFoundWithoutRegardToLetterCase)
{
    // findField gives nullptr for an unknown name, while fieldByName raises an error that names
    // the field.
    EXPECT_EQ(ds.findField("name"), ds.field(1));
    EXPECT_EQ(ds.fieldByName("NAME"), ds.field(1));
    EXPECT_EQ(ds.fieldIndex("flag"), 2);
    EXPECT_EQ(ds.findField("Missing"), nullptr);
    try {
        ds.fieldByName("Missing");
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), "Field 'Missing' not found");
    }
    // displayName gives the name as it was defined, not in the letter case used for the lookup.
    EXPECT_EQ(ds.field(1)->displayName(), "Name");
}

TEST_F(DataSetTest, ClosedDatasetRaisesANamedErrorForEveryAccess)
{
    // The one row is dropped by close(), so each operation below meets a closed dataset and not an
    // empty one.
    fill({{1, "a"}});
    ds.close();
    // Each operation is paired with a name so that SCOPED_TRACE reports which one failed to raise
    // or raised the wrong message.
    const std::vector<std::pair<const char *, std::function<void()>>> ops = {
        {"first", [&] { ds.first(); }},
        {"next", [&] { ds.next(); }},
        {"last", [&] { ds.last(); }},
        {"recordCount", [&] { (void)ds.recordCount(); }},
        {"field value", [&] { (void)ds.field(0)->asString(); }},
        {"field null", [&] { (void)ds.field(0)->isNull(); }},
        {"set field", [&] { ds.field(0)->setAsInteger(1); }},
        {"edit", [&] { ds.edit(); }},
        {"insert", [&] { ds.insert(); }},
        {"append", [&] { ds.append(); }},
        {"post", [&] { ds.post(); }},
        {"delete", [&] { ds.deleteRecord(); }},
        {"locate", [&] { ds.locate("ID", 1); }},
        {"bookmark", [&] { (void)ds.bookmark(); }},
        {"rowValue", [&] { (void)ds.rowValue(0, 0); }},
    };
    for (const auto &[name, op] : ops) {
        SCOPED_TRACE(name);
        try {
            op();
            // Reached only when the operation returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(e.message(), "Cannot perform this operation on a closed dataset");
        }
    }
    // Unlike the operations above, eof and isEmpty answer on a closed dataset, and both are true.
    EXPECT_TRUE(ds.eof());
    EXPECT_TRUE(ds.isEmpty());
}

TEST_F(DataSetTest, CloseKeepsDefinitionsFilterAndIndexAndDropsRows)
{
    // After fill the cursor is on the last row. With the index on ID and the filter Name='a', the
    // visible order is 1, 3.
    fill({{2, "b"}, {1, "a"}, {3, "a"}});
    ds.setIndexFieldNames("ID");
    ds.setFilter("Name='a'");
    ds.setFiltered(true);
    // This edit is posted and logged before close(), so the zero changeCount after reopening shows
    // that close() drops the log as well as the rows.
    ds.edit();
    ds.field(1)->setAsString("z");
    ds.post();
    ds.close();
    EXPECT_EQ(ds.state(), TDataSetState::dsInactive);
    EXPECT_EQ(ds.fieldCount(), 3);
    EXPECT_EQ(ds.filter(), "Name='a'");
    EXPECT_TRUE(ds.filtered());
    EXPECT_EQ(ds.indexFieldNames(), "ID");
    ds.open();
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_TRUE(ds.eof());
    ds.appendRecord({9, "a", true});
    ds.appendRecord({8, "b", true});
    ds.appendRecord({7, "a", true});
    // The filter and the index kept across close() apply to the new rows: 8 has Name 'b' and is
    // hidden, and 7 sorts before 9.
    EXPECT_EQ(walkIds(), (QList<int>{7, 9}));
}

TEST_F(DataSetTest, CursorMovesOverVisibleRows)
{
    fill({{1, "a"}, {2, "b"}, {3, "c"}});
    ds.first();
    // bof is true after first(). prior() on the first row keeps bof and stays on ID 1.
    EXPECT_TRUE(ds.bof());
    EXPECT_FALSE(ds.eof());
    ds.prior();
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(ds.field(0)->asInteger(), 1);
    ds.next();
    ds.next();
    // recNo is zero-based: two next() calls from row 0 give 2, the third row.
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_FALSE(ds.eof());
    // next() past the last row sets eof but leaves the cursor on that row, so ID 3 is still read.
    ds.next();
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.field(0)->asInteger(), 3);
    // last() sets eof as well, so a loop that starts with last() and tests eof runs no body.
    ds.last();
    EXPECT_TRUE(ds.eof());
    ds.prior();
    EXPECT_EQ(ds.field(0)->asInteger(), 2);
    // setRecNo takes the same zero-based number that recNo reports.
    ds.setRecNo(0);
    EXPECT_EQ(ds.field(0)->asInteger(), 1);
    // Row access by index does not move the cursor.
    EXPECT_EQ(ds.rowValue(2, 1).toString(), "c");
    // Both calls take (row, column). With no filter the visible row 1 is ID 2.
    EXPECT_EQ(ds.visibleValue(1, 0).toInt(), 2);
    EXPECT_EQ(ds.field(0)->asInteger(), 1);
}

TEST_F(DataSetTest, InsertGoesBeforeTheCurrentRowAndAppendAtTheEnd)
{
    fill({{1, "a"}, {3, "c"}});
    ds.first();
    // The cursor is on ID 3, so insert() places the new row before it, between 1 and 3.
    ds.next();
    ds.insert();
    ds.field(0)->setAsInteger(2);
    ds.post();
    // After post the cursor stays on the inserted row.
    EXPECT_EQ(ds.field(0)->asInteger(), 2);
    ds.append();
    ds.field(0)->setAsInteger(4);
    ds.post();
    // append() adds the row at the end, and after the post the cursor is on that row instead of
    // past it, so eof is false.
    EXPECT_FALSE(ds.eof()); // on the new row
    EXPECT_EQ(walkIds(), (QList<int>{1, 2, 3, 4}));
    // walkIds left the cursor on ID 4, so the rows become 1, 2, 3, 0, 4.
    ds.insertRecord({0, "z", true});
    // Before the current row, the last one.
    EXPECT_EQ(ds.rowValue(3, 0).toInt(), 0);
    EXPECT_EQ(ds.rowValue(4, 0).toInt(), 4);
}

TEST_F(DataSetTest, RowWithAValueItCannotTakeIsNotLeftPending)
{
    // The first value is taken before the second fails: the half-filled row must not be
    // posted later by a move or a post.
    struct Case
    {
        const char *name;
        std::function<void(TMVDataSet &)> add;
    };
    const std::vector<Case> cases = {
        {"append",
         [](TMVDataSet &d) {
             // ID 5 and Name "e" are taken, then "maybe" fails to convert for the Boolean Flag,
             // which raises EConvertError.
             d.appendRecord({5, "e", "maybe"});
         }},
        {"insert",
         [](TMVDataSet &d) {
             d.insertRecord({5, "e", "maybe"});
         }},
        {"append, text in an integer", [](TMVDataSet &d) { d.appendRecord({"x5"}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Closing and reopening drops the rows, so each case starts from the same two rows.
        ds.close();
        ds.open();
        fill({{1, "a"}, {2, "b"}});
        // The cursor is on ID 2 before the failing add and must be back on it afterwards.
        ds.last();
        EXPECT_THROW(c.add(ds), EConvertError);
        EXPECT_EQ(ds.state(), TDataSetState::dsBrowse);
        EXPECT_EQ(ds.field(0)->asInteger(), 2); // back on the row it was on
        ds.first();
        // If the half-filled row were still pending this post would write it, and walkIds would
        // show a third ID.
        ds.post();
        EXPECT_EQ(walkIds(), (QList<int>{1, 2}));
        // fill merged the log, so any logged change here would come from the failed add.
        EXPECT_EQ(ds.changeCount(), 0);
    }
}

TEST_F(DataSetTest, MovingOffAnEditedRowPostsIt)
{
    fill({{1, "a"}, {2, "b"}});
    ds.first();
    ds.edit();
    ds.field(1)->setAsString("new");
    // next() posts the pending edit itself, with no explicit post.
    ds.next();
    EXPECT_EQ(ds.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.rowValue(0, 1).toString(), "new");
    // An insert with nothing typed is dropped, not posted.
    ds.append();
    ds.first();
    // The append followed by first() with no value set leaves the count at 2.
    EXPECT_EQ(ds.recordCount(), 2);
}

TEST_F(DataSetTest, EditingOutsideEditModeRaises)
{
    fill({{1, "a"}});
    try {
        // The dataset is in browse state after fill, and a field can only be set after edit,
        // insert or append.
        ds.field(1)->setAsString("x");
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), "Dataset not in edit or insert mode");
    }
    // This deletes the only row. A second delete on the now empty dataset raises.
    ds.deleteRecord();
    EXPECT_THROW(ds.deleteRecord(), EDatabaseError);
}

TEST_F(DataSetTest, TextIsNeverCutToTheFieldSize)
{
    const QString longText(1000, u'x');
    ds.appendRecord({1, longText, false});
    // All 1000 characters are kept, although size() still reports the defined 5.
    EXPECT_EQ(ds.field(1)->asString(), longText);
    EXPECT_EQ(ds.field(1)->size(), 5);
}

TEST_F(DataSetTest, FieldTextFormsAndConversions)
{
    TMVDataSet t;
    t.addFieldDef("S", TFieldType::ftString, 10);
    t.addFieldDef("I", TFieldType::ftInteger);
    t.addFieldDef("F", TFieldType::ftFloat);
    t.addFieldDef("B", TFieldType::ftBoolean);
    t.addFieldDef("D", TFieldType::ftDate);
    t.addFieldDef("DT", TFieldType::ftDateTime);
    t.open();
    // The values are, in order, text, integer, float, Boolean, date and date-time in UTC.
    t.appendRecord({"12x", 42, 0.1, true, QDate(2024, 1, 1),
                    QDateTime(QDate(2024, 1, 1), QTime(18, 0), Qt::UTC)});
    EXPECT_EQ(t.field(1)->asString(), "42");
    EXPECT_EQ(t.field(2)->asString(), "0.1");
    // A Boolean reads as "True" with a capital letter, a date in ISO form, and a date-time as date
    // and time joined by a space.
    EXPECT_EQ(t.field(3)->asString(), "True");
    EXPECT_EQ(t.field(4)->asString(), "2024-01-01");
    EXPECT_EQ(t.field(5)->asString(), "2024-01-01 18:00:00");
    // Days since 30 December 1899 by plain arithmetic.
    EXPECT_DOUBLE_EQ(t.field(4)->asFloat(), 45292.0);
    // 18:00 is three quarters of a day, so the date-time is 45292 + 0.75.
    EXPECT_DOUBLE_EQ(t.field(5)->asFloat(), 45292.75);
    EXPECT_EQ(t.field(5)->asDateTime(), QDateTime(QDate(2024, 1, 1), QTime(18, 0), Qt::UTC));
    // asInteger on text that is not a whole number raises EConvertError, and the message quotes
    // the text.
    try {
        (void)t.field(0)->asInteger();
        ADD_FAILURE() << "no error";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), "'12x' is not a valid integer value");
    }
    EXPECT_EQ(t.field(1)->asFloat(), 42.0);

    t.edit();
    struct Bad
    {
        int field;
        QString text;
    };
    // Each text fails for its field: a decimal or letters for the integer, "99999999999" because
    // it lies beyond the int range, a comma as decimal separator for the float, "maybe" for the
    // Boolean and month 13 for the date.
    for (const Bad &b : std::vector<Bad>{{1, "4.5"},
                                         {1, "abc"},
                                         {1, "99999999999"},
                                         {2, "1,5"},
                                         {3, "maybe"},
                                         {4, "2024-13-01"}}) {
        SCOPED_TRACE(b.text.toStdString());
        EXPECT_THROW(t.field(b.field)->setAsString(b.text), EConvertError);
    }
    // Surrounding spaces are accepted for an integer, and "false" in lowercase is accepted for a
    // Boolean.
    t.field(1)->setAsString(" -7 ");
    t.field(3)->setAsString("false");
    // An empty text sets the float to null, and asString of that null gives "".
    t.field(2)->setAsString("");
    t.post();
    EXPECT_EQ(t.field(1)->asInteger(), -7);
    EXPECT_FALSE(t.field(3)->asBoolean());
    EXPECT_TRUE(t.field(2)->isNull());
    EXPECT_EQ(t.field(2)->asString(), "");
}

TEST_F(DataSetTest, FilterTable)
{
    // Row 4 has a null Name and row 6 holds the text "7", for the cases that mix nulls and numbers
    // with text.
    fill({{1, "Ann"}, {2, "bob"}, {3, "ANN"}, {4, QVariant()}, {5, "O'Neil"}, {6, "7"}});
    struct Case
    {
        const char *filter;
        QList<int> ids;
    };
    const std::vector<Case> cases = {
        {"ID=2", {2}},
        {"id = 3", {3}},
        {"Name='ann'", {1, 3}},
        {"NAME='Ann' and ID=3", {3}},
        {"Name='ann' AND id=1", {1}},
        {"Name='O''Neil'", {5}},
        {"Name=7", {6}},
        {"ID='4'", {4}},
        {"ID=99", {}},
        {"Name=''", {}},
        {"", {1, 2, 3, 4, 5, 6}},
    };
    // Filtering is switched on once, so each setFilter below changes the visible rows at once.
    ds.setFiltered(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        // Each case uses the same six rows. Field names and "and" match in any letter case, and
        // text compares without regard to case ('ann' finds Ann and ANN). A doubled quote stands
        // for one quote, an unquoted 7 matches the text "7", the quoted '4' matches integer 4, ''
        // does not match the null Name, and an empty filter shows every row.
        ds.setFilter(c.filter);
        EXPECT_EQ(walkIds(), c.ids);
        EXPECT_EQ(ds.recordCount(), c.ids.size());
    }
    ds.setFilter("ID=2");
    // With filtering off the filter text is kept but hides nothing, so all 6 rows count.
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 6);
    EXPECT_EQ(ds.rowCount(), 6);
}

TEST_F(DataSetTest, BadFiltersRaise)
{
    // Each text is rejected by setFilter itself, although filtering is still off: a bare name, a
    // missing value, an unclosed quote, "or", a missing field name and a trailing "and".
    for (const char *bad : {"ID", "ID=", "Name='open", "ID=1 or ID=2", "=3", "ID=1 and"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ds.setFilter(bad), EDatabaseError);
    }
    ds.setFiltered(true);
    // With filtering on, a filter that names an unknown field raises too.
    EXPECT_THROW(ds.setFilter("Nope=1"), EDatabaseError);
}

TEST_F(DataSetTest, FilterHidesRowsFromLocateAndFollowsEdits)
{
    fill({{1, "a"}, {2, "b"}, {3, "a"}});
    ds.setFilter("Name='a'");
    ds.setFiltered(true);
    // ID 2 has Name 'b' and is hidden by the filter, so locate does not find it.
    EXPECT_FALSE(ds.locate("ID", 2));
    EXPECT_TRUE(ds.locate("ID", 3));
    // The current row edited out of the filter leaves the view.
    ds.edit();
    ds.field(1)->setAsString("x");
    ds.post();
    EXPECT_EQ(walkIds(), (QList<int>{1}));
    // A new matching row joins it.
    ds.appendRecord({4, "A", false});
    EXPECT_EQ(walkIds(), (QList<int>{1, 4}));
}

TEST_F(DataSetTest, IndexOrdersTextByCodeUnitsWithNullsFirst)
{
    const QList<QVariant> names = {"a",
                                   "B",
                                   "_",
                                   QVariant(),
                                   "Z",
                                   QString::fromUtf8("é"),
                                   "",
                                   QString::fromUtf8("\xF0\x9F\x98\x80"),
                                   QString(QChar(0xFF5E))};
    // The IDs run 1 to 9 in the order of the names above.
    int id = 1;
    for (const QVariant &n : names)
        ds.appendRecord({id++, n, false});
    // The index field is named in lowercase and still found.
    ds.setIndexFieldNames("name");
    QStringList got;
    QList<bool> nulls;
    for (ds.first(); !ds.eof(); ds.next()) {
        got << ds.field(1)->asString();
        nulls << ds.field(1)->isNull();
    }
    // Null, then "", then ordinal UTF-16: a surrogate pair (D83D) sorts before U+FF5E.
    const QStringList expected = {"",
                                  "",
                                  "B",
                                  "Z",
                                  "_",
                                  "a",
                                  QString::fromUtf8("é"),
                                  QString::fromUtf8("\xF0\x9F\x98\x80"),
                                  QString(QChar(0xFF5E))};
    EXPECT_EQ(got, expected);
    // Both texts read as "", and only isNull tells the null row, which comes first, from the real
    // empty text that follows it.
    EXPECT_TRUE(nulls[0]);
    EXPECT_FALSE(nulls[1]);
}

TEST_F(DataSetTest, IndexOnSeveralFieldsIsStableAndKeptWhileAppending)
{
    // Fields are separated by a semicolon: rows order by Flag, false first, then by Name.
    ds.setIndexFieldNames("Flag;Name");
    ds.appendRecord({1, "b", true});
    ds.appendRecord({2, "a", true});
    ds.appendRecord({3, "b", false});
    ds.appendRecord({4, "b", true});
    // ID 3 is the only false row. Among the true rows "a" (ID 2) comes before "b", and the two "b"
    // rows keep their append order, 1 then 4.
    EXPECT_EQ(walkIds(), (QList<int>{3, 2, 1, 4}));
    ds.appendRecord({5, "a", false});
    // ID 5 (false, "a") is placed before ID 3 at once, without setting the index again.
    EXPECT_EQ(walkIds(), (QList<int>{5, 3, 2, 1, 4}));
    // Numbers sort by value, not by text.
    ds.setIndexFieldNames("ID");
    ds.appendRecord({10, "x", false});
    ds.appendRecord({9, "x", false});
    // 9 comes before 10 by value, although as text "10" would sort first.
    EXPECT_EQ(walkIds(), (QList<int>{1, 2, 3, 4, 5, 9, 10}));
    // One unknown name in the list makes the whole setting raise.
    EXPECT_THROW(ds.setIndexFieldNames("ID;Nope"), EDatabaseError);
}

TEST_F(DataSetTest, IndexChangeKeepsTheCurrentRow)
{
    fill({{3, "c"}, {1, "a"}, {2, "b"}});
    // The cursor is on ID 3, the first row in append order.
    ds.first();
    ds.setIndexFieldNames("ID");
    EXPECT_EQ(ds.field(0)->asInteger(), 3);
    // Ordered by ID, ID 3 moves to position 2 and the cursor moves with it.
    EXPECT_EQ(ds.recNo(), 2);
}

TEST_F(DataSetTest, LocateTable)
{
    fill({{1, "Ann"}, {2, "bob"}, {3, "ann"}, {4, QVariant()}, {5, "Bob"}});
    struct Case
    {
        const char *name;
        QString fields;
        QVariantList values;
        // A bitwise OR of lo* flags, where 0 means an exact, case-sensitive match.
        int options;
        int expectedId; // 0: not found
    };
    const std::vector<Case> cases = {
        {"integer", "ID", {3}, 0, 3},
        {"integer as text", "id", {"3"}, 0, 3},
        {"text exact", "Name", {"ann"}, 0, 3},
        {"text case-insensitive finds the first", "Name", {"ANN"}, loCaseInsensitive, 1},
        {"text case counts", "Name", {"ANN"}, 0, 0},
        {"two fields", "Name;ID", {"bob", 5}, loCaseInsensitive, 5},
        {"two fields, no row", "Name;ID", {"bob", 1}, 0, 0},
        {"null", "Name", {QVariant()}, 0, 4},
        {"partial key", "Name", {"b"}, loPartialKey | loCaseInsensitive, 2},
        {"float for integer", "ID", {2.0}, 0, 2},
        {"no match", "ID", {42}, 0, 0},
        {"not a number", "ID", {"x"}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on ID 2, so a failed locate is seen as the cursor still on ID 2.
        ds.setRecNo(1);
        // Among the cases, "ANN" without regard to case finds ID 1 before ID 3, the partial key
        // "b" finds "bob" (ID 2) before "Bob", the float 2.0 matches integer 2, and "x" against an
        // integer is no match rather than an error.
        const bool found = ds.locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.expectedId != 0);
        // A failed locate leaves the cursor where it was.
        EXPECT_EQ(ds.field(0)->asInteger(), found ? c.expectedId : 2);
    }
    // An unknown field name raises instead of giving false.
    EXPECT_THROW(ds.locate("Nope", 1), EDatabaseError);
}

TEST_F(DataSetTest, LocateFollowsChangedRows)
{
    fill({{1, "a"}, {2, "b"}});
    // The cursor is now on ID 2, which the edit below renames to "c".
    ASSERT_TRUE(ds.locate("Name", "b"));
    ds.edit();
    ds.field(1)->setAsString("c");
    ds.post();
    EXPECT_FALSE(ds.locate("Name", "b"));
    EXPECT_TRUE(ds.locate("Name", "c"));
    // The new ID 3 is the only row that still has "b".
    ds.appendRecord({3, "b", false});
    ASSERT_TRUE(ds.locate("Name", "b"));
    EXPECT_EQ(ds.field(0)->asInteger(), 3);
    // The cursor is on ID 3 after the locate, so this deletes that row.
    ds.deleteRecord();
    EXPECT_FALSE(ds.locate("Name", "b"));
    // With an index, locate finds the first row in index order.
    ds.appendRecord({0, "c", false});
    ds.setIndexFieldNames("ID");
    ASSERT_TRUE(ds.locate("Name", "c"));
    // Rows 2 and 0 both have "c". In ID order ID 0 comes first, so locate finds it and not ID 2.
    EXPECT_EQ(ds.field(0)->asInteger(), 0);
}

TEST_F(DataSetTest, BookmarksSurviveOtherRowsAndDieWithTheirOwn)
{
    fill({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    // Position 2 holds ID 3 and position 3 holds ID 4.
    ds.setRecNo(2);
    const auto mark3 = ds.bookmark();
    ds.setRecNo(3);
    const auto mark4 = ds.bookmark();
    ds.first();
    // Deleting ID 1, inserting ID 0 and ordering by Name all shift positions, yet both bookmarks
    // still find their own rows.
    ds.deleteRecord();
    ds.insertRecord({0, "z", false});
    ds.setIndexFieldNames("Name");
    EXPECT_TRUE(ds.bookmarkValid(mark3));
    ASSERT_TRUE(ds.gotoBookmark(mark3));
    EXPECT_EQ(ds.field(0)->asInteger(), 3);
    // The cursor is on ID 3 after gotoBookmark, so this deletes that row. gotoBookmark then
    // returns false rather than raising.
    ds.deleteRecord();
    EXPECT_FALSE(ds.bookmarkValid(mark3));
    EXPECT_FALSE(ds.gotoBookmark(mark3));
    ASSERT_TRUE(ds.gotoBookmark(mark4));
    EXPECT_EQ(ds.field(0)->asInteger(), 4);
    // Reopening drops every row, and with them every bookmark taken before.
    ds.close();
    ds.open();
    EXPECT_FALSE(ds.bookmarkValid(mark4));
}

TEST_F(DataSetTest, DeletingMovesToTheNextRowAndDeletesAll)
{
    fill({{1, "a"}, {2, "b"}, {3, "c"}});
    // The cursor is on ID 2, and deleting it moves the cursor to the next row, ID 3.
    ds.setRecNo(1);
    ds.deleteRecord();
    EXPECT_EQ(ds.field(0)->asInteger(), 3);
    // ID 3 was the last row, so the cursor falls back to the row that is now last, ID 1.
    ds.deleteRecord();
    EXPECT_EQ(ds.field(0)->asInteger(), 1);
    // There is no next() in this loop: each delete moves the cursor itself, and eof is set once no
    // row is left.
    for (ds.first(); !ds.eof();)
        ds.deleteRecord();
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_EQ(ds.recordCount(), 0);
}

TEST_F(DataSetTest, ChangeLogStates)
{
    fill({{1, "a"}, {2, "b"}, {3, "c"}});
    ds.first();
    ds.edit();
    ds.field(1)->setAsString("A");
    ds.post();
    ds.edit();
    ds.field(1)->setAsString("AA");
    ds.post();
    // Two posted edits keep one rsChanged entry, and its old values are those from before the
    // first edit.
    EXPECT_EQ(ds.rowState(0), TRowState::rsChanged);
    EXPECT_EQ(ds.rowOldValues(0).value(1).toString(), "a"); // the values before any change
    // The new row lands at row 3. Editing it afterwards keeps it rsInserted and not rsChanged.
    ds.appendRecord({4, "d", false});
    ds.edit();
    ds.field(1)->setAsString("D");
    ds.post();
    EXPECT_EQ(ds.rowState(3), TRowState::rsInserted);
    // A new row deleted again leaves no trace; a changed row leaves its first values.
    ds.deleteRecord();
    ds.first();
    // This deletes ID 1, the changed row. Its entry is the single deletion counted by changeCount.
    ds.deleteRecord();
    ASSERT_EQ(ds.deletedLog().size(), 1);
    EXPECT_EQ(ds.deletedLog()[0].oldValues.value(1).toString(), "a");
    EXPECT_EQ(ds.changeCount(), 1);
    // An edit that changes nothing logs nothing.
    ds.edit();
    // Row 0 is now ID 2 with "b", so setting "b" again leaves its state rsPlain.
    ds.field(1)->setAsString("b");
    ds.post();
    EXPECT_EQ(ds.rowState(0), TRowState::rsPlain);
    ds.mergeChangeLog();
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_TRUE(ds.deletedLog().isEmpty());
}

TEST_F(DataSetTest, EventsCanBeDetachedAndReattached)
{
    QStringList log;
    // Gives a handler that appends the given name to log. log is captured by reference, so it must
    // outlive the handlers.
    auto handler = [&](const char *name) { return [&log, name](TMVDataSet &) { log << name; }; };
    ds.beforePost = handler("beforePost");
    ds.afterPost = handler("afterPost");
    ds.afterInsert = handler("afterInsert");
    ds.beforeDelete = handler("beforeDelete");
    ds.beforeCancel = handler("beforeCancel");
    ds.afterCancel = handler("afterCancel");
    // appendRecord fires afterInsert, then beforePost and afterPost. append, cancel and
    // deleteRecord fire the rest of the expected sequence.
    ds.appendRecord({1, "a", false});
    ds.append();
    ds.cancel();
    ds.deleteRecord();
    EXPECT_EQ(log, (QStringList{"afterInsert", "beforePost", "afterPost", "afterInsert",
                                "beforeCancel", "afterCancel", "beforeDelete"}));

    // Loading rows with the handlers detached writes nothing back.
    const TDataSetEvent keep = ds.beforePost;
    // An empty value detaches a handler, and the value kept above can be assigned back later.
    ds.beforePost = {};
    ds.afterInsert = {};
    log.clear();
    ds.appendRecord({2, "b", false});
    // Only afterPost is still attached, so appendRecord logs only that.
    EXPECT_EQ(log, QStringList{"afterPost"});
    ds.beforePost = keep;
    log.clear();
    ds.edit();
    // edit followed by post with no change still fires both post handlers, including the
    // reattached beforePost.
    ds.post();
    EXPECT_EQ(log, (QStringList{"beforePost", "afterPost"}));
}

TEST_F(DataSetTest, AbortStopsPostAndDeleteSilently)
{
    fill({{1, "a"}});
    // abort() from beforePost stops the post without an exception: post returns false and the
    // dataset stays in edit.
    ds.beforePost = [](TMVDataSet &) { TMVDataSet::abort(); };
    ds.edit();
    ds.field(1)->setAsString("x");
    EXPECT_FALSE(ds.post());
    EXPECT_EQ(ds.state(), TDataSetState::dsEdit);
    // cancel restores "a", so the aborted post wrote nothing.
    ds.cancel();
    EXPECT_EQ(ds.field(1)->asString(), "a");

    ds.beforeDelete = [](TMVDataSet &) { TMVDataSet::abort(); };
    // abort() from beforeDelete makes deleteRecord return false and keeps the row.
    EXPECT_FALSE(ds.deleteRecord());
    EXPECT_EQ(ds.recordCount(), 1);
}

TEST_F(DataSetTest, CancelFromInsideBeforePostAndAfterInsert)
{
    fill({{1, "a"}});
    // cancel() inside beforePost ends the post: post returns false, the appended row is dropped
    // and the cursor is back on ID 1.
    ds.beforePost = [](TMVDataSet &d) { d.cancel(); };
    ds.append();
    ds.field(0)->setAsInteger(2);
    EXPECT_FALSE(ds.post());
    EXPECT_EQ(ds.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.field(0)->asInteger(), 1);

    ds.beforePost = {};
    int inserts = 0;
    // The handler counts its calls and cancels the insert that fired it, so insert() returns in
    // browse state.
    ds.afterInsert = [&](TMVDataSet &d) {
        ++inserts;
        d.cancel();
    };
    ds.insert();
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(ds.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.recordCount(), 1);
    // appendRecord starts with its own insert, which the handler cancels, so its values are never
    // posted.
    ds.appendRecord({3, "c", false}); // the insert was cancelled: nothing is posted
    EXPECT_EQ(ds.recordCount(), 1);
}

namespace {

// Records row insertions, removals, changes and resets as text, and ignores cursor and state
// changes.
struct Recorder : IDataSetObserver
{
    QStringList events;
    void dataSetReset(TMVDataSet &) override { events << "reset"; }
    // f and l are the first and last row indexes, so a single row at 2 is logged as "inserted
    // 2-2".
    void rowsInserted(TMVDataSet &, int f, int l) override
    {
        events << QStringLiteral("inserted %1-%2").arg(f).arg(l);
    }
    void rowsRemoved(TMVDataSet &, int f, int l) override
    {
        events << QStringLiteral("removed %1-%2").arg(f).arg(l);
    }
    void rowChanged(TMVDataSet &, int r) override { events << QStringLiteral("changed %1").arg(r); }
    void currentChanged(TMVDataSet &, int) override {}
    void stateChanged(TMVDataSet &) override {}
};

} // namespace

TEST_F(DataSetTest, HandlerThatKeepsCallingItsOwnOperationGetsAnError)
{
    // Each handler calls again, without end, the operation that fired it: a named error
    // instead of a stack overflow.
    struct Case
    {
        const char *name;
        std::function<void(TMVDataSet &)> attach;
        std::function<void(TMVDataSet &)> act;
    };
    // Puts the first row into edit with a changed Name, so that post and cancel have an edit to
    // act on.
    const auto editFirst = [](TMVDataSet &d) {
        d.edit();
        d.field(1)->setAsString("x");
    };
    const std::vector<Case> cases = {
        {"post from before post",
         [](TMVDataSet &d) { d.beforePost = [](TMVDataSet &x) { x.post(); }; },
         [&](TMVDataSet &d) {
             editFirst(d);
             d.post();
         }},
        {"navigation from before post",
         [](TMVDataSet &d) { d.beforePost = [](TMVDataSet &x) { x.next(); }; },
         [&](TMVDataSet &d) {
             editFirst(d);
             d.post();
         }},
        {"filter from before post",
         [](TMVDataSet &d) {
             // Flipping filtered on every call changes the view each time, so every call repeats
             // the same work rather than finding the setting already in place.
             d.beforePost = [](TMVDataSet &x) {
                 x.setFilter("ID=1");
                 x.setFiltered(!x.filtered());
             };
         },
         [&](TMVDataSet &d) {
             editFirst(d);
             d.post();
         }},
        {"cancel from before cancel",
         [](TMVDataSet &d) { d.beforeCancel = [](TMVDataSet &x) { x.cancel(); }; },
         [&](TMVDataSet &d) {
             editFirst(d);
             d.cancel();
         }},
        {"delete from before delete",
         [](TMVDataSet &d) { d.beforeDelete = [](TMVDataSet &x) { x.deleteRecord(); }; },
         [](TMVDataSet &d) { d.deleteRecord(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMVDataSet t;
        t.addFieldDef("ID", TFieldType::ftInteger);
        t.addFieldDef("Name", TFieldType::ftString);
        t.open();
        // Only two fields are defined here, so each row has two values.
        t.appendRecord({1, "a"});
        t.appendRecord({2, "b"});
        t.first();
        c.attach(t);
        EXPECT_THROW(c.act(t), EDatabaseError);
        // Detached again, the dataset carries on.
        t.beforePost = nullptr;
        t.beforeCancel = nullptr;
        t.beforeDelete = nullptr;
        // Cancel drops whatever edit the failed case left behind.
        t.cancel();
        EXPECT_EQ(t.state(), TDataSetState::dsBrowse);
        EXPECT_EQ(t.recordCount(), 2);
    }

    // A handler that guards itself may post from inside: the row is written once.
    bool inside = false;
    int posts = 0;
    // The outer call sets inside and posts again. That nested post fires the handler a second
    // time, which returns at once, so posts reaches 2.
    ds.beforePost = [&](TMVDataSet &x) {
        ++posts;
        if (inside)
            return;
        inside = true;
        x.post();
        inside = false;
    };
    // fill's appendRecord makes the first post that triggers the handler.
    fill({{1, "a"}});
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.state(), TDataSetState::dsBrowse);
}

TEST_F(DataSetTest, ObserversHearOfRowChanges)
{
    fill({{1, "a"}, {2, "b"}});
    Recorder rec;
    // The observer is attached after fill, so the two filled rows produce no events.
    ds.addObserver(&rec);
    // The third row lands at index 2, which gives "inserted 2-2".
    ds.appendRecord({3, "c", false});
    ds.first();
    ds.edit();
    ds.field(1)->setAsString("x");
    ds.post();
    ds.next();
    // next() moves to row 1, and deleting it gives "removed 1-1". Switching filtering on gives the
    // first "reset" and close() the second.
    ds.deleteRecord();
    ds.setFiltered(true);
    ds.close();
    EXPECT_EQ(rec.events,
              (QStringList{"inserted 2-2", "changed 0", "removed 1-1", "reset", "reset"}));
    ds.removeObserver(&rec);
    // After removeObserver, open() adds no event, so the count stays at 5.
    ds.open();
    EXPECT_EQ(rec.events.size(), 5);
}

TEST(DataSet, OpeningWithoutDefinitionsRaises)
{
    TMVDataSet ds;
    // A failed open leaves the dataset inactive.
    EXPECT_THROW(ds.open(), EDatabaseError);
    EXPECT_FALSE(ds.active());
    ds.addFieldDef("A", TFieldType::ftString, 1);
    ds.open();
    EXPECT_THROW(ds.addFieldDef("B", TFieldType::ftString, 1), EDatabaseError);
}

TEST(DataSet, AutoIncrementFieldsTakeTheNextValue)
{
    TMVDataSet ds;
    ds.addFieldDef("ID", TFieldType::ftAutoInc);
    ds.addFieldDef("T", TFieldType::ftString, 3);
    // Sets the value the first auto-increment row takes, so the counter starts at 10.
    ds.setAutoIncValue(10);
    ds.open();
    ds.appendRecord({QVariant(), "a"});
    ds.appendRecord({QVariant(), "b"});
    // An explicit 50 is kept and does not move the counter: after 10 and 11 the next value is
    // still 12, not 51.
    ds.appendRecord({50, "c"});
    EXPECT_EQ(ds.rowValue(0, 0).toInt(), 10);
    EXPECT_EQ(ds.rowValue(1, 0).toInt(), 11);
    EXPECT_EQ(ds.rowValue(2, 0).toInt(), 50);
    EXPECT_EQ(ds.autoIncValue(), 12);
}

// An unindexed table filtered once per key must not scan every row per key.
TEST(DataSet, EqualityFilterPerKeyStaysFast)
{
    TMVDataSet ds;
    ds.addFieldDef("rid", TFieldType::ftInteger);
    ds.addFieldDef("v", TFieldType::ftString, 10);
    ds.open();
    // Turning logging off keeps the 100000 appended rows out of the change log.
    ds.setLogChanges(false);
    // With i running to keys * 5 and rid = i % keys, each key matches exactly 5 rows, so total
    // must reach 100000.
    const int keys = 20000;
    for (int i = 0; i < keys * 5; ++i)
        ds.appendRecord({i % keys, QString::number(i)});
    ds.setFiltered(true);
    QElapsedTimer timer;
    timer.start();
    qint64 total = 0;
    for (int k = 0; k < keys; ++k) {
        ds.setFilter(QStringLiteral("rid=%1").arg(k));
        for (ds.first(); !ds.eof(); ds.next())
            ++total;
        // The text k is in v on row i = k, whose rid is also k, so each locate has a visible
        // match.
        ds.locate("v", QString::number(k));
    }
    EXPECT_EQ(total, keys * 5);
    // Scanning all 100000 rows for each of the 20000 filters would take 2 000 000 000 row checks,
    // so this time bound expects filtering by key to avoid a full scan.
    EXPECT_LT(timer.elapsed(), 20000);
}

TEST(DataSet, FilterValuesMatchNumbersBooleansAndDatesByValue)
{
    TMVDataSet ds;
    ds.addFieldDef("N", TFieldType::ftInteger);
    ds.addFieldDef("F", TFieldType::ftFloat);
    ds.addFieldDef("B", TFieldType::ftBoolean);
    ds.addFieldDef("D", TFieldType::ftDate);
    ds.open();
    ds.appendRecord({1, 2.0, true, QDate(2024, 5, 1)});
    ds.appendRecord({2, 2.5, false, QDate(2024, 5, 2)});
    struct Case
    {
        const char *filter;
        QList<int> ids;
    };
    const std::vector<Case> cases = {
        {"F=2", {1}},       {"F=2.5", {2}},    {"F='2.50'", {2}},       {"B=1", {1}},
        {"B='false'", {2}}, {"B='maybe'", {}}, {"D='2024-05-02'", {2}}, {"N='x'", {}},
    };
    ds.setFiltered(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        ds.setFilter(c.filter);
        QList<int> ids;
        for (ds.first(); !ds.eof(); ds.next())
            ids << ds.field(0)->asInteger();
        EXPECT_EQ(ids, c.ids);
    }
}

// Texts read from a packet are held in another form than texts typed in; to the dataset
// they are the same values: no change logged, found by locate, ordered together.
TEST(DataSet, TextsFromAPacketAndTypedTextsAreTheSameValues)
{
    TMVDataSet source;
    source.addFieldDef("T", TFieldType::ftString, 40);
    source.open();
    // The last text is longer than the others, so texts of both lengths go through the packet.
    for (const char *t : {"c", "a", "abc", "a much longer text than fits in place"})
        source.appendRecord({QString::fromLatin1(t)});
    TMVDataSet ds;
    LoadDataSetFromPacket(ds, SaveDataSetToPacket(source));
    // The merge gives changeCount 0 as the baseline for the checks below.
    ds.mergeChangeLog();
    for (const char *t : {"abc", "a much longer text than fits in place"}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(ds.locate("T", QString::fromLatin1(t)));
        ds.edit();
        // Writing back the same text, typed this time, must not count as a change.
        ds.field(0)->setAsString(QString::fromLatin1(t));
        ds.post();
        EXPECT_EQ(ds.changeCount(), 0);
    }
    // "b" is typed in, so the order below mixes typed text with packet text.
    ds.append();
    ds.field(0)->setAsString("b");
    ds.post();
    ds.setIndexFieldNames("T");
    QStringList order;
    for (ds.first(); !ds.eof(); ds.next())
        order << ds.field(0)->asString();
    // Order is by code unit: "a" is a prefix and comes first, and "a much…" comes before "abc"
    // because a space sorts before 'b'.
    EXPECT_EQ(order, QStringList({"a", "a much longer text than fits in place", "abc", "b", "c"}));
    // The packet-held "abc" is found without regard to case.
    EXPECT_TRUE(ds.locate("T", "ABC", loCaseInsensitive));
}
