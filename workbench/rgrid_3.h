#pragma once
// The code and element grids of a question: its battery (elements) and answer codes shown
// one at a time under tabs in an embedded code-frame editor, the valid codes of the list
// shown, the question's validation definitions and its extra script statements. It talks
// to the editor host only through the host's named properties (BatteryEditing, CFID,
// SelectedRow, ValValText, ETCS), bound by name; the host reaches it as a TCodeGrid.
#include "mvbinding.h"
#include "mvframe.h"
#include "mvproperties.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTabWidget;
class TCFEditor;

class TfrGrids : public TCodeGrid, public TPersistent
{
    Q_OBJECT
public:
    // The hidden controls are bound to the host's named properties (the editor host); not
    // owned.
    explicit TfrGrids(QWidget *parent = nullptr, TPersistent *host = nullptr);
    ~TfrGrids() override;

    static const QString kElements;   // "Elements"
    static const QString kChoices;    // "Choices"
    static const QString kRCodeFrame; // "RCodeFrame"

    void setCQ(TQuestion *question) override;
    void SetQnnr(TQuestionnaire *qnnr) override;
    TValueListEditor *GetEditor() override;
    bool SaveToQuestion() override;

    // ---- the editor host's code grid
    void ShowFrameTab() override { TabControl1Change(); }
    TCodeItem *CodeItemAt(int n) override;

    void TabControl1Change();
    // The tab shown is "Elements".
    bool BatteryEditing() const;
    bool IsOwnFrame() const;
    void tiedCFIDChange();
    void bValidCodesClick();
    void VLESelection();
    // The host the hidden controls are bound to; rebinds them (tests build the frame
    // without a host first).
    void SetHost(TPersistent *host);
    TPersistent *Host() const { return mHost; }
    QStringList TabCaptions() const;

    // ---- named properties
    const TPropClass &propClass() const override;
    using TPersistent::property;
    using TPersistent::setProperty;

    // ---- components, named as in the layout
    QWidget *pnlCFEdit, *Panel6, *TabSheet1, *TabSheet2, *TabSheet3;
    QLabel *Label3;
    QLineEdit *tiedValidCodes;
    QPushButton *bValidCodes;
    QTabWidget *PageControl1;
    QTabBar *TabControl1;
    TCFEditor *CFEditor1;
    TValueListEditor *ValidationDefs;
    QPlainTextEdit *tiEtcs;
    // Hidden, bound to the host.
    QCheckBox *ticbBattery;
    QLineEdit *tiedSelectedRow, *tiedCFID;

private:
    void buildLayout();
    void TabControl1Changing(int index);
    void setTabs(const QStringList &captions);

    TPersistent *mHost = nullptr;
    TPropBinder mBinder;
    int mShownTab = -1; // the tab whose list the editor shows
    bool mSettingTabs = false;
};
