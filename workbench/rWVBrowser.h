#pragma once
// The embedded-browser frame: a web view on the process-wide loader's profile that shows
// HTML text handed to it, and a bottom panel with a close button for the dialogs that hold
// it. The main window's preview and the "Browse" window use it.
#include <QString>
#include <QWidget>

class QPushButton;
class QWebEngineView;

class TfrWVBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit TfrWVBrowser(QWidget *parent = nullptr);
    ~TfrWVBrowser() override;

    // Pages above this size cannot go through setHtml; they are loaded from a file.
    static constexpr qsizetype kMaxInlineBytes = 2 * 1024 * 1024 - 1024;

    // The last text handed to Navigate.
    QString Content;

    // Creates the browser once the loader is ready; a loader still starting says
    // "initialization failed"; a failed loader leaves the frame empty.
    void InitBrowser();
    // Shows the text as a page; kept for later while the browser does not exist.
    void Navigate(const QString &html);
    // The browser once created; null before.
    QWebEngineView *Browser() const { return WVBrowser1; }
    // The file a large page was written to; empty when the last page went inline. It is
    // removed when another page replaces it and with the frame; its folder, one per
    // process, when the program ends.
    QString PageFile() const { return mPageFile; }

    QWidget *WVWindowParent1;
    QWidget *Panel1;
    QPushButton *BitBtn1;

signals:
    // The page given to the browser has finished loading (ok: it loaded).
    void PageLoaded(bool ok);

private:
    void WVBrowser1AfterCreated();
    void showPage(const QString &html);
    void removePageFile();
    void BitBtn1Click();

    QWebEngineView *WVBrowser1 = nullptr;
    QString mPageFile;
};
