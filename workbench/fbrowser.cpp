/*
 * Shows Content as HTML in a dialog with a Close button. The web view is created on first show and
 * placed above the buttons. Until then SetContent only keeps the text, which that first show
 * loads.
 */
#include "fbrowser.h"

#include "rWVBrowser_loader.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

TfrBrowser::TfrBrowser(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frBrowser"));
    setWindowTitle(QStringLiteral("Browse"));
    setMinimumSize(640, 480);
    mLayout = new QVBoxLayout(this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    mLayout->addWidget(buttons);
}

TfrBrowser::~TfrBrowser() = default;

void TfrBrowser::SetContent(const QString &text)
{
    Content = text;
    navigate();
}

void TfrBrowser::showEvent(QShowEvent *event)
{
    if (!mView) {
        TWebViewLoader &loader = GlobalWebViewLoader();
        // With an initialised loader and a profile, the page uses that profile; otherwise the
        // view's default page is kept.
        auto *view = new QWebEngineView(this);
        // The run's browser profile keeps its cache in the program's folder.
        if (loader.State == TWebViewLoader::wlsInitialised && loader.Profile)
            view->setPage(new QWebEnginePage(loader.Profile, view));
        view->setObjectName(QStringLiteral("frWVBrowser1"));
        mView = view;
        mLayout->insertWidget(0, view, 1);
        navigate();
        // The window is centred on the primary screen once, when the view is made.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

void TfrBrowser::navigate()
{
    // Before the first show mView is null, so nothing is loaded.
    if (auto *view = qobject_cast<QWebEngineView *>(mView))
        view->setHtml(Content);
}
