#pragma once
// The main window on the real server seeded with the demo project, logged in and with the
// demo questionnaire open: what a person sees after F9. Tests drive its frames and read
// back what the server holds after a save.
#include "codeframe_5.h"
#include "dmv_r_5.h"
#include "fqedit_5.h"
#include "rMultiLanguage.h"
#include "rqedit_3.h"
#include "rqlist_5.h"
#include "sunit_5_wrappers.h"
#include "uqnnr_5.h"
#include "uquestion_5.h"
#include "wbtestsupport.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

struct DemoWindowFixture : ::testing::Test
{
    TRecordingPrompts prompts;
    std::unique_ptr<TServerSession> session;
    std::unique_ptr<TfQEdit> w;
    QString pid;
    QTemporaryDir dir;

    void SetUp() override
    {
        session = std::make_unique<TServerSession>(TServerSession::DemoData);
        ASSERT_TRUE(session->ready());
        pid = session->demoProjectPid();
        ASSERT_FALSE(pid.isEmpty());
        session->dataModule().ForgetSessionToken();
        w = std::make_unique<TfQEdit>();
        ScriptLogInAndOpen(prompts, *session, pid);
        w->mniLogInClick();
        ASSERT_EQ(w->PID, pid) << prompts.messages().join(u'|').toStdString();
        session->relay().clear();
        prompts.clear();
    }
    void TearDown() override
    {
        if (w && !w->PID.isEmpty())
            w->CloseProject(false);
        w.reset();
        session.reset();
    }
    // The demo questionnaire as the server now holds it.
    std::unique_ptr<TQuestionnaire> stored() const
    {
        TMVDataSet qdef, cf, co;
        auto qnnr = std::make_unique<TQuestionnaire>();
        qnnr->Name = pid;
        if (GetQDef(pid, false, qdef) && GetCodeFrames(pid, cf) && GetCodeOptions(pid, co))
            qnnr->LoadFromDataSets(qdef, cf, co);
        return qnnr;
    }
    TfrQList &qlist() const { return *qobject_cast<TfrQList *>(w->frQList1); }
    TfrLang &lang() const { return *w->TfrLang; }
    ::TfrQEdit &host() const { return *w->TfrQEdit; }
    void show(int number)
    {
        TQuestion *q = w->Qnnr()->FindByNumber(number);
        ASSERT_TRUE(qlist().SelectNode(qlist().NodeOf(q)));
    }
    QString writeFile(const QByteArray &content)
    {
        QFile f(dir.filePath(QStringLiteral("quota.csv")));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    }
};
