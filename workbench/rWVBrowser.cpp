/*
 * Builds the preview frame and puts HTML text into a web view that runs on the process-wide
 * loader's profile. Navigate always stores the text in Content but shows it only once the view
 * exists. InitBrowser creates the view and replays Content through WVBrowser1AfterCreated, so text
 * handed over earlier is not lost. showPage sends text of up to kMaxInlineBytes of UTF-8 through
 * setHtml, and larger text through a temporary file in the per-process folder; mPageFile names the
 * one file kept at a time. The close button closes the nearest enclosing dialog, or else the
 * top-level window.
 */
#include "rWVBrowser.h"

#include "mvprompts.h"
#include "rWVBrowser_loader.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// One folder per process for pages too large to hand over as text; it goes, with what is
// left in it, when the program ends. Empty when it could not be made.
QString largePageFolder()
{
    // A function-local static, made on the first large page. The pid and the XXXXXX template give
    // each run its own folder. When it is destroyed at program exit, QTemporaryDir removes the
    // folder with everything left in it.
    static const QTemporaryDir folder(
        QStandardPaths::writableLocation(QStandardPaths::TempLocation)
        + QStringLiteral("/mv-preview-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
    // An empty result makes showPage report the failure instead of writing anywhere.
    return folder.isValid() ? folder.path() : QString();
}

} // namespace

// The view area gets stretch 1, so the bottom panel keeps its own height; the web view itself is
// made only by InitBrowser.
TfrWVBrowser::TfrWVBrowser(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frWVBrowser"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    WVWindowParent1 = new QWidget(this);
    WVWindowParent1->setObjectName(QStringLiteral("WVWindowParent1"));
    auto *inner = new QVBoxLayout(WVWindowParent1);
    inner->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(WVWindowParent1, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumHeight(59);
    auto *bottom = new QHBoxLayout(Panel1);
    bottom->addStretch(1);
    BitBtn1 = new QPushButton(QIcon::fromTheme(QStringLiteral("window-close")),
                              QStringLiteral("Close"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    bottom->addWidget(BitBtn1);
    lay->addWidget(Panel1);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrWVBrowser::BitBtn1Click);
}

TfrWVBrowser::~TfrWVBrowser()
{
    // Only the file of the last large page goes here; its folder stays until the program ends.
    removePageFile();
}

void TfrWVBrowser::removePageFile()
{
    // The name is cleared even when the removal fails, so the same file is never tried twice.
    if (!mPageFile.isEmpty())
        QFile::remove(mPageFile);
    mPageFile.clear();
}

void TfrWVBrowser::InitBrowser()
{
    TWebViewLoader &loader = GlobalWebViewLoader();
    // Only an initialised loader goes on. While it is still starting the view stays null, so a
    // later call can still create it.
    switch (loader.State) {
    case TWebViewLoader::wlsFailed:
        return;
    case TWebViewLoader::wlsStarting:
        Prompts().ShowMessage(QStringLiteral("initialization failed"));
        return;
    case TWebViewLoader::wlsInitialised:
        break;
    }
    // A second call returns here, so there is one view and one loadFinished connection.
    if (WVBrowser1)
        return;
    WVBrowser1 = new QWebEngineView(WVWindowParent1);
    WVBrowser1->setObjectName(QStringLiteral("WVBrowser1"));
    // The page is a child of the view, and it uses the shared profile, so cache and storage land
    // in the loader's UserDataFolder.
    WVBrowser1->setPage(new QWebEnginePage(loader.Profile, WVBrowser1));
    // Each finished load, inline or from a file, is re-emitted as PageLoaded.
    connect(WVBrowser1, &QWebEngineView::loadFinished, this, &TfrWVBrowser::PageLoaded);
    WVWindowParent1->layout()->addWidget(WVBrowser1);
    WVBrowser1AfterCreated();
}

void TfrWVBrowser::WVBrowser1AfterCreated()
{
    WVWindowParent1->updateGeometry();
    // Shows whatever Navigate stored before the view existed; an empty Content gives a blank page.
    showPage(Content);
}

void TfrWVBrowser::Navigate(const QString &html)
{
    Content = html;
    if (WVBrowser1)
        showPage(html);
}

// Needs WVBrowser1 to exist; both callers check for it or have just created it.
void TfrWVBrowser::showPage(const QString &html)
{
    const QByteArray bytes = html.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 1,500,000 characters of two-byte text make
    // 3,000,000 bytes and take the file route.
    if (bytes.size() <= kMaxInlineBytes) {
        removePageFile();
        WVBrowser1->setHtml(html);
        return;
    }
    // setHtml refuses pages of 2 MB and more: the page goes through a file of its own.
    const QString folder = largePageFolder();
    QTemporaryFile file(folder + QStringLiteral("/page-XXXXXX.html"));
    // On any failure the previous page and its file stay, and mPageFile is unchanged.
    if (folder.isEmpty() || !file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
        Prompts().ShowMessage(
            QStringLiteral("The preview page could not be written: %1").arg(file.errorString()));
        return;
    }
    // Kept from here on; a page that could not be written went with the file object.
    file.setAutoRemove(false);
    // The old file goes only after the new one is written in full.
    removePageFile();
    mPageFile = file.fileName();
    WVBrowser1->load(QUrl::fromLocalFile(mPageFile));
}

void TfrWVBrowser::BitBtn1Click()
{
    // Walks up the parents and closes the first dialog it finds.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            dialog->close();
            return;
        }
    // With no dialog, the top-level window is closed, unless the frame is that window itself.
    if (window() != this && window()->isWindow())
        window()->close();
}
