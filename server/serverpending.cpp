// Answers of the right form for the fieldwork requests that this server does not serve
// yet: empty datasets with their full column sets, "False" for Boolean codes, "0" for
// integer codes and the empty text for record posts. The groups registered after this
// one replace these entries.
#include "serverapi.h"
#include "serverpackets.h"

namespace survey {

namespace {

// Builds a handler whose answer is an empty packet of these columns. With projectFirst, the first
// parameter is passed to requireProject before answering, so its refusal comes first. The columns
// are captured by value, so they outlive registration.
THandler emptyPacket(QList<TColumn> columns, bool projectFirst)
{
    return [columns, projectFirst](TContext &ctx, const TCall &call) -> QByteArray {
        if (projectFirst)
            ctx.requireProject(call.params.value(0));
        return BuildPacket(columns, {});
    };
}

// Answers the same bytes on every call, whatever the context or parameters.
THandler fixed(QByteArray answer)
{
    return [answer](TContext &, const TCall &) { return answer; };
}

} // namespace

void RegisterPendingRequests(TRequestRegistry &r)
{
    // Short makers for the column lists below; S makes text columns of size 255.
    const auto I = [](const char *n) { return IntCol(QLatin1String(n)); };
    const auto S = [](const char *n) { return StrCol(QLatin1String(n), 255); };
    const auto M = [](const char *n) { return MemoCol(QLatin1String(n)); };
    const auto D = [](const char *n) { return DateCol(QLatin1String(n)); };
    const auto DT = [](const char *n) { return DateTimeCol(QLatin1String(n)); };
    // projectFirst defaults to true, so only entries given false answer without calling
    // requireProject.
    auto dataSet = [&r](const char *code, QList<TColumn> cols, bool projectFirst = true) {
        r.add(TOperation::opGetDataSet, QLatin1String(code),
              {TAnswerKind::akPacket, true, false, emptyPacket(std::move(cols), projectFirst)});
    };
    dataSet("dbfSolicitors", {S("Project_id"), I("Solicitor_id"), S("Solicitor_Desc"),
                              S("KeyCode"), I("Survey_method"), I("TARGET_N_COMPLETE"),
                              S("sol_active"), D("start_date"), D("end_date"), S("Lang"),
                              I("Status")});
    // Takes no project parameter, so the project is not checked.
    dataSet("dbfSolStatuses", {I("Status"), I("Count")}, false);
    dataSet("dbfSampleList", {I("SID"), I("RID"), S("OID"), I("Status"), S("First_Name"),
                              S("Last_Name"), S("Email"), S("PW"), M("Custom_Data"), M("ETCS"),
                              M("AQList"), S("IVID"), S("KeyCode"), S("Phone"),
                              S("Interviewer_id"), DT("Created"), DT("ltime")});
    dataSet("dbfRespondents", {I("rid"), I("SID"), I("Status")});
    dataSet("dbfOneQuestionData", {I("rid"), S("Subs"), I("RCode")});
    dataSet("dbfOpenData", {I("TVID"), I("RCode"), S("RText"), I("ParentCode")});
    dataSet("dbfOpenLabels", {I("RCode"), S("RText"), I("CFID")});
    dataSet("dbfFrequency", {I("cnt"), S("Label")});
    dataSet("dbfQuotaStatuses", {I("Qno"), I("Code"), I("Target"), I("MaxN"), I("Complete")});

    // Registers a function that always gives this fixed answer with the given answer kind.
    auto function = [&r](const char *code, TAnswerKind kind, QByteArray answer) {
        r.add(TOperation::opGetFunction, QLatin1String(code),
              {kind, true, false, fixed(std::move(answer))});
    };
    // Text and quiet answers are empty; Boolean codes answer "False" and integer codes "0".
    function("dbfDataOfRid", TAnswerKind::akText, {});
    function("dbfNextSequence", TAnswerKind::akInteger, "0");
    function("dbfOpenText", TAnswerKind::akText, {});
    function("dbfCFText", TAnswerKind::akText, {});
    function("dbfKeyCode", TAnswerKind::akQuiet, {});
    function("dbfProjectIsOpen", TAnswerKind::akBoolean, "False");
    function("dbfClearSampleData", TAnswerKind::akBoolean, "False");
    function("dbfUpdateRecodes", TAnswerKind::akBoolean, "False");
    function("dbfReassessControls", TAnswerKind::akBoolean, "False");
    function("dbfAssignRandomKCs", TAnswerKind::akBoolean, "False");
    function("dbfAddDummySamples", TAnswerKind::akInteger, "0");

    // Record posts to these tables are accepted quietly with an empty answer and store nothing.
    for (const char *table : {"Solicitors", "SampleList", "QUOTA"})
        r.add(TOperation::opSetRecord, QLatin1String(table),
              {TAnswerKind::akQuiet, true, false, fixed({})});
    // Deletes on these tables always answer "False".
    for (const char *table : {"Solicitors", "SampleList"})
        r.add(TOperation::opDeleteRecord, QLatin1String(table),
              {TAnswerKind::akBoolean, true, false, fixed("False")});
    // Uploads into these datasets answer the kNotAllowed text rather than storing rows.
    for (const char *field : {"SampleList", "Quota"})
        r.add(TOperation::opSetDataSet, QLatin1String(field),
              {TAnswerKind::akText, true, false, fixed(kNotAllowed.toUtf8())});

    // Registered under this exact query text, answering an empty packet of the two message
    // columns.
    r.add(TOperation::opGetQuery, QStringLiteral("select * from Messages"),
          {TAnswerKind::akPacket, true, false,
           emptyPacket({S("status_desc"), M("Text")}, false)});
}

} // namespace survey
