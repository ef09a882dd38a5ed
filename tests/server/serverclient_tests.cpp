// The designer's own data module against the real server: sign up, log in, list, open
// (taking the edit flag), save and read back the questionnaire, copy it, close.
#include "servertestsupport.h"

#include "dmv_r_5.h"
#include "sunit_5_wrappers.h"
#include "umvrecords_5.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace servertest;

namespace {

// Rows as the questionnaire writes them: the dataset that dbfQDef delivered, emptied and
// refilled, with its change log.
void fillQuestions(TMVDataSet &qdef, const QString &pid, int count)
{
    while (!qdef.isEmpty()) {
        qdef.first();
        qdef.deleteRecord();
    }
    for (int q = 1; q <= count; ++q) {
        qdef.append();
        qdef.fieldByName("project_id")->setAsString(pid);
        qdef.fieldByName("Number")->setAsInteger(q);
        qdef.fieldByName("Ord")->setAsInteger(q);
        qdef.fieldByName("Kind")->setAsInteger(2);
        qdef.fieldByName("QName")->setAsString(QStringLiteral("Q%1").arg(q));
        qdef.fieldByName("Text")->setAsString(QStringLiteral("Question \u00e4 %1").arg(q));
        qdef.fieldByName("Next_Sibling")->setAsInteger(q < count ? q + 1 : 0);
        qdef.post();
    }
    qdef.append();
    qdef.fieldByName("project_id")->setAsString(pid);
    qdef.fieldByName("Number")->setAsInteger(0);
    qdef.fieldByName("Next_Sibling")->setAsInteger(count ? 1 : 0);
    qdef.post();
}

} // namespace

TEST(ServerWithDataModule, DesignerRoadTrip)
{
    TServer server;
    ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
    QTemporaryDir dir;
    Tmv_r_5 dm(dir.filePath("KT_Soap.Ini"));
    dm.setBaseEndpoint(QStringLiteral("http://127.0.0.1:%1/mv/mv05f/").arg(server.port()));

    // Sign up: the answer is the upper-cased id, and the session starts at once.
    TMVRecord user(QStringLiteral("users"));
    user.setValue("user_id", "ROAST");
    user.setValue("PW", "p;w&+%41");
    user.setValue("E_Mail", "Ann@Roast.example");
    user.Returning = QStringLiteral("user_id");
    QString answer;
    user.InsertRecord(answer);
    EXPECT_EQ(answer, "ROAST");
    EXPECT_FALSE(dm.SessionToken().isEmpty());

    dm.ForgetSessionToken();
    EXPECT_EQ(GetUserCount(" roast"), "1");
    EXPECT_FALSE(LogIn("ROAST", "ann@roast.example", "p;w&+%4", answer));
    EXPECT_TRUE(LogIn("roast ", "ann@roast.example", "p;w&+%41", answer));

    TProject project(QStringLiteral("roast"));
    project.setValue("Project_desc", "Beans");
    project.SetRecord(answer);
    const QString pid = answer;
    ASSERT_GT(pid.toInt(), 0);
    TProject second(QStringLiteral("roast"));
    second.SetRecord(answer);
    const QString target = answer;

    TMVDataSet list;
    ASSERT_TRUE(GetProjectList("roast", list));
    EXPECT_EQ(RowTexts(list, {"pid", "Project_desc", "Project_Open", "Owner", "Lang"}),
              (QStringList{pid + "|Beans|False|ROAST|DEFAULT", target + "||False|ROAST|DEFAULT"}));

    // Open: the first request takes the edit flag; then save the questionnaire.
    TMVDataSet qdef, frames, options;
    ASSERT_TRUE(GetQDef(pid, true, qdef));
    ASSERT_TRUE(GetCodeFrames(pid, frames));
    ASSERT_TRUE(GetCodeOptions(pid, options));
    fillQuestions(qdef, pid, 3);
    frames.appendRecord({pid, 1, 1, "1", "Yes", 0, 0});
    options.appendRecord({pid, 1, 1, "InputType", "radio"});
    EXPECT_TRUE(dm.SetQDef(pid, qdef));
    EXPECT_TRUE(dm.SetCodeFrames(pid, frames));
    EXPECT_TRUE(dm.SetCodeOptions(pid, options));

    TMVDataSet back;
    ASSERT_TRUE(GetQDef(pid, true, back));
    EXPECT_EQ(RowTexts(back, {"Number", "QName", "Text"}),
              (QStringList{"0||", "1|Q1|Question \u00e4 1", "2|Q2|Question \u00e4 2",
                           "3|Q3|Question \u00e4 3"}));
    list.close();
    ASSERT_TRUE(GetProjectList("ROAST", list));
    ASSERT_TRUE(list.locate("pid", pid.toInt()));
    EXPECT_TRUE(list.fieldByName("Project_Open")->asBoolean());

    // Copy into the second project: only while holding its flag.
    EXPECT_FALSE(dm.CopyQnnr(pid, target));
    TMVDataSet targetQdef;
    ASSERT_TRUE(GetQDef(target, true, targetQdef));
    EXPECT_TRUE(dm.CopyQnnr(pid, target));
    targetQdef.close();
    ASSERT_TRUE(GetQDef(target, true, targetQdef));
    EXPECT_EQ(targetQdef.recordCount(), 4);
    EXPECT_TRUE(CloseProjectOnServer(target));

    // Close releases; closing again is refused.
    EXPECT_TRUE(CloseProjectOnServer(pid));
    EXPECT_FALSE(CloseProjectOnServer(pid));

    // The project dialog's manual release of a flagged project, then its delete.
    back.close();
    ASSERT_TRUE(GetQDef(pid, true, back));
    list.close();
    ASSERT_TRUE(GetProjectList("ROAST", list));
    ASSERT_TRUE(list.locate("pid", pid.toInt()));
    TProject row;
    row.LoadFromDataSet(list);
    row.setValue("Project_Open", "False");
    row.SetRecord(answer);
    EXPECT_EQ(answer, pid);
    list.close();
    ASSERT_TRUE(GetProjectList("ROAST", list));
    ASSERT_TRUE(list.locate("pid", pid.toInt()));
    EXPECT_FALSE(list.fieldByName("Project_Open")->asBoolean());
    EXPECT_TRUE(dm.DeleteARecord("Projects", "pid=" + target));
    list.close();
    ASSERT_TRUE(GetProjectList("ROAST", list));
    EXPECT_EQ(list.recordCount(), 1);
}
