// Sample lists answered again from what a server process built before: every change of the
// rows, made through any process, is in the next list any process answers, a kept answer
// is byte for byte a built one, and access is checked on every request.
#include "serveranswercache.h"

#include "servertestsupport.h"

#include <QRegularExpression>

#include <functional>

#include <gtest/gtest.h>

using namespace servertest;

namespace {

class SampleListCache : public TBackendTest
{
protected:
    void SetUp() override
    {
        TBackendTest::SetUp();
        if (IsSkipped())
            return;
        a = std::make_unique<TServer>(GetParam());
        b = std::make_unique<TServer>(GetParam());
        b->useDatabaseOf(*a);
        ASSERT_TRUE(a->start()) << a->lastOutput().toStdString();
        ASSERT_TRUE(b->start()) << b->lastOutput().toStdString();
        token = a->signUp(QStringLiteral("CACHE"), QStringLiteral("cache-pass"),
                          QStringLiteral("c@example.invalid"));
        ASSERT_FALSE(token.isEmpty());
        pid = a->newProject(token, QStringLiteral("CACHE"), QStringLiteral("Lists"));
        sid = a->record(QStringLiteral("SetRecord"), QStringLiteral("Solicitors"),
                        "Project_id=" + pid
                            + ",Solicitor_id=-1,Solicitor_Desc=S,"
                              "Survey_method=1",
                        token, QStringLiteral("Solicitor_id"))
                  .text();
        ASSERT_GT(sid.toInt(), 0) << sid.toStdString();
        first = fn(QStringLiteral("dbfAddDummySamples"), pid + ';' + sid + ";4");
        ASSERT_GT(first.toInt(), 0) << first.toStdString();
    }

    QByteArray list(TServer &s, const QByteArray &t = {})
    {
        return s.dataSet(QStringLiteral("dbfSampleList"), pid + ';' + sid, t.isEmpty() ? token : t)
            .body;
    }
    QString fn(const QString &code, const QString &params)
    {
        return a->function(code, params, token).text();
    }
    QString rid(int offset) const { return QString::number(first.toInt() + offset); }
    static QStringList texts(const QByteArray &packet, const QStringList &fields)
    {
        TMVDataSet ds;
        if (!LoadPacket(ds, packet))
            return {QStringLiteral("not a packet: ") + QString::fromUtf8(packet.left(100))};
        return RowTexts(ds, fields);
    }

    std::unique_ptr<TServer> a, b;
    QByteArray token;
    QString pid, sid, first;
};

TEST_P(SampleListCache, EveryChangeThroughOneProcessIsInTheNextListOfBoth)
{
    // B builds and keeps its list; asked again it answers what it kept, which is byte for
    // byte what A builds.
    const QByteArray built = list(*b);
    ASSERT_EQ(texts(built, {"RID"}).size(), 4);
    EXPECT_EQ(list(*b), built);
    EXPECT_EQ(list(*a), built);

    const struct
    {
        const char *name;
        std::function<void()> change; // made through A
        QStringList fields;
        std::function<bool(const QStringList &)> seen;
    } steps[] = {
        {"row post",
         [&] {
             EXPECT_EQ(
                 a->record(QStringLiteral("SetRecord"), QStringLiteral("SampleList"),
                           "Project_id=" + pid + ",Respondent_id=" + rid(0) + ",First_name=Changed",
                           token, QStringLiteral("Respondent_id"))
                     .text(),
                 rid(0));
         },
         {"RID", "First_Name"},
         [&](const QStringList &r) { return r.contains(rid(0) + "|Changed"); }},
        {"upload",
         [&] {
             EXPECT_EQ(a->upload(QStringLiteral("SetDataSet"), "sid=" + sid,
                                 QStringLiteral("SampleList"), pid + ".csv",
                                 "First Name,E-Mail\r\nUp,up@x.invalid\r\n", token)
                           .text(),
                       "TRUE");
         },
         {"First_Name"},
         [&](const QStringList &r) { return r.size() == 5 && r.last() == "Up"; }},
        {"delete",
         [&] {
             EXPECT_EQ(a->post(QStringLiteral("GetFunction"),
                               "FunctionName=dbfDeleteARecord&TABLE=SampleList&WHERE="
                               "project_id='"
                                   + pid.toUtf8() + "' and respondent_id=" + rid(1).toUtf8(),
                               token, "application/x-www-form-urlencoded")
                           .text(),
                       "True");
         },
         {"RID"},
         [&](const QStringList &r) { return r.size() == 4 && !r.contains(rid(1)); }},
        {"a respondent's key code",
         [&] {
             EXPECT_FALSE(fn(QStringLiteral("dbfKeyCode"), pid + ';' + sid + ';' + rid(2) + ";;8")
                              .isEmpty());
         },
         {"RID", "KeyCode"},
         [&](const QStringList &r) {
             return r.filter(QRegularExpression("^" + rid(2) + "\\|.{8}$")).size() == 1;
         }},
        {"key codes for all",
         [&] {
             EXPECT_EQ(fn(QStringLiteral("dbfAssignRandomKCs"), pid + ';' + sid + ";0"), "True");
         },
         {"KeyCode"},
         [&](const QStringList &r) { return r.size() == 4 && !r.contains(QString()); }},
        {"blank respondents",
         [&] {
             EXPECT_GT(fn(QStringLiteral("dbfAddDummySamples"), pid + ';' + sid + ";2").toInt(), 0);
         },
         {"RID"},
         [&](const QStringList &r) { return r.size() == 6; }},
        {"a flipped respondent id",
         [&] {
             a->post(QStringLiteral("GetQuery"),
                     ("\"SQLText=update samplelist set respondent_id= - :rid where "
                      "project_id=:pid and respondent_id=:rid returning respondent_id\",PID="
                      + pid + ",RID=" + rid(3))
                         .toUtf8(),
                     token);
         },
         {"RID"},
         [&](const QStringList &r) { return r.contains("-" + rid(3)); }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // Both processes hold the list as it was.
        const QByteArray before = list(*b);
        ASSERT_EQ(list(*a), before);
        step.change();
        const QByteArray fromA = list(*a); // the process that made the change
        const QByteArray fromB = list(*b); // another process on the same database
        EXPECT_NE(fromA, before);
        EXPECT_EQ(fromB, fromA);
        EXPECT_TRUE(step.seen(texts(fromB, step.fields)))
            << texts(fromB, step.fields).join(u'\n').toStdString();
    }
}

TEST_P(SampleListCache, AccessIsCheckedBeforeAKeptListIsSent)
{
    ASSERT_EQ(list(*b), list(*b)); // kept by B
    const QByteArray other = b->signUp(QStringLiteral("OTHER"), QStringLiteral("other-pass"),
                                       QStringLiteral("o@example.invalid"));
    ASSERT_FALSE(other.isEmpty());
    EXPECT_EQ(list(*b, other), "Not allowed");
    EXPECT_EQ(list(*b, "not-a-session"), "Not logged in");
    // The solicitor deleted through A: B no longer answers its list.
    EXPECT_EQ(a->post(QStringLiteral("GetFunction"),
                      "FunctionName=dbfDeleteARecord&TABLE=Solicitors&WHERE=project_id='"
                          + pid.toUtf8() + "' and solicitor_id=" + sid.toUtf8(),
                      token, "application/x-www-form-urlencoded")
                  .text(),
              "True");
    EXPECT_EQ(list(*b), "Not allowed");
}

INSTANTIATE_TEST_SUITE_P(Storage, SampleListCache, BothBackends(), BackendName);

// The keeping itself: one answer per list, the newest version only, the least recently
// used dropped first when the budget is full.
TEST(AnswerCache, KeepsTheNewestAnswerOfEachListWithinItsBudget)
{
    using survey::TAnswerCache;
    using survey::TAnswerKey;
    TAnswerCache cache(300);
    const QByteArray a(100, 'a'), b(100, 'b'), c(100, 'c'), d(100, 'd');
    cache.keep({1, 1}, 5, a);
    EXPECT_EQ(cache.find({1, 1}, 5), a);
    EXPECT_EQ(cache.find({1, 1}, 6), std::nullopt); // the rows changed since
    EXPECT_EQ(cache.find({1, 2}, 5), std::nullopt); // another solicitor's list
    cache.keep({1, 1}, 4, b);                       // built from an older version: not kept
    EXPECT_EQ(cache.find({1, 1}, 5), a);
    cache.keep({1, 1}, 6, b); // replaces the older answer of the list
    EXPECT_EQ(cache.find({1, 1}, 5), std::nullopt);
    EXPECT_EQ(cache.bytes(), 100);
    cache.keep({2, 1}, 1, c);
    cache.keep({3, 1}, 1, d);
    EXPECT_EQ(cache.find({1, 1}, 6), b); // now the most recently used
    cache.keep({4, 1}, 1, a);            // over the budget: (2, 1) goes
    EXPECT_EQ(cache.find({2, 1}, 1), std::nullopt);
    EXPECT_EQ(cache.find({1, 1}, 6), b);
    EXPECT_EQ(cache.find({3, 1}, 1), d);
    EXPECT_EQ(cache.bytes(), 300);
    cache.keep({5, 1}, 1, QByteArray(301, 'x')); // larger than the whole budget
    EXPECT_EQ(cache.find({5, 1}, 1), std::nullopt);
    EXPECT_EQ(cache.bytes(), 300);
}

} // namespace
