#pragma once
// Display names, option keys and small joining helpers shared by every subsystem.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The per-question options. The member number addresses an option from the question's
// published option properties; the key text (TextOptionName) is the Name under which the
// value is stored in the question's Name=Value option lines and sent to the server.
enum TextOptions : int {
    opNull,
    opMinValue,
    opMaxValue,
    opStepValue,
    opPreText,
    opPostText,
    opConstantSum,
    opColumnNumber,
    opTitle,
    opAskIf,
    opSubType,
    opSplitLabel,
    opBlockEndOrder,
    opDisableInputs,
    opNoAText,
    opNoneText,
    opDKText,
    opOwoSText,
    opOwSText,
    opobText,
    opDoubleCheck,
    opInputType,
    opInputPattern,
    opInputTitle,
    opInputPlaceHolder,
    opResidualCode
};

// Number of TextOptions members (0 to 25).
inline constexpr int TextOptionsCount = opResidualCode + 1;

// The declared member name ("opMinValue") of a member number 0 to 25; empty otherwise.
QString TextOptionMemberName(int option);

// The key text of an option member: its name less "op", except "Pre_Text" and "Post_Text".
QString TextOptionName(TextOptions option);
// As TextOptionName for 0 to 25; the empty text for any other number (negative included).
QString TextOptionNameChecked(int option);

// The print name of a question kind; "Unknown" for a code without a row. Never fails.
QString QuestionTypeName(int kind);

// True at the first element equal to value; an empty list answers false.
bool IsInIntArray(int value, const QList<int> &list);

// The elements joined by the separator, without quoting; an empty list gives "".
QString JoinStrings(const QStringList &list, QChar separator);

// Joins parameter values with ";": texts unchanged, integers in decimal, Booleans
// "True"/"False". No values give the empty text. Nothing is escaped.
QString JoinVariants(const QVariantList &values);
