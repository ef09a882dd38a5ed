// The embedded browser for real: pages handed to the frame are shown by QtWebEngine and
// read back as text, small ones and ones beyond the 2 MB that setHtml takes.
#include "rWVBrowser.h"
#include "rWVBrowser_loader.h"

#include "uquestion_5.h"
#include "uquestion_5_kindcodes.h"

#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// One loader per process, as in the program, with its data in a folder of its own.
TWebViewLoader &startedLoader()
{
    static QTemporaryDir dir;
    TWebViewLoader &loader = GlobalWebViewLoader();
    if (loader.State == TWebViewLoader::wlsStarting) {
        loader.UserDataFolder = dir.filePath(QStringLiteral("CustomCache"));
        loader.Start();
    }
    return loader;
}

QString plainText(QWebEngineView *view)
{
    QString text;
    QEventLoop loop;
    view->page()->toPlainText([&](const QString &t) {
        text = t;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return text;
}

bool waitLoaded(QSignalSpy &spy)
{
    return !spy.isEmpty() || spy.wait(30000);
}

} // namespace

TEST(WebViewBrowser, AQuestionPreviewHandedOverBeforeTheBrowserExistsIsShownOnceItDoes)
{
    ASSERT_EQ(startedLoader().State, TWebViewLoader::wlsInitialised);
    auto q = CreateQuestion(qkShortText);
    q->PreviewMode = true;
    q->SetQnumber(4);
    q->SetQText(QStringLiteral("What is your name?"));
    const QString html = QStringLiteral("<html><head><meta charset=utf-8></head><body>")
                         + q->GetPreviewHTML() + QStringLiteral("</body></html>");

    TfrWVBrowser frame;
    frame.resize(800, 600);
    frame.show();
    frame.Navigate(html);   // no browser yet: kept
    EXPECT_EQ(frame.Content, html);
    ASSERT_EQ(frame.Browser(), nullptr);
    QSignalSpy loaded(&frame, &TfrWVBrowser::PageLoaded);
    frame.InitBrowser();
    ASSERT_NE(frame.Browser(), nullptr);
    QWebEngineView *first = frame.Browser();
    frame.InitBrowser();
    EXPECT_EQ(frame.Browser(), first) << "a browser that exists stays";
    EXPECT_EQ(first->page()->profile(), startedLoader().Profile);
    ASSERT_TRUE(waitLoaded(loaded));
    EXPECT_TRUE(loaded.first().at(0).toBool());
    EXPECT_TRUE(plainText(frame.Browser()).contains(QStringLiteral("What is your name?")));
    EXPECT_TRUE(frame.PageFile().isEmpty());
}

TEST(WebViewBrowser, APageOverTwoMegabytesGoesThroughAFileAndShowsWhole)
{
    ASSERT_EQ(startedLoader().State, TWebViewLoader::wlsInitialised);
    TfrWVBrowser frame;
    frame.resize(800, 600);
    frame.show();
    frame.InitBrowser();
    ASSERT_NE(frame.Browser(), nullptr);

    QString body;
    const QString line = QStringLiteral("<p>row %1 äöü</p>\r\n");
    for (int i = 0; body.size() < 2'300'000; ++i)
        body += line.arg(i);
    const QString html = QStringLiteral("<html><head><meta charset=utf-8></head><body>") + body
                         + QStringLiteral("<p>THE END</p></body></html>");
    ASSERT_GT(html.toUtf8().size(), 2 * 1024 * 1024);
    QSignalSpy loaded(&frame, &TfrWVBrowser::PageLoaded);
    frame.Navigate(html);
    ASSERT_FALSE(frame.PageFile().isEmpty());
    ASSERT_TRUE(waitLoaded(loaded));
    EXPECT_TRUE(loaded.last().at(0).toBool());
    const QString text = plainText(frame.Browser());
    EXPECT_TRUE(text.startsWith(QStringLiteral("row 0 äöü"))) << text.left(40).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("THE END"))) << text.right(40).toStdString();

    // The next large page replaces the file; a small page afterwards goes inline again and
    // takes the last file with it.
    const QString firstFile = frame.PageFile();
    loaded.clear();
    frame.Navigate(html + QStringLiteral("<p>again</p>"));
    const QString secondFile = frame.PageFile();
    ASSERT_FALSE(secondFile.isEmpty());
    EXPECT_NE(secondFile, firstFile);
    EXPECT_FALSE(QFile::exists(firstFile));
    EXPECT_TRUE(QFile::exists(secondFile));
    ASSERT_TRUE(waitLoaded(loaded));
    loaded.clear();
    frame.Navigate(QStringLiteral("<p>small</p>"));
    EXPECT_TRUE(frame.PageFile().isEmpty());
    EXPECT_FALSE(QFile::exists(secondFile));
    ASSERT_TRUE(waitLoaded(loaded));
    EXPECT_EQ(plainText(frame.Browser()), QStringLiteral("small"));
}

TEST(WebViewBrowser, AFrameTakesItsLargePageAlongWhenItGoes)
{
    ASSERT_EQ(startedLoader().State, TWebViewLoader::wlsInitialised);
    QString file;
    {
        TfrWVBrowser frame;
        frame.InitBrowser();
        ASSERT_NE(frame.Browser(), nullptr);
        frame.Navigate(QString(2 * 1024 * 1024, u'x'));
        file = frame.PageFile();
        ASSERT_FALSE(file.isEmpty());
        EXPECT_TRUE(QFile::exists(file));
    }
    EXPECT_FALSE(QFile::exists(file));
}

TEST(WebViewLoader, AFolderBesideTheProgramThatCannotBeMadeFallsBackToTheCacheFolder)
{
    TWebViewLoader loader;
    loader.UserDataFolder = QStringLiteral("/proc/no-such-place/CustomCache");
    loader.Start();
    ASSERT_EQ(loader.State, TWebViewLoader::wlsInitialised);
    EXPECT_EQ(loader.UserDataFolder,
              QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                  + QStringLiteral("/CustomCache"));
    ASSERT_NE(loader.Profile, nullptr);
    EXPECT_EQ(loader.Profile->persistentStoragePath(), loader.UserDataFolder);
}
