// The designer's run (as the program's main runs it) with prompts that answer for a person,
// offscreen, against the real survey server: it logs in, opens the project, and leaves a
// picture of its main window under the build folder.
#include "mvtext.h"
#include "sunit_5_wrappers.h"
#include "wbtestsupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

TEST(DesignerSmoke, LogsInOpensTheProjectAndShowsItsCaption)
{
    const QString app = QStringLiteral(MV_DESIGNER_SMOKE_BIN);
    ASSERT_TRUE(QFileInfo::exists(app)) << app.toStdString();
    TRecordingPrompts prompts;
    TServerSession session;
    ASSERT_TRUE(session.ready());
    const QString pid = session.createProject(QStringLiteral("Smoke project"));
    ASSERT_FALSE(pid.isEmpty());

    const QString png =
        QCoreApplication::applicationDirPath() + QStringLiteral("/smoke_main_window.png");
    QFile::remove(png);
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SURVEY_SERVER_URL"),
               session.server().endpointFor(session.server().port()));
    proc.setProcessEnvironment(env);
    proc.start(app, {png});
    ASSERT_TRUE(proc.waitForStarted(10000));
    proc.write(
        (session.company + u'\n' + session.user + u'\n' + session.password + u'\n').toUtf8());
    proc.closeWriteChannel();
    ASSERT_TRUE(proc.waitForFinished(90000)) << "designer did not finish";
    const QString out = QString::fromUtf8(proc.readAllStandardOutput());
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    EXPECT_TRUE(
        out.contains(QStringLiteral("CAPTION: ") + pid + QStringLiteral(": Smoke project- ")))
        << out.toStdString();
    const QImage shot(png);
    EXPECT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 300);

    // The designer released the project when it ended.
    TMVDataSet ds;
    ASSERT_TRUE(GetProjectList(session.company, ds));
    ASSERT_TRUE(ds.locate(QStringLiteral("pid"), mv::StrToInt(pid)));
    EXPECT_FALSE(mv::StrToBool(ds.fieldByName(QStringLiteral("Project_Open"))->asString()));
}

} // namespace
