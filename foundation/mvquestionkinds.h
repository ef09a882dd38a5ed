#pragma once
// The question kinds by name. The values are the codes stored in a question row's kind
// column and sent to the server, so they never change; a plain int converts to and from
// them where rows are read and written. The designer's model describes each kind once
// (model/uquestion_5_kindcodes.h); the server reads the same codes from the rows it keeps.

enum TQuestionKind : int {
    qkUndefined = -1,
    qkNull = 0,
    qkTextDisplay = 1,
    qkChoice = 2,
    qkMultipleChoice = 3,
    qkInteger = 4,
    qkShortText = 5,
    qkConstantSum = 6,
    qkRankOrder = 7,
    qkLongText = 8,
    qkHorizontalScale = 9,
    qkSlideScale = 11,
    qkBipolarScale = 12,
    qkCascade = 13,
    qkSortChoices = 14,
    qkExclusiveGrid = 15,
    qkHorizontalGrid = 16,
    qkVerticalGrid = 17,
    qkVariable = 18,
    qkUserDefinedForm = 19,
    qkSkip = 21,
    qkIfBlock = 22,
    qkLoopBlock = 23,
    qkPageBlock = 26,
    qkShareBattery = 27,
    qkSection = 28,
    qkBlockEnd = 30,
    qkQuotaCheck = 31,
    qkTradeOff = 32,
    qkAHP = 33,
    qkReactionTime = 34,
    qkFile = 51,
    qkTel = 52,
    qkEmail = 53,
    qkURL = 54,
    qkColorPick = 55,
    qkDatePick = 56,
};

// The lowest and highest kind code a question row may carry.
constexpr int kFirstQuestionKind = qkUndefined;
constexpr int kLastQuestionKind = qkDatePick;

// Sub-type codes that are no kind of their own (a question's SubType option holds either a
// kind code or one of these).
enum TQuestionSubType : int {
    stLoopSelect = 24, // a loop block that asks which of its codes to loop over
    stDropDown = 41,   // a choice shown as a drop-down list
};
