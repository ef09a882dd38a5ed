#pragma once
// The demo project on a server seeded with the demo data, with its questionnaire loaded as
// the main window loads it: what the fieldwork screens' tests start from.
#include "mvdataset.h"
#include "mvtext.h"
#include "sunit_5_wrappers.h"
#include "uqnnr_5.h"
#include "wbtestsupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace fwtest {

// The project's questionnaire (the edit flag is taken, as opening the project does).
inline std::unique_ptr<TQuestionnaire> LoadQuestionnaire(const QString &pid)
{
    TMVDataSet qdef, frames, options;
    if (!GetQDef(pid, true, qdef) || !GetCodeFrames(pid, frames) || !GetCodeOptions(pid, options))
        return nullptr;
    auto qnnr = TQuestionnaire::CreateForProject(pid);
    qnnr->LoadFromDataSets(qdef, frames, options);
    return qnnr;
}

// A session on the demo server with the demo project's questionnaire.
struct TDemoProject : ::testing::Test
{
    TRecordingPrompts prompts;
    std::unique_ptr<TServerSession> session;
    QString pid;
    std::unique_ptr<TQuestionnaire> qnnr;

    void SetUp() override
    {
        session = std::make_unique<TServerSession>(TServerSession::DemoData);
        ASSERT_TRUE(session->ready()) << "survey server did not start";
        pid = session->demoProjectPid();
        ASSERT_FALSE(pid.isEmpty());
        qnnr = LoadQuestionnaire(pid);
        ASSERT_NE(qnnr, nullptr);
        session->relay().clear();
        prompts.clear();
    }
    void TearDown() override { session.reset(); }

    // Request bodies sent to a path ending in `suffix` that contain `part`.
    QStringList sent(const QByteArray &suffix, const QString &part = {}) const
    {
        QStringList out;
        for (const QString &b : session->relay().bodies(suffix))
            if (b.contains(part))
                out << b;
        return out;
    }
    int countSent(const QByteArray &suffix, const QString &part = {}) const
    {
        return int(sent(suffix, part).size());
    }
    // The project's solicitors as the server has them now.
    void serverSolicitors(TMVDataSet &ds) const
    {
        ds.close();
        ASSERT_TRUE(GetSolicitors(pid, ds));
    }
    // The respondents of a solicitor as the server has them now.
    void serverSamples(int sid, TMVDataSet &ds) const
    {
        ds.close();
        ASSERT_TRUE(GetSampleList(pid, sid, ds));
    }
};

} // namespace fwtest

// The fieldwork frames' tests read better under this name.
using FieldworkFixture = fwtest::TDemoProject;
