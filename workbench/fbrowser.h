#pragma once
// The "Browse" window: a small window that shows one HTML text as a page, such as a
// respondent's collected answers. Screens open it through Create, which tests replace to
// record what the window was given without starting a web engine.
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QVBoxLayout;

class TfrBrowser : public QDialog
{
    Q_OBJECT
public:
    explicit TfrBrowser(QWidget *parent = nullptr);
    ~TfrBrowser() override;

    // The text shown.
    QString Content;
    // Keeps the text and shows it (once the page view exists).
    virtual void SetContent(const QString &text);

    // The window the screens get; by default a TfrBrowser.
    static std::function<std::unique_ptr<TfrBrowser>(QWidget *parent)> Factory;
    static std::unique_ptr<TfrBrowser> Create(QWidget *parent);

protected:
    // The page view is made when the window is first shown, so that a window that is
    // never shown needs no web engine.
    void showEvent(QShowEvent *event) override;

private:
    void navigate();
    QVBoxLayout *mLayout;
    QWidget *mView = nullptr;
};
