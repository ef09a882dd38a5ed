// The navigator's edit button and its veto hook, and radio groups laid out in columns.
#include "mvdbviews.h"

#include "wbtestsupport.h"

#include <QGridLayout>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The Edit button stays hidden until SetVisibleButtons names it, and it is enabled only when a
// record exists in browse state. BeforeAction is asked before each action: false cancels it, and a
// thrown error is shown and stops it.
TEST(NavigatorEdit, EditButtonAndTheScreensVeto)
{
    TRecordingPrompts prompts;
    TMVDataSet ds;
    ds.addFieldDef(QStringLiteral("A"), TFieldType::ftInteger);
    ds.open();
    TDataSource source(&ds);
    TDBNavigator nav;
    nav.SetDataSource(&source);
    QToolButton *edit = nav.Button(TDBNavigator::nbEdit);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isHidden()); // only when asked for
    nav.SetVisibleButtons(TDBNavigator::nbInsert | TDBNavigator::nbEdit | TDBNavigator::nbPost);
    EXPECT_FALSE(edit->isHidden());
    EXPECT_FALSE(edit->isEnabled()); // nothing to edit
    ds.appendRecord({1});
    EXPECT_TRUE(edit->isEnabled());
    nav.Edit();
    EXPECT_EQ(ds.state(), TDataSetState::dsEdit);
    EXPECT_FALSE(edit->isEnabled());
    nav.Post();
    EXPECT_EQ(ds.state(), TDataSetState::dsBrowse);

    QList<TDBNavigator::TNavButton> asked;
    // Lets everything but Insert through.
    nav.BeforeAction = [&](TDBNavigator::TNavButton which) {
        asked << which;
        return which != TDBNavigator::nbInsert;
    };
    nav.Insert();
    EXPECT_EQ(ds.state(), TDataSetState::dsBrowse);
    nav.Edit();
    EXPECT_EQ(ds.state(), TDataSetState::dsEdit);
    // Both requests reached the hook, in call order.
    EXPECT_EQ(asked,
              (QList<TDBNavigator::TNavButton>{TDBNavigator::nbInsert, TDBNavigator::nbEdit}));
    // A veto that fails is shown and stops the action.
    nav.BeforeAction = [](TDBNavigator::TNavButton) -> bool { throw EMVError("no way"); };
    nav.Post();
    // The failing hook kept the data set in edit.
    EXPECT_EQ(ds.state(), TDataSetState::dsEdit);
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("no way")});
}

// Seven items in three columns fill column by column: a, b, c in column 0; d, e, f in column 1; g
// in column 2, row 0.
TEST(RadioGroupColumns, ItemsFillColumnByColumn)
{
    TDBRadioGroup group(QStringLiteral("Survey Method"));
    group.SetColumns(3);
    group.SetItems({"a", "b", "c", "d", "e", "f", "g"}, {11, 13, 14, 12, 1, 3, 4});
    auto *grid = qobject_cast<QGridLayout *>(group.layout());
    ASSERT_NE(grid, nullptr);
    // Finds the button with this caption and returns its grid cell, or (-1, -1) when no button has
    // that caption.
    const auto cellOf = [&](const QString &caption) {
        for (QRadioButton *b : group.findChildren<QRadioButton *>()) {
            if (b->text() != caption)
                continue;
            int row = 0, column = 0, rs = 0, cs = 0;
            grid->getItemPosition(grid->indexOf(b), &row, &column, &rs, &cs);
            return std::pair{row, column};
        }
        return std::pair{-1, -1};
    };
    // Seven items in three columns: three rows.
    EXPECT_EQ(cellOf("a"), (std::pair{0, 0}));
    EXPECT_EQ(cellOf("c"), (std::pair{2, 0}));
    EXPECT_EQ(cellOf("d"), (std::pair{0, 1}));
    EXPECT_EQ(cellOf("g"), (std::pair{0, 2}));
}

} // namespace
