// Dataset views: table model, grid, navigator and bound detail controls.
#include "mvdbviews.h"

#include "wbtestsupport.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Three records are stored out of pid order (3, 1, 2), so a sort by pid visibly reorders them. The
// cursor is left on the first stored record (gamma), and the data source wraps the data set for
// every view under test.
struct DataSetViewFixture : ::testing::Test
{
    // Collects the messages the views report and hands out queued confirm answers; tests read
    // messages() and fill confirmAnswers.
    TRecordingPrompts prompts;
    TMVDataSet ds;
    std::unique_ptr<TDataSource> source;

    void SetUp() override
    {
        // With no SetColumns call the model shows the fields in this order: pid 0, Title 1, Active
        // 2, Start 3, Mode 4, Memo 5. Active is a string field that the check box reads and writes
        // as "True"/"False".
        ds.addFieldDef(QStringLiteral("pid"), TFieldType::ftInteger);
        ds.addFieldDef(QStringLiteral("Title"), TFieldType::ftString, 100);
        ds.addFieldDef(QStringLiteral("Active"), TFieldType::ftString, 10);
        ds.addFieldDef(QStringLiteral("Start"), TFieldType::ftDate);
        ds.addFieldDef(QStringLiteral("Mode"), TFieldType::ftInteger);
        ds.addFieldDef(QStringLiteral("Memo"), TFieldType::ftMemo);
        // The data set is opened before records are appended.
        ds.open();
        // Record 0 (pid 3) has a CRLF memo for the truncation and memo-control checks, a date for
        // the format check, and Mode 2.
        ds.appendRecord({3, QStringLiteral("gamma"), QStringLiteral("True"), QDate(2024, 1, 2), 2,
                         QStringLiteral("line 1\r\nline 2")});
        // Record 1 has a null date and a null memo, so empty display can be checked.
        ds.appendRecord(
            {1, QStringLiteral("alpha"), QStringLiteral("False"), QVariant(), 0, QVariant()});
        // Record 2 leaves Active null.
        ds.appendRecord({2, QStringLiteral("beta"), QVariant(), QVariant(), 1, QVariant()});
        // Makes gamma current; every detail control shows it as soon as it is bound.
        ds.first();
        source = std::make_unique<TDataSource>(&ds);
    }
    // Releases the data source before the data set it points to is destroyed.
    void TearDown() override { source.reset(); }
};

// Column names are matched to fields without regard to case ('PID', 'title'). An empty title falls
// back to the name as the column spells it, so the header reads 'title' and not the field's
// 'Title'. A format string applies to the date. A memo shows its first line plus ' ...' and keeps
// the full text in the tooltip. A column naming no field gives an invalid QVariant, not an empty
// string.
TEST_F(DataSetViewFixture, ModelShowsColumnsWithTitlesAndTextForms)
{
    TDataSetModel model(source.get());
    model.SetColumns({{QStringLiteral("PID"), QStringLiteral("Project ID"), {}, 0},
                      {QStringLiteral("title"), {}, {}, 0},
                      {QStringLiteral("Start"), {}, QStringLiteral("dd.MM.yyyy"), 0},
                      {QStringLiteral("Memo"), {}, {}, 0},
                      {QStringLiteral("missing"), {}, {}, 0}});
    // One model row per record: 3.
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Project ID"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("title"));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("3"));
    // QDate(2024, 1, 2) through "dd.MM.yyyy" gives "02.01.2024".
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(),
              QStringLiteral("02.01.2024"));
    EXPECT_EQ(model.data(model.index(0, 3), Qt::DisplayRole).toString(),
              QStringLiteral("line 1 ..."));
    EXPECT_EQ(model.data(model.index(0, 3), Qt::ToolTipRole).toString(),
              QStringLiteral("line 1\r\nline 2"));
    // Row 1's null date shows as an empty string.
    EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(model.data(model.index(0, 4), Qt::DisplayRole), QVariant());
}

// Integer fields (pid, Mode) report AlignRight | AlignVCenter. Every other column returns an
// invalid QVariant, so the view's own default alignment applies.
TEST_F(DataSetViewFixture, NumberColumnsAreRightAlignedOthersKeepTheViewDefault)
{
    TDataSetModel model(source.get());
    const auto alignment = [&](int column) {
        return model.data(model.index(0, column), Qt::TextAlignmentRole);
    };
    // Fields in the data set's order: pid, Title, Active, Start, Mode, Memo.
    EXPECT_EQ(alignment(0).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(alignment(4).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
    // Columns 1, 2, 3 and 5 are Title, Active, Start and Memo.
    for (int text : {1, 2, 3, 5}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(alignment(text).isValid());
    }
}

// setData moves the cursor to the edited row, puts the data set into dsEdit and writes the field,
// but leaves posting to the caller. After post, beforePost has fired exactly once.
TEST_F(DataSetViewFixture, EditingACellGoesThroughEditAndPost)
{
    int posts = 0;
    // Counts beforePost calls.
    ds.beforePost = [&](TMVDataSet &) { ++posts; };
    TDataSetModel model(source.get());
    model.SetColumns({{QStringLiteral("Title"), {}, {}, 0}});
    ASSERT_TRUE(model.setData(model.index(1, 0), QStringLiteral("ALPHA"), Qt::EditRole));
    // The edit of model row 1 moved the cursor from record 0 to record 1.
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.state(), TDataSetState::dsEdit);
    // The model already shows the unposted edit buffer.
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("ALPHA"));
    ds.post();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("title"))->asString(), QStringLiteral("ALPHA"));

    // A read-only column, then the whole model.
    model.SetColumns({{QStringLiteral("Title"), {}, {}, 0, true}});
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("x"), Qt::EditRole));
    model.SetColumns({{QStringLiteral("Title"), {}, {}, 0}});
    // Read-only on the whole model blocks editing even though the column itself is editable.
    model.SetReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("x"), Qt::EditRole));
}

// The grid's current row and the data set's recNo follow each other in both directions. A header
// click sets indexFieldNames to that column's field and reorders the rows: by pid, alpha (1), beta
// (2), gamma (3).
TEST_F(DataSetViewFixture, GridAndCursorFollowEachOtherAndHeaderClickSorts)
{
    TDBGrid grid;
    grid.SetDataSource(source.get());
    grid.SetColumns({{QStringLiteral("pid"), QStringLiteral("Project ID"), {}, 0},
                     {QStringLiteral("Title"), QStringLiteral("Description"), {}, 0}});
    // Moving the cursor moves the grid's current row.
    ds.setRecNo(2);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    // Moving the grid's current row moves the cursor.
    grid.setCurrentIndex(grid.model()->index(1, 1));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("alpha"));

    // Calling the signal emits it, just as a real click on column 0 (pid) would.
    grid.horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(ds.indexFieldNames(), QStringLiteral("pid"));
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 1)).toString(), QStringLiteral("alpha"));
    EXPECT_EQ(grid.model()->data(grid.model()->index(2, 1)).toString(), QStringLiteral("gamma"));
}

// Button enabling follows the data set state. In browse, Insert is enabled and Post is not; after
// Insert, Post and Cancel are enabled. Cancel drops the new record, so the count stays 3.
TEST_F(DataSetViewFixture, NavigatorButtonsFollowTheStateAndReportErrors)
{
    TDBNavigator nav;
    nav.SetDataSource(source.get());
    EXPECT_TRUE(nav.Button(TDBNavigator::nbInsert)->isEnabled());
    EXPECT_FALSE(nav.Button(TDBNavigator::nbPost)->isEnabled());
    nav.Insert();
    EXPECT_EQ(ds.state(), TDataSetState::dsInsert);
    EXPECT_TRUE(nav.Button(TDBNavigator::nbPost)->isEnabled());
    EXPECT_TRUE(nav.Button(TDBNavigator::nbCancel)->isEnabled());
    nav.Cancel();
    EXPECT_EQ(ds.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.recordCount(), 3);

    // An error in an event is shown, an abort is silent; neither escapes.
    ds.beforeDelete = [](TMVDataSet &) { throw EMVError(QStringLiteral("refused here")); };
    // Queues a Yes for the delete confirmation, so the delete actually reaches beforeDelete.
    prompts.confirmAnswers = {TModalResult::mrYes};
    nav.Delete();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("refused here")});
    EXPECT_EQ(ds.recordCount(), 3);
    // abort() leaves no message: the count stays at the earlier one.
    ds.beforeDelete = [](TMVDataSet &) { TMVDataSet::abort(); };
    prompts.confirmAnswers = {TModalResult::mrYes};
    nav.Delete();
    EXPECT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(ds.recordCount(), 3);
    // Answering No to the delete question deletes nothing.
    ds.beforeDelete = {};
    // With beforeDelete cleared, only the confirmation can stop this delete.
    nav.Delete();
    EXPECT_EQ(ds.recordCount(), 3);
}

// Detail controls bind by field name, matched without regard to case, and show the current record.
// They follow cursor moves, write back by putting the data set into dsEdit, and reload when the
// edit is cancelled.
TEST_F(DataSetViewFixture, DetailControlsReadAndWriteTheCurrentRow)
{
    TDBEdit edit;
    TDBCheckBox check(QStringLiteral("Active"));
    TDBDateEdit date;
    TDBRadioGroup radio(QStringLiteral("Mode"));
    // The item index equals the integer in Mode, so gamma's 2 selects "two".
    radio.SetItems({QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two")});
    TDBMemo memo;
    TDBComboBox combo;
    TDBEdit unknown;
    edit.Bind(source.get(), QStringLiteral("title"));
    check.Bind(source.get(), QStringLiteral("ACTIVE"));
    date.Bind(source.get(), QStringLiteral("start"));
    radio.Bind(source.get(), QStringLiteral("mode"));
    memo.Bind(source.get(), QStringLiteral("memo"));
    combo.Bind(source.get(), QStringLiteral("Title"));
    // Bound to a field that does not exist; it stays empty and raises nothing.
    unknown.Bind(source.get(), QStringLiteral("nope"));

    EXPECT_EQ(edit.text(), QStringLiteral("gamma"));
    EXPECT_TRUE(check.isChecked());
    // The date control shows ISO yyyy-MM-dd text.
    EXPECT_EQ(date.text(), QStringLiteral("2024-01-02"));
    EXPECT_EQ(radio.ItemIndex(), 2);
    // The stored CRLF comes back as a plain LF in the memo text.
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("gamma"));
    EXPECT_EQ(unknown.text(), QString());

    // Moving to alpha: "False" clears the check, the null date shows empty, and Mode 0 selects
    // item 0.
    ds.next();
    EXPECT_EQ(edit.text(), QStringLiteral("alpha"));
    EXPECT_FALSE(check.isChecked());
    EXPECT_EQ(date.text(), QString());
    EXPECT_EQ(radio.ItemIndex(), 0);

    // Writing: the check box stores "True"/"False", the radio group integers, an empty
    // date null, a bad date nothing.
    check.click();
    // The first click starts the edit.
    EXPECT_EQ(ds.state(), TDataSetState::dsEdit);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Active"))->asString(), QStringLiteral("True"));
    check.click();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Active"))->asString(), QStringLiteral("False"));
    // Clicking the second button stores its index, 1, in Mode.
    radio.findChildren<QRadioButton *>().at(1)->click();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Mode"))->asInteger(), 1);
    // A date is written only when the text is marked modified and editingFinished fires.
    date.setText(QStringLiteral("2025-12-31"));
    date.setModified(true);
    emit date.editingFinished();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Start"))->asDateTime().date(), QDate(2025, 12, 31));
    // Text not in ISO form is rejected. One message is shown, the stored date is kept and the
    // control shows the stored text again.
    date.setText(QStringLiteral("31.12.2025"));
    date.setModified(true);
    emit date.editingFinished();
    EXPECT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Start"))->asDateTime().date(), QDate(2025, 12, 31));
    EXPECT_EQ(date.text(), QStringLiteral("2025-12-31"));
    // An empty date text stores null.
    date.setText(QString());
    date.setModified(true);
    emit date.editingFinished();
    EXPECT_TRUE(ds.fieldByName(QStringLiteral("Start"))->isNull());
    // The write is driven by textEdited's argument, not by the widget text: "typed" is stored
    // although the text was set empty.
    edit.setText(QString());
    emit edit.textEdited(QStringLiteral("typed"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("typed"));
    // Cancel discards every pending change, and each control reloads alpha's values.
    ds.cancel();
    EXPECT_EQ(edit.text(), QStringLiteral("alpha"));
    EXPECT_FALSE(check.isChecked());
}

// Insert, cancel and post through the navigator on an empty and on a full list, as the
// project dialog does it: the after-insert handler fills the new row.
TEST(DataSetViewInsert, TheNewRowIsShownWhereItGoesAndTheModelChangesRowByRow)
{
    // Four cases cover inserting through the navigator into an empty list and a list of three,
    // ending with Cancel or Post. afterInsert fills pid 99 and a title. The new row must appear at
    // the insert position, and the bound edit must show it. Cancel must restore the rows and the
    // current row; Post must re-sort by pid. The model must never reset, and no message may be
    // shown.
    enum class TEnd { Cancel, Post };
    struct TRow
    {
        const char *name;
        QStringList titles; // stored rows, in pid order
        int current;        // row current before the insert
        TEnd end;
    };
    const std::vector<TRow> rows = {
        {"empty list, cancel", {}, -1, TEnd::Cancel},
        {"empty list, post", {}, -1, TEnd::Post},
        {"full list, cancel", {"one", "two", "three"}, 1, TEnd::Cancel},
        {"full list, post", {"one", "two", "three"}, 1, TEnd::Post},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.name);
        TRecordingPrompts prompts;
        TMVDataSet ds;
        ds.addFieldDef(QStringLiteral("pid"), TFieldType::ftInteger);
        ds.addFieldDef(QStringLiteral("Title"), TFieldType::ftString, 100);
        ds.open();
        // pids run 1..n, so pid order equals list order.
        for (int i = 0; i < row.titles.size(); ++i)
            ds.appendRecord({i + 1, row.titles[i]});
        // Indexing on pid makes Post re-sort the new row.
        ds.setIndexFieldNames(QStringLiteral("pid"));
        // The empty cases have no record to make current.
        if (row.current >= 0)
            ds.setRecNo(row.current);
        TDataSource source(&ds);
        TDBGrid grid;
        grid.SetDataSource(&source);
        // The pid column is read-only; only the title is edited here.
        grid.SetColumns(
            {{QStringLiteral("pid"), {}, {}, 0, true}, {QStringLiteral("Title"), {}, {}, 0}});
        TDBEdit edit;
        edit.Bind(&source, QStringLiteral("title"));
        TDBNavigator nav;
        nav.SetDataSource(&source);
        // Runs once the new row exists. pid 99 exceeds every stored pid, so Post sorts it last.
        ds.afterInsert = [](TMVDataSet &d) {
            d.fieldByName(QStringLiteral("pid"))->setAsInteger(99);
            d.fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("typed title"));
        };
        // Flushes updates queued during setup so the spy below counts only what the insert and its
        // ending cause.
        QCoreApplication::processEvents();
        QAbstractItemModel *model = grid.model();
        // Every change must arrive as row-level signals; a model reset would lose the current row.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        const auto titleAt = [&](int r) { return model->data(model->index(r, 1)).toString(); };
        const int count = int(row.titles.size());
        // An empty list inserts at row 0; otherwise at the current row, 1.
        const int insertAt = row.current >= 0 ? row.current : 0;

        nav.Insert();
        ASSERT_EQ(ds.state(), TDataSetState::dsInsert);
        ASSERT_EQ(model->rowCount(), count + 1);
        EXPECT_EQ(grid.currentIndex().row(), insertAt);
        EXPECT_EQ(titleAt(insertAt), QStringLiteral("typed title"));
        EXPECT_EQ(edit.text(), QStringLiteral("typed title"));
        // The rows around the new one keep their own texts.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(titleAt(i < insertAt ? i : i + 1), row.titles[i]) << i;
        // Typing in the detail control shows in the grid's row at once.
        edit.setText(QStringLiteral("new project"));
        // The edit reaches the grid's new row before anything is posted.
        emit edit.textEdited(edit.text());
        EXPECT_EQ(titleAt(insertAt), QStringLiteral("new project"));

        if (row.end == TEnd::Cancel) {
            nav.Cancel();
            EXPECT_EQ(model->rowCount(), count);
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(titleAt(i), row.titles[i]) << i;
            // After cancelling on an empty list there is no current row (-1); otherwise row 1
            // ("two") is current again.
            EXPECT_EQ(grid.currentIndex().row(), count ? row.current : -1);
            EXPECT_EQ(edit.text(), count ? row.titles[row.current] : QString());
        } else {
            nav.Post();
            EXPECT_EQ(ds.state(), TDataSetState::dsBrowse);
            ASSERT_EQ(model->rowCount(), count + 1);
            // Sorted by pid, the new project (99) is the last row and the current one.
            EXPECT_EQ(titleAt(count), QStringLiteral("new project"));
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(titleAt(i), row.titles[i]) << i;
            // The posted row lands at index count: 3 for the full list, 0 for the empty one.
            EXPECT_EQ(grid.currentIndex().row(), count);
            EXPECT_EQ(ds.recNo(), count);
        }
        // Flushes queued signals before the reset count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(resets.count(), 0);
        EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join(' ').toStdString();
    }
}

// 200 rows with row 150 current. An appended record and an edited one must reach the grid as row
// insertions and data changes, with no reset. The current row and every row's text must be kept.
TEST(DataSetViewInsert, ChangedAndAppendedRowsKeepTheSelectionAndEveryRowOnce)
{
    TMVDataSet ds;
    ds.addFieldDef(QStringLiteral("n"), TFieldType::ftInteger);
    ds.addFieldDef(QStringLiteral("Title"), TFieldType::ftString, 40);
    ds.open();
    // n equals the index, and the title is "row n".
    for (int i = 0; i < 200; ++i)
        ds.appendRecord({i, QStringLiteral("row %1").arg(i)});
    ds.setRecNo(150);
    TDataSource source(&ds);
    TDBGrid grid;
    grid.SetDataSource(&source);
    QCoreApplication::processEvents();
    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(grid.model(), &QAbstractItemModel::rowsInserted);
    ASSERT_EQ(grid.currentIndex().row(), 150);

    ds.appendRecord({200, QStringLiteral("row 200")});
    // Returns to row 150, since the append may have moved the cursor.
    ds.setRecNo(150);
    ds.edit();
    ds.fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("changed"));
    ds.post();
    QCoreApplication::processEvents();
    EXPECT_EQ(resets.count(), 0);
    // At least one insertion signal is required; the exact number is left open.
    EXPECT_GE(inserted.count(), 1);
    EXPECT_EQ(grid.model()->rowCount(), 201);
    EXPECT_EQ(grid.currentIndex().row(), 150);
    EXPECT_EQ(grid.model()->data(grid.model()->index(150, 1)).toString(),
              QStringLiteral("changed"));
    EXPECT_EQ(grid.model()->data(grid.model()->index(200, 1)).toString(),
              QStringLiteral("row 200"));

    // Clicking another row while a row is being inserted stores the new row and goes to
    // the row clicked, wherever the stored row went.
    ds.setRecNo(10);
    // Inserts at record 10, so the grid's current row is 10.
    ds.insert();
    ds.fieldByName(QStringLiteral("n"))->setAsInteger(500);
    ASSERT_EQ(grid.currentIndex().row(), 10);
    // The new record (n 500) is posted first, then the cursor goes to the record clicked, "row
    // 19". The grid's current row must match recNo wherever the posted row ended up.
    grid.setCurrentIndex(grid.model()->index(20, 0)); // row 19 before the insert
    EXPECT_EQ(ds.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.recordCount(), 202);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("row 19"));
    EXPECT_EQ(grid.currentIndex().row(), ds.recNo());
}

// An emptied text is stored the same way whether typed in the grid or in the edit box,
// and leaving an editor with the text unchanged writes nothing.
TEST_F(DataSetViewFixture, EmptiedTextIsStoredAlikeByGridAndEditBox)
{
    TDBGrid grid;
    grid.SetDataSource(source.get());
    grid.SetColumns({{QStringLiteral("Title"), {}, {}, 0}, {QStringLiteral("Mode"), {}, {}, 0}});
    TDBEdit edit;
    edit.Bind(source.get(), QStringLiteral("Title"));
    QAbstractItemModel *model = grid.model();

    // Empties row 0's Title through the grid.
    ASSERT_TRUE(model->setData(model->index(0, 0), QString(), Qt::EditRole));
    ds.post();
    TField *title = ds.fieldByName(QStringLiteral("Title"));
    const bool gridNull = title->isNull();
    const QString gridText = title->asString();

    // Empties row 1's Title through the edit box.
    ds.setRecNo(1);
    edit.setText(QString());
    emit edit.textEdited(QString());
    ds.post();
    EXPECT_EQ(title->isNull(), gridNull);
    EXPECT_EQ(title->asString(), gridText);
    EXPECT_TRUE(gridText.isEmpty());

    // A number field emptied in the grid becomes null.
    ASSERT_TRUE(model->setData(model->index(1, 1), QString(), Qt::EditRole));
    ds.post();
    EXPECT_TRUE(ds.fieldByName(QStringLiteral("Mode"))->isNull());

    // The same text again: no edit starts, so no post and no server write would follow.
    ds.setRecNo(2);
    // Writing "beta" over "beta" starts no edit, so the state stays browse.
    model->setData(model->index(2, 0), QStringLiteral("beta"), Qt::EditRole);
    EXPECT_EQ(ds.state(), TDataSetState::dsBrowse);
    // A text typed in the grid shows in the edit box at once.
    ASSERT_TRUE(model->setData(model->index(2, 0), QStringLiteral("BETA"), Qt::EditRole));
    EXPECT_EQ(edit.text(), QStringLiteral("BETA"));
}

} // namespace

// Columns fit real data: a very long text is cut to a sensible width (the tooltip holds
// it all), and a number is never cut, even one far down the list or added later.
TEST(DataSetViewColumns, FitColumnsCapsTextAndNeverCutsNumbers)
{
    TMVDataSet ds;
    ds.addFieldDef(QStringLiteral("RID"), TFieldType::ftInteger);
    ds.addFieldDef(QStringLiteral("Name"), TFieldType::ftString, 400);
    ds.open();
    for (int i = 1; i <= 3000; ++i)
        ds.appendRecord({i, i == 2 ? QString(300, u'W') : QStringLiteral("n")});
    TDataSource source(&ds);
    TDBGrid grid;
    grid.SetDataSource(&source);
    grid.resize(800, 400);
    grid.FitColumns(300);
    EXPECT_LE(grid.columnWidth(1), 300);
    EXPECT_EQ(grid.Model()->data(grid.Model()->index(1, 1), Qt::ToolTipRole).toString(),
              QString(300, u'W'));
    // Appended after the first fit; the second fit must measure it.
    ds.appendRecord({240000000, QStringLiteral("late")});
    grid.FitColumns(300);
    const int needed = grid.fontMetrics().horizontalAdvance(QStringLiteral("240000000"));
    // The column must be strictly wider than the digits alone.
    EXPECT_GT(grid.columnWidth(0), needed);
}
