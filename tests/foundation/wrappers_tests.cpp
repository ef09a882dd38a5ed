// Request wrappers: the code and parameter text each one sends, and how answers convert.
#include "MVConstants.h"
#include "mverrors.h"
#include "nullservice.h"
#include "sunit_5_wrappers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Records every dataset and function request as (code name, parameter text) and answers
// function requests with a scripted text.
class FakeService : public TNullService
{
public:
    // code is the dbFunctionName text of the request code. params is the parameter list joined by
    // JoinVariants, ";" between values, as the rows show. dataSet tells a GetDataSet request from
    // a GetFunction one.
    struct Call
    {
        QString code;
        QString params;
        bool dataSet = false;
    };
    // Cleared by each test row before its call, so a row sees only the requests its own wrapper
    // made.
    QList<Call> calls;
    // Returned for every function request and record call. Tests set it before each call to drive
    // the conversions.
    QString answer;
    // Returned by GetDataSet, so a test can make a dataset request fail.
    bool dataSetResult = true;

    // The record calls hand back the scripted answer but are not added to calls.
    void InsertRecord(QString &Answer, TMVRecord &) override { Answer = answer; }
    void SetRecord(QString &Answer, TMVRecord &) override { Answer = answer; }
    void SetRecordFromDataSet(QString &Answer, const QString &, TMVDataSet &) override
    {
        Answer = answer;
    }
    // The target dataset is ignored. Only the request code and parameters are recorded.
    bool GetDataSet(TdbFunctions Code, const QVariantList &Params, TMVDataSet *) override
    {
        calls.append({dbFunctionName(Code), JoinVariants(Params), true});
        return dataSetResult;
    }
    void GetFunction(QString &Answer, TdbFunctions Code, const QVariantList &Params) override
    {
        calls.append({dbFunctionName(Code), JoinVariants(Params), false});
        Answer = answer;
    }
};

class WrappersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The global DataService is saved before the fake replaces it, and TearDown puts it back,
        // so later tests see the service they had.
        mSaved = DataService;
        DataService = &mFake;
    }
    void TearDown() override { DataService = mSaved; }

    FakeService mFake;
    IMVEdit *mSaved = nullptr;
    // The dataset every dataset wrapper in the table is given. Function wrappers ignore it.
    TMVDataSet mDataSet;
};

struct SendRow
{
    const char *name;
    // Wraps the wrapper in a lambda that takes the fixture's dataset, so dataset and function
    // wrappers fit one table.
    std::function<void(TMVDataSet &)> call;
    const char *code;
    const char *params;
    bool dataSet;
    const char *answer = "1"; // what the fake answers function requests with
};

TEST_F(WrappersTest, EachWrapperSendsItsCodeAndParameters)
{
    // Points the rows pin: the project filter is upper-cased ("abc" goes as "ABC"). Booleans go as
    // "True"/"False". GetNextOpenCode sends dbfNextSequence with "OC_" before the question name.
    // An empty parameter still takes its separator ("P1;3;#12@%%1;", "P1;3;0;;12"). A value
    // holding ";" is passed through as it stands.
    const std::vector<SendRow> rows = {
        {"project list upper-cased", [](TMVDataSet &d) { GetProjectList("abc", d); },
         "dbfProjectList", "ABC", true},
        {"qdef", [](TMVDataSet &d) { GetQDef("P1", true, d); }, "dbfQDef", "P1;True", true},
        {"qdef false", [](TMVDataSet &d) { GetQDef("P1", false, d); }, "dbfQDef", "P1;False", true},
        {"code frames", [](TMVDataSet &d) { GetCodeFrames("P1", d); }, "dbfCodeFrames", "P1", true},
        {"code options", [](TMVDataSet &d) { GetCodeOptions("P1", d); }, "dbfCodeOptions", "P1",
         true},
        {"texts", [](TMVDataSet &d) { GetTexts("P1", d); }, "dbfTexts", "P1", true},
        {"solicitors", [](TMVDataSet &d) { GetSolicitors("P1", d); }, "dbfSolicitors", "P1", true},
        {"sol statuses: one parameter", [](TMVDataSet &d) { GetSolStatuses(7, d); },
         "dbfSolStatuses", "7", true},
        {"sample list", [](TMVDataSet &d) { GetSampleList("P1", 3, d); }, "dbfSampleList", "P1;3",
         true},
        {"respondents", [](TMVDataSet &d) { GetRespondents("P1", "1,2", "-100,-102", d); },
         "dbfRespondents", "P1;1,2;-100,-102", true},
        {"one question data", [](TMVDataSet &d) { GetOneQuestionData("P1", 12, d); },
         "dbfOneQuestionData", "P1;12", true},
        {"open data", [](TMVDataSet &d) { GetOpenData("P1", 4, d); }, "dbfOpenData", "P1;4", true},
        {"open labels", [](TMVDataSet &d) { GetOpenLabels("P1", d); }, "dbfOpenLabels", "P1", true},
        {"frequency", [](TMVDataSet &d) { GetFrequency("P1", "3", "#12@%%1", "", d); },
         "dbfFrequency", "P1;3;#12@%%1;", true},
        {"quota statuses", [](TMVDataSet &d) { GetQuotaStatuses("P1", d); }, "dbfQuotaStatuses",
         "P1", true},
        {"data of rid", [](TMVDataSet &) { GetDataOfRid("P1", 15); }, "dbfDataOfRid", "P1;15",
         false},
        {"next sequence", [](TMVDataSet &) { GetNextSequence("SEQ"); }, "dbfNextSequence", "SEQ",
         false},
        {"next open code", [](TMVDataSet &) { GetNextOpenCode("Q5"); }, "dbfNextSequence", "OC_Q5",
         false},
        {"reassess", [](TMVDataSet &) { ReassessControls("P1", 9); }, "dbfReassessControls", "P1;9",
         false},
        {"user count", [](TMVDataSet &) { GetUserCount("acme"); }, "dbfUserCount", "acme", false},
        {"log in",
         [](TMVDataSet &) {
             // LogIn writes the service answer into its last argument, so the lambda supplies a
             // local string for it.
             QString a;
             LogIn("acme", "kim", "p;w", a);
         },
         "dbfLogIn", "acme;kim;p;w", false},
        {"open text", [](TMVDataSet &) { GetOpenText("Q5", 3); }, "dbfOpenText", "Q5;3", false},
        {"close project", [](TMVDataSet &) { CloseProjectOnServer("P1"); }, "dbfCloseProject", "P1",
         false},
        {"random key codes", [](TMVDataSet &) { AssignRandomKeyCodes("P1", 3, 0); },
         "dbfAssignRandomKCs", "P1;3;0", false},
        {"key code", [](TMVDataSet &) { GetKeyCode("P1", 3, 0, "", 12); }, "dbfKeyCode",
         "P1;3;0;;12", false},
        {"dummy samples", [](TMVDataSet &) { AddDummySamples("P1", 3, 2); }, "dbfAddDummySamples",
         "P1;3;2", false},
    };
    for (const SendRow &row : rows) {
        SCOPED_TRACE(row.name);
        mFake.calls.clear();
        // The default "1" reads as true for boolean wrappers and as 1 for integer ones, so no row
        // throws a conversion error.
        mFake.answer = row.answer;
        row.call(mDataSet);
        // ASSERT ends the test on a wrong count, so calls[0] is never read from an empty list.
        ASSERT_EQ(mFake.calls.size(), 1);
        EXPECT_EQ(mFake.calls[0].code, row.code);
        EXPECT_EQ(mFake.calls[0].params, row.params);
        EXPECT_EQ(mFake.calls[0].dataSet, row.dataSet);
    }
}

TEST_F(WrappersTest, DataSetWrappersReturnTheServiceResult)
{
    // The boolean from GetDataSet is passed straight through, for both false and true.
    mFake.dataSetResult = false;
    EXPECT_FALSE(GetQDef("P1", true, mDataSet));
    mFake.dataSetResult = true;
    EXPECT_TRUE(GetQDef("P1", true, mDataSet));
}

TEST_F(WrappersTest, TextAnswersPassUnchanged)
{
    // Text answers are handed back unchanged, the empty one included; no conversion is applied.
    mFake.answer = "K3Y-CODE";
    EXPECT_EQ(GetKeyCode("P1", 3, 0, "wanted", 12), "K3Y-CODE");
    mFake.answer = "";
    EXPECT_EQ(GetDataOfRid("P1", 1), "");
    EXPECT_EQ(GetUserCount("acme"), "");
    mFake.answer = "Some text";
    EXPECT_EQ(GetOpenText("Q1", 5), "Some text");
}

TEST_F(WrappersTest, BooleanAnswers)
{
    struct Row
    {
        const char *answer;
        std::optional<bool> expected; // nullopt: conversion error
    };
    // The rows show the conversion: "True" and "FALSE" in any case, any non-zero integer as true,
    // "0" as false. An empty answer or a word such as "yes" raises EConvertError.
    const std::vector<Row> rows = {
        {"True", true}, {"true", true}, {"FALSE", false},   {"0", false},
        {"2", true},    {"-1", true},   {"", std::nullopt}, {"yes", std::nullopt},
    };
    using Wrapper = std::function<bool()>;
    const std::vector<std::pair<const char *, Wrapper>> wrappers = {
        {"reassess", [] { return ReassessControls("P1", 1); }},
        {"close", [] { return CloseProjectOnServer("P1"); }},
        {"random key codes", [] { return AssignRandomKeyCodes("P1", 1, 0); }},
    };
    for (const auto &[wname, wrapper] : wrappers) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(wname) + " / '" + row.answer + "'");
            mFake.answer = row.answer;
            if (row.expected) {
                EXPECT_EQ(wrapper(), *row.expected);
            } else {
                // try/catch rather than EXPECT_THROW so the message can be compared. ADD_FAILURE
                // records a row that converted without raising.
                try {
                    wrapper();
                    ADD_FAILURE() << "no conversion error";
                } catch (const EConvertError &e) {
                    // The message quotes the answer as received: for "yes" it is "\"yes\" is not a
                    // valid boolean."
                    EXPECT_EQ(e.message(),
                              QString("\"%1\" is not a valid boolean.").arg(row.answer));
                }
            }
        }
    }
}

TEST_F(WrappersTest, IntegerAnswers)
{
    struct Row
    {
        const char *answer;
        std::optional<int> expected;
    };
    // Only whole decimal numbers within int range convert. "4.5" and "99999999999" fail like ""
    // and "abc".
    const std::vector<Row> rows = {
        {"42", 42},
        {"-3", -3},
        {"0", 0},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"4.5", std::nullopt},
        {"99999999999", std::nullopt},
    };
    using Wrapper = std::function<int()>;
    const std::vector<std::pair<const char *, Wrapper>> wrappers = {
        {"next sequence", [] { return GetNextSequence("S"); }},
        {"next open code", [] { return GetNextOpenCode("Q1"); }},
        {"dummy samples", [] { return AddDummySamples("P1", 3, 1); }},
    };
    for (const auto &[wname, wrapper] : wrappers) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(wname) + " / '" + row.answer + "'");
            mFake.answer = row.answer;
            if (row.expected) {
                EXPECT_EQ(wrapper(), *row.expected);
            } else {
                try {
                    wrapper();
                    ADD_FAILURE() << "no conversion error";
                } catch (const EConvertError &e) {
                    // Unlike the boolean message, this one has no closing full stop: "\"4.5\" is
                    // an invalid integer".
                    EXPECT_EQ(e.message(), QString("\"%1\" is an invalid integer").arg(row.answer));
                }
            }
        }
    }
}

TEST_F(WrappersTest, LogInAcceptsOnlyTrueAndKeepsTheAnswer)
{
    struct Row
    {
        const char *answer;
        bool accepted;
    };
    // The same reading as the boolean wrappers ("2" and "1" accept), except that no answer raises.
    // Empty text, a sentence, "nan" and "inf" just refuse the log-in.
    const std::vector<Row> rows = {
        {"True", true},   {"TRUE", true}, {"2", true}, {"1", true},
        {"False", false}, {"0", false},   {"", false}, {"Wrong password", false},
        {"nan", false},   {"inf", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.answer);
        mFake.answer = row.answer;
        // Starts as "stale" to show that LogIn overwrites the answer with the service text, even
        // when it refuses.
        QString answer = "stale";
        bool accepted = false;
        EXPECT_NO_THROW(accepted = LogIn("acme", "kim", "pw", answer));
        EXPECT_EQ(accepted, row.accepted);
        EXPECT_EQ(answer, row.answer);
    }
}

TEST(WrappersWithoutServiceTest, OpenTextAnswersLocallyOthersRaise)
{
    // This test has no fixture, so it saves and restores DataService by hand. The checks in
    // between are EXPECT forms, which do not return early, so the restore always runs.
    IMVEdit *saved = DataService;
    DataService = nullptr;
    // Without a service GetOpenText answers "Code " followed by the code, negative codes included,
    // without raising.
    EXPECT_EQ(GetOpenText("Q1", 5), "Code 5");
    EXPECT_EQ(GetOpenText("Q1", -2), "Code -2");
    TMVDataSet ds;
    QString answer;
    // Every other wrapper raises ENoDataService, whether it asks for a dataset or a function
    // answer.
    EXPECT_THROW(GetQDef("P1", true, ds), ENoDataService);
    EXPECT_THROW(GetSolStatuses(1, ds), ENoDataService);
    EXPECT_THROW(GetNextSequence("S"), ENoDataService);
    EXPECT_THROW(LogIn("a", "b", "c", answer), ENoDataService);
    EXPECT_THROW(GetKeyCode("P1", 1, 0, "", 12), ENoDataService);
    DataService = saved;
}

} // namespace
