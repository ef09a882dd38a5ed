#pragma once
// One wrapper per request code in use: each packs its arguments into the parameter list
// in the server's order, calls the data service and converts the answer. Screens and the
// model call these and never build parameter lists themselves.
//
// Every wrapper except GetOpenText raises ENoDataService when DataService is not set.
// Answers read as Booleans raise EConvertError "\"<answer>\" is not a valid boolean.",
// answers read as integers EConvertError "\"<answer>\" is an invalid integer"; the
// empty answer of a failed exchange included. The wrappers do not catch them.
#include "sunit_5.h"

#include <QString>

// ---- dataset requests: fill a closed buffered dataset; the service's result
bool GetProjectList(const QString &CompanyID, TMVDataSet &DataSet); // id upper-cased
bool GetQDef(const QString &PID, bool Flag, TMVDataSet &DataSet);
bool GetCodeFrames(const QString &PID, TMVDataSet &DataSet);
bool GetCodeOptions(const QString &PID, TMVDataSet &DataSet);
bool GetTexts(const QString &PID, TMVDataSet &DataSet);
bool GetSolicitors(const QString &PID, TMVDataSet &DataSet);
bool GetSolStatuses(int SID, TMVDataSet &DataSet);
bool GetSampleList(const QString &PID, int SID, TMVDataSet &DataSet);
bool GetRespondents(const QString &PID, const QString &Solicitors, const QString &Statuses,
                    TMVDataSet &DataSet);
bool GetOneQuestionData(const QString &PID, int QNo, TMVDataSet &DataSet);
bool GetOpenData(const QString &PID, int QNo, TMVDataSet &DataSet);
bool GetOpenLabels(const QString &PID, TMVDataSet &DataSet);
bool GetFrequency(const QString &PID, const QString &Solicitors, const QString &QuestionSpec,
                  const QString &Statuses, TMVDataSet &DataSet);
bool GetQuotaStatuses(const QString &PID, TMVDataSet &DataSet);

// ---- function requests
QString GetDataOfRid(const QString &PID, int RID);
int GetNextSequence(const QString &Name);
// The next code of the open-answer sequence of Name (OpenCodeVarName).
int GetNextOpenCode(const QString &Name);
bool ReassessControls(const QString &PID, int QNo);
QString GetUserCount(const QString &CompanyID);
// True exactly when the answer reads as a true Boolean ("True" in any letter case, or a
// non-zero number). Any other answer, the empty one included, is a refusal, never an
// error; Answer keeps the server's text for the refusal message.
bool LogIn(const QString &CompanyID, const QString &UserID, const QString &Password,
           QString &Answer);
// Without a data service: "Code " and the code, and nothing is sent.
QString GetOpenText(const QString &Name, int Code);
bool CloseProjectOnServer(const QString &PID);
bool AssignRandomKeyCodes(const QString &PID, int SID, int Count);
QString GetKeyCode(const QString &PID, int SID, int RID, const QString &Wanted, int Len);
// The id of the new respondent.
int AddDummySamples(const QString &PID, int SID, int Count);

// The integer reading of function answers: decimal digits with an optional sign.
int AnswerToInt(const QString &Answer);
