// The embedded browser for real: pages handed to the frame are shown by QtWebEngine and
// read back as text, small ones and ones beyond the 2 MB that setHtml takes.
#include "rWVBrowser.h"
#include "rWVBrowser_loader.h"

#include "../model/hostile_pages.h"

#include "uquestion_5.h"
#include "uquestion_5_kindcodes.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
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

// A page that keeps the script errors its console reports.
class TErrorRecordingPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    QStringList errors;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int line, const QString &) override
    {
        if (level == ErrorMessageLevel)
            errors.append(QStringLiteral("line %1: %2").arg(line).arg(message.left(300)));
    }
};

QVariant runScript(QWebEnginePage &page, const QString &script)
{
    QVariant result;
    QEventLoop loop;
    page.runJavaScript(script, [&](const QVariant &v) {
        result = v;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

// The survey runtime's names, doing nothing but show what a page hands them: the question
// text and the captions go into the page as HTML, as a survey shows them.
const char *const kRuntimeStubs = R"js(
function __none() {}
var qtChoice = 1, qtUDF = 2, qtBatteryShare = 3, qtPageStart = 4, qtLoopSelect = 5,
    qtDisplay = 6;
function Qdef(n, kind, text, battery, choices) {
  var shown = document.createElement('div');
  var captions = [].concat(battery || [], choices || []).map(function (c) {
    return c && c.caption ? c.caption : '';
  });
  shown.innerHTML = String(text) + '<br>' + captions.join('<br>');
  document.body.appendChild(shown);
  return {addQuestion: __none, setChecked: __none, setAnswer: __none, selected: []};
}
var setAnswer = __none, setChecked = __none, addValidation = __none, addQuestion = __none,
    mvRandomize = __none, AppendChoice = __none, AppendGrid = __none,
    AppendStringList = __none, AppendRankList = __none, AppendIntegerList = __none,
    CheckRCount = function () { return 1; }, disableInput = __none, assignSetOnly = __none,
    setOA = __none, setMaxValues = __none, CheckSum = __none, pclick = __none,
    ConfirmSelection = __none;
)js";

// What the loaded page holds: the elements made from hostile text, whether any of its
// scripts ran, the inline handlers that do not compile and the text in the long-text box
// (whose id is "#" and the question's number, %1).
const char *const kInspect = R"js(
(function () {
  var broken = [];
  document.querySelectorAll('*').forEach(function (e) {
    for (var i = 0; i < e.attributes.length; ++i) {
      var a = e.attributes[i];
      if (a.name.indexOf('on') !== 0)
        continue;
      try { new Function(a.value); } catch (x) { broken.push(a.name + '=' + a.value); }
    }
  });
  var area = document.getElementById('#%1');
  return JSON.stringify({hostile: document.querySelectorAll('[data-hostile]').length,
                         pwned: window.__pwned ? 1 : 0, broken: broken,
                         area: area ? area.value : null});
})()
)js";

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
    frame.Navigate(html); // no browser yet: kept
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
    EXPECT_EQ(loader.UserDataFolder, QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                         + QStringLiteral("/CustomCache"));
    ASSERT_NE(loader.Profile, nullptr);
    EXPECT_EQ(loader.Profile->persistentStoragePath(), loader.UserDataFolder);
}

// Every kind's preview, page and scripts, with a hostile text as the question text, a code
// text, an answer and a reference value, in a real browser: no script error, no handler
// that does not compile and, for the respondent's texts, nothing made of them but text.
TEST(WebViewBrowser, NoTextBreaksOrTakesOverAQuestionPage)
{
    ASSERT_EQ(startedLoader().State, TWebViewLoader::wlsInitialised);
    TErrorRecordingPage page(startedLoader().Profile);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int pageNumber = 0;
    const auto loadAndInspect = [&](const QString &html) {
        QFile file(dir.filePath(QStringLiteral("page%1.html").arg(++pageNumber)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        file.close();
        page.errors.clear();
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.load(QUrl::fromLocalFile(file.fileName()));
        EXPECT_TRUE(waitLoaded(loaded) && loaded.first().at(0).toBool());
        const QString inspect = QString::fromLatin1(kInspect).arg(hostile::NumberOf(qkLongText));
        return QJsonDocument::fromJson(runScript(page, inspect).toString().toUtf8()).object();
    };

    // The checks see what they look for: a page with each fault shows it.
    const QJsonObject control = loadAndInspect(
        "<html><body><script>(</script><b data-hostile></b>"
        "<img src=x onerror=\"window.__pwned=1\"><a onclick=\"f(x,\">a</a></body></html>");
    EXPECT_FALSE(page.errors.isEmpty());
    EXPECT_EQ(control.value("hostile").toInt(), 1);
    EXPECT_EQ(control.value("pwned").toInt(), 1);
    EXPECT_EQ(control.value("broken").toArray().size(), 1);

    for (const hostile::TText &t : hostile::Texts()) {
        for (const hostile::TRole role : hostile::Roles()) {
            for (const bool preview : {true, false}) {
                const QString name =
                    QStringLiteral("%1, %2 as the %3")
                        .arg(preview ? "preview" : "run time", t.name, hostile::RoleName(role));
                SCOPED_TRACE(name.toStdString());
                QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=utf-8>"
                                              "<script>")
                               + QString::fromLatin1(kRuntimeStubs)
                               + QStringLiteral("</script></head><body>\r\n");
                {
                    hostile::TScene scene(role, t.text);
                    for (const int kind : hostile::Kinds()) {
                        TSample sample;
                        sample.Direction = 1;
                        sample.LoopPath = QStringLiteral("$2");
                        const hostile::TOutput out = hostile::Write(kind, hostile::NumberOf(kind),
                                                                    preview, role, t.text, sample);
                        html += out.html;
                        for (const QString &script : out.scripts)
                            html += QStringLiteral("<script>") + script
                                    + QStringLiteral("</script>\r\n");
                    }
                }
                html += QStringLiteral("</body></html>");
                const QJsonObject seen = loadAndInspect(html);
                EXPECT_EQ(page.errors, QStringList());
                ASSERT_FALSE(seen.isEmpty());
                EXPECT_EQ(seen.value("broken").toArray(), QJsonArray());
                if (hostile::FromRespondent(role)) {
                    EXPECT_EQ(seen.value("hostile").toInt(), 0);
                    EXPECT_EQ(seen.value("pwned").toInt(), 0);
                }
                // The respondent's long answer is back in its box, as the very text.
                if (role == hostile::TRole::Answer && !preview) {
                    QString answer = t.text;
                    answer.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                    answer.replace(u'\r', u'\n');
                    EXPECT_EQ(seen.value("area").toString(), answer);
                }
            }
        }
    }
}
