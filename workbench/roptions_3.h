#pragma once
// The options panel at the right of the question editor: the question's sub-type, its
// response switches, the limits and texts of its input boxes and the options of its code
// frame, all bound by name to the current question. Which controls show, what they are
// captioned and which property each is bound to follow the question's class, kind and
// sub-type; the code-frame options follow the host's battery mode (elements or answers).
#include "mvbinding.h"
#include "mvframe.h"

#include <QTableWidget>

#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TRadioGroup;

// An object's published properties as name and value rows: Booleans as check boxes,
// enumerations as a choice of their member names, the rest as text. Edits are written at
// once; a refused value shows the object's value again.
class TPropertyGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit TPropertyGrid(QWidget *parent = nullptr);
    // Not owned; null shows no rows.
    void SetObject(TPersistent *object);
    TPersistent *Object() const { return mObject; }
    // The row of a property; -1 when it is not shown.
    int RowOf(const QString &name) const;

private:
    void reload();
    void writeText(int row, int column);
    TPersistent *mObject = nullptr;
    bool mLoading = false;
};

class TfrOptions : public TOptionsPanel
{
    Q_OBJECT
public:
    explicit TfrOptions(QWidget *parent = nullptr);

    void setCQ(TQuestion *question) override;

    // ---- the editor host's options panel
    void SetBatteryMode(bool battery) override;
    void UpdateSync() override;
    void SetCodeItem(TCodeItem *item) override;

    bool GetBatteryMode() const { return BatteryMode; }
    void UpdateLabels();
    bool IsSynced() const;
    void btnUnsyncClick();
    void ticbShowSumClick();
    // The property a control is bound to; empty when unbound.
    QString BoundName(const QWidget *control) const;
    TPropBinder &Binder() { return mBinder; }

    // ---- components, named as in the layout
    TRadioGroup *tirgSubType;
    QWidget *pnlDK, *pnlDKSub, *pnlNone, *pnlAdditionalOptions, *pnlOpenOptions, *pnlIntOptions,
        *pnlMin, *pnlMax, *pnlStep, *pnlTextOptions, *pnlSum, *pnlSync, *pnlCFOptions, *pnlOwS;
    QCheckBox *ticbRequired, *ticbDK, *ticbNone, *ticbMultiSelect, *ticbShowCode, *ticbShowSum,
        *ticbRandC, *ticbSort, *ticbOwS, *ticbOwoS;
    QLineEdit *tiedDKText, *tiedNoneText, *tiedMin, *tiedMax, *tiedStep, *tiedResidualCode,
        *tiedPreText, *tiedPostText, *tiedPattern, *tiedSyncQ, *tiedowsText, *tiedOwoSText;
    QLabel *lblMin, *lblMax, *lblStep, *lblPreText, *lblPostText, *lblPattern, *lblSyncQ;
    QGroupBox *gbTextOptions, *gbCFOptions;
    QPushButton *btnUnsync;
    TPropertyGrid *tiCodeOptions;

private:
    void buildLayout();
    void bind(QWidget *control, const QString &name);
    void fillSubTypes();
    void updateVisibility();
    // Why a typed limit cannot be written: not a number, or a minimum above its maximum.
    static std::optional<QString> numberFault(const QLabel &label, const QString &value);
    std::optional<QString> limitFault(const QString &value, bool minimum) const;

    bool BatteryMode = false;
    TPropBinder mBinder;
};
