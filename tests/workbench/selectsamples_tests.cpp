// The sample selection: fixed status items, solicitor items from the solicitor table, and
// the checked codes as comma-separated lists.
#include "rselectsamples.h"

#include "mvdataset.h"
#include "mvwiretables.h"

#include <QGroupBox>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

void solicitorTable(TMVDataSet &ds, const QList<std::pair<int, QString>> &rows)
{
    wire::DefineColumns(ds, {wire::Solicitors.Solicitor_id, wire::Solicitors.Solicitor_Desc});
    ds.open();
    for (const auto &[id, desc] : rows)
        ds.appendRecord({id, desc});
}

TEST(SelectSamples, StatusItemsAndTheirCodes)
{
    TfrSelectSamples frame;
    ASSERT_EQ(frame.cgStatuses->count(), 7);
    QStringList captions;
    for (int i = 0; i < frame.cgStatuses->count(); ++i)
        captions << frame.cgStatuses->item(i)->text();
    EXPECT_EQ(captions, (QStringList{"Complete", "In Survey", "Suspended", "Screen Out",
                                     "Quota Full", "Developer", "Virgin"}));
    EXPECT_EQ(frame.gbStatuses->title(), QStringLiteral("Sample Statuses"));
    EXPECT_EQ(frame.gbSolicitors->title(), QStringLiteral("Select Solicitors"));

    struct Row
    {
        const char *name;
        QList<int> checked;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"none", {}, QString()},
        {"two", {-103, -200}, QStringLiteral("-200,-103")},
        {"last only", {-100}, QStringLiteral("-100")},
        {"all seven",
         {-200, -103, -104, -106, -107, -99, -100},
         QStringLiteral("-200,-103,-104,-106,-107,-99,-100")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        frame.CheckStatuses({-200, -103, -104, -106, -107, -99, -100}, false);
        frame.CheckStatuses(row.checked);
        EXPECT_EQ(frame.SelectedStatuses(), row.expected);
    }
}

TEST(SelectSamples, SolicitorItemsFollowTheTableAtTheLastLoad)
{
    TfrSelectSamples frame;
    // No table, or a closed one: an empty list.
    frame.LoadSolicitors();
    EXPECT_EQ(frame.cgSolicitors->count(), 0);
    TMVDataSet table;
    frame.SolicitorData = &table;
    frame.LoadSolicitors();
    EXPECT_EQ(frame.cgSolicitors->count(), 0);
    EXPECT_EQ(frame.SelectedSolicitors(), QString());

    solicitorTable(table, {{3, "Web"}, {7, "Phone"}, {-1, "(Write solicitor title here)"}});
    table.first();
    // A row being edited in the solicitor editor stays in edit.
    table.edit();
    frame.LoadSolicitors();
    EXPECT_EQ(table.state(), TDataSetState::dsEdit);
    table.cancel();
    ASSERT_EQ(frame.cgSolicitors->count(), 3);
    EXPECT_EQ(frame.cgSolicitors->item(0)->text(), QStringLiteral("Web"));
    EXPECT_EQ(frame.cgSolicitors->item(2)->text(), QStringLiteral("(Write solicitor title here)"));
    frame.CheckSolicitors({7, -1, 3});
    EXPECT_EQ(frame.SelectedSolicitors(), QStringLiteral("3,7,-1"));

    // Refilling drops the check marks; a closed table leaves nothing.
    table.appendRecord({9, QStringLiteral("Later")});
    frame.LoadSolicitors();
    EXPECT_EQ(frame.cgSolicitors->count(), 4);
    EXPECT_EQ(frame.SelectedSolicitors(), QString());
    table.close();
    frame.LoadSolicitors();
    EXPECT_EQ(frame.cgSolicitors->count(), 0);
}

// Shown again, the list follows solicitors added or deleted since, keeping the check marks
// of those still there.
TEST(SelectSamples, ShowingTheFrameRefreshesTheSolicitors)
{
    TfrSelectSamples frame;
    TMVDataSet table;
    solicitorTable(table, {{3, "Web"}, {7, "Phone"}});
    frame.SolicitorData = &table;
    frame.LoadSolicitors();
    frame.CheckSolicitors({3, 7});
    table.first();
    table.deleteRecord();                             // Web goes
    table.appendRecord({9, QStringLiteral("Added")}); // a new one comes
    frame.show();
    ASSERT_EQ(frame.cgSolicitors->count(), 2);
    EXPECT_EQ(frame.cgSolicitors->item(1)->text(), QStringLiteral("Added"));
    EXPECT_EQ(frame.SelectedSolicitors(), QStringLiteral("7"));
    frame.hide();
    table.appendRecord({11, QStringLiteral("Later")});
    frame.show();
    EXPECT_EQ(frame.cgSolicitors->count(), 3);
    EXPECT_EQ(frame.SelectedSolicitors(), QStringLiteral("7"));
}

} // namespace
