// The test support itself: a session on a server seeded with the demo data.
#include "wbtestsupport.h"

#include "mvdataset.h"
#include "sunit_5_wrappers.h"

#include <gtest/gtest.h>

TEST(TestSupport, DemoSessionSeesTheDemoProjects)
{
    TServerSession session(TServerSession::DemoData);
    ASSERT_TRUE(session.ready());
    TMVDataSet projects;
    ASSERT_TRUE(GetProjectList(session.company, projects));
    EXPECT_GE(projects.recordCount(), 1);
}
