#pragma once
// The fieldwork frames against the real survey server seeded with the demo data: the
// demo company's questionnaire project with its two solicitors and their respondents.
#include "mvdataset.h"
#include "mvtext.h"
#include "sunit_5_wrappers.h"
#include "uqnnr_5.h"
#include "wbtestsupport.h"

#include <gtest/gtest.h>

#include <memory>

struct FieldworkFixture : ::testing::Test
{
    TRecordingPrompts prompts;
    std::unique_ptr<TServerSession> session;
    std::unique_ptr<TQuestionnaire> qnnr;
    QString pid;

    void SetUp() override
    {
        session = std::make_unique<TServerSession>(TServerSession::DemoData);
        ASSERT_TRUE(session->ready()) << "survey server did not start";
        pid = session->demoProjectPid();
        ASSERT_FALSE(pid.isEmpty());
        qnnr = TQuestionnaire::CreateForProject(pid);
        session->relay().clear();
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
