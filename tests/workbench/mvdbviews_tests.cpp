// Dataset views: table model, grid, navigator and bound detail controls.
#include "mvdbviews.h"

#include "wbtestsupport.h"

#include <QHeaderView>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct DataSetViewFixture : ::testing::Test
{
    TRecordingPrompts prompts;
    TMVDataSet ds;
    std::unique_ptr<TDataSource> source;

    void SetUp() override
    {
        ds.addFieldDef(QStringLiteral("pid"), TFieldType::ftInteger);
        ds.addFieldDef(QStringLiteral("Title"), TFieldType::ftString, 100);
        ds.addFieldDef(QStringLiteral("Active"), TFieldType::ftString, 10);
        ds.addFieldDef(QStringLiteral("Start"), TFieldType::ftDate);
        ds.addFieldDef(QStringLiteral("Mode"), TFieldType::ftInteger);
        ds.addFieldDef(QStringLiteral("Memo"), TFieldType::ftMemo);
        ds.open();
        ds.appendRecord({3, QStringLiteral("gamma"), QStringLiteral("True"), QDate(2024, 1, 2), 2,
                         QStringLiteral("line 1\r\nline 2")});
        ds.appendRecord({1, QStringLiteral("alpha"), QStringLiteral("False"), QVariant(), 0,
                         QVariant()});
        ds.appendRecord({2, QStringLiteral("beta"), QVariant(), QVariant(), 1, QVariant()});
        ds.first();
        source = std::make_unique<TDataSource>(&ds);
    }
    void TearDown() override { source.reset(); }
};

TEST_F(DataSetViewFixture, ModelShowsColumnsWithTitlesAndTextForms)
{
    TDataSetModel model(source.get());
    model.SetColumns({{QStringLiteral("PID"), QStringLiteral("Project ID"), {}, 0},
                      {QStringLiteral("title"), {}, {}, 0},
                      {QStringLiteral("Start"), {}, QStringLiteral("dd.MM.yyyy"), 0},
                      {QStringLiteral("Memo"), {}, {}, 0},
                      {QStringLiteral("missing"), {}, {}, 0}});
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Project ID"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("title"));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("3"));
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(),
              QStringLiteral("02.01.2024"));
    EXPECT_EQ(model.data(model.index(0, 3), Qt::DisplayRole).toString(),
              QStringLiteral("line 1 ..."));
    EXPECT_EQ(model.data(model.index(0, 3), Qt::ToolTipRole).toString(),
              QStringLiteral("line 1\r\nline 2"));
    EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(model.data(model.index(0, 4), Qt::DisplayRole), QVariant());
}

TEST_F(DataSetViewFixture, EditingACellGoesThroughEditAndPost)
{
    int posts = 0;
    ds.beforePost = [&](TMVDataSet &) { ++posts; };
    TDataSetModel model(source.get());
    model.SetColumns({{QStringLiteral("Title"), {}, {}, 0}});
    ASSERT_TRUE(model.setData(model.index(1, 0), QStringLiteral("ALPHA"), Qt::EditRole));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.state(), TDataSetState::dsEdit);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("ALPHA"));
    ds.post();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("title"))->asString(), QStringLiteral("ALPHA"));

    // A read-only column, then the whole model.
    model.SetColumns({{QStringLiteral("Title"), {}, {}, 0, true}});
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("x"), Qt::EditRole));
    model.SetColumns({{QStringLiteral("Title"), {}, {}, 0}});
    model.SetReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("x"), Qt::EditRole));
}

TEST_F(DataSetViewFixture, GridAndCursorFollowEachOtherAndHeaderClickSorts)
{
    TDBGrid grid;
    grid.SetDataSource(source.get());
    grid.SetColumns({{QStringLiteral("pid"), QStringLiteral("Project ID"), {}, 0},
                     {QStringLiteral("Title"), QStringLiteral("Description"), {}, 0}});
    ds.setRecNo(2);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    grid.setCurrentIndex(grid.model()->index(1, 1));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("alpha"));

    grid.horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(ds.indexFieldNames(), QStringLiteral("pid"));
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 1)).toString(), QStringLiteral("alpha"));
    EXPECT_EQ(grid.model()->data(grid.model()->index(2, 1)).toString(), QStringLiteral("gamma"));
}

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
    prompts.confirmAnswers = {TModalResult::mrYes};
    nav.Delete();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("refused here")});
    EXPECT_EQ(ds.recordCount(), 3);
    ds.beforeDelete = [](TMVDataSet &) { TMVDataSet::abort(); };
    prompts.confirmAnswers = {TModalResult::mrYes};
    nav.Delete();
    EXPECT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(ds.recordCount(), 3);
    // Answering No to the delete question deletes nothing.
    ds.beforeDelete = {};
    nav.Delete();
    EXPECT_EQ(ds.recordCount(), 3);
}

TEST_F(DataSetViewFixture, DetailControlsReadAndWriteTheCurrentRow)
{
    TDBEdit edit;
    TDBCheckBox check(QStringLiteral("Active"));
    TDBDateEdit date;
    TDBRadioGroup radio(QStringLiteral("Mode"));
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
    unknown.Bind(source.get(), QStringLiteral("nope"));

    EXPECT_EQ(edit.text(), QStringLiteral("gamma"));
    EXPECT_TRUE(check.isChecked());
    EXPECT_EQ(date.text(), QStringLiteral("2024-01-02"));
    EXPECT_EQ(radio.ItemIndex(), 2);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("gamma"));
    EXPECT_EQ(unknown.text(), QString());

    ds.next();
    EXPECT_EQ(edit.text(), QStringLiteral("alpha"));
    EXPECT_FALSE(check.isChecked());
    EXPECT_EQ(date.text(), QString());
    EXPECT_EQ(radio.ItemIndex(), 0);

    // Writing: the check box stores "True"/"False", the radio group integers, an empty
    // date null, a bad date nothing.
    check.click();
    EXPECT_EQ(ds.state(), TDataSetState::dsEdit);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Active"))->asString(), QStringLiteral("True"));
    check.click();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Active"))->asString(), QStringLiteral("False"));
    radio.findChildren<QRadioButton *>().at(1)->click();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Mode"))->asInteger(), 1);
    date.setText(QStringLiteral("2025-12-31"));
    date.setModified(true);
    emit date.editingFinished();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Start"))->asDateTime().date(), QDate(2025, 12, 31));
    date.setText(QStringLiteral("31.12.2025"));
    date.setModified(true);
    emit date.editingFinished();
    EXPECT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Start"))->asDateTime().date(), QDate(2025, 12, 31));
    EXPECT_EQ(date.text(), QStringLiteral("2025-12-31"));
    date.setText(QString());
    date.setModified(true);
    emit date.editingFinished();
    EXPECT_TRUE(ds.fieldByName(QStringLiteral("Start"))->isNull());
    edit.setText(QString());
    emit edit.textEdited(QStringLiteral("typed"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("typed"));
    ds.cancel();
    EXPECT_EQ(edit.text(), QStringLiteral("alpha"));
    EXPECT_FALSE(check.isChecked());
}

} // namespace
