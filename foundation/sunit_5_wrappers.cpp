/*
 * Wrappers over the shared data service: each request code gets one function that builds its
 * parameter list and either fills a dataset or reads a text answer. Dataset requests go through
 * dataSet and pass the service's Boolean result straight back. Function requests go through
 * function and convert the text with AnswerToInt or the mv Boolean readers. service() is the one
 * place that checks DataService, so every wrapper except GetOpenText raises the same error when
 * none is set.
 */
#include "sunit_5_wrappers.h"

#include "mverrors.h"
#include "sunit_5_helpers.h"

#include <cmath>

namespace {

IMVEdit &service()
{
    // Checked on every call rather than once, so a service set later is picked up.
    if (!DataService)
        throw ENoDataService();
    return *DataService;
}

bool dataSet(TdbFunctions code, const QVariantList &params, TMVDataSet &dataSet)
{
    return service().GetDataSet(code, params, &dataSet);
}

QString function(TdbFunctions code, const QVariantList &params)
{
    // The answer starts empty and is filled by GetFunction; GetFunction's own return value is not
    // looked at.
    QString answer;
    service().GetFunction(answer, code, params);
    return answer;
}

} // namespace

int AnswerToInt(const QString &Answer)
{
    // Example: "42" gives 42, while "" or "abc" raises EConvertError naming the text.
    if (const std::optional<int> v = mv::TryStrToInt(Answer))
        return *v;
    throw EConvertError(QLatin1Char('"') + Answer + QStringLiteral("\" is an invalid integer"));
}

bool GetProjectList(const QString &CompanyID, TMVDataSet &DataSet)
{
    // Only this wrapper upper-cases the company id; GetUserCount sends it as given.
    return dataSet(TdbFunctions::dbfProjectList, {mv::UpperCase(CompanyID)}, DataSet);
}

bool GetQDef(const QString &PID, bool Flag, TMVDataSet &DataSet)
{
    return dataSet(TdbFunctions::dbfQDef, {PID, Flag}, DataSet);
}

bool GetCodeFrames(const QString &PID, TMVDataSet &DataSet)
{
    return dataSet(TdbFunctions::dbfCodeFrames, {PID}, DataSet);
}

bool GetCodeOptions(const QString &PID, TMVDataSet &DataSet)
{
    return dataSet(TdbFunctions::dbfCodeOptions, {PID}, DataSet);
}

bool GetTexts(const QString &PID, TMVDataSet &DataSet)
{
    return dataSet(TdbFunctions::dbfTexts, {PID}, DataSet);
}

bool GetSolicitors(const QString &PID, TMVDataSet &DataSet)
{
    return dataSet(TdbFunctions::dbfSolicitors, {PID}, DataSet);
}

bool GetSolStatuses(int SID, TMVDataSet &DataSet)
{
    return dataSet(TdbFunctions::dbfSolStatuses, {SID}, DataSet);
}

bool GetSampleList(const QString &PID, int SID, TMVDataSet &DataSet)
{
    return dataSet(TdbFunctions::dbfSampleList, {PID, SID}, DataSet);
}

bool GetRespondents(const QString &PID, const QString &Solicitors, const QString &Statuses,
                    TMVDataSet &DataSet)
{
    return dataSet(TdbFunctions::dbfRespondents, {PID, Solicitors, Statuses}, DataSet);
}

bool GetOneQuestionData(const QString &PID, int QNo, TMVDataSet &DataSet)
{
    return dataSet(TdbFunctions::dbfOneQuestionData, {PID, QNo}, DataSet);
}

bool GetOpenData(const QString &PID, int QNo, TMVDataSet &DataSet)
{
    return dataSet(TdbFunctions::dbfOpenData, {PID, QNo}, DataSet);
}

bool GetOpenLabels(const QString &PID, TMVDataSet &DataSet)
{
    return dataSet(TdbFunctions::dbfOpenLabels, {PID}, DataSet);
}

bool GetFrequency(const QString &PID, const QString &Solicitors, const QString &QuestionSpec,
                  const QString &Statuses, TMVDataSet &DataSet)
{
    return dataSet(TdbFunctions::dbfFrequency, {PID, Solicitors, QuestionSpec, Statuses}, DataSet);
}

bool GetQuotaStatuses(const QString &PID, TMVDataSet &DataSet)
{
    return dataSet(TdbFunctions::dbfQuotaStatuses, {PID}, DataSet);
}

QString GetDataOfRid(const QString &PID, int RID)
{
    return function(TdbFunctions::dbfDataOfRid, {PID, RID});
}

int GetNextSequence(const QString &Name)
{
    // The text answer is read as an integer, so an empty answer raises instead of giving 0.
    return AnswerToInt(function(TdbFunctions::dbfNextSequence, {Name}));
}

int GetNextOpenCode(const QString &Name)
{
    // The open-answer code sequence is the ordinary sequence named by OpenCodeVarName.
    return GetNextSequence(OpenCodeVarName(Name));
}

bool ReassessControls(const QString &PID, int QNo)
{
    return mv::StrToBool(function(TdbFunctions::dbfReassessControls, {PID, QNo}));
}

QString GetUserCount(const QString &CompanyID)
{
    return function(TdbFunctions::dbfUserCount, {CompanyID});
}

bool LogIn(const QString &CompanyID, const QString &UserID, const QString &Password,
           QString &Answer)
{
    Answer = function(TdbFunctions::dbfLogIn, {CompanyID, UserID, Password});
    // A refusal comes as a text for the user, not as "False": it must not raise. Words
    // that read as non-finite numbers ("nan", "inf") are refusals too.
    if (const std::optional<double> f = mv::TryStrToFloat(Answer); f && !std::isfinite(*f))
        return false;
    // Text that is not a Boolean gives false rather than raising, unlike the StrToBool wrappers.
    return mv::TryStrToBool(Answer).value_or(false);
}

QString GetOpenText(const QString &Name, int Code)
{
    // Example: with no service, code 7 gives "Code 7".
    if (!DataService)
        return QStringLiteral("Code ") + QString::number(Code);
    return function(TdbFunctions::dbfOpenText, {Name, Code});
}

bool CloseProjectOnServer(const QString &PID)
{
    // StrToBool raises on an answer that is not a Boolean, the empty one included.
    return mv::StrToBool(function(TdbFunctions::dbfCloseProject, {PID}));
}

bool AssignRandomKeyCodes(const QString &PID, int SID, int Count)
{
    return mv::StrToBool(function(TdbFunctions::dbfAssignRandomKCs, {PID, SID, Count}));
}

QString GetKeyCode(const QString &PID, int SID, int RID, const QString &Wanted, int Len)
{
    // Parameters go in the order PID, SID, RID, Wanted, Len.
    return function(TdbFunctions::dbfKeyCode, {PID, SID, RID, Wanted, Len});
}

int AddDummySamples(const QString &PID, int SID, int Count)
{
    return AnswerToInt(function(TdbFunctions::dbfAddDummySamples, {PID, SID, Count}));
}
