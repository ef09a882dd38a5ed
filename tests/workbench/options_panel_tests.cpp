// The options panel: which controls a question gets, their captions and the properties
// they are bound to, by class, kind, sub-type and battery mode; and its edge cases.
#include "roptions_3.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "mvradiogroup.h"
#include "sunit_5_names.h"
#include "uquestion_5.h"
#include "uquestion_5_kindcodes.h"
#include "wbtestsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// Builds an owned question of the given kind, numbered 5 unless told otherwise. A sub-type of 0
// leaves the option as CreateQuestion set it, so the choice rows below test whatever sub-type a
// new question starts with.
std::unique_ptr<TQuestion> question(int kind, int subType, int number = 5)
{
    auto q = CreateQuestion(kind);
    q->PreviewMode = true;
    q->SetQnumber(number);
    if (subType)
        q->SetIntOption(opSubType, subType);
    return q;
}

// One expected panel state per question case. The loop below compares every field with what
// TfrOptions shows after the question is set.
struct PanelRow
{
    const char *name;
    // The kind passed to question() and the sub-type written to opSubType; a sub-type of 0 writes
    // nothing.
    int kind, subType;
    // Passed to SetBatteryMode. Battery rows expect the B-prefixed bindings (SyncB, BOwS, SortB,
    // RandB); the others expect the C ones and OwS.
    bool battery;
    // Captions the sub-type radio group must hold, compared in order as a whole list.
    QStringList subTypes;
    // Panels not hidden themselves (a parent may hide them), by letter: D pnlDK, N pnlNone,
    // A pnlAdditionalOptions, O pnlOpenOptions, I pnlIntOptions, S pnlStep, T pnlTextOptions,
    // U pnlSum, G gbCFOptions, C pnlCFOptions, P tiCodeOptions, R tiedResidualCode.
    const char *shown;
    // Captions of the min, max and step labels, and the property the step edit is bound to. The
    // step caption and binding change with the sub-type, e.g. "Constant Sum" bound to ConstSumDef
    // for sub-type 6 and "Step Value" bound to StepDef for sub-type 4.
    const char *lblMin, *lblMax, *lblStep, *stepName;
    // Caption and binding of the multi-select checkbox; only the point-scale rows expect it
    // relabelled "Bipolar Scale" and bound to BipolarScale.
    const char *multiCaption, *multiName;
    // Expected enabled states of the pattern edit and the OwS checkbox; the pattern edit is
    // enabled only in the text rows and the user-defined-form row.
    bool patternEnabled, owsEnabled;
    // Bindings of the sync edit, OwS checkbox, sort and randomize checkboxes. The OwoS binding is
    // not listed because it is derived from owsName.
    const char *syncName, *owsName, *sortName, *randName;
};

} // namespace

// Checks each question case in the table against a fresh panel: the sub-type captions, which
// panels are visible, the captions and the property bindings.
TEST(OptionsPanel, ControlsCaptionsAndBindingsByQuestion)
{
    // Records any prompt the panel raises; the final check requires that no row raised one.
    TRecordingPrompts prompts;
    // Split on '|' into the three sub-type captions of the rank-order row.
    const QString rank = "Rank order|Sort|Cascade";
    const std::vector<PanelRow> rows = {
        {"choice",
         2,
         0,
         false,
         {"Choice", "Drop Down"},
         "DNAOISGC",
         "Min response count",
         "Max response count",
         "Display Col. No.",
         "Disp_Cols",
         "Multi Select",
         "MultiSelect",
         false,
         true,
         "SyncC",
         "OwS",
         "SortC",
         "RandC"},
        {"choice elements",
         2,
         0,
         true,
         {"Choice", "Drop Down"},
         "DNAOISGC",
         "Min response count",
         "Max response count",
         "Display Col. No.",
         "Disp_Cols",
         "Multi Select",
         "MultiSelect",
         false,
         true,
         "SyncB",
         "BOwS",
         "SortB",
         "RandB"},
        {"integer",
         4,
         4,
         false,
         {"Integer", "Constant sum"},
         "DOISTUGC",
         "Min value",
         "Max value",
         "Step Value",
         "StepDef",
         "Multi Select",
         "MultiSelect",
         false,
         true,
         "SyncC",
         "OwS",
         "SortC",
         "RandC"},
        {"constant sum",
         4,
         6,
         false,
         {"Integer", "Constant sum"},
         "DOISTUGCR",
         "Min value",
         "Max value",
         "Constant Sum",
         "ConstSumDef",
         "Multi Select",
         "MultiSelect",
         false,
         true,
         "SyncC",
         "OwS",
         "SortC",
         "RandC"},
        {"rank order", 7, 7, false, rank.split('|'), "DOIUGC", "Min Rank", "Max Rank", "Step Value",
         "StepDef", "Multi Select", "MultiSelect", false, true, "SyncC", "OwS", "SortC", "RandC"},
        {"short text",
         5,
         5,
         false,
         {"Short string", "Long text", "Email", "Tel", "File", "Date"},
         "DOSTG",
         "Min Value",
         "Max Value",
         "Size (No. of chars)",
         "Size",
         "Multi Select",
         "MultiSelect",
         true,
         true,
         "SyncC",
         "OwS",
         "SortC",
         "RandC"},
        {"short text elements",
         5,
         5,
         true,
         {"Short string", "Long text", "Email", "Tel", "File", "Date"},
         "DOSTGC",
         "Min Value",
         "Max Value",
         "Size (No. of chars)",
         "Size",
         "Multi Select",
         "MultiSelect",
         true,
         true,
         "SyncB",
         "BOwS",
         "SortB",
         "RandB"},
        {"point scale",
         9,
         9,
         false,
         {"Point scale", "Slide scale"},
         "DAOISTGC",
         "Min Value",
         "Max Value",
         "Step Value",
         "StepDef",
         "Bipolar Scale",
         "BipolarScale",
         false,
         true,
         "SyncC",
         "OwS",
         "SortC",
         "RandC"},
        {"point scale elements",
         9,
         9,
         true,
         {"Point scale", "Slide scale"},
         "DAOISTG",
         "Min Value",
         "Max Value",
         "Step Value",
         "StepDef",
         "Bipolar Scale",
         "BipolarScale",
         false,
         true,
         "SyncB",
         "BOwS",
         "SortB",
         "RandB"},
        {"horizontal grid choices",
         16,
         16,
         false,
         {"Horizontal", "Vertical", "Exclusive (vert.)"},
         "DNAOIGC",
         "Min response count",
         "Max response count",
         "Display Col. No.",
         "Disp_Cols",
         "Multi Select",
         "MultiSelect",
         false,
         false,
         "SyncC",
         "OwS",
         "SortC",
         "RandC"},
        {"horizontal grid elements",
         16,
         16,
         true,
         {"Horizontal", "Vertical", "Exclusive (vert.)"},
         "DNAOIGC",
         "Min response count",
         "Max response count",
         "Display Col. No.",
         "Disp_Cols",
         "Multi Select",
         "MultiSelect",
         false,
         true,
         "SyncB",
         "BOwS",
         "SortB",
         "RandB"},
        {"vertical grid choices",
         16,
         17,
         false,
         {"Horizontal", "Vertical", "Exclusive (vert.)"},
         "DNAOIGC",
         "Min response count",
         "Max response count",
         "Display Col. No.",
         "Disp_Cols",
         "Multi Select",
         "MultiSelect",
         false,
         true,
         "SyncC",
         "OwS",
         "SortC",
         "RandC"},
        {"exclusive grid elements",
         16,
         15,
         true,
         {"Horizontal", "Vertical", "Exclusive (vert.)"},
         "DNAOIGC",
         "Min response count",
         "Max response count",
         "Display Col. No.",
         "Disp_Cols",
         "Multi Select",
         "MultiSelect",
         false,
         false,
         "SyncB",
         "BOwS",
         "SortB",
         "RandB"},
        {"user defined form",
         19,
         19,
         true,
         {"User Defined Form"},
         "STGP",
         "Min Value",
         "Max Value",
         "Size (No. of chars)",
         "Size",
         "Multi Select",
         "MultiSelect",
         true,
         true,
         "SyncB",
         "BOwS",
         "SortB",
         "RandB"},
        {"page block",
         26,
         26,
         false,
         {"Page Start", "Share Battery"},
         "IG",
         "Min Value",
         "Max Value",
         "Step Value",
         "StepDef",
         "Multi Select",
         "MultiSelect",
         false,
         true,
         "SyncC",
         "OwS",
         "SortC",
         "RandC"},
        {"loop block",
         23,
         23,
         false,
         {"Loop Block", "LoopSelect"},
         "IG",
         "Min Value",
         "Max Value",
         "Step Value",
         "StepDef",
         "Multi Select",
         "MultiSelect",
         false,
         true,
         "SyncC",
         "OwS",
         "SortC",
         "RandC"},
        {"quota check",
         31,
         31,
         false,
         {QuestionKindNames().value(31)},
         "IG",
         "Min Value",
         "Max Value",
         "Step Value",
         "StepDef",
         "Multi Select",
         "MultiSelect",
         false,
         true,
         "SyncC",
         "OwS",
         "SortC",
         "RandC"},
        {"skip",
         21,
         21,
         false,
         {QuestionKindNames().value(21)},
         "I",
         "Min Value",
         "Max Value",
         "Step Value",
         "StepDef",
         "Multi Select",
         "MultiSelect",
         false,
         true,
         "SyncC",
         "OwS",
         "SortC",
         "RandC"},
        {"text display",
         1,
         1,
         false,
         {QuestionKindNames().value(1)},
         "IC",
         "Min Value",
         "Max Value",
         "Step Value",
         "StepDef",
         "Multi Select",
         "MultiSelect",
         false,
         true,
         "SyncC",
         "OwS",
         "SortC",
         "RandC"},
        {"trade-off",
         32,
         32,
         false,
         {QuestionTypeName(32)},
         "DOIGC",
         "Min Value",
         "Max Value",
         "Step Value",
         "StepDef",
         "Multi Select",
         "MultiSelect",
         false,
         true,
         "SyncC",
         "OwS",
         "SortC",
         "RandC"},
    };
    // Each row is checked in its own scope, so a failure in one row does not hide the rows after
    // it.
    for (const PanelRow &row : rows) {
        // Names the row in every failure message, since all rows share the same assertions.
        SCOPED_TRACE(row.name);
        // A new panel per row: captions left by an earlier question must not count.
        TfrOptions p;
        auto q = question(row.kind, row.subType);
        // The question is set first and the battery mode after it, so every check sees the panel
        // after the mode switch.
        p.setCQ(q.get());
        p.SetBatteryMode(row.battery);

        // Exact list equality: an extra, missing or reordered caption fails.
        EXPECT_EQ(p.tirgSubType->Items(), row.subTypes);
        EXPECT_TRUE(p.tirgSubType->isEnabled());
        // The sub-type is read back from the question, not from the row, so rows created with
        // sub-type 0 check the default the question actually has.
        const int sub = q->GetIntOption(opSubType);
        // The selected value is only asserted when the group offers that sub-type; otherwise
        // nothing is required of the selection.
        if (p.tirgSubType->Values().contains(sub)) {
            EXPECT_EQ(p.tirgSubType->Value(), sub);
        }
        // The letters are visited in this fixed order, so each row.shown string must list its
        // letters in this order, e.g. "DOISTUGCR" for constant sum.
        const std::vector<std::pair<char, QWidget *>> panels = {
            {'D', p.pnlDK},          {'N', p.pnlNone},       {'A', p.pnlAdditionalOptions},
            {'O', p.pnlOpenOptions}, {'I', p.pnlIntOptions}, {'S', p.pnlStep},
            {'T', p.pnlTextOptions}, {'U', p.pnlSum},        {'G', p.gbCFOptions},
            {'C', p.pnlCFOptions},   {'P', p.tiCodeOptions}, {'R', p.tiedResidualCode}};
        QString shown;
        // Builds the string of letters whose widgets are not hidden by themselves; hidden parents
        // are ignored.
        for (const auto &[letter, w] : panels) {
            // The residual-code edit counts only where its panel shows.
            const bool hidden = w->isHidden() || (letter == 'R' && p.pnlSum->isHidden());
            // Example: for constant sum, pnlSum and the residual edit are both unhidden, so R is
            // appended. That R is the only difference from the integer row's "DOISTUGC".
            if (!hidden)
                shown += QChar::fromLatin1(letter);
        }
        // Compared as a whole string, so one extra or missing panel fails the row.
        EXPECT_EQ(shown, QString::fromLatin1(row.shown));
        EXPECT_EQ(p.lblMin->text(), row.lblMin);
        EXPECT_EQ(p.lblMax->text(), row.lblMax);
        EXPECT_EQ(p.lblStep->text(), row.lblStep);
        // BoundName returns the property name a control writes to, which lets the test check
        // bindings without editing anything.
        EXPECT_EQ(p.BoundName(p.tiedStep), row.stepName);
        EXPECT_EQ(p.ticbMultiSelect->text(), row.multiCaption);
        EXPECT_EQ(p.BoundName(p.ticbMultiSelect), row.multiName);
        // Derived instead of stored: only the sub-type-15 row, the exclusive grid elements,
        // expects multi-select disabled.
        EXPECT_EQ(p.ticbMultiSelect->isEnabled(), sub != 15);
        EXPECT_EQ(p.tiedPattern->isEnabled(), row.patternEnabled);
        EXPECT_EQ(p.ticbOwS->isEnabled(), row.owsEnabled);
        EXPECT_EQ(p.BoundName(p.tiedSyncQ), row.syncName);
        EXPECT_EQ(p.BoundName(p.ticbOwS), row.owsName);
        // The OwoS binding follows the OwS one by text replacement, e.g. "OwS" gives "OwoS" and
        // "BOwS" gives "BOwoS".
        EXPECT_EQ(p.BoundName(p.ticbOwoS), QString(row.owsName).replace("OwS", "OwoS"));
        EXPECT_EQ(p.BoundName(p.ticbSort), row.sortName);
        EXPECT_EQ(p.BoundName(p.ticbRandC), row.randName);
        // These five bindings are the same in every row, whatever the kind or battery mode.
        EXPECT_EQ(p.BoundName(p.tiedowsText), "OwSPrompt");
        EXPECT_EQ(p.BoundName(p.tiedOwoSText), "OwoSPrompt");
        EXPECT_EQ(p.BoundName(p.tirgSubType), "SubType");
        EXPECT_EQ(p.BoundName(p.tiedMin), "MinDef");
        EXPECT_EQ(p.BoundName(p.tiedMax), "MaxDef");
    }
    // Joins all recorded prompts with '|' so a failure shows each message that appeared.
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join('|').toStdString();
}

// Sets a question and a code item, then clears the question, and checks that clearing resets
// everything the question had set.
TEST(OptionsPanel, WithoutAQuestionTheGroupIsEmptyAndTheFrameOptionsHidden)
{
    TfrOptions p;
    // Sub-type 6, the one the table's constant-sum row uses, so the sum and residual controls are
    // in play before the question is cleared.
    auto q = question(qkInteger, 6);
    // Required is set so the checkbox starts checked; the later check then proves that clearing
    // unchecks it.
    q->SetFlag(qfRequired, true);
    p.setCQ(q.get());
    EXPECT_TRUE(p.ticbRequired->isChecked());
    TCodeItem item;
    p.SetCodeItem(&item);
    // With no question the sub-type group must empty and disable, and the frame and sum options
    // must hide.
    p.setCQ(nullptr);
    EXPECT_EQ(p.tirgSubType->Count(), 0);
    EXPECT_FALSE(p.tirgSubType->isEnabled());
    EXPECT_FALSE(p.ticbRequired->isChecked());
    EXPECT_TRUE(p.gbCFOptions->isHidden());
    EXPECT_TRUE(p.ticbShowSum->isHidden());
    EXPECT_TRUE(p.tiedResidualCode->isHidden());
    EXPECT_EQ(p.tiCodeOptions->Object(), nullptr);
    // With no question there is no frame id to share, so the panel reports itself as not synced.
    EXPECT_FALSE(p.IsSynced());
}

// Checks that the residual-code edit follows Show Sum, and that leaving the constant-sum sub-type
// removes it and restores the step caption.
TEST(OptionsPanel, ConstantSumResidualFollowsShowSumAndTheSubTypeSwitch)
{
    TfrOptions p;
    auto q = question(qkInteger, 6);
    p.setCQ(q.get());
    // In constant-sum mode the Show Sum caption names the residual code. The edit is visible but
    // disabled until Show Sum is checked.
    EXPECT_EQ(p.ticbShowSum->text(), "Show Sum (residual code: )");
    EXPECT_FALSE(p.tiedResidualCode->isHidden());
    EXPECT_FALSE(p.tiedResidualCode->isEnabled());
    // The click writes qfShowSum to the question at once and enables the residual edit; a second
    // click disables it again.
    p.ticbShowSum->click();
    EXPECT_TRUE(q->GetFlag(qfShowSum));
    EXPECT_TRUE(p.tiedResidualCode->isEnabled());
    p.ticbShowSum->click();
    EXPECT_FALSE(p.tiedResidualCode->isEnabled());

    // Choosing "Integer" writes the sub-type and relabels.
    p.tirgSubType->Button(0)->click();
    // Button 0 is the "Integer" caption, so clicking it writes sub-type 4 to the question and
    // relabels the panel without calling setCQ again.
    EXPECT_EQ(q->GetIntOption(opSubType), 4);
    // Away from constant sum the residual edit hides, the step control goes back to Step Value
    // bound to StepDef, and the caption loses its residual part.
    EXPECT_TRUE(p.tiedResidualCode->isHidden());
    EXPECT_EQ(p.lblStep->text(), "Step Value");
    EXPECT_EQ(p.BoundName(p.tiedStep), "StepDef");
    EXPECT_EQ(p.ticbShowSum->text(), "Show Sum");
}

TEST(OptionsPanel, UnsyncGivesTheQuestionItsOwnFrameId)
{
    // syncB and syncC are the frame ids given to the question. synced is whether Unsync should be
    // offered, and after is the sync edit's text once unsynced.
    struct Row
    {
        const char *name;
        bool battery;
        int syncB, syncC;
        bool synced;
        QString after;
    };
    // The question is number 5, so an id equal to its own (5, or -5 in battery mode) counts as
    // unshared. E.g. "shared answers" has SyncC 9, is synced, and after Unsync shows 5.
    for (const Row &row : {Row{"own answers", false, -5, 5, false, "5"},
                           Row{"shared answers", false, -5, 9, true, "5"},
                           Row{"own elements", true, -5, 9, false, "-5"},
                           Row{"shared elements", true, -9, 5, true, "-5"}}) {
        SCOPED_TRACE(row.name);
        TRecordingPrompts prompts;
        // A single "No" answer to the confirm prompt; the row then checks that exactly one confirm
        // was asked.
        prompts.confirmAnswers = {TModalResult::mrNo}; // the own list, nothing copied
        TfrOptions p;
        auto q = question(qkHorizontalGrid, 16);
        q->SyncB = row.syncB;
        q->SyncC = row.syncC;
        p.setCQ(q.get());
        p.SetBatteryMode(row.battery);
        // Rereads the frame ids from the question; the enabled state of Unsync is checked against
        // the result.
        p.UpdateSync();
        EXPECT_EQ(p.btnUnsync->isEnabled(), row.synced);
        // The edit shows SyncB in battery mode and SyncC otherwise, as the id is stored on the
        // question.
        EXPECT_EQ(p.tiedSyncQ->text(), QString::number(row.battery ? row.syncB : row.syncC));
        // Unshared rows have nothing to unsync, so only the displayed id is checked for them.
        if (!row.synced)
            continue;
        p.btnUnsync->click();
        EXPECT_EQ(prompts.texts(QStringLiteral("confirm")).size(), 1) << "asked first";
        EXPECT_EQ(p.tiedSyncQ->text(), row.after);
        // Unsync writes the new id to the question, not only to the edit.
        EXPECT_EQ(row.battery ? q->GetSyncB() : q->GetSyncC(), row.after.toInt());
        // Now that the id is the question's own, Unsync is offered no more.
        EXPECT_FALSE(p.btnUnsync->isEnabled());
        // A frame id changed elsewhere shows on the host's next read.
        (row.battery ? q->SyncB : q->SyncC) = row.battery ? -7 : 7;
        p.UpdateSync();
        EXPECT_EQ(p.tiedSyncQ->text(), row.battery ? "-7" : "7");
        EXPECT_TRUE(p.btnUnsync->isEnabled());
    }
}

// The property grid for a code item: one row per class property, an editor that matches each
// property's kind, readable captions, and edits written through to the item.
TEST(OptionsPanel, TheCodeOptionGridEditsTheSelectedElementsItem)
{
    TRecordingPrompts prompts;
    TfrOptions p;
    // The user-defined-form kind is the only table row whose visible panels include P, the
    // code-option grid.
    auto q = question(qkUserDefinedForm, 19);
    p.setCQ(q.get());
    EXPECT_FALSE(p.tiCodeOptions->isHidden());
    TCodeItem item;
    p.SetCodeItem(&item);
    TPropertyGrid &grid = *p.tiCodeOptions;
    // The row count is fixed; ASSERT stops the test here, since the row lookups below depend on
    // it.
    ASSERT_EQ(grid.rowCount(), 13);
    EXPECT_LE(grid.maximumWidth(), 370);
    // Each property of TCodeItem must have a row; booleans get a checkbox, enums a combo box, and
    // every other kind a plain table item in column 1.
    for (const auto &info : TCodeItem::classInfo().all()) {
        SCOPED_TRACE(info->name.toStdString());
        const int r = grid.RowOf(info->name);
        ASSERT_GE(r, 0);
        if (info->kind == TPropKind::pkBoolean)
            EXPECT_NE(qobject_cast<QCheckBox *>(grid.cellWidget(r, 1)), nullptr);
        else if (info->kind == TPropKind::pkEnum)
            EXPECT_NE(qobject_cast<QComboBox *>(grid.cellWidget(r, 1)), nullptr);
        else
            EXPECT_NE(grid.item(r, 1), nullptr);
    }
    // Clicking the checkbox sets b_Required on the item immediately, with no separate apply step.
    auto *required = qobject_cast<QCheckBox *>(grid.cellWidget(grid.RowOf("b_Required"), 1));
    required->click();
    EXPECT_TRUE(item.property("b_Required").toBool());
    auto *type = qobject_cast<QComboBox *>(grid.cellWidget(grid.RowOf("a_InputType"), 1));
    // The combo lists exactly the enum's names, one entry per value.
    EXPECT_EQ(type->count(), TCodeItem::classInfo().find("a_InputType")->enumNames.size());
    // Captions a user reads, not the published names.
    const std::vector<std::pair<const char *, const char *>> captions = {
        {"a_InputType", "Input type"},
        {"d_MinLength", "Min length"},
        {"x_PlaceHolder", "Place holder"},
        {"i_Max", "Max"}};
    // Column 0 holds the caption shown to the user, not the property name.
    for (const auto &[name, shown] : captions)
        EXPECT_EQ(grid.item(grid.RowOf(name), 0)->text(), shown);
    // Combo indexes follow the enum values, so the item text can be looked up by casting the enum.
    EXPECT_EQ(type->itemText(int(itEmail)), "Email");
    EXPECT_EQ(type->itemText(int(itPassWord)), "Password");
    // setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand to
    // drive the write to the item.
    type->setCurrentIndex(2);
    emit type->activated(2);
    EXPECT_EQ(item.property("a_InputType").toInt(), 2);
    // Changing the cell's text writes the property at once, e.g. "12" becomes the integer 12.
    grid.item(grid.RowOf("i_Max"), 1)->setText("12");
    EXPECT_EQ(item.property("i_Max").toInt(), 12);
    // A value the property refuses shows the item's value again.
    grid.item(grid.RowOf("i_Max"), 1)->setText("twelve");
    // "twelve" is refused: the property keeps 12, the cell is reset to the item's value, and the
    // refusal is reported through a prompt.
    EXPECT_EQ(item.property("i_Max").toInt(), 12);
    EXPECT_EQ(grid.item(grid.RowOf("i_Max"), 1)->text(), "12");
    EXPECT_FALSE(prompts.messages().isEmpty());
}
