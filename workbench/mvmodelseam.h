#pragma once
// The few questionnaire-model calls that the shell makes itself (flags, kind, number of a
// question; the defaults flags of a questionnaire), kept in one place.
class TQuestion;
class TQuestionnaire;

namespace mvseam {

void SetQuestionFlag(TQuestion &question, int bit, bool on);
void SetQuestionType(TQuestion &question, int qtype);
// 0 without a question.
int QuestionType(const TQuestion *question);
int QuestionNumber(const TQuestion *question);
// True when the question is a control question (its editor re-assesses on the server).
bool IsControlQuestion(const TQuestion *question);
// A Flags bit of the questionnaire's defaults row; false without a questionnaire.
bool QnnrDefaultsFlag(const TQuestionnaire *qnnr, int bit);
void SetQnnrDefaultsFlag(TQuestionnaire *qnnr, int bit, bool on);

} // namespace mvseam
