#pragma once
// Conditions typed by the user, read by the model's own parser where they are typed and
// once more before a questionnaire is uploaded: a condition that does not parse is kept as
// typed, and the user is told what the parser found and where.
#include <QString>
#include <QStringList>

class QLabel;
class TQuestion;
class TQuestionnaire;

// Empty when the condition reads cleanly or is blank; else the parser's message and the
// position, "Missing operand at position 6".
QString ConditionFault(const QString &condition);

// Shows the fault beside a field (an empty fault hides the label).
void ShowConditionFault(QLabel &label, const QString &fault);

// The conditions of a question: its ask-if, and the row conditions of a control item (a
// skip, a quota check or a variable).
QStringList ConditionsOf(const TQuestion &question);

// One line per question whose conditions do not parse: "Question 4: Missing operand at
// position 6 in \"#3 = = 2\"". None when every condition reads cleanly.
QStringList FaultyConditions(const TQuestionnaire &qnnr);
