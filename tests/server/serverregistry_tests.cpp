// The request table: one entry per operation and key, whatever order the groups register
// in.
#include "surveyserver.h"

#include <gtest/gtest.h>

using namespace survey;

namespace {

// The entries are told apart by their answer kind.
TRequestSpec entry(TAnswerKind kind)
{
    return {kind, true, false, [](TContext &, const TCall &) { return QByteArray(); }};
}

std::optional<TAnswerKind> kindOf(const TRequestSpec *spec)
{
    return spec ? std::optional(spec->kind) : std::nullopt;
}

constexpr TAnswerKind kFirst = TAnswerKind::akText;
constexpr TAnswerKind kSecond = TAnswerKind::akBoolean;

} // namespace

TEST(RequestRegistry, AKeyGivenTwiceForOneOperationIsRefused)
{
    struct Row
    {
        const char *name;
        TOperation firstOp;
        QString first;
        TOperation secondOp;
        QString second;
        bool refused;
    };
    const TOperation get = TOperation::opGetDataSet;
    const std::vector<Row> rows = {
        {"same code", get, "dbfSampleList", get, "dbfSampleList", true},
        {"codes are exact", get, "dbfSampleList", get, "DBFSAMPLELIST", false},
        {"other operation", get, "dbfSampleList", TOperation::opGetFunction, "dbfSampleList",
         false},
        {"table names ignore case", TOperation::opSetRecord, "SampleList", TOperation::opSetRecord,
         "SAMPLELIST", true},
        {"upload fields ignore case", TOperation::opSetDataSet, "Quota", TOperation::opSetDataSet,
         "quota", true},
        {"queries compare normalised", TOperation::opGetQuery, "select * from Messages",
         TOperation::opGetQuery, "  SELECT *\r\n from   messages", true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TRequestRegistry registry;
        registry.add(r.firstOp, r.first, entry(kFirst));
        if (r.refused) {
            EXPECT_THROW(registry.add(r.secondOp, r.second, entry(kSecond)), std::logic_error);
        } else {
            EXPECT_NO_THROW(registry.add(r.secondOp, r.second, entry(kSecond)));
            EXPECT_EQ(kindOf(registry.find(r.secondOp, r.second)), kSecond);
        }
        // The first entry answers as before either way.
        EXPECT_EQ(kindOf(registry.find(r.firstOp, r.first)), kFirst);
    }
}

TEST(RequestRegistry, TheServersGroupsGiveEachKeyOnce)
{
    TRequestRegistry registry;
    ASSERT_NO_THROW(RegisterAllRequests(registry));
    // Every group answers its own requests; nothing stands in for another.
    for (const char *code :
         {"dbfQDef", "dbfSolicitors", "dbfSampleList", "dbfRespondents", "dbfOneQuestionData",
          "dbfOpenData", "dbfOpenLabels", "dbfFrequency", "dbfQuotaStatuses"})
        EXPECT_NE(registry.find(TOperation::opGetDataSet, QLatin1String(code)), nullptr) << code;
    // Codes the designer never sends have no entry.
    for (const char *code : {"dbfCFText", "dbfProjectIsOpen"})
        EXPECT_EQ(registry.find(TOperation::opGetFunction, QLatin1String(code)), nullptr) << code;
    // A group registered a second time clashes with itself.
    EXPECT_THROW(RegisterAllRequests(registry), std::logic_error);
}
