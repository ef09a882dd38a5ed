#pragma once
// The code and element grids of a question: its battery (elements) and answer codes shown
// one at a time under tabs in an embedded code-frame editor, the valid codes of the list
// shown, the question's validation definitions and its extra script statements. It talks
// to the editor host only through the host's named properties (BatteryEditing, CFID,
// SelectedRow, ValValText, ETCS), bound by name.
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

class TfrGrids : public TFrame, public TPersistent
{
    Q_OBJECT
public:
    // The host is the first ancestor that publishes named properties (the editor host).
    explicit TfrGrids(QWidget *parent = nullptr);
    ~TfrGrids() override;

    static const QString kElements;     // "Elements"
    static const QString kChoices;      // "Choices"
    static const QString kRCodeFrame;   // "RCodeFrame"

    void setCQ(TQuestion *question) override;
    void SetQnnr(TQuestionnaire *qnnr) override;
    TValueListEditor *GetEditor() override;
    bool SaveToQuestion() override;

    // ---- invoked by the editor host
    Q_INVOKABLE void TabControl1Change();
    // The options item of line n of the list shown, counted from 1; null when none.
    Q_INVOKABLE void *CodeItemAt(int n);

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
    int mShownTab = -1;        // the tab whose list the editor shows
    bool mSettingTabs = false;
};
