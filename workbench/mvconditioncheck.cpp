/*
 * Checks typed conditions with the expression parser's FindExpressionFault and turns a fault into
 * its text. ConditionsOf gathers a question's ask-if and, for control items, each ValidC line;
 * FaultyConditions walks the questionnaire and reports, for each question, the first of those
 * conditions that does not parse, quoting it trimmed.
 */
#include "mvconditioncheck.h"

#include "MVConstants.h"
#include "mvtext.h"
#include "umvexpression_5.h"
#include "uqnnr_5.h"
#include "uquestion_5.h"
#include "uquestion_5_kindcodes.h"

#include <QLabel>

QString ConditionFault(const QString &condition)
{
    // A blank or whitespace-only condition counts as clean, so an empty ask-if gives no fault.
    if (mv::Trim(condition).isEmpty())
        return QString();
    const std::optional<TExpressionFault> fault = FindExpressionFault(condition);
    return fault ? fault->text() : QString();
}

void ShowConditionFault(QLabel &label, const QString &fault)
{
    label.setText(fault);
    label.setVisible(!fault.isEmpty());
}

QStringList ConditionsOf(const TQuestion &question)
{
    // The ask-if is listed first even when empty, so its fault is reported before any row's.
    QStringList out{question.GetStrOption(opAskIf)};
    // Control items' rows hold expressions there; other kinds list valid codes.
    if (KindTraits(question.QType).family == TKindFamily::kfControls)
        out << question.ValidC.lines;
    return out;
}

QStringList FaultyConditions(const TQuestionnaire &qnnr)
{
    QStringList out;
    for (int i = 0; i < qnnr.Count(); ++i) {
        const TQuestion &q = *qnnr.Items(i);
        for (const QString &condition : ConditionsOf(q)) {
            const QString fault = ConditionFault(condition);
            if (fault.isEmpty())
                continue;
            out << QStringLiteral("Question ") + QString::number(q.Qnumber) + QStringLiteral(": ")
                       + fault + QStringLiteral(" in \"") + mv::Trim(condition) + QLatin1Char('"');
            break; // one line per question
        }
    }
    return out;
}
