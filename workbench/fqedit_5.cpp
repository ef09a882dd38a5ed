/*
 * Main window of the questionnaire designer. It builds a hidden-tab notebook and a menu bar, then
 * places its frames on the pages using factories, where any factory the caller leaves empty is
 * filled with the workbench's own. Signing in sets UID and opens the project dialog. SetPID then
 * switches projects: it finishes pending edits, asks whether to save, releases the old project on
 * the server and clears every frame before opening the new one and giving its questionnaire to
 * each frame. The questionnaire belongs to frQList1; Qnnr() and CQ() read it from there, so every
 * other frame only borrows it.
 */
#include "fqedit_5.h"

#include "fdownloaddata.h"
#include "fprojects_5.h"
#include "flogin_5.h"
#include "mvconditioncheck.h"
#include "mvdataset.h"
#include "mverrors.h"
#include "mvframe.h"
#include "mvmodelseam.h"
#include "mvprompts.h"
#include "mvserviceseam.h"
#include "mvscript.h"
#include "mvtext.h"
#include "mvwiretables.h"
#include "MVConstants.h"
#include "codeframe_5.h"
#include "fbrowser.h"
#include "fquery.h"
#include "rMultiLanguage.h"
#include "rWVBrowser.h"
#include "rcontrols_5.h"
#include "rgrid_3.h"
#include "roptions_3.h"
#include "rmessages.h"
#include "ropencoding_2.h"
#include "rqedit_3.h"
#include "rfrequency_6.h"
#include "rqlist_5.h"
#include "rquota.h"
#include "rsol_editor_6.h"
#include "sunit_5_wrappers.h"
#include "uoffice.h"
#include "uqnnr_5.h"
#include "uquestion_5.h"
#include "uquestion_5_kindcodes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QProxyStyle>
#include <QSplitter>
#include <QStyleOptionMenuItem>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

// Base window title; setCaptionForProject appends "- " to it, or replaces it with the project id
// and description while a project is open.
const QString TfQEdit::kCaption = QStringLiteral("Mirvane Questionnaire Designer");

namespace {

// The flag values that the ShowQName and ShowQTitle properties read and write through mvseam's
// questionnaire-defaults helpers. The two values differ, so each check box drives its own flag.
const int kDisplayQName = 512;
const int kDisplayQTitle = 1024;

// Asked by SetPID, mniCopyProjectClick and FormClose before an open project is let go.
const QString kSaveQuestion = QStringLiteral("Save Questionnaire?");
const QString kNotSaved = QStringLiteral("Questionnaire not saved. Please check");
// Shown instead of the generic failure when a save fails and flagLost finds the project's open
// flag cleared on the server.
const QString kReleasedElsewhere =
    QStringLiteral("This project was released by another user; your changes could not be saved");

// Creates an empty named page and appends it as a tab. Tab order is therefore the order of the
// calls, and the tab widget owns the page.
QWidget *page(QTabWidget *tabs, const QString &name, const QString &caption)
{
    auto *w = new QWidget(tabs);
    w->setObjectName(name);
    tabs->addTab(w, caption);
    return w;
}

// Creates an action owned by owner. An action with a shortcut is also added to owner with a window
// context, so its key fires anywhere in the window even when the action sits in no menu (menu
// null) or in the corner bar.
QAction *item(QWidget *owner, QMenu *menu, const QString &name, const QString &caption,
              const QKeySequence &shortcut = {})
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        owner->addAction(a);
    }
    if (menu)
        menu->addAction(a);
    return a;
}

// Menu items whose caption names their key already ("Save (F3)") would show it twice: the
// key stays on the action (it works and is listed), the menu draws it once, in the caption.
class TMenuKeyStyle : public QProxyStyle
{
public:
    // Qt hands a menu item's text as "caption\tshortcut". With "Save (F3)\tF3" the part before the
    // tab contains "F3", so only "Save (F3)" is drawn. With "Print\tCtrl+P" it does not, so the
    // item is drawn normally with its key. A tab at position 0, or no tab (-1), also falls
    // through.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_MenuItem) {
            if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
                const qsizetype tab = item->text.indexOf(QLatin1Char('\t'));
                if (tab > 0 && item->text.left(tab).contains(item->text.mid(tab + 1))) {
                    // A copy of the option, so icon, state and checks are kept and only the text
                    // loses its shortcut part.
                    QStyleOptionMenuItem once(*item);
                    once.text = item->text.left(tab);
                    QProxyStyle::drawControl(element, &once, painter, widget);
                    return;
                }
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

// mFrames starts as a copy of the caller's factories. The three calls must run in this order:
// FormCreate places frames on pages that buildLayout creates, and the menus only wire actions.
TfQEdit::TfQEdit(QWidget *parent, const TFrameFactories &frames)
    : QMainWindow(parent), mFrames(frames), mBinder(new TPropBinder(this))
{
    setObjectName(QStringLiteral("fQEdit"));
    setWindowTitle(kCaption);
    // The window font, with a fixed pixel size; child widgets inherit it unless they set their
    // own.
    QFont f(QStringLiteral("\uB9D1\uC740 \uACE0\uB515"));
    f.setPixelSize(13);
    setFont(f);
    buildLayout();
    buildMenus();
    FormCreate();
}

TfQEdit::~TfQEdit() = default;

// ---------------------------------------------------------------- layout

void TfQEdit::buildLayout()
{
    // The top-level notebook. FormShow hides its tab bar, so its pages are reached only through
    // the menu handlers.
    pgcQEditMain = new QTabWidget(this);
    pgcQEditMain->setObjectName(QStringLiteral("pgcQEditMain"));
    setCentralWidget(pgcQEditMain);

    // "Questionnaire": question list, and the editor / data notebook.
    tsQEditQdef =
        page(pgcQEditMain, QStringLiteral("tsQEditQdef"), QStringLiteral("Questionnaire"));
    auto *split = new QSplitter(Qt::Horizontal, tsQEditQdef);
    FillPanel(tsQEditQdef, split);
    pnlQList = new QWidget(split);
    pnlQList->setObjectName(QStringLiteral("pnlQList"));
    pnlQList->setMinimumWidth(120);
    // Two pages: the question editor (pageQEdit) and data management (pageData). mniEditQnnrClick,
    // mniFrequencyClick and mniOpenCodingClick switch between them.
    nbQdef = new QStackedWidget(split);
    nbQdef->setObjectName(QStringLiteral("nbQdef"));
    split->addWidget(pnlQList);
    split->addWidget(nbQdef);
    // Extra width on resize goes to the editor notebook; the question list keeps its width.
    split->setStretchFactor(1, 1);
    // The tree and the kind tool bar beside it: wide enough for the captions of a
    // questionnaire's questions at a common window size; the splitter moves it.
    split->setSizes({560, 1040});

    pageQEdit = new QWidget(nbQdef);
    pageQEdit->setObjectName(QStringLiteral("pageQEdit"));
    pcEditQuestion = new QTabWidget(pageQEdit);
    pcEditQuestion->setObjectName(QStringLiteral("pcEditQuestion"));
    FillPanel(pageQEdit, pcEditQuestion);
    tbsQdef = page(pcEditQuestion, QStringLiteral("tbsQdef"), QStringLiteral("Question define"));
    tsPreview = page(pcEditQuestion, QStringLiteral("tsPreview"), QStringLiteral("Preview"));
    tsMultiLanguage =
        page(pcEditQuestion, QStringLiteral("tsMultiLanguage"), QStringLiteral("Multi-language"));
    tsOptions = page(pcEditQuestion, QStringLiteral("tsOptions"), QStringLiteral("Other Options"));
    nbQdef->addWidget(pageQEdit);

    pageData = new QWidget(nbQdef);
    pageData->setObjectName(QStringLiteral("pageData"));
    pcDataManagement = new QTabWidget(pageData);
    pcDataManagement->setObjectName(QStringLiteral("pcDataManagement"));
    FillPanel(pageData, pcDataManagement);
    tsFrequency =
        page(pcDataManagement, QStringLiteral("tsFrequency"), QStringLiteral("Frequency"));
    tsOpenCoding =
        page(pcDataManagement, QStringLiteral("tsOpenCoding"), QStringLiteral("Open Coding"));
    nbQdef->addWidget(pageData);
    // The frequency page, shown with a coded question selected, takes that question.
    connect(pcDataManagement, &QTabWidget::currentChanged, this, [this] {
        // TfrFreq is only created in FormCreate, after this connection, so it is tested. The offer
        // is made only when the frequency tab is the one shown.
        if (TfrFreq && pcDataManagement->currentWidget() == tsFrequency)
            TfrFreq->OfferQuestion(CQ());
    });
    // Creates frWVBrowser1 and Memo1, which the preview-tab handler below and buildPreview use.
    buildPreviewPage();
    connect(pcEditQuestion, &QTabWidget::currentChanged, this, [this] {
        // Leaving for any other tab does nothing. Only entering the preview tab commits the edited
        // question and rebuilds the HTML, after InitBrowser has prepared the browser frame.
        if (pcEditQuestion->currentWidget() != tsPreview)
            return;
        CommitQuestion(); // the preview shows what is there, committed or not
        frWVBrowser1->setFocus();
        frWVBrowser1->InitBrowser();
        BuildPreviewHtml();
    });

    // "FW management": solicitors and quotas.
    tsQEditSols =
        page(pgcQEditMain, QStringLiteral("tsQEditSols"), QStringLiteral("FW management"));
    // The field-work notebook: the solicitor editor and quota frames are placed on its two pages
    // in FormCreate.
    PageControl3 = new QTabWidget(tsQEditSols);
    PageControl3->setObjectName(QStringLiteral("PageControl3"));
    FillPanel(tsQEditSols, PageControl3);
    fwtssolicitors =
        page(PageControl3, QStringLiteral("fwtssolicitors"), QStringLiteral("Solicitors"));
    fwtsQuota = page(PageControl3, QStringLiteral("fwtsQuota"), QStringLiteral("Quota"));

    // "Project Options": display flags, logo, server messages.
    tsProjectOptions =
        page(pgcQEditMain, QStringLiteral("tsProjectOptions"), QStringLiteral("Project Options"));
    // Left: display check boxes and the logo button. Right: frMessages1, which FormCreate fills
    // with the server-messages frame.
    auto *optSplit = new QSplitter(Qt::Horizontal, tsProjectOptions);
    FillPanel(tsProjectOptions, optSplit);
    auto *left = new QWidget(optSplit);
    left->setObjectName(QStringLiteral("pnlProjectOptions"));
    auto *leftLay = new QVBoxLayout(left);
    gbDisplay = new QGroupBox(QStringLiteral("Display"), left);
    gbDisplay->setObjectName(QStringLiteral("gbDisplay"));
    auto *gbLay = new QVBoxLayout(gbDisplay);
    ticbShowQName = new QCheckBox(QStringLiteral("Display QNames"), gbDisplay);
    ticbShowQName->setObjectName(QStringLiteral("ticbShowQName"));
    ticbShowQTitle = new QCheckBox(QStringLiteral("Display QTitle"), gbDisplay);
    ticbShowQTitle->setObjectName(QStringLiteral("ticbShowQTitle"));
    btnUploadLogo = new QPushButton(QStringLiteral("Upload Logo"), gbDisplay);
    btnUploadLogo->setObjectName(QStringLiteral("btnUploadLogo"));
    imgLogo = new QLabel(gbDisplay);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    gbLay->addWidget(ticbShowQName);
    gbLay->addWidget(ticbShowQTitle);
    gbLay->addWidget(btnUploadLogo);
    gbLay->addWidget(imgLogo);
    leftLay->addWidget(gbDisplay);
    leftLay->addStretch();
    frMessages1 = new QWidget(optSplit);
    frMessages1->setObjectName(QStringLiteral("frMessages1"));
    optSplit->addWidget(left);
    optSplit->addWidget(frMessages1);
    // As on the questionnaire page, the right-hand pane takes extra width; the sizes are only the
    // starting split.
    optSplit->setStretchFactor(1, 1);
    optSplit->setSizes({253, 900});
    connect(btnUploadLogo, &QPushButton::clicked, this, &TfQEdit::btnUploadLogoClick);
}

void TfQEdit::buildMenus()
{
    QMenuBar *bar = menuBar();
    mnuQnnr = bar->addMenu(QStringLiteral("Questionnaire"));
    mnuQnnr->setObjectName(QStringLiteral("mnuQnnr"));
    // The menu's own action is kept so FormShow, SetUID and updateProjectEnabling can enable or
    // disable the whole drop-down at once.
    mniQnnr = mnuQnnr->menuAction();
    mniQnnr->setObjectName(QStringLiteral("mniQnnr"));
    mniOpenQnnr = item(this, mnuQnnr, QStringLiteral("mniOpenQnnr"),
                       QStringLiteral("New/Open (F8)"), QKeySequence(Qt::Key_F8));
    // No shortcut: this action lives only in the menu and is not added to the window.
    mniEditQnnr = item(this, mnuQnnr, QStringLiteral("mniEditQnnr"), QStringLiteral("Edit Qnnr"));
    mniCopyProject =
        item(this, mnuQnnr, QStringLiteral("mniCopyProject"), QStringLiteral("Copy Project"));
    mniSaveQnnr = item(this, mnuQnnr, QStringLiteral("mniSaveQnnr"), QStringLiteral("Save (F3)"),
                       QKeySequence(Qt::Key_F3));
    mniCloseQnnr = item(this, mnuQnnr, QStringLiteral("mniCloseQnnr"), QStringLiteral("Close (F4)"),
                        QKeySequence(Qt::Key_F4));
    mniPrintQnnr = item(this, mnuQnnr, QStringLiteral("mniPrintQnnr"), QStringLiteral("Print"),
                        QKeySequence(Qt::CTRL | Qt::Key_P));
    mniExit = item(this, mnuQnnr, QStringLiteral("mniExit"), QStringLiteral("Exit"));

    mnuQuestion = bar->addMenu(QStringLiteral("Question"));
    mnuQuestion->setObjectName(QStringLiteral("mnuQuestion"));
    mniQuestion = mnuQuestion->menuAction();
    mniQuestion->setObjectName(QStringLiteral("mniQuestion"));
    mniReassess =
        item(this, mnuQuestion, QStringLiteral("mniReassess"), QStringLiteral("Re-assess"));

    // No menu: added straight to the bar, so it is a top-level item that acts on click with no
    // drop-down.
    mniSolicitors =
        item(this, nullptr, QStringLiteral("mniSolicitors"), QStringLiteral("Data collection"));
    bar->addAction(mniSolicitors);

    mnuData = bar->addMenu(QStringLiteral("Data Management"));
    mnuData->setObjectName(QStringLiteral("mnuData"));
    mniData = mnuData->menuAction();
    mniData->setObjectName(QStringLiteral("mniData"));
    mniFrequency =
        item(this, mnuData, QStringLiteral("mniFrequency"), QStringLiteral("View Frequency"));
    mniOpenCoding =
        item(this, mnuData, QStringLiteral("mniOpenCoding"), QStringLiteral("Open Coding"));
    mniExportData2 =
        item(this, mnuData, QStringLiteral("mniExportData2"), QStringLiteral("Export Data"));

    mniProjectOption =
        item(this, nullptr, QStringLiteral("mniProjectOption"), QStringLiteral("Project Options"));
    bar->addAction(mniProjectOption);

    // The two right-justified items.
    auto *right = new QMenuBar(bar);
    right->setObjectName(QStringLiteral("mnuRight"));
    mniPreview = item(this, nullptr, QStringLiteral("mniPreview"), QStringLiteral("Preview (F5)"),
                      QKeySequence(Qt::Key_F5));
    mniLogIn = item(this, nullptr, QStringLiteral("mniLogIn"), QStringLiteral("LogIn (F9)"),
                    QKeySequence(Qt::Key_F9));
    right->addAction(mniPreview);
    right->addAction(mniLogIn);
    bar->setCornerWidget(right, Qt::TopRightCorner);

    // Not placed in any menu by buildMenus; triggering it runs UploadQuotaDefinitions.
    actUploadQuotaDefs = new QAction(QStringLiteral("Upload Quota Definitions"), this);
    actUploadQuotaDefs->setObjectName(QStringLiteral("actUploadQuotaDefs"));
    actUploadQuotaDefs->setToolTip(QStringLiteral("Upload quota definitions"));
    connect(actUploadQuotaDefs, &QAction::triggered, this, &TfQEdit::UploadQuotaDefinitions);

    // QWidget::setStyle does not take ownership, so parenting the one shared style to the window
    // ties its life to the window. The corner bar does not get it, since it has no drop-downs.
    auto *keyStyle = new TMenuKeyStyle;
    keyStyle->setParent(this);
    for (QMenu *m : {mnuQnnr, mnuQuestion, mnuData})
        m->setStyle(keyStyle);

    // Opening the Questionnaire menu already switches to the question editor, and opening Data
    // Management to the frequency page, before any item is picked.
    connect(mnuQnnr, &QMenu::aboutToShow, this, &TfQEdit::mniQnnrClick);
    connect(mniOpenQnnr, &QAction::triggered, this, &TfQEdit::mniOpenQnnrClick);
    connect(mniEditQnnr, &QAction::triggered, this, &TfQEdit::mniEditQnnrClick);
    connect(mniCopyProject, &QAction::triggered, this, &TfQEdit::mniCopyProjectClick);
    connect(mniSaveQnnr, &QAction::triggered, this, &TfQEdit::mniSaveQnnrClick);
    connect(mniCloseQnnr, &QAction::triggered, this, &TfQEdit::mniCloseQnnrClick);
    connect(mniPrintQnnr, &QAction::triggered, this, &TfQEdit::mniPrintQnnrClick);
    connect(mniExit, &QAction::triggered, this, &TfQEdit::mniExitClick);
    connect(mniReassess, &QAction::triggered, this, &TfQEdit::mniReassessClick);
    connect(mniSolicitors, &QAction::triggered, this, &TfQEdit::mniSolicitorsClick);
    connect(mnuData, &QMenu::aboutToShow, this, &TfQEdit::mniDataClick);
    connect(mniFrequency, &QAction::triggered, this, &TfQEdit::mniFrequencyClick);
    connect(mniOpenCoding, &QAction::triggered, this, &TfQEdit::mniOpenCodingClick);
    connect(mniExportData2, &QAction::triggered, this, &TfQEdit::mniExportData2Click);
    connect(mniProjectOption, &QAction::triggered, this, &TfQEdit::mniProjectOptionClick);
    connect(mniPreview, &QAction::triggered, this, &TfQEdit::mniPreviewClick);
    connect(mniLogIn, &QAction::triggered, this, &TfQEdit::mniLogInClick);
}

// The default factory set. The question-list factory calls WorkbenchFrames again each time it
// runs, so a tree built by default receives the full default set for its own code frames.
TFrameFactories TfQEdit::WorkbenchFrames()
{
    TFrameFactories own;
    own.QuestionList = [](QWidget *parent) {
        return std::make_unique<TfrQList>(parent, WorkbenchFrames());
    };
    own.CodeGrid = [](TPersistent &host, QWidget *parent) {
        return std::make_unique<TfrGrids>(parent, &host);
    };
    own.ControlsEditor = [](QWidget *parent) { return std::make_unique<TfrControls>(parent); };
    own.OptionsPanel = [](QWidget *parent) { return std::make_unique<TfrOptions>(parent); };
    own.CodeFrameEditor = &Tfquery::Popup;
    own.Browser = [](QWidget *parent) { return std::make_unique<TfrBrowser>(parent); };
    return own;
}

// Fills the empty factories, then creates the frames. The order matters: each frame is placed on a
// page from buildLayout, and later frames are given earlier ones.
void TfQEdit::FormCreate()
{
    // What the caller left empty is the workbench's own.
    const TFrameFactories own = WorkbenchFrames();
    // Replaces only an empty factory; a factory supplied by the caller is kept.
    const auto orOwn = [](auto &factory, const auto &ownFactory) {
        if (!factory)
            factory = ownFactory;
    };
    orOwn(mFrames.CodeGrid, own.CodeGrid);
    orOwn(mFrames.ControlsEditor, own.ControlsEditor);
    orOwn(mFrames.OptionsPanel, own.OptionsPanel);
    orOwn(mFrames.CodeFrameEditor, own.CodeFrameEditor);
    orOwn(mFrames.Browser, own.Browser);
    if (!mFrames.QuestionList) // the tree opens code frames with the factories above
        mFrames.QuestionList = [frames = mFrames](QWidget *parent) {
            return std::make_unique<TfrQList>(parent, frames);
        };
    // Frames in this order; each later screen takes its place here:
    // 1. TfrLang on tsMultiLanguage.
    TfrLang = new ::TfrLang(tsMultiLanguage);
    TfrLang->setObjectName(QStringLiteral("frLang1"));
    FillPanel(tsMultiLanguage, TfrLang);
    // 2. TfrQEdit on tbsQdef, given TfrLang as its language frame.
    TfrQEdit = new ::TfrQEdit(tbsQdef, mFrames);
    TfrQEdit->setObjectName(QStringLiteral("frQEdit1"));
    TfrQEdit->SetLanguageFrame(TfrLang);
    FillPanel(tbsQdef, TfrQEdit);
    // 3. The question list on pnlQList, showing its "Questions" tab, given TfrQEdit as its
    //    editor host.
    std::unique_ptr<TQuestionListFrame> list = mFrames.QuestionList(pnlQList);
    list->setParent(pnlQList); // the panel owns it from here
    frQList1 = list.release();
    frQList1->setObjectName(QStringLiteral("frQList1"));
    FillPanel(pnlQList, frQList1);
    frQList1->ShowQuestionsTab();
    frQList1->SetEditorHost(TfrQEdit);
    // A selection change in the tree updates the preview and the Question menu through SetCQ. The
    // tree's own save request goes through the same path as the Save menu item.
    connect(frQList1, &TQuestionListFrame::CurrentQuestionChanged, this, &TfQEdit::SetCQ);
    connect(frQList1, &TQuestionListFrame::SaveRequested, this, &TfQEdit::mniSaveQnnrClick);
    // 4. TSolicitorEditor on fwtssolicitors.
    TSolicitorEditor = new ::TSolicitorEditor(fwtssolicitors, mFrames);
    FillPanel(fwtssolicitors, TSolicitorEditor);
    // 5. TfrFreq on tsFrequency, its sample selection fed by the solicitor table.
    TfrFreq = new ::TfrFreq(tsFrequency);
    FillPanel(tsFrequency, TfrFreq);
    // Needs TSolicitorEditor, created just before, because the frequency frame reads that editor's
    // solicitor dataset.
    TfrFreq->SetSolicitorData(&TSolicitorEditor->bdsSolicitors);
    // 6. TfrQuota on fwtsQuota.
    TfrQuota = new ::TfrQuota(fwtsQuota);
    TfrQuota->setObjectName(QStringLiteral("frQuota1"));
    FillPanel(fwtsQuota, TfrQuota);
    // 7. TOpenCoding on tsOpenCoding.
    TOpenCoding = new ::TOpenCoding(tsOpenCoding);
    TOpenCoding->setObjectName(QStringLiteral("OpenCoding1"));
    FillPanel(tsOpenCoding, TOpenCoding);
    // The server's messages on "Project Options".
    auto *messages = new TfrMessages(frMessages1);
    messages->setObjectName(QStringLiteral("frMessages"));
    messages->SetColumnWidths(72, 34);
    FillPanel(frMessages1, messages);
}

// ---------------------------------------------------------------- named properties

const TPropClass &TfQEdit::propClass() const
{
    // Built once, on the first call, and shared by every TfQEdit. OpenProject binds the check
    // boxes by the names "ShowQName" and "ShowQTitle" registered here, so renaming one breaks its
    // binding.
    static const TPropClass cls = [] {
        TPropClass c(QStringLiteral("TfQEdit"), nullptr);
        c.addInt<TfQEdit>(
            QStringLiteral("QT"), [](const TfQEdit &w) { return w.GetQT(); },
            [](TfQEdit &w, int v) { w.SetQT(v); });
        c.addBool<TfQEdit>(
            QStringLiteral("ShowQName"), [](const TfQEdit &w) { return w.GetShowQName(); },
            [](TfQEdit &w, bool v) { w.SetShowQName(v); });
        c.addBool<TfQEdit>(
            QStringLiteral("ShowQTitle"), [](const TfQEdit &w) { return w.GetShowQTitle(); },
            [](TfQEdit &w, bool v) { w.SetShowQTitle(v); });
        return c;
    }();
    return cls;
}

// Null until FormCreate has created the list frame.
TQuestionnaire *TfQEdit::Qnnr() const
{
    return frQList1 ? frQList1->Qnnr() : nullptr;
}

TQuestion *TfQEdit::CQ() const
{
    return frQList1 ? frQList1->CurrentQuestion() : nullptr;
}

// The preview is rebuilt only when all three notebooks show it. A null question leaves mniReassess
// as it was, but disables the whole Question menu that holds it.
void TfQEdit::SetCQ(TQuestion *question)
{
    if (question) {
        if (pgcQEditMain->currentWidget() == tsQEditQdef && nbQdef->currentWidget() == pageQEdit
            && pcEditQuestion->currentWidget() == tsPreview)
            buildPreview(question); // the tree's selection may not show it yet
        mniReassess->setEnabled(mvseam::IsControlQuestion(question));
    }
    mniQuestion->setEnabled(question != nullptr);
}

int TfQEdit::GetQT() const
{
    return mvseam::QuestionType(CQ());
}

// Ignored while no question is current.
void TfQEdit::SetQT(int qtype)
{
    if (TQuestion *q = CQ())
        mvseam::SetQuestionType(*q, qtype);
}

// Qnnr() may be null here, with no project open; it is passed on as is.
bool TfQEdit::GetShowQName() const
{
    return mvseam::QnnrDefaultsFlag(Qnnr(), kDisplayQName);
}

void TfQEdit::SetShowQName(bool on)
{
    mvseam::SetQnnrDefaultsFlag(Qnnr(), kDisplayQName, on);
}

bool TfQEdit::GetShowQTitle() const
{
    return mvseam::QnnrDefaultsFlag(Qnnr(), kDisplayQTitle);
}

void TfQEdit::SetShowQTitle(bool on)
{
    mvseam::SetQnnrDefaultsFlag(Qnnr(), kDisplayQTitle, on);
}

// Two views of the same HTML string: rendered in the browser frame, and as raw text in a
// read-only, unwrapped, fixed-width memo.
void TfQEdit::buildPreviewPage()
{
    pcPreview = new QTabWidget(tsPreview);
    pcPreview->setObjectName(QStringLiteral("pcPreview"));
    FillPanel(tsPreview, pcPreview);
    tsWVBrowser = page(pcPreview, QStringLiteral("tsWVBrowser"), QStringLiteral("WebView Browser"));
    frWVBrowser1 = new TfrWVBrowser(tsWVBrowser);
    frWVBrowser1->setObjectName(QStringLiteral("frWVBrowser1"));
    frWVBrowser1->setMinimumWidth(704);
    FillPanel(tsWVBrowser, frWVBrowser1);
    // The close button is for the dialogs that hold the frame, not for the main window.
    frWVBrowser1->Panel1->hide();
    tsPreviewText =
        page(pcPreview, QStringLiteral("tsPreviewText"), QStringLiteral("Preview HTML "));
    Memo1 = new QPlainTextEdit(tsPreviewText);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FillPanel(tsPreviewText, Memo1);
    // The rendered view is the tab shown first.
    pcPreview->setCurrentWidget(tsWVBrowser);
}

namespace {

// A question's preview, or, when its writer fails (even for want of memory), the failure
// in the preview's place: a preview never ends the program.
QString SafePreviewHTML(TQuestion &q)
{
    try {
        return q.GetPreviewHTML();
    } catch (...) {
        return QStringLiteral("<p class=\"error\">The preview of #") + QString::number(q.Qnumber)
               + QStringLiteral(" could not be written: ") + HtmlEscaped(CurrentExceptionText())
               + QStringLiteral("</p>");
    }
}

// Puts the ShareBattery bits of the questions back as they were: the preview sets or
// clears them to render, and that must not reach what is saved.
class TShareBatteryRestore
{
public:
    explicit TShareBatteryRestore(const QList<TQuestion *> &questions)
    {
        for (TQuestion *q : questions)
            mSaved.append({q, q->GetFlag(qfShareBattery)});
    }
    ~TShareBatteryRestore()
    {
        for (const auto &[q, on] : mSaved)
            q->SetFlag(qfShareBattery, on);
    }
    // Copying is deleted so the saved flags are written back only once, by the one guard.
    TShareBatteryRestore(const TShareBatteryRestore &) = delete;
    TShareBatteryRestore &operator=(const TShareBatteryRestore &) = delete;

private:
    // Raw question pointers: the questions must outlive the guard, which holds only for the block
    // in buildPreview.
    QList<std::pair<TQuestion *, bool>> mSaved;
};

} // namespace

void TfQEdit::BuildPreviewHtml()
{
    buildPreview(CQ());
}

// A null question gives an empty string, which clears both views. For a page-block question with
// ShareBattery set, a table follows: a header row of the children's titles, then one identical
// data row per battery-frame item, at least one. Three items give a header plus 3 rows; no battery
// frame gives 1 row. Otherwise each child is previewed alone with its flag cleared.
void TfQEdit::buildPreview(TQuestion *q)
{
    QString html;
    if (q) {
        html = QStringLiteral("<html><head><meta charset=utf-8></head>"
                              "<body style=\"font-family:'Myanmar Text';max-width=500\">")
               + SafePreviewHTML(*q);
        // frQList1 is not tested here: q came from it through CQ() or its selection signal.
        if (q->QType == qkPageBlock) {
            const QList<TQuestion *> children = frQList1->CurrentChildQuestions();
            // Declared before either branch, so the flags that PreviewRow sets and that the else
            // branch clears are both undone when the block ends.
            TShareBatteryRestore restore(children);
            if (q->GetFlag(qfShareBattery)) {
                html += QStringLiteral("<table>");
                html += PreviewRow(true);
                // Built once and repeated, since every data row has the same HTML.
                const QString row = PreviewRow(false);
                const TCodeFrame *battery = q->BatteryFrame();
                const int n = battery ? battery->Count() : 0;
                for (int i = 0; i < std::max(n, 1); ++i)
                    html += row;
                html += QStringLiteral("</table>");
            } else {
                for (TQuestion *child : children) {
                    child->SetFlag(qfShareBattery, false);
                    html += SafePreviewHTML(*child);
                }
            }
        }
        html += QStringLiteral("</body></html>");
    }
    Memo1->setPlainText(html);
    frWVBrowser1->Navigate(html);
}

// Children are read up to the first block-end question. Setting ShareBattery on each makes it
// render as one cell of the shared table. Outside buildPreview's guard that flag change would
// remain on the questions.
QString TfQEdit::PreviewRow(bool header)
{
    QString s = QStringLiteral("<tr>");
    const QList<TQuestion *> children =
        frQList1 ? frQList1->CurrentChildQuestions() : QList<TQuestion *>();
    for (TQuestion *child : children) {
        if (child->QType == qkBlockEnd)
            break;
        child->SetFlag(qfShareBattery, true);
        if (header)
            s += QStringLiteral("<th>") + child->GetStrOption(opTitle) + QStringLiteral("</th>");
        else
            s += QStringLiteral("<td>") + SafePreviewHTML(*child) + QStringLiteral("</td>");
    }
    s += QStringLiteral("</tr>");
    return s;
}

// ---------------------------------------------------------------- course of work

void TfQEdit::showEvent(QShowEvent *event)
{
    // mShown makes FormShow run only on the first show, not each time the window is shown again.
    QMainWindow::showEvent(event);
    if (!mShown) {
        mShown = true;
        FormShow();
    }
}

// Until a login and a project open, the notebook and all project menus are disabled. Only mniLogIn
// and mniExit stay usable.
void TfQEdit::FormShow()
{
    // Without a window manager (a virtual screen) the maximized state alone does nothing.
    if (QScreen *s = screen())
        setGeometry(s->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    pgcQEditMain->tabBar()->hide();
    pgcQEditMain->setEnabled(false);
    for (QAction *a : {mniQnnr, mniQuestion, mniSolicitors, mniData, mniPreview, mniProjectOption})
        a->setEnabled(false);
    // The login dialog opens once the window is on the screen.
    if (UID.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (UID.isEmpty())
                    mniLogInClick();
            },
            Qt::QueuedConnection);
}

// Trims the id first. The same id returns true without reopening anything. An empty id forgets the
// service session. A non-empty one enables the Questionnaire menu and opens the project dialog at
// once. done is set before that dialog, so cancelling it still counts as a finished login.
bool TfQEdit::SetUID(const QString &uid)
{
    bool done = false;
    Guarded(QStringLiteral("QEdit.setUID Error"), [&] {
        const QString trimmed = mv::Trim(uid);
        if (trimmed == UID) {
            done = true;
            return;
        }
        UID = trimmed;
        if (UID.isEmpty())
            wbservice::ForgetSession();
        mniLogIn->setText(UID.isEmpty() ? QStringLiteral("Log In (F9)")
                                        : uid + QStringLiteral(" log out (F9)"));
        pgcQEditMain->setCurrentWidget(tsQEditQdef);
        mniQnnr->setEnabled(!UID.isEmpty());
        done = true;
        mniOpenQnnrClick();
    });
    return done;
}

// Acts as a toggle. When signed in, it signs out, but only if SetPID("") could let go of the open
// project; a failed save or a row kept in edit keeps the user signed in. When signed out, it runs
// the login dialog, and a refusal shows the dialog's message.
void TfQEdit::mniLogInClick()
{
    Guarded({}, [&] {
        if (!UID.isEmpty()) {
            if (SetPID(QString()))
                SetUID(QString());
            return;
        }
        TfLogIn dialog(this);
        if (Prompts().ExecDialog(dialog) == QDialog::Accepted)
            SetUID(dialog.CompanyID());
        else
            Prompts().ShowMessage(dialog.Message);
    });
}

// The wait cursor covers only building the dialog and loading the company's projects, not the
// user's choice. Description and pid are read before the dialog is destroyed, and Description is
// set before SetPID because OpenProject hands it to the list frame.
void TfQEdit::mniOpenQnnrClick()
{
    Guarded({}, [&] {
        if (UID.isEmpty())
            return;
        std::unique_ptr<TProjects> dialog;
        {
            TWaitCursor wait;
            dialog = std::make_unique<TProjects>(this);
            dialog->SetUID(UID);
        }
        if (Prompts().ExecDialog(*dialog) != QDialog::Accepted)
            return;
        const QString description = dialog->GetDescription();
        const QString pid = mv::IntToStr(dialog->GetPID());
        dialog.reset(); // gone before the project opens
        Description = description;
        SetPID(pid);
    });
}

// For example, PID "42" with Description "Survey" gives the title "42: Survey- ".
void TfQEdit::setCaptionForProject()
{
    if (PID.isEmpty())
        setWindowTitle(kCaption + QStringLiteral("- "));
    else
        setWindowTitle(PID + QStringLiteral(": ") + Description + QStringLiteral("- "));
}

// mniQnnr is not in this list; it follows the login state that SetUID sets.
void TfQEdit::updateProjectEnabling()
{
    const bool open = !PID.isEmpty();
    pgcQEditMain->setEnabled(open);
    for (QAction *a : {mniPreview, mniQuestion, mniSolicitors, mniProjectOption, mniData})
        a->setEnabled(open);
}

// The one path by which a project changes. The same id returns true at once. An open project must
// first finish its frame edits, get a Yes/No save answer and close. Returns true when the new
// project is open, or when no project was asked for. For example, SetPID("") with "42" open and
// the answer No releases 42 unsaved and returns true.
bool TfQEdit::SetPID(const QString &pid)
{
    bool done = false;
    Guarded(QStringLiteral("QEdit.setPID error"), [&] {
        if (pid == PID) {
            done = true;
            return;
        }
        if (!PID.isEmpty()) {
            if (!finishFrameEdits())
                return; // a row the user keeps in edit stops the switch
            const TModalResult answer = Prompts().Confirm({}, kSaveQuestion, mbYes | mbNo);
            // A failed save keeps the project open and held: the switch is cancelled.
            if (!CloseProject(answer == TModalResult::mrYes))
                return;
        }
        PID = pid;
        // An empty id counts as opened, and the || short-circuit then skips OpenProject.
        bool opened = PID.isEmpty();
        try {
            opened = opened || OpenProject();
        } catch (...) {
            // A half-open project must never be taken for an open one (a later save would
            // go over the real questionnaire): back to the no-project state, then report.
            PID.clear();
            setCaptionForProject();
            updateProjectEnabling();
            throw;
        }
        if (!opened)
            PID.clear(); // the project could not be opened: back to the no-project state
        setCaptionForProject();
        updateProjectEnabling();
        done = !PID.isEmpty() || pid.isEmpty();
    });
    return done;
}

// The frames that take the questionnaire and PID in this order. TfrQEdit and frQList1 are handled
// on their own.
QList<TProjectFrame *> TfQEdit::projectFrames() const
{
    return {TfrLang, TSolicitorEditor, TfrFreq, TfrQuota, TOpenCoding};
}

// frQList1->SetPID loads the questionnaire; false leaves the rest untouched, and SetPID then
// clears PID. Only after that do the editor and frames receive Qnnr(), and the check boxes are
// bound to the named properties.
bool TfQEdit::OpenProject()
{
    if (!frQList1->SetPID(PID))
        return false;
    frQList1->SetDescription(Description);
    TfrQEdit->SetQnnr(Qnnr());
    for (TProjectFrame *frame : projectFrames()) {
        frame->SetQnnr(Qnnr());
        frame->SetPID(PID);
    }
    mBinder->Bind(ticbShowQName, this, QStringLiteral("ShowQName"));
    mBinder->Bind(ticbShowQTitle, this, QStringLiteral("ShowQTitle"));
    return true;
}

bool TfQEdit::CloseProject(bool save)
{
    // Starts true when no save is asked, so a close that drops changes succeeds. A failed save
    // returns before releaseAndClear, so the project stays open and held on the server.
    bool saved = !save;
    Guarded(QStringLiteral("QEdit.CloseProject Error"), [&] {
        if (save) {
            TWaitCursor wait;
            if (!SaveQuestionnaire(false))
                return; // the project stays open and held; its frames keep everything
            saved = true;
        }
        releaseAndClear();
    });
    // Once the work is saved (or knowingly dropped) the close goes on, even after an error
    // while clearing; a failed save cancels whatever asked for the close.
    return saved;
}

// Releases the project on the server and resets local state. An EConvertError counts as not
// released; other exceptions leave through the caller. A failed release only shows a message, and
// the frames are cleared regardless. Frames drop the questionnaire before frQList1->SetPID("") so
// none is left pointing at it.
bool TfQEdit::releaseAndClear()
{
    bool released = false;
    try {
        released = wbservice::CloseProjectOnServer(PID);
    } catch (const EConvertError &) {
        released = false;
    }
    if (!released)
        Prompts().ShowMessage(QStringLiteral("QEdit.CloseProject Error"));
    clearFrames();
    mBinder->Unbind(ticbShowQName);
    frQList1->SetPID(QString());
    PID.clear();
    mBinder->Refresh(ticbShowQTitle);
    return true;
}

// Stops at the first frame that refuses; the frames after it are not asked.
bool TfQEdit::finishFrameEdits()
{
    if (TfrQEdit && !TfrQEdit->FinishEdits())
        return false;
    for (TProjectFrame *frame : projectFrames())
        if (!frame->FinishEdits())
            return false;
    return true;
}

// Writes the editor's last changes into the question once more. Any failure is ignored because the
// project is being closed either way.
void TfQEdit::clearFrames()
{
    try {
        TfrQEdit->SaveToQuestion();
    } catch (...) {}
    TfrQEdit->ClearQuestion();
    for (TProjectFrame *frame : projectFrames())
        frame->Clear();
    // No frame may keep pointing at the questionnaire that is about to be freed.
    TfrQEdit->SetQnnr(nullptr);
    for (TProjectFrame *frame : projectFrames()) {
        frame->setCQ(nullptr);
        frame->SetQnnr(nullptr);
    }
}

// Pending values in focused bound widgets are committed first, so SaveToQuestion sees them.
// Returns true with no current question.
bool TfQEdit::CommitQuestion()
{
    TPropBinder::CommitFocusedEverywhere();
    if (CQ() && TfrQEdit)
        return TfrQEdit->SaveToQuestion();
    return true;
}

// Order: commit the screen, check conditions, drop a stale refusal, save through the list frame,
// then report. Faulty conditions are listed one per line, and only Yes goes on to the upload. A
// failure message is shown even when showMessage is false; showMessage governs only the success
// message.
bool TfQEdit::SaveQuestionnaire(bool showMessage)
{
    if (!CommitQuestion())
        return false;
    // A condition that does not parse fails only in the field: the user decides first.
    if (Qnnr()) {
        const QStringList faults = FaultyConditions(*Qnnr());
        if (!faults.isEmpty()
            && Prompts().Confirm(QString(),
                                 QStringLiteral("These conditions do not parse:\r\n")
                                     + faults.join(QStringLiteral("\r\n"))
                                     + QStringLiteral("\r\n\r\nUpload the questionnaire anyway?"),
                                 mbYes | mbNo)
                   != TModalResult::mrYes)
            return false;
    }
    // A refusal left from an earlier exchange is not this save's reason.
    if (IMVEdit *service = TFrame::GetDataService())
        service->TakeRefusal();
    const bool ok = frQList1->Save();
    if (!ok)
        Prompts().ShowMessage(flagLost() ? kReleasedElsewhere : notSavedMessage());
    else if (showMessage)
        Prompts().ShowMessage(QStringLiteral("Questionnaire ") + PID + QStringLiteral(" uploaded"));
    return ok;
}

// A reason of "FALSE", in any case, counts as no reason. A reason of "disk full" gives kNotSaved,
// a blank line, then "disk full". TakeRefusal clears it, so it is reported once.
QString TfQEdit::notSavedMessage() const
{
    // A server that gave a reason (its disk is full, it is busy) says more than "check".
    IMVEdit *service = TFrame::GetDataService();
    const QString reason = service ? service->TakeRefusal() : QString();
    if (reason.isEmpty() || mv::UpperCase(reason) == QLatin1String("FALSE"))
        return kNotSaved;
    return kNotSaved + QStringLiteral("\r\n\r\n") + reason;
}

// Asks the server for a fresh project list and finds this project's row. A PID that is not a
// number is looked up as -1. Only a Project_Open field that parses as false gives true; a missing,
// unparsable or true value gives false, and so does any EMVError.
bool TfQEdit::flagLost() const
{
    // The server refuses a save from a session that no longer holds the edit flag; the
    // project list tells whether the flag is gone (released by hand in the project dialog).
    if (PID.isEmpty() || UID.isEmpty())
        return false;
    try {
        TMVDataSet list;
        if (!wbservice::GetProjectList(UID, list) || !list.active()
            || !list.locate(wire::Projects.pid.name, mv::TryStrToInt(PID).value_or(-1)))
            return false;
        const TField *open = list.findField(wire::Projects.Project_Open.name);
        return open && !mv::TryStrToBool(open->asString()).value_or(true);
    } catch (const EMVError &) {
        return false; // no answer: the plain message stands
    }
}

// The last three characters of PID between "Test_" and "1". "12345" gives "Test_3451"; a short PID
// such as "7" gives "Test_71".
QString TfQEdit::TestKeyCode() const
{
    return QStringLiteral("Test_") + PID.right(3) + QStringLiteral("1");
}

// ---------------------------------------------------------------- menu handlers

void TfQEdit::mniQnnrClick()
{
    mniEditQnnrClick();
}

void TfQEdit::mniEditQnnrClick()
{
    pgcQEditMain->setCurrentWidget(tsQEditQdef);
    nbQdef->setCurrentWidget(pageQEdit);
}

// Only the menu save passes true, so the user sees the "uploaded" message.
void TfQEdit::mniSaveQnnrClick()
{
    Guarded({}, [&] {
        if (!PID.isEmpty())
            SaveQuestionnaire(true);
    });
}

// Same prompts and refusal rules as switching projects, through SetPID("").
void TfQEdit::mniCloseQnnrClick()
{
    Guarded({}, [&] {
        if (!PID.isEmpty())
            SetPID(QString());
    });
}

// The commit's result is not checked: printing goes on with whatever the questionnaire holds.
void TfQEdit::mniPrintQnnrClick()
{
    Guarded({}, [&] {
        TQuestionnaire *qnnr = Qnnr();
        if (!qnnr)
            return;
        CommitQuestion(); // the document shows the edits of the question on screen
        TWaitCursor wait;
        try {
            // Print shows the document or says why the person cannot see it.
            const std::shared_ptr<TOfficeDocument> document = qnnr->PrintToDocument();
            const QString unseen =
                document ? document->show() : QStringLiteral("The office suite made no document.");
            if (!unseen.isEmpty())
                Prompts().ShowMessage(unseen);
        } catch (const EOfficeUnavailable &) {
            Prompts().ShowMessage(OfficeUnavailableMessage());
        }
    });
}

// Each step may be refused, and a refusal stops the exit. The flag lets closeEvent accept without
// asking FormClose a second time.
void TfQEdit::mniExitClick()
{
    Guarded({}, [&] {
        if (!SetPID(QString()))
            return;
        if (!SetUID(QString()))
            return;
        mClosingProgrammatically = true;
        close();
        QCoreApplication::quit();
    });
}

// Answer Yes uploads first. No drops the changes, since the copy then overwrites the project on
// the server. Cancel, or a dismissed prompt (mrNone), stops here. The source is chosen in the
// read-only copy-mode dialog, which is destroyed at the end of its scope before the server call.
void TfQEdit::mniCopyProjectClick()
{
    Guarded({}, [&] {
        if (PID.isEmpty())
            return;
        // The project is saved (or its changes dropped) first, while it is still held.
        const TModalResult answer = Prompts().Confirm({}, kSaveQuestion, mbYes | mbNo | mbCancel);
        if (answer == TModalResult::mrCancel || answer == TModalResult::mrNone)
            return;
        if (answer == TModalResult::mrYes) {
            TWaitCursor wait;
            if (!SaveQuestionnaire(false))
                return;
        }
        QString source;
        {
            std::unique_ptr<TProjects> dialog;
            {
                TWaitCursor wait;
                dialog = std::make_unique<TProjects>(this);
                dialog->SetCopyMode();
                dialog->SetUID(UID);
            }
            if (Prompts().ExecDialog(*dialog) == QDialog::Accepted)
                source = mv::IntToStr(dialog->GetPID());
        }
        if (source.isEmpty())
            return;
        bool copied = false;
        {
            TWaitCursor wait;
            copied = wbservice::CopyQnnr(source, PID);
        }
        if (!copied) {
            Prompts().ShowMessage(QStringLiteral("Questionnaire not copied. Please check"));
            return;
        }
        // Reload the copy from the server; the old questionnaire is never uploaded over it.
        const QString pid = PID;
        {
            TWaitCursor wait;
            // releaseAndClear, not CloseProject: no save can go over the copy. PID is cleared
            // there, so SetPID(pid) asks nothing and reloads the same project from the server.
            releaseAndClear();
        }
        SetPID(pid);
    });
}

void TfQEdit::mniReassessClick()
{
    Guarded({}, [&] {
        TQuestion *q = CQ();
        if (PID.isEmpty() || !q)
            return;
        bool ok = false;
        {
            TWaitCursor wait;
            // The server reassesses the control questions of the current question's number in this
            // project.
            ok = wbservice::ReassessControls(PID, mvseam::QuestionNumber(q));
        }
        Prompts().ShowMessage(ok ? QStringLiteral("Reassessing control questions finished")
                                 : QStringLiteral("Reassessing control questions failed"));
    });
}

void TfQEdit::mniSolicitorsClick()
{
    pgcQEditMain->setCurrentWidget(tsQEditSols);
}

void TfQEdit::mniDataClick()
{
    // Same as choosing View Frequency; this runs each time the Data Management menu opens.
    mniFrequencyClick();
}

void TfQEdit::mniFrequencyClick()
{
    pgcQEditMain->setCurrentWidget(tsQEditQdef);
    nbQdef->setCurrentWidget(pageData);
    pcDataManagement->setCurrentWidget(tsFrequency);
    // A researcher who selected a coded question and asks for frequencies means that
    // question; an empty reference would only answer "Question must be defined".
    TfrFreq->OfferQuestion(CQ());
}

void TfQEdit::mniOpenCodingClick()
{
    pgcQEditMain->setCurrentWidget(tsQEditQdef);
    nbQdef->setCurrentWidget(pageData);
    pcDataManagement->setCurrentWidget(tsOpenCoding);
}

void TfQEdit::mniExportData2Click()
{
    Guarded({}, [&] {
        TQuestionnaire *qnnr = Qnnr();
        if (!qnnr || PID.isEmpty())
            return;
        TfoDownloadData dialog(this);
        dialog.SetSolicitors(TSolicitorEditor->bdsSolicitors);
        if (Prompts().ExecDialog(dialog) != QDialog::Accepted)
            return;
        // No command of this window reaches the project while the export reads it, not
        // even through a shortcut.
        QList<QPointer<QAction>> disabled;
        for (QAction *action : findChildren<QAction *>())
            if (action->isEnabled()) {
                action->setEnabled(false);
                disabled << action;
            }
        const auto enableAgain = qScopeGuard([&disabled] {
            for (const QPointer<QAction> &action : std::as_const(disabled))
                if (action)
                    action->setEnabled(true);
        });
        ExportDataWithProgress(*qnnr, dialog);
    });
}

void TfQEdit::mniProjectOptionClick()
{
    if (!PID.isEmpty())
        pgcQEditMain->setCurrentWidget(tsProjectOptions);
}

void TfQEdit::mniPreviewClick()
{
    Guarded({}, [&] {
        if (PID.isEmpty())
            return;
        // Uploads first, with its result ignored, so the test link shows the latest questionnaire.
        // The first "%s" in SurveyLinkFormat becomes TestKeyCode(); a format without one is opened
        // as it is.
        SaveQuestionnaire(false);
        QString url = SurveyLinkFormat;
        const qsizetype at = url.indexOf(QStringLiteral("%s"));
        if (at >= 0)
            url.replace(at, 2, TestKeyCode());
        if (!Prompts().OpenUrl(url))
            Prompts().ShowMessage(QStringLiteral("The preview could not be shown: no web browser "
                                                 "opened ")
                                  + url);
    });
}

void TfQEdit::btnUploadLogoClick()
{
    Guarded({}, [&] {
        if (PID.isEmpty())
            return;
        const QString file = Prompts().OpenFileName(
            QStringLiteral("Upload Logo"),
            QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp);;All files (*)"));
        if (file.isEmpty())
            return;
        QString answer;
        // answer is filled by the service. When it stays empty, the server-not-responding text is
        // shown instead.
        if (wbservice::UploadImage(PID, file, answer))
            Prompts().ShowMessage(QStringLiteral("Logo uploaded"));
        else
            Prompts().ShowMessage(
                answer.isEmpty() ? QStringLiteral("Server is not responding. Try Later.") : answer);
    });
}

void TfQEdit::UploadQuotaDefinitions()
{
    Guarded({}, [&] {
        // Only the editor of skips and quota checks takes quota definitions.
        const TQuestion *question = CQ();
        // Quota definitions are imported only into a current question whose editor frame is the
        // controls editor; in any other case the action does nothing.
        if (PID.isEmpty() || !Qnnr() || !question || !TfrQEdit->EditorFrame()
            || TfrQEdit->EditorFrameKind() != TEditorFrameClass::efControls)
            return;
        const QString file =
            Prompts().OpenFileName(QStringLiteral("Upload Quota Definitions"), QString());
        if (!file.isEmpty())
            ImportQuotaDefinitions(*TfrQEdit->EditorFrame(), *Qnnr(), file, PID, question->Qnumber);
    });
}

// With a project open: frame edits must finish and the answer must be Yes or No; Cancel or
// dismissing keeps the window. The project is then closed and the user signed out. Without a
// project, only Yes to "Close MV Editor?" allows the close.
bool TfQEdit::FormClose()
{
    bool mayClose = false;
    Guarded(QStringLiteral("QEdit.Form close error"), [&] {
        if (!PID.isEmpty()) {
            if (!finishFrameEdits())
                return;
            const TModalResult answer =
                Prompts().Confirm({}, kSaveQuestion, mbYes | mbNo | mbCancel);
            if (answer != TModalResult::mrYes && answer != TModalResult::mrNo)
                return;
            if (!CloseProject(answer == TModalResult::mrYes))
                return;
            SetUID(QString());
            mayClose = true;
            return;
        }
        if (Prompts().Confirm({}, QStringLiteral("Close MV Editor?"), mbYes | mbNo)
            != TModalResult::mrYes)
            return;
        SetUID(QString());
        mayClose = true;
    });
    return mayClose;
}

void TfQEdit::closeEvent(QCloseEvent *event)
{
    // A running export reads the project; it ends through its own Cancel button.
    if (const TQuestionnaire *qnnr = Qnnr(); qnnr && qnnr->IsExporting()) {
        event->ignore();
        return;
    }
    if (mClosingProgrammatically || FormClose())
        event->accept();
    else
        event->ignore();
}
