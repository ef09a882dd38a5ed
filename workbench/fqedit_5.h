#pragma once
// The designer's one main window: it holds every screen as pages and tabs, creates the
// editor frames and wires them together (FormCreate is the one place that names their
// classes), carries the signed-in company id and the open project id, and drives the
// course of a user's work: log in, open a project, edit, save, preview, close, log out.
#include "mvbinding.h"
#include "mvproperties.h"
#include "wbframes.h"

#include <QList>
#include <QMainWindow>
#include <QString>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QWidget;
class TFrame;
class TOpenCoding;
class TProjectFrame;
class TQuestion;
class TQuestionListFrame;
class TQuestionnaire;
class TSolicitorEditor;
class TfrFreq;
class TfrLang;
class TfrQEdit;
class TfrQuota;
class TfrWVBrowser;

class TfQEdit : public QMainWindow, public TPersistent
{
    Q_OBJECT
public:
    // The frames the window makes on demand come from `frames`; each factory left empty
    // gets the workbench's own (WorkbenchFrames).
    explicit TfQEdit(QWidget *parent = nullptr, const TFrameFactories &frames = {});
    ~TfQEdit() override;

    static const QString kCaption; // "Mirvane Questionnaire Designer"

    // The workbench's own frames for every factory: the question tree, the code grids,
    // the controls editor, the options panel, the code-frame editor dialog and the browse
    // window.
    static TFrameFactories WorkbenchFrames();

    // ---- fields
    QString UID;
    QString PID;
    QString Description;
    QString SurveyLinkFormat;

    // ---- named properties (ShowQName, ShowQTitle, QT)
    const TPropClass &propClass() const override;
    using TPersistent::property;
    using TPersistent::setProperty;
    TQuestionnaire *Qnnr() const;
    TQuestion *CQ() const;
    // The CQ notification: nothing is stored.
    void SetCQ(TQuestion *question);
    int GetQT() const;
    void SetQT(int qtype);
    bool GetShowQName() const;
    void SetShowQName(bool on);
    bool GetShowQTitle() const;
    void SetShowQTitle(bool on);

    // ---- the course of work. The Boolean results tell whether the step was done; a
    // failed save cancels the close, switch, logout or exit that asked for it.
    bool SetUID(const QString &uid);
    bool SetPID(const QString &pid);
    bool OpenProject();
    bool CloseProject(bool save);
    bool SaveQuestionnaire(bool showMessage);
    bool CommitQuestion();
    // The survey-link test key code of the open project.
    QString TestKeyCode() const;
    // The preview of the current question: its page as HTML text and in the browser. A
    // page block shows its questions; one sharing a battery shows them as a table, one
    // row per battery code. The questions' ShareBattery bits are as before afterwards.
    void BuildPreviewHtml();
    // One table row over the selected node's child questions: their titles (header) or
    // their preview HTML; a block end ends the row.
    QString PreviewRow(bool header);

    // ---- menu handlers
    void mniQnnrClick();
    void mniOpenQnnrClick();
    void mniEditQnnrClick();
    void mniCopyProjectClick();
    void mniSaveQnnrClick();
    void mniCloseQnnrClick();
    void mniPrintQnnrClick();
    void mniExitClick();
    void mniReassessClick();
    void mniSolicitorsClick();
    void mniDataClick();
    void mniFrequencyClick();
    void mniOpenCodingClick();
    void mniExportData2Click();
    void mniProjectOptionClick();
    void mniPreviewClick();
    void mniLogInClick();
    void btnUploadLogoClick();
    // The quota-definition import of the current skip or quota check, from a file the user
    // picks; nothing when the current question has no control editor.
    void UploadQuotaDefinitions();
    void FormShow();
    // The window's close: true when it may close.
    bool FormClose();

    // ---- menu items (actions) and components, named as in the layout
    QMenu *mnuQnnr, *mnuQuestion, *mnuData;
    QAction *mniQnnr, *mniOpenQnnr, *mniEditQnnr, *mniCopyProject, *mniSaveQnnr, *mniCloseQnnr,
        *mniPrintQnnr, *mniExit, *mniQuestion, *mniReassess, *mniSolicitors, *mniData,
        *mniFrequency, *mniOpenCoding, *mniExportData2, *mniProjectOption, *mniPreview, *mniLogIn,
        *actUploadQuotaDefs;
    QTabWidget *pgcQEditMain;
    QWidget *tsQEditQdef, *tsQEditSols, *tsProjectOptions;
    QWidget *pnlQList;
    QStackedWidget *nbQdef;
    QWidget *pageQEdit, *pageData;
    QTabWidget *pcEditQuestion, *pcDataManagement, *PageControl3;
    QWidget *tbsQdef, *tsPreview, *tsMultiLanguage, *tsOptions, *tsFrequency, *tsOpenCoding,
        *fwtssolicitors, *fwtsQuota;
    QTabWidget *pcPreview;
    QWidget *tsWVBrowser, *tsPreviewText;
    TfrWVBrowser *frWVBrowser1;
    QPlainTextEdit *Memo1;
    QGroupBox *gbDisplay;
    QCheckBox *ticbShowQName, *ticbShowQTitle;
    QPushButton *btnUploadLogo;
    QLabel *imgLogo;
    QWidget *frMessages1;

    // ---- frames (owned by the window, made by FormCreate)
    ::TfrLang *TfrLang = nullptr;
    ::TfrQEdit *TfrQEdit = nullptr;
    TQuestionListFrame *frQList1 = nullptr;
    ::TSolicitorEditor *TSolicitorEditor = nullptr;
    ::TfrFreq *TfrFreq = nullptr;
    ::TfrQuota *TfrQuota = nullptr;
    ::TOpenCoding *TOpenCoding = nullptr;

    TPropBinder &Binder() { return *mBinder; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void buildLayout();
    void buildMenus();
    void buildPreviewPage();
    void buildPreview(TQuestion *question);
    void updateProjectEnabling();
    void setCaptionForProject();
    bool releaseAndClear();
    // After a refused save: the server no longer flags the open project as being edited.
    bool flagLost() const;
    // The failed save's message, with the server's reason when it gave one.
    QString notSavedMessage() const;
    void clearFrames();
    // Lets every frame save the rows it holds in edit; false stops the close.
    bool finishFrameEdits();
    // The frames that show part of the open project, in the order they are told.
    QList<TProjectFrame *> projectFrames() const;

    TFrameFactories mFrames;
    TPropBinder *mBinder;
    bool mShown = false;
    bool mClosingProgrammatically = false;
};
